// The document's write lock is not recursive: a command that calls an engine mutator which
// locks by itself, while the command holds the lock, stops at an assertion in debug builds
// instead of waiting for itself forever.

#include <gtest/gtest.h>

#include "MIModelTestSupport.h"
#include "Source/MI/_Commands/MICommand.h"

using namespace mi_test;

namespace {

// Moves an object inside its own write-lock scope: SetPos takes the lock itself.
class NestedLockCommand : public MICommand {
public:
  explicit NestedLockCommand(TVostWSObj* object) : fObject(object) {}

protected:
  long doIt() override {
    TVostDoc* doc = fObject->GetDoc();
    doc->LockWrite();
    TVostWSObjPos pos = fObject->GetPos();
    pos.fStartTime += 100;
    fObject->SetPos(pos);
    doc->UnlockWrite();
    return kMICommandDone;
  }

private:
  TVostWSObj* fObject;
};

using MIWriteLockTest = ModelTree;

TEST_F(MIWriteLockTest, MutatorsThatLockThemselvesRunOutsideTheCommandsLockScope) {
  MIObject* group = AddGroup("group", fRoot.get(), 0, 0);
  TVostWSObjPos pos = group->WSObject()->GetPos();
  pos.fStartTime = 500;
  group->WSObject()->SetPos(pos);  // takes and leaves the lock by itself
  fDoc.LockWrite();
  group->WSObject()->_SetLength(7000);  // does not lock: fine inside the scope
  fDoc.UnlockWrite();
  EXPECT_EQ(group->getHorizontalPos(), 500);
  EXPECT_EQ(group->getLength(), 7000);
}

#ifndef NDEBUG
TEST_F(MIWriteLockTest, ANestedTakeStopsAtTheAssertionInsteadOfHanging) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  MIObject* group = AddGroup("group", fRoot.get(), 0, 0);
  auto command = VostObjCPtr<NestedLockCommand>::Adopt(new NestedLockCommand(group->WSObject()));
  EXPECT_DEATH(command->_doIt(), "not recursive");
}
#endif

}  // namespace
