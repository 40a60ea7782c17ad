#include "Source/QUEX/QUEXRuroVudoriPreset.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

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
  for (int i = 0; i < 40; ++i) {
    const QUEXRuroVudoriParamState state = State(static_cast<float>(i));
    preset.AddParam(&state);
  }
  const float sources[] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f};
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
  preset.SetNbParams(1);
  EXPECT_EQ(preset.GetNbParams(), 1);
  preset.SetNbParams(2);
  EXPECT_EQ(preset.GetParamValue(1), 2.0f) << "hiding does not clear";
  EXPECT_EQ(preset.GetParamSource(1), 1);

  preset.SetNbParams(1);
  const QUEXRuroVudoriParamState replacement = State(9.0f, 3);
  preset.AddParam(&replacement);
  EXPECT_EQ(preset.GetNbParams(), 2);
  EXPECT_EQ(preset.GetParamValue(1), 9.0f);
  EXPECT_EQ(preset.GetParamMinValue(1), 8.0f);
  EXPECT_EQ(preset.GetParamMaxValue(1), 10.0f);
  EXPECT_EQ(preset.GetParamSource(1), 3);
}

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
  QUEXRuroVudoriPreset copy = original;
  copy.SetName("Copy");
  copy.SetParamValue(0, 5.0f);
  EXPECT_STREQ(original.GetName(), "Original");
  EXPECT_EQ(original.GetParamValue(0), 4.0f);
  EXPECT_EQ(copy.GetParamValue(0), 5.0f);
}

}  // namespace
