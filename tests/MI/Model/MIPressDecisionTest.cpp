// The press on a representation: selection × zone × modifiers × button → answer, the
// selection after, the menu and buttons, and the tracker with its edges.

#include "Source/MI/Model/MIPressDecision.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The selection as ids: "self" is the pressed object; "other" another object; "tr" marks
// the pressed object as a video transition.
class FakeSelection : public MIPressSelection {
public:
  int32_t type() const override { return fType; }
  bool containsSelf() const override { return Has("self"); }
  void clear() override { fMembers.clear(); }
  // Type 1 is the one supportsMoveAndResize accepts, so a decision that turns a time slice (type
  // 0) into an object selection has to call this before it asks whether the selection can move.
  void setObjectsType() override { fType = 1; }
  // Appends without looking for a duplicate, so a decision that adds an already selected object
  // leaves "self" twice and fails the comparison with the expected members.
  void addSelf() override { fMembers.push_back("self"); }
  // Erases every equal entry and does nothing when "self" is absent. The order of the remaining
  // members is kept, which matters because the tests compare whole vectors.
  void removeSelf() override { std::erase(fMembers, std::string("self")); }
  // True for an object selection with at least one member that is not a video transition. "other"
  // never counts as one, so {"other", "self"} can move even with fSelfIsTransition set, while
  // {"self"} alone cannot.
  bool supportsMoveAndResize() const override {
    if (fType != 1 || fMembers.empty())
      return false;
    return !std::all_of(fMembers.begin(), fMembers.end(),
                        [&](const std::string& m) { return m == "self" ? fSelfIsTransition : false; });
  }
  bool Has(const std::string& m) const { return std::find(fMembers.begin(), fMembers.end(), m) != fMembers.end(); }

  int32_t fType = 1;
  std::vector<std::string> fMembers;
  bool fSelfIsTransition = false;
};

// Turns a zone number into its bit, since one point can lie in several zones at once: Z(8) is 256,
// and Z(0) | Z(4) is 1 + 16 = 17. The number must stay below 32.
constexpr uint32_t Z(int zone) { return 1u << zone; }

// The rows fill this by position, so a field added or moved here shifts the meaning of each row in
// the table.
struct Row {
  const char* what;
  int32_t selectionType;
  std::vector<std::string> before;
  uint32_t zones;
  uint32_t modifiers;
  int32_t eventType;
  bool topBottom;
  bool leftRight;
  // expected
  int32_t result;
  // Compared in order: an added object is expected after those already selected, as in {"other",
  // "self"}.
  std::vector<std::string> after;
  bool menu;
  MITrackerKind tracker;
  // Also compared in order. The corner rows expect the X edge first and then the Y edge, so corner
  // 1 is kMIMinXEdge, kMIMaxYEdge.
  std::vector<int32_t> edges;
};

