// What a person sees after an edit, walked through the real application (the shell, its
// menus, the document and its timeline window, offscreen, the real engine on the null audio
// device): a container, video effect or audio effect made around selected clips shows its
// own title band above them and answers the mouse there; a collapsed group hides what it
// holds; several imported files are laid out as the stacking preference says; the cross
// fade between two overlapping movies shows on the timeline and can be chosen.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "MIApplicationShellTestSupport.h"
#include "Source/MI/Dialogs/MIChooseStackingDlgController.h"
#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Model/MIPorts.h"
#include "Source/MI/Model/MIPreferences.h"
#include "Source/MI/Model/MIWSSelection.h"
#include "Source/MI/Shell/MIMenuActions.h"
#include "Source/MI/Timeline/MIImageController.h"
#include "Source/MI/Timeline/MIObjectRep.h"
#include "Source/Vost/TVostWSObj.h"
#include "Source/Vost/VostEffectParameterDialog.h"
#include "support/NoiseWave.h"
#include "support/ScriptedEffectDialog.h"

namespace {

class MIEditsShowTest : public mi_app_test::MIApplicationWindowTest {
protected:
  void SetUp() override {
    fStackingBefore = MIPreferences::sharedPrefs().stackingMethod();
    MIApplicationWindowTest::SetUp();
  }
  void TearDown() override {
    VostSetEffectParameterDialog(nullptr);
    MIPreferences::sharedPrefs().setStackingMethod(fStackingBefore);
    MIApplicationWindowTest::TearDown();
  }

