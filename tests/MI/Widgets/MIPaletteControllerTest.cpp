// The palette framework with real tool windows (offscreen): menu titles and validation, the
// Tab key commands, the lay-out on the real screen, and what reaches the settings file.

#include "Source/MI/Palettes/MIPaletteController.h"

#include <QAction>
#include <QLabel>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include "Source/MI/Palettes/MIScreenGeometry.h"
#include "Source/MI/Shell/MIActionRegistry.h"
#include "Source/MI/Shell/MIShellApplication.h"
#include "Source/MI/Shell/MIUserDefaults.h"
#include "support/TestFolder.h"

namespace {

// A palette of the framework, as the playback palette declares itself.
class TestPalette : public MIDivirizPalette {
public:
  // The key names the saved visible flag and the nib name the saved window frame, as the tests
  // read both back from the settings. The factory flag is the visibility used while nothing is
  // stored under the key.
  TestPalette(MIPaletteController& c, std::string key, std::string nib, int tag, QString name, bool factory,
              QSize size = QSize(200, 80))
      : MIDivirizPalette(c), fKey(std::move(key)), fNib(std::move(nib)), fTag(tag), fName(std::move(name)),
        fFactory(factory), fSize(size) {}
  std::string visibleDefaultName() const override { return fKey; }
  bool factoryVisibleDefault() const override { return fFactory; }
  std::string nibName() const override { return fNib; }
  int menuTag() const override { return fTag; }
  QString menuName() const override { return fName; }
  // Counts the calls of buildWindow, so that a test can prove a window was never made.
  int loads = 0;

protected:
  QWidget* buildWindow() override {
    ++loads;
    auto* w = new QLabel(fName);
    w->setFixedSize(fSize);
    return w;
  }

private:
  std::string fKey, fNib;
  int fTag;
  QString fName;
  bool fFactory;
  QSize fSize;
};

// The folder must be declared before the settings, whose file path comes from it. The controller
// is a local of each test, so it goes before the registry and the settings it was given.
class MIPaletteControllerTest : public ::testing::Test {
protected:
  // QApplication keeps a reference to argc and the argv pointer for its whole life, hence the
  // statics.
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "MIWidgetsTests";
    static char* argv[] = {name, nullptr};
    // Qt allows one application object; if another suite or main made it, sApp stays null and
    // TearDownTestSuite destroys nothing.
    if (QApplication::instance() == nullptr) sApp = std::make_unique<MIShellApplication>(argc, argv);
  }
  static void TearDownTestSuite() { sApp.reset(); }

  // The closure reads fHasDocument at each call, so a test may change the flag after the
  // controller is made; the items follow at the next validate.
  std::unique_ptr<MIPaletteController> makeController() {
    return std::make_unique<MIPaletteController>(*fDefaults, &fActions, [this] { return fHasDocument; });
  }
  // The old object goes first. A plain assignment would build the new one on the same file while
  // the old one still lived. A controller made on the old settings must be gone before this call.
  void reopenDefaults() {
    fDefaults.reset();
    fDefaults = std::make_unique<MIUserDefaults>(QString::fromStdString(fFolder.File("defaults.conf")));
  }

  static inline std::unique_ptr<MIShellApplication> sApp;
  TestFolder fFolder{"palettes"};
  std::unique_ptr<MIUserDefaults> fDefaults =
      std::make_unique<MIUserDefaults>(QString::fromStdString(fFolder.File("defaults.conf")));
  MIActionRegistry fActions;
  bool fHasDocument = false;
};

