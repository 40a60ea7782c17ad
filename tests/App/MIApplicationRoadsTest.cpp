// The roads a person takes every day, walked through the real application: the shell, its
// services, menus, palettes, the document and its timeline window, all as main() builds
// them (offscreen, the real engine on the null audio device). Only the user's answers to
// dialogs are scripted. Also: every port and hook of that object graph is answered.

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QTest>
#include <QApplication>
#include <QColor>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTextEdit>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "App/MIApplicationPalettes.h"
#include "App/MIApplicationShell.h"
#include "App/MIShellServices.h"
#include "App/MIStartupPreferencesStore.h"
#include "App/QtWidgetTestSupport.h"
#include "Effects/NoiseReduction/ZeptorProSlider.h"
#include "Effects/NoiseReduction/ZeptorProView.h"
#include "Effects/NoiseReduction/ZeptorProViewController.h"
#include "MIApplicationShellTestSupport.h"
#include "Source/MI/Document/MIUndoRunner.h"
#include "Source/MI/Dialogs/MITextClipEditor.h"
#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Model/MIPreferences.h"
#include "Source/MI/Model/MIRepGeometry.h"
#include "Source/MI/Model/MIWSSelection.h"
#include "Source/MI/Model/MIWindowRules.h"
#include "Source/MI/Palettes/MIInspectorController.h"
#include "Source/MI/Palettes/MIPlayStopPauseController.h"
#include "Source/MI/Palettes/MITimePaletteController.h"
#include "Source/MI/Palettes/MIOverviewController.h"
#include "Source/MI/Palettes/MIViewerController.h"
#include "Source/MI/Shell/MIActionRegistry.h"
#include "Source/MI/Shell/MIDivirizDocument.h"
#include "Source/MI/Shell/MIDocumentController.h"
#include "Source/MI/Shell/MIMenuActions.h"
#include "Source/MI/Shell/MIShellApplication.h"
#include "Source/MI/Shell/MIUserDefaults.h"
#include "Source/MI/Shell/MITransportActions.h"
#include "Source/MI/Model/MIPlayerPort.h"
#include "Source/MI/Model/MITransport.h"
#include "Source/MI/Timeline/MIMainScrollView.h"
#include "Source/MI/Timeline/MIContainerRep.h"
#include "Source/MI/Timeline/MIMainViewController.h"
#include "Source/MI/Timeline/MIObjectRep.h"
#include "Source/MI/Timeline/MIRuler.h"
#include "Source/MI/Timeline/MITimelineWindow.h"
#include "Source/MI/Timeline/MITopLevelContainerRep.h"
#include "Source/MI/_Commands/MICommandDispatch.h"
#include "Source/Vost/TVostTextClip.h"
#include "Source/Vost/TVideoXFadeEffect.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostWSObj.h"
#include "Source/Vost/VostEffectDesc.h"
#include "Source/QUEX/Views/QUEXPluginView.h"
#include "Source/Vost/VostEffectParameterDialog.h"
#include "support/NoiseWave.h"
#include "support/ScriptedEffectDialog.h"

namespace {

class MIApplicationRoadsTest : public mi_app_test::MIApplicationWindowTest {
protected:
  void TearDown() override {
    VostSetEffectParameterDialog(nullptr);
    MIApplicationWindowTest::TearDown();
  }

  // A second of noise imported as one clip at the play bar.
  MIObject* ImportTone(const std::string& name = "tone.wav") {
    const std::string wave = fFolder.File(name);
    if (!WriteNoiseWaveFile(wave, 48000, 7) || !fShell->importFiles({wave})) return nullptr;
    return TopObjects().back();
  }

  std::vector<MIObject*> TopObjects() const {
    std::vector<MIObject*> objects;
    for (const auto& child : fDocument->topLevelContainer()->getChildren()) objects.push_back(child.get());
    return objects;
  }
  std::vector<MIObject*> Selected() const {
    std::vector<MIObject*> objects;
    for (const MISelectionEntry& entry : fController->selection()->objArray()) objects.push_back(entry.object.get());
    return objects;
  }

  QAction* Item(const char* action) const { return fShell->menuActions().item(QString::fromLatin1(action)); }
  bool Enabled(const char* action) {
    fShell->actions().validate();
    return Item(action)->isEnabled();
  }
  // Chooses the menu item as a person would: only when the menu offers it.
  void Choose(const char* action) {
    ASSERT_NE(Item(action), nullptr) << "no menu item runs " << action;
    ASSERT_TRUE(Enabled(action)) << action << " is disabled";
    Item(action)->trigger();
  }

  void Send(QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QMouseEvent event(type, QPointF(at), fView->viewport()->mapToGlobal(QPointF(at)), Qt::LeftButton, buttons, {});
    QApplication::sendEvent(fView->viewport(), &event);
  }
  // A point of the object's title band, `dx` pixels from its left edge.
  QPoint OnTitle(const MIObject* object, double dx = 10) const {
    const MIPixelRect f = fView->representationOf(object)->getTLCFrame();
    return fView->timelineToViewport({f.x + dx, f.y + f.height - 5}).toPoint();
  }
  void Click(QPoint at) {
    Send(QEvent::MouseButtonPress, at, Qt::LeftButton);
    Send(QEvent::MouseButtonRelease, at, Qt::NoButton);
  }
  void DoubleClick(QPoint at) {
    Click(at);
    Send(QEvent::MouseButtonDblClick, at, Qt::LeftButton);
    Send(QEvent::MouseButtonRelease, at, Qt::NoButton);
  }

