#pragma once
// The document window's timeline view. It is at once the scroll area that shows the
// timeline and the representation of the top-level container: it owns the representations
// of every object below it and draws them, the locators and the play bar.
//
// The content is a virtual extent in double-precision pixels (y up), scrolled by keeping
// the visible origin as a double; the scroll bars only mirror it, in steps of several
// pixels when the extent is wider than an int can count, with the vertical bar's top at the
// highest position. Times are kept as VostTime, never in pixels, so a zoom moves the drawn
// play bar and locators without touching them.

#include <QAbstractScrollArea>
#include <QColor>
#include <QImage>
#include <QRegion>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Source/MI/Model/MIFrameGrid.h"
#include "Source/MI/Model/MIPorts.h"
#include "Source/MI/Model/MIPressDecision.h"
#include "Source/MI/Model/MIRepGeometry.h"
#include "Source/MI/Model/MISnapper.h"
#include "Source/MI/Model/MITimelineGrid.h"
#include "Source/MI/Model/MITimelineScale.h"
#include "Source/MI/Model/MIWeakRef.h"
#include "Source/Vost/Archive/VostObjCArchivable.h"

class MIMouseTracker;
class MIObject;
class MIObjectRep;
class QMenu;
class MIWSSelection;
class MIRuler;
class MITimelineHost;
class MITimelinePainter;

class MITopLevelContainerRep : public QAbstractScrollArea, public MITimelinePort, public MIRepPort {
public:
  explicit MITopLevelContainerRep(QWidget* parent = nullptr);
  ~MITopLevelContainerRep() override;

  // --- wiring
  void setHost(MITimelineHost* host) { fHost = host; }
  MITimelineHost* host() const { return fHost; }
  void setRuler(MIRuler* ruler);
  MIRuler* ruler() const { return fRuler; }
  // Makes the view the representation of the top-level container, sizes the frame and
  // builds the representations of everything below it (those of an earlier container go).
  void setTopLevelContainer(MIObject* tlc);
  void createChildrenRepresentationsRecursivelyInSelf();
  // Called after every zoom change (the scroll view's sliders follow).
  void addZoomObserver(std::function<void()> observer) { fZoomObservers.push_back(std::move(observer)); }
  MITopLevelContainerRep* getTopLevelContainerRep() { return this; }

  // --- zoom
  const MITimelineScale& scale() const { return fScale; }
  uint32_t hZoomIndex() const { return fScale.hZoomIndex(); }
  uint32_t vZoomIndex() const { return fScale.vZoomIndex(); }
  // Restores stored indexes: the frames and the sliders follow, but nothing scrolls and
  // the window is not told (nothing to write back). An index outside its table falls back
  // to the default.
  void setZoomIndexes(int64_t hIndex, int64_t vIndex);
  // The zoom steps: the play bar comes to the horizontal centre (horizontal), or the
  // position at the centre stays there (vertical). An index outside the table, or the
  // current one, changes nothing (false).
  bool setHZoom(uint32_t index);
  bool setVZoom(uint32_t index);
  void hZoomIn();
  void hZoomOut();
  void vZoomIn();
  void vZoomOut();

  // --- conversions (forwarded to the scale)
  double vostTimeToPixel(VostTime t) const { return fScale.timeToPixel(t); }
  double doubleTimeToPixel(double t) const { return fScale.doubleTimeToPixel(t); }
  VostTime pixelToVostTime(double x) const { return fScale.pixelToTime(x); }
  double pixelToDoubleTime(double x) const { return fScale.pixelToDoubleTime(x); }
  double vposToPixel(MIVPos v) const { return fScale.vposToPixel(v); }
  MIVPos pixelToMIVPos(double y) const { return fScale.pixelToVPos(y); }
  MIPoint pixelPointToMIPoint(MIPixelPoint p) const { return fScale.pixelsToPoint(p); }
  MIPixelRect MIRectToPixelRect(const MIRect& r) const { return fScale.rectToPixels(r); }
  MIRect pixelRectToMIRect(const MIPixelRect& r) const { return fScale.pixelsToRect(r); }

