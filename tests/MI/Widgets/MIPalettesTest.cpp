// The palettes on real widgets (offscreen): the playback buttons against the playing
// notifications, the performance meter's tick, the time palette's fields and typed values,
// the viewer's sizes, title bar, stored place and items, and the Info palette's fields.

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

#include <functional>

#include <gtest/gtest.h>

#include "App/QtWidgetTestSupport.h"
#include "MI/Model/MIModelTestSupport.h"
#include "Source/MI/Document/MIDocumentSettings.h"
#include "Source/MI/Model/MINotificationCenter.h"
#include "Source/MI/Model/MIMixerRules.h"
#include "Source/MI/Model/MITime.h"
#include "Source/MI/Model/MIWSSelection.h"
#include "Source/MI/Palettes/MIInspectorController.h"
#include "Source/MI/Palettes/MILevelMeterView.h"
#include "Source/MI/Palettes/MIPaletteController.h"
#include "Source/MI/Palettes/MIPerfMeter.h"
#include "Source/MI/Palettes/MIPlayStopPauseController.h"
#include "Source/MI/Palettes/MIScreenGeometry.h"
#include "Source/MI/Palettes/MITimePaletteController.h"
#include "Source/MI/Palettes/MIViewerController.h"
#include "Source/MI/Shell/MIActionRegistry.h"
#include "Source/MI/Shell/MINotificationHub.h"
#include "Source/MI/Shell/MIUserDefaults.h"
#include "support/TestFolder.h"
#include "MIDocumentTestSupport.h"
#include "Source/MI/Model/MIInspectorRules.h"
#include "Source/MI/Shell/MIDivirizDocument.h"
#include <QTest>

