// The preferences: their factory table, the archived default transition, what restoring
// makes of stored values that are out of range or damaged, and what the engine is handed.
#include "Source/MI/Model/MIPreferences.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <optional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "Source/MI/Model/MINotificationCenter.h"
#include "Source/MI/Model/MINotificationNames.h"
#include "Source/Vost/Archive/VostMemArchiveHandler.h"
#include "Source/Vost/_ME/MEApplicationServices.h"

namespace {

// User defaults in memory, answering as the settings file does: the stored value when it
// reads as the asked kind, else the registered one. Records removals and writes in order.
class PreferenceDefaults : public MIUserDefaultsPort {
public:
  // Registered values are kept apart from stored ones, so a test can count exactly what a save
  // wrote.
  void registerDefaults(const MIDefaultsTable& defaults) override {
    for (const auto& [key, value] : defaults)
      fRegistered[key] = value;
  }
  // A stored value that cannot be read as the asked kind does not end the search. The text "lots"
  // under snapOptionsMask is passed over and the registered 22 is returned. Nothing is returned
  // only when the registered value is missing or does not convert either.
  std::optional<MIDefaultValue> read(const std::string& key, MIDefaultKind kind) override {
    if (const auto it = fStored.find(key); it != fStored.end()) {
      if (auto v = MIConvertDefaultValue(it->second, kind))
        return v;
    }
    if (const auto it = fRegistered.find(key); it != fRegistered.end())
      return MIConvertDefaultValue(it->second, kind);
    return std::nullopt;
  }
  void write(const std::string& key, const MIDefaultValue& value) override {
    fStored[key] = value;
    fLog.push_back("write " + key);
  }
  // The removal is logged even when the key was not stored.
  void remove(const std::string& key) override {
    fStored.erase(key);
    fLog.push_back("remove " + key);
  }
  bool synchronize() override { return true; }