  // --- geometry and scrolling (timeline pixels, y up)
  const MIPixelRect& pixelFrame() const { return fFrame; }
  MIPixelRect getTLCFrame() const { return fFrame; }
  MIPixelRect visiblePixelRect() const;
  MIPixelRect minimalRectToFitContent() const;
  MIPoint currentCenter() const;
  // Scrolls so that the visible origin is `p`, kept inside the frame.
  void scrollPoint(MIPixelPoint p);
  // Scrolls as little as needed to show `r` (its left and bottom edges first).
  void scrollRectToVisible(const MIPixelRect& r);
  void CenterOnPoint(const MIPoint& p);
  // Where new objects go: the play bar's time and the position at the visible centre.
  MIPoint newObjectLocation() const;
  void scrollToNewObject();
  void moveVisibleRectToPlayBar();
  // Device pixel ↔ timeline pixel for this view's viewport.
  MIPixelPoint viewportToTimeline(const QPointF& p) const;
  QPointF timelineToViewport(const MIPixelPoint& p) const;

  // --- positions
  VostTime getCurrentPlayBarTime() const { return fCurrentPlayBarPosition; }
  VostTime getLeftLocatorTime() const { return fLeftLocatorPosition; }
  VostTime getRightLocatorTime() const { return fRightLocatorPosition; }
  double getCurrentPlayBarPosition() const { return vostTimeToPixel(fCurrentPlayBarPosition); }
  double getLeftLocatorPosition() const { return vostTimeToPixel(fLeftLocatorPosition); }
  double getRightLocatorPosition() const { return vostTimeToPixel(fRightLocatorPosition); }
  // The time is always stored; the bar is redrawn only when it changes pixel column.
  void setCurrentPlayBarPosition(VostTime t);
  void setLeftLocatorPosition(VostTime t);
  void setRightLocatorPosition(VostTime t);

  // --- drawing
  // Marks a rectangle of the timeline (timeline pixels) for redrawing.
  virtual void setNeedsDisplayInPixelRect(const MIPixelRect& r);
  void setBackgroundColor(const QColor& color) { fBackgroundColor = color; }
  const QColor& getBackgroundColor() const { return fBackgroundColor; }
  void setShadowsAroundObjects(bool on) { fShadowsAroundObjects = on; }
  bool shadowsAroundObjects() const { return fShadowsAroundObjects; }
  // Titles of objects scrolled partly out of view stay in the visible part.
  void setMovingTitles(bool on) { fMovingTitles = on; }
  bool movingTitles() const { return fMovingTitles; }
  // Keeps cached pictures only for the objects in view that are small enough, frees the
  // others' (after every scroll, zoom and resize, and when the objects change). Only the
  // objects in view and those that held pictures are visited; past the budget (by default
  // kMaxHeldPictureBytes) the further objects in view keep none and are drawn directly.
  void cacheRepresentationImages();
  static constexpr size_t kMaxHeldPictureBytes = size_t{128} << 20;
  void setMaxHeldPictureBytes(size_t bytes) { fMaxHeldPictureBytes = bytes; }
  size_t maxHeldPictureBytes() const { return fMaxHeldPictureBytes; }
  // A representation of this view made a picture: it gives it up when out of view at the
  // next pass.
  void notePictureHolder(MIObjectRep* rep) {
    fPictureHolders.insert(rep);
    ++fPicturesMade;
  }
  // A representation of this view keeps the state of pictures: it gives it up when out of
  // view at the next pass.
  void notePictureStateHolder(MIObjectRep* rep) { fPictureHolders.insert(rep); }
  // How many pictures the representations of this view have made.
  long picturesMade() const { return fPicturesMade; }
  // The representations that may hold pictures (those in view at the last pass, and those
  // that made one since).
  size_t pictureHolderCount() const { return fPictureHolders.size(); }
  // The window's selection (none without a window).
  const MIWSSelection* selection() const;
  // The hover cursor is looked up again where the mouse last was, once the events in hand
  // have run (a modifier key, a new selection or frame); counted for the trackers' sake.
  void invalidateCursorRects();
  // The cursor of the representation under the point while no button is down; the arrow
  // over nothing, or while the cursor zones are switched off.
  void updateHoverCursor(MIPixelPoint p);
  long cursorRectsInvalidations() const { return fCursorRectsInvalidations; }
  void notifySelectedFrameChanged();
  // The representation of an object in this view, if any.
  MIObjectRep* representationOf(const MIObject* object) const;
  size_t representationCount() const { return fReps.size(); }
  // How many pictures the representations of this view hold (walks them all).
  size_t heldPictureCount() const;