  // A three-second Motion JPEG movie without sound, written by ffmpeg.
  std::string Movie(const std::string& name) {
    const std::string path = fFolder.File(name);
    const std::string command = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=d=3:s=160x120:r=25 -c:v mjpeg '" +
                                path + "' </dev/null >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return path;
  }
  MIObject* TopObjectOfType(VostWSObjType type) const {
    for (MIObject* object : TopObjects())
      if (object->WSObject()->GetType() == type) return object;
    return nullptr;
  }
  // A point of the object's frame where the view's hit test finds it (not under another
  // object), or none.
  std::optional<QPoint> Visible(const MIObject* object) const {
    MIObjectRep* rep = fView->representationOf(object);
    if (rep == nullptr) return std::nullopt;
    const MIPixelRect f = rep->getTLCFrame();
    for (double y = f.y + 1; y < f.maxY(); y += 2)
      for (double x = f.x + 1; x < f.maxX(); x += 2)
        if (fView->hitTestForMIObject({x, y}) == rep) {
          const QPoint at = fView->timelineToViewport({x, y}).toPoint();
          if (fView->viewport()->rect().contains(at)) return at;
        }
    return std::nullopt;
  }
  // Drags with the left button held from `from` to `to` in steps, as a hand would.
  void Drag(QPoint from, QPoint to) {
    Send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    for (int step = 1; step <= 4; ++step) Send(QEvent::MouseMove, from + (to - from) * step / 4, Qt::LeftButton);
    Send(QEvent::MouseButtonRelease, to, Qt::NoButton);
  }

  // The play bar where new clips land.
  void MovePlayBar(VostTime t) {
    fController->player().seek(t);
    fController->updatePlayBar();
  }