TEST_F(MIPaletteControllerTest, ItemReadsShowThenHideAndIsDisabledWithoutADocument) {
  auto controller = makeController();
  auto* playback = controller->addPalette<TestPalette>("PlayStopPauseVisible", "PlayStopPause", 69, "Playback", true);
  QAction* item = fActions.action(QString::fromLatin1(MIActionId::kShowPlayback));
  ASSERT_EQ(playback->menuItem(), item);
  EXPECT_EQ(item->text(), "Show Playback");
  fActions.validate();
  EXPECT_FALSE(item->isEnabled());
  EXPECT_FALSE(fActions.action(QString::fromLatin1(MIActionId::kArrangePalettes))->isEnabled());

  fHasDocument = true;
  fActions.validate();
  ASSERT_TRUE(item->isEnabled());
  item->trigger();
  EXPECT_TRUE(playback->isVisible());
  EXPECT_EQ(item->text(), "Hide Playback");
  // The close box hides the window and the item follows.
  playback->window()->close();
  EXPECT_FALSE(playback->isVisible());
  EXPECT_EQ(item->text(), "Show Playback");
  item->trigger();
  item->trigger();
  EXPECT_EQ(item->text(), "Show Playback");
}

TEST_F(MIPaletteControllerTest, TabHidesEveryPaletteAndTabShowsExactlyThoseAgain) {
  fHasDocument = true;
  auto controller = makeController();
  auto* a = controller->addPalette<TestPalette>("A Visible", "A", 69, "Playback", true);
  auto* b = controller->addPalette<TestPalette>("B Visible", "B", 65, "Time", true);
  auto* c = controller->addPalette<TestPalette>("C Visible", "C", 66, "Mixer", false);
  controller->showAllPalettes();
  ASSERT_TRUE(a->isVisible() && b->isVisible());
  ASSERT_FALSE(c->isVisible());
  // Shown and hidden once, c has a window but is not on screen when Tab is pressed, so the second
  // Tab must leave it hidden.
  c->show();
  c->hide();

  ASSERT_TRUE(sApp != nullptr || MIShellApplication::instance() != nullptr);
  MIShellApplication* app = MIShellApplication::instance();
  ASSERT_NE(app, nullptr);
  EXPECT_TRUE(app->doKeyCommand(QStringLiteral("\t"), 0));
  EXPECT_FALSE(a->isVisible() || b->isVisible() || c->isVisible());
  EXPECT_TRUE(app->doKeyCommand(QStringLiteral("\t"), 0));
  EXPECT_TRUE(a->isVisible() && b->isVisible());
  EXPECT_FALSE(c->isVisible());

  // Shift-Tab (and Alt-Tab) shows all and arranges them from the top right.
  a->setWindowFrame({0, 0, 200, 80});
  // Palette a was just put at the origin, so only a new lay-out can bring it to the corner
  // measured below.
  EXPECT_TRUE(app->doKeyCommand(QStringLiteral("\t"), 0x20000));
  // Qt counts y downwards; in the converted rectangle it grows upwards, so y + height is the top
  // edge.
  const NSRect visible = MIScreenGeometry::toYUp(QGuiApplication::primaryScreen()->availableGeometry());
  const NSRect frame = a->windowFrame();
  // A margin of 4 stays free at the right and the top: a 200 by 80 frame on an 800 by 600 screen
  // at the origin lands at x 596, y 516.
  EXPECT_EQ(frame.x + frame.width, visible.x + visible.width - 4);
  EXPECT_EQ(frame.y + frame.height, visible.y + visible.height - 4);
  // Alt-Tab likewise, after the palettes were hidden together.
  EXPECT_TRUE(app->doKeyCommand(QStringLiteral("\t"), 0));
  EXPECT_FALSE(a->isVisible());
  a->setWindowFrame({0, 0, 200, 80});
  EXPECT_TRUE(app->doKeyCommand(QStringLiteral("\t"), 0x80000));
  EXPECT_TRUE(a->isVisible() && b->isVisible());
  EXPECT_EQ(a->windowFrame(), frame);
  // The key handler goes with the controller: the same Tab is now refused.
  controller.reset();
  EXPECT_FALSE(app->doKeyCommand(QStringLiteral("\t"), 0));
}

