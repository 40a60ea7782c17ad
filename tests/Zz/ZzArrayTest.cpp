/*
 * Pins down how the array templates grow, shift, copy and release their elements. Tests on plain
 * longs check capacity and order through values that reveal each element's original place. Two
 * small counting types then show whether class elements are built and destroyed in pairs and
 * whether the pointer array deletes its objects. The death tests rely on the range check stopping
 * the process with its condition in the message.
 */
#include "Zz/ZzArray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

// Counts live instances so that tests see class elements built and destroyed in pairs.
struct Tracked {
  static inline int sLive = 0;
  std::string text;
  Tracked() { ++sLive; }
  Tracked(const Tracked& other) : text(other.text) { ++sLive; }
  // Assignment makes no new instance, so it leaves the count alone.
  Tracked& operator=(const Tracked&) = default;
  ~Tracked() { --sLive; }
};

struct Owned {
  // Rises on every destruction, by delete or at the end of a scope, so tests reset it just before
  // the part they measure.
  static inline int sDeleted = 0;
  int value = 0;
  explicit Owned(int v) : value(v) {}
  ~Owned() { ++sDeleted; }
};

ZzArray<long> MakeLongs(int n) {
  ZzArray<long> array;
  for (int i = 0; i < n; ++i)
    array.AddItem(i * 10);
  return array;
}

TEST(ZzArray, GrowsByThirtyTwoOnThe33rdInsertion) {
  ZzArray<long> array;
  EXPECT_EQ(array.data, nullptr);
  array.AddItem(0);
  EXPECT_EQ(array._max, 32);
  for (int i = 1; i < 32; ++i)
    array.AddItem(i);
  EXPECT_EQ(array._max, 32);
  // The first block is full at 32, so the 33rd element adds another 32 slots.
  array.AddItem(32);
  EXPECT_EQ(array._max, 64);
  ASSERT_EQ(array.count, 33);
  for (int i = 0; i < 33; ++i)
    EXPECT_EQ(array[i], i);
}

TEST(ZzArray, SetSizeZeroFreesTheBufferAndSmallerSizeKeepsTheFirstElements) {
  ZzArray<long> array = MakeLongs(40);
  array.SetSize(5);
  // Capacity becomes exactly 5 and is not rounded up to a block of 32.
  EXPECT_EQ(array._max, 5);
  ASSERT_EQ(array.count, 5);
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(array[i], i * 10);
  array.SetSize(0);
  EXPECT_EQ(array.data, nullptr);
  EXPECT_EQ(array.count, 0);
  EXPECT_EQ(array._max, 0);
  array.SetSize(100);
  // A larger size only reserves room; it adds no elements.
  EXPECT_EQ(array.count, 0);
  EXPECT_EQ(array._max, 100);
}

TEST(ZzArray, InsertItemShiftsLaterElementsAndAtCountAppends) {
  struct Case {
    long index;
    std::vector<long> expected;
  };
  const Case cases[] = {
      {0, {99, 0, 10, 20}},
      {1, {0, 99, 10, 20}},
      {3, {0, 10, 20, 99}},
  };
  for (const Case& c : cases) {
    ZzArray<long> array = MakeLongs(3);
    array.InsertItem(99, c.index);
    ASSERT_EQ(array.CountItems(), 4) << "index " << c.index;
    for (long i = 0; i < 4; ++i)
      EXPECT_EQ(array[i], c.expected[i]) << "index " << c.index << " element " << i;
  }
}

TEST(ZzArray, InsertIntoFullArrayGrowsAndKeepsOrder) {
  ZzArray<long> array = MakeLongs(32);
  // All 32 slots are taken, so the buffer grows before the shift; the old last element, 310, ends
  // at index 32.
  array.InsertItem(-1, 5);
  EXPECT_EQ(array._max, 64);
  EXPECT_EQ(array[4], 40);
  EXPECT_EQ(array[5], -1);
  EXPECT_EQ(array[6], 50);
  EXPECT_EQ(array[32], 310);
}

TEST(ZzArray, RemoveItemShiftsLaterElementsDown) {
  ZzArray<long> array = MakeLongs(4);
  array.RemoveItem(1);
  ASSERT_EQ(array.count, 3);
  EXPECT_EQ(array[0], 0);
  EXPECT_EQ(array[1], 20);
  EXPECT_EQ(array[2], 30);
  // IndexOf takes a value, not a position: 20 has moved to index 1, and the removed 10 gives -1.
  EXPECT_EQ(array.IndexOf(20), 1);
  EXPECT_EQ(array.IndexOf(10), -1);
}

TEST(ZzArray, ClassElementsAreCopiedByAssignmentAndDestroyedWithTheBuffer) {
  {
    ZzArray<Tracked> array;
    for (int i = 0; i < 40; ++i) {
      // Destroyed at the end of each pass, so the array must hold a copy of its own.
      Tracked t;
      t.text = std::to_string(i);
      array.AddItem(t);
    }
    // Forty elements pass the first block, so class elements have also lived through a change of
    // buffer.
    EXPECT_EQ(array._max, 64);
    EXPECT_EQ(array[39].text, "39");
    EXPECT_EQ(array[0].text, "0");
    ZzArray<Tracked> copy(array);
    array[0].text = "changed";
    EXPECT_EQ(copy[0].text, "0");
    EXPECT_EQ(copy.count, 40);
  }
  // Zero only if whatever was built in both arrays, including the buffer given up on growth, has
  // been destroyed.
  EXPECT_EQ(Tracked::sLive, 0);
}