  static VostTime StartOf(const MIObject* object) { return object->WSObject()->GetAbsoluteStartTime(); }
  static VostTime EndOf(const MIObject* object) { return StartOf(object) + object->WSObject()->GetDuration(); }
  static std::string NameOf(const MIObject* object) { return object->WSObject()->GetName(); }

};

// Played to its end on the null device, the document stops by itself: every view of the
// transport shows it stopped (the palette's Play button, the Play item, the time palette's
// running updates), the play position is back at the start, and the next Space plays and
// the one after pauses, each shown at once.
TEST_F(MIApplicationRoadsTest, PlayedToItsEndEveryViewOfTheTransportShowsItStopped) {
  MIPlayStopPauseController* palette = fPalettes->playback();
  ASSERT_NE(palette, nullptr);
  QAbstractButton* play = palette->button("playButton");
  QAction* playItem = fShell->actions().action(QString::fromLatin1(MIActionId::kPlay));
  MITimePaletteController* time = fPalettes->time();
  MIPlayerPort& player = fController->player();
  auto playItemTitle = [playItem] { return playItem->text().toStdString(); };

  const VostTime end = fDocument->vostDocument()->GetDuration();
  const VostTime nearEnd = end - fDocument->vostDocument()->GetAudioFrameRate() / 20;
  player.seek(nearEnd);
  play->click();
  EXPECT_TRUE(player.isPlaying());
  EXPECT_TRUE(play->isChecked());
  EXPECT_EQ(playItemTitle(), kMIPauseMenuTitle);
  EXPECT_TRUE(time->isContinualUpdateRunning());

  ASSERT_TRUE(QTest::qWaitFor([&] { return !player.isPlaying(); }, 5000)) << "the document never ended";
  ASSERT_TRUE(QTest::qWaitFor([&] { return !play->isChecked(); }, 2000)) << "the Play button stays lit";
  EXPECT_EQ(playItemTitle(), kMIPlayMenuTitle);
  EXPECT_FALSE(time->isContinualUpdateRunning());
  EXPECT_EQ(player.playPos(), 0);

  // Space, pressed in the timeline: plays, then pauses.
  fView->setFocus(Qt::OtherFocusReason);
  QTest::keyClick(fView, Qt::Key_Space);
  EXPECT_TRUE(player.isPlaying());
  EXPECT_TRUE(play->isChecked());
  EXPECT_EQ(playItemTitle(), kMIPauseMenuTitle);
  QTest::keyClick(fView, Qt::Key_Space);
  EXPECT_FALSE(player.isPlaying());
  EXPECT_FALSE(play->isChecked());
  EXPECT_EQ(playItemTitle(), kMIPlayMenuTitle);
}

// Edit > Copy fills the application's clipboard, so Paste is offered; the pasted copy is
// the only object selected, and Delete then takes the copy and leaves the original.
TEST_F(MIApplicationRoadsTest, CopyThenPasteGivesACopySelectedAloneAndDeleteLeavesTheOriginal) {
  MIObject* original = ImportTone();
  ASSERT_NE(original, nullptr);
  EXPECT_FALSE(Enabled("paste:"));
  Choose("selectAll:");
  ASSERT_EQ(Selected(), std::vector<MIObject*>{original});
  Choose("copy:");
  ASSERT_TRUE(Enabled("paste:"));
  Choose("paste:");
  ASSERT_EQ(TopObjects().size(), 2u);
  MIObject* copy = TopObjects()[0] == original ? TopObjects()[1] : TopObjects()[0];
  EXPECT_EQ(NameOf(copy), NameOf(original) + "(Copy 1)");
  EXPECT_EQ(Selected(), std::vector<MIObject*>{copy});
  Choose("delete:");
  EXPECT_EQ(TopObjects(), std::vector<MIObject*>{original});
  // The clipboard still holds its copy for another paste.
  EXPECT_TRUE(Enabled("paste:"));
}

// After a split only the right part is selected: Delete takes it and leaves the left part.
TEST_F(MIApplicationRoadsTest, SplitThenDeleteRemovesOneHalf) {
  MIObject* clip = ImportTone();
  ASSERT_NE(clip, nullptr);
  const VostTime start = StartOf(clip);
  const VostTime middle = start + clip->WSObject()->GetDuration() / 2;
  fController->player().seek(middle);
  Click(OnTitle(clip));
  ASSERT_EQ(Selected(), std::vector<MIObject*>{clip});
  Choose("split:");
  ASSERT_EQ(TopObjects().size(), 2u);
  ASSERT_EQ(Selected().size(), 1u);
  EXPECT_EQ(StartOf(Selected().front()), middle);
  Choose("delete:");
  ASSERT_EQ(TopObjects().size(), 1u);
  EXPECT_EQ(StartOf(TopObjects().front()), start);
  EXPECT_EQ(EndOf(TopObjects().front()), middle);
}

// A grid line switched on in the View menu shows at once: the timeline's own copy of the
// grid settings follows the preferences without waiting for an edit.
TEST_F(MIApplicationRoadsTest, AGridChangeFromTheMenuReachesTheTimelineAtOnce) {
  MIPreferences& prefs = MIPreferences::sharedPrefs();
  const uint32_t before = prefs.gridShowMask();
  Choose("showGeneralGridVerticalLines:");
  EXPECT_NE(prefs.gridShowMask(), before);
  EXPECT_EQ(static_cast<uint32_t>(fView->preferences().gridShowMask), prefs.gridShowMask());
  Choose("showGeneralGridVerticalLines:");
  EXPECT_EQ(prefs.gridShowMask(), before);
  EXPECT_EQ(static_cast<uint32_t>(fView->preferences().gridShowMask), before);
}

// The Preferences window's grid boxes and workspace colour show in the timeline while the
// window is still open, not only once an edit redraws it.
TEST_F(MIApplicationRoadsTest, AGridOrBackgroundChangeInThePreferencesWindowReachesTheTimelineAtOnce) {
  MIPreferences& prefs = MIPreferences::sharedPrefs();
  const uint32_t grid = prefs.gridShowMask();
  const MIRGBAColor colour = prefs.workspaceBGColor();
  const QColor chosen = QColor::fromRgbF(0.25f, 0.5f, 0.75f);
  struct Seen {
    uint32_t gridAfterOn = 0, gridAfterOff = 0;
    QColor background;
    bool uniformAfterOff = true, uniformAfterOn = false;
  } seen;
  bool shown = false;
  WhenModalShows<QDialog>([&](QDialog& window) {
    shown = true;
    auto* lines = window.findChild<QCheckBox*>(QStringLiteral("fGridShowHLinesCheckBox"));
    auto* colourWell = window.findChild<QPushButton*>(QStringLiteral("fWorkspaceBackgroundColor"));
    auto* uniform = window.findChild<QCheckBox*>(QStringLiteral("fPerfUniformBackgroundCheckBox"));
    if (window.objectName() != QStringLiteral("MIPreferencesDlg") || lines == nullptr || colourWell == nullptr ||
        uniform == nullptr) {
      window.reject();
      FAIL() << "no Preferences window with its Timeline page";
    }
    lines->click();
    seen.gridAfterOn = static_cast<uint32_t>(fView->preferences().gridShowMask);
    lines->click();
    seen.gridAfterOff = static_cast<uint32_t>(fView->preferences().gridShowMask);
    colourWell->click();
    if (auto* panel = window.findChild<QColorDialog*>(QStringLiteral("workspaceColorPanel"))) {
      panel->setCurrentColor(chosen);
      seen.background = fView->getBackgroundColor();
      panel->hide();
    }
    // The factory settings fill the timeline with the workspace colour; switched off, it is not.
    uniform->click();
    seen.uniformAfterOff = fView->preferences().uniformBackground;
    uniform->click();
    seen.uniformAfterOn = fView->preferences().uniformBackground;
    window.reject();
  });
  Choose("showPreferences:");
  const QColor background = fView->getBackgroundColor();
  prefs.setWorkspaceBGColor(colour);
  fDocument->redrawWindow();
  ASSERT_TRUE(shown) << "Preferences... showed no window";
  EXPECT_EQ(seen.gridAfterOn, grid ^ MIPreferences::kGridGeneralHLines) << "the grid line waited for a redraw";
  EXPECT_EQ(seen.gridAfterOff, grid);
  EXPECT_EQ(prefs.gridShowMask(), grid);
  ASSERT_TRUE(seen.background.isValid()) << "the colour well opened no colour panel";
  EXPECT_EQ(seen.background.rgb(), chosen.rgb()) << "the workspace colour waited for a redraw";
  EXPECT_EQ(background.rgb(), chosen.rgb());
  EXPECT_FALSE(seen.uniformAfterOff) << "the uniform background switch waited for a redraw";
  EXPECT_TRUE(seen.uniformAfterOn);
}

// A merge joins two clips that follow each other and leaves nothing of the old selection
// selected; an undo selects what was merged and only that, whatever was selected since, and
// a redo again leaves nothing selected.
TEST_F(MIApplicationRoadsTest, AMergeAndItsUndoSelectOnlyWhatTheCommandSelects) {
  MIObject* first = ImportTone("a.wav");
  ASSERT_NE(first, nullptr);
  MovePlayBar(EndOf(first));
  MIObject* second = ImportTone("b.wav");
  ASSERT_NE(second, nullptr);
  const VostTime end = EndOf(second);
  MovePlayBar(end + 48000);
  MIObject* other = ImportTone("c.wav");
  ASSERT_NE(other, nullptr);
  ASSERT_EQ(TopObjects().size(), 3u);
  auto sorted = [](std::vector<MIObject*> objects) {
    std::sort(objects.begin(), objects.end());
    return objects;
  };

  fController->clearSelection();
  first->addToSelections();
  second->addToSelections();
  ASSERT_EQ(sorted(Selected()), sorted({first, second}));
  Choose("merge:");
  ASSERT_EQ(sorted(TopObjects()), sorted({first, other})) << "the clips were not joined";
  EXPECT_EQ(EndOf(first), end);
  EXPECT_EQ(Selected(), std::vector<MIObject*>{}) << "the merged clip stayed selected";

  Click(OnTitle(other));
  ASSERT_EQ(Selected(), std::vector<MIObject*>{other});
  fShell->actions().action(MIActionId::kUndo)->trigger();
  ASSERT_EQ(TopObjects().size(), 3u);
  EXPECT_EQ(sorted(Selected()), sorted({first, second})) << "the undo added to the selection";

  fShell->actions().action(MIActionId::kRedo)->trigger();
  ASSERT_EQ(sorted(TopObjects()), sorted({first, other}));
  EXPECT_EQ(Selected(), std::vector<MIObject*>{}) << "the redo left the merged clip selected";
}

// A text clip made in the editor opens in the editor again on a double click; what is typed
// there becomes the clip's text.
TEST_F(MIApplicationRoadsTest, ADoubleClickOnATextClipOpensItsEditor) {
  auto write = [](const char* text, QString* shown) {
    return [text, shown](MITextController& editor) {
      auto* field = editor.findChild<QTextEdit*>(QStringLiteral("text"));
      ASSERT_NE(field, nullptr);
      if (shown != nullptr) *shown = field->toPlainText();
      field->setPlainText(QString::fromLatin1(text));
      editor.findChild<QPushButton*>(QStringLiteral("ok"))->click();
    };
  };
  WhenModalShows<MITextController>(write("Hello", nullptr));
  fShell->actions().action(MIActionId::kTextClip)->trigger();
  ASSERT_EQ(TopObjects().size(), 1u);
  MIObject* clip = TopObjects().front();
  auto* text = dynamic_cast<TVostTextClip*>(clip->WSObject());
  ASSERT_NE(text, nullptr);
  fController->clearSelection();

  QString shown;
  bool edited = false;
  WhenModalShows<MITextController>([&](MITextController& editor) {
    edited = true;
    write("World", &shown)(editor);
  });
  DoubleClick(OnTitle(clip, 20));
  ASSERT_TRUE(edited) << "the double click opened no editor";
  EXPECT_EQ(shown, QStringLiteral("Hello"));
  VostStyledText styled;
  ASSERT_TRUE(text->GetStyledText(styled));
  EXPECT_EQ(styled.text, "World");
  EXPECT_TRUE(fDocument->undo());
  ASSERT_TRUE(text->GetStyledText(styled));
  EXPECT_EQ(styled.text, "Hello");
}

// A video effect's settings open again from its title band and from Edit > Show Controls.
TEST_F(MIApplicationRoadsTest, AVideoEffectsControlsOpenFromADoubleClickAndFromShowControls) {
  vost_test::ScriptedEffectDialog dialog(
      {kVostEffectDialogConfirmed, kVostEffectDialogCancelled, kVostEffectDialogCancelled, kVostEffectDialogCancelled});
  VostSetEffectParameterDialog(&dialog);
  Choose("createVideoEffect:");
  ASSERT_EQ(dialog.creates, 1);
  ASSERT_EQ(TopObjects().size(), 1u);
  MIObject* effect = TopObjects().front();
  fController->clearSelection();

  DoubleClick(OnTitle(effect, 20));
  EXPECT_EQ(dialog.creates, 2) << "the double click in the title band opened no controls";
  ASSERT_EQ(Selected(), std::vector<MIObject*>{effect});
  Choose("viewControls:");
  EXPECT_EQ(dialog.creates, 3) << "Show Controls opened no controls";
}

// Two movies imported at one place overlap, and a cross fade joins their video clips. A
// double click where the transition shows opens its controls with a picture of each clip;
// what the dialog confirms becomes the transition's effect, and an undo takes it back.
// Video effects have no properties button: their title band and Show Controls open them.
TEST_F(MIApplicationRoadsTest, ADoubleClickOnAVideoTransitionOpensItsControls) {
  const std::string a = Movie("a.mov");
  const std::string b = Movie("b.mov");
  ASSERT_TRUE(fShell->importFiles({a}));
  ASSERT_TRUE(fShell->importFiles({b}));
  // Both land at one place; the second is dragged up, clear of the first, so the cross
  // fade shows in the gap between them.
  std::vector<MIObject*> clips;
  for (MIObject* object : TopObjects())
    if (object->WSObject()->GetType() == VostWSObjType::kVideoClip) clips.push_back(object);
  ASSERT_EQ(clips.size(), 2u);
  Drag(OnTitle(clips[1]), OnTitle(clips[1]) - QPoint(0, 100));
  ASSERT_NE(clips[1]->getVerticalPos(), clips[0]->getVerticalPos()) << "the drag did not move the clip up";
  MIObject* transition = TopObjectOfType(VostWSObjType::kTransition);
  ASSERT_NE(transition, nullptr) << "the overlapping movies made no transition";
  // The effect of the cross fade between the clips now (the working movie makes its
  // transitions anew as it lays the clips out).
  const auto effect = [this] {
    MIObject* object = TopObjectOfType(VostWSObjType::kTransition);
    auto* fade = object != nullptr ? dynamic_cast<TVideoXFadeEffect*>(object->WSObject()) : nullptr;
    return fade != nullptr ? GetEffectName(fade->GetEffectDesc()) : std::string("no transition");
  };
  const std::string before = effect();
  fController->clearSelection();
  const std::optional<QPoint> at = Visible(transition);
  ASSERT_TRUE(at) << "the transition shows nowhere in the window";

  vost_test::ScriptedEffectDialog dialog({kVostEffectDialogConfirmed});
  VostSetEffectParameterDialog(&dialog);
  DoubleClick(*at);
  ASSERT_EQ(dialog.creates, 1) << "the double click opened no controls";
  EXPECT_EQ(dialog.runs, 1u);
  EXPECT_EQ(dialog.previews.size(), 2u) << "the dialog did not show the two clips";
  EXPECT_NE(effect(), before) << "the confirmed effect was not applied";
  EXPECT_TRUE(fDocument->undo());
  EXPECT_EQ(effect(), before);
}

// Records, at each run of the effect dialog, whether the Viewer still showed its movie.
class ViewerWatchingEffectDialog final : public vost_test::ScriptedEffectDialog {
public:
  ViewerWatchingEffectDialog(const MIViewerController& viewer, std::vector<QTStatus> script)
      : ScriptedEffectDialog(std::move(script)), fViewer(viewer) {}
  QTStatus Run() override {
    viewerShowedMovie.push_back(fViewer.showsMovie());
    return ScriptedEffectDialog::Run();
  }
  std::vector<bool> viewerShowedMovie;

private:
  const MIViewerController& fViewer;
};

// The effect dialog has the Viewer let go of its movie while it runs; afterwards the Viewer
// shows the movie again, and comes up again when the user had hidden it.
TEST_F(MIApplicationRoadsTest, TheViewerLetsGoOfItsMovieDuringANewEffectsDialogAndShowsAgainAfter) {
  MIViewerController* viewer = fPalettes->viewer();
  ASSERT_NE(viewer, nullptr);
  viewer->show(false);
  ASSERT_TRUE(viewer->showsMovie());
  ViewerWatchingEffectDialog dialog(*viewer, {kVostEffectDialogConfirmed, kVostEffectDialogConfirmed});
  VostSetEffectParameterDialog(&dialog);
  Choose("createVideoEffect:");
  ASSERT_EQ(dialog.viewerShowedMovie.size(), 1u);
  EXPECT_FALSE(dialog.viewerShowedMovie[0]) << "the Viewer kept its movie during the dialog";
  EXPECT_TRUE(viewer->isVisible());
  EXPECT_TRUE(viewer->showsMovie()) << "the Viewer shows no movie after the dialog";

  viewer->hide();
  ASSERT_FALSE(viewer->isVisible());
  Choose("createVideoEffect:");
  ASSERT_EQ(dialog.viewerShowedMovie.size(), 2u);
  EXPECT_TRUE(viewer->isVisible()) << "the hidden Viewer did not come up again";
  EXPECT_TRUE(viewer->showsMovie());
}

// The Info palette shows the selected clip where it is now: after a nudge moved it, and
// after a drag of its title bar.
TEST_F(MIApplicationRoadsTest, TheInfoPaletteFollowsAMovedClip) {
  MIObject* clip = ImportTone();
  ASSERT_NE(clip, nullptr);
  MIInspectorController* info = fPalettes->inspector();
  ASSERT_NE(info, nullptr);
  info->show(false);
  Click(OnTitle(clip));
  ASSERT_EQ(Selected(), std::vector<MIObject*>{clip});
  QLabel* start = info->field("fAbsoluteSampleStartField");
  ASSERT_EQ(start->text(), QString::number(StartOf(clip)));

  fController->nudgeSelection(kMIRightArrowKey, 0);
  ASSERT_GT(StartOf(clip), 0);
  EXPECT_EQ(start->text(), QString::number(StartOf(clip))) << "after a nudge";

  const VostTime nudged = StartOf(clip);
  Send(QEvent::MouseButtonPress, OnTitle(clip), Qt::LeftButton);
  Send(QEvent::MouseMove, OnTitle(clip, 40), Qt::LeftButton);
  Send(QEvent::MouseMove, OnTitle(clip, 110), Qt::LeftButton);
  Send(QEvent::MouseButtonRelease, OnTitle(clip, 110), Qt::NoButton);
  ASSERT_NE(StartOf(clip), nudged);
  EXPECT_EQ(start->text(), QString::number(StartOf(clip))) << "after a drag";
}

// The Info palette shows the selected clip as a trim of either end by the mouse left it:
// a drag of the clip's bottom corner posts the change of frame like a move does.
TEST_F(MIApplicationRoadsTest, TheInfoPaletteFollowsATrimmedClip) {
  struct Road {
    const char* name;
    int corner;  // the zone pressed
    int dx;      // the drag, in pixels
  };
  MIInspectorController* info = fPalettes->inspector();
  ASSERT_NE(info, nullptr);
  info->show(false);
  const auto shown = [info](const char* field) { return info->field(field)->text().toStdString(); };
  const Road roads[] = {{"right end", kMIZoneBottomRightSquare, -60}, {"left end", kMIZoneBottomLeftSquare, 60}};
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    MIObject* clip = ImportTone();
    ASSERT_NE(clip, nullptr);
    Click(OnTitle(clip));
    ASSERT_EQ(Selected(), std::vector<MIObject*>{clip});
    const VostTime start = StartOf(clip);
    const VostTime end = EndOf(clip);
    ASSERT_EQ(shown("fSampleDurationField"), std::to_string(end - start));

    MIObjectRep* rep = fView->representationOf(clip);
    const MIPixelRect frame = rep->getTLCFrame();
    const MIPixelRect corner = rep->rectForZone(road.corner, {frame.x, frame.y});
    ASSERT_FALSE(corner.isEmpty());
    const QPoint from =
        fView->timelineToViewport({corner.x + corner.width / 2, corner.y + corner.height / 2}).toPoint();
    Drag(from, from + QPoint(road.dx, 0));
    ASSERT_EQ(TopObjects().back(), clip);
    ASSERT_LT(EndOf(clip) - StartOf(clip), end - start) << "the drag trimmed nothing";
    EXPECT_EQ(road.dx < 0 ? StartOf(clip) : EndOf(clip), road.dx < 0 ? start : end) << "the other end moved";
    EXPECT_EQ(shown("fAbsoluteSampleStartField"), std::to_string(StartOf(clip)));
    EXPECT_EQ(shown("fAbsoluteSampleEndField"), std::to_string(EndOf(clip)));
    EXPECT_EQ(shown("fSampleDurationField"), std::to_string(EndOf(clip) - StartOf(clip)));
    Choose("delete:");
  }
}

