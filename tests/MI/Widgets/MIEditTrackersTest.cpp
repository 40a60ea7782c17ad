// The edit trackers on a real document's timeline window, driven by mouse events: moves,
// resizes, trims, stretches and slices on the timeline view, locators and markers in the
// ruler, each checked through the document's objects and its undo stack.

#include <QApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "MIDocumentTestSupport.h"
#include "Source/MI/Model/MIDocumentModel.h"
#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Model/MIPlayerPort.h"
#include "Source/MI/Model/MIRepGeometry.h"
#include "Source/MI/Model/MIWSSelection.h"
#include "Source/MI/Palettes/MIPaletteController.h"
#include "Source/MI/Palettes/MITimePaletteController.h"
#include "Source/MI/Shell/MIActionRegistry.h"
#include "Source/MI/Shell/MIDivirizWindow.h"
#include "Source/MI/Shell/MIUserDefaults.h"
#include "Source/MI/Timeline/MIImageController.h"
#include "Source/MI/Timeline/MIObjectRep.h"
#include "Source/MI/Timeline/MIRuler.h"
#include "Source/MI/Timeline/MITimelineHost.h"
#include "Source/MI/Timeline/MITimelineWindow.h"
#include "Source/MI/Timeline/MITopLevelContainerRep.h"
#include "Source/MI/_Commands/MICommand.h"
#include "Source/MI/_Commands/MIClipCreationCommands.h"
#include "Source/MI/_Trackers/MIMoveLocatorTracker.h"
#include "Source/MI/_Trackers/MIMoveSelectionTracker.h"
#include "Source/MI/_Trackers/MIResizeObjectTracker.h"
#include "Source/Vost/TVostContainer.h"
#include "Source/Vost/TVideoClip.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostDocVideoDocument.h"
#include "Source/Vost/TVostMediaEngine.h"
#include "Source/Vost/TVostTextClip.h"
#include "Source/Vost/_ME/MEAudioClip.h"
#include "support/MIAudioClipSupport.h"

using namespace mi_test;

namespace {

// Builds a small document, opens its timeline window and plays mouse events into it, then compares
// the objects, the selection, the transport and the undo stack with what the gesture should have
// done. A test adds its objects first, calls Show, and only then asks for representations or pixel
// frames, since those come from the window. Expected times are pixel distances multiplied by this
// constant: 200 pixels are 409,600 frames. Ctrl in a drag switches snapping off, which is what
// makes such exact results possible.
constexpr VostTime kEditFramesPerPixel = 2048;  // frames per pixel at the default zoom

// The document's transport, recording whether the locators were set under the write lock
// and how the position advance was switched.
class CheckingPlayer : public MIPlayerPort {
public:
  // Wraps a real engine player on the same document, so the calls still take effect and the tests
  // can read true positions back; the recording is only an addition to the forwarding.
  explicit CheckingPlayer(TVostDoc* doc) : fEngine(doc) {}
  bool isPlaying() const override { return fEngine.isPlaying(); }
  bool isLooping() const override { return fEngine.isLooping(); }
  VostTime playPos() const override { return fEngine.playPos(); }
  VostTime leftLocator() const override { return fEngine.leftLocator(); }
  VostTime rightLocator() const override { return fEngine.rightLocator(); }
  void lockRead() override { fEngine.lockRead(); }
  void unlockRead() override { fEngine.unlockRead(); }
  // The flag goes up after the engine's lock is taken and comes down before it is given back, so
  // it is true only while the lock is really held.
  void lockWrite() override {
    fEngine.lockWrite();
    fWriteLocked = true;
  }
  void unlockWrite() override {
    fWriteLocked = false;
    fEngine.unlockWrite();
  }
  // A set made while the flag is down counts as unlocked. The value is forwarded either way, so a
  // missing lock shows up in the counter and not as a wrong locator position.
  void setLeftLocator(VostTime t) override {
    fUnlockedSets += fWriteLocked ? 0 : 1;
    ++fLocatorSets;
    fEngine.setLeftLocator(t);
  }
  void setRightLocator(VostTime t) override {
    fUnlockedSets += fWriteLocked ? 0 : 1;
    ++fLocatorSets;
    fEngine.setRightLocator(t);
  }
  void play() override { fEngine.play(); }
  void stop() override { fEngine.stop(); }
  void toggleLoop() override { fEngine.toggleLoop(); }
  void seek(VostTime t) override { fEngine.seek(t); }
  void seekToStart() override { fEngine.seekToStart(); }
  void seekToEnd() override { fEngine.seekToEnd(); }
  void preroll(VostTime t) override {
    ++fPrerolls;
    fEngine.preroll(t);
  }
  int32_t audioFrameRate() const override { return fEngine.audioFrameRate(); }
  int32_t movieTimeScale() const override { return fEngine.movieTimeScale(); }
  int32_t movieFrameDuration() const override { return fEngine.movieFrameDuration(); }
  // Keeps the whole sequence of switches besides forwarding them, so a test can tell a drag that
  // turned the advance off and on again from one that never touched it.
  void setPositionAdvance(bool on) override {
    fAdvances.push_back(on);
    fEngine.setPositionAdvance(on);
  }
  bool positionAdvance() const override { return fEngine.positionAdvance(); }
  void setMovieFollowsPlayPosition(bool follow) override {
    fFollows.push_back(follow);
    fEngine.setMovieFollowsPlayPosition(follow);
  }
  void setMovieTime(VostTime t) override {
    fMovieTimes.push_back(t);
    fEngine.setMovieTime(t);
  }

  MIEnginePlayer fEngine;
  bool fWriteLocked = false;
  // Expected to stay 0, which says something only when fLocatorSets is above 0; the locator test
  // checks both.
  int fUnlockedSets = 0;
  int fLocatorSets = 0;
  int fPrerolls = 0;
  std::vector<bool> fAdvances;
  // One entry per call in call order: {false, true} means the movie was detached once from the
  // play position and attached once again.
  std::vector<bool> fFollows;
  std::vector<VostTime> fMovieTimes;
};

// Holds one new document per test with its window and the helpers that turn model objects into
// mouse positions. fDoc and fTLC are valid from SetUp on; fWindow, fView and fRuler stay null
// until Show has run, so helpers such as Rep, Frame, Press and Select must come after it.
class MIEditTrackersTest : public QtWidgetTest {
protected:
  void SetUp() override {
    fDoc = fController.newDocumentAtPath(fFolder.File("Song"), 0, false);
    // A fatal failure here ends SetUp before the null document is used, and GoogleTest then skips
    // the test body but still calls TearDown.
    ASSERT_NE(fDoc, nullptr);
    fTLC = fDoc->topLevelContainer();
  }
  // Also runs for a test that stopped before Show, hence the null check. The window is closed
  // first, then its binding goes, and the references in fObjects are dropped last, so the objects
  // outlive the window that displays them.
  void TearDown() override {
    if (fWindow != nullptr) {
      fWindow->setClosing(true);
      fWindow->close();
    }
    fBinding.reset();
    fObjects.clear();
  }