  // --- MITimelinePort
  int32_t viewId() const override { return fViewId; }
  NSRect MIRectToNSRect(const MIRect& r) const override { return MIToNSRect(fScale.rectToPixels(r)); }
  float MIVPosToPixel(MIVPos v) const override { return static_cast<float>(fScale.vposToPixel(v)); }
  NSRect visibleRect() const override { return MIToNSRect(visiblePixelRect()); }
  void setNeedsDisplayInRect(const NSRect& r) override { setNeedsDisplayInPixelRect(MIFromNSRect(r)); }
  MIRepPort* createRepresentation(MIObject* object, const NSRect& frame) override;
  void removeRepresentation(MIRepPort* rep) override;
  void addObjectToSelection(MIRepPort* rep) override;
  void clearSelection() override;
  void selectionSetTimeSliceType() override;
  void setSelectionStartTime(VostTime t) override;
  void setSelectionEndxTime(VostTime t) override;

  // --- MIRepPort (the view stands for the top-level container)
  void setRepresentedObject(MIObject* object) override;
  MIObject* representedObject() const override { return fRepresentedObject.get(); }
  MITimelinePort* timeline() const override { return const_cast<MITopLevelContainerRep*>(this); }
  void recreateFrame() override;
  void refreshTrackingRect() override {}
  void invalidate() override;
  void invalidateCachedImage() override {}
  void refreshCachedTitleStringImage() override {}
  void setNeedsDisplay() override;
  void refreshLook() override {}
  void setSelected(bool) override {}
  NSRect frame() const override { return MIToNSRect(fFrame); }
  NSPoint convertPointFromParent(NSPoint p) const override { return p; }

  // --- the paint pass
  // While set (a debugging switch of the application) no view paints anything at all.
  static void setMainViewRedrawDisabled(bool disabled) { sMainViewRedrawDisabled = disabled; }
  static bool mainViewRedrawDisabled() { return sMainViewRedrawDisabled; }
  // While set, the paint pass walks every child of a crowded container instead of asking
  // its grid which are near (a switch for comparing the two; the picture is the same).
  static void setChildGridsDisabled(bool disabled) { sChildGridsDisabled = disabled; }
  // While set, each rectangle the view repaints is outlined (a debugging switch).
  void setDrawRedrawRects(bool on) { fDrawRedrawRects = on; }
  bool drawRedrawRects() const { return fDrawRedrawRects; }
  void setPreferences(const MITimelinePreferences& preferences);
  const MITimelinePreferences& preferences() const { return fPreferences; }
  // The document's snapping database, read by the grid's object lines (not owned).
  void setSnapperDB(const MISnapperDB* db) { fSnapperDB = db; }
  const MISnapperDB* snapperDB() const { return fSnapperDB; }
  // The window's snapper over this view's grid, positions, markers and snapping records.
  const MISnapper& snapper() const;
  void setMarkers(std::vector<VostTime> markers);
  const std::vector<VostTime>& markers() const { return fMarkers; }
  // The time-grid unit in frames at the current zoom (none: no time grid).
  std::optional<double> gridTimeUnit() const;
  // The unit before doubling: the preference's seconds or minutes, counted as times of the
  // document (time-code seconds in a drop-frame one), or the ruler's unit.
  double baseGridTimeUnit() const;
  // A representation's frame changed: the grids over the children's frames are rebuilt
  // before they are used again.
  void noteRepresentationFrameChanged() { ++fFrameGeneration; }
  // A time of the document shown, at 0, with its rates, tempo and signature; without a
  // document, one of the ruler's format.
  MITime timeOfDocument() const;
  // Whether the view draws the play bar (off while the strip behind it is repainted).
  bool shouldDrawPlaybar() const { return fShouldDrawPlaybar; }
  // Repaints the strip behind the bar now, without the bar.
  void redrawBehindPlaybar();
  // How many times the scene (everything but the play bar) was painted into the cache.
  long scenePaintCount() const { return fScenePaints; }