namespace {

// A null fDocument means that no document is current. Tests that need one point it at
// fDocumentObject, which the fixture owns. The settings take their path from fFolder, so the
// folder must stay declared before them.
class MIPalettesTest : public QtWidgetTest {
protected:
  std::unique_ptr<MIPaletteController> makeController() {
    return std::make_unique<MIPaletteController>(fDefaults, &fActions, [this] { return fDocument != nullptr; });
  }
  TestFolder fFolder{"palettes"};
  MIUserDefaults fDefaults{QString::fromStdString(fFolder.File("defaults.conf"))};
  MIActionRegistry fActions;
  std::unique_ptr<QObject> fDocumentObject = std::make_unique<QObject>();
  QObject* fDocument = nullptr;
};

// The palette reports clicks through the callbacks and learns the state from the hub, and the test
// plays both sides: it records the calls in order and emits the signals itself. The callbacks hold
// references to locals, so the controller is declared after them and is destroyed before them.
TEST_F(MIPalettesTest, PlayIsOnExactlyBetweenTheNotificationsLoopFollowsTheDocumentCameraBeepsAndStaysOff) {
  MINotificationHub hub(MINotificationCenter::Default());
  std::vector<std::string> calls;
  bool documentLoops = false;
  MIPlaybackActions actions;
  actions.startPlaying = [&] { calls.push_back("play"); };
  actions.pausePlaying = [&] { calls.push_back("pause"); };
  actions.stopPlaying = [&] { calls.push_back("stop"); };
  actions.gotoDocStart = [&] { calls.push_back("start"); };
  actions.toggleLoop = [&] { calls.push_back("loop"); };
  actions.currentDocumentLoops = [&] { return documentLoops; };
  actions.beep = [&] { calls.push_back("beep"); };
  auto controller = makeController();
  auto* palette = controller->addPalette<MIPlayStopPauseController>(&hub, actions);
  QAbstractButton* play = palette->button("playButton");

  // A click asks the transport; the state comes only from the notifications.
  play->click();
  EXPECT_FALSE(play->isChecked());
  emit hub.movieStartedPlaying(nullptr);
  EXPECT_TRUE(play->isChecked());
  // Playing already, a second click still calls startPlaying and must not switch the button off,
  // as a plain checkable button would do.
  play->click();
  EXPECT_TRUE(play->isChecked());
  emit hub.movieStoppedPlaying(nullptr);
  EXPECT_FALSE(play->isChecked());

  documentLoops = true;
  emit hub.currentDocumentChanged(nullptr);
  EXPECT_TRUE(palette->button("loopButton")->isChecked());
  documentLoops = false;
  emit hub.currentDocumentChanged(nullptr);
  EXPECT_FALSE(palette->button("loopButton")->isChecked());
  // toggleLoop only records the call here, so the document's state has not changed and the button
  // stays off until updateLoopButton turns it on.
  palette->button("loopButton")->click();
  EXPECT_FALSE(palette->button("loopButton")->isChecked());
  palette->updateLoopButton(true);
  EXPECT_TRUE(palette->button("loopButton")->isChecked());

  QAbstractButton* camera = palette->button("cameraButton");
  camera->click();
  EXPECT_FALSE(camera->isChecked());
  EXPECT_FALSE(palette->isControllingCamera());
  palette->button("pauseButton")->click();
  palette->button("stopButton")->click();
  palette->button("backButton")->click();
  palette->button("markButton")->click();
  EXPECT_FALSE(palette->button("stopButton")->isChecked());
  // Two clicks on play, one on loop, the beep of the camera button, then pause, stop and the back
  // button as "start". The mark button was clicked too and adds nothing.
  EXPECT_EQ(calls, (std::vector<std::string>{"play", "play", "loop", "beep", "pause", "stop", "start"}));
}

// redrawMyself is called by hand in place of waiting for the timer, which no event loop serves
// here. An empty optional means no player.
TEST_F(MIPalettesTest, PerfMeterShowsZeroWithoutAPlayerAndTheLoadAtTheNextTick) {
  std::optional<float> load;
  auto controller = makeController();
  auto* meter = controller->addPalette<MIPerfMeter>([&] { return load; });
  EXPECT_EQ(meter->redrawTimer()->interval(), 500);
  EXPECT_TRUE(meter->redrawTimer()->isActive());
  EXPECT_FALSE(meter->isWindowLoaded());
  MIVUMeterView* view = meter->dspUsageView();
  meter->redrawMyself();
  EXPECT_EQ(view->level(), 0.0f);
  load = 0.25f;
  EXPECT_EQ(view->level(), 0.0f);  // not before the tick
  meter->redrawMyself();
  EXPECT_EQ(view->level(), 0.25f);
  load = std::nullopt;
  meter->redrawMyself();
  EXPECT_EQ(view->level(), 0.0f);
  // The mixer's segmented meter on its side: at full load its first segment is green and its
  // last red, with dark gaps between them; at none every segment is dark.
  ASSERT_GT(view->width(), view->height());
  // Segments share the width less 3 pixels and start at x = 2. If the pitch were 10, segment 0
  // would have its middle at 2 + 5 = 7 and the gap after it at 2 + 10 - 1 = 11, the last pixel
  // before segment 1.
  const double pitch = (view->width() - 3.0) / mi_mixer::kMeterSegments;
  const auto middleOf = [&](int segment) { return QPoint(int(2.0 + (segment + 0.5) * pitch), view->height() / 2); };
  const auto gapAfter = [&](int segment) { return QPoint(int(2.0 + (segment + 1) * pitch - 1.0), view->height() / 2); };
  load = 1.0f;
  meter->redrawMyself();
  QImage full = view->grab().toImage();
  EXPECT_EQ(full.pixelColor(middleOf(0)), MIVUMeterView::segmentColor(0));
  EXPECT_EQ(full.pixelColor(middleOf(mi_mixer::kMeterSegments - 1)),
            MIVUMeterView::segmentColor(mi_mixer::kMeterSegments - 1));
  EXPECT_EQ(full.pixelColor(gapAfter(0)), QColor(Qt::black));
  load = 0.0f;
  meter->redrawMyself();
  QImage none = view->grab().toImage();
  EXPECT_EQ(none.pixelColor(middleOf(0)), QColor(Qt::black));
  // The factory value is not registered: hidden until once saved visible.
  EXPECT_FALSE(fDefaults.read("Perf Meter Visible", MIDefaultKind::kBool));
}

// A plain checkable button would switch off at the second click and emit clicked again; this one
// does neither. setChecked(false) emits no clicked, so the count goes from 1 to 2 only through the
// last mouse click.
TEST_F(MIPalettesTest, AResetButtonThatIsOnIgnoresClicksAndAWhiteViewPaintsWhite) {
  MIResetButton button(QStringLiteral("Reset"));
  button.setCheckable(true);
  button.resize(80, 24);
  int clicks = 0;
  QObject::connect(&button, &QPushButton::clicked, [&] { ++clicks; });
  QTest::mouseClick(&button, Qt::LeftButton);
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(button.isChecked());
  QTest::mouseClick(&button, Qt::LeftButton);
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(button.isChecked());
  button.setChecked(false);
  QTest::mouseClick(&button, Qt::LeftButton);
  EXPECT_EQ(clicks, 2);

  MIWhiteView white;
  white.resize(20, 20);
  EXPECT_EQ(white.grab().toImage().pixel(10, 10), qRgb(255, 255, 255));
}

// Without a picture the view paints black. The 720 by 576 picture has another shape than the 360
// by 270 view, yet the image has the size of the view; the pixel in its centre tells the colour
// whatever happens at the edges.
TEST_F(MIPalettesTest, MovieViewShowsAFrameScaledToItsSize) {
  MIMovieView view;
  view.resize(360, 270);
  EXPECT_EQ(view.render().pixel(10, 10), qRgb(0, 0, 0));
  view.setPicture(QTImage(720, 576, QTPixel{200, 100, 50, 255}));
  const QImage shown = view.render();
  EXPECT_EQ(shown.size(), QSize(360, 270));
  EXPECT_EQ(shown.pixel(180, 135), qRgb(200, 100, 50));
}

// What the viewer asks of its host lives in members here, so a test steers it by setting them
// before it sends currentDocumentChanged. fDocument must be set first, as the host's settings are
// null without it.
class MIViewerTest : public MIPalettesTest {
protected:
  MIViewerController* makeViewer(MIPaletteController& controller) {
    MIViewerHost host;
    host.currentDocument = [this] { return fDocument; };
    host.settings = [this]() -> MIDocumentSettings* { return fDocument != nullptr ? &fSettings : nullptr; };
    host.workingCodecType = [this] { return fCodec; };
    host.currentPicture = [] { return QTImage(720, 540, QTPixel{10, 20, 30, 255}); };
    host.setPosterOnSeek = [this] { ++fPosters; };
    return controller.addPalette<MIViewerController>(host);
  }
  QSize content(MIViewerController* viewer) { return viewer->window()->geometry().size(); }
  MIDocumentSettings fSettings;
  int fCodec = 1;
  int fPosters = 0;
};

TEST_F(MIViewerTest, CodecTypeOneOpensAtHalfSizeAndDoubleIsClippedInPositionOnly) {
  auto controller = makeController();
  MIViewerController* viewer = makeViewer(*controller);
  EXPECT_FALSE(controller->registry().hiddenPalettes().size());  // never shown by the registry
  fDocument = fDocumentObject.get();
  viewer->currentDocumentChanged(fDocument);
  EXPECT_TRUE(viewer->isVisible());
  EXPECT_EQ(content(viewer), QSize(360, 270));
  EXPECT_TRUE(viewer->showsMovie());
  EXPECT_EQ(viewer->movieView()->image().width(), 720);
  EXPECT_EQ(fSettings.real(kMISettingViewerMagnification), 0.5);

  QAction* doubleSize = fActions.action(QString::fromLatin1(MIActionId::kViewerDoubleSize));
  fActions.validate();
  ASSERT_TRUE(doubleSize->isEnabled());
  doubleSize->trigger();
  EXPECT_EQ(content(viewer), QSize(1440, 1080));
  EXPECT_EQ(fSettings.real(kMISettingViewerMagnification), 2.0);
  // Larger than the screen: moved to its visible top-left edges, not shrunk.
  const NSRect visible = MIScreenGeometry::visibleFrameOfWindowScreen(*viewer->window());
  const NSRect frame = MIScreenGeometry::windowFrame(*viewer->window());
  // Right edges and top edges coincide, y growing upwards. A 1440 by 1080 frame on an 800 by 600
  // screen at the origin gets x = 800 - 1440 = -640 and y = 600 - 1080 = -480.
  EXPECT_EQ(frame.x, visible.x + visible.width - frame.width);
  EXPECT_EQ(frame.y, visible.y + visible.height - frame.height);
  fActions.validate();
  EXPECT_TRUE(doubleSize->isChecked());
  EXPECT_FALSE(fActions.action(QString::fromLatin1(MIActionId::kViewerHalfSize))->isChecked());
  EXPECT_GT(fPosters, 0);
}

TEST_F(MIViewerTest, HalfOfTheSmallSizeHasNoCloseBoxAndNormalSizeGetsItBack) {
  fCodec = 2;
  auto controller = makeController();
  MIViewerController* viewer = makeViewer(*controller);
  fDocument = fDocumentObject.get();
  viewer->currentDocumentChanged(fDocument);
  EXPECT_EQ(content(viewer), QSize(320, 240));
  EXPECT_TRUE(viewer->hasCloseBox());
  // The title is set by the test to show that it survives losing and regaining the close box. Qt
  // hides a window when its flags change, so visibility is checked after each switch as well.
  viewer->window()->setWindowTitle("Viewer of Song");
  viewer->viewBackstageHalfx();
  EXPECT_EQ(content(viewer), QSize(160, 120));
  EXPECT_FALSE(viewer->hasCloseBox());
  EXPECT_TRUE(viewer->isVisible());
  viewer->viewBackstage1x();
  EXPECT_TRUE(viewer->hasCloseBox());
  EXPECT_TRUE(viewer->isVisible());
  EXPECT_EQ(viewer->window()->windowTitle(), "Viewer of Song");
  EXPECT_TRUE(viewer->showsMovie());
}

TEST_F(MIViewerTest, AMoveStoresTheTopLeftCornerThatThePropertyListReadsBackAndReopeningPutsItThere) {
  auto controller = makeController();
  MIViewerController* viewer = makeViewer(*controller);
  fDocument = fDocumentObject.get();
  viewer->currentDocumentChanged(fDocument);
  // The user drags the window.
  QWidget* w = viewer->window();
  // Qt's y grows downwards: the window goes 30 to the right and 20 down, so its top edge loses 20
  // in the frame read below.
  w->move(w->pos() + QPoint(30, 20));
  // The move event has to be handled before the settings are saved, or the new corner might not be
  // in them yet.
  QCoreApplication::processEvents();
  const NSRect moved = MIScreenGeometry::windowFrame(*w);
  const std::string path = fFolder.File("Settings.plist");
  ASSERT_TRUE(fSettings.save(path));
  MIDocumentSettings reread;
  ASSERT_TRUE(reread.load(path));
  const auto topLeft = reread.point(kMISettingViewerTopLeftLocation);
  ASSERT_TRUE(topLeft);
  EXPECT_EQ(topLeft->x, moved.x);
  // The frame's y is its bottom edge, so the top is y + height: a frame at 100, 300 that is 270
  // high is stored as 100, 570.
  EXPECT_EQ(topLeft->y, moved.y + moved.height);
  const std::string text = *reread.string(kMISettingViewerTopLeftLocation);
  EXPECT_EQ(text, MIStringFromPoint(*topLeft));
  EXPECT_EQ(text.front(), '{');

  // Elsewhere, then the document becomes current again: back to its corner.
  viewer->setWindowFrameTopLeftCorner({100, 500});
  // The move to 100, 500 made by the program has not replaced the stored corner, so becoming
  // current again undoes it.
  viewer->currentDocumentChanged(fDocument);
  const NSRect after = MIScreenGeometry::windowFrame(*viewer->window());
  EXPECT_EQ(after.x, topLeft->x);
  EXPECT_EQ(after.y + after.height, topLeft->y);
}

TEST_F(MIViewerTest, EveryItemIsDisabledWithoutADocumentAndWhileIgnoringTheViewerStaysPut) {
  auto controller = makeController();
  MIViewerController* viewer = makeViewer(*controller);
  fActions.validate();
  for (const char* id : {MIActionId::kViewerHalfSize, MIActionId::kViewerNormalSize, MIActionId::kViewerDoubleSize,
                         MIActionId::kViewerFullScreen, MIActionId::kHideViewer})
    EXPECT_FALSE(fActions.action(QString::fromLatin1(id))->isEnabled()) << id;
  viewer->setMagnification(2.0f);
  EXPECT_EQ(viewer->magnification(), 1.0f);

  // While it ignores notifications the viewer neither shows the movie nor writes a magnification
  // into the settings. The change is sent again after the switch is turned off.
  viewer->setShouldIgnoreNotifications(true);
  fDocument = fDocumentObject.get();
  viewer->currentDocumentChanged(fDocument);
  EXPECT_FALSE(viewer->showsMovie());
  EXPECT_FALSE(fSettings.has(kMISettingViewerMagnification));
  viewer->setShouldIgnoreNotifications(false);
  viewer->currentDocumentChanged(fDocument);
  fActions.validate();
  EXPECT_TRUE(fActions.action(QString::fromLatin1(MIActionId::kHideViewer))->isEnabled());
  // Closing the window counts as hiding the viewer: the hide item goes off, while the normal size
  // can still be chosen.
  viewer->window()->close();
  EXPECT_FALSE(viewer->showsMovie());
  fActions.validate();
  EXPECT_FALSE(fActions.action(QString::fromLatin1(MIActionId::kHideViewer))->isEnabled());
  EXPECT_TRUE(fActions.action(QString::fromLatin1(MIActionId::kViewerNormalSize))->isEnabled());
}

// Closing the last document hides the palettes, the viewer among them: the change to no
// current document that follows does not bring it back as an empty box, and the next
// document shows it again.
TEST_F(MIViewerTest, TheViewerGoesWithTheLastDocumentAndComesBackWithTheNext) {
  auto controller = makeController();
  MIViewerController* viewer = makeViewer(*controller);
  fDocument = fDocumentObject.get();
  viewer->currentDocumentChanged(fDocument);
  ASSERT_TRUE(viewer->isVisible());
  // The order matters: the viewer hears of the removal, the palettes are hidden and barred from
  // showing, and only then does the current document become null.
  viewer->documentRemoved();
  controller->hideAllPalettes();
  controller->setDontShowPalettes(true);
  fDocument = nullptr;
  viewer->currentDocumentChanged(nullptr);
  EXPECT_FALSE(viewer->isVisible());
  EXPECT_FALSE(viewer->showsMovie());
  fDocument = fDocumentObject.get();
  // The new document arrives while the palettes are still barred. The viewer must be back once the
  // bar is lifted and showAllPalettes has run.
  viewer->currentDocumentChanged(fDocument);
  controller->setDontShowPalettes(false);
  controller->showAllPalettes();
  EXPECT_TRUE(viewer->isVisible());
  EXPECT_TRUE(viewer->showsMovie());
}

// The time palette and the Info palette over interface objects of a real engine document.
class MIPaletteObjectsTest : public mi_test::ModelTree {
protected:
  // argc and argv are static because QApplication refers to them for as long as it lives. An
  // application made elsewhere is used as it is and not destroyed here.
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "MIWidgetsTests";
    static char* argv[] = {name, nullptr};
    if (QApplication::instance() == nullptr) sApp = std::make_unique<QApplication>(argc, argv);
  }
  static void TearDownTestSuite() { sApp.reset(); }
  std::unique_ptr<MIPaletteController> makeController() {
    return std::make_unique<MIPaletteController>(fDefaults, &fActions, [] { return true; });
  }
  static inline std::unique_ptr<QApplication> sApp;
  TestFolder fDefaultsFolder{"palettes"};
  MIUserDefaults fDefaults{QString::fromStdString(fDefaultsFolder.File("defaults.conf"))};
  MIActionRegistry fActions;
};

