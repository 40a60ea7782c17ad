/*
 * Checks a scope guard that deletes the objects in an array when it goes out of scope. FakeDoc
 * logs its lock calls and FakeWSObj logs its own death with the lock state, so one events list
 * shows the order of both.
 */
#include "Source/Vost/Archive/ZzRABI_DeleteWSObjectsInArchPtrArray.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A document that records its lock calls, and objects that record whether they died
// under its write lock.
struct FakeDoc {
  bool writeLocked = false;
  std::vector<std::string> events;
  void LockWrite() { writeLocked = true; events.push_back("lock"); }
  void UnlockWrite() { writeLocked = false; events.push_back("unlock"); }
};

struct FakeWSObj : VostArchivable {
  FakeWSObj(FakeDoc* doc, std::string name) : fDoc(doc), fName(std::move(name)) {}
  ~FakeWSObj() override {
    // The lock flag is read at the moment of destruction, so a document must outlive its objects.
    if (fDoc != nullptr)
      fDoc->events.push_back(fName + (fDoc->writeLocked ? " deleted locked" : " deleted unlocked"));
  }
  FakeDoc* GetDoc() const { return fDoc; }
  FakeDoc* fDoc;
  std::string fName;
};

using Guard = ZzRABI_DeleteWSObjectsInArchPtrArray<FakeWSObj>;

TEST(ZzRABI_DeleteWSObjectsInArchPtrArray, ActiveGuardDeletesEachObjectUnderItsDocumentsLockAndEmptiesTheArray) {
  FakeDoc doc;
  ZzArchPtrArray array;
  array.AddItem(new FakeWSObj(&doc, "a"));
  array.AddItem(new FakeWSObj(&doc, "b"));
  { Guard guard(&array); }
  // The lock is taken and released once per object, not once around the loop, even when both share
  // a document.
  EXPECT_EQ(doc.events, (std::vector<std::string>{"lock", "a deleted locked", "unlock", "lock",
                                                   "b deleted locked", "unlock"}));
  EXPECT_EQ(array.count, 0);
  EXPECT_EQ(array._max, 0);
  EXPECT_EQ(array.data, nullptr);
}

TEST(ZzRABI_DeleteWSObjectsInArchPtrArray, DisarmedGuardLeavesTheObjectsToTheirNewOwner) {
  FakeDoc doc;
  ZzArchPtrArray array;
  FakeWSObj* object = new FakeWSObj(&doc, "kept");
  array.AddItem(object);
  {
    Guard guard(&array);
    guard.SetActive(false);
  }
  // An empty log shows that the object is still alive, which is what makes the delete at the end
  // valid.
  EXPECT_TRUE(doc.events.empty());
  ASSERT_EQ(array.count, 1);
  EXPECT_EQ(array[0], object);
  delete object;
}

TEST(ZzRABI_DeleteWSObjectsInArchPtrArray, ObjectsOfNoDocumentAreDeletedWithoutALock) {
  ZzArchPtrArray array;
  // With a null document there is nothing to lock, so the guard must delete without calling
  // through it.
  array.AddItem(new FakeWSObj(nullptr, "orphan"));
  { Guard guard(&array); }
  EXPECT_EQ(array.count, 0);
}

}  // namespace