  // Start is counted from the parent's start, not from the document's: a child at 20 pixels in a
  // box at 100 begins at pixel 120. Start and length are in frames, while the vertical position
  // and height have their own unit, which is why those two go through Adopt.
  MIObject* AddGroup(MIObject* parent, VostTime start, MIVPos vpos, VostTime length, MIVPos height) {
    auto* ws = new TVostContainer("group", fDoc->vostDocument());
    ws->_SetPos(TVostWSObjPos{parent->WSObject(), 0, start, vpos});
    ws->_SetLength(length);
    return Adopt(ws, parent, vpos, height);
  }
  MIObject* AddAudio(MIObject* parent, VostTime start, MIVPos vpos, VostTime frames, MIVPos height) {
    // Generates a square wave: frames 0 to 99 are +0.5, 100 to 199 are -0.5, and so on. The clip
    // therefore has visible, non-silent media exactly as long as asked for, which the trim tests
    // need when they pull an edge out to the media's end.
    MEAudioClipData* data = NewAudioClipData(*fDoc->vostDocument(), frames, 1, [](long long f, long) {
      return 0.5f * static_cast<float>((f / 100) % 2 == 0 ? 1 : -1);
    });
    auto* ws = new MEAudioClip(fDoc->vostDocument(), data);
    // Gives up the reference held since creation, now that the clip has been made from the data;
    // the pointer must not be used after this.
    data->Release(nullptr);
    ws->_SetPos(TVostWSObjPos{parent->WSObject(), 0, start, vpos});
    return Adopt(ws, parent, vpos, height);
  }
  // Takes no length, because the clip brings its own. Tests of text clips read the duration back
  // after creating one instead of assuming a number.
  MIObject* AddText(MIObject* parent, VostTime start, MIVPos vpos, MIVPos height) {
    auto* ws = new TVostTextClip(VostStyledText{"Title", {}}, "text", fDoc->vostDocument(),
                                 TVostWSObjPos{parent->WSObject(), 0, start, vpos});
    return Adopt(ws, parent, vpos, height);
  }
  // A clip of a four-second movie written once for the suite; null when FFmpeg could not
  // write it.
  MIObject* AddVideo(MIObject* parent, VostTime start, MIVPos vpos, MIVPos height) {
    // Function-local statics are set up once, on the first call and in this order, so the path can
    // use the folder and the command can use the path. The folder lasts until the program ends, so
    // later tests find the movie still there.
    static TestFolder folder{"mi-edit-trackers-movie"};
    static const std::string movie = folder.Path() + "/red.mov";
    // 100 frames at 25 a second make the four seconds. Input is cut off twice, by -nostdin and by
    // /dev/null, so the encoder cannot wait for a terminal; an exit status other than 0 makes
    // AddVideo return null, and callers assert on that.
    static const bool written =
        std::system(("ffmpeg -nostdin -v error -y -f lavfi -i color=c=red:size=32x24:rate=25 -frames:v 100 "
                     "-c:v png '" + movie + "' </dev/null >/dev/null 2>&1").c_str()) == 0;
    if (!written)
      return nullptr;
    TVostMediaEngine::RegisterMediaFileHandlers();
    VostErr err{};
    TVostWSObjPos pos{parent->WSObject(), 0, start, vpos};
    auto* ws = new TVideoClip("red", movie, fDoc->vostDocument()->GetVideoDocument(),
                             static_cast<MIProgressBarDlgManager*>(nullptr), &err, pos);
    return Adopt(ws, parent, vpos, height);
  }
  MIObject* Adopt(TVostWSObj* ws, MIObject* parent, MIVPos vpos, MIVPos height) {
    // The smart pointer takes over the reference from new, and fObjects keeps it until TearDown.
    // The raw pointer handed back therefore stays usable even when a command takes the object out
    // of the hierarchy, as rendering a stretched clip does.
    auto object = VostObjCPtr<MIObject>::Adopt(new MIObject(ws));
    object->setDivirizDoc(fDoc);
    object->setVerticalPos(vpos);
    object->setHeight(height);
    parent->addChild(object.get());
    fObjects.push_back(object);
    return object.get();
  }
  // The window over what was added, shown.
  void Show() {
    // The binding is made from the document as it stands, so what a test wants to see in the
    // window is added before this.
    fBinding = std::make_unique<MIDivirizWindow>(fDoc);
    fWindow = fBinding->makeWindow();
    fWindow->resize(1000, 700);
    fWindow->show();
    // Lets the pending show, layout and paint events run, so that frames read after Show belong to
    // the final window size.
    QCoreApplication::processEvents();
    fView = fWindow->topLevelContainerView();
    fRuler = fWindow->ruler();
  }
  // Looked up afresh at each use, so a test does not hold on to a representation across a command
  // that might replace it.
  MIObjectRep* Rep(const MIObject* object) const { return fView->representationOf(object); }
  // The frame is in the pixels of the top-level container, also for an object nested in a group,
  // so the frames of a box and of a clip inside it can be compared directly.
  MIPixelRect Frame(const MIObject* object) const { return Rep(object)->getTLCFrame(); }
  // A point in the middle of the object's title bar.
  MIPixelPoint Title(const MIObject* object) const {
    // Timeline pixels count upwards, so maxY is the top edge and 3 pixels below it lies in the
    // title bar. Being halfway across keeps the point away from the side handles and corner
    // squares.
    const MIPixelRect f = Frame(object);
    return {f.x + f.width / 2, f.maxY() - 3.0};
  }
  // Converts from upward-counting timeline pixels to viewport coordinates and rounds to whole
  // pixels, as mouse positions are.
  QPoint At(MIPixelPoint p) const { return fView->timelineToViewport(p).toPoint(); }
  // Button is the one that changed and buttons are those held afterwards: Left and Left for a
  // press, none and Left for a drag, Left and none for a release. sendEvent delivers
  // synchronously, so the tracker has reacted when this returns, and the event can live on the
  // stack.
  void Send(QWidget* to, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons,
            Qt::KeyboardModifiers modifiers) {
    QMouseEvent event(type, QPointF(at), to->mapToGlobal(QPointF(at)), button, buttons, modifiers);
    QApplication::sendEvent(to, &event);
  }
  void Press(MIPixelPoint p, Qt::KeyboardModifiers m = {}) {
    Send(fView->viewport(), QEvent::MouseButtonPress, At(p), Qt::LeftButton, Qt::LeftButton, m);
  }
  void Drag(MIPixelPoint p, Qt::KeyboardModifiers m = {}) {
    Send(fView->viewport(), QEvent::MouseMove, At(p), Qt::NoButton, Qt::LeftButton, m);
  }
  void Release(MIPixelPoint p, Qt::KeyboardModifiers m = {}) {
    Send(fView->viewport(), QEvent::MouseButtonRelease, At(p), Qt::LeftButton, Qt::NoButton, m);
  }
  // The middle of one of the object's lower corner squares.
  MIPixelPoint Corner(const MIObject* object, MIRepZone zone) const {
    // The zone's rectangle is relative to the object, so the frame's origin is added. The result
    // is outdated as soon as the object is resized; ask again before the next drag.
    const MIPixelRect f = Frame(object);
    const MIPixelRect square = Rep(object)->rectForZone(zone);
    return {f.x + square.x + square.width / 2, f.y + square.y + square.height / 2};
  }
  // An Option-drag of a corner square by dx pixels, snapping off.
  void Stretch(const MIObject* object, MIRepZone zone, double dx) {
    // Alt has to be down at the press, since that is what picks the stretch tracker over the trim
    // tracker on the same corner. Ctrl joins from the first move on. The assertion inside leaves
    // only this helper, not the calling test.
    const MIPixelPoint at = Corner(object, zone);
    Press(at, Qt::AltModifier);
    ASSERT_NE(dynamic_cast<MITimeStretchTracker*>(fView->mouseTracker()), nullptr);
    Drag({at.x + dx / 2, at.y}, Qt::AltModifier | Qt::ControlModifier);
    Drag({at.x + dx, at.y}, Qt::AltModifier | Qt::ControlModifier);
    Release({at.x + dx, at.y}, Qt::AltModifier | Qt::ControlModifier);
  }
  // A press, two moves and the release with the modifiers; Ctrl and Shift come only after
  // the press, since at the press they take the object out of the selection.
  void DragFromTo(MIPixelPoint from, MIPixelPoint to, Qt::KeyboardModifiers m = {}) {
    // Clearing just these two bits lets Alt through: Alt with Ctrl presses as Alt alone, and Ctrl
    // with Shift presses with nothing. The moves and the release then carry the full set.
    Press(from, m & ~(Qt::ControlModifier | Qt::ShiftModifier));
    Drag({(from.x + to.x) / 2, (from.y + to.y) / 2}, m);
    Drag(to, m);
    Release(to, m);
  }
  // Ruler points: x in timeline pixels, y up from the ruler's bottom edge.
  QPoint RulerAt(double x, double y) const {
    // Takes off the horizontal scroll offset and turns y around, as widget rows count downwards: y
    // 10 is the row 10 pixels above the bottom. A y greater than the ruler's height gives a
    // negative row, which is how a test releases above the ruler.
    return QPoint(static_cast<int>(std::lround(x - fRuler->visibleRulerRect().x)),
                  static_cast<int>(std::lround(fRuler->height() - y)));
  }
  void RulerPress(double x, double y, Qt::KeyboardModifiers m = {}) {
    Send(fRuler, QEvent::MouseButtonPress, RulerAt(x, y), Qt::LeftButton, Qt::LeftButton, m);
  }
  void RulerDrag(double x, double y, Qt::KeyboardModifiers m = {}) {
    Send(fRuler, QEvent::MouseMove, RulerAt(x, y), Qt::NoButton, Qt::LeftButton, m);
  }
  void RulerRelease(double x, double y, Qt::KeyboardModifiers m = {}) {
    Send(fRuler, QEvent::MouseButtonRelease, RulerAt(x, y), Qt::LeftButton, Qt::NoButton, m);
  }
  // Fills the selection through the host without a mouse event, so nothing is raised, moved or
  // recorded. The objects need representations, so Show must have run.
  void Select(std::initializer_list<MIObject*> objects) {
    fView->host()->clearSelection();
    for (MIObject* object : objects)
      fView->host()->addObjectToSelection(Rep(object));
  }
  // Tests take this after their setup and compare against it later, so a gesture is judged by the
  // commands it adds and not by the stack's total size.
  size_t UndoDepth() const { return fDoc->model()->undoStack().size(); }
  // Reads the newest command without a check, so the stack must not be empty; tests of a single
  // gesture first assert the depth they expect.
  std::string LastUndoName() const { return fDoc->model()->undoStack().back()->commandName(); }
  // Measured in document time even for an object inside a group, unlike the start passed to the
  // Add helpers.
  static VostTime Start(const MIObject* object) { return object->WSObject()->GetAbsoluteStartTime(); }
  static VostTime Duration(const MIObject* object) { return object->WSObject()->GetDuration(); }
  // What the window shows of a widget: its part of the window's back buffer as last
  // painted, not a fresh rendering (which would hide what a paint left behind).
  static QImage OnScreen(QWidget* widget) {
    // Runs outstanding paints first, otherwise the picture could still show the state before the
    // last change.
    QCoreApplication::processEvents();
    QWidget* top = widget->window();
    // The grab is made from the top window, so the widget's corner is translated into that
    // window's coordinates and only its own rectangle is cut out.
    const QPoint origin = widget->mapTo(top, QPoint(0, 0));
    return top->screen()->grabWindow(top->winId(), origin.x(), origin.y(), widget->width(), widget->height()).toImage();
  }
  // Saves a picture to look at when a run asks for it.
  static void Keep(const QImage& image, const char* name) {
    // Does nothing when the variable is unset, so the pictures cannot influence a result. The
    // folder must already exist, as saving an image does not create it.
    if (const char* folder = std::getenv("STROVANE_TEST_PICTURES"))
      image.save(QString("%1/%2.png").arg(folder, name));
  }

