// The timeline's mouse: the order in which trackers are called, the cancelling of a
// tracker whose release never came, the press decision on real representations, the
// slice a clip's body starts, and the rubber band selecting among one level of objects.

#include <set>

#include "MITimelineInteractionSupport.h"
#include "Source/MI/Timeline/MISelectionTracker.h"
#include "Source/Vost/_ME/MEAudioClip.h"
#include "support/MIAudioClipSupport.h"

using namespace mi_test;

namespace {

constexpr VostTime kMouseFramesPerPixel = 2048;

// A tracker that logs every call it gets into a log that outlives it.
class LoggingTracker : public MIMouseTracker {
public:
  LoggingTracker(MITopLevelContainerRep* view, MIPixelPoint p, uint32_t m, std::vector<std::string>* log)
      : MIMouseTracker(view, p, m), fLog(log) {}
  ~LoggingTracker() override { fLog->push_back("released"); }
  void start(MIPixelPoint, uint32_t) override { fLog->push_back("start"); }
  void moved(MIPixelPoint, uint32_t m) override { fLog->push_back(m == kMIShiftKeyMask ? "moved shift" : "moved"); }
  void stop(MIPixelPoint, uint32_t) override {
    fLog->push_back(hasMoved() ? "stop moved" : "stop still");
  }
  void cancel() override { fLog->push_back("cancel"); }
  std::vector<std::string>* fLog;
};

class MITimelineMouseTest : public InteractionTest {
protected:
  void Send(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons,
            Qt::KeyboardModifiers modifiers = {}) {
    QMouseEvent event(type, QPointF(at), fView->viewport()->mapToGlobal(QPointF(at)), button, buttons, modifiers);
    QApplication::sendEvent(fView->viewport(), &event);
  }
  void Press(QPoint at, Qt::KeyboardModifiers modifiers = {}, Qt::MouseButton button = Qt::LeftButton) {
    Send(QEvent::MouseButtonPress, at, button, button, modifiers);
  }
  void Drag(QPoint at, Qt::KeyboardModifiers modifiers = {}) {
    Send(QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton, modifiers);
  }
  void Release(QPoint at, Qt::KeyboardModifiers modifiers = {}, Qt::MouseButton button = Qt::LeftButton) {
    Send(QEvent::MouseButtonRelease, at, button, Qt::NoButton, modifiers);
  }
  void Band(MIPixelPoint from, MIPixelPoint to, Qt::KeyboardModifiers modifiers = {}) {
    Press(At(from), modifiers);
    Drag(At({(from.x + to.x) / 2, (from.y + to.y) / 2}), modifiers);
    Drag(At(to), modifiers);
    Release(At(to), modifiers);
  }
  InteractionTimeline* LoggingView() {
    InteractionTimeline* view = MakeInteractionView();
    view->fTrackerFactory = [this, view](MITrackerKind kind, MIPixelPoint p, uint32_t m) -> std::unique_ptr<MIMouseTracker> {
      if (kind != MITrackerKind::kSelection)
        return nullptr;
      return std::make_unique<LoggingTracker>(view, p, m, &fLog);
    };
    return view;
  }
  void Select(MIObject* object) { fSelectingHost.addObjectToSelection(fView->representationOf(object)); }

