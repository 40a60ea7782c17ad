// The index from workspace objects to the interface objects that mirror them: it answers
// as the recursive search does, for every object of a tree, and knows only the tree it was
// built from.

#include "Source/MI/Model/MIObjectIndex.h"

#include <gtest/gtest.h>

#include <vector>

#include "MIModelTestSupport.h"

using namespace mi_test;

namespace {

class MIObjectIndexTest : public ModelTree {};

TEST_F(MIObjectIndexTest, FindsWhatTheRecursiveSearchFindsForEveryObjectOfATree) {
  // Wide and deep: groups of groups, so that neighbouring allocations fill the table.
  std::vector<MIObject*> all{fRoot.get()};
  for (int g = 0; g < 40; ++g) {
    MIObject* group = AddGroup("group", all[static_cast<size_t>(g / 3)], g * 100, g);
    all.push_back(group);
    for (int c = 0; c < 30; ++c)
      all.push_back(AddClip("clip", group, c * 10, c));
  }
  const MIObjectIndex index(fRoot.get());
  EXPECT_EQ(index.size(), all.size());
  for (MIObject* object : all) {
    ASSERT_EQ(index.find(object->WSObject()), object);
    ASSERT_EQ(fRoot->findObjectRecursively(object->WSObject()), object);
  }
  vost_test::AudioLeaf stranger("stranger", &fDoc);
  EXPECT_EQ(index.find(&stranger), nullptr);
  EXPECT_EQ(index.find(nullptr), nullptr);
  EXPECT_EQ(MIObjectIndex().find(fRoot->WSObject()), nullptr);
}

TEST_F(MIObjectIndexTest, KnowsOnlyTheTreeItWasBuiltFrom) {
  MIObject* group = AddGroup("group", fRoot.get(), 0, 0);
  MIObject* inner = AddClip("inner", group, 0, 0);
  MIObjectIndex index(fRoot.get());
  MIObject* later = AddClip("later", fRoot.get(), 500, 60);
  EXPECT_EQ(index.find(later->WSObject()), nullptr);
  // Held as the command that takes it out holds it: out of the hierarchy nothing else does.
  const auto held = VostObjCPtr<MIObject>::Retain(group);
  group->setOuttaHierarchy();
  index.rebuild(fRoot.get());
  EXPECT_EQ(index.find(later->WSObject()), later);
  // Out of the hierarchy, the group and what it holds are nowhere in the tree.
  EXPECT_EQ(index.find(group->WSObject()), nullptr);
  EXPECT_EQ(index.find(inner->WSObject()), nullptr);
  group->putBackInHierarchy();
  index.rebuild(fRoot.get());
  EXPECT_EQ(index.find(inner->WSObject()), inner);
  // Built over a subtree, only the subtree.
  index.rebuild(group);
  EXPECT_EQ(index.find(inner->WSObject()), inner);
  EXPECT_EQ(index.find(later->WSObject()), nullptr);
  EXPECT_EQ(index.size(), 2u);
}

TEST_F(MIObjectIndexTest, OfTwoMirrorsOfOneWorkspaceObjectTheFirstInTreeOrderWins) {
  MIObject* first = AddGroup("first", fRoot.get(), 0, 0);
  MIObject* holder = AddGroup("holder", fRoot.get(), 0, 100);
  auto second = VostObjCPtr<MIObject>::Adopt(new MIObject(first->WSObject()));
  auto bare = VostObjCPtr<MIObject>::Adopt(new MIObject);
  holder->addChild(bare.get());
  holder->addChild(second.get());
  const MIObjectIndex index(fRoot.get());
  EXPECT_EQ(index.find(first->WSObject()), first);
  EXPECT_EQ(fRoot->findObjectRecursively(first->WSObject()), first);
  // The bare object mirrors nothing and is not indexed.
  EXPECT_EQ(index.size(), 3u);
}

}  // namespace