// While the horizontal zoom slider is held, the Overview outlines the zoom it would give
// and the timeline keeps its zoom; at the release the timeline takes it and the outline goes.
TEST_F(MIApplicationRoadsTest, HoldingTheZoomSliderPreviewsTheZoomInTheOverview) {
  MIOverviewController* overview = fPalettes->overview();
  ASSERT_NE(overview, nullptr);
  overview->show(false);
  auto* slider = fController->timelineWindow()->findChild<QSlider*>(QStringLiteral("fHZoomSlider"));
  ASSERT_NE(slider, nullptr);
  ASSERT_TRUE(slider->isVisible());
  const uint32_t zoom = fView->hZoomIndex();
  ASSERT_LT(static_cast<int>(zoom), slider->maximum()) << "no room to zoom in";
  ASSERT_EQ(overview->futureHZoomIndex(), -1);

  QStyleOptionSlider option;
  option.initFrom(slider);
  option.orientation = slider->orientation();
  option.minimum = slider->minimum();
  option.maximum = slider->maximum();
  option.sliderPosition = slider->sliderPosition();
  option.sliderValue = slider->value();
  option.upsideDown = slider->invertedAppearance();
  const QRect handle = slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider);
  ASSERT_FALSE(handle.isEmpty());
  const auto send = [slider](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QMouseEvent event(type, QPointF(at), slider->mapToGlobal(QPointF(at)), Qt::LeftButton, buttons, {});
    QApplication::sendEvent(slider, &event);
  };
  const QPoint grip = handle.center();
  send(QEvent::MouseButtonPress, grip, Qt::LeftButton);
  ASSERT_TRUE(slider->isSliderDown());
  send(QEvent::MouseMove, grip + QPoint(15, 0), Qt::LeftButton);
  send(QEvent::MouseMove, grip + QPoint(30, 0), Qt::LeftButton);
  const int held = slider->value();
  ASSERT_GT(held, static_cast<int>(zoom)) << "the drag did not move the slider";
  EXPECT_EQ(overview->futureHZoomIndex(), held) << "the Overview previews no zoom while the slider is held";
  EXPECT_EQ(fView->hZoomIndex(), zoom) << "the timeline zoomed before the release";

  send(QEvent::MouseButtonRelease, grip + QPoint(30, 0), Qt::NoButton);
  EXPECT_EQ(overview->futureHZoomIndex(), -1) << "the preview stayed after the release";
  EXPECT_EQ(overview->futureVZoomIndex(), -1);
  EXPECT_EQ(fView->hZoomIndex(), static_cast<uint32_t>(held));
}

