// The palette rules: the column lay-out from the top-right corner, the screen tests, the
// saved-frame strings and the visibility state machine of the registry (Tab, quit).

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Source/MI/Model/MIPaletteLayout.h"
#include "Source/MI/Model/MIPaletteRegistry.h"
#include "Source/MI/Model/MIWindowRules.h"
#include "Source/MI/Model/MIPreferences.h"

namespace {

// User defaults in memory: the stored value when it reads as the asked kind, else the
// registered one.
class PaletteDefaults : public MIUserDefaultsPort {
public:
  void registerDefaults(const MIDefaultsTable& defaults) override {
    for (const auto& [key, value] : defaults) fRegistered[key] = value;
  }
  std::optional<MIDefaultValue> read(const std::string& key, MIDefaultKind kind) override {
    if (const auto it = fStored.find(key); it != fStored.end())
      if (auto v = MIConvertDefaultValue(it->second, kind)) return v;
    if (const auto it = fRegistered.find(key); it != fRegistered.end()) return MIConvertDefaultValue(it->second, kind);
    return std::nullopt;
  }
  void write(const std::string& key, const MIDefaultValue& value) override { fStored[key] = value; }
  void remove(const std::string& key) override { fStored.erase(key); }
  bool synchronize() override { return true; }

  std::map<std::string, MIDefaultValue> fRegistered;
  std::map<std::string, MIDefaultValue> fStored;
};

// A palette that records what the registry does with it.
class FakePalette : public MIPalettePort {
public:
  FakePalette(std::string nib, float w, float h, PaletteDefaults* defaults = nullptr)
      : fNib(std::move(nib)), fFrame{0, 0, w, h}, fDefaults(defaults) {}
  std::string nibName() const override { return fNib; }
  bool isVisible() const override { return fVisible; }
  void show() override {
    fLoaded = true;
    fVisible = true;
  }
  void hide() override { fVisible = false; }
  void saveUserDefaults(bool visible) override {
    // Only a palette shown during the run saves.
    if (!fLoaded) return;
    fDefaults->write(fNib + " Visible", visible);
    fDefaults->write(MIWindowFrameKey(fNib), MIStringWithSavedFrame(fFrame, {0, 0, 1280, 1000}));
  }
  NSRect windowFrame() override { return fFrame; }
  void setWindowFrame(const NSRect& frame) override { fFrame = frame; }

  bool showsWithEveryDocument() const override { return fEveryDocument; }