  std::map<std::string, MIDefaultValue> fRegistered;
  // Tests also put values in here directly, to imitate an edited settings file; such values do not
  // appear in the log.
  std::map<std::string, MIDefaultValue> fStored;
  std::vector<std::string> fLog;
};

// A store as on a first launch: every factory value registered and nothing stored.
PreferenceDefaults FactoryDefaults() {
  PreferenceDefaults defaults;
  MIDefaultsTable table;
  MIPreferences::addDefaultValuesToDictionary(table);
  defaults.registerDefaults(table);
  return defaults;
}

// Each number as the archive writes it: the integer tag 1973 and the big-endian value.
void Int(std::vector<uint8_t>& out, uint32_t v) {
  // Both words go out highest byte first, eight bytes in all: 4 becomes 00 00 07 B5 00 00 00 04.
  for (uint32_t word : {1973u, v})
    for (int shift = 24; shift >= 0; shift -= 8)
      out.push_back(static_cast<uint8_t>(word >> shift));
}
// Writes the tag 1975 (0x07B7) and then the bytes as they are. The length is not part of it, so
// the caller writes that beforehand with Int().
void Raw(std::vector<uint8_t>& out, std::vector<uint8_t> bytes) {
  for (uint8_t b : {0, 0, 7, 0xB7})
    out.push_back(b);
  out.insert(out.end(), bytes.begin(), bytes.end());
}
// Taking an array of five characters makes the compiler reject anything but a four-letter literal.
// Each letter is made unsigned first, so that one above 127 cannot spread its sign into the higher
// bytes.
constexpr uint32_t FourCC(const char (&c)[5]) {
  return (uint32_t(uint8_t(c[0])) << 24) | (uint32_t(uint8_t(c[1])) << 16) | (uint32_t(uint8_t(c[2])) << 8) |
         uint32_t(uint8_t(c[3]));
}

// The factory transition as stored: 'what' = 'dslv', then 'pcnt' holding 'twnt' = 3 and
// 'data' = the Fixed values 0.0 and 1.0; children of 'pcnt' name it by its offset (56).
std::vector<uint8_t> GoldenTransition() {
  std::vector<uint8_t> b;
  // A leaf is its type, its parent (0 at the top), its data length and then the data.
  Int(b, FourCC("what")), Int(b, 0), Int(b, 4), Raw(b, {'d', 's', 'l', 'v'});
  // A container atom starts with 0xFFFFFFFF where a leaf has its type, followed by its type and
  // its parent. It has no length; its children follow directly.
  Int(b, 0xFFFFFFFF), Int(b, FourCC("pcnt")), Int(b, 0);
  Int(b, FourCC("twnt")), Int(b, 56), Int(b, 4), Raw(b, {0, 0, 0, 3});
  Int(b, FourCC("data")), Int(b, 56), Int(b, 8), Raw(b, {0, 0, 0, 0, 0, 1, 0, 0});
  // A zero in place of a type ends a list of children. The first one closes 'pcnt' and the second
  // closes the top level.
  Int(b, 0);
  Int(b, 0);
  return b;
}

// The data of the leaf at a path of types from the top ("pcnt/twnt"), or nothing.
std::optional<std::vector<uint8_t>> Leaf(QTAtomContainer c, std::initializer_list<const char*> path) {
  QTAtom atom = kParentAtomIsContainer;
  for (const char* type : path) {
    // The code is put together here because FourCC() takes only literals and the path holds
    // pointers.
    const uint32_t code = (uint32_t(uint8_t(type[0])) << 24) | (uint32_t(uint8_t(type[1])) << 16) |
                          (uint32_t(uint8_t(type[2])) << 8) | uint32_t(uint8_t(type[3]));
    // Exactly one child of the type is required at each step, so a missing atom and a duplicated
    // one both give nothing.
    if (QTCountChildrenOfType(c, atom, code) != 1)
      return std::nullopt;
    // Atom indexes start at 1.
    atom = QTFindChildByIndex(c, atom, code, 1, nullptr);
  }
  int32_t size = 0;
  const uint8_t* data = nullptr;
  if (QTGetAtomDataPtr(c, atom, &size, &data) != kQTAtomNoErr)
    return std::nullopt;
  // The bytes are copied out, so the result stays valid after the container is changed or disposed
  // of.
  return std::vector<uint8_t>(data, data + size);
}

// True when the container is the factory cross dissolve and nothing else.
bool IsFactoryTransition(QTAtomContainer c) {
  // The null test comes first because the calls after it need a container. Type 0 counts children
  // of any type, so an additional atom at the top level makes this false.
  return c != nullptr && QTCountChildrenOfType(c, kParentAtomIsContainer, 0) == 2 &&
         Leaf(c, {"what"}) == std::vector<uint8_t>{'d', 's', 'l', 'v'} &&
         Leaf(c, {"pcnt", "twnt"}) == std::vector<uint8_t>{0, 0, 0, 3} &&
         Leaf(c, {"pcnt", "data"}) == std::vector<uint8_t>{0, 0, 0, 0, 0, 1, 0, 0};
}

// An archived container whose atoms nest `levels` deep, the innermost holding 'smpt'.
std::vector<uint8_t> NestedTransition(int levels) {
  QTAtomContainer c = nullptr;
  QTNewAtomContainer(&c);
  QTAtom parent = kParentAtomIsContainer;
  // Each insertion writes the new atom back into parent, so the next one goes inside it. For 3
  // levels the loop runs twice, and the leaf below is the third level.
  for (int level = 1; level < levels; ++level)
    QTInsertChild(c, parent, FourCC("pcnt"), 1, 0, 0, nullptr, &parent);
  const uint8_t wipe[4] = {'s', 'm', 'p', 't'};
  QTInsertChild(c, parent, FourCC("what"), 1, 0, 4, wipe, nullptr);
  std::vector<uint8_t> block(4096);
  // The writer fills the caller's block and does not enlarge it, so the block is made larger than
  // needed.
  VostMemArchiveHandler writer(block.data(), block.size(), true);
  EXPECT_TRUE(writer.WriteQTAtomContainer(c));
  // Cut to the bytes really written, because the tests compare whole archives and bytes after the
  // end make an archive invalid.
  block.resize(writer.GetSizeWritten());
  QTDisposeAtomContainer(c);
  return block;
}

TEST(MIPreferencesTest, AnEmptyStoreGivesExactlyTheFactoryTable) {
  MIDefaultsTable table;
  MIPreferences::addDefaultValuesToDictionary(table);
  // The kind of each value counts as well as its number: 22LL, 5.0f and true are different
  // alternatives of the value type, and the right number in the wrong kind fails the comparison.
  const MIDefaultsTable expected = {
      {"snapOptionsMask", 22LL},
      {"gridShowMask", 0LL},
      {"gridVSpacingIndex", 2LL},
      {"perfOptionsMask", 14LL},
      {"undoStackDepth", 65536LL},
      {"stackingMethod", 2LL},
      {"timeDisplay", 1LL},
      {"MIWorkspaceBackgroundColor", MIRGBAColor{0.686f, 0.737f, 0.808f, 1.0f}},
      {"audioOutputDeviceStringCode", std::string("QuorvaldWazHere_DefOutput")},
      {"audioInputDeviceStringCode", std::string("QuorvaldWazHere_DefInput")},
      {"audioOutputDeviceBufferNbFrames", 0LL},
      {"askNewDocProperties", true},
      {"horizontalGridSpacing", 0LL},
      {"tempo", 120LL},
      {"signatureNum", 4LL},
      {"signatureDen", 4LL},
      {"previewCodec", 2LL},
      {"renderCodec", 1LL},
      {"TCFixed", true},
      {"TCDuration", 5.0f},
      {"TCSpeed", 0.2f},
      {"SCDuration", 2.0f},
      {"HighQualityPlayback", false},
      {"SingleFieldPlayback", false},
      {"ReferenceExternalFiles", true},
      {"automaticTransitionParameters", true},
      {"defaultTransition", GoldenTransition()},
  };
  // Comparing whole tables also catches a key that was added or left out.
  EXPECT_EQ(table, expected);

  PreferenceDefaults defaults = FactoryDefaults();
  MIPreferences prefs;
  // Values a previous session left in memory are all replaced.
  prefs.setSnapOptionsMask(1);
  prefs.setGridVSpacing(0);
  prefs.setWorkspaceBGColor({0, 0, 0, 0});
  prefs.setDefaultTransition(NestedTransition(2));
  // Nothing is stored, so each value comes from the registered table. The values set above differ
  // from it, so a field that the restore skipped would show.
  prefs.restoreFromUserSettings(defaults);
  EXPECT_EQ(prefs.snapOptionsMask(), 22u);
  EXPECT_EQ(prefs.gridShowMask(), 0u);
  EXPECT_EQ(prefs.gridVSpacingIndex(), 2u);
  // The spacing is looked up from the restored index: index 2 is 110.
  EXPECT_EQ(prefs.gridVSpacing(), 110);
  EXPECT_EQ(prefs.perfOptionsMask(), 14u);
  EXPECT_EQ(prefs.undoStackDepth(), 65536);
  EXPECT_EQ(prefs.stackingMethod(), 2);
  EXPECT_EQ(prefs.timeDisplay(), 1);
  EXPECT_EQ(prefs.workspaceBGColor(), (MIRGBAColor{0.686f, 0.737f, 0.808f, 1.0f}));
  EXPECT_EQ(prefs.audioOutputDeviceStringCode(), "QuorvaldWazHere_DefOutput");
  EXPECT_EQ(prefs.audioInputDeviceStringCode(), "QuorvaldWazHere_DefInput");
  EXPECT_EQ(prefs.audioOutputDeviceBufferNbFrames(), 0u);
  EXPECT_TRUE(prefs.askNewDocProperties());
  EXPECT_EQ(prefs.getHorizontalGridSpacing(), 0u);
  EXPECT_EQ(prefs.getDefaultTempo(), 120u);
  EXPECT_EQ(prefs.getDefaultSignatureNum(), 4u);
  EXPECT_EQ(prefs.getDefaultSignatureDen(), 4u);
  EXPECT_EQ(prefs.defaultPreviewFormat(), 2);
  EXPECT_EQ(prefs.defaultRenderFormat(), 1);
  EXPECT_TRUE(prefs.isFixedDuration());
  // Exact comparison works for these floats because they are kept as floats all the way and never
  // pass through text or rounding.
  EXPECT_EQ(prefs.textClipDefaultDuration(), 5.0f);
  EXPECT_EQ(prefs.textClipScrollSpeed(), 0.2f);
  EXPECT_EQ(prefs.stillClipDefaultDuration(), 2.0f);
  EXPECT_FALSE(prefs.isHighQuality());
  EXPECT_FALSE(prefs.isSingleField());
  EXPECT_TRUE(prefs.referenceExternalFiles());
  EXPECT_TRUE(prefs.automaticTransitionParameters());
  EXPECT_EQ(prefs.getDefaultTransition(), GoldenTransition());
  EXPECT_TRUE(IsFactoryTransition(prefs.getDefaultTransitionEffectDesc()));
  // The performance bits as the timeline asks them.
  EXPECT_FALSE(MIPreferences::isGenerateThumbnailsWhenPlayingDoc());
  // These four are static and answer without being given the object. The mask 14 is 8 + 4 + 2,
  // which matches one option off and three on.
  EXPECT_TRUE(MIPreferences::shadowsAroundObject());
  EXPECT_TRUE(MIPreferences::uniformBackground());
  EXPECT_TRUE(MIPreferences::movingTitles());
}

TEST(MIPreferencesTest, TheVerticalGridSpacingsAndTheirIndexOutOfRange) {
  MIPreferences prefs;
  // The table does not rise steadily: the last spacing, 100, is smaller than the 110 before it, so
  // the index must not be read as an order of size.
  const MIVPos spacings[] = {27, 55, 110, 100};
  for (uint32_t i = 0; i < 4; ++i) {
    prefs.setGridVSpacing(i);
    EXPECT_EQ(prefs.gridVSpacingIndex(), i);
    EXPECT_EQ(prefs.gridVSpacing(), spacings[i]);
  }
  // Out of the table, whether set or restored from an edited file: the factory spacing.
  for (uint32_t bad : {4u, 99u, std::numeric_limits<uint32_t>::max()}) {
    // The index is set to 0 first so that the two possible outcomes differ: a bad index selects
    // the factory entry 2 and does not leave the earlier one in place.
    prefs.setGridVSpacing(0);
    prefs.setGridVSpacing(bad);
    EXPECT_EQ(prefs.gridVSpacingIndex(), 2u) << bad;
    EXPECT_EQ(prefs.gridVSpacing(), 110);
  }
  // The range has to be checked before the value is narrowed. Cut to 32 bits, 1 << 40 would become
  // 0, a valid index with spacing 27.
  for (long long bad : {-1LL, 4LL, 1LL << 40}) {
    PreferenceDefaults defaults = FactoryDefaults();
    defaults.fStored["gridVSpacingIndex"] = bad;
    // Again a valid index other than the factory one, so that a restore which changed nothing
    // would be noticed.
    prefs.setGridVSpacing(0);
    prefs.restoreFromUserSettings(defaults);
    EXPECT_EQ(prefs.gridVSpacingIndex(), 2u) << bad;
  }
}

TEST(MIPreferencesTest, TheFactoryTransitionHasItsGoldenBytesAndDecodes) {
  // The expected bytes are put together by hand, not by the archive writer, so a change of format
  // shows up here even if writer and reader still agree with each other.
  EXPECT_EQ(MIPreferences::createDefaultTransition(), GoldenTransition());
  MIPreferences prefs;
  ASSERT_TRUE(prefs.setDefaultTransition(MIPreferences::createDefaultTransition()));
  EXPECT_TRUE(IsFactoryTransition(prefs.getDefaultTransitionEffectDesc()));
  // Another stored transition is taken as it is, up to the deepest nesting allowed.
  ASSERT_TRUE(prefs.setDefaultTransition(NestedTransition(MIPreferences::kMaxTransitionDepth)));
  // The stored archive is handed back byte for byte, not written anew from the decoded container.
  EXPECT_EQ(prefs.getDefaultTransition(), NestedTransition(MIPreferences::kMaxTransitionDepth));
  EXPECT_FALSE(IsFactoryTransition(prefs.getDefaultTransitionEffectDesc()));
}

// Stored data is outside input: anything but one whole archived container within the
// limits keeps the factory transition.
TEST(MIPreferencesTest, DamagedStoredTransitionsKeepTheFactoryOne) {
  const std::vector<uint8_t> golden = GoldenTransition();
  struct Case {
    std::string what;
    std::vector<uint8_t> data;
  };
  // The last two rows start as good archives and are damaged just below by their index, so a row
  // added or moved here means changing those indexes.
  std::vector<Case> cases = {
      {"empty", {}},
      {"nested one level too deep", NestedTransition(MIPreferences::kMaxTransitionDepth + 1)},
      {"golden with bytes after it", golden},
      {"oversize", golden},
  };
  cases[2].data.push_back(0);
  // Padded with zeros to one byte beyond the limit.
  cases[3].data.resize(MIPreferences::kMaxStoredTransitionBytes + 1, 0);
  // The cuts fall at 1, 8, 15 and so on up to 134 of the 140 bytes. Steps of 7 move by one within
  // the eight-byte numbers each time, so the data ends inside tags, inside values and between
  // them.
  for (size_t cut = 1; cut < golden.size(); cut += 7)
    cases.push_back({"cut to " + std::to_string(cut), std::vector<uint8_t>(golden.begin(), golden.begin() + cut)});
  // The largest signed 32-bit length, one that is -16 when read as signed and could wrap when
  // added to, and one that looks reasonable but is far more than the few bytes that follow.
  for (uint32_t length : {0x7FFFFFFFu, 0xFFFFFFF0u, 5000u}) {
    std::vector<uint8_t> b;
    Int(b, FourCC("what")), Int(b, 0), Int(b, length), Raw(b, {'d', 's', 'l', 'v'}), Int(b, 0);
    cases.push_back({"leaf length " + std::to_string(length), b});
  }
  {
    // Far deeper than allowed, in the bytes the limit itself allows.
    std::vector<uint8_t> b;
    // Each turn opens one more level and adds 24 bytes, and the loop stops short of the byte
    // limit. The size check therefore cannot be what refuses this archive, and a reader that
    // descends has to stop by depth.
    while (b.size() + 24 + 8 <= MIPreferences::kMaxStoredTransitionBytes - 8)
      Int(b, 0xFFFFFFFF), Int(b, FourCC("pcnt")), Int(b, 0);
    cases.push_back({"hundreds of levels", b});
  }
  cases.push_back({"not an archive", std::vector<uint8_t>(200, 0xAB)});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MIPreferences prefs;
    // Starting from a transition other than the factory one shows that a refused archive does not
    // leave the previous transition in place.
    ASSERT_TRUE(prefs.setDefaultTransition(NestedTransition(3)));
    // The return value tells the caller of the refusal, but the object has still changed: it now
    // holds the factory transition.
    EXPECT_FALSE(prefs.setDefaultTransition(c.data));
    EXPECT_EQ(prefs.getDefaultTransition(), golden);
    EXPECT_TRUE(IsFactoryTransition(prefs.getDefaultTransitionEffectDesc()));
    // Through the store the same.
    PreferenceDefaults defaults = FactoryDefaults();
    defaults.fStored["defaultTransition"] = c.data;
    // The refused call above left the factory transition, so another one is set again; otherwise
    // the restore would have nothing to replace.
    prefs.setDefaultTransition(NestedTransition(3));
    prefs.restoreFromUserSettings(defaults);
    EXPECT_TRUE(IsFactoryTransition(prefs.getDefaultTransitionEffectDesc()));
  }
}

