/*
 * Pins down the limits of a preset (32 parameter states, 3 sources, a 63-byte name) and the exact
 * bytes of its archived form. The first group works on presets in memory. The second builds
 * archive bytes by hand and either compares them with what the preset writes or feeds them to its
 * reader. A change made to both writer and reader alike would therefore still show up, which a
 * plain save and load could not reveal.
 */
#include "Source/QUEX/QUEXRuroVudoriPreset.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "QUEX/QUEXArchiveBytes.h"

namespace {

// The limits sit one either side of the value, so mixing up two fields shows in a test:
// State(9.0f, 3) has minimum 8, maximum 10 and source 3.
QUEXRuroVudoriParamState State(float value, int32_t source = 0) {
  return QUEXRuroVudoriParamState{value, value - 1.0f, value + 1.0f, source};
}

TEST(QUEXRuroVudoriPresetTest, ConstructedPresetIsEmptyAndUnnamed) {
  const QUEXRuroVudoriPreset preset;
  EXPECT_STREQ(preset.GetName(), "Unnamed Preset");
  EXPECT_EQ(preset.GetNbParams(), 0);
  EXPECT_EQ(preset.GetNbSources(), 0);
}

struct NameCase {
  const char* name;
  std::string given;
  std::string kept;
};

// The limit counts bytes, but a character is never split. With 62 letters and a two-byte character
// the text is 64 bytes; cutting at 63 would leave half a character, so only the 62 letters stay.
// With 61 letters the character ends exactly at byte 63 and is kept, and just the "x" after it
// goes.
TEST(QUEXRuroVudoriPresetTest, SetNameKeepsAtMost63BytesOnACharacterBoundary) {
  const std::string e = "\xC3\xA9";  // a two-byte character
  const NameCase cases[] = {
      {"short", "Warm Room", "Warm Room"},
      {"exactly 63", std::string(63, 'a'), std::string(63, 'a')},
      {"64 and more", std::string(100, 'b'), std::string(63, 'b')},
      {"two-byte character across the cut", std::string(62, 'c') + e, std::string(62, 'c')},
      {"two-byte character ending at the cut", std::string(61, 'd') + e + "x", std::string(61, 'd') + e},
      {"empty", "", ""},
  };
  for (const NameCase& c : cases) {
    QUEXRuroVudoriPreset preset;
    preset.SetName(c.given.c_str());
    EXPECT_EQ(std::string(preset.GetName()), c.kept) << c.name;
  }
}

TEST(QUEXRuroVudoriPresetTest, AddingPastTheLimitsKeepsTheCountsAtTheLimits) {
  QUEXRuroVudoriPreset preset;
  // The first 32 adds fill the slots with 0 to 31 and the last eight are dropped, so slot 31 must
  // hold 31 and not 39.
  for (int i = 0; i < 40; ++i) {
    const QUEXRuroVudoriParamState state = State(static_cast<float>(i));
    preset.AddParam(&state);
  }
  const float sources[] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f};
  // Five sources are offered and the first three are taken; the rest are ignored rather than the
  // whole array being refused.
  preset.AddSourceArray(sources, 5);
  EXPECT_EQ(preset.GetNbParams(), 32);
  EXPECT_EQ(preset.GetParamValue(31), 31.0f);
  EXPECT_EQ(preset.GetNbSources(), 3);
  EXPECT_EQ(preset.GetSourceValue(2), 0.3f);
}

TEST(QUEXRuroVudoriPresetTest, LoweringTheCountHidesStatesThatALaterAddOverwrites) {
  QUEXRuroVudoriPreset preset;
  const QUEXRuroVudoriParamState states[] = {State(1.0f), State(2.0f, 1), State(3.0f, 2)};
  preset.AddParamArray(states, 3);
  // Lowering the count leaves the states behind it in their slots, so raising it again brings 2.0
  // back at index 1.
  preset.SetNbParams(1);
  EXPECT_EQ(preset.GetNbParams(), 1);
  preset.SetNbParams(2);
  EXPECT_EQ(preset.GetParamValue(1), 2.0f) << "hiding does not clear";
  EXPECT_EQ(preset.GetParamSource(1), 1);

  preset.SetNbParams(1);
  const QUEXRuroVudoriParamState replacement = State(9.0f, 3);
  // An add goes to the slot at the current count, here 1, and replaces all four fields of the
  // hidden state there. The hidden state at index 2 is not what gets extended from.
  preset.AddParam(&replacement);
  EXPECT_EQ(preset.GetNbParams(), 2);
  EXPECT_EQ(preset.GetParamValue(1), 9.0f);
  EXPECT_EQ(preset.GetParamMinValue(1), 8.0f);
  EXPECT_EQ(preset.GetParamMaxValue(1), 10.0f);
  EXPECT_EQ(preset.GetParamSource(1), 3);
}

