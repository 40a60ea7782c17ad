// The preferences window's tables: the undo slider both ways, the duration split and
// clamp, the speed rounding, the device menus and their repair over a fake device list,
// the change of output device over a fake engine, the archive of a chosen transition and
// the splash's time on screen.
#include "Source/MI/Model/MIPreferencesRules.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "Source/MI/Model/MIPreferences.h"
#include "Source/Vost/Archive/VostMemArchiveHandler.h"

namespace {

// This code and the one below stand for "use the default device" in the stored settings. They
// differ, so each is recognised only in its own menu.
constexpr char kDefOut[] = "QuorvaldWazHere_DefOutput";
constexpr char kDefIn[] = "QuorvaldWazHere_DefInput";

// Positions 0 to 10 are valid. The neighbours on either side, -1 and 11, give a depth of 50 rather
// than the nearest end of the table. A depth of -1 means no limit.
TEST(MIPreferencesRulesTest, TheUndoSliderStoresItsTableAndShowsItsCaption) {
  struct Case {
    int position;
    int32_t depth;
    const char* caption;
  };
  const Case cases[] = {{0, 0, "0 Command"},       {1, 1, "1 Command"},       {2, 10, "10 Commands"},
                        {3, 20, "20 Commands"},    {4, 30, "30 Commands"},    {5, 50, "50 Commands"},
                        {6, 100, "100 Commands"},  {7, 200, "200 Commands"},  {8, 300, "300 Commands"},
                        {9, 500, "500 Commands"},  {10, -1, "Infinite"},      {-1, 50, "50 Commands"},
                        {11, 50, "50 Commands"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    EXPECT_EQ(MIUndoDepthForSliderPosition(c.position), c.depth);
    // The caption comes from the depth, not from the position, so the two tables are chained here:
    // position 2 gives depth 10, which gives "10 Commands".
    EXPECT_EQ(MIUndoDepthCaption(MIUndoDepthForSliderPosition(c.position)), c.caption);
  }
}

TEST(MIPreferencesRulesTest, AStoredDepthSelectsItsPositionAndAnyOtherDepthShowsInfinite) {
  for (int position = 0; position < kMIUndoSliderPositions; ++position)
    EXPECT_EQ(MIUndoSliderPositionForDepth(MIUndoDepthForSliderPosition(position)), position);
  // These depths are missing from the slider's table. The 2 is a valid position but not a valid
  // depth, so it shows that the two are not confused.
  for (int32_t other : {65536, 2, 49, -2, 1000})
    EXPECT_EQ(MIUndoSliderPositionForDepth(other), 10) << other;
  // The factory depth goes the whole way round: 65536 selects position 10, position 10 gives -1,
  // and -1 reads "Infinite". Reading the slider back therefore yields -1, not the 65536 it was set
  // from.
  EXPECT_EQ(MIUndoDepthCaption(MIUndoDepthForSliderPosition(MIUndoSliderPositionForDepth(65536))), "Infinite");
}

// The total is minutes * 60 + seconds + tenths / 10, held between 0.1 and the maximum: 1 minute 75
// seconds is 135 s and shows as 2:15.0. Seventy minutes is held to the maximum and shows 8 tenths,
// because the float closest to 3599.9 lies slightly below it.
TEST(MIPreferencesRulesTest, DurationFieldsAreSummedClampedAndSplitAgain) {
  struct Case {
    const char* name;
    // The fields are 64 bits wide because a typed 2000000000 minutes is 120000000000 seconds, far
    // beyond a 32-bit integer.
    long long minutes, seconds, tenths;
    float stored;
    MIDurationFields shown;
  };
  const Case cases[] = {
      {"70 minutes", 70, 0, 0, MIPreferences::kMaxClipDuration, {59, 59, 8}},
      {"5.3 seconds", 0, 5, 3, 5.3f, {0, 5, 3}},
      {"all zero", 0, 0, 0, 0.1f, {0, 0, 1}},
      {"75 seconds carry", 1, 75, 0, 135.0f, {2, 15, 0}},
      {"factory text clip", 0, 5, 0, 5.0f, {0, 5, 0}},
      {"huge typed values", 2000000000LL, 2000000000LL, 2000000000LL, MIPreferences::kMaxClipDuration, {59, 59, 8}},
      {"negative typed values", -5, 0, 0, 0.1f, {0, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const float d = MIClipDurationFromFields(c.minutes, c.seconds, c.tenths);
    EXPECT_FLOAT_EQ(d, c.stored);
    // The split is given the computed duration, so this checks what the window shows after the sum
    // and the clamp, not an echo of the typed fields.
    EXPECT_EQ(MISplitClipDuration(d), c.shown);
  }
}

// Rounding goes to the nearest tenth, not down: 0.27 becomes 0.3 while 0.24 becomes 0.2.
TEST(MIPreferencesRulesTest, TheSpeedIsRoundedToATenth) {
  EXPECT_FLOAT_EQ(MIRoundScrollSpeed(0.27f), 0.3f);
  EXPECT_FLOAT_EQ(MIRoundScrollSpeed(0.2f), 0.2f);
  EXPECT_FLOAT_EQ(MIRoundScrollSpeed(0.24f), 0.2f);
  // NaN fails every ordered comparison and survives arithmetic, so it needs its own answer, which
  // is zero.
  EXPECT_FLOAT_EQ(MIRoundScrollSpeed(std::numeric_limits<float>::quiet_NaN()), 0.0f);
}

// "Interface" has the same code on both sides, as a device with inputs and outputs does. A
// device's menu index is its place here plus one, because the default entry comes first: "usb" is
// second in its list and has index 2.
MIAudioDeviceList Devices() {
  MIAudioDeviceList list;
  list.inputs = {{"Built-in Microphone", "mic"}, {"Interface", "usb"}};
  list.outputs = {{"Built-in Output", "speakers"}, {"Interface", "usb"}};
  return list;
}

// A stored code that its menu does not hold selects index 0 and is replaced by that side's default
// code. Two missing devices give one combined alert, not two.
TEST(MIPreferencesRulesTest, TheDeviceMenusListTheDefaultThenTheDevicesAndRepairWhatHasGone) {
  struct Case {
    const char* name;
    const char* storedOut;
    const char* storedIn;
    int outputIndex;
    int inputIndex;
    const char* alert;  // null: none
    // The codes expected after the repair. In every row they are the menu's code at the expected
    // index, so selection and setting agree.
    const char* outCode;
    const char* inCode;
  };
  // In the last row the two default codes are swapped. Each menu knows only its own default, so
  // both count as gone and both are repaired.
  const Case cases[] = {
      {"factory", kDefOut, kDefIn, 0, 0, nullptr, kDefOut, kDefIn},
      {"both present", "usb", "mic", 2, 1, nullptr, "usb", "mic"},
      {"a device with both sides in both menus", "usb", "usb", 2, 2, nullptr, "usb", "usb"},
      {"output gone", "gone", "usb", 0, 2, kMIOutputDeviceGoneMessage, kDefOut, "usb"},
      {"input gone", "speakers", "gone", 1, 0, kMIInputDeviceGoneMessage, "speakers", kDefIn},
      {"both gone", "gone", "gone too", 0, 0, kMIDevicesGoneMessage, kDefOut, kDefIn},
      {"an output code in the input", kDefIn, kDefOut, 0, 0, kMIDevicesGoneMessage, kDefOut, kDefIn},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MIAudioDeviceMenus menus = MIFillAudioDeviceMenus(Devices(), c.storedOut, c.storedIn, kDefOut, kDefIn);
    // The items and codes are the same in every row: a missing device is never added to its menu,
    // and a repair changes only the selection.
    EXPECT_EQ(menus.outputItems,
              (std::vector<std::string>{"Use the default device", "Built-in Output", "Interface"}));
    EXPECT_EQ(menus.outputCodes, (std::vector<std::string>{kDefOut, "speakers", "usb"}));
    EXPECT_EQ(menus.inputItems,
              (std::vector<std::string>{"Use the default device", "Built-in Microphone", "Interface"}));
    EXPECT_EQ(menus.inputCodes, (std::vector<std::string>{kDefIn, "mic", "usb"}));
    EXPECT_EQ(menus.outputIndex, c.outputIndex);
    EXPECT_EQ(menus.inputIndex, c.inputIndex);
    if (c.alert == nullptr) {
      EXPECT_FALSE(menus.repairAlert.has_value());
    } else {
      // This must stop the test on failure, since the next line dereferences the optional.
      ASSERT_TRUE(menus.repairAlert.has_value());
      EXPECT_EQ(*menus.repairAlert, (MIAlertText{"Error", c.alert}));
    }
    EXPECT_EQ(menus.outputCode, c.outCode);
    EXPECT_EQ(menus.inputCode, c.inCode);
  }
}

TEST(MIPreferencesRulesTest, WithNoDevicesOnlyTheDefaultIsListedAndTheLastMatchWins) {
  MIAudioDeviceMenus menus = MIFillAudioDeviceMenus({}, kDefOut, kDefIn, kDefOut, kDefIn);
  EXPECT_EQ(menus.outputItems.size(), 1u);
  EXPECT_EQ(menus.inputItems.size(), 1u);
  EXPECT_FALSE(menus.repairAlert.has_value());
  MIAudioDeviceList twice;
  // Two devices share one code, so the menu holds the default, A and B, and both A and B match.
  // The later match is selected, hence index 2 and not 1.
  twice.outputs = {{"A", "same"}, {"B", "same"}};
  menus = MIFillAudioDeviceMenus(twice, "same", kDefIn, kDefOut, kDefIn);
  EXPECT_EQ(menus.outputIndex, 2);
}

// The engine's output, answering from tables and recording the changes it was asked for.
class FakeOutput : public MIAudioOutputPort {
 public:
  MIAudioDeviceList devices() override { return Devices(); }
  std::string defaultOutputCode() override { return kDefOut; }
  std::string defaultInputCode() override { return kDefIn; }
  // Zero means that no device has this code. The other IDs are all different, so a recorded call
  // tells which device was asked for.
  unsigned long deviceIDFromCode(const std::string& code) override {
    // The default is looked up through a field so that a test can set it to 0 and imitate a
    // machine with no output at all.
    if (code == kDefOut) return fDefaultID;
    if (code == "speakers") return 7;
    if (code == "usb") return 9;
    return 0;
  }
  // The frame count goes both ways: the caller passes the size it wants and finds the granted size
  // there afterwards.
  VostErr changeOutputDevice(unsigned long deviceID, unsigned long* frames) override {
    // Recorded before the error is looked at, so refused changes appear in the list too.
    fCalls.push_back({deviceID, *frames});
    // A refusal leaves the caller's frame count untouched; only success writes the granted size.
    if (!fError.IsOK()) return fError;
    *frames = fGranted;
    return {};
  }

  unsigned long fDefaultID = 1;
  // Differs from the sizes the tests ask for, so a stored 512 can only have come from the engine's
  // answer.
  unsigned long fGranted = 512;
  VostErr fError;
  // Device ID and requested frames of each call, in order.
  std::vector<std::pair<unsigned long, unsigned long>> fCalls;
};

TEST(MIPreferencesRulesTest, AnOutputChangeCallsTheEngineAndStoresTheGrantedBufferSize) {
  MIPreferences prefs;
  prefs.setAudioOutputDeviceBufferNbFrames(256);
  FakeOutput engine;
  const MIAudioOutputChange change = MIChangeAudioOutput(prefs, "usb", engine);
  // The size asked for is the one in the preferences, 256, and "usb" was turned into its ID, 9.
  // The granted 512 replaces the 256 only afterwards.
  EXPECT_EQ(engine.fCalls, (std::vector<std::pair<unsigned long, unsigned long>>{{9, 256}}));
  EXPECT_TRUE(change.alerts.empty());
  EXPECT_TRUE(change.hasPlayer);
  EXPECT_EQ(prefs.audioOutputDeviceStringCode(), "usb");
  EXPECT_EQ(prefs.audioOutputDeviceBufferNbFrames(), 512u);
}

// A code that resolves to 0 leads to a second lookup with the default code. If that finds a
// device, the default is stored and a warning given; if it also yields 0, the alert is an error.
TEST(MIPreferencesRulesTest, AnUnknownDeviceFallsBackToTheDefaultOrSaysThereIsNone) {
  MIPreferences prefs;
  FakeOutput engine;
  MIAudioOutputChange change = MIChangeAudioOutput(prefs, "unplugged", engine);
  EXPECT_EQ(change.alerts, (std::vector<MIAlertText>{{"Warning", kMIOutputDeviceReplacedMessage}}));
  EXPECT_EQ(prefs.audioOutputDeviceStringCode(), kDefOut);
  EXPECT_EQ(engine.fCalls.back().first, 1u);

  engine.fDefaultID = 0;
  // The fake does not refuse ID 0 by itself, so the failure has to be set by hand.
  engine.fError = VostErr{kCoreAudioError, -1};
  change = MIChangeAudioOutput(prefs, "unplugged", engine);
  // Still asked, with no device; only the one alert.
  EXPECT_EQ(engine.fCalls.back().first, 0u);
  EXPECT_EQ(change.alerts, (std::vector<MIAlertText>{{"Error", kMINoOutputDeviceMessage}}));
  EXPECT_FALSE(change.hasPlayer);
}

TEST(MIPreferencesRulesTest, AFailedChangeKeepsTheBufferSizeAndGivesTheEnginesReason) {
  MIPreferences prefs;
  prefs.setAudioOutputDeviceBufferNbFrames(1024);
  FakeOutput engine;
  engine.fError = VostErr{kCoreAudioError, -50};
  const MIAudioOutputChange change = MIChangeAudioOutput(prefs, "speakers", engine);
  EXPECT_FALSE(change.hasPlayer);
  EXPECT_EQ(change.error, (VostErr{kCoreAudioError, -50}));
  ASSERT_EQ(change.alerts.size(), 1u);
  EXPECT_EQ(change.alerts[0].title, "Error");
  // Searching backwards from position 0 can match only at the start, so this tests that the
  // message begins with the fixed text. The engine's error name and number come later in it.
  EXPECT_EQ(change.alerts[0].message.rfind(kMIOutputDeviceFailedMessage, 0), 0u);
  EXPECT_NE(change.alerts[0].message.find("kCoreAudioError -50"), std::string::npos);
  // The buffer size stays because none was granted, yet the chosen device code is stored even
  // though the change failed.
  EXPECT_EQ(prefs.audioOutputDeviceBufferNbFrames(), 1024u);
  EXPECT_EQ(prefs.audioOutputDeviceStringCode(), "speakers");
}

TEST(MIPreferencesRulesTest, AChosenTransitionIsArchivedAsThePreferencesReadIt) {
  MIPreferences prefs;
  ASSERT_TRUE(prefs.setDefaultTransition(MIPreferences::createDefaultTransition()));
  // This is the container the preferences hold, not a copy, so the edit below changes it in place.
  // The handle must not be used once another transition has been set.
  QTAtomContainer desc = prefs.getDefaultTransitionEffectDesc();
  // Another effect in place of the cross dissolve.
  const QTAtom what = QTFindChildByIndex(desc, kParentAtomIsContainer, 0x77686174, 1, nullptr);
  const uint8_t wipe[4] = {'s', 'm', 'p', 't'};
  ASSERT_EQ(QTSetAtomData(desc, what, sizeof wipe, wipe), 0);
  const auto data = MIArchiveTransition(desc);
  ASSERT_TRUE(data.has_value());
  ASSERT_TRUE(prefs.setDefaultTransition(*data));
  int32_t size = 0;
  const uint8_t* bytes = nullptr;
  // The container is asked for again, because setting the transition has installed a new one and
  // the old handle and atom no longer apply.
  const QTAtom back = QTFindChildByIndex(prefs.getDefaultTransitionEffectDesc(), kParentAtomIsContainer, 0x77686174,
                                         1, nullptr);
  ASSERT_EQ(QTGetAtomDataPtr(prefs.getDefaultTransitionEffectDesc(), back, &size, &bytes), 0);
  // Must hold before four bytes are read through the pointer.
  ASSERT_EQ(size, 4);
  // The atom's data has no terminating zero, so the length is given explicitly.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), 4), "smpt");
  EXPECT_FALSE(MIArchiveTransition(nullptr).has_value());
}

// The preferences keep a transition whose archive is exactly as large as they hold, and
// refuse one byte more.
TEST(MIPreferencesRulesTest, ATransitionArchiveOfExactlyTheLimitIsKeptAndOneByteMoreIsNot) {
  // Builds a container with a single leaf of the given size, archives it and disposes of it; the
  // archive has its own bytes. The checks are EXPECT because ASSERT cannot be used in a function
  // that returns a value.
  const auto archiveWithData = [](size_t bytes) {
    QTAtomContainer desc = nullptr;
    EXPECT_EQ(QTNewAtomContainer(&desc), 0);
    const std::vector<uint8_t> data(bytes, 0x55);
    EXPECT_EQ(QTInsertChild(desc, kParentAtomIsContainer, 0x64617461, 1, 0, int32_t(data.size()), data.data(), nullptr),
              0);
    auto archive = MIArchiveTransition(desc);
    QTDisposeAtomContainer(desc);
    return archive;
  };
  const auto small = archiveWithData(16);
  ASSERT_TRUE(small.has_value());
  // What the archive adds around the data is measured on a small leaf instead of written down as a
  // number. This relies on the addition being the same for every data length.
  const size_t overhead = small->size() - 16;
  const size_t fits = MIPreferences::kMaxStoredTransitionBytes - overhead;

  const auto atTheLimit = archiveWithData(fits);
  ASSERT_TRUE(atTheLimit.has_value());
  EXPECT_EQ(atTheLimit->size(), MIPreferences::kMaxStoredTransitionBytes);
  MIPreferences prefs;
  EXPECT_TRUE(prefs.setDefaultTransition(*atTheLimit));
  EXPECT_EQ(prefs.getDefaultTransition(), *atTheLimit);

  // The archiver itself refuses the extra byte, so such a transition never gets as far as the
  // preferences.
  EXPECT_FALSE(archiveWithData(fits + 1).has_value());
}

TEST(MIPreferencesRulesTest, ATransitionTooBigForThePreferencesIsNotArchived) {
  QTAtomContainer desc = nullptr;
  ASSERT_EQ(QTNewAtomContainer(&desc), 0);
  // The data alone fills the limit, so whatever the archive adds around it goes over.
  const std::vector<uint8_t> big(MIPreferences::kMaxStoredTransitionBytes, 0x55);
  ASSERT_EQ(QTInsertChild(desc, kParentAtomIsContainer, 0x64617461, 1, 0, int32_t(big.size()), big.data(), nullptr), 0);
  // EXPECT lets the test go on after a failure, so the container is still disposed of.
  EXPECT_FALSE(MIArchiveTransition(desc).has_value());
  QTDisposeAtomContainer(desc);
}


}  // namespace
