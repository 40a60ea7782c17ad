/*
 * Checks a map from pointers to pointers that keeps its pairs in the order they were added,
 * through deletion, replacement and growth.
 */
#include "Zz/ZzSlowMap.h"

#include <gtest/gtest.h>

namespace {

// Only the addresses of these elements are used, as distinct keys and values; their contents play
// no part.
int gKeys[40];
int gValues[40];

void* Key(int i) { return &gKeys[i]; }
void* Value(int i) { return &gValues[i]; }

ZzSlowMap MapOf(int n) {
  ZzSlowMap map;
  for (int i = 0; i < n; ++i)
    map.SetValueForKey(Key(i), Value(i));
  return map;
}

TEST(ZzSlowMap, DeletingTheMiddleKeyKeepsTheOtherPairs) {
  ZzSlowMap map = MapOf(3);
  map.DeletePairForKey(Key(1));
  ASSERT_EQ(map.GetNbPairs(), 2);
  EXPECT_EQ(map.GetKey(0), Key(0));
  EXPECT_EQ(map.GetValue(0), Value(0));
  // The pair behind the deleted one moves down from index 2 to 1, so an index held across a
  // deletion may name another pair.
  EXPECT_EQ(map.GetKey(1), Key(2));
  EXPECT_EQ(map.GetValue(1), Value(2));
  EXPECT_EQ(map.GetValueForKey(Key(2)), Value(2));
  EXPECT_EQ(map.GetValueForKey(Key(1)), nullptr);
}

TEST(ZzSlowMap, DeletingAnAbsentKeyChangesNothing) {
  ZzSlowMap map = MapOf(3);
  map.DeletePairForKey(Key(7));
  map.DeletePairForKey(nullptr);
  ASSERT_EQ(map.GetNbPairs(), 3);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(map.GetValueForKey(Key(i)), Value(i));
}

TEST(ZzSlowMap, SettingAnExistingKeyReplacesItsValue) {
  ZzSlowMap map = MapOf(2);
  map.SetValueForKey(Key(0), Value(9));
  EXPECT_EQ(map.GetNbPairs(), 2);
  EXPECT_EQ(map.GetValueForKey(Key(0)), Value(9));
  // A null value is stored like any other and the pair remains, so a null answer alone does not
  // tell that a key is absent.
  map.SetValueForKey(Key(1), nullptr);
  EXPECT_EQ(map.GetValueForKey(Key(1)), nullptr);
  EXPECT_EQ(map.GetNbPairs(), 2);
}

TEST(ZzSlowMap, GrowsPastThirtyTwoPairs) {
  ZzSlowMap map = MapOf(40);
  EXPECT_EQ(map.GetNbPairs(), 40);
  for (int i = 0; i < 40; ++i)
    EXPECT_EQ(map.GetValueForKey(Key(i)), Value(i));
}

} // namespace
