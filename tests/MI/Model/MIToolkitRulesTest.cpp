// The toolkit additions that need no widget: modifier flags, base conversions, mount
// points and the split view divider.

#include "Source/MI/Model/MIToolkitRules.h"

#include <gtest/gtest.h>

namespace {

TEST(MIToolkitRules, ModifierFlagsOfTheKeyboard) {
  EXPECT_EQ(MIModifierFlagsFromKeyboard(0), 0u);
  EXPECT_EQ(MIModifierFlagsFromKeyboard(kMIKeyboardControl | kMIKeyboardAlt), 0x180000u);
  EXPECT_EQ(MIModifierFlagsFromKeyboard(kMIKeyboardShift), 0x20000u);
  EXPECT_EQ(MIModifierFlagsFromKeyboard(kMIKeyboardMeta), 0x40000u);
  // Each key adds its own bits, so the results join by OR: 0x20000 for Shift, 0x40000 for Meta and
  // 0x180000 for Control with Alt make 0x1E0000.
  EXPECT_EQ(MIModifierFlagsFromKeyboard(kMIKeyboardShift | kMIKeyboardControl | kMIKeyboardAlt | kMIKeyboardMeta),
            0x1E0000u);
  // Keypad and other bits are not modifiers.
  EXPECT_EQ(MIModifierFlagsFromKeyboard(0x20000000), 0u);
}

TEST(MIToolkitRules, NumbersInABase) {
  EXPECT_EQ(MIIntValueFromStringExpressedInBase("ff", 16), 255);
  EXPECT_EQ(MIIntValueFromStringExpressedInBase("FF", 16), 255);
  EXPECT_EQ(MIIntValueFromStringExpressedInBase("a", 16), 10);
  EXPECT_EQ(MIIntValueFromStringExpressedInBase("A", 16), 10);
  // One digit outside the base voids the whole string: the leading f does not count as 15. A
  // result of 0 can therefore mean zero or unreadable input.
  EXPECT_EQ(MIIntValueFromStringExpressedInBase("fg", 16), 0);
  EXPECT_EQ(MIIntValueFromStringExpressedInBase("101", 2), 5);
  EXPECT_EQ(MIIntValueFromStringExpressedInBase("12", 1), 0);
  // The low 32 bits of a wider value.
  EXPECT_EQ(MIIntValueFromStringExpressedInBase("100000001", 16), 1);
  // All 32 bits are set here, and read as a signed 32-bit number they are -1.
  EXPECT_EQ(MIIntValueFromStringExpressedInBase("ffffffff", 16), -1);
  // The base comes first here, while the reading function takes it last. Digits above 9 come out
  // in upper case.
  EXPECT_EQ(MIStringExpressedInBase(16, 255), "FF");
  EXPECT_EQ(MIStringExpressedInBase(2, 5), "101");
  EXPECT_EQ(MIStringExpressedInBase(10, 0), "0");
  // A negative value has no text form, so the -1 read from "ffffffff" above cannot be written
  // back.
  EXPECT_EQ(MIStringExpressedInBase(16, -1), "");
}

TEST(MIToolkitRules, MountPoints) {
  EXPECT_EQ(MIMountPoint("/Volumes/Disk/a/b"), "/Volumes/Disk");
  EXPECT_EQ(MIMountPoint("/Volumes/Disk"), "/Volumes/Disk");
  // The directory alone names no volume, so it belongs to the root like any path outside it.
  EXPECT_EQ(MIMountPoint("/Volumes"), "/");
  EXPECT_EQ(MIMountPoint("/Users/me/a"), "/");
  EXPECT_EQ(MIMountPoint(""), "/");
}

TEST(MIToolkitRules, DividerLinesAndColours) {
  // The position is rounded to a whole pixel and then moved by half of one: 10.4 gives 10 and
  // 10.5, while 10.6 gives 11 and 11.5. The last of the six lines lies five pixels after the
  // first.
  const std::array<float, 6> xs = MISplitDividerLineXs(10.4f);
  EXPECT_FLOAT_EQ(xs.front(), 10.5f);
  EXPECT_FLOAT_EQ(xs.back(), 15.5f);
  EXPECT_FLOAT_EQ(MISplitDividerLineXs(10.6f).front(), 11.5f);
  EXPECT_TRUE(MIDividerUsesBlueSet(0));
  EXPECT_TRUE(MIDividerUsesBlueSet(1));
  EXPECT_FALSE(MIDividerUsesBlueSet(6));
  EXPECT_EQ(MISplitDividerLineColour(0, true), (MIRGB8{19, 85, 176}));
  EXPECT_EQ(MISplitDividerLineColour(5, false), (MIRGB8{90, 104, 118}));
  EXPECT_EQ(MISplitDividerEndMarkColour(1, true), (MIRGB8{48, 114, 192}));
  EXPECT_EQ(MISplitDividerEndMarkColour(2, false), (MIRGB8{149, 160, 170}));
}

TEST(MIToolkitRules, RectObjectKeepsItsRect) {
  const MIRect r = MIMakeRect(44100, 10, 88200, 55);
  EXPECT_EQ(MIRectObject::rectObjectWithRect(r)->rect(), r);
}

}  // namespace