// Every hook the shell must fill is filled once the application has started and a document
// window shows, and every port the interface model calls is answered by the application's
// own classes.
TEST_F(MIApplicationRoadsTest, EveryHookAndPortOfTheApplicationIsAnswered) {
  MIShellServices& services = fShell->shellServices();
  EXPECT_EQ(MIAppServices::Get(), static_cast<MIAppServices*>(&services));
  EXPECT_EQ(MIUiServices::Get(), static_cast<MIUiServices*>(&services));
  EXPECT_EQ(MIVideoUiServices::Get(), static_cast<MIVideoUiServices*>(&services));
  MIObject* clipboard = services.clipBoard();
  ASSERT_NE(clipboard, nullptr);
  EXPECT_EQ(NameOf(clipboard), "clipboard");
  EXPECT_EQ(clipboard->WSObject()->GetDoc(), nullptr);
  EXPECT_TRUE(clipboard->getChildren().empty());

  // The document window's parts reach the window's own host.
  MITimelineHost* host = fController->timelineHost();
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(fView->host(), host);
  EXPECT_EQ(fDocument->timelines(), std::vector<MITimelinePort*>{fView});

  const MIMenuActionHooks& menus = fShell->menuActions().hooks();
  const std::pair<const char*, bool> menuHooks[] = {
      {"currentDocument", bool(menus.currentDocument)},
      {"mainViewController", bool(menus.mainViewController)},
      {"documentWindowInFront", bool(menus.documentWindowInFront)},
      {"keyWindowIgnoresArrowKeys", bool(menus.keyWindowIgnoresArrowKeys)},
      {"isLooping", bool(menus.isLooping)},
      {"toggleLoop", bool(menus.toggleLoop)},
      {"stepPlayPosition", bool(menus.stepPlayPosition)},
      {"followPlaybar", bool(menus.followPlaybar)},
      {"toggleFollowPlaybar", bool(menus.toggleFollowPlaybar)},
      {"redrawAllMainWindows", bool(menus.redrawAllMainWindows)},
      {"modelChanged", bool(menus.modelChanged)},
      {"chooseMediaFiles", bool(menus.chooseMediaFiles)},
      {"showPreferences", bool(menus.showPreferences)},
      {"savePreferences", bool(menus.savePreferences)},
      {"showAboutPanel", bool(menus.showAboutPanel)},
      {"find", bool(menus.find)},
      {"findAgain", bool(menus.findAgain)},
      {"exportClip", bool(menus.exportClip)},
      {"exportRawAudio", bool(menus.exportRawAudio)},
      {"showDVCapture", bool(menus.showDVCapture)},
      {"showAudioRecording", bool(menus.showAudioRecording)},
      {"audioClipInspector", bool(menus.audioClipInspector)},
      {"saveDocument", bool(menus.saveDocument)},
      {"helpFilePath", bool(menus.helpFilePath)},
      {"pluginHost", bool(menus.pluginHost)},
  };
  for (const auto& [name, set] : menuHooks) EXPECT_TRUE(set) << "menu hook " << name;

  const MIActionRoutes& routes = MIShellApplication::instance()->routes();
  const std::pair<const char*, bool> routeHooks[] = {
      {"startPlaying", bool(routes.startPlaying)},
      {"stopPlaying", bool(routes.stopPlaying)},
      {"deleteSelection", bool(routes.deleteSelection)},
      {"nudgeSelection", bool(routes.nudgeSelection)},
      {"undoDocument", bool(routes.undoDocument)},
      {"redoDocument", bool(routes.redoDocument)},
      {"hasCurrentDocument", bool(routes.hasCurrentDocument)},
      {"closeAllDocumentsForQuit", bool(routes.closeAllDocumentsForQuit)},
      {"setShouldDisplayStartingPoint", bool(routes.setShouldDisplayStartingPoint)},
  };
  for (const auto& [name, set] : routeHooks) EXPECT_TRUE(set) << "route " << name;

  const MIStartupHooks& startup = fShell->hooks();
  EXPECT_NE(startup.dialogs, nullptr);
  EXPECT_NE(startup.progress, nullptr);
  EXPECT_NE(startup.services, nullptr);
  EXPECT_NE(startup.offlineDialogs, nullptr);
  EXPECT_NE(startup.viewFactory, nullptr);
  EXPECT_NE(startup.objectAccess, nullptr);
  EXPECT_NE(startup.tickListener, nullptr);
  EXPECT_TRUE(fShell->services().currentProjectFolderPath);
  EXPECT_EQ(fShell->services().GetCurrentProjectFolderPath(), fDocument->projectFolderPath());

  // The menus are the dispatcher of what has no window of its own.
  fShell->actions().validate();
  EXPECT_EQ(MICurrentCommandDispatchContext(), static_cast<MICommandDispatchContext*>(&fShell->menuActions()));
}