TEST_F(MIPaletteControllerTest, FirstLaunchColumnsAndQuitWhileHiddenByTabSavesThemVisible) {
  fHasDocument = true;
  {
    auto controller = makeController();
    auto* a = controller->addPalette<TestPalette>("A Visible", "A", 69, "Playback", true, QSize(200, 300));
    auto* b = controller->addPalette<TestPalette>("B Visible", "B", 65, "Time", true, QSize(150, 200));
    auto* never = controller->addPalette<TestPalette>("N Visible", "N", 0, "", false);
    EXPECT_TRUE(controller->registry().shouldRepositionAllPalettes());
    controller->showAllPalettes();
    const NSRect visible = MIScreenGeometry::toYUp(QGuiApplication::primaryScreen()->availableGeometry());
    const NSRect fa = a->windowFrame();
    const NSRect fb = b->windowFrame();
    // Frames include the window borders the platform adds once a window shows.
    EXPECT_GE(fa.width, 200);
    EXPECT_EQ(fa.x + fa.width, visible.x + visible.width - 4);
    EXPECT_EQ(fa.y + fa.height, visible.y + visible.height - 4);
    // The second palette hangs below the first, right edges aligned and 4 apart. Without borders
    // on an 800 by 600 screen, a lies at x 596, y 296 and b at x 646, y 92, its top at 292.
    EXPECT_EQ(fb.x + fb.width, fa.x + fa.width);
    EXPECT_EQ(fb.y + fb.height, fa.y - 4);
    (void)never;
    // Hidden as by Tab, the palettes still count as visible when the program quits, so true is
    // written for both.
    controller->toggleShowHideAllPalettes();
    ASSERT_FALSE(a->isVisible());
    controller->applicationWillTerminate();
  }
  reopenDefaults();
  EXPECT_EQ(std::get<std::string>(*fDefaults->read(kMIFirstLaunchKey, MIDefaultKind::kString)), "NO");
  EXPECT_TRUE(std::get<bool>(*fDefaults->read("A Visible", MIDefaultKind::kBool)));
  EXPECT_TRUE(std::get<bool>(*fDefaults->read("B Visible", MIDefaultKind::kBool)));
  EXPECT_TRUE(fDefaults->isStored(MIWindowFrameKey("A")));

  // The next launch: the palettes come back where they were, without a new lay-out.
  auto controller = makeController();
  auto* a = controller->addPalette<TestPalette>("A Visible", "A", 69, "Playback", true, QSize(200, 300));
  EXPECT_FALSE(controller->registry().shouldRepositionAllPalettes());
  // A palette stored as visible waits in this list until showAllPalettes.
  EXPECT_EQ(controller->registry().hiddenPalettes().size(), 1u);
  const NSRect saved = *MISavedFrameFromString(std::get<std::string>(*fDefaults->read(MIWindowFrameKey("A"), MIDefaultKind::kString)));
  controller->showAllPalettes();
  EXPECT_EQ(a->windowFrame(), saved);
}

// The settings of an earlier run are written by hand. The stored flag is true while the factory
// value is false, so a palette that saved its own state would be noticed.
TEST_F(MIPaletteControllerTest, APaletteNeverLoadedWritesNothing) {
  fDefaults->write(kMIFirstLaunchKey, std::string("NO"));
  fDefaults->write(MIWindowFrameKey("Quiet"), std::string("10 10 100 50 0 0 800 600 "));
  fDefaults->write("Quiet Visible", true);
  {
    auto controller = makeController();
    auto* quiet = controller->addPalette<TestPalette>("Quiet Visible", "Quiet", 0, "", false);
    // Its saved frame is on screen, so its window was never made.
    EXPECT_EQ(quiet->loads, 0);
    EXPECT_FALSE(controller->registry().shouldRepositionAllPalettes());
    controller->applicationWillTerminate();
    EXPECT_EQ(quiet->loads, 0);
  }
  // Read back from the file, the frame text must be unchanged down to its trailing space, and the
  // flag must still be true.
  reopenDefaults();
  EXPECT_EQ(std::get<std::string>(*fDefaults->read(MIWindowFrameKey("Quiet"), MIDefaultKind::kString)),
            "10 10 100 50 0 0 800 600 ");
  EXPECT_TRUE(std::get<bool>(*fDefaults->read("Quiet Visible", MIDefaultKind::kBool)));
}

} // namespace
