// What a click on a transition does to the selection, and the text a text clip's body shows.
#include "Source/MI/Model/MIKindRules.h"

#include <gtest/gtest.h>

#include "Source/MI/Model/MIModifierFlags.h"

namespace {

using C = MITransitionClickChange;

// The whole answer of the call is compared, so the number and the change must both match. The
// number is 1 in the rows that change the selection and 0 in those that end in None.
TEST(MIKindRulesTest, TheTransitionClickTable) {
  struct Case {
    const char* what;
    bool objects;
    bool selected;
    // An OR of the kMI key masks, 0 meaning no key. On a selected transition Shift alone answers
    // None, but Command with Shift answers Remove, so Command decides there.
    uint32_t modifiers;
    MITransitionClick answer;
  };
  const Case cases[] = {
      {"plain click on an unselected one replaces the selection", true, false, 0, {1, C::ReplaceWithSelf}},
      {"Shift adds", true, false, kMIShiftKeyMask, {1, C::Add}},
      {"Command adds", true, false, kMICommandKeyMask, {1, C::Add}},
      {"Help adds", true, false, kMIHelpKeyMask, {1, C::Add}},
      {"Caps Lock does not count", true, false, kMIAlphaShiftKeyMask, {1, C::ReplaceWithSelf}},
      {"Command removes a selected one", true, true, kMICommandKeyMask, {1, C::Remove}},
      {"Command with Shift removes too", true, true, kMICommandKeyMask | kMIShiftKeyMask, {1, C::Remove}},
      {"a plain click on a selected one starts a rubber band", true, true, 0, {0, C::None}},
      {"Shift on a selected one too", true, true, kMIShiftKeyMask, {0, C::None}},
      {"a time slice is left alone", false, false, 0, {0, C::None}},
      {"a time slice with Command too", false, true, kMICommandKeyMask, {0, C::None}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MITransitionClickAnswer(c.objects, c.selected, c.modifiers), c.answer) << c.what;
}

TEST(MIKindRulesTest, LineBreaksBecomeSpacesWithoutMovingRuns) {
  VostStyledText styled;
  // These are 15 characters although é takes two bytes in UTF-8; the run lengths 5 and 10 add up
  // to 15, so runs count characters, not bytes.
  styled.text = "One\r\nTwo\nThr\u00e9e\r";
  const VostRGBAColor red{1, 0, 0, 1}, blue{0, 0, 1, 0.5f};
  styled.runs = {{5, "Helvetica", 18, red, {}}, {10, "Times", 12, blue, {}}};
  const MIWorkingText plain = MIMakeWorkingText(styled, false);
  // The pair "\r\n" becomes two spaces. One space would shorten the text and leave the second run,
  // which starts at 5, one character too far right.
  EXPECT_EQ(plain.text, "One  Two Thr\u00e9e ");
  ASSERT_EQ(plain.runs.size(), 2u);
  // A styled run gives just its length; the start is the sum of the lengths before it, here 0 and
  // then 5.
  EXPECT_EQ(plain.runs[0], (MIWorkingTextRun{0, 5, red, "Helvetica", 18}));
  EXPECT_EQ(plain.runs[1], (MIWorkingTextRun{5, 10, blue, "Times", 12}));
}

TEST(MIKindRulesTest, SelectedTextIsDrawnInTheNegativeOfItsColoursAndUncolouredTextWhite) {
  VostStyledText styled;
  styled.text = "red and the rest";
  styled.runs = {{3, "Helvetica", 12, {0.8f, 0.1f, 0.25f, 0.5f}, {}}};
  const MIWorkingText selected = MIMakeWorkingText(styled, true);
  ASSERT_EQ(selected.runs.size(), 2u);
  ASSERT_TRUE(selected.runs[0].color);
  // Each colour part becomes one minus itself, 1 - 0.8 = 0.2, while alpha stays 0.5. The tolerance
  // takes up float rounding.
  EXPECT_NEAR(selected.runs[0].color->red, 0.2f, 1e-6);
  EXPECT_NEAR(selected.runs[0].color->green, 0.9f, 1e-6);
  EXPECT_NEAR(selected.runs[0].color->blue, 0.75f, 1e-6);
  EXPECT_EQ(selected.runs[0].color->alpha, 0.5f);
  // The text past the last run has no colour: white when selected, none otherwise.
  EXPECT_EQ(selected.runs[1].start, 3);
  // The text has 16 characters and the run covers 3, which leaves 13.
  EXPECT_EQ(selected.runs[1].length, 13);
  EXPECT_EQ(selected.runs[1].color, (VostRGBAColor{1, 1, 1, 1}));
  EXPECT_EQ(MIMakeWorkingText(styled, false).runs[1].color, std::nullopt);
  // Plain text (no runs at all) is white when selected.
  const MIWorkingText plain = MIMakeWorkingText({"a\nb", {}}, true);
  ASSERT_EQ(plain.runs.size(), 1u);
  // Text without runs gets a single run over its 3 characters, with an empty font name and size
  // 12. Empty text gets no run, not one of length zero.
  EXPECT_EQ(plain.runs[0], (MIWorkingTextRun{0, 3, VostRGBAColor{1, 1, 1, 1}, {}, 12}));
  EXPECT_TRUE(MIMakeWorkingText({}, true).runs.empty());
}

}  // namespace