  std::vector<std::string> fLog;
};

TEST_F(MITimelineMouseTest, ATrackerIsStartedMovedStoppedAndReleasedInThatOrder) {
  LoggingView();
  Press(At({100, 700}));
  Drag(At({120, 700}), Qt::ShiftModifier | Qt::GroupSwitchModifier);
  Drag(At({140, 690}));
  Release(At({150, 680}));
  EXPECT_EQ(fLog, (std::vector<std::string>{"start", "moved shift", "moved", "moved", "stop moved", "released"}));
  EXPECT_EQ(fView->mouseTracker(), nullptr);
  // A press and release at one point: moved once, at the release, and never marked moved.
  fLog.clear();
  Press(At({100, 700}));
  Release(At({100, 700}));
  EXPECT_EQ(fLog, (std::vector<std::string>{"start", "moved", "stop still", "released"}));
  EXPECT_EQ(fSelectingHost.fFeedback.back(), 0);  // nothing selected
}

TEST_F(MITimelineMouseTest, ATrackerWhoseReleaseNeverCameIsCancelledNotStopped) {
  LoggingView();
  Press(At({100, 700}));
  Drag(At({120, 700}));
  Press(At({300, 700}));  // the release of the first press was lost
  EXPECT_EQ(fLog, (std::vector<std::string>{"start", "moved", "cancel", "released", "start"}));
  fLog.clear();
  QEvent ungrab(QEvent::UngrabMouse);
  QApplication::sendEvent(fView->viewport(), &ungrab);
  EXPECT_EQ(fLog, (std::vector<std::string>{"cancel", "released"}));
  EXPECT_EQ(fView->mouseTracker(), nullptr);
  fLog.clear();
  Press(At({100, 700}));
  fView->hide();
  EXPECT_EQ(fLog, (std::vector<std::string>{"start", "cancel", "released"}));
}

TEST_F(MITimelineMouseTest, ACancelledRubberBandPutsTheSelectionBack) {
  MIObject* a = Add<TVostContainer>(fRoot.get(), 0, 800, 50 * kMouseFramesPerPixel);
  MIObject* b = Add<TVostContainer>(fRoot.get(), 100 * kMouseFramesPerPixel, 800, 50 * kMouseFramesPerPixel);
  MakeInteractionView();
  Select(a);
  Select(b);
  Press(At({300, 650}));
  EXPECT_TRUE(fSelectingHost.Selected().empty());  // a plain press clears
  Drag(At({10, 850}));
  EXPECT_EQ(fSelectingHost.Selected().size(), 2u);
  QEvent ungrab(QEvent::UngrabMouse);
  QApplication::sendEvent(fView->viewport(), &ungrab);
  EXPECT_EQ(fSelectingHost.Selected(), (std::vector<MIObject*>{a, b}));
  EXPECT_TRUE(fView->representationOf(a)->isSelected());
  // A superseding press cancels too, then starts afresh.
  fSelectingHost.clearSelection();
  Select(b);
  Press(At({300, 650}), Qt::ShiftModifier);
  Drag(At({10, 850}), Qt::ShiftModifier);
  EXPECT_EQ(fSelectingHost.Selected().size(), 2u);
  Press(At({300, 650}), Qt::ShiftModifier);
  EXPECT_EQ(fSelectingHost.Selected(), (std::vector<MIObject*>{b}));
  Release(At({300, 650}), Qt::ShiftModifier);
}

TEST_F(MITimelineMouseTest, TheRubberBandSelectsWhatItCatchesAmongOneLevel) {
  // Five objects side by side, 40 px wide, 60 px apart.
  std::vector<MIObject*> clips;
  for (int i = 0; i < 5; ++i)
    clips.push_back(Add<TVostContainer>(fRoot.get(), (20 + 60 * i) * kMouseFramesPerPixel, 800, 40 * kMouseFramesPerPixel));
  MakeInteractionView();
  Band({70, 780}, {210, 900});  // over clips 1, 2 and 3 (partly over 1 and 3)
  EXPECT_EQ(fSelectingHost.Selected(), (std::vector<MIObject*>{clips[1], clips[2], clips[3]}));
  EXPECT_EQ(fSelectingHost.fFeedback.back(), 5);
  // Command (the Control key) toggles what was selected before the press.
  Band({130, 780}, {270, 900}, Qt::ControlModifier);  // over 2, 3 and 4
  EXPECT_EQ(fSelectingHost.Selected(), (std::vector<MIObject*>{clips[1], clips[4]}));
  // Shift extends.
  Band({10, 780}, {50, 900}, Qt::ShiftModifier);
  EXPECT_EQ(fSelectingHost.Selected(), (std::vector<MIObject*>{clips[1], clips[4], clips[0]}));
  // A band of zero width catches nothing; a plain one empties the selection at the press.
  Band({90, 780}, {90, 900});
  EXPECT_TRUE(fSelectingHost.Selected().empty());
  // Pulled back to the press point, the band is empty again.
  Press(At({70, 780}));
  Drag(At({210, 900}));
  EXPECT_EQ(fSelectingHost.Selected().size(), 3u);
  Drag(At({70, 780}));
  EXPECT_TRUE(fSelectingHost.Selected().empty());
  Release(At({70, 780}));
}

TEST_F(MITimelineMouseTest, ABandStartedInsideAContainerSelectsOnlyItsChildren) {
  MIObject* outside = Add<TVostContainer>(fRoot.get(), 10 * kMouseFramesPerPixel, 620, 400 * kMouseFramesPerPixel, 40);
  MIObject* box = Add<TVostContainer>(fRoot.get(), 10 * kMouseFramesPerPixel, 700, 400 * kMouseFramesPerPixel, 250);
  MIObject* inner1 = Add<TVostContainer>(box, 50 * kMouseFramesPerPixel, 20, 40 * kMouseFramesPerPixel, 40);
  MIObject* inner2 = Add<TVostContainer>(box, 150 * kMouseFramesPerPixel, 20, 40 * kMouseFramesPerPixel, 40);
  MIObject* nested = Add<TVostContainer>(inner2, 5 * kMouseFramesPerPixel, 5, 10 * kMouseFramesPerPixel, 20);
  MakeInteractionView();
  Select(nested);
  // From the container's empty body down past its edge, over the outside object too.
  Band({300, 800}, {40, 630}, Qt::ShiftModifier);
  const std::vector<MIObject*> selected = fSelectingHost.Selected();
  EXPECT_EQ(std::set<MIObject*>(selected.begin(), selected.end()), (std::set<MIObject*>{inner1, inner2}));
  EXPECT_EQ(selected.size(), 2u);
  // A band inside the container that reaches no child selects nothing, not the container.
  Band({300, 800}, {350, 900});
  EXPECT_TRUE(fSelectingHost.Selected().empty());
  (void)outside;
}

// The press rules are checked on placeholders that record the kind and edges asked for; the
// trackers themselves have suites of their own.
void RecordTrackerKinds(InteractionTimeline* view) {
  view->fTrackerFactory = [view](MITrackerKind kind, MIPixelPoint p, uint32_t m) -> std::unique_ptr<MIMouseTracker> {
    if (kind == MITrackerKind::kSelection)
      return nullptr;
    return std::make_unique<MIKindTracker>(view, p, m, kind);
  };
}

TEST_F(MITimelineMouseTest, PressesOnRepresentationsDecideSelectionMenuAndTracker) {
  MIObject* group = Add<TVostContainer>(fRoot.get(), 100 * kMouseFramesPerPixel, 700, 200 * kMouseFramesPerPixel, 200);
  MIObject* other = Add<TVostContainer>(fRoot.get(), 400 * kMouseFramesPerPixel, 700, 100 * kMouseFramesPerPixel, 200);
  InteractionTimeline* view = MakeInteractionView(600, 400, false);
  RecordTrackerKinds(view);
  MIObjectRep* rep = view->representationOf(group);
  const MIPixelRect f = rep->getTLCFrame();
  Select(other);
  // The title bar: this object alone, and a move tracker.
  Press(At({f.x + 100, f.maxY() - 2}));
  ASSERT_NE(view->mouseTracker(), nullptr);
  EXPECT_EQ(view->mouseTracker()->kind(), MITrackerKind::kMoveSelection);
  EXPECT_EQ(fSelectingHost.Selected(), (std::vector<MIObject*>{group}));
  Release(At({f.x + 100, f.maxY() - 2}));
  // A corner of a container: a resize with the time edge first.
  Press(At({f.x + 2, f.y + 2}));
  ASSERT_NE(view->mouseTracker(), nullptr);
  EXPECT_EQ(view->mouseTracker()->kind(), MITrackerKind::kResizeObject);
  EXPECT_EQ(static_cast<MIKindTracker*>(view->mouseTracker())->edges(), (std::vector<int32_t>{kMIMinXEdge, kMIMinYEdge}));
  Release(At({f.x + 2, f.y + 2}));
  // A right-click on the title bar shows the edit menu and starts nothing.
  const int reloads = fSelectingHost.fPaletteReloads;
  Press(At({f.x + 100, f.maxY() - 2}), {}, Qt::RightButton);
  EXPECT_EQ(view->mouseTracker(), nullptr);
  ASSERT_EQ(view->fMenus.size(), 1u);
  EXPECT_NEAR(view->fMenus[0].x, f.x + 100, 1.0);
  Release(At({f.x + 100, f.maxY() - 2}), {}, Qt::RightButton);
  // The release of a press that started no tracker still updates the palette.
  EXPECT_EQ(fSelectingHost.fPaletteReloads, reloads + 1);
  EXPECT_EQ(fSelectingHost.fFeedback.back(), 5);
  // A double click the representation does not handle acts as a single press.
  Send(QEvent::MouseButtonDblClick, At({f.x + 100, f.maxY() - 2}), Qt::LeftButton, Qt::LeftButton);
  ASSERT_NE(view->mouseTracker(), nullptr);
  EXPECT_EQ(view->mouseTracker()->kind(), MITrackerKind::kMoveSelection);
  Release(At({f.x + 100, f.maxY() - 2}));
  // Shift-click on a selected object removes it and starts nothing.
  Press(At({f.x + 100, f.y + 100}), Qt::ShiftModifier);
  EXPECT_EQ(view->mouseTracker(), nullptr);
  EXPECT_TRUE(fSelectingHost.Selected().empty());
  Release(At({f.x + 100, f.y + 100}), Qt::ShiftModifier);
  // The body of a container without Option: the rubber band; with Option: a slice.
  Press(At({f.x + 100, f.y + 100}));
  EXPECT_EQ(view->mouseTracker()->kind(), MITrackerKind::kSelection);
  Release(At({f.x + 100, f.y + 100}));
  Press(At({f.x + 100, f.y + 100}), Qt::AltModifier);
  EXPECT_EQ(view->mouseTracker()->kind(), MITrackerKind::kSliceSelection);
  EXPECT_EQ(view->mouseTracker()->startPoint().x, f.x + 100);
  Release(At({f.x + 100, f.y + 100}), Qt::AltModifier);
}

TEST_F(MITimelineMouseTest, AClipBodyStartsASliceMovingTheNearerEdgeOfTheSliceThatHoldsIt) {
  MIObject* clip = Add<VideoClipWS>(fRoot.get(), 0, 700, 400 * kMouseFramesPerPixel, 200);
  InteractionTimeline* view = MakeInteractionView(600, 400, false);
  RecordTrackerKinds(view);
  fSelectingHost.fSelection->setTimeSliceType();
  fSelectingHost.fSelection->addObject(clip, view->viewId());
  fSelectingHost.fSelection->setStartTime(100 * kMouseFramesPerPixel);
  fSelectingHost.fSelection->setEndxTime(300 * kMouseFramesPerPixel);
  struct Case {
    double press;
    double start;
  };
  for (const Case& c : {Case{104, 300}, Case{305, 100}, Case{200, 200}, Case{95, 300}}) {
    Press(At({c.press, 760}));
    ASSERT_NE(view->mouseTracker(), nullptr) << c.press;
    EXPECT_EQ(view->mouseTracker()->kind(), MITrackerKind::kSliceSelection) << c.press;
    EXPECT_EQ(view->mouseTracker()->startPoint().x, c.start) << c.press;
    Release(At({c.press, 760}));
  }
}

TEST_F(MITimelineMouseTest, AnAudioClipsCornersTrimOrStretchAndItsEndsStartASliceThere) {
  MEAudioClipData* data = mi_test::NewOverviewOnlyClipData(fDoc, 200 * kMouseFramesPerPixel, 1, [](long, long) {
    return MEAudioClipDataPreviewPoint{0.5f, -0.5f};
  });
  auto* ws = new MEAudioClip(&fDoc, data);
  data->Release(nullptr);
  ws->_SetPos(TVostWSObjPos{fRoot->WSObject(), 0, 50 * kMouseFramesPerPixel, 700});
  auto clip = VostObjCPtr<MIObject>::Adopt(new MIObject(ws));
  clip->setDivirizDoc(&fPort);
  clip->setVerticalPos(700);
  clip->setHeight(200);
  fRoot->addChild(clip.get());
  InteractionTimeline* view = MakeInteractionView(600, 400, false);
  RecordTrackerKinds(view);
  MIObjectRep* rep = view->representationOf(clip.get());
  auto centre = [&](int zone) {
    const MIPixelRect z = rep->rectForZone(zone);
    const MIPixelRect f = rep->getTLCFrame();
    return At({f.x + z.x + 0.5 * z.width, f.y + z.y + 0.5 * z.height});
  };
  struct Case {
    int zone;
    Qt::KeyboardModifiers modifiers;
    MITrackerKind kind;
    std::vector<int32_t> edges;
    VostTime startTime;
  };
  for (const Case& c : {Case{kMIZoneBottomRightSquare, {}, MITrackerKind::kTrim, {2}, 0},
                        Case{kMIZoneBottomLeftSquare, Qt::AltModifier, MITrackerKind::kTimeStretch, {0}, 0},
                        Case{kMIZoneRightEdge, {}, MITrackerKind::kSliceSelection, {}, 250 * kMouseFramesPerPixel},
                        Case{kMIZoneLeftEdge, {}, MITrackerKind::kSliceSelection, {}, 50 * kMouseFramesPerPixel}}) {
    Press(centre(c.zone), c.modifiers);
    auto* tracker = dynamic_cast<MIKindTracker*>(view->mouseTracker());
    ASSERT_NE(tracker, nullptr) << c.zone;
    EXPECT_EQ(tracker->kind(), c.kind) << c.zone;
    EXPECT_EQ(tracker->edges(), c.edges) << c.zone;
    EXPECT_EQ(tracker->trackerStartTime(), c.startTime) << c.zone;
    Release(centre(c.zone), c.modifiers);
  }
  fView.reset();
  fRoot->removeChild(clip.get());
}

TEST_F(MITimelineMouseTest, TheHitTestPrefersObjectsOverTransitionsAndTheDeepestChild) {
  MIObject* clip = Add<TVostContainer>(fRoot.get(), 100 * kMouseFramesPerPixel, 700, 100 * kMouseFramesPerPixel, 100);
  MIObject* transition = Add<TransitionWS>(fRoot.get(), 150 * kMouseFramesPerPixel, 700, 100 * kMouseFramesPerPixel, 100);
  MIObject* box = Add<TVostContainer>(fRoot.get(), 300 * kMouseFramesPerPixel, 700, 200 * kMouseFramesPerPixel, 200);
  MIObject* child = Add<TVostContainer>(box, 20 * kMouseFramesPerPixel, 20, 40 * kMouseFramesPerPixel, 40);
  InteractionTimeline* view = MakeInteractionView();
  auto hit = [&](double x, double y) -> const MIObject* {
    MIObjectRep* rep = view->hitTestForMIObject({x, y});
    return rep != nullptr ? rep->representedObject() : nullptr;
  };
  EXPECT_EQ(hit(160, 750), clip);  // the transition is on top, the clip still wins
  EXPECT_EQ(hit(220, 750), transition);
  EXPECT_EQ(hit(330, 730), child);
  EXPECT_EQ(hit(450, 850), box);
  EXPECT_EQ(hit(550, 850), nullptr);
  // Caps Lock and the keypad flag never reach a tracker; Control is Command here.
  EXPECT_EQ(MITopLevelContainerRep::trackerModifiers(Qt::KeypadModifier | Qt::ShiftModifier), kMIShiftKeyMask);
  EXPECT_EQ(MITopLevelContainerRep::trackerModifiers(Qt::ControlModifier), kMICommandKeyMask);
  EXPECT_EQ(MITopLevelContainerRep::trackerModifiers(Qt::MetaModifier), kMIControlKeyMask);
  EXPECT_EQ(MITopLevelContainerRep::trackerModifiers(Qt::AltModifier), kMIAlternateKeyMask);
}

}  // namespace
