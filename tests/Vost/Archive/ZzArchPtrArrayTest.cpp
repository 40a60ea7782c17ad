/*
 * Checks a growable pointer array: its sizing, its shifting on insert and remove, its copy, and
 * its stored form. Two of the tests fill it with made-up pointers; the last sends null elements
 * through a handler and back.
 */
#include "Source/Vost/Archive/ZzArchPtrArray.h"

#include <gtest/gtest.h>

#include "ArchiveTestSupport.h"
#include "Source/Vost/Archive/VostMemArchiveHandler.h"

using namespace archive_test;

namespace {

// These addresses must never be dereferenced. They serve for comparison, which works because the
// array does not touch or delete its elements.
VostArchivable* Fake(uintptr_t n) { return reinterpret_cast<VostArchivable*>(n * 16); }

TEST(ZzArchPtrArray, SetSizeKeepsTheFirstElementsAndZeroFreesTheBuffer) {
  ZzArchPtrArray array;
  for (uintptr_t i = 1; i <= 5; ++i)
    array.AddItem(Fake(i));
  array.SetSize(3);
  EXPECT_EQ(array.count, 3);
  EXPECT_EQ(array._max, 3);
  EXPECT_EQ(array[2], Fake(3));
  array.SetSize(0);
  EXPECT_EQ(array.count, 0);
  EXPECT_EQ(array.data, nullptr);
}

TEST(ZzArchPtrArray, GrowsByThirtyTwoAndInsertsBeforeAnIndex) {
  ZzArchPtrArray array;
  for (uintptr_t i = 1; i <= 32; ++i)
    array.AddItem(Fake(i));
  EXPECT_EQ(array._max, 32);
  // Inserting at count appends, and the 33rd element is what takes the capacity from 32 to 64.
  array.InsertItem(Fake(99), array.count);
  EXPECT_EQ(array._max, 64);
  EXPECT_EQ(array[32], Fake(99));
  array.InsertItem(Fake(100), 0);
  EXPECT_EQ(array[0], Fake(100));
  EXPECT_EQ(array[1], Fake(1));
  array.RemoveItem(0);
  EXPECT_EQ(array[0], Fake(1));
  // The front insert moved this element to index 33; removing index 0 brings it back to 32.
  EXPECT_EQ(array.IndexOf(Fake(99)), 32);
  ZzArchPtrArray copy(array);
  EXPECT_EQ(copy.count, 33);
  EXPECT_EQ(copy[32], Fake(99));
}

TEST(ZzArchPtrArray, IsWrittenAsItsCountThenOneRecordPerElement) {
  ZzArchPtrArray array;
  array.AddItem(nullptr);
  array.AddItem(nullptr);
  Bytes block(256);
  VostMemArchiveHandler writer(block.data(), block.size(), true);
  ASSERT_TRUE(writer.WriteCPPObject(&array));
  block.resize(writer.GetSizeWritten());
  EXPECT_EQ(block, Words({1976, 1974, 1039, 1973, 0, 1973, 2, 1976, 1974, 0xFFFFFFFE, 1976, 1974,
                          0xFFFFFFFE}));
  block.push_back(0);
  VostMemArchiveHandler reader(block.data(), block.size(), false);
  std::unique_ptr<VostArchivable> back(reader.ReadCPPObject());
  auto* readArray = dynamic_cast<ZzArchPtrArray*>(back.get());
  ASSERT_NE(readArray, nullptr);
  EXPECT_EQ(readArray->count, 2);
  // After reading, the capacity equals the count instead of a step of 32.
  EXPECT_EQ(readArray->_max, 2);
}

}  // namespace