  std::string ToneFile(const std::string& name) {
    const std::string path = fFolder.File(name);
    EXPECT_TRUE(WriteNoiseWaveFile(path, 48000, 11));
    return path;
  }
  // A three-second Motion JPEG movie without sound, written by ffmpeg.
  std::string MovieFile(const std::string& name) {
    const std::string path = fFolder.File(name);
    const std::string command = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=d=3:s=160x120:r=25 -c:v mjpeg '" +
                                path + "' </dev/null >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return path;
  }
  void MovePlayBar(VostTime t) {
    fController->player().seek(t);
    fController->updatePlayBar();
  }
  // A second of noise imported as one clip with the play bar at `t`.
  MIObject* ToneAt(const std::string& name, VostTime t) {
    MovePlayBar(t);
    if (!fShell->importFiles({ToneFile(name)})) return nullptr;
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
  void SelectOnly(const std::vector<MIObject*>& objects) {
    fController->clearSelection();
    for (MIObject* object : objects) object->addToSelections();
  }

  QAction* Item(const char* action) const { return fShell->menuActions().item(QString::fromLatin1(action)); }
  bool Enabled(const char* action) {
    fShell->actions().validate();
    return Item(action) != nullptr && Item(action)->isEnabled();
  }
  void Choose(const char* action) {
    ASSERT_NE(Item(action), nullptr) << "no menu item runs " << action;
    ASSERT_TRUE(Enabled(action)) << action << " is disabled";
    Item(action)->trigger();
  }

  void Send(QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QMouseEvent event(type, QPointF(at), fView->viewport()->mapToGlobal(QPointF(at)), Qt::LeftButton, buttons, {});
    QApplication::sendEvent(fView->viewport(), &event);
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

  MIPixelRect FrameOf(const MIObject* object) const {
    const MIObjectRep* rep = fView->representationOf(object);
    return rep != nullptr ? rep->getTLCFrame() : MIPixelRect{};
  }
  // A point of the object's title bar, `dx` pixels from its left edge.
  QPoint OnTitleBar(const MIObject* object, double dx) const {
    const MIPixelRect f = FrameOf(object);
    return fView->timelineToViewport({f.x + dx, f.maxY() - 5}).toPoint();
  }
  // The view as the window shows it.
  QImage Shown() {
    fView->viewport()->repaint();
    return fView->viewport()->grab().toImage();
  }
  static VostTime StartOf(const MIObject* object) { return object->WSObject()->GetAbsoluteStartTime(); }

  int32_t fStackingBefore = kMIStackingAsk;
};

// Two clips selected, then New Container, Create Video Effect or an effect of the Audio >
// Effect menu: the new container holds both clips, which stay where they were, and its own
// title band shows above theirs (its colour, not a clip's, where the right end of its band
// meets the later clip), a click there selects it, and a double click there opens the
// effect's controls. Undo takes it away again.
TEST_F(MIEditsShowTest, ANewContainerAroundSelectedClipsShowsItsTitleBandAboveThemAndAnswersTheMouseThere) {
  MIObject* a = ToneAt("a.wav", 0);
  MIObject* b = ToneAt("b.wav", 96000);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  const MIPixelRect aBefore = FrameOf(a);
  const MIPixelRect bBefore = FrameOf(b);
  QMenu* effects = fShell->actions().menu(MIActionId::kProcessorMenu);
  ASSERT_NE(effects, nullptr);
  ASSERT_FALSE(effects->actions().isEmpty());

  vost_test::ScriptedEffectDialog dialog({kVostEffectDialogConfirmed, kVostEffectDialogCancelled});
  VostSetEffectParameterDialog(&dialog);
  enum class Opens { nothing, effectDialog, processorPanel };
  const struct {
    const char* name;
    std::function<void()> make;
    Opens doubleClick;
  } roads[] = {
      {"New Container", [this] { Choose("createNewContainer:"); }, Opens::nothing},
      {"Create Video Effect", [this] { Choose("createVideoEffect:"); }, Opens::effectDialog},
      {"Audio > Effect",
       [this, effects] {
         fShell->actions().validate();
         QAction* first = effects->actions().front();
         ASSERT_TRUE(first->isEnabled());
         first->trigger();
       },
       Opens::processorPanel},
  };
  for (const auto& road : roads) {
    SCOPED_TRACE(road.name);
    SelectOnly({a, b});
    road.make();
    MIObject* made = a->parentObject();
    ASSERT_NE(made, fDocument->topLevelContainer()) << "nothing was made around the clips";
    ASSERT_EQ(b->parentObject(), made);
    EXPECT_EQ(FrameOf(a), aBefore) << "the clip moved";
    EXPECT_EQ(FrameOf(b), bBefore) << "the clip moved";

    const MIObjectRep* rep = fView->representationOf(made);
    ASSERT_NE(rep, nullptr);
    const MIPixelRect f = FrameOf(made);
    EXPECT_GE(f.maxY(), std::max(aBefore.maxY(), bBefore.maxY()) + rep->titleHeight())
        << "the new container's title band lies under its clips' own";
    // Over the later clip, the new title band (under its bar) shows the container's colour
    // and none of a clip's.
    const QImage shown = Shown();
    std::vector<QRgb> clipColours;
    for (MIRepState state : {MIRepState::Bright, MIRepState::Dim, MIRepState::Negative})
      clipColours.push_back(MIMainImageController().representationColor(MIRepKind::AudioClip, state).rgb());
    long ownColour = 0;
    long clipColour = 0;
    for (double y = f.maxY() - rep->titleHeight() + 1.5; y < f.maxY() - rep->titleBarHeight(); y += 1)
      for (double x = bBefore.x + 0.5; x < bBefore.maxX(); x += 1) {
        const QPoint at = fView->timelineToViewport({x, y}).toPoint();
        ASSERT_TRUE(shown.rect().contains(at));
        ownColour += shown.pixel(at) == rep->backgroundColor().rgb() ? 1 : 0;
        clipColour += std::find(clipColours.begin(), clipColours.end(), shown.pixel(at)) != clipColours.end() ? 1 : 0;
      }
    EXPECT_GT(ownColour, 0) << "the container's colour does not show in its title band";
    EXPECT_EQ(clipColour, 0) << "a clip shows where the container's title band should";

    fController->clearSelection();
    Click(OnTitleBar(made, 10));
    EXPECT_EQ(Selected(), std::vector<MIObject*>{made}) << "a click on the new title band did not reach it";

    const int dialogsBefore = dialog.creates;
    DoubleClick(OnTitleBar(made, 10));
    QApplication::processEvents();
    if (road.doubleClick == Opens::effectDialog)
      EXPECT_EQ(dialog.creates, dialogsBefore + 1) << "the double click opened no controls";
    if (road.doubleClick == Opens::processorPanel) {
      QWidget* panel = nullptr;
      for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "processorPanel" && w->isVisible()) panel = w;
      ASSERT_NE(panel, nullptr) << "the double click opened no effect editor";
      panel->close();
    }

    ASSERT_TRUE(fDocument->undo());
    ASSERT_EQ(a->parentObject(), fDocument->topLevelContainer());
    ASSERT_EQ(b->parentObject(), fDocument->topLevelContainer());
  }
}

// A group of two clips, collapsed with Arrange > Collapse: only its title band shows; no
// pixel of its clips' colours is left where they lie, and a click there does not reach them.
TEST_F(MIEditsShowTest, ACollapsedGroupShowsNoneOfTheClipsItHolds) {
  MIObject* a = ToneAt("a.wav", 0);
  MIObject* b = ToneAt("b.wav", 96000);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  SelectOnly({a, b});
  Choose("createNewContainer:");
  MIObject* group = a->parentObject();
  ASSERT_NE(group, fDocument->topLevelContainer());
  SelectOnly({group});
  Choose("collapse:");
  ASSERT_TRUE(group->isCollapsed());

  const MIImageController& images = MIMainImageController();
  std::vector<QRgb> clipColours;
  for (MIRepState state : {MIRepState::Bright, MIRepState::Dim, MIRepState::Negative})
    clipColours.push_back(images.representationColor(MIRepKind::AudioClip, state).rgb());
  const QImage shown = Shown();
  const MIPixelRect band = FrameOf(group);
  long looked = 0;
  long clipPixels = 0;
  for (const MIObject* clip : {a, b}) {
    const MIPixelRect f = FrameOf(clip);
    for (double y = f.y + 0.5; y < f.maxY(); y += 1)
      for (double x = f.x + 0.5; x < f.maxX(); x += 1) {
        if (x >= band.x && x < band.maxX() && y >= band.y && y < band.maxY()) continue;
        const QPoint at = fView->timelineToViewport({x, y}).toPoint();
        if (!shown.rect().contains(at)) continue;
        ++looked;
        if (std::find(clipColours.begin(), clipColours.end(), shown.pixel(at)) != clipColours.end()) ++clipPixels;
        EXPECT_NE(fView->hitTestForMIObject({x, y}), fView->representationOf(clip));
      }
  }
  ASSERT_GT(looked, 100) << "the clips' places are out of the window";
  EXPECT_EQ(clipPixels, 0) << "the collapsed group still shows its clips";
}

// Three files imported together (the command line's road, as a drop's and Add Media Files'):
// stacked one above the other from the last to the first, placed one after the other in
// time, or as the stacking dialog answers when the preference asks; Cancel there imports
// nothing.
TEST_F(MIEditsShowTest, SeveralImportedFilesAreLaidOutAsTheStackingPreferenceSays) {
  const std::vector<std::string> files = {ToneFile("one.wav"), ToneFile("two.wav"), ToneFile("three.wav")};
  MovePlayBar(48000);
  const MIPoint first = fView->newObjectLocation();
  const MIVPos step = kDefaultClipRepresentationHeight + kBetweenClipsHeight;
  struct Place {
    VostTime start;
    MIVPos vpos;
  };
  const std::vector<Place> stacked = {{first.time, first.vpos + 2 * step}, {first.time, first.vpos + step},
                                      {first.time, first.vpos}};
  const std::vector<Place> inTime = {{first.time, first.vpos},
                                     {first.time + 48000, first.vpos},
                                     {first.time + 96000, first.vpos}};
  const struct {
    const char* name;
    int preference;
    QPushButton* (MIChooseStackingDlgController::*answer)() const;
    std::vector<Place> places;  // of the first, second and third file; none when cancelled
  } rows[] = {
      {"vertical", kMIStackingVertical, nullptr, stacked},
      {"horizontal", kMIStackingHorizontal, nullptr, inTime},
      {"ask, answered horizontal", kMIStackingAsk, &MIChooseStackingDlgController::horizontalButton, inTime},
      {"ask, answered vertical", kMIStackingAsk, &MIChooseStackingDlgController::verticalButton, stacked},
      {"ask, cancelled", kMIStackingAsk, &MIChooseStackingDlgController::cancelButton, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    MIPreferences::sharedPrefs().setStackingMethod(row.preference);
    bool asked = false;
    if (row.answer != nullptr)
      WhenModalShows<QDialog>([&](QDialog& shown) {
        asked = true;
        auto& choice = dynamic_cast<MIChooseStackingDlgController&>(shown);
        QTest::mouseClick((choice.*row.answer)(), Qt::LeftButton);
      });
    const bool imported = fShell->importFiles(files);
    EXPECT_EQ(asked, row.answer != nullptr);
    if (row.places.empty()) {
      EXPECT_FALSE(imported);
      EXPECT_TRUE(TopObjects().empty());
      continue;
    }
    ASSERT_TRUE(imported);
    const std::vector<MIObject*> clips = TopObjects();
    ASSERT_EQ(clips.size(), 3u);
    for (const MIObject* clip : clips) {
      const std::string name = clip->WSObject()->GetName();
      const size_t file = name.find("one") != std::string::npos   ? 0
                          : name.find("two") != std::string::npos ? 1
                                                                  : 2;
      SCOPED_TRACE(name);
      EXPECT_EQ(StartOf(clip), row.places[file].start);
      EXPECT_EQ(clip->getVerticalPos(), row.places[file].vpos);
    }
    ASSERT_TRUE(fDocument->undo());
    ASSERT_TRUE(TopObjects().empty());
  }
}

// Two movies imported at one place overlap, and the working movie joins them with a cross
// fade. The cross fade shows on the timeline where a click reaches it; chosen, it enables
// Video > Video Transitions..., whose dialog applies to it.
TEST_F(MIEditsShowTest, TheCrossFadeOfTwoMoviesImportedAtOnePlaceShowsAndCanBeChosen) {
  MovePlayBar(0);
  ASSERT_TRUE(fShell->importFiles({MovieFile("a.mov")}));
  ASSERT_TRUE(fShell->importFiles({MovieFile("b.mov")}));
  std::vector<MIObject*> clips;
  MIObject* fade = nullptr;
  for (MIObject* object : TopObjects()) {
    if (object->WSObject()->GetType() == VostWSObjType::kVideoClip) clips.push_back(object);
    if (object->WSObject()->GetType() == VostWSObjType::kTransition) fade = object;
  }
  ASSERT_EQ(clips.size(), 2u);
  ASSERT_EQ(clips[0]->getVerticalPos(), clips[1]->getVerticalPos()) << "the movies did not land at one place";
  ASSERT_NE(fade, nullptr) << "the overlapping movies have no transition on the timeline";

  fController->clearSelection();
  ASSERT_NE(fView->representationOf(fade), nullptr);
  const MIPixelRect f = FrameOf(fade);
  const MIPixelPoint middle{f.x + 5, f.y + 0.5 * f.height};
  ASSERT_EQ(fView->hitTestForMIObject(middle), fView->representationOf(fade))
      << "a click on the cross fade does not reach it";
  const QPoint at = fView->timelineToViewport(middle).toPoint();
  ASSERT_TRUE(fView->viewport()->rect().contains(at));
  // Translucent red over the workspace.
  const QColor seen = Shown().pixelColor(at);
  EXPECT_GT(seen.red(), seen.green() + 40) << "the cross fade's colour does not show";
  Click(at);
  EXPECT_EQ(Selected(), std::vector<MIObject*>{fade});
  vost_test::ScriptedEffectDialog dialog({kVostEffectDialogConfirmed});
  VostSetEffectParameterDialog(&dialog);
  Choose("configureTransition:");
  EXPECT_EQ(dialog.runs, 1u) << "Video Transitions... opened no dialog";
}

}  // namespace