// Inner lies in Group: its relative start is 500, its absolute one 1000 + 500 = 1500. Top lies in
// the root, from 5000 to 5000 + 2000 = 7000. The sample fields below are derived from these
// numbers.
TEST_F(MIPaletteObjectsTest, InfoFieldsForNoneOneAndSeveralObjectsWithTheMuteTriState) {
  MIObject* group = AddGroup("Group", fRoot.get(), 1000, 0, 4000);
  MIObject* inner = AddClip("Inner", group, 500, 0, 1000);
  MIObject* top = AddClip("Top", fRoot.get(), 5000, 300, 2000);
  auto selection = VostObjCPtr<MIWSSelection>::Adopt(new MIWSSelection);
  bool hasWindow = false;
  MIInspectorHost host;
  // A null selection means there is no window, which the palette reports as "No document", with
  // kZOVNoTime in the time field and nothing in the sample field.
  host.selection = [&]() -> MIWSSelection* { return hasWindow ? selection.get() : nullptr; };
  host.documentModel = [] { return nullptr; };
  host.currentDocumentHasContent = [] { return true; };
  MINotificationHub hub(MINotificationCenter::Default());
  auto controller = makeController();
  auto* info = controller->addPalette<MIInspectorController>(host, &hub);
  info->show(false);
  EXPECT_EQ(info->field("fNameField")->text(), "No document");
  EXPECT_EQ(info->field("fAbsoluteStartField")->text(), kZOVNoTime);
  EXPECT_EQ(info->field("fAbsoluteSampleStartField")->text(), "");

  hasWindow = true;
  selection->addObject(inner, 1);  // posts the selection's change
  EXPECT_EQ(info->field("fNameField")->text(), "Selected element: Inner");
  EXPECT_EQ(info->field("fRelativeSampleStartField")->text(), "500");
  EXPECT_EQ(info->field("fAbsoluteSampleStartField")->text(), "1500");
  EXPECT_EQ(info->field("fSliceSampleStartField")->text(), "");

  selection->addObject(top, 1);
  EXPECT_EQ(info->field("fNameField")->text(), "2 elements selected");
  EXPECT_EQ(info->field("fRelativeSampleStartField")->text(), "");
  // With several objects the fields span them: the smallest start is Inner's 1500, the greatest
  // end is Top's 7000, as Inner ends at 2500 already.
  EXPECT_EQ(info->field("fAbsoluteSampleStartField")->text(), "1500");
  EXPECT_EQ(info->field("fAbsoluteSampleEndField")->text(), "7000");
  EXPECT_EQ(info->checkBox("fMuteCheckbox")->checkState(), Qt::Unchecked);
  // The mute state is changed directly on the engine's object, so the test calls selectionChanged
  // itself. One muted of two gives the partial state, both give the full one.
  inner->WSObject()->SetMuted(true);
  info->selectionChanged();
  EXPECT_EQ(info->checkBox("fMuteCheckbox")->checkState(), Qt::PartiallyChecked);
  top->WSObject()->SetMuted(true);
  info->selectionChanged();
  EXPECT_EQ(info->checkBox("fMuteCheckbox")->checkState(), Qt::Checked);

  MIAudioClipInspectorController dump;
  dump.displaySelectionInfo(*selection);
  EXPECT_EQ(dump.text().toStdString(), MIAudioClipDump(*selection));
  EXPECT_TRUE(dump.text().startsWith("object 0 is Inner (not an audio clip)"));
}

} // namespace