  // Members are destroyed in reverse order, so the engine, declared first, outlives the controller
  // and its documents, and the alerts are still being answered while the controller goes away.
  DocumentEngine fEngine;
  TestFolder fFolder{"mi-edit-trackers"};
  ScriptedAlerts fAlerts;
  MIDocumentController fController;
  MIDivirizDocument* fDoc = nullptr;
  MIObject* fTLC = nullptr;
  // Own a reference to each object made by Adopt; the raw pointers in the tests depend on them.
  std::vector<VostObjCPtr<MIObject>> fObjects;
  std::unique_ptr<MIDivirizWindow> fBinding;
  MITimelineWindow* fWindow = nullptr;
  MITopLevelContainerRep* fView = nullptr;
  MIRuler* fRuler = nullptr;
};

// ---- move

TEST_F(MIEditTrackersTest, TwoHundredPixelsRightIsOneMoveThatOneUndoRestores) {
  MIObject* group = AddGroup(fTLC, 100 * kEditFramesPerPixel, 600, 100 * kEditFramesPerPixel, 150);
  Show();
  Select({group});
  const size_t depth = UndoDepth();
  const MIPixelPoint from = Title(group);
  // Ctrl switches snapping off.
  DragFromTo(from, {from.x + 200, from.y}, Qt::ControlModifier);
  EXPECT_EQ(Start(group), 100 * kEditFramesPerPixel + 409'600);
  // The drag sent two moves and a release, yet the stack may grow by one only: the tracker has to
  // record the finished move, not its steps.
  ASSERT_EQ(UndoDepth(), depth + 1);
  EXPECT_EQ(LastUndoName(), "Move");
  ASSERT_TRUE(fDoc->undo());
  EXPECT_EQ(Start(group), 100 * kEditFramesPerPixel);
  EXPECT_EQ(group->getVerticalPos(), 600);
}

TEST_F(MIEditTrackersTest, ShiftKeepsOneAxisAndALockedObjectMovesOnlyUpAndDown) {
  // Three drags on one object, each starting where the last left it. The first goes 60 across and
  // 20 down, so the time changes, from pixel 100 to 160; the second goes 10 across and 40 down, so
  // only the height changes.
  MIObject* group = AddGroup(fTLC, 100 * kEditFramesPerPixel, 500, 100 * kEditFramesPerPixel, 150);
  Show();
  Select({group});
  MIPixelPoint from = Title(group);
  // Mostly across: the position stays.
  DragFromTo(from, {from.x + 60, from.y - 20}, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(Start(group), 160 * kEditFramesPerPixel);
  EXPECT_EQ(group->getVerticalPos(), 500);
  // Mostly up or down: the time stays.
  from = Title(group);
  DragFromTo(from, {from.x + 10, from.y - 40}, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(Start(group), 160 * kEditFramesPerPixel);
  EXPECT_NE(group->getVerticalPos(), 500);
  // Locked to the timeline: across travel is dropped.
  group->setLocked(true);
  // Taken after the second drag, which has already changed the height, so the check below sees
  // just the locked move.
  const MIVPos before = group->getVerticalPos();
  from = Title(group);
  DragFromTo(from, {from.x + 80, from.y - 30}, Qt::ControlModifier);
  EXPECT_EQ(Start(group), 160 * kEditFramesPerPixel);
  EXPECT_NE(group->getVerticalPos(), before);
}

TEST_F(MIEditTrackersTest, TheFarLeftClampLandsExactlyAtZero) {
  // The extra frame puts the start off the pixel grid. The drag asks for 400 pixels left with
  // about 100 available; a clamp worked out in whole pixels would stop at frame 1, so the test
  // demands exactly 0.
  MIObject* group = AddGroup(fTLC, 100 * kEditFramesPerPixel + 1, 500, 100 * kEditFramesPerPixel, 150);
  Show();
  Select({group});
  const MIPixelPoint from = Title(group);
  DragFromTo(from, {from.x - 400, from.y}, Qt::ControlModifier);
  EXPECT_EQ(Start(group), 0);
}

TEST_F(MIEditTrackersTest, TheDestinationIsTheContainerUnderThePointerOutlinedInRed) {
  // In absolute pixels the box covers 300 to 600, the clip in it 400 to 480, and the object to be
  // moved 20 to 80, so the three do not overlap at the start.
  MIObject* box = AddGroup(fTLC, 300 * kEditFramesPerPixel, 300, 300 * kEditFramesPerPixel, 300);
  MIObject* inBox = AddAudio(box, 100 * kEditFramesPerPixel, 50, 80 * kEditFramesPerPixel, 100);
  MIObject* moved = AddGroup(fTLC, 20 * kEditFramesPerPixel, 700, 60 * kEditFramesPerPixel, 100);
  Show();
  Select({moved});
  // Pressed without Ctrl, because Ctrl at the press would take the object out of the selection;
  // the moves below add it.
  Press(Title(moved));
  auto* tracker = dynamic_cast<MIMoveSelectionTracker*>(fView->mouseTracker());
  ASSERT_NE(tracker, nullptr);
  const MIPixelRect boxFrame = Frame(box);
  const MIPixelRect inBoxFrame = Frame(inBox);
  // Over a clip in a container: that container, outlined.
  const MIPixelPoint overInner{inBoxFrame.x + 20, inBoxFrame.y + 20};
  Drag(overInner, Qt::ControlModifier);
  EXPECT_EQ(tracker->destination(), Rep(box));
  QCoreApplication::processEvents();
  const QImage picture = fView->viewport()->grab().toImage();
  Keep(picture, "move-mid-drag");
  // Samples the left edge of the box halfway up, a place where the outline is drawn but neither a
  // corner nor the dragged picture gets in the way.
  const QPoint boxLeft = At({boxFrame.x, boxFrame.y + boxFrame.height / 2});
  EXPECT_EQ(QColor(picture.pixel(boxLeft)), QColor(Qt::red));
  // The half-transparent picture follows the pointer.
  EXPECT_FALSE(tracker->dragImage().isNull());
  // The picture is built once and then only moved; the count is checked again after more moves to
  // catch a rebuild for each mouse event.
  EXPECT_EQ(tracker->imageBuilds(), 1);
  // Over empty space: the top level, no outline.
  Drag({150, 150}, Qt::ControlModifier);
  // Null stands for the top level here, so there is nothing to outline.
  EXPECT_EQ(tracker->destination(), nullptr);
  // The drop over the container puts the object into it.
  Drag(overInner, Qt::ControlModifier);
  EXPECT_EQ(tracker->imageBuilds(), 1);
  Release(overInner, Qt::ControlModifier);
  EXPECT_EQ(moved->parentObject(), box);
  // Over a selected container: its parent.
  Select({box});
  Press(Title(box));
  tracker = dynamic_cast<MIMoveSelectionTracker*>(fView->mouseTracker());
  ASSERT_NE(tracker, nullptr);
  Drag({inBoxFrame.x + 30, inBoxFrame.y + 30}, Qt::ControlModifier);
  // The pointer is over the box being dragged, which cannot be dropped into itself, so the search
  // goes on to its parent. The lookup names the top level as an object, while destination()
  // reports the same place as null.
  EXPECT_EQ(tracker->getDestinationForLocation({inBoxFrame.x + 30, inBoxFrame.y + 30}), fTLC);
  EXPECT_EQ(tracker->destination(), nullptr);
  // Ends the drag without a drop, so the box stays where it is and no command is made.
  fView->cancelMouseTracker();
}

TEST_F(MIEditTrackersTest, ThePictureOfAHugeSelectionCoversTheVisibleAreaAndOneScreenEachSide) {
  // 20,000 pixels is many times the width of the 1,000-pixel window, so a picture of the whole
  // selection would be enormous.
  MIObject* wide = AddGroup(fTLC, 0, 500, 20'000 * kEditFramesPerPixel, 100);
  MIObject* small = AddGroup(fTLC, 100 * kEditFramesPerPixel, 200, 50 * kEditFramesPerPixel, 100);
  Show();
  const MIPixelRect visible = fView->visiblePixelRect();
  Select({wide, small});
  // Grabs the small object because the wide one's title point lies halfway along it, at pixel
  // 10,000, outside the window.
  Press(Title(small));
  auto* tracker = dynamic_cast<MIMoveSelectionTracker*>(fView->mouseTracker());
  ASSERT_NE(tracker, nullptr);
  Drag({Title(small).x + 10, Title(small).y}, Qt::ControlModifier);
  // The upper bound is two visible widths plus a pixel for rounding up; the lower bound shows that
  // the picture still reaches beyond what is visible, so that dragging does not expose a cut edge
  // at once.
  EXPECT_LE(tracker->dragImage().width(), static_cast<int>(std::ceil(2 * visible.width)) + 1);
  EXPECT_GT(tracker->dragImage().width(), static_cast<int>(visible.width));
  fView->cancelMouseTracker();
  EXPECT_EQ(Start(wide), 0);
}

TEST_F(MIEditTrackersTest, AltAtTheReleaseCopiesWithTheVerticalOffsetNegated) {
  MIObject* clip = AddAudio(fTLC, 50 * kEditFramesPerPixel, 500, 40 * kEditFramesPerPixel, 100);
  Show();
  Select({clip});
  // Counted before the drag, so the copy shows as one more child.
  const size_t children = fTLC->getChildren().size();
  const MIPixelPoint from = Title(clip);
  Press(from);
  Drag({from.x + 100, from.y - 50}, Qt::ControlModifier);
  auto* tracker = dynamic_cast<MIMoveSelectionTracker*>(fView->mouseTracker());
  ASSERT_NE(tracker, nullptr);
  const MIPoint offset = tracker->currentOffset();
  EXPECT_EQ(offset.time, 100 * kEditFramesPerPixel);
  // The offset must differ from 0, or the check of its negated value further down would pass
  // without the sign being turned.
  ASSERT_NE(offset.vpos, 0);
  // Alt only at the release decides.
  Release({from.x + 100, from.y - 50}, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_EQ(LastUndoName(), "Create Clip From Selection");
  // Looks into the command itself, since the sign of its vertical increment is what is tested: the
  // tracker's offset and the command count up and down in opposite directions.
  auto* copy = dynamic_cast<MICreateClipFromSelectionCommand*>(fDoc->model()->undoStack().back().get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->getHorizontalTimeInc(), offset.time);
  EXPECT_EQ(copy->getVerticalPixelsInc(), -offset.vpos);
  EXPECT_EQ(fTLC->getChildren().size(), children + 1);
  EXPECT_EQ(Start(clip), 50 * kEditFramesPerPixel);  // the original stays
}

TEST_F(MIEditTrackersTest, CtrlSwitchesSnappingOffForTheMove) {
  // The anchor ends at pixel 100. The group starts at 200, so 95 pixels to the left brings it to
  // 105, within reach of the snap; with Ctrl it stays at 105.
  MIObject* anchor = AddGroup(fTLC, 0, 300, 100 * kEditFramesPerPixel, 100);
  MIObject* group = AddGroup(fTLC, 200 * kEditFramesPerPixel, 600, 50 * kEditFramesPerPixel, 100);
  Show();
  (void)anchor;
  Select({group});
  // 95 pixels left: the start comes 5 pixels from the anchor's end, which pulls it there.
  MIPixelPoint from = Title(group);
  DragFromTo(from, {from.x - 95, from.y});
  EXPECT_EQ(Start(group), 100 * kEditFramesPerPixel);
  // Puts the group back at 200 so that the second drag repeats the first with Ctrl as the only
  // difference.
  ASSERT_TRUE(fDoc->undo());
  from = Title(group);
  DragFromTo(from, {from.x - 95, from.y}, Qt::ControlModifier);
  EXPECT_EQ(Start(group), 105 * kEditFramesPerPixel);
}

TEST_F(MIEditTrackersTest, AClickWithoutAMoveChangesOnlyTheStackingOrder) {
  MIObject* under = AddGroup(fTLC, 100 * kEditFramesPerPixel, 600, 100 * kEditFramesPerPixel, 100);
  MIObject* over = AddGroup(fTLC, 400 * kEditFramesPerPixel, 600, 100 * kEditFramesPerPixel, 100);
  Show();
  // The last child is drawn on top, so this confirms that the object about to be clicked really
  // starts underneath.
  ASSERT_EQ(fTLC->getChildren().back().get(), over);
  Select({under});
  const size_t depth = UndoDepth();
  const MIPixelPoint at = Title(under);
  Press(at);
  Release(at);
  EXPECT_EQ(fTLC->getChildren().back().get(), under);
  // Raising an object is not recorded: the order has changed, but there is nothing to undo.
  EXPECT_EQ(UndoDepth(), depth);
  EXPECT_EQ(Start(under), 100 * kEditFramesPerPixel);
}

// ---- resize

TEST_F(MIEditTrackersTest, AHandleDragResizesOnceAndTheLeftEdgeKeepsTheRightExactly) {
  // The 7 extra frames put both edges between pixels. An end recomputed from rounded pixels would
  // lose them, so comparing with the stored end shows whether the right edge was truly left alone.
  MIObject* group = AddGroup(fTLC, 100 * kEditFramesPerPixel + 7, 500, 100 * kEditFramesPerPixel, 200);
  Show();
  Select({group});
  const MIPixelRect f = Frame(group);
  const VostTime end = Start(group) + Duration(group);
  const size_t depth = UndoDepth();
  // The left handle, halfway up.
  const MIPixelPoint left{f.x + 1, f.y + f.height / 2};
  DragFromTo(left, {left.x + 30, left.y}, Qt::ControlModifier);
  ASSERT_EQ(UndoDepth(), depth + 1);
  EXPECT_EQ(LastUndoName(), "Resize");
  EXPECT_EQ(Start(group) + Duration(group), end);
  // 30 pixels to the right moves the start from 100 to 130 pixels with its 7 frames intact,
  // leaving a length of 70 pixels.
  EXPECT_EQ(Start(group), 100 * kEditFramesPerPixel + 7 + 30 * kEditFramesPerPixel);
  // Past the right edge: the size stays positive and the right edge stays.
  const MIPixelRect g = Frame(group);
  const MIPixelPoint left2{g.x + 1, g.y + g.height / 2};
  DragFromTo(left2, {left2.x + 500, left2.y}, Qt::ControlModifier);
  // The pointer went 500 pixels right on an object about 70 wide. No exact length is demanded,
  // just a positive one with the end unmoved.
  EXPECT_GT(Duration(group), 0);
  EXPECT_EQ(Start(group) + Duration(group), end);
  // Two undos, one for each drag, lead back to the first frame.
  ASSERT_TRUE(fDoc->undo());
  ASSERT_TRUE(fDoc->undo());
  EXPECT_EQ(Start(group), 100 * kEditFramesPerPixel + 7);
  EXPECT_EQ(Duration(group), 100 * kEditFramesPerPixel);
}

TEST_F(MIEditTrackersTest, AContainerNeverEndsSmallerThanItsContent) {
  // The box spans pixels 100 to 300 and its child ends at 250. Dragging the right edge back by 150
  // asks for an end at 150, so the resize has to give way to the content.
  MIObject* box = AddGroup(fTLC, 100 * kEditFramesPerPixel, 300, 200 * kEditFramesPerPixel, 300);
  AddGroup(box, 20 * kEditFramesPerPixel, 40, 130 * kEditFramesPerPixel, 100);  // ends 150 px into the box
  Show();
  Select({box});
  const MIPixelRect f = Frame(box);
  const MIPixelPoint right{f.maxX() - 1, f.y + 20};
  DragFromTo(right, {right.x - 150, right.y}, Qt::ControlModifier);
  EXPECT_EQ(LastUndoName(), "Resize");
  EXPECT_GE(Start(box) + Duration(box), 100 * kEditFramesPerPixel + 150 * kEditFramesPerPixel);
}

TEST_F(MIEditTrackersTest, AClickOnAHandleMakesNoCommand) {
  MIObject* group = AddGroup(fTLC, 100 * kEditFramesPerPixel, 500, 100 * kEditFramesPerPixel, 200);
  Show();
  Select({group});
  const MIPixelRect f = Frame(group);
  const size_t depth = UndoDepth();
  const MIPixelPoint right{f.maxX() - 1, f.y + f.height / 2};
  Press(right);
  // Confirms that the press really took the handle; without this, a press that missed would also
  // leave the stack unchanged and pass.
  ASSERT_NE(dynamic_cast<MIResizeObjectTracker*>(fView->mouseTracker()), nullptr);
  Release(right);
  EXPECT_EQ(UndoDepth(), depth);
  EXPECT_EQ(Duration(group), 100 * kEditFramesPerPixel);
}

TEST_F(MIEditTrackersTest, ACtrlDragHasItsOutlineAndItsCommandUnsnapped) {
  // A neighbour whose start is 4 pixels past where the right edge is dragged.
  AddGroup(fTLC, 234 * kEditFramesPerPixel, 200, 50 * kEditFramesPerPixel, 100);
  MIObject* group = AddGroup(fTLC, 100 * kEditFramesPerPixel, 500, 100 * kEditFramesPerPixel, 200);
  Show();
  Select({group});
  const MIPixelRect f = Frame(group);
  const MIPixelPoint right{f.maxX() - 1, f.y + f.height / 2};
  Press(right);
  // The edge goes from pixel 200 to 230, 4 pixels short of the neighbour at 234 and so near enough
  // to snap if Ctrl were ignored.
  Drag({right.x + 30, right.y}, Qt::ControlModifier);
  auto* tracker = dynamic_cast<MIResizeObjectTracker*>(fView->mouseTracker());
  ASSERT_NE(tracker, nullptr);
  // The outline is turned back into model time so that it can be compared with the frame the
  // tracker computes and, after the release, with what the command did. All three must say 230, or
  // the user would see one edge and get another.
  const MIRect outline = fView->pixelRectToMIRect(tracker->redrawRect());
  EXPECT_EQ(MIMaxX(tracker->calculateNewFrame(true, tracker->lastModifiers())), 230 * kEditFramesPerPixel);
  EXPECT_EQ(MIMaxX(outline), 230 * kEditFramesPerPixel);
  Release({right.x + 30, right.y}, Qt::ControlModifier);
  EXPECT_EQ(Start(group) + Duration(group), 230 * kEditFramesPerPixel);
  // Without Ctrl the same drag snaps onto the neighbour's start.
  ASSERT_TRUE(fDoc->undo());
  // The old point can be used again because the undo has restored the frame it was measured on.
  DragFromTo(right, {right.x + 30, right.y});
  EXPECT_EQ(Start(group) + Duration(group), 234 * kEditFramesPerPixel);
}

// ---- trim and stretch

TEST_F(MIEditTrackersTest, DraggingAnAudioClipsEndCornerTrimsItsTailOnce) {
  // The clip is exactly as long as its media, so at first no tail is hidden that could be pulled
  // out.
  MIObject* clip = AddAudio(fTLC, 100 * kEditFramesPerPixel, 500, 100 * kEditFramesPerPixel, 200);
  Show();
  const MIObjectRep* rep = Rep(clip);
  const MIPixelRect f = Frame(clip);
  const MIPixelRect corner = rep->rectForZone(kMIZoneBottomRightSquare);
  const MIPixelPoint at{f.x + corner.x + corner.width / 2, f.y + corner.y + corner.height / 2};
  const size_t depth = UndoDepth();
  // A click on the corner trims nothing.
  Press(at);
  ASSERT_NE(dynamic_cast<MITrimTracker*>(fView->mouseTracker()), nullptr);
  Release(at);
  EXPECT_EQ(UndoDepth(), depth);
  DragFromTo(at, {at.x - 20, at.y}, Qt::ControlModifier);
  ASSERT_EQ(UndoDepth(), depth + 1);
  EXPECT_EQ(LastUndoName(), "Trim");
  EXPECT_EQ(Start(clip), 100 * kEditFramesPerPixel);
  EXPECT_EQ(Duration(clip), 80 * kEditFramesPerPixel);
  // What the clip lost, 20 of its 100 pixels, is kept as end trim and not thrown away; the next
  // drag gets it back.
  EXPECT_EQ(clip->WSObject()->GetEndTrim(), 20 * kEditFramesPerPixel);
  // Pulling the tail out past the media stops at its end.
  const MIPixelRect g = Frame(clip);
  const MIPixelPoint at2{g.x + corner.x + corner.width / 2 - 0, g.y + corner.y + corner.height / 2};
  // Grabs the corner at the same distance from the right edge as before, now on the shortened
  // clip, and pulls 300 pixels outwards. Just the 20 hidden pixels can return, so the length ends
  // at 100 and the trim at 0.
  DragFromTo({g.maxX() - (f.maxX() - at.x), at2.y}, {g.maxX() + 300, at2.y}, Qt::ControlModifier);
  EXPECT_EQ(Duration(clip), 100 * kEditFramesPerPixel);
  EXPECT_EQ(clip->WSObject()->GetEndTrim(), 0);
  EXPECT_EQ(clip->WSObject()->GetStartTrim(), 0);
}

// A trim whose release never comes leaves the window as it was before the press: no
// outline in the timeline, no guides in the ruler.
TEST_F(MIEditTrackersTest, ACancelledTrimLeavesNoOutlineBehind) {
  MIObject* clip = AddAudio(fTLC, 100 * kEditFramesPerPixel, 500, 100 * kEditFramesPerPixel, 200);
  Show();
  const MIPixelPoint at = Corner(clip, kMIZoneBottomRightSquare);
  QCoreApplication::processEvents();
  // Taken before the press as the reference: after a cancel both widgets must match it pixel for
  // pixel.
  const QImage viewBefore = OnScreen(fView->viewport());
  const QImage rulerBefore = OnScreen(fRuler);
  // -40 is an ordinary trim; -300 goes far past the start of the 100-pixel clip, where the outline
  // is held at the limit while the pointer travels on.
  for (const double dx : {-40.0, -300.0}) {
    SCOPED_TRACE(dx);
    Press(at);
    ASSERT_NE(dynamic_cast<MITrimTracker*>(fView->mouseTracker()), nullptr);
    Drag({at.x + dx / 2, at.y}, Qt::ControlModifier);
    Drag({at.x + dx, at.y}, Qt::ControlModifier);
    QCoreApplication::processEvents();
    // Makes sure the drag drew something, otherwise the equality after the cancel would prove
    // nothing.
    EXPECT_NE(OnScreen(fView->viewport()), viewBefore);
    fView->cancelMouseTracker();
    QCoreApplication::processEvents();
    EXPECT_EQ(OnScreen(fView->viewport()), viewBefore);
    EXPECT_EQ(OnScreen(fRuler), rulerBefore);
    EXPECT_EQ(Duration(clip), 100 * kEditFramesPerPixel);
  }
}

// A drag that goes past what its edge can take draws the ruler's guides where the pointer
// took the edge; the release leaves none of them behind in the ruler.
TEST_F(MIEditTrackersTest, ADragPastAnEdgesLimitLeavesNoGuidesInTheRuler) {
  MIObject* clip = AddAudio(fTLC, 100 * kEditFramesPerPixel, 500, 100 * kEditFramesPerPixel, 200);
  Show();
  // The first row pulls the end 60 pixels out although no media is hidden there; the second pushes
  // the start 160 pixels right across a clip of 100. In both, pointer and edge part company, which
  // is the case that could leave a guide unerased.
  const struct {
    const char* what;
    MIRepZone corner;
    double dx;
    Qt::KeyboardModifiers modifiers;
  } rows[] = {
      {"the end trimmed past the media", kMIZoneBottomRightSquare, 60, Qt::ControlModifier},
      {"the start stretched past the end", kMIZoneBottomLeftSquare, 160, Qt::AltModifier | Qt::ControlModifier},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const MIPixelPoint at = Corner(clip, row.corner);
    const MIPixelPoint to{at.x + row.dx, at.y};
    QCoreApplication::processEvents();
    const QImage before = OnScreen(fRuler);
    Press(at, row.modifiers);
    Drag({at.x + row.dx / 2, at.y}, row.modifiers);
    Drag(to, row.modifiers);
    QCoreApplication::processEvents();
    // The guides must have been visible during the drag, or finding none after the release would
    // mean little.
    EXPECT_NE(OnScreen(fRuler), before);
    Release(to, row.modifiers);
    QCoreApplication::processEvents();
    const QImage after = OnScreen(fRuler);
    Keep(after, "ruler-after-a-drag-past-a-limit");
    EXPECT_EQ(after, before);
    // Neither drag may change the length, so the second row starts from the same clip as the
    // first.
    EXPECT_EQ(Duration(clip), 100 * kEditFramesPerPixel);
  }
}

// At the default zoom a pixel is 2,048 frames: a trim still goes down to 100 frames, from
// either edge, the other edge staying where it was.
TEST_F(MIEditTrackersTest, ATrimStopsAtOneHundredFramesWhateverAPixelHolds) {
  // Each clip is 40 pixels long, 81,920 frames, and is dragged by 200, far past its other edge.
  // There are two clips so that each edge is tried on untouched media.
  MIObject* byEnd = AddAudio(fTLC, 100 * kEditFramesPerPixel, 300, 40 * kEditFramesPerPixel, 200);
  MIObject* byStart = AddAudio(fTLC, 100 * kEditFramesPerPixel, 700, 40 * kEditFramesPerPixel, 200);
  Show();
  struct Case {
    MIObject* clip;
    MIRepZone zone;
    double dx;
    VostTime start;
  };
  // The remaining 100 frames are less than a twentieth of a pixel, so the limit cannot come from
  // pixel arithmetic. Trimming by the start leaves the end at pixel 140, which puts the start at
  // 286,720 - 100 = 286,620.
  for (const Case& c : {Case{byEnd, kMIZoneBottomRightSquare, -200, 100 * kEditFramesPerPixel},
                        Case{byStart, kMIZoneBottomLeftSquare, 200, 140 * kEditFramesPerPixel - 100}}) {
    SCOPED_TRACE(c.zone);
    const MIPixelPoint at = Corner(c.clip, c.zone);
    DragFromTo(at, {at.x + c.dx, at.y}, Qt::ControlModifier);
    EXPECT_EQ(LastUndoName(), "Trim");
    EXPECT_EQ(Duration(c.clip), 100);
    EXPECT_EQ(Start(c.clip), c.start);
  }
}

// The trim tracker holds an edge at its limit however far the pointer goes, in its outline
// and in the command: the start edge stops 100 frames before the end and, once a head is
// hidden, at the head's first frame; the end edge stops 100 frames after the start. The
// other edge stays where it was.
TEST_F(MIEditTrackersTest, TheTrimTrackerStopsEachEdgeAtItsLimit) {
  // A is the clip's start and D its length, both 204,800 frames. The first row thus ends with a
  // start of 409,500, a length of 100 and 204,700 frames hidden at the head.
  constexpr VostTime A = 100 * kEditFramesPerPixel;
  constexpr VostTime D = 100 * kEditFramesPerPixel;
  MIObject* clip = AddAudio(fTLC, A, 500, D, 200);
  Show();
  // One drag of a corner. A row may need several: to test the head's limit, 20 pixels are hidden
  // first and then 300 are pulled back, of which 20 can return.
  struct Pull {
    MIRepZone corner;
    double dx;
  };
  const struct {
    const char* what;
    std::vector<Pull> pulls;
    VostTime start, duration, startTrim, endTrim;
  } rows[] = {
      {"the start edge past the end", {{kMIZoneBottomLeftSquare, 300}}, A + D - 100, 100, D - 100, 0},
      {"the end edge past the start", {{kMIZoneBottomRightSquare, -300}}, A, 100, 0, D - 100},
      {"the start edge past the head", {{kMIZoneBottomLeftSquare, 20}, {kMIZoneBottomLeftSquare, -300}}, A, D, 0, 0},
  };
  const size_t depth = UndoDepth();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    for (const Pull& pull : row.pulls) {
      // Worked out again for each pull, as the one before has moved the edge.
      const MIPixelPoint at = Corner(clip, pull.corner);
      const MIPixelPoint to{at.x + pull.dx, at.y};
      Press(at);
      Drag({at.x + pull.dx / 2, at.y}, Qt::ControlModifier);
      Drag(to, Qt::ControlModifier);
      // The outline shows the frame the command will give.
      auto* tracker = dynamic_cast<MITrimTracker*>(fView->mouseTracker());
      ASSERT_NE(tracker, nullptr);
      // Compares addresses to find the row's last pull: the expected frame is the final one, and
      // an earlier pull is still on the way there.
      if (&pull == &row.pulls.back()) {
        EXPECT_EQ(tracker->currentModelFrame().origin.time, row.start);
        EXPECT_EQ(tracker->currentModelFrame().size.duration, row.duration);
      }
      Release(to, Qt::ControlModifier);
    }
    // One command per pull, so two for the row that hides a head first.
    ASSERT_EQ(UndoDepth(), depth + row.pulls.size());
    EXPECT_EQ(LastUndoName(), "Trim");
    EXPECT_EQ(Start(clip), row.start);
    EXPECT_EQ(Duration(clip), row.duration);
    EXPECT_EQ(clip->WSObject()->GetStartTrim(), row.startTrim);
    EXPECT_EQ(clip->WSObject()->GetEndTrim(), row.endTrim);
    // Takes back as many commands as the row made, so the next row starts with the whole clip. The
    // assertion also ends the loop if an undo fails, which would otherwise keep it running.
    while (UndoDepth() > depth)
      ASSERT_TRUE(fDoc->undo());
    EXPECT_EQ(Start(clip), A);
    EXPECT_EQ(Duration(clip), D);
  }
}

TEST_F(MIEditTrackersTest, AStretchToNothingIsRefusedAndAnUnchangedOneRestoresTheFrame) {
  MIObject* clip = AddAudio(fTLC, 100 * kEditFramesPerPixel, 500, 100 * kEditFramesPerPixel, 200);
  Show();
  const MIObjectRep* rep = Rep(clip);
  const MIPixelRect f = Frame(clip);
  const MIPixelRect corner = rep->rectForZone(kMIZoneBottomRightSquare);
  const MIPixelPoint at{f.x + corner.x + corner.width / 2, f.y + corner.y + corner.height / 2};
  const size_t depth = UndoDepth();
  // Back where it began: no command, the frame as the model has it.
  Press(at, Qt::AltModifier);
  ASSERT_NE(dynamic_cast<MITimeStretchTracker*>(fView->mouseTracker()), nullptr);
  Drag({at.x + 40, at.y}, Qt::AltModifier | Qt::ControlModifier);
  // A stretch changes the representation's own frame while dragging, which is why the tracker has
  // to put it back when no command follows.
  EXPECT_NE(Rep(clip)->pixelFrame().width, f.width);
  Drag(at, Qt::AltModifier | Qt::ControlModifier);
  Release(at, Qt::AltModifier | Qt::ControlModifier);
  EXPECT_EQ(UndoDepth(), depth);
  EXPECT_EQ(Rep(clip)->pixelFrame(), f);
  EXPECT_TRUE(fAlerts.fAlerts.empty());
  // Dragged down to nothing: refused with the alert, the frame back, the clip unchanged.
  Press(at, Qt::AltModifier);
  auto* tracker = dynamic_cast<MITimeStretchTracker*>(fView->mouseTracker());
  ASSERT_NE(tracker, nullptr);
  // 50 pixels left of the clip's start, so the requested width is below zero.
  Drag({f.x - 50, at.y}, Qt::AltModifier | Qt::ControlModifier);
  Release({f.x - 50, at.y}, Qt::AltModifier | Qt::ControlModifier);
  EXPECT_EQ(UndoDepth(), depth);
  EXPECT_EQ(Rep(clip)->pixelFrame(), f);
  EXPECT_EQ(Duration(clip), 100 * kEditFramesPerPixel);
  // Exactly one alert: the moves must not complain on the way, only the release.
  ASSERT_EQ(fAlerts.fAlerts.size(), 1u);
  EXPECT_EQ(fAlerts.fAlerts[0].title, "Error");
  EXPECT_EQ(fAlerts.fAlerts[0].message, "You cannot stretch an object to an empty size");
}

TEST_F(MIEditTrackersTest, AVideoClipStretchedLongerIsOneCommandThatOneUndoRestores) {
  MIObject* clip = AddVideo(fTLC, 100 * kEditFramesPerPixel, 500, 200);
  // Fails here when the movie could not be written, before anything uses the null clip.
  ASSERT_NE(clip, nullptr);
  ASSERT_EQ(clip->getType(), kMITypeVideoClip);
  Show();
  // Video and text clips start on a video frame.
  const VostTime start = Start(clip);
  const VostTime d0 = Duration(clip);
  const VostTime frame = fDoc->vostDocument()->GetVideoFrameVostDuration();
  const MIPixelRect f = Frame(clip);
  ASSERT_GT(d0, 0);
  const size_t depth = UndoDepth();
  Stretch(clip, kMIZoneBottomRightSquare, 40);
  EXPECT_TRUE(fAlerts.fAlerts.empty());
  ASSERT_EQ(UndoDepth(), depth + 1);
  EXPECT_EQ(LastUndoName(), "Time Stretch");
  // 40 pixels are 81,920 frames. The result may differ by up to one video frame, since the length
  // of a video clip need not come out at the exact audio frame.
  EXPECT_NEAR(static_cast<double>(Duration(clip)), static_cast<double>(d0 + 40 * kEditFramesPerPixel), static_cast<double>(frame));
  EXPECT_EQ(Start(clip), start);
  ASSERT_TRUE(fDoc->undo());
  EXPECT_EQ(Duration(clip), d0);
  EXPECT_EQ(Start(clip), start);
  EXPECT_EQ(Frame(clip), f);
}

TEST_F(MIEditTrackersTest, ATextClipStretchedByItsStartMovesItsStartAndKeepsItsEnd) {
  MIObject* clip = AddText(fTLC, 200 * kEditFramesPerPixel, 500, 200);
  ASSERT_EQ(clip->getType(), kMITypeTextClip);
  Show();
  const VostTime start = Start(clip);
  const VostTime d0 = Duration(clip);
  const VostTime end = Start(clip) + d0;
  ASSERT_GT(d0, 0);
  const size_t depth = UndoDepth();
  // Pulls the start 30 pixels to the left, so the clip becomes 61,440 frames longer at the front
  // while its end stands still.
  Stretch(clip, kMIZoneBottomLeftSquare, -30);
  EXPECT_TRUE(fAlerts.fAlerts.empty());
  ASSERT_EQ(UndoDepth(), depth + 1);
  EXPECT_EQ(LastUndoName(), "Time Stretch");
  EXPECT_EQ(Start(clip), start - 30 * kEditFramesPerPixel);
  EXPECT_EQ(Start(clip) + Duration(clip), end);
  ASSERT_TRUE(fDoc->undo());
  EXPECT_EQ(Start(clip), start);
  EXPECT_EQ(Duration(clip), d0);
}

TEST_F(MIEditTrackersTest, AnAudioClipStretchedLongerIsProcessedToTheNewLengthAndOneUndoRestoresIt) {
  MIObject* clip = AddAudio(fTLC, 100 * kEditFramesPerPixel, 500, 40 * kEditFramesPerPixel, 200);
  Show();
  const MIPixelRect f = Frame(clip);
  const size_t depth = UndoDepth();
  Stretch(clip, kMIZoneBottomRightSquare, 20);
  EXPECT_TRUE(fAlerts.fAlerts.empty());
  ASSERT_EQ(UndoDepth(), depth + 1);
  EXPECT_EQ(LastUndoName(), "Time Stretch");
  EXPECT_EQ(Start(clip), 100 * kEditFramesPerPixel);
  // 40 plus 20 pixels, and exact to the frame, unlike the video clip above with its tolerance.
  EXPECT_EQ(Duration(clip), 60 * kEditFramesPerPixel);
  ASSERT_TRUE(fDoc->undo());
  EXPECT_EQ(Duration(clip), 40 * kEditFramesPerPixel);
  EXPECT_EQ(Frame(clip), f);
}

// Under half its length a video clip asks whether to render: "Cancel" changes nothing,
// "Don't Render" only stretches, "Render" stretches and renders the clip into new media;
// each is one command that one undo takes back.
TEST_F(MIEditTrackersTest, TheRenderQuestionOfAStronglyShortenedVideoClipIsAnsweredEachWay) {
  struct Case {
    const char* name;
    // How the presenter's answers map to the question's buttons: kDefault is Render, kAlternate is
    // Don't Render and kOther is Cancel.
    ZzAlertAnswer answer;
    bool runs;
    bool renders;
  };
  const std::vector<Case> cases = {Case{"Cancel", ZzAlertAnswer::kOther, false, false},
                                   Case{"Don't Render", ZzAlertAnswer::kAlternate, true, false},
                                   Case{"Render", ZzAlertAnswer::kDefault, true, true}};
  // One clip per answer, side by side.
  std::vector<MIObject*> clips;
  for (size_t i = 0; i < cases.size(); ++i) {
    // Starts at pixels 100, 300 and 500, so that no clip gets in the way of another one's corner.
    clips.push_back(AddVideo(fTLC, static_cast<VostTime>(100 + 200 * i) * kEditFramesPerPixel, 500, 200));
    ASSERT_NE(clips.back(), nullptr);
  }
  Show();
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    MIObject* clip = clips[i];
    const VostTime start = Start(clip);
    const VostTime d0 = Duration(clip);
    const MIPixelRect f = Frame(clip);
    const size_t depth = UndoDepth();
    fAlerts.fAlerts.clear();
    // Queues a single answer, which the alert takes from the front. The recorded alerts are
    // cleared before it, so the count below belongs to this case alone.
    fAlerts.fAnswers = {c.answer};
    // A quarter of its width left.
    const double dx = -std::round(f.width * 3 / 4);
    Stretch(clip, kMIZoneBottomRightSquare, dx);
    ASSERT_EQ(fAlerts.fAlerts.size(), 1u);
    EXPECT_EQ(fAlerts.fAlerts[0].title, "");
    EXPECT_EQ(fAlerts.fAlerts[0].message, kMIStretchRenderMessage);
    if (!c.runs) {
      EXPECT_EQ(UndoDepth(), depth);
      EXPECT_EQ(Duration(clip), d0);
      EXPECT_EQ(Rep(clip)->getTLCFrame(), f);
      continue;
    }
    ASSERT_EQ(UndoDepth(), depth + 1);
    EXPECT_EQ(LastUndoName(), "Time Stretch");
    // Checked as a range, because the length of a video clip may be rounded.
    EXPECT_LT(Duration(clip), d0 / 2);
    EXPECT_GT(Duration(clip), 0);
    // Rendering puts a new object in the clip's place: the clip leaves the hierarchy and points to
    // the rendered one, which points back through freezeSource. Without rendering the clip simply
    // stays.
    EXPECT_EQ(clip->frozenObject() != nullptr, c.renders);
    EXPECT_EQ(clip->isInHierarchy(), !c.renders);
    if (c.renders) {
      MIObject* rendered = clip->frozenObject();
      EXPECT_TRUE(rendered->isInHierarchy());
      EXPECT_EQ(rendered->freezeSource(), clip);
      EXPECT_EQ(rendered->WSObject()->GetAbsoluteStartTime(), start);
    }
    // A single undo has to take back the stretch and, where there was one, the rendering as well;
    // the checks below therefore cover the length, the hierarchy and the link to the rendered
    // object.
    ASSERT_TRUE(fDoc->undo());
    EXPECT_EQ(Duration(clip), d0);
    EXPECT_TRUE(clip->isInHierarchy());
    EXPECT_EQ(clip->frozenObject(), nullptr);
    EXPECT_EQ(Start(clip), start);
  }
}

// ---- cursors

// Each tracker shows the application's own cursor picture while it runs.
TEST_F(MIEditTrackersTest, TrackersShowTheImageStoresCursors) {
  MIObject* clip = AddAudio(fTLC, 100 * kEditFramesPerPixel, 500, 100 * kEditFramesPerPixel, 200);
  Show();
  const MIImageController& images = MIMainImageController();
  // Cursors are compared by hot spot and picture. Both must be bitmap cursors, so a standard shape
  // shown in place of the picture does not pass.
  const auto same = [](const QCursor& a, const QCursor& b) {
    return a.shape() == Qt::BitmapCursor && b.shape() == Qt::BitmapCursor && a.hotSpot() == b.hotSpot() &&
           a.pixmap().toImage() == b.pixmap().toImage();
  };
  const MIPixelRect f = Frame(clip);
  struct Case {
    const char* name;
    MIPixelPoint at;
    Qt::KeyboardModifiers modifiers;
    const QCursor& cursor;
  };
  const Case cases[] = {
      {"trim by the end", Corner(clip, kMIZoneBottomRightSquare), {}, images.fTrimRightCursor},
      {"trim by the start", Corner(clip, kMIZoneBottomLeftSquare), {}, images.fTrimLeftCursor},
      {"stretch by the end", Corner(clip, kMIZoneBottomRightSquare), Qt::AltModifier, images.fTimeStretchRightCursor},
      {"stretch by the start", Corner(clip, kMIZoneBottomLeftSquare), Qt::AltModifier, images.fTimeStretchLeftCursor},
      {"slice", {f.x + 40, f.y + 40}, {}, images.fLeftRightCarretCursor},
      {"move", Title(clip), {}, images.fMoveCloseCursor},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Press(c.at, c.modifiers);
    ASSERT_NE(fView->mouseTracker(), nullptr);
    EXPECT_TRUE(same(fView->viewport()->cursor(), c.cursor));
    // Cancelling leaves the clip as it was, so the points worked out for the table stay right for
    // the following cases.
    fView->cancelMouseTracker();
  }
  // A move with Option shows the copy hand; its release the open hand.
  Select({clip});
  const MIPixelPoint from = Title(clip);
  Press(from);
  // Alt pressed during the move is enough to change the hand, although the press was made without
  // it.
  Drag({from.x + 10, from.y}, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_TRUE(same(fView->viewport()->cursor(), images.fMoveCloseCopyCursor));
  // Let go at the starting point and without Alt, so the clip neither travels nor gets copied.
  Release(from, Qt::ControlModifier);
  EXPECT_TRUE(same(fView->viewport()->cursor(), images.fMoveOpenCursor));
}

// Hovering shows where a press acts: the open hand over a title bar, carets over a clip's
// body and its end strips, the two-way caret at the edges of a slice holding the clip; the
// arrow over a text clip's body, over nothing, and while the cursor zones are switched off.
TEST_F(MIEditTrackersTest, HoveringShowsTheCursorOfWhatAPressWouldDo) {
  MIObject* clip = AddAudio(fTLC, 100 * kEditFramesPerPixel, 500, 100 * kEditFramesPerPixel, 200);
  MIObject* text = AddText(fTLC, 300 * kEditFramesPerPixel, 500, 200);
  Show();
  const MIImageController& images = MIMainImageController();
  const MIPixelRect f = Frame(clip);
  const MIPixelRect t = Frame(text);
  const QCursor arrow(Qt::ArrowCursor);
  // A move without a held button is hovering, not dragging. The event is handled before Send
  // returns, so the cursor can be read at once.
  const auto hover = [&](MIPixelPoint p) {
    Send(fView->viewport(), QEvent::MouseMove, At(p), Qt::NoButton, Qt::NoButton, {});
    return fView->viewport()->cursor();
  };
  // Unlike the comparison in the test before, this one accepts standard shapes, as the arrow is
  // one; pictures are compared only when the shape is a bitmap.
  const auto same = [](const QCursor& a, const QCursor& b) {
    return a.shape() == b.shape() && (a.shape() != Qt::BitmapCursor || (a.hotSpot() == b.hotSpot() &&
                                                                        a.pixmap().toImage() == b.pixmap().toImage()));
  };
  const double bodyY = f.y + 60;
  EXPECT_TRUE(same(hover(Title(clip)), images.fMoveOpenCursor));
  EXPECT_TRUE(same(hover({f.x + 50, bodyY}), images.fCarretCursor));
  EXPECT_TRUE(same(hover({f.maxX() - 4, bodyY}), images.fRightCarretCursor));
  EXPECT_TRUE(same(hover({f.x + 4, bodyY}), images.fLeftCarretCursor));
  EXPECT_TRUE(same(hover({f.x + 50, f.y - 30}), arrow));
  EXPECT_TRUE(same(hover(Title(text)), images.fMoveOpenCursor));
  EXPECT_TRUE(same(hover({t.x + t.width / 2, t.y + 60}), arrow));
  // A slice of the clip from pixel 30 to 70 of it: its edges, 5 pixels either side.
  MITimelineHost* host = fView->host();
  host->clearSelection();
  host->selectionSetTimeSliceType();
  host->addObjectToSelection(Rep(clip));
  // The clip starts at pixel 100, so 130 and 170 are pixels 30 and 70 within it. The probes at 27
  // and 74 lie 3 and 4 pixels outside these edges, within the 5 allowed, and the one at 50 is
  // clear of both.
  host->setSelectionStartTime(130 * kEditFramesPerPixel);
  host->setSelectionEndxTime(170 * kEditFramesPerPixel);
  EXPECT_TRUE(same(hover({f.x + 27, bodyY}), images.fLeftRightCarretCursor));
  EXPECT_TRUE(same(hover({f.x + 74, bodyY}), images.fLeftRightCarretCursor));
  EXPECT_TRUE(same(hover({f.x + 50, bodyY}), images.fCarretCursor));
  // Switched off, nothing but the arrow; a new look at the zones where the mouse stands.
  gEnableCursorRectsUpdate = false;
  fView->invalidateCursorRects();
  QCoreApplication::processEvents();
  EXPECT_TRUE(same(fView->viewport()->cursor(), arrow));
  // The flag is global and would outlast this test, so it is switched on again here. No mouse
  // event follows: the caret must return for the last hover position, 50 pixels into the clip.
  gEnableCursorRectsUpdate = true;
  fView->invalidateCursorRects();
  QCoreApplication::processEvents();
  EXPECT_TRUE(same(fView->viewport()->cursor(), images.fCarretCursor));
}

// ---- slice

TEST_F(MIEditTrackersTest, ASliceDragSelectsWithinTheClipAndGivesTheMovieBack) {
  MIObject* clip = AddAudio(fTLC, 100 * kEditFramesPerPixel, 500, 100 * kEditFramesPerPixel, 200);
  Show();
  // The controller takes ownership of the player, and the raw pointer remains for reading the
  // records while the controller keeps it. It is installed before the press, so the tracker works
  // with it from the beginning.
  auto player = std::make_unique<CheckingPlayer>(fDoc->vostDocument());
  CheckingPlayer* checking = player.get();
  fWindow->controller()->setPlayer(std::move(player));
  const MIPixelRect f = Frame(clip);
  const MIPixelPoint from{f.x + 20, f.y + 40};
  Press(from);
  Drag({f.x + 60, from.y}, Qt::ControlModifier);
  Drag({f.maxX() + 200, from.y}, Qt::ControlModifier);
  Release({f.maxX() + 200, from.y}, Qt::ControlModifier);
  const MIWSSelection* selection = fView->selection();
  ASSERT_NE(selection, nullptr);
  EXPECT_EQ(selection->type(), MIWSSelection::kTimeSliceType);
  // The press at pixel 20 of a clip starting at 100 fixes one end at 120; the other follows the
  // pointer until the clip ends at 200, however far beyond it the drag goes.
  EXPECT_EQ(selection->startTime(), 120 * kEditFramesPerPixel);
  EXPECT_EQ(selection->endxTime(), 200 * kEditFramesPerPixel);  // stopped at the clip's end
  // Detached once and attached once, though there were two moves: the switch belongs to the whole
  // gesture, not to each event.
  EXPECT_EQ(checking->fFollows, (std::vector<bool>{false, true}));
  ASSERT_FALSE(checking->fMovieTimes.empty());
  // The last thing shown must be the play position again and not the frame under the pointer.
  EXPECT_EQ(checking->fMovieTimes.back(), checking->playPos());
}

TEST_F(MIEditTrackersTest, APressNearTheStartOfASliceRunningToTheClipsEndMovesThatStart) {
  // The tracker starts at the slice's far edge, the clip's right edge, where the next clip
  // begins: the slice stays in the pressed clip all the same.
  MIObject* clip = AddAudio(fTLC, 100 * kEditFramesPerPixel, 500, 100 * kEditFramesPerPixel, 200);
  MIObject* next = AddAudio(fTLC, 200 * kEditFramesPerPixel, 500, 100 * kEditFramesPerPixel, 200);
  Show();
  MITimelineHost* host = fView->host();
  host->clearSelection();
  host->selectionSetTimeSliceType();
  host->addObjectToSelection(Rep(clip));
  // The slice covers pixels 120 to 200, where 200 is both the end of this clip and the start of
  // the next.
  host->setSelectionStartTime(120 * kEditFramesPerPixel);
  host->setSelectionEndxTime(200 * kEditFramesPerPixel);
  const MIPixelRect f = Frame(clip);
  // 2 pixels right of the slice's start, near enough to take hold of that edge instead of
  // beginning a new slice.
  Press({f.x + 22, f.y + 40});
  Drag({f.x + 40, f.y + 40}, Qt::ControlModifier);
  Drag({f.x + 50, f.y + 40}, Qt::ControlModifier);
  Release({f.x + 50, f.y + 40}, Qt::ControlModifier);
  const MIWSSelection* selection = fView->selection();
  ASSERT_NE(selection, nullptr);
  EXPECT_EQ(selection->type(), MIWSSelection::kTimeSliceType);
  ASSERT_EQ(selection->count(), 1);
  // The boundary belongs to both clips, so a lookup by time at pixel 200 could find the neighbour;
  // the selection must still hold just the pressed clip.
  EXPECT_EQ(selection->objArray()[0].object.get(), clip);
  EXPECT_NE(selection->objArray()[0].object.get(), next);
  EXPECT_EQ(selection->startTime(), 150 * kEditFramesPerPixel);
  EXPECT_EQ(selection->endxTime(), 200 * kEditFramesPerPixel);
}

TEST_F(MIEditTrackersTest, AnAbandonedDragGivesBackTheMovieAndTheAdvance) {
  MIObject* clip = AddAudio(fTLC, 100 * kEditFramesPerPixel, 500, 100 * kEditFramesPerPixel, 200);
  Show();
  auto player = std::make_unique<CheckingPlayer>(fDoc->vostDocument());
  CheckingPlayer* checking = player.get();
  fWindow->controller()->setPlayer(std::move(player));
  // A slice whose release never comes: the movie follows the play position again.
  const MIPixelRect f = Frame(clip);
  Press({f.x + 20, f.y + 40});
  Drag({f.x + 60, f.y + 40});
  fView->cancelMouseTracker();
  // The cancel has to undo the switch just as a release would, otherwise the movie would stay
  // detached from the play position.
  EXPECT_EQ(checking->fFollows, (std::vector<bool>{false, true}));
  // A play-bar drag with Alt abandoned: the position advances again.
  fView->setCurrentPlayBarPosition(300 * kEditFramesPerPixel);
  RulerPress(300, 10, Qt::AltModifier);
  RulerDrag(320, 10, Qt::AltModifier);
  // Checked in mid-drag, so that the true after the cancel is a real change back and not a value
  // that never moved.
  EXPECT_FALSE(checking->positionAdvance());
  fRuler->cancelLocatorTracker();
  EXPECT_TRUE(checking->positionAdvance());
  EXPECT_EQ(fRuler->locatorTracker(), nullptr);
}

// ---- ruler

TEST_F(MIEditTrackersTest, ALocatorDragSetsItUnderTheLockMarksTheDocumentAndLeavesUndoAlone) {
  Show();
  auto player = std::make_unique<CheckingPlayer>(fDoc->vostDocument());
  CheckingPlayer* checking = player.get();
  fWindow->controller()->setPlayer(std::move(player));
  // Puts the locator where the press will land; a press elsewhere would not take hold of it.
  fView->setLeftLocatorPosition(100 * kEditFramesPerPixel);
  const size_t depth = UndoDepth();
  // The document must be unedited at this point, or the flag checked after the drag could come
  // from the setup.
  ASSERT_FALSE(fDoc->isDocumentEdited());
  RulerPress(100, 10, Qt::ControlModifier);
  ASSERT_NE(fRuler->locatorTracker(), nullptr);
  EXPECT_EQ(fRuler->locatorTracker()->type(), MILocatorType::kLeft);
  RulerDrag(150, 10, Qt::ControlModifier);
  RulerRelease(180, 10, Qt::ControlModifier);
  EXPECT_EQ(checking->leftLocator(), 180 * kEditFramesPerPixel);
  // Without at least one recorded set, the zero unlocked sets on the next line would hold
  // trivially.
  EXPECT_GT(checking->fLocatorSets, 0);
  EXPECT_EQ(checking->fUnlockedSets, 0);
  EXPECT_TRUE(fDoc->isDocumentEdited());
  // Moving a locator marks the document as changed but is not a command, so the stack keeps its
  // depth.
  EXPECT_EQ(UndoDepth(), depth);
}

// While a locator is dragged the ruler shows its time in a cyan label, unless the time
// palette is open, which shows it instead.
TEST_F(MIEditTrackersTest, TheRulerLabelsTheDraggedTimeOnlyWhileTheTimePaletteIsClosed) {
  Show();
  fView->setLeftLocatorPosition(100 * kEditFramesPerPixel);
  // Counts the pixels of the label's exact colour. The conversion to RGB32 makes each pixel
  // opaque, as qRgb is, so the two values can be compared whole.
  const auto cyanPixels = [this] {
    const QImage picture = fRuler->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x)
        count += picture.pixel(x, y) == qRgb(0, 255, 255) ? 1 : 0;
    return count;
  };
  // The settings go into the test's temporary folder, so opening a palette leaves the user's own
  // ones alone.
  MIUserDefaults defaults(QString::fromStdString(fFolder.File("defaults.conf")));
  MIActionRegistry actions;
  MIPaletteController palettes(defaults, &actions, [] { return true; });
  auto* palette = palettes.addPalette<MITimePaletteController>(MITimePaletteHost{});
  // Closed comes first, because the palette stays open once it is shown.
  for (const bool paletteOpen : {false, true}) {
    SCOPED_TRACE(paletteOpen ? "palette open" : "palette closed");
    if (paletteOpen)
      palette->show(false);
    RulerPress(100, 10, Qt::ControlModifier);
    ASSERT_NE(fRuler->locatorTracker(), nullptr);
    RulerDrag(150, 10, Qt::ControlModifier);
    if (paletteOpen)
      EXPECT_EQ(cyanPixels(), 0);
    else
      EXPECT_GT(cyanPixels(), 50);
    RulerRelease(150, 10, Qt::ControlModifier);
    // Returns the locator to pixel 100, where the second round presses again.
    fView->setLeftLocatorPosition(100 * kEditFramesPerPixel);
  }
}

TEST_F(MIEditTrackersTest, AltOnThePlayBarHoldsTheAdvanceUntilTheRelease) {
  Show();
  auto player = std::make_unique<CheckingPlayer>(fDoc->vostDocument());
  CheckingPlayer* checking = player.get();
  fWindow->controller()->setPlayer(std::move(player));
  fView->setCurrentPlayBarPosition(300 * kEditFramesPerPixel);
  // Both locators are moved to 0, well away from pixel 300, so the press there can only find the
  // play bar.
  fView->setLeftLocatorPosition(0);
  fView->setRightLocatorPosition(0);
  RulerPress(300, 10, Qt::AltModifier | Qt::ControlModifier);
  ASSERT_NE(fRuler->locatorTracker(), nullptr);
  ASSERT_EQ(fRuler->locatorTracker()->type(), MILocatorType::kPlayBar);
  RulerDrag(350, 10, Qt::AltModifier | Qt::ControlModifier);
  ASSERT_FALSE(checking->fAdvances.empty());
  EXPECT_FALSE(checking->fAdvances.back());
  EXPECT_FALSE(checking->positionAdvance());
  RulerRelease(360, 10, Qt::AltModifier | Qt::ControlModifier);
  EXPECT_TRUE(checking->fAdvances.back());
  EXPECT_TRUE(checking->positionAdvance());
  EXPECT_EQ(checking->playPos(), 360 * kEditFramesPerPixel);
  // One preroll for the entire drag, although the bar was moved several times.
  EXPECT_EQ(checking->fPrerolls, 1);
}

TEST_F(MIEditTrackersTest, MarkersAreCreatedMovedAndDeletedByOneCommandEach) {
  Show();
  MIDocumentModel* model = fDoc->model();
  // The y values choose the band: 25 and 28 are in the upper one, 10 is in the lower.
  const size_t depth = UndoDepth();
  // A press in the upper band starts a new marker; released in the lower band it is made.
  RulerPress(200, 25, Qt::ControlModifier);
  RulerDrag(200, 10, Qt::ControlModifier);
  RulerRelease(200, 10, Qt::ControlModifier);
  ASSERT_EQ(model->getMarkerCount(), 1);
  EXPECT_EQ(model->getMarker(0), 200 * kEditFramesPerPixel);
  ASSERT_EQ(UndoDepth(), depth + 1);
  EXPECT_EQ(LastUndoName(), "Create Marker");
  // Grabbed and moved.
  RulerPress(200, 10, Qt::ControlModifier);
  ASSERT_EQ(fRuler->locatorTracker()->type(), MILocatorType::kMarker);
  RulerDrag(260, 10, Qt::ControlModifier);
  RulerRelease(260, 10, Qt::ControlModifier);
  ASSERT_EQ(model->getMarkerCount(), 1);
  EXPECT_EQ(model->getMarker(0), 260 * kEditFramesPerPixel);
  ASSERT_EQ(UndoDepth(), depth + 2);
  EXPECT_EQ(LastUndoName(), "Move Marker");
  // Grabbed and dropped in the upper band: deleted.
  RulerPress(260, 10, Qt::ControlModifier);
  RulerDrag(260, 28, Qt::ControlModifier);
  // The marker leaves the model as soon as the pointer enters the upper band, before the release.
  // The command is made only at the release, so the depth is checked after it.
  EXPECT_EQ(model->getMarkerCount(), 0);
  RulerRelease(260, 28, Qt::ControlModifier);
  EXPECT_EQ(model->getMarkerCount(), 0);
  ASSERT_EQ(UndoDepth(), depth + 3);
  EXPECT_EQ(LastUndoName(), "Delete Marker");
  // Each undoes alone.
  ASSERT_TRUE(fDoc->undo());
  ASSERT_EQ(model->getMarkerCount(), 1);
  EXPECT_EQ(model->getMarker(0), 260 * kEditFramesPerPixel);
  ASSERT_TRUE(fDoc->undo());
  // Undone in reverse: the deletion first brings back the marker at 260, then the move returns it
  // to 200, and the last undo removes it.
  EXPECT_EQ(model->getMarker(0), 200 * kEditFramesPerPixel);
  ASSERT_TRUE(fDoc->undo());
  EXPECT_EQ(model->getMarkerCount(), 0);
}

TEST_F(MIEditTrackersTest, ACreateThatSnapsOntoAMarkerCreatesOne) {
  Show();
  MIDocumentModel* model = fDoc->model();
  // Added directly to the model, without a command, so the window has to be told through
  // updateViewSettings before the ruler can know of it.
  model->addMarkerAtTime(200 * kEditFramesPerPixel);
  fBinding->updateViewSettings();
  // Started in the upper band 6 pixels off, released in the lower band: snapped onto it.
  RulerPress(206, 25);
  RulerDrag(206, 10);
  RulerRelease(206, 10);
  // The snap takes the new marker from 206 to 200. It is not merged with the one already there:
  // the list holds two equal times.
  ASSERT_EQ(model->getMarkerCount(), 2);
  EXPECT_EQ(model->getMarker(0), 200 * kEditFramesPerPixel);
  EXPECT_EQ(model->getMarker(1), 200 * kEditFramesPerPixel);
  EXPECT_EQ(LastUndoName(), "Create Marker");
}

TEST_F(MIEditTrackersTest, PassingThroughTheUpperBandAndReleasingOutsideLeavesTheList) {
  Show();
  MIDocumentModel* model = fDoc->model();
  model->addMarkerAtTime(100 * kEditFramesPerPixel);
  model->addMarkerAtTime(300 * kEditFramesPerPixel);
  fBinding->updateViewSettings();
  const size_t depth = UndoDepth();
  RulerPress(100, 10, Qt::ControlModifier);
  RulerDrag(150, 28, Qt::ControlModifier);  // up: taken out
  EXPECT_EQ(model->getMarkerCount(), 1);
  // While the marker is out of the list the ruler still draws a ghost of it, so the user can see
  // what is being dragged.
  EXPECT_TRUE(fRuler->locatorTracker()->shouldDrawGhost());
  RulerRelease(150, 80, Qt::ControlModifier);  // above the ruler
  ASSERT_EQ(model->getMarkerCount(), 2);
  // The marker went out and came back within the gesture, so no command may remain from it.
  EXPECT_EQ(UndoDepth(), depth);
  std::vector<VostTime> times{model->getMarker(0), model->getMarker(1)};
  // The returned marker may sit at another index than before, so the times are sorted and compared
  // without regard to order.
  std::sort(times.begin(), times.end());
  EXPECT_EQ(times, (std::vector<VostTime>{100 * kEditFramesPerPixel, 300 * kEditFramesPerPixel}));
  // A new marker taken up and released outside leaves nothing either.
  RulerPress(200, 25, Qt::ControlModifier);
  // Goes down into the lower band and up again before leaving the ruler, so the new marker has
  // been both placed and taken out by the time of the release; count and depth must still be
  // unchanged.
  RulerDrag(210, 10, Qt::ControlModifier);
  RulerDrag(220, 28, Qt::ControlModifier);
  RulerRelease(220, 80, Qt::ControlModifier);
  EXPECT_EQ(model->getMarkerCount(), 2);
  EXPECT_EQ(UndoDepth(), depth);
}

}  // namespace