  // --- deferred redraws
  // Every view of the process collects its invalidations into one rectangle until the flush.
  static void deferAllRedraws() { MIRedrawDeferral::deferAllRedraws(); }
  // Ends the deferral and flushes every view in the order they were made: the first takes it all.
  static void flushAllDeferedRedrawRects();
  void flushDeferedRedraws();

  // --- mouse
  // The modifier flags a tracker is given.
  static uint32_t trackerModifiers(Qt::KeyboardModifiers modifiers);
  // The deepest representation under a point of the view (a transition only where nothing
  // else is), or null.
  MIObjectRep* hitTestForMIObject(MIPixelPoint p) const;
  MIMouseTracker* mouseTracker() const { return fMouseTracker.get(); }
  // Ends the interaction under way without a release: the tracker undoes what it changed.
  void cancelMouseTracker();
  // Makes the tracker of a kind for a press at `p`; kinds this view does not drive yet are
  // placeholders that record their kind and edges.
  virtual std::unique_ptr<MIMouseTracker> makeTracker(MITrackerKind kind, MIPixelPoint p, uint32_t modifiers);
  // Draws one representation and everything below it with its frame's origin at `origin`
  // (a picture of the selection).
  void drawObjectTree(MITimelinePainter& painter, MIObjectRep* rep, MIPixelPoint origin, const MIPixelRect& dirty);
  // The window's edit menu at a point of the view (modal).
  void popUpEditMenu(MIPixelPoint p);