// Counts set directly are clamped at both ends: 33 and 4 become 32 and 3, and negative counts
// become 0.
TEST(QUEXRuroVudoriPresetTest, SettingCountsOutrightClampsToTheLimits) {
  QUEXRuroVudoriPreset preset;
  preset.SetNbParams(33);
  preset.SetNbSources(4);
  EXPECT_EQ(preset.GetNbParams(), 32);
  EXPECT_EQ(preset.GetNbSources(), 3);
  preset.SetNbParams(-5);
  preset.SetNbSources(-1);
  EXPECT_EQ(preset.GetNbParams(), 0);
  EXPECT_EQ(preset.GetNbSources(), 0);
}

TEST(QUEXRuroVudoriPresetTest, SettersChangeOneFieldOfOneState) {
  QUEXRuroVudoriPreset preset;
  const QUEXRuroVudoriParamState states[] = {State(1.0f), State(2.0f)};
  preset.AddParamArray(states, 2);
  preset.AddSource(0.5f);
  preset.SetParamValue(1, 7.0f);
  preset.SetParamMinValue(1, -7.0f);
  preset.SetParamMaxValue(1, 70.0f);
  preset.SetParamSource(1, 2);
  preset.SetSourceValue(0, 0.25f);
  EXPECT_EQ(preset.GetParamValue(0), 1.0f);
  EXPECT_EQ(preset.GetParamValue(1), 7.0f);
  EXPECT_EQ(preset.GetParamMinValue(1), -7.0f);
  EXPECT_EQ(preset.GetParamMaxValue(1), 70.0f);
  EXPECT_EQ(preset.GetParamSource(1), 2);
  EXPECT_EQ(preset.GetSourceValue(0), 0.25f);
}

TEST(QUEXRuroVudoriPresetTest, ACopyIsAnIndependentEqualPreset) {
  QUEXRuroVudoriPreset original;
  original.SetName("Original");
  const QUEXRuroVudoriParamState state = State(4.0f);
  original.AddParam(&state);
  // The changes below must reach the copy alone, so the name and the states may not be shared
  // between the two presets.
  QUEXRuroVudoriPreset copy = original;
  copy.SetName("Copy");
  copy.SetParamValue(0, 5.0f);
  EXPECT_STREQ(original.GetName(), "Original");
  EXPECT_EQ(original.GetParamValue(0), 4.0f);
  EXPECT_EQ(copy.GetParamValue(0), 5.0f);
}

}  // namespace