namespace mi_test {
namespace {

using MITimePaletteWidgetTest = DocumentTest;

TEST_F(MITimePaletteWidgetTest, FieldsOfTheDocumentTypedValuesAndTheContinualUpdate) {
  MIDivirizDocument* doc = fController.newDocumentAtPath(fFolder.File("Song"), 1);
  ASSERT_NE(doc, nullptr);
  // The ';' checked below is the usual mark of drop-frame time code, which belongs to 29.97 frames
  // per second, so the rate is made sure of first.
  ASSERT_EQ(MITime::initWithDocument(doc->model())->getVideoFrameRate(), MITime::kVideoRate2997);
  std::vector<std::string> calls;
  VostTime playPosition = 48000 * 3;
  MITimePaletteHost host;
  host.documentModel = [doc] { return doc->model(); };
  host.realPlayPosition = [&] { return playPosition; };
  host.setLeftLocator = [&](VostTime t) { calls.push_back("left " + std::to_string(t)); };
  host.setRightLocator = [&](VostTime t) { calls.push_back("right " + std::to_string(t)); };
  host.setPlayBar = [&](VostTime t) { calls.push_back("bar " + std::to_string(t)); };
  host.smpteMode = [] { return true; };
  MIUserDefaults defaults(QString::fromStdString(fFolder.File("defaults.conf")));
  MIActionRegistry actions;
  MIPaletteController controller(defaults, &actions, [] { return true; });
  auto* palette = controller.addPalette<MITimePaletteController>(host);
  palette->show(false);
  palette->getValuesFromMainView();
  EXPECT_EQ(palette->field("fSSecond")->text(), "0");
  const QString secondary = palette->label("fTemporaryTestBox")->text();
  const QString main = palette->label("fBigTextView")->text();
  EXPECT_EQ(secondary.at(secondary.size() - 4), QChar(';')) << secondary.toStdString();
  EXPECT_EQ(main.at(main.size() - 4), QChar(':')) << main.toStdString();
  // What the palette builds from typed fields: the document's time, field by field.
  auto typedSeconds = [doc](int seconds) {
    // The expected position is computed by MITime at the document's own rate instead of being
    // written as a number. The cast to VostTime drops any fraction.
    MITime t = *MITime::initWithDocument(doc->model());
    t.setHours(0);
    t.setMinutes(0);
    t.setSeconds(seconds);
    t.setVideoFrames(0);
    t.setMiliseconds(0);
    return std::to_string(static_cast<VostTime>(t.getDoubleTime()));
  };

  // A typed start with nothing dragged moves the left locator.
  palette->field("fSSecond")->setText("2");
  // setText does not emit editingFinished, so the test calls the handler as the end of typing
  // would.
  palette->startChanged();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls.back(), "left " + typedSeconds(2));
  // Text that is no number, or not finite, does nothing and the field shows its value again.
  palette->field("fSSecond")->setText("two");
  palette->startChanged();
  // This text and the next can pass for numbers: one names infinity, the other is beyond the range
  // of a double. Turning an infinite value into an integer is undefined in C++, so they must be
  // turned away before the conversion.
  palette->field("fESecond")->setText("inf");
  palette->endChanged();
  palette->field("fESecond")->setText("1e999");
  palette->endChanged();
  EXPECT_EQ(calls.size(), 1u);
  EXPECT_EQ(palette->field("fSSecond")->text(), "0");
  EXPECT_EQ(palette->field("fESecond")->text(), "0");
  // With the ruler as feedback type the typed end moves the play bar, not a locator.
  palette->setFeedbackType(kMITimeFeedbackRuler);
  palette->field("fESecond")->setText("1");
  palette->endChanged();
  EXPECT_EQ(calls.back(), "bar " + typedSeconds(1));