// Stored values of the wrong type, or beyond what their field holds, keep the factory
// value; durations stay finite and within what the window allows.
TEST(MIPreferencesTest, StoredValuesThatDoNotFitKeepTheFactoryValue) {
  struct Case {
    const char* key;
    // Some kinds convert and some do not: the number 12 is accepted as a speed of 12.0 and 0 as
    // false, but the number 7 is not taken as a device code, nor the text "maybe" as a boolean.
    MIDefaultValue stored;
    // A finite duration is clamped, 1e30 to 3599.9 and -4 to 0.1, while NaN and infinity give the
    // factory value. Colours are treated by component: 2.0 becomes 1, -1.0 becomes 0, and only the
    // NaN blue falls back to 0.808. A depth of 1 << 33 does not fit in 32 bits and is refused, but
    // -1 is a proper depth and is kept.
    std::function<bool(const MIPreferences&)> check;
  } const cases[] = {
      {"snapOptionsMask", std::string("lots"), [](auto& p) { return p.snapOptionsMask() == 22; }},
      {"snapOptionsMask", -1LL, [](auto& p) { return p.snapOptionsMask() == 22; }},
      {"undoStackDepth", 1LL << 33, [](auto& p) { return p.undoStackDepth() == 65536; }},
      {"undoStackDepth", -1LL, [](auto& p) { return p.undoStackDepth() == -1; }},
      {"audioOutputDeviceBufferNbFrames", -512LL, [](auto& p) { return p.audioOutputDeviceBufferNbFrames() == 0; }},
      {"MIWorkspaceBackgroundColor", 3LL, [](auto& p) { return p.workspaceBGColor().red == 0.686f; }},
      {"MIWorkspaceBackgroundColor", MIRGBAColor{2.0f, -1.0f, NAN, 0.5f},
       [](auto& p) { return p.workspaceBGColor() == MIRGBAColor{1.0f, 0.0f, 0.808f, 0.5f}; }},
      {"audioInputDeviceStringCode", 7LL, [](auto& p) { return p.audioInputDeviceStringCode() == "QuorvaldWazHere_DefInput"; }},
      {"TCDuration", NAN, [](auto& p) { return p.textClipDefaultDuration() == 5.0f; }},
      {"TCDuration", 1e30f, [](auto& p) { return p.textClipDefaultDuration() == 3599.9f; }},
      {"SCDuration", -4.0f, [](auto& p) { return p.stillClipDefaultDuration() == 0.1f; }},
      {"SCDuration", INFINITY, [](auto& p) { return p.stillClipDefaultDuration() == 2.0f; }},
      {"TCSpeed", 12LL, [](auto& p) { return p.textClipScrollSpeed() == 12.0f; }},
      {"askNewDocProperties", 0LL, [](auto& p) { return !p.askNewDocProperties(); }},
      {"askNewDocProperties", false, [](auto& p) { return !p.askNewDocProperties(); }},
      {"ReferenceExternalFiles", std::string("maybe"), [](auto& p) { return p.referenceExternalFiles(); }},
      {"defaultTransition", 5LL, [](auto& p) { return IsFactoryTransition(p.getDefaultTransitionEffectDesc()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // A new store and a new object for each row, so one bad value cannot affect the next check.
    PreferenceDefaults defaults = FactoryDefaults();
    defaults.fStored[c.key] = c.stored;
    MIPreferences prefs;
    prefs.restoreFromUserSettings(defaults);
    EXPECT_TRUE(c.check(prefs));
  }
}

// Every value set comes back from a save and a restore; the one registered as a boolean
// and saved as a number comes back as the same boolean; the colour is removed and written
// again, so the key holds the current colour.
TEST(MIPreferencesTest, SavedValuesComeBackAndTheColourIsRewritten) {
  // Every value set below differs from its factory value, so a key that was not saved, or not read
  // back, shows up as the factory value.
  MIPreferences prefs;
  prefs.setSnapOptionsMask(9);
  prefs.setGridShowMask(12);
  prefs.setGridVSpacing(3);
  prefs.setPerfOptionsMask(1);
  prefs.setUndoStackDepth(-1);
  prefs.setStackingMethod(0);
  prefs.setTimeDisplay(2);
  prefs.setWorkspaceBGColor({0.25f, 0.5f, 0.75f, 0.5f});
  prefs.setAudioOutputDeviceStringCode("hw:1,0");
  prefs.setAudioInputDeviceStringCode("system:capture");
  prefs.setAudioOutputDeviceBufferNbFrames(256);
  prefs.setAskNewDocProperties(false);
  prefs.setHorizontalGridSpacing(5);
  prefs.setDefaultTempo(98);
  prefs.setDefaultSignatureNum(7);
  prefs.setDefaultSignatureDen(8);
  prefs.setDefaultPreviewFormat(3);
  prefs.setDefaultRenderFormat(4);
  prefs.setIsFixedDuration(false);
  prefs.setTextClipDefaultDuration(12.5f);
  prefs.setTextClipScrollSpeed(0.7f);
  prefs.setStillClipDefaultDuration(3.25f);
  prefs.setIsHighQuality(true);
  prefs.setIsSingleField(true);
  prefs.setReferenceExternalFiles(false);
  prefs.setAutomaticTransitionParameters(false);
  prefs.setDefaultTransition(NestedTransition(4));

  PreferenceDefaults defaults = FactoryDefaults();
  // An older colour is already stored, so the removal has something to remove and the new colour
  // has something to replace.
  defaults.fStored["MIWorkspaceBackgroundColor"] = MIRGBAColor{0, 0, 0, 1};
  prefs.saveToUserSettings(defaults);
  // One stored value for each of the 27 keys in the factory table.
  EXPECT_EQ(defaults.fStored.size(), 27u);
  // Asking the variant for a number also checks the kind: it throws if the value was saved as a
  // boolean.
  EXPECT_EQ(std::get<long long>(defaults.fStored.at("askNewDocProperties")), 0);
  EXPECT_EQ(std::get<MIRGBAColor>(defaults.fStored.at("MIWorkspaceBackgroundColor")),
            (MIRGBAColor{0.25f, 0.5f, 0.75f, 0.5f}));
  const auto removed = std::find(defaults.fLog.begin(), defaults.fLog.end(), "remove MIWorkspaceBackgroundColor");
  ASSERT_NE(removed, defaults.fLog.end());
  // The search starts at the removal, so a write that came before it would not count.
  EXPECT_NE(std::find(removed, defaults.fLog.end(), "write MIWorkspaceBackgroundColor"), defaults.fLog.end());

  // A second object is used so that nothing can come from the memory of the one that was saved.
  MIPreferences back;
  back.restoreFromUserSettings(defaults);
  EXPECT_EQ(back.snapOptionsMask(), 9u);
  EXPECT_EQ(back.gridShowMask(), 12u);
  EXPECT_EQ(back.gridVSpacing(), 100);
  EXPECT_EQ(back.perfOptionsMask(), 1u);
  EXPECT_EQ(back.undoStackDepth(), -1);
  EXPECT_EQ(back.stackingMethod(), 0);
  EXPECT_EQ(back.timeDisplay(), 2);
  EXPECT_EQ(back.workspaceBGColor(), (MIRGBAColor{0.25f, 0.5f, 0.75f, 0.5f}));
  EXPECT_EQ(back.audioOutputDeviceStringCode(), "hw:1,0");
  EXPECT_EQ(back.audioInputDeviceStringCode(), "system:capture");
  EXPECT_EQ(back.audioOutputDeviceBufferNbFrames(), 256u);
  // Stored as the number 0 and read back as a boolean through the store's conversion.
  EXPECT_FALSE(back.askNewDocProperties());
  EXPECT_EQ(back.getHorizontalGridSpacing(), 5u);
  EXPECT_EQ(back.getDefaultTempo(), 98u);
  EXPECT_EQ(back.getDefaultSignatureNum(), 7u);
  EXPECT_EQ(back.getDefaultSignatureDen(), 8u);
  EXPECT_EQ(back.defaultPreviewFormat(), 3);
  EXPECT_EQ(back.defaultRenderFormat(), 4);
  EXPECT_FALSE(back.isFixedDuration());
  EXPECT_EQ(back.textClipDefaultDuration(), 12.5f);
  EXPECT_EQ(back.textClipScrollSpeed(), 0.7f);
  EXPECT_EQ(back.stillClipDefaultDuration(), 3.25f);
  EXPECT_TRUE(back.isHighQuality());
  EXPECT_TRUE(back.isSingleField());
  EXPECT_FALSE(back.referenceExternalFiles());
  EXPECT_FALSE(back.automaticTransitionParameters());
  EXPECT_EQ(back.getDefaultTransition(), NestedTransition(4));
}

TEST(MIPreferencesTest, PlaybackQualitySettersPostEvenWithoutAChangeAndRestoringNever) {
  std::vector<std::pair<std::string, const void*>> posts;
  // The empty first argument names no particular notification, so both kinds arrive here and are
  // recorded in one common order.
  const uint64_t token = MINotificationCenter::Default().addObserver(
      {}, [&](const std::string& name, const void* object) { posts.emplace_back(name, object); });
  MIPreferences prefs;
  // A new object already has high quality off, so neither of these two calls changes anything, and
  // each must still post.
  prefs.setIsHighQuality(false);
  prefs.setIsHighQuality(false);
  prefs.setIsSingleField(true);
  PreferenceDefaults defaults = FactoryDefaults();
  // The restore really changes both values, high quality to on and single field back to off, so
  // the silence is not due to there being nothing to report.
  defaults.fStored["HighQualityPlayback"] = true;
  prefs.restoreFromUserSettings(defaults);
  // The centre is shared by the whole process and the observer refers to a local vector, so it
  // must be removed before the test ends. No ASSERT stands between adding and removing it, since
  // an early return would leave it registered.
  MINotificationCenter::Default().removeObserver(token);
  // The order and the sender are checked too: each post carries the address of the preferences
  // object that was changed.
  const std::vector<std::pair<std::string, const void*>> expected = {
      {MIHighQualityHasChangedNotification, &prefs},
      {MIHighQualityHasChangedNotification, &prefs},
      {MISingleFieldHasChangedNotification, &prefs},
  };
  EXPECT_EQ(posts, expected);
  EXPECT_TRUE(prefs.isHighQuality());
  EXPECT_FALSE(prefs.isSingleField());
}

// The engine reads its preferences from its services; they follow every change, and the
// transition description it holds stays alive until it holds the next one.
TEST(MIPreferencesTest, TheEngineIsKeptCurrentAndItsTransitionAlive) {
  // Declared outside the inner block so that the services outlive the preferences that feed them.
  MEApplicationServices services;
  {
    MIPreferences prefs;
    prefs.attachEngineServices(&services);
    // Attaching hands over the current values at once, before any setter is called. The pointers
    // are equal, so the engine shares the preferences' container and has no copy of its own.
    EXPECT_EQ(services.GetDefaultTransition(), prefs.getDefaultTransitionEffectDesc());
    EXPECT_TRUE(IsFactoryTransition(static_cast<QTAtomContainer>(services.GetDefaultTransition())));
    EXPECT_EQ(services.GetStillClipDuration(), 2.0f);
    EXPECT_TRUE(services.IsReferencingExternalFiles());
    // The engine's flag is the opposite of the preference: automatic parameters on means that the
    // default ones are not kept. Turning the preference off below makes this true.
    EXPECT_FALSE(services.KeepDefaultTransitionParameters());
    EXPECT_EQ(services.GetPreferences().textClipDefaultDuration, 5.0f);

    prefs.setStillClipDefaultDuration(4.5f);
    prefs.setReferenceExternalFiles(false);
    prefs.setAutomaticTransitionParameters(false);
    EXPECT_EQ(services.GetStillClipDuration(), 4.5f);
    EXPECT_FALSE(services.IsReferencingExternalFiles());
    EXPECT_TRUE(services.KeepDefaultTransitionParameters());

    // Each new transition, good or refused, reaches the engine, and what the engine holds
    // reads as a live container (the address sanitizer would see a freed one).
    for (const std::vector<uint8_t>& data : {NestedTransition(2), std::vector<uint8_t>(9, 1), NestedTransition(3)}) {
      // The second entry, nine bytes of 1, is not an archive, so the factory transition takes its
      // place and that is what must reach the engine.
      prefs.setDefaultTransition(data);
      auto held = static_cast<QTAtomContainer>(services.GetDefaultTransition());
      EXPECT_EQ(held, prefs.getDefaultTransitionEffectDesc());
      // A nested transition has one atom at the top and the factory one has two, so the expected
      // count is 1 plus the boolean: 1, then 2, then 1.
      EXPECT_EQ(QTCountChildrenOfType(held, kParentAtomIsContainer, 0), 1 + IsFactoryTransition(held));
    }
    PreferenceDefaults defaults = FactoryDefaults();
    prefs.restoreFromUserSettings(defaults);
    EXPECT_TRUE(IsFactoryTransition(static_cast<QTAtomContainer>(services.GetDefaultTransition())));
    // Restoring reaches the engine as the setters do: the 4.5 set earlier is back to 2.0.
    EXPECT_EQ(services.GetStillClipDuration(), 2.0f);
    // Detached while both objects still exist, because the preferences are destroyed at the end of
    // this block and the services live on.
    prefs.attachEngineServices(nullptr);
  }
}

}  // namespace