namespace {

using quex_test::ArchiveBytes;
using quex_test::ArchiveOf;
using quex_test::ReadArchive;

// The archived form of a preset whose used states are the first `states` and whose stored
// counts are as given; every slot past them is zero.
std::vector<uint8_t> PresetBytes(const char (&name)[64], const std::vector<QUEXRuroVudoriParamState>& states,
                                 const std::vector<float>& sources, int32_t nbParams, int32_t nbSources) {
  // The order is part of the format: name, 32 states of value, minimum, maximum and source, three
  // sources, then the two counts. Unused slots are written as well, so the size does not depend on
  // the counts.
  ArchiveBytes bytes;
  bytes.Raw(name, 64);
  for (std::size_t i = 0; i < 32; ++i) {
    const QUEXRuroVudoriParamState state = i < states.size() ? states[i] : QUEXRuroVudoriParamState{};
    bytes.Float(state.value).Float(state.minimum).Float(state.maximum).SInt32(state.source);
  }
  for (std::size_t i = 0; i < 3; ++i) {
    bytes.Float(i < sources.size() ? sources[i] : 0.0f);
  }
  bytes.SInt32(nbParams).SInt32(nbSources);
  return bytes.Bytes();
}

// Each item carries a four-byte tag. The name takes 4 + 64 = 68 bytes, the states 32 × 4 × 8 =
// 1024, the sources 3 × 8 = 24 and the counts 2 × 8 = 16, which makes 1132.
TEST(QUEXRuroVudoriPresetArchiveTest, ArchivedFormIs1132BytesWithEverySlotWritten) {
  QUEXRuroVudoriPreset preset;
  preset.SetName("Warm Room");
  std::vector<QUEXRuroVudoriParamState> states;
  for (int i = 0; i < 5; ++i) {
    states.push_back({0.5f * static_cast<float>(i), -1.0f - static_cast<float>(i), 100.0f + static_cast<float>(i), i % 4});
    preset.AddParam(&states.back());
  }
  const float sources[] = {0.25f, 0.75f, 1.0f};
  preset.AddSourceArray(sources, 3);

  // Initialising the array from a shorter literal zeroes the remaining bytes, so the comparison
  // also requires the preset to write zeros after its name.
  char name[64] = "Warm Room";
  const std::vector<uint8_t> expected = PresetBytes(name, states, {0.25f, 0.75f, 1.0f}, 5, 3);
  bool written = false;
  const std::vector<uint8_t> bytes = ArchiveOf(preset, &written);
  EXPECT_TRUE(written);
  ASSERT_EQ(bytes.size(), 1132u);
  EXPECT_EQ(bytes, expected);
}

TEST(QUEXRuroVudoriPresetArchiveTest, HiddenStatesSurviveASaveAndLoad) {
  QUEXRuroVudoriPreset preset;
  for (int i = 0; i < 5; ++i) {
    const QUEXRuroVudoriParamState state = State(static_cast<float>(i + 1), i % 4);
    preset.AddParam(&state);
  }
  preset.AddSource(0.5f);
  // Only two states count as used from here on, but all five must reach the archive. The loaded
  // preset first reports two, and raising its count to 5 uncovers the other three.
  preset.SetNbParams(2);

  QUEXRuroVudoriPreset read;
  ReadArchive(read, ArchiveOf(preset));
  EXPECT_EQ(read.GetNbParams(), 2);
  EXPECT_EQ(read.GetNbSources(), 1);
  EXPECT_STREQ(read.GetName(), "Unnamed Preset");
  read.SetNbParams(5);
  for (long i = 0; i < 5; ++i) {
    EXPECT_EQ(read.GetParamValue(i), static_cast<float>(i + 1));
    EXPECT_EQ(read.GetParamMinValue(i), static_cast<float>(i));
    EXPECT_EQ(read.GetParamMaxValue(i), static_cast<float>(i + 2));
    EXPECT_EQ(read.GetParamSource(i), i % 4);
  }
  EXPECT_EQ(ArchiveOf(read).size(), 1132u);
}

struct StoredCountCase {
  int32_t nbParams;
  int32_t nbSources;
  long keptParams;
  long keptSources;
};

// The reader clamps stored counts as the setters do: 33 and 4 load as 32 and 3, negative counts as
// 0. The slots are complete in each case, so only the counts are out of the ordinary.
TEST(QUEXRuroVudoriPresetArchiveTest, StoredCountsAreBroughtWithinTheLimits) {
  const StoredCountCase cases[] = {
      {5, 2, 5, 2}, {32, 3, 32, 3}, {33, 4, 32, 3}, {0x7FFFFFFF, 1000, 32, 3}, {-1, -7, 0, 0},
  };
  char name[64] = "Stored";
  for (const StoredCountCase& c : cases) {
    QUEXRuroVudoriPreset read;
    ReadArchive(read, PresetBytes(name, {State(1.0f)}, {0.5f}, c.nbParams, c.nbSources));
    EXPECT_EQ(read.GetNbParams(), c.keptParams) << c.nbParams;
    EXPECT_EQ(read.GetNbSources(), c.keptSources) << c.nbSources;
  }
}

TEST(QUEXRuroVudoriPresetArchiveTest, UnterminatedStoredNameIsCutTo63Bytes) {
  char name[64];
  // All 64 bytes are filled and no terminator is stored. The reader has to make room for one,
  // which leaves 63 letters.
  std::memset(name, 'w', sizeof(name));
  QUEXRuroVudoriPreset read;
  ReadArchive(read, PresetBytes(name, {}, {}, 0, 0));
  EXPECT_EQ(std::string(read.GetName()), std::string(63, 'w'));
}

TEST(QUEXRuroVudoriPresetArchiveTest, TruncatedArchiveFailsAndLeavesThePresetAlone) {
  QUEXRuroVudoriPreset stored;
  stored.SetName("Stored");
  std::vector<uint8_t> bytes = ArchiveOf(stored);
  ASSERT_EQ(bytes.size(), 1132u);
  // ReadArchive appends one byte that the archive does not use, so 1129 bytes are readable and the
  // final count lacks three of its four. Everything before it reads well, which is the hardest
  // case: the preset may only be changed once the whole archive has been read.
  bytes.resize(1129);
  QUEXRuroVudoriPreset preset;
  preset.SetName("Mine");
  const QUEXRuroVudoriParamState state = State(3.0f);
  preset.AddParam(&state);
  EXPECT_THROW(ReadArchive(preset, bytes), VostArchiveReadError);
  EXPECT_STREQ(preset.GetName(), "Mine");
  EXPECT_EQ(preset.GetNbParams(), 1);
}

TEST(QUEXRuroVudoriPresetArchiveTest, WriteReportsAFullArchive) {
  // A block of 600 bytes runs out among the parameter states, well short of the 1132 needed.
  // Writing reports this through its result, whereas reading throws.
  std::vector<uint8_t> block(600);
  VostMemArchiveHandler handler(block.data(), block.size(), true);
  EXPECT_FALSE(QUEXRuroVudoriPreset().WriteToArchive(&handler));
}

}  // namespace