  palette->startContinualUpdate();
  EXPECT_TRUE(palette->isContinualUpdateRunning());
  playPosition = 48000 * 4;
  // qWaitFor runs the event loop, which lets the update happen, and returns as soon as the time
  // matches; 5000 ms is only the upper limit.
  EXPECT_TRUE(QTest::qWaitFor([&] { return palette->bigTime() == 48000 * 4; }, 5000));
  palette->window()->close();
  EXPECT_FALSE(palette->isContinualUpdateRunning());
}

// Hidden, the palette computes nothing for a change of the selection: its fields stay as
// they were. Shown again (by its own show or by its window's), it shows the selection as it
// is now at once.
TEST_F(MIPaletteObjectsTest, AHiddenInfoPaletteFillsItsFieldsWhenShown) {
  MIObject* first = AddClip("First", fRoot.get(), 1000, 0, 2000);
  MIObject* second = AddClip("Second", fRoot.get(), 8000, 300, 500);
  auto selection = VostObjCPtr<MIWSSelection>::Adopt(new MIWSSelection);
  MIInspectorHost host;
  host.selection = [&]() -> MIWSSelection* { return selection.get(); };
  host.documentModel = [] { return nullptr; };
  host.currentDocumentHasContent = [] { return true; };
  MINotificationHub hub(MINotificationCenter::Default());
  auto controller = makeController();
  auto* info = controller->addPalette<MIInspectorController>(host, &hub);
  selection->addObject(first, 1);
  info->show(false);
  ASSERT_EQ(info->field("fNameField")->text(), "Selected element: First");
  const struct {
    const char* how;
    std::function<void()> show;
  } roads[] = {
      {"the palette's show", [info] { info->show(false); }},
      {"its window's show", [info] { info->window()->show(); }},
  };
  MIObject* shown = first;
  for (const auto& road : roads) {
    SCOPED_TRACE(road.how);
    info->hide();
    // The other clip each time, so that the old and the new text differ: First to Second in the
    // first round, Second to First in the next.
    MIObject* next = shown == first ? second : first;
    selection->clear();
    selection->addObject(next, 1);
    EXPECT_EQ(info->field("fNameField")->text(), QStringLiteral("Selected element: %1").arg(shown == first ? "First" : "Second"))
        << "the hidden palette computed the change";
    road.show();
    EXPECT_EQ(info->field("fNameField")->text(), QStringLiteral("Selected element: %1").arg(next == first ? "First" : "Second"));
    // First runs from 1000 to 1000 + 2000 = 3000, Second from 8000 to 8000 + 500 = 8500.
    EXPECT_EQ(info->field("fAbsoluteSampleStartField")->text(), next == first ? "1000" : "8000");
    EXPECT_EQ(info->field("fAbsoluteSampleEndField")->text(), next == first ? "3000" : "8500");
    shown = next;
  }
  info->hide();
}

} // namespace
} // namespace mi_test