// Feeds each row to MIDecidePress and checks both the returned outcome and the selection it edited
// on the way. The button flags are not set from the rows; the buttons have their own test below.
TEST(MIPressDecisionTest, TheDecisionTable) {
  using K = MITrackerKind;
  constexpr uint32_t kShift = kMIShiftKeyMask;
  constexpr uint32_t kCtrl = kMIControlKeyMask;
  constexpr uint32_t kOpt = kMIAlternateKeyMask;
  constexpr uint32_t kCmd = kMICommandKeyMask;
  constexpr int32_t L = kMILeftMouseDown;
  constexpr int32_t R = kMIRightMouseDown;
  // In these rows result 2 goes with a tracker, 1 with a press that is finished without one, and 0
  // with neither menu nor tracker. A 0 can still change the selection: a plain click on the body,
  // Z(11), selects the object and answers 0. In the first row, shift on a selected object takes
  // {"other", "self"} to {"other"}, answers 1 and starts no move although the title bar was hit.
  const std::vector<Row> rows = {
      {"shift-click on a selected object", 1, {"other", "self"}, Z(8), kShift, L, false, false, 1, {"other"}, false, K::kNone, {}},
      {"command-click on a selected object", 1, {"self"}, Z(11), kCmd, L, true, true, 1, {}, false, K::kNone, {}},
      {"plain click on the title bar of an unselected one", 1, {"other"}, Z(8), 0, L, false, false, 2, {"self"}, false, K::kMoveSelection, {}},
      {"plain click on a selected one keeps the selection", 1, {"other", "self"}, Z(8), 0, L, false, false, 2, {"other", "self"}, false, K::kMoveSelection, {}},
      {"option-click adds and moves the whole selection", 1, {"other"}, Z(8), kOpt, L, false, false, 2, {"other", "self"}, false, K::kMoveSelection, {}},
      {"right-click on the title bar of an unselected one", 1, {"other"}, Z(8), 0, R, false, false, 1, {"self"}, true, K::kNone, {}},
      {"right-click on a selected one keeps the selection", 1, {"other", "self"}, Z(8), 0, R, false, false, 1, {"other", "self"}, true, K::kNone, {}},
      {"right-click outside the title bar: no menu", 1, {"other"}, Z(11), 0, R, false, false, 0, {"self"}, false, K::kNone, {}},
      {"control-click on the title bar replaces and shows the menu", 1, {"other"}, Z(8), kCtrl, L, false, false, 1, {"self"}, true, K::kNone, {}},
      {"control-click elsewhere adds, no menu", 1, {"other"}, Z(11), kCtrl, L, false, false, 0, {"other", "self"}, false, K::kNone, {}},
      {"time slice: title bar makes this object the selection", 0, {"other"}, Z(8), 0, L, false, false, 2, {"self"}, false, K::kMoveSelection, {}},
      {"time slice: a handle changes nothing", 0, {"other"}, Z(2), 0, L, true, true, 0, {"other"}, false, K::kNone, {}},
      {"top handle", 1, {}, Z(0), 0, L, true, false, 2, {"self"}, false, K::kResizeObject, {kMIMaxYEdge}},
      {"bottom handle", 1, {}, Z(4), 0, L, true, false, 2, {"self"}, false, K::kResizeObject, {kMIMinYEdge}},
      {"both top and bottom: the bottom replaces", 1, {}, Z(0) | Z(4), 0, L, true, false, 2, {"self"}, false, K::kResizeObject, {kMIMinYEdge}},
      {"left handle", 1, {}, Z(2), 0, L, false, true, 2, {"self"}, false, K::kResizeObject, {kMIMinXEdge}},
      {"right handle", 1, {}, Z(6), 0, L, false, true, 2, {"self"}, false, K::kResizeObject, {kMIMaxXEdge}},
      {"corner 1 of a container", 1, {}, Z(1), 0, L, true, true, 2, {"self"}, false, K::kResizeObject, {kMIMinXEdge, kMIMaxYEdge}},
      {"corner 7", 1, {}, Z(7), 0, L, true, true, 2, {"self"}, false, K::kResizeObject, {kMIMaxXEdge, kMIMaxYEdge}},
      {"corner 3", 1, {}, Z(3), 0, L, true, true, 2, {"self"}, false, K::kResizeObject, {kMIMinXEdge, kMIMinYEdge}},
      {"corner 5", 1, {}, Z(5), 0, L, true, true, 2, {"self"}, false, K::kResizeObject, {kMIMaxXEdge, kMIMinYEdge}},
      {"a corner needs both handle flags", 1, {}, Z(1), 0, L, true, false, 0, {"self"}, false, K::kNone, {}},
      {"a clip without handle flags gets no resize", 1, {}, Z(0), 0, L, false, false, 0, {"self"}, false, K::kNone, {}},
      {"a handle wins over the title bar under it", 1, {}, Z(0) | Z(8), 0, L, true, false, 2, {"self"}, false, K::kResizeObject, {kMIMaxYEdge}},
      {"the body starts nothing", 1, {}, Z(11), 0, L, true, true, 0, {"self"}, false, K::kNone, {}},
      {"help key alone adds", 1, {"other"}, Z(11), kMIHelpKeyMask, L, false, false, 0, {"other", "self"}, false, K::kNone, {}},
      {"caps lock is not a modifier", 1, {"other"}, Z(8), 0x10000, L, false, false, 2, {"self"}, false, K::kMoveSelection, {}},
  };
  for (const Row& row : rows) {
    // A new selection for each row, because MIDecidePress changes the one it is given and a shared
    // one would carry members into the next row.
    FakeSelection selection;
    selection.fType = row.selectionType;
    selection.fMembers = row.before;
    MIPressInput in;
    in.zones = row.zones;
    in.modifiers = row.modifiers;
    in.eventType = row.eventType;
    in.hasTopBottomHandles = row.topBottom;
    in.hasLeftRightHandles = row.leftRight;
    const MIPressOutcome out = MIDecidePress(in, selection);
    // EXPECT rather than ASSERT lets the later rows run after a failure, and the row's text says
    // which one failed.
    EXPECT_EQ(out.result, row.result) << row.what;
    EXPECT_EQ(selection.fMembers, row.after) << row.what;
    EXPECT_EQ(out.showMenu, row.menu) << row.what;
    EXPECT_EQ(out.tracker, row.tracker) << row.what;
    EXPECT_EQ(out.edges, row.edges) << row.what;
  }
}