TEST(ZzArrayDeathTest, IndexAtCountStops) {
  ZzArray<long> array = MakeLongs(2);
  EXPECT_DEATH({ (void)array[2]; }, "i < count");
  // The same message is expected for -1, so negative indexes must fail the check as well.
  EXPECT_DEATH({ (void)array[-1]; }, "i < count");
}

TEST(ZzPtrArray, OwningArrayDeletesRemovedAndRemainingObjects) {
  Owned::sDeleted = 0;
  {
    ZzPtrArray<Owned*, true> array;
    for (int i = 0; i < 33; ++i)
      array.AddItem(new Owned(i));
    EXPECT_EQ(array._max, 64);
    array.RemoveItem(0);
    EXPECT_EQ(Owned::sDeleted, 1);
    EXPECT_EQ(array[0]->value, 1);
    // Detaching hands the object to the caller, which is why the count of deletions stays at 1
    // until the explicit delete.
    Owned* detached = array.DetachItem(0);
    EXPECT_EQ(Owned::sDeleted, 1);
    delete detached;
    EXPECT_EQ(array.count, 31);
  }
  // One removed, one deleted by hand and 31 left to the array's destructor make 33.
  EXPECT_EQ(Owned::sDeleted, 33);
}

TEST(ZzPtrArray, NonOwningArrayLeavesObjectsAlone) {
  Owned a(1);
  Owned b(2);
  Owned::sDeleted = 0;
  {
    ZzPtrArray<Owned*, false> array;
    array.AddItem(&a);
    array.InsertItem(&b, 0);
    EXPECT_EQ(array[0], &b);
    EXPECT_EQ(array[1], &a);
    // Drops a, and the removal below drops b; neither may be deleted, since both live on the
    // stack.
    array.SetSize(1);
    EXPECT_EQ(array.count, 1);
    array.RemoveItem(0);
  }
  EXPECT_EQ(Owned::sDeleted, 0);
}

// Many pointers out in one pass, and back in one pass at their places in the result: the
// others keep their order, and taking out then putting back gives the array from before.
TEST(ZzPtrArray, ManyItemsOutAndBackInOnePass) {
  struct Case {
    const char* name;
    int size;
    std::vector<long> places;
  };
  const Case cases[] = {
      {"every one", 5, {0, 1, 2, 3, 4}},
      {"every other", 8, {0, 2, 4, 6}},
      {"the first and the last", 6, {0, 5}},
      {"one in the middle", 7, {3}},
      {"a run at the end of a full array", 32, {29, 30, 31}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Owned> objects;
    for (int i = 0; i < c.size; ++i)
      objects.emplace_back(i);
    ZzPtrArray<Owned*, false> array;
    // Addresses are taken only after the vector has stopped growing, because a reallocation would
    // leave them dangling.
    for (Owned& object : objects)
      array.AddItem(&object);
    std::vector<Owned*> kept;
    std::vector<std::pair<long, Owned*>> taken;
    for (int i = 0; i < c.size; ++i) {
      if (std::find(c.places.begin(), c.places.end(), i) == c.places.end())
        kept.push_back(&objects[static_cast<size_t>(i)]);
      else
        taken.emplace_back(i, &objects[static_cast<size_t>(i)]);
    }
    // Places refer to the array before anything is taken out. With {0, 2, 4, 6} of eight, 1, 3, 5
    // and 7 stay; counting anew after each removal would take 3 instead of 2.
    array.DetachItems(c.places.data(), static_cast<long>(c.places.size()));
    EXPECT_EQ(std::vector<Owned*>(array.begin(), array.end()), kept);
    array.InsertItems(taken.data(), static_cast<long>(taken.size()));
    ASSERT_EQ(array.count, c.size);
    for (int i = 0; i < c.size; ++i)
      EXPECT_EQ(array[i]->value, i);
  }
}

TEST(ZzPtrArrayDeathTest, PlacesOutOfOrderOrOutsideStop) {
  Owned a(1);
  Owned b(2);
  ZzPtrArray<Owned*, false> array;
  array.AddItem(&a);
  array.AddItem(&b);
  // Both places exist, but they must be in ascending order.
  const long backwards[] = {1, 0};
  EXPECT_DEATH(array.DetachItems(backwards, 2), "i < count");
  const long outside[] = {2};
  EXPECT_DEATH(array.DetachItems(outside, 1), "i < count");
  // Adding one item to two gives three places, 0 to 2, so 2 would append and 3 is outside.
  const std::pair<long, Owned*> pastTheEnd[] = {{3, &a}};
  EXPECT_DEATH(array.InsertItems(pastTheEnd, 1), "i < count");
}

} // namespace
