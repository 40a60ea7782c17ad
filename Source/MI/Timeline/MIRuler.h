#pragma once
// The time ruler above the timeline: it follows the timeline view across, draws the scale
// (ticks and captions in the time or the musical display), the locators, the play position,
// the markers and the selection guides, and hands presses to the window. Ruler coordinates
// are the timeline's across and have y up from the ruler's bottom edge.
//
// The scale is drawn once per zoom index, time range and format into a cached picture and
// copied from it afterwards; the positions are drawn over it on every paint.

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

#include "Source/MI/Model/MIRulerUnits.h"

class MIMoveLocatorTracker;
class MITimelineHost;
class MITimelinePainter;
class MITopLevelContainerRep;

class MIRuler : public QWidget {
  // Found by type among a window's children (qobject_cast and findChildren need it).
  Q_OBJECT

public:
  static constexpr int kHeight = 36;

  explicit MIRuler(QWidget* parent = nullptr);
  ~MIRuler() override;

  // Follows this view (and installs itself as its ruler), then chooses the units.
  void setTopLevelContainerView(MITopLevelContainerRep* view);
  MITopLevelContainerRep* getTopLevelContainerView() const;
  void setHost(MITimelineHost* host) { fHost = host; }

  // The document's rates, tempo and signature and the time display preference; a change
  // chooses the units again and drops the cached scale.
  void setTimeFormat(const MIRulerTimeFormat& format);
  const MIRulerTimeFormat& timeFormat() const { return fFormat; }
  // The document's markers, drawn in grey.
  void setMarkers(std::vector<VostTime> markers);

  // Chooses the tick spacings for the current zoom and drops the cached scale (its
  // captions may have changed with the format).
  void refreshMarksImage();
  const MIRulerUnits& units() const { return fUnits; }
  MITime minTimeUnit() const { return fFormat.makeTime(fUnits.mainUnit); }
  std::optional<MITime> minSubTimeUnit() const;

  // Marks the play position's mark at a pixel column for redrawing.
  void playbarNeedsDisplay(double column);
  // The caption band and the locator band, in ruler coordinates, over the visible width.
  MIPixelRect rulerTopRect() const;
  MIPixelRect rulerBottomRect() const;
  // The visible part in ruler coordinates.
  MIPixelRect visibleRulerRect() const;

  // The drag under way in the ruler (a locator, the play bar or a marker), or null.
  MIMoveLocatorTracker* locatorTracker() const { return fTracker.get(); }
  // Ends that drag without a release: what it changed live is put back.
  void cancelLocatorTracker();

  // How the last paints went: whether the scale came from the cache.
  long scaleRenderCount() const { return fScaleRenders; }
  long scaleCacheHitCount() const { return fScaleCacheHits; }
  // Draws the scale (background, baseline, ticks and captions) of [minX, maxX) into an
  // image of the ruler's height.
  QImage renderScale(double minX, double maxX) const;

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void hideEvent(QHideEvent* event) override;

private:
  double originX() const;
  MIPixelPoint toRuler(const QPointF& p) const;
  void drawScale(QPainter& painter, const MIPixelRect& dirty);
  void drawMarkers(MITimelinePainter& painter);
  void drawSelectionGuides(MITimelinePainter& painter);

  // Cleared by the view as it goes; the guard also covers a view torn down another way.
  QPointer<MITopLevelContainerRep> fView;
  MITimelineHost* fHost = nullptr;
  MIRulerTimeFormat fFormat;
  MIRulerUnits fUnits;
  std::vector<VostTime> fMarkers;
  bool fPressing = false;
  std::unique_ptr<MIMoveLocatorTracker> fTracker;

  QImage fCachedRulerImage;
  VostTime fMinTime = 0;
  VostTime fMaxTime = -1;
  uint32_t fHZoomIndex = 0;
  double fFirstPixel = 0.0;
  long fScaleRenders = 0;
  long fScaleCacheHits = 0;
};
