#pragma once
// For the paint-pass and mouse suites of the timeline: a window side that keeps a real
// selection, clips and transitions in the small document of MITimelineTestSupport.h, and a
// view that keeps what it was asked to draw and which menus it showed.

#include <QMenu>

#include <string>
#include <vector>

#include "MITimelineTestSupport.h"
#include "Source/MI/Model/MIWSSelection.h"
#include "Source/MI/Timeline/MIMouseTracker.h"
#include "Source/MI/Timeline/MIObjectRep.h"
#include "Source/MI/Timeline/MITimelinePainter.h"

namespace mi_test {

// A transition's workspace object: the view only reads its type.
// A video clip's workspace object (no picture is ever asked of it here).
class VideoClipWS : public TVostWSObj {
public:
  VideoClipWS(const char* name, TVostDoc* doc) : TVostWSObj(name, doc, nullptr) {}
  VostWSObjType GetType() const override { return VostWSObjType::kVideoClip; }
};

class TransitionWS : public TVostWSObj {
public:
  TransitionWS(const char* name, TVostDoc* doc) : TVostWSObj(name, doc, nullptr) {}
  VostWSObjType GetType() const override { return VostWSObjType::kTransition; }
};

// The window side with a real selection; representations are marked as the controller does.
class SelectingHost : public RecordingHost {
public:
  SelectingHost() : fSelection(VostObjCPtr<MIWSSelection>::Adopt(new MIWSSelection)) {}

  const MIWSSelection* selection() const override { return fSelection.get(); }
  void addObjectToSelection(MIRepPort* rep) override {
    fSelection->addObject(rep->representedObject(), rep->timeline()->viewId());
    rep->setSelected(true);
  }
  void removeObjectFromSelection(MIRepPort* rep) override {
    fSelection->removeObject(rep->representedObject(), rep->timeline()->viewId());
    rep->setSelected(false);
  }
  void clearSelection() override {
    for (const MISelectionEntry& entry : std::vector<MISelectionEntry>(fSelection->objArray()))
      if (MIRepPort* rep = entry.representation())
        rep->setSelected(false);
    fSelection->clear();
  }
  void selectionSetObjectsType() override { fSelection->setObjectsType(); }
  void selectionSetTimeSliceType() override { fSelection->setTimeSliceType(); }
  void setSelectionStartTime(VostTime t) override { fSelection->setStartTime(t); }
  void setSelectionEndxTime(VostTime t) override { fSelection->setEndxTime(t); }
  void setTimePaletteFeedback(int type, const MIMouseTracker*) override { fFeedback.push_back(type); }
  void reloadTimePalette() override { ++fPaletteReloads; }
  QMenu* localEditMenu() override { return &fMenu; }

  // The selected objects, in selection order.
  std::vector<MIObject*> Selected() const {
    std::vector<MIObject*> objects;
    for (const MISelectionEntry& entry : fSelection->objArray())
      objects.push_back(entry.object.get());
    return objects;
  }

  VostObjCPtr<MIWSSelection> fSelection;
  std::vector<int> fFeedback;
  int fPaletteReloads = 0;
  QMenu fMenu;
};

// A representation that logs each time it is drawn.
class LoggingRep : public MIObjectRep {
public:
  LoggingRep(const MIPixelRect& frame, MITopLevelContainerRep* view, std::vector<const MIObject*>* log)
      : MIObjectRep(frame, view), fLog(log) {}
  void draw(MITimelinePainter& painter, MIPixelPoint origin, const MIPixelRect& dirty) override {
    fLog->push_back(representedObject());
    MIObjectRep::draw(painter, origin, dirty);
  }
  std::vector<const MIObject*>* fLog;
};

// A view of logging representations that keeps the menus it would show.
class InteractionTimeline : public RecordingTimeline {
public:
  std::vector<const MIObject*> fDrawn;
  std::vector<MIPixelPoint> fMenus;
  std::function<std::unique_ptr<MIMouseTracker>(MITrackerKind, MIPixelPoint, uint32_t)> fTrackerFactory;

  std::unique_ptr<MIMouseTracker> makeTracker(MITrackerKind kind, MIPixelPoint p, uint32_t modifiers) override {
    if (fTrackerFactory)
      if (std::unique_ptr<MIMouseTracker> tracker = fTrackerFactory(kind, p, modifiers))
        return tracker;
    return RecordingTimeline::makeTracker(kind, p, modifiers);
  }

protected:
  std::unique_ptr<MIObjectRep> makeRepresentation(MIObject* object, const MIPixelRect& frame) override {
    if (!fLoggingReps)
      return RecordingTimeline::makeRepresentation(object, frame);
    return std::make_unique<LoggingRep>(frame, this, &fDrawn);
  }

public:
  // Off: the representations of each kind, as the application makes them.
  bool fLoggingReps = true;
  void popUpMenu(QMenu*, MIPixelPoint p) override { fMenus.push_back(p); }
};

class InteractionTest : public TimelineTest {
protected:
  // An object under `parent` of workspace type T, `height` positions high.
  template <class T>
  MIObject* Add(MIObject* parent, VostTime start, MIVPos vpos, VostTime length, MIVPos height = 55) {
    auto* ws = new T("object", &fDoc);
    ws->_SetPos(TVostWSObjPos{parent->WSObject(), 0, start, vpos});
    ws->_SetLength(length);
    auto object = VostObjCPtr<MIObject>::Adopt(new MIObject(ws));
    object->setDivirizDoc(&fPort);
    object->setVerticalPos(vpos);
    object->setHeight(height);
    parent->addChild(object.get());
    return object.get();
  }

  // The view at 2048 frames per pixel and one position per pixel, 600 × 400.
  InteractionTimeline* MakeInteractionView(int width = 600, int height = 400, bool loggingReps = true) {
    auto view = std::make_unique<InteractionTimeline>();
    InteractionTimeline* raw = view.get();
    raw->fLoggingReps = loggingReps;
    fView = std::move(view);
    fView->setHost(&fSelectingHost);
    fView->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(fView.get()));
    const QSize chrome = fView->size() - fView->viewport()->size();
    fView->resize(width + chrome.width(), height + chrome.height());
    QApplication::processEvents();
    fView->setTopLevelContainer(fRoot.get());
    QApplication::processEvents();
    return raw;
  }

  // A point of the timeline as a viewport position for QTest.
  QPoint At(MIPixelPoint p) const { return fView->timelineToViewport(p).toPoint(); }
  // The device rectangle of a timeline rectangle, as the view marks it.
  QRect DeviceRect(const MIPixelRect& r) const {
    const QRectF d(fView->timelineToViewport({r.x, r.maxY()}), fView->timelineToViewport({r.maxX(), r.y}));
    return d.toAlignedRect() & fView->viewport()->rect();
  }
  // The device pixel that shows the timeline pixel holding (x, y).
  QPoint Pixel(double x, double y) const {
    return fView->timelineToViewport({std::floor(x), std::floor(y) + 1.0}).toPoint();
  }
  QPoint AtObject(const MIObject* object, double dx, double dy) const {
    const MIObjectRep* rep = fView->representationOf(object);
    const MIPixelRect f = rep->getTLCFrame();
    return At({f.x + dx, f.y + dy});
  }

  SelectingHost fSelectingHost;
};

}  // namespace mi_test
