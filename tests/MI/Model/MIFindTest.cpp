// Find over a real interface tree: the depth-first order of Find Again, also after a match
// inside a container; wrapping without a beep; the beep when nothing matches; the kind and
// case filters; Select All adding to the selection.

#include <gtest/gtest.h>

#include "MI/Model/MIModelTestSupport.h"
#include "Source/MI/Model/MIFind.h"

namespace {

using mi_test::ModelTree;

class MIFindTest : public ModelTree {
protected:
  MIFindTest() {
    fTake1 = AddClip("take_1", fRoot.get(), 0, 0);
    fGroup = AddGroup("Group", fRoot.get(), 2000, 0);
    fTake2 = AddClip("take_2", fGroup, 0, 0);
    fTake3 = Add<vost_test::VideoLeaf>("Take 3", fGroup, 0, 100);
    fTitle = Add<mi_test::TextLeaf>("Title", fGroup, 0, 200);
    fTake4 = AddClip("take_4", fRoot.get(), 5000, 0);
    fRoot->createRepresentationsRecursively(&fView);
    fFind.setView(&fView, fRoot.get());
  }

  MIObject* Found(MIRepPort* rep) const { return rep != nullptr ? rep->representedObject() : nullptr; }

  int fBeeps = 0;
  MIFind fFind{[this] { ++fBeeps; }};
  MIObject* fTake1 = nullptr;
  MIObject* fGroup = nullptr;
  MIObject* fTake2 = nullptr;
  MIObject* fTake3 = nullptr;
  MIObject* fTitle = nullptr;
  MIObject* fTake4 = nullptr;
};

TEST_F(MIFindTest, FindAgainVisitsEveryMatchDepthFirstAndWrapsWithoutABeep) {
  // An empty text: every object of a ticked kind, an object before its children.
  const std::vector<MIObject*> order = {fTake1, fGroup, fTake2, fTake3, fTitle, fTake4, fTake1};
  EXPECT_EQ(Found(fFind.find()), order[0]);
  for (size_t i = 1; i < order.size(); ++i) EXPECT_EQ(Found(fFind.findAgain()), order[i]) << i;
  EXPECT_EQ(fBeeps, 0);
  // Each result is selected alone.
  EXPECT_EQ(fView.fCalls.back(), "add");
  EXPECT_EQ(fView.fCalls[fView.fCalls.size() - 2], "clear");
}

TEST_F(MIFindTest, AMatchInsideAContainerLeadsOnToTheMatchesAfterTheContainer) {
  fFind.criteria().text = "take";
  EXPECT_EQ(Found(fFind.find()), fTake1);
  EXPECT_EQ(Found(fFind.findAgain()), fTake2);
  // The last match lies inside the group: the next one is after the group, not the first.
  EXPECT_EQ(Found(fFind.findAgain()), fTake4);
  EXPECT_EQ(Found(fFind.findAgain()), fTake1);
  EXPECT_EQ(fBeeps, 0);
}

TEST_F(MIFindTest, CaseAndKindFiltersAndABeepOnlyWhenNothingMatches) {
  fFind.criteria().text = "Take";
  EXPECT_EQ(Found(fFind.find()), fTake3);
  // The only match found again is itself, without a beep.
  EXPECT_EQ(Found(fFind.findAgain()), fTake3);
  EXPECT_EQ(fBeeps, 0);
  fFind.criteria().ignoreCase = true;
  EXPECT_EQ(Found(fFind.find()), fTake1);

  fFind.criteria().text.clear();
  fFind.criteria().kinds = 0;
  fFind.criteria().setKind(kMIFindTextClips, true);
  EXPECT_EQ(Found(fFind.find()), fTitle);
  fFind.criteria().setKind(kMIFindTextClips, false);
  fFind.criteria().setKind(kMIFindContainers, true);
  EXPECT_EQ(Found(fFind.find()), fGroup);

  fFind.criteria().kinds = 0;
  EXPECT_EQ(fFind.find(), nullptr);
  EXPECT_EQ(fBeeps, 1);
  EXPECT_EQ(fFind.lastResult(), nullptr);
  fFind.criteria().kinds = ~0u;
  fFind.criteria().text = "nothing like it";
  EXPECT_EQ(fFind.findAgain(), nullptr);
  EXPECT_EQ(fBeeps, 2);
}

TEST_F(MIFindTest, SelectAllAddsEveryMatchAtEveryDepthWithoutClearing) {
  fFind.criteria().text = "take";
  fFind.criteria().ignoreCase = true;
  EXPECT_EQ(Found(fFind.find()), fTake1);
  fView.fCalls.clear();
  fView.fSelected.clear();
  EXPECT_EQ(fFind.selectAll(), 4);
  EXPECT_EQ(fView.fCalls, (std::vector<std::string>{"add", "add", "add", "add"}));
  std::vector<MIObject*> selected;
  for (MIRepPort* rep : fView.fSelected) selected.push_back(rep->representedObject());
  EXPECT_EQ(selected, (std::vector<MIObject*>{fTake1, fTake2, fTake3, fTake4}));
  // Select All forgets the last match: Find Again starts over.
  EXPECT_EQ(fFind.lastResult(), nullptr);
  EXPECT_EQ(Found(fFind.findAgain()), fTake1);
}

TEST_F(MIFindTest, WithoutAViewASearchOnlyBeeps) {
  MIFind none([this] { ++fBeeps; });
  EXPECT_EQ(none.find(), nullptr);
  EXPECT_EQ(none.selectAll(), 0);
  EXPECT_EQ(fBeeps, 2);
}

} // namespace