  // --- drops of files from outside
  // What a drop hands to the import once the drag has ended.
  struct DropImport {
    std::vector<std::string> files;
    MIPoint position;
    // The container that receives the new objects (kept alive until the import).
    VostObjCPtr<MIObject> parent;
  };
  // Accepts drops again (off from an accepted file drop until its import has run or was
  // given up).
  bool dropEnabled() const { return fDropEnabled; }
  // Imports dropped paths at a position of the destination container (the top level when
  // null): folders walked in full under the progress window, unwanted files refused, the
  // import run once the drag is over. Drops stay off until it has run.
  void importDroppedPaths(const std::vector<std::string>& paths, MIPoint position, MIObject* destination);
  // 1 while the drag under way can be dropped, else 0.
  int lastDraggingAnswer() const { return fLastDraggingAnswer; }
  // How long after the drop the import starts.
  void setDropImportDelay(int milliseconds) { fDropImportDelay = milliseconds; }
  // Hands the dropped files to the window's import road (the import panel for packages).
  void importWithObjectsFromDictionary(DropImport drop);
  // Creates the objects of the final list in one undoable command, then accepts drops again.
  void importSelectedFiles(const std::vector<std::string>& files, const DropImport& drop);

protected:
  virtual void popUpMenu(QMenu* menu, MIPixelPoint p);
  // Draws one representation with its frame's origin at `origin`.
  virtual void drawObject(MITimelinePainter& painter, MIObjectRep* rep, MIPixelPoint origin, const MIPixelRect& dirty);
  void drawGrid(MITimelinePainter& painter, const MIPixelRect& r);
  void drawMarkers(MITimelinePainter& painter, const MIPixelRect& dirty);
  void drawLocators(MITimelinePainter& painter, const MIPixelRect& dirty);
  void drawSelection(MITimelinePainter& painter, const MIPixelRect& dirty);
  void paintScene(QPainter& painter, const QRect& deviceRect);

  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void changeEvent(QEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

  // Makes the representation for an object; the drawing kinds of objects override it.
  virtual std::unique_ptr<MIObjectRep> makeRepresentation(MIObject* object, const MIPixelRect& frame);
  // The model frame the view's frame follows: the top-level container's, or the smallest
  // content of a top-level container when there is none.
  virtual MIRect contentModelFrame() const;

private:
  // The representation this view made behind a port, or null (another view's, the view's
  // own port, or none).
  MIObjectRep* ownedRepresentation(const MIRepPort* port) const;
  void updateObjectRepresentations();
  void dropAllRepresentations();
  void setVisibleOrigin(MIPixelPoint p);
  void syncScrollBars();
  void zoomChanged();
  void drawChildren(MITimelinePainter& painter, const MIObject* parent, MIPixelPoint origin, const MIPixelRect& dirty,
                    bool transitions);
  void drawChild(MITimelinePainter& painter, const MIObject* parent, const MIObject* child, MIPixelPoint origin,
                 const MIPixelRect& dirty, bool transitions);
  // The reach a child is culled by: transitions by their frame, everything else with its
  // shadow (in its parent's coordinates).
  MIPixelRect cullingReach(const MIObjectRep* rep, bool transition) const;
  // The indices of the children of a crowded parent that may meet `area` (its own
  // coordinates), ascending; false for a parent with few children, which are all walked.
  bool childrenNear(const MIObject* parent, const MIPixelRect& area, std::vector<uint32_t>& out);
  // The representations below `parent` (its frame's origin at `origin` in the view) whose
  // frames meet `visible`, parents before their children; children of an object out of
  // view are not visited.
  void collectRepresentationsInView(const MIObject* parent, MIPixelPoint origin, const MIPixelRect& visible,
                                    std::vector<MIObjectRep*>& out);
  void press(QMouseEvent* event, int clickCount);
  // The whole scene changed (zoom, scroll, size, another container).
  void updateWholeScene();
  // The strip that shows the play bar at a pixel column.
  MIPixelRect playBarStrip(int64_t column) const;
  QSize viewportSize() const;

  MITimelineHost* fHost = nullptr;
  MIRuler* fRuler = nullptr;
  MIWeakRef<MIObject> fRepresentedObject;
  MITimelineScale fScale;
  MIPixelRect fFrame;
  MIPixelPoint fOrigin;
  QSize fLastViewportSize;
  bool fSyncingBars = false;
  bool fHasBeenSized = false;
  VostTime fCurrentPlayBarPosition = 0;
  VostTime fLeftLocatorPosition = 0;
  VostTime fRightLocatorPosition = 0;
  // The workspace colour of the preferences until the window sets its own.
  QColor fBackgroundColor = QColor::fromRgbF(0.686f, 0.737f, 0.808f);
  bool fShadowsAroundObjects = true;
  bool fMovingTitles = true;
  long fCursorRectsInvalidations = 0;
  std::optional<MIPixelPoint> fHoverPoint;
  bool fHoverLookPending = false;
  int32_t fViewId;
  // The representations the view made, each knowing its place (fViewSlot): a port is found
  // to be one of them without a search or a table entry per object.
  std::vector<std::unique_ptr<MIObjectRep>> fReps;
  std::unordered_set<MIObjectRep*> fPictureHolders;
  long fPicturesMade = 0;
  size_t fMaxHeldPictureBytes = kMaxHeldPictureBytes;
  std::vector<std::function<void()>> fZoomObservers;

  static bool sMainViewRedrawDisabled;
  static bool sChildGridsDisabled;
  bool fDrawRedrawRects = false;
  MITimelinePreferences fPreferences;
  const MISnapperDB* fSnapperDB = nullptr;
  std::vector<VostTime> fMarkers;
  std::unique_ptr<MIMouseTracker> fMouseTracker;
  std::unique_ptr<MISnapContext> fSnapContext;
  std::unique_ptr<MISnapper> fSnapper;
  // Everything but the play bar, in device pixels, current where fSceneValid says. A
  // play-bar step (fPlaybarStrips) copies its two 2-pixel strips from it.
  QImage fScene;
  QRegion fSceneValid;
  QRegion fPlaybarStrips;
  bool fPlaybarStepOnly = false;
  bool fShouldDrawPlaybar = true;
  long fScenePaints = 0;
  // Grids over the children of crowded containers, each valid while the frames, the
  // children and the shadows it was built from are unchanged.
  struct ChildGrid {
    uint64_t frameGeneration = 0;
    uint64_t childrenSignature = 0;
    bool shadows = false;
    MIShadowExtent shadow;
    MIFrameGrid grid;
  };
  std::unordered_map<const MIObject*, ChildGrid> fChildGrids;
  uint64_t fFrameGeneration = 0;
  bool fDropEnabled = true;
  int fLastDraggingAnswer = 0;
  int fDropImportDelay = 200;
};
