#pragma once
// The miniature of the whole timeline inside the overview palette: every object as a
// coloured box, the play bar, locators and markers as lines, the part of the timeline the
// window shows (with a resize handle) and, while a zoom is being chosen, the part it would
// show. Presses start the overview trackers; dropped files are imported into the top-level
// container at the drop position.
//
// Nothing of the document is kept here: everything is read from the timeline view when
// drawn. The whole timeline view maps onto the whole overview, each axis with its own
// ratio. The miniature is cached and rebuilt only after setCachedImageNeedsRefreshing().
// Main thread only.

#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Source/MI/Model/MIGeometry.h"
#include "Source/MI/_Trackers/MIOverviewTrackers.h"

class MIObject;

// The timeline's rules for files dropped from outside: the overview asks the same questions
// as the timeline so that both refuse the same drops.
struct MIOverviewDropRules {
  // Some path of a hovering drag can be imported.
  std::function<bool(const std::vector<std::string>& paths)> canImport;
  // Drops are accepted (off while an earlier drop's import has not run yet).
  std::function<bool()> dropEnabled;
  // Imports the dropped paths into the top-level container at a document position; the
  // import itself refuses unwanted files and skips what it cannot import.
  std::function<void(const std::vector<std::string>& paths, MIPoint position)> import;
};

class MIOverview final : public QWidget, public MIOverviewPort {
public:
  explicit MIOverview(QWidget* parent = nullptr);
  ~MIOverview() override;

  // Where the timeline view comes from (the current document's window).
  void setTimelineSource(std::function<MITopLevelContainerRep*()> source) { fTimelineSource = std::move(source); }
  // The future zoom indexes to preview (-1 for none), read at each drawing.
  void setFutureIndexSource(std::function<std::pair<int32_t, int32_t>()> source) { fFutureSource = std::move(source); }
  void setDropRules(MIOverviewDropRules rules) { fDropRules = std::move(rules); }
  // Told when a tracker or a drop changed the document's objects.
  void setModelChangedHandler(std::function<void()> handler) { fModelChanged = std::move(handler); }
  // How long after a drop the import starts.
  void setDropImportDelay(int milliseconds) { fDropImportDelay = milliseconds; }

  // ---- MIOverviewPort
  MIOverviewRatios getRatios() const override { return fRatios; }
  void refreshRatios() override;
  MIPixelRect getVisibleRect() const override;
  MIPixelRect overviewBounds() const override;
  void setNeedsDisplay() override { update(); }
  void modelChanged() override;
  MITopLevelContainerRep* timelineView() const override;

  MIPixelRect getHandleRect(int32_t handle = 6) const;
  void setCachedImageNeedsRefreshing();
  void refreshCachedImage();
  const QImage& cachedImage() const { return fCachedImage; }
  bool hasCachedImage() const { return !fCachedImage.isNull(); }
  MIPixelPoint convertPointToTLCCoords(MIPixelPoint p) const { return MIOverviewToTimeline(p, fRatios); }
  MIPixelPoint convertPointFromTLCCoords(MIPixelPoint p) const { return MIOverviewFromTimeline(p, fRatios); }
  // A widget position in overview pixels (y up).
  MIPixelPoint fromWidget(const QPointF& p) const;
  QPointF toWidget(const MIPixelPoint& p) const;

  MIOverviewTracker* mouseTracker() const { return fMouseTracker.get(); }
  uint32_t lastDraggingAnswer() const { return fLastDraggingAnswer; }
  bool dropPending() const { return fDropPending; }
  // The press handling, by overview point and modifier flags (as the press event gives them).
  void pressAt(MIPixelPoint p, uint32_t flags);
  void dragTo(MIPixelPoint p, uint32_t flags);
  void releaseAt(MIPixelPoint p, uint32_t flags);
  // Ends a drag whose release will not come (hidden, deactivated, mouse taken away, or a
  // new press): the tracker is cancelled.
  void cancelMouseTracker();
  // Paints the whole view into a painter (what paintEvent does).
  void drawAll(QPainter& qp);

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool event(QEvent* event) override;

private:
  void drawObjectChildren(MITimelinePainter& painter, const MIObject* object, MIPixelPoint offset);
  void drawLocators(MITimelinePainter& painter);
  void drawMarkers(MITimelinePainter& painter);
  void drawVisibleRectangle(MITimelinePainter& painter);
  void drawFutureVisibleRectangle(MITimelinePainter& painter);
  void importDroppedFiles(const std::vector<std::string>& files, MIPixelPoint at);

  std::function<MITopLevelContainerRep*()> fTimelineSource;
  std::function<std::pair<int32_t, int32_t>()> fFutureSource;
  std::function<void()> fModelChanged;
  MIOverviewDropRules fDropRules;
  QImage fCachedImage;
  std::unique_ptr<MIOverviewTracker> fMouseTracker;
  uint32_t fLastDraggingAnswer = 0;
  MIOverviewRatios fRatios;
  int fDropImportDelay = 200;
  // From an accepted drop until its import has run: a second drop is refused meanwhile.
  bool fDropPending = false;
};

// The file paths of a drag's data; empty without local files.
std::vector<std::string> MIOverviewDraggedPaths(const class QMimeData* data);
