#pragma once
// The undo round trip every command test runs: the archive bytes of the interface tree
// (with the workspace tree it mirrors) before the command, after doing it, after undoing
// it, after redoing it and after undoing it again. Undo must give back the bytes from
// before, redo the bytes from after doing; the live interface objects, mementos and
// selections must be back to their count from before once the command is gone.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Model/MIWSSelection.h"
#include "Source/MI/_Commands/MICommand.h"
#include "Source/Vost/Archive/VostMemArchiveHandler.h"

namespace mi_test {

// The archive bytes of an interface tree; empty with a test failure when it cannot be written.
inline std::vector<uint8_t> InterfaceTreeBytes(const VostObjCArchivable* root) {
  MIRegisterModelClasses();
  std::vector<uint8_t> block(1 << 20);
  VostMemArchiveHandler handler(block.data(), block.size(), true);
  const int status = handler.WriteArchiveWithObjCHead(nullptr, root);
  EXPECT_EQ(status, kVostArchiveWriteOK) << handler.GetFailureReason();
  if (status != kVostArchiveWriteOK)
    return {};
  block.resize(handler.GetSizeWritten());
  return block;
}

// The first byte at which two archives differ, for failure messages.
inline std::string FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i])
    ++i;
  return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) + ", first difference at byte " +
         std::to_string(i);
}

struct LiveCounts {
  long objects = MIObject::LiveCount();
  long mementos = MIObjectMemento::LiveCount();
  long selections = MIWSSelection::LiveCount();
  long commands = MICommand::LiveCount();
  bool operator==(const LiveCounts&) const = default;
};

// Runs the round trip on a new command (state 0); the caller lets go of the command after.
// Returns the result of doing it.
inline long ExpectUndoRoundTrip(const VostObjCArchivable* root, MICommand* command) {
  const std::vector<uint8_t> before = InterfaceTreeBytes(root);
  const long result = command->_doIt();
  EXPECT_EQ(command->state(), MICommand::kStateDone);
  const std::vector<uint8_t> done = InterfaceTreeBytes(root);
  EXPECT_FALSE(done == before) << "the command changed nothing the archive shows";
  command->_undoIt();
  std::vector<uint8_t> now = InterfaceTreeBytes(root);
  EXPECT_TRUE(now == before) << "undo does not give back the tree from before: " << FirstDifference(now, before);
  command->_redoIt();
  now = InterfaceTreeBytes(root);
  EXPECT_TRUE(now == done) << "redo does not give back the tree after doing: " << FirstDifference(now, done);
  command->_undoIt();
  now = InterfaceTreeBytes(root);
  EXPECT_TRUE(now == before) << "a second undo does not give back the tree from before: "
                             << FirstDifference(now, before);
  return result;
}

}  // namespace mi_test