// The ruler drawn over a magenta canvas: all magenta when its painting draws nothing (the
// ruler paints opaquely, so a grab would keep whatever the canvas held).
bool RulerDrawsNothing(MIRuler& ruler) {
  QImage image(ruler.size(), QImage::Format_ARGB32);
  image.fill(Qt::magenta);
  ruler.render(&image, {}, {}, QWidget::DrawChildren);
  const QRgb canvas = QColor(Qt::magenta).rgba();
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) != canvas) return false;
  return true;
}

// The Debug menu turns the drawing of the timeline and of its ruler off and on again, and
// outlines the areas the timeline redraws.
TEST_F(MIApplicationRoadsTest, TheDebugMenuTurnsTheTimelinesDrawingOffAndOutlinesRedrawnAreas) {
  MIRuler* ruler = fController->timelineWindow()->ruler();
  ASSERT_NE(ruler, nullptr);
  ASSERT_FALSE(RulerDrawsNothing(*ruler));

  Choose("disableMainViewRedraw:");
  const bool disabled = MITopLevelContainerRep::mainViewRedrawDisabled();
  const bool rulerBlank = RulerDrawsNothing(*ruler);
  Choose("disableMainViewRedraw:");
  EXPECT_TRUE(disabled) << "Disable Main View Redraw left the timeline drawing";
  EXPECT_TRUE(rulerBlank) << "the ruler drew while the timeline's drawing was off";
  EXPECT_FALSE(MITopLevelContainerRep::mainViewRedrawDisabled());
  EXPECT_FALSE(RulerDrawsNothing(*ruler));

  ASSERT_FALSE(fView->drawRedrawRects());
  Choose("showRedrawRects:");
  EXPECT_TRUE(fView->drawRedrawRects());
  Choose("showRedrawRects:");
  EXPECT_FALSE(fView->drawRedrawRects());
}