// A button zone counts only when the object has that button. Z(12) | Z(8) with the collapse flag
// toggles and answers 1; the same press without the flag falls through to the title bar, selects
// the object and answers 2 to start a move.
TEST(MIPressDecisionTest, ButtonsAnswerOnlyWithTheirFlagAndBeforeAnyTracker) {
  struct Case {
    uint32_t zones;
    bool collapse, properties, onOff;
    int32_t result;
    bool toggled, shown, switched;
  };
  for (const Case& c : {Case{Z(12) | Z(8), true, false, false, 1, true, false, false},
                        Case{Z(12) | Z(8), false, false, false, 2, false, false, false},
                        Case{Z(13), false, true, false, 1, false, true, false},
                        Case{Z(14), false, false, true, 1, false, false, true}}) {
    FakeSelection selection;
    // Modifiers, event type and handle flags stay as a new MIPressInput has them, so these cases
    // depend on its defaults.
    MIPressInput in;
    in.zones = c.zones;
    in.hasCollapseButton = c.collapse;
    in.hasPropertiesButton = c.properties;
    in.hasOnOffButton = c.onOff;
    const MIPressOutcome out = MIDecidePress(in, selection);
    EXPECT_EQ(out.result, c.result);
    EXPECT_EQ(out.toggleCollapse, c.toggled);
    EXPECT_EQ(out.showProperties, c.shown);
    EXPECT_EQ(out.toggleOnOff, c.switched);
    // Collapsing and switching on or off ask for the title to be redrawn; opening the properties
    // does not.
    EXPECT_EQ(out.refreshTitle, c.toggled || c.switched);
  }
}

TEST(MIPressDecisionTest, ASelectionOfOnlyVideoTransitionsStartsNoTracker) {
  FakeSelection selection;
  // The press adds "self" to the empty selection, and with this flag that sole member makes
  // supportsMoveAndResize false. The title bar press then answers 0 instead of the usual 2, but
  // the object stays selected.
  selection.fSelfIsTransition = true;
  MIPressInput in;
  in.zones = Z(8);
  const MIPressOutcome out = MIDecidePress(in, selection);
  EXPECT_EQ(out.result, 0);
  EXPECT_EQ(out.tracker, MITrackerKind::kNone);
  EXPECT_EQ(selection.fMembers, (std::vector<std::string>{"self"}));
}

}  // namespace