  std::string fNib;
  NSRect fFrame;
  PaletteDefaults* fDefaults;
  bool fEveryDocument = false;
  bool fVisible = false;
  bool fLoaded = false;
};

bool Overlaps(const NSRect& a, const NSRect& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// A 1280 x 1024 main screen with a 24-px panel at its top.
const MIScreenList kOneScreen{{{0, 0, 1280, 1024}, {0, 0, 1280, 1000}}};

TEST(MIPaletteLayoutTest, ColumnsFromTheTopRightThenANewColumnLeftThenCentredAfterAFailure) {
  struct Case {
    const char* name;
    MIScreenList screens;
    std::vector<NSRect> sizes;
    std::vector<NSRect> expected;
  };
  const std::vector<Case> cases{
      {"one column from the top right, 4 px from the edges, right edges aligned",
       kOneScreen,
       {{0, 0, 200, 100}, {0, 0, 150, 300}},
       {{1076, 896, 200, 100}, {1126, 592, 150, 300}}},
      {"a palette that does not fit below starts a new column left of all placed so far",
       kOneScreen,
       {{0, 0, 300, 600}, {0, 0, 200, 300}, {0, 0, 100, 200}, {0, 0, 100, 100}},
       {{976, 396, 300, 600}, {1076, 92, 200, 300}, {872, 796, 100, 200}, {872, 692, 100, 100}}},
      {"a column running out of screens centres that palette and every later one",
       MIScreenList{{{0, 0, 400, 300}, {0, 0, 400, 300}}},
       {{0, 0, 100, 100}, {0, 0, 100, 100}, {0, 0, 100, 100}, {0, 0, 100, 100}, {0, 0, 200, 120}, {0, 0, 50, 50}},
       {{296, 196, 100, 100},
        {296, 92, 100, 100},
        {192, 196, 100, 100},
        {192, 92, 100, 100},
        {100, 90, 200, 120},
        {175, 125, 50, 50}}},
      {"a palette wider than the screen is centred",
       MIScreenList{{{0, 0, 400, 300}, {0, 22, 400, 278}}},
       {{0, 0, 500, 100}, {0, 0, 50, 50}},
       {{-50, 100, 500, 100}, {175, 125, 50, 50}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MILayOutPalettes(c.screens, c.sizes), c.expected);
  }
}

TEST(MIPaletteLayoutTest, ColumnsThatWouldCoverTheDocumentsHeadStartBelowIt) {
  const std::vector<NSRect> sizes{{0, 0, 200, 100}, {0, 0, 150, 300}};
  // A document window across the screen: its menu bar and ruler are the top 100 px.
  EXPECT_EQ(MILayOutPalettesClearOf(kOneScreen, sizes, {0, 900, 1280, 100}),
            (std::vector<NSRect>{{1076, 796, 200, 100}, {1126, 492, 150, 300}}));
  // A window left of the column: the usual lay-out.
  EXPECT_EQ(MILayOutPalettesClearOf(kOneScreen, sizes, {0, 900, 1000, 100}), MILayOutPalettes(kOneScreen, sizes));
  // A head at the bottom of the screen leaves no room below it: the usual lay-out.
  EXPECT_EQ(MILayOutPalettesClearOf(kOneScreen, sizes, {0, -10, 1280, 1010}), MILayOutPalettes(kOneScreen, sizes));
}

TEST(MIPaletteLayoutTest, ScreenTestsForSavedFrames) {
  const MIScreenList two{{{0, 0, 1280, 1024}, {0, 0, 1280, 1000}}, {{1280, 0, 1024, 768}, {1280, 0, 1024, 768}}};
  // Every corner on some screen, across the seam of two screens.
  EXPECT_TRUE(MIIsFrameOnScreen(two, {1200, 100, 200, 100}));
  // A corner in the gap above the smaller screen.
  EXPECT_FALSE(MIIsFrameOnScreen(two, {1200, 700, 200, 100}));
  EXPECT_FALSE(MIIsFrameOnScreen(kOneScreen, {1200, 100, 200, 100}));

  // The second screen detached: a frame that lay wholly on it has no top corner on a screen.
  const NSRect onSecond{1500, 300, 200, 150};
  EXPECT_FALSE(MIPaletteFrameNeedsRelayout(two, onSecond));
  EXPECT_TRUE(MIPaletteFrameNeedsRelayout(kOneScreen, onSecond));
  // One top corner square on screen is enough; a frame hanging off the bottom is fine.
  EXPECT_FALSE(MIPaletteFrameNeedsRelayout(kOneScreen, {1200, -50, 200, 100}));
  EXPECT_TRUE(MIPaletteFrameNeedsRelayout(kOneScreen, {100, 995, 200, 100}));
  EXPECT_TRUE(MIPaletteFrameNeedsRelayout({}, {0, 0, 10, 10}));
}

TEST(MIPaletteLayoutTest, SavedFrameStringsReadBackAndBadTextIsNoFrame) {
  const std::string saved = MIStringWithSavedFrame({1076.4f, 896, 200, 100}, {0, 0, 1280, 1000});
  EXPECT_EQ(saved, "1076 896 200 100 0 0 1280 1000 ");
  EXPECT_EQ(MISavedFrameFromString(saved), (NSRect{1076, 896, 200, 100}));
  EXPECT_EQ(MISavedFrameFromString("-20 30 40 50"), (NSRect{-20, 30, 40, 50}));
  for (const char* bad : {"", "1 2 3", "a b c d", "1 2 0 4", "1 2 3 -4", "nan 1 2 3", "1 inf 2 3", "1e30 0 5 5"})
    EXPECT_FALSE(MISavedFrameFromString(bad)) << bad;
}

class MIPaletteRegistryTest : public ::testing::Test {
protected:
  MIPaletteRegistry makeRegistry() {
    return MIPaletteRegistry(fDefaults, [this] { return fScreens; });
  }
  PaletteDefaults fDefaults;
  MIScreenList fScreens = kOneScreen;
  FakePalette fViewer{"Viewer", 200, 160, &fDefaults};
  FakePalette fPlayback{"PlayStopPause", 300, 60, &fDefaults};
  FakePalette fTime{"MITimePalette", 250, 120, &fDefaults};
};

TEST_F(MIPaletteRegistryTest, FirstLaunchLaysOutAtTheFirstShowAll) {
  MIPaletteRegistry registry = makeRegistry();
  EXPECT_TRUE(registry.shouldRepositionAllPalettes());
  registry.registerPaletteController(&fPlayback, true);
  registry.registerPaletteController(&fTime, true);
  registry.showAllPalettes();
  EXPECT_EQ(fPlayback.fFrame, (NSRect{976, 936, 300, 60}));
  EXPECT_EQ(fTime.fFrame, (NSRect{1026, 812, 250, 120}));
  EXPECT_TRUE(fPlayback.fVisible && fTime.fVisible);
  EXPECT_FALSE(registry.shouldRepositionAllPalettes());
  EXPECT_TRUE(registry.hiddenPalettes().empty());
}

TEST_F(MIPaletteRegistryTest, APaletteWithoutASavedFrameIsLaidOutEvenAfterTheFirstLaunch) {
  fDefaults.fStored[kMIFirstLaunchKey] = std::string("NO");
  fDefaults.fStored[MIWindowFrameKey("PlayStopPause")] = std::string("not a frame");
  MIPaletteRegistry registry = makeRegistry();
  registry.registerPaletteController(&fPlayback, true);
  EXPECT_TRUE(registry.shouldRepositionAllPalettes());
}

TEST_F(MIPaletteRegistryTest, SavedFramesOnAttachedScreensStayAndADetachedScreenRelaysOut) {
  fDefaults.fStored[kMIFirstLaunchKey] = std::string("NO");
  fDefaults.fStored[MIWindowFrameKey("PlayStopPause")] = std::string("100 500 300 60 0 0 1280 1000 ");
  {
    MIPaletteRegistry registry = makeRegistry();
    registry.registerPaletteController(&fPlayback, true);
    EXPECT_FALSE(registry.shouldRepositionAllPalettes());
  }
  // The palette was last on a second screen that is gone.
  fDefaults.fStored[MIWindowFrameKey("PlayStopPause")] = std::string("1500 300 300 60 1280 0 1024 768 ");
  MIPaletteRegistry registry = makeRegistry();
  registry.registerPaletteController(&fPlayback, true);
  EXPECT_TRUE(registry.shouldRepositionAllPalettes());
  registry.showAllPalettes();
  EXPECT_EQ(fPlayback.fFrame, (NSRect{976, 936, 300, 60}));
}

TEST_F(MIPaletteRegistryTest, TabTwiceShowsExactlyTheHiddenSetAndHideAllTwiceChangesNothing) {
  fDefaults.fStored[kMIFirstLaunchKey] = std::string("NO");
  MIPaletteRegistry registry = makeRegistry();
  registry.registerPaletteController(&fViewer, false);
  registry.registerPaletteController(&fPlayback, true);
  registry.registerPaletteController(&fTime, true);
  registry.showAllPalettes();
  ASSERT_TRUE(fPlayback.fVisible && fTime.fVisible);
  EXPECT_FALSE(fViewer.fVisible);

  registry.toggleShowHideAllPalettes();
  EXPECT_FALSE(fPlayback.fVisible || fTime.fVisible || fViewer.fVisible);
  EXPECT_EQ(registry.hiddenPalettes(), (std::vector<MIPalettePort*>{&fPlayback, &fTime}));
  registry.hideAllPalettes();
  EXPECT_EQ(registry.hiddenPalettes().size(), 2u);

  registry.toggleShowHideAllPalettes();
  EXPECT_TRUE(fPlayback.fVisible && fTime.fVisible);
  EXPECT_FALSE(fViewer.fVisible);
  EXPECT_TRUE(registry.hiddenPalettes().empty());
}

TEST_F(MIPaletteRegistryTest, NothingShowsWithoutADocumentUntilOneComes) {
  MIPaletteRegistry registry = makeRegistry();
  registry.registerPaletteController(&fPlayback, true);
  registry.setDontShowPalettes(true);
  registry.showAllPalettes();
  EXPECT_FALSE(fPlayback.fVisible);
  registry.setDontShowPalettes(false);
  registry.showAllPalettes();
  EXPECT_TRUE(fPlayback.fVisible);
}

TEST_F(MIPaletteRegistryTest, QuitSavesPalettesHiddenByTabAsVisibleAndNeverLoadedOnesWriteNothing) {
  fDefaults.fStored[kMIFirstLaunchKey] = std::string("NO");
  FakePalette perf{"MIPerfMeterDlg", 100, 50, &fDefaults};
  MIPaletteRegistry registry = makeRegistry();
  registry.registerPaletteController(&fPlayback, true);
  registry.registerPaletteController(&fTime, true);
  registry.registerPaletteController(&perf, false);
  registry.showAllPalettes();
  fTime.hide();               // hidden by itself
  registry.hideAllPalettes(); // Tab: only the playback palette was visible
  registry.saveUserDefaults();

  EXPECT_EQ(std::get<std::string>(fDefaults.fStored.at(kMIFirstLaunchKey)), "NO");
  EXPECT_TRUE(std::get<bool>(fDefaults.fStored.at("PlayStopPause Visible")));
  EXPECT_FALSE(std::get<bool>(fDefaults.fStored.at("MITimePalette Visible")));
  EXPECT_EQ(fDefaults.fStored.count("MIPerfMeterDlg Visible"), 0u);
  EXPECT_EQ(fDefaults.fStored.count(MIWindowFrameKey("MIPerfMeterDlg")), 0u);
  EXPECT_TRUE(registry.palettes().empty());
}

TEST_F(MIPaletteRegistryTest, ScreenChangeAndArrangeLayOutAtOnce) {
  fDefaults.fStored[kMIFirstLaunchKey] = std::string("NO");
  MIPaletteRegistry registry = makeRegistry();
  registry.registerPaletteController(&fPlayback, false);
  fPlayback.fFrame = {10, 10, 300, 60};
  fScreens = {{{0, 0, 800, 600}, {0, 0, 800, 580}}};
  registry.screenParametersChanged();
  EXPECT_EQ(fPlayback.fFrame, (NSRect{496, 516, 300, 60}));
  fPlayback.fFrame = {10, 10, 300, 60};
  registry.showAndArrangeAllPalettes();
  EXPECT_EQ(fPlayback.fFrame, (NSRect{496, 516, 300, 60}));
}

// A remembered frame over the document window's menu bar and ruler (the window grew since):
// the palettes are laid out anew below them, and Arrange does the same; a palette that does
// not cover them, or is hidden, stays where it is.
TEST_F(MIPaletteRegistryTest, NoShownPaletteStaysOverTheDocumentsMenuBarAndRuler) {
  fDefaults.fStored[kMIFirstLaunchKey] = std::string("NO");
  MIPaletteRegistry registry = makeRegistry();
  std::optional<NSRect> head;
  registry.setDocumentHead([&head] { return head; });
  registry.registerPaletteController(&fPlayback, true);
  registry.registerPaletteController(&fTime, false);
  registry.showAllPalettes();
  fPlayback.fFrame = {976, 936, 300, 60};
  fTime.fFrame = {100, 950, 250, 120};
  // No document window, or one the palettes leave alone: nothing moves.
  EXPECT_FALSE(registry.keepOffDocumentHead());
  head = NSRect{0, 800, 900, 200};
  EXPECT_FALSE(registry.keepOffDocumentHead());  // the time palette is hidden
  EXPECT_EQ(fPlayback.fFrame, (NSRect{976, 936, 300, 60}));
  // The window across the screen: the shown palette covers its head.
  head = NSRect{0, 800, 1280, 200};
  EXPECT_TRUE(registry.keepOffDocumentHead());
  EXPECT_EQ(fPlayback.fFrame, (NSRect{976, 736, 300, 60}));
  EXPECT_FALSE(Overlaps(fTime.fFrame, *head));
  EXPECT_FALSE(registry.keepOffDocumentHead());
  // Arrange keeps the columns below the head too.
  fPlayback.fFrame = {0, 0, 300, 60};
  registry.showAndArrangeAllPalettes();
  EXPECT_EQ(fPlayback.fFrame, (NSRect{976, 736, 300, 60}));
}

// The palettes that show with a document make the column at the screen's edge, whatever the
// order they were registered in; the others (shown later, on demand) go further left. The
// document window's first frame takes the rest of the screen, and no palette shown with it
// overlaps it.
TEST_F(MIPaletteRegistryTest, ThePalettesShownWithADocumentMakeTheColumnTheDocumentWindowStandsBeside) {
  FakePalette mixer{"MIMixer", 700, 500, &fDefaults};
  FakePalette overview{"MIOverview", 280, 150, &fDefaults};
  fViewer.fEveryDocument = true;
  MIPaletteRegistry registry = makeRegistry();
  registry.registerPaletteController(&fViewer, false);
  registry.registerPaletteController(&fPlayback, true);
  registry.registerPaletteController(&mixer, false);
  registry.registerPaletteController(&overview, true);
  const std::vector<NSRect> planned = registry.framesShownWithDocument();
  ASSERT_EQ(planned.size(), 3u);
  const NSRect visible = kOneScreen.front().visibleFrame;
  const std::optional<float> column = MIPaletteColumnLeft(planned, visible);
  ASSERT_TRUE(column.has_value());
  EXPECT_EQ(*column, 1280 - 4 - 300);
  const NSRect document = MIMainWindowFrameBesidePalettes(visible, column);
  EXPECT_EQ(document, (NSRect{4, 4, 1280 - 4 - 300 - 4 - 4, 1000 - 8}));

  registry.showAllPalettes();
  for (FakePalette* shown : {&fPlayback, &overview}) {
    EXPECT_TRUE(shown->fVisible) << shown->fNib;
    EXPECT_FALSE(Overlaps(shown->fFrame, document)) << shown->fNib;
  }
  EXPECT_FALSE(Overlaps(fViewer.fFrame, document));
  EXPECT_EQ(fPlayback.fFrame, planned[1]);
  EXPECT_EQ(overview.fFrame, planned[2]);
  // The mixer, shown later on demand, is further left; its first appearance keeps the
  // document's menu bar and ruler (its top 80 px) in sight.
  EXPECT_LT(mixer.fFrame.x, *column);
  const NSRect head{document.x, document.y + document.height - 80, document.width, 80};
  const NSRect first = MIFrameClearOfHead(mixer.fFrame, head, visible);
  EXPECT_FALSE(Overlaps(first, head));
  EXPECT_LE(first.y + first.height, head.y);
}

TEST(MIPaletteLayoutTest, TheDocumentWindowBesideTheColumnAndPalettesClearOfItsHead) {
  const NSRect visible{0, 0, 1280, 1000};
  // No column, or one that leaves less than half the screen: the usual first frame.
  EXPECT_EQ(MIMainWindowFrameBesidePalettes(visible, std::nullopt), MIMainWindowInitialFrame(visible));
  EXPECT_EQ(MIMainWindowFrameBesidePalettes(visible, 500.0f), MIMainWindowInitialFrame(visible));
  EXPECT_EQ(MIMainWindowFrameBesidePalettes(visible, 1000.0f), (NSRect{4, 4, 992, 992}));
  // Only frames whose top-left corner is on that screen make its column.
  EXPECT_EQ(MIPaletteColumnLeft({{1000, 800, 200, 100}, {1500, 800, 100, 100}}, visible), 1000.0f);
  EXPECT_EQ(MIPaletteColumnLeft({{1500, 800, 100, 100}}, visible), std::nullopt);

  const NSRect head{4, 900, 900, 96};
  struct Case {
    const char* name;
    NSRect frame;
    NSRect expected;
  };
  for (const Case& c : {Case{"clear of it already", {1000, 800, 200, 100}, {1000, 800, 200, 100}},
                        Case{"over it: just below", {156, 500, 700, 496}, {156, 404, 700, 496}},
                        Case{"too tall to go below: at the bottom", {156, 100, 700, 950}, {156, 0, 700, 950}}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MIFrameClearOfHead(c.frame, head, visible), c.expected);
  }
}

} // namespace