// The clipboard's copies share their document's audio: they go when the document closes.
TEST_F(MIApplicationRoadsTest, ClosingTheDocumentEmptiesTheClipboardOfItsCopies) {
  ASSERT_NE(ImportTone(), nullptr);
  Choose("selectAll:");
  Choose("copy:");
  ASSERT_EQ(fShell->shellServices().clipBoard()->getChildren().size(), 1u);
  fShell->documents().closeDocumentNow();
  EXPECT_TRUE(fShell->shellServices().clipBoard()->getChildren().empty());
}

// A clip cut and the document saved and closed: the clipboard's copy lets go of the clip's
// sound before the close removes what nothing uses, so the package keeps no file of it.
TEST_F(MIApplicationRoadsTest, ACutClipSavedAndClosedLeavesNoFileInThePackage) {
  ASSERT_NE(ImportTone(), nullptr);
  const std::string package = fDocument->fileName();
  const auto soundFiles = [&package] {
    int count = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(package))
      count += entry.path().filename().string().find("mtgaudiochunk") != std::string::npos ? 1 : 0;
    return count;
  };
  Choose("selectAll:");
  Choose("cut:");
  ASSERT_EQ(fShell->shellServices().clipBoard()->getChildren().size(), 1u);
  ASSERT_TRUE(TopObjects().empty());
  ASSERT_TRUE(fShell->documents().saveDocument());
  ASSERT_GT(soundFiles(), 0);
  fShell->documents().closeDocumentNow();
  EXPECT_TRUE(fShell->shellServices().clipBoard()->getChildren().empty());
  EXPECT_EQ(soundFiles(), 0);
}

}  // namespace

namespace {

// The audio processors of the document, depth first.
std::vector<MIObject*> ProcessorsIn(MIObject* root) {
  std::vector<MIObject*> found;
  for (const auto& child : root->getChildren()) {
    if (child->WSObject()->GetType() == VostWSObjType::kAudioProcessor) found.push_back(child.get());
    const std::vector<MIObject*> deeper = ProcessorsIn(child.get());
    found.insert(found.end(), deeper.begin(), deeper.end());
  }
  return found;
}

}  // namespace

// Every control of an effect's editor changes what is saved with the document, so each one
// marks the document edited (Close then asks), whatever document is current: the noise
// reduction's own editor (its switches and its preset menu's arrow keys included) and the
// generic one, opened from the processor in the timeline.
TEST_F(MIApplicationRoadsTest, EveryEffectEditorControlMarksItsDocumentEdited) {
  MIObject* clip = ImportTone();
  ASSERT_NE(clip, nullptr);
  QMenu* effects = fShell->actions().menu(MIActionId::kProcessorMenu);
  ASSERT_NE(effects, nullptr);
  const auto addEffect = [&](const QString& title) -> MIObject* {
    fController->clearSelection();
    fController->addObjectToSelection(fView->representationOf(clip));
    fShell->actions().validate();
    for (QAction* effect : effects->actions()) {
      if (effect->text() != title) continue;
      const std::vector<MIObject*> before = ProcessorsIn(fDocument->topLevelContainer());
      effect->trigger();
      for (MIObject* processor : ProcessorsIn(fDocument->topLevelContainer()))
        if (std::find(before.begin(), before.end(), processor) == before.end()) return processor;
    }
    return nullptr;
  };
  const auto openEditor = [&](MIObject* processor) -> QWidget* {
    fView->createChildrenRepresentationsRecursivelyInSelf();
    auto* rep = dynamic_cast<MIProcessorRep*>(fView->representationOf(processor));
    if (rep == nullptr) return nullptr;
    rep->showProperties();
    return rep->ruroVudoriView() != nullptr ? QUEXPluginView::FromHandle(rep->ruroVudoriView()) : nullptr;
  };
  const auto clean = [&] {
    fDocument->updateDocumentChangeCount(MIUndoRunner::kChangeCleared);
    ASSERT_FALSE(fDocument->isDocumentEdited());
  };

  MIObject* zeptor = addEffect(QStringLiteral("Zeptor Pro"));
  ASSERT_NE(zeptor, nullptr);
  auto* zeptorView = dynamic_cast<ZeptorProView*>(openEditor(zeptor));
  ASSERT_NE(zeptorView, nullptr);
  ZeptorProViewController& z = *zeptorView->viewController;
  for (QCheckBox* box : {z.OnOffButtonPop, z.OnOffButtonRumble, z.OnOffButtonHum, z.OnOffButtonNoise,
                         z.OnOffButtonEnhancement, z.BypassButton}) {
    SCOPED_TRACE(z.ParamIndexOf(box));
    clean();
    // Clicked (Space is the application's Play key).
    box->click();
    EXPECT_TRUE(fDocument->isDocumentEdited());
    box->click();
  }
  {
    SCOPED_TRACE("slider");
    clean();
    QTest::keyClick(z.SliderNoiseThreshold, Qt::Key_End);
    EXPECT_TRUE(fDocument->isDocumentEdited());
  }
  for (QComboBox* popup : {z.PopupNoiseSignature, z.PresetButton}) {
    SCOPED_TRACE(popup->objectName().toStdString());
    clean();
    QTest::keyClick(popup, popup->currentIndex() + 1 < popup->count() ? Qt::Key_Down : Qt::Key_Up);
    EXPECT_TRUE(fDocument->isDocumentEdited());
  }

  // The generic editor: an effect without one of its own.
  MIObject* other = nullptr;
  for (QAction* effect : effects->actions()) {
    if (effect->text().startsWith(QStringLiteral("Zeptor")) || effect->text().isEmpty()) continue;
    other = addEffect(effect->text());
    if (other != nullptr) break;
  }
  ASSERT_NE(other, nullptr);
  QWidget* generic = openEditor(other);
  ASSERT_NE(generic, nullptr);
  const auto child = [&](const char* name) { return generic->findChild<QWidget*>(QString::fromLatin1(name)); };
  for (const char* field : {"value0", "min0", "max0"}) {
    SCOPED_TRACE(field);
    auto* edit = qobject_cast<QLineEdit*>(child(field));
    ASSERT_NE(edit, nullptr);
    clean();
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, edit->text() == QStringLiteral("0") ? QStringLiteral("0.5") : QStringLiteral("0"));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_TRUE(fDocument->isDocumentEdited());
  }
  for (const char* button : {"link0", "bypass"}) {
    SCOPED_TRACE(button);
    auto* b = qobject_cast<QAbstractButton*>(child(button));
    ASSERT_NE(b, nullptr);
    clean();
    b->click();
    EXPECT_TRUE(fDocument->isDocumentEdited());
  }
  {
    SCOPED_TRACE("slider0");
    auto* slider = qobject_cast<QAbstractSlider*>(child("slider0"));
    ASSERT_NE(slider, nullptr);
    clean();
    QTest::keyClick(slider, slider->value() == slider->maximum() ? Qt::Key_Home : Qt::Key_End);
    EXPECT_TRUE(fDocument->isDocumentEdited());
  }
  {
    SCOPED_TRACE("presets");
    auto* presets = qobject_cast<QComboBox*>(child("presets"));
    ASSERT_NE(presets, nullptr);
    clean();
    QTest::keyClick(presets, presets->currentIndex() > 0 ? Qt::Key_Up : Qt::Key_Down);
    EXPECT_TRUE(fDocument->isDocumentEdited());
  }
}

// No menu the menu bar offers, nor any submenu it offers, is an empty list once the
// application is up with a document open.
TEST_F(MIApplicationRoadsTest, NoMenuOfTheMenuBarIsEmpty) {
  QMenuBar bar;
  fShell->actions().fillMenuBar(bar);
  fShell->actions().validate();
  std::vector<std::pair<QMenu*, QString>> open;
  for (QAction* top : bar.actions())
    if (top->menu() != nullptr && top->isVisible()) open.push_back({top->menu(), top->text()});
  ASSERT_FALSE(open.empty());
  while (!open.empty()) {
    auto [menu, path] = open.back();
    open.pop_back();
    EXPECT_FALSE(menu->actions().isEmpty()) << path.toStdString();
    for (QAction* item : menu->actions())
      if (item->menu() != nullptr && item->isVisible()) open.push_back({item->menu(), path + " > " + item->text()});
  }
}
