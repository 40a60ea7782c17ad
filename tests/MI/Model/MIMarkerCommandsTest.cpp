// The marker commands on a document model: create or delete decided once by whether a
// marker lies at exactly the time, deletion of the first of two at one time, undo of a
// deletion appending, moves, and the archive records.

#include "Source/MI/_Commands/MIMarkerCommands.h"

#include <gtest/gtest.h>

#include <vector>

#include "Source/MI/Model/MIDocumentModel.h"
#include "Source/MI/_Commands/MIProcessCommandClasses.h"
#include "Source/Vost/Archive/VostMemArchiveHandler.h"
#include "support/MIPortFakes.h"
#include "support/MIUndoRoundTrip.h"

using namespace mi_test;

namespace {

class MIMarkerCommandsTest : public ::testing::Test {
protected:
  MIMarkerCommandsTest() { MIRegisterProcessCommandClasses(); }

  std::vector<VostTime> Markers() const {
    std::vector<VostTime> times;
    for (long i = 0; i < fModel->getMarkerCount(); ++i)
      times.push_back(fModel->getMarker(i));
    return times;
  }

  FakeAppServices fApp;
  VostObjCPtr<MIDocumentModel> fModel = VostObjCPtr<MIDocumentModel>::Adopt(new MIDocumentModel);
};

using Times = std::vector<VostTime>;

TEST_F(MIMarkerCommandsTest, CreatingAtAnOccupiedTimeDeletesAndUndoAppendsTheMarkerAgain) {
  // Markers dropped at 100, 50 and 100 again: the third finds one there and deletes it.
  auto first = VostObjCPtr<MICreateDeleteMarkerCommand>::Adopt(new MICreateDeleteMarkerCommand(fModel.get(), 100));
  EXPECT_EQ(first->commandName(), "Create Marker");
  ExpectUndoRoundTrip(fModel.get(), first.get());
  first->_redoIt();
  auto second = VostObjCPtr<MICreateDeleteMarkerCommand>::Adopt(new MICreateDeleteMarkerCommand(fModel.get(), 50));
  EXPECT_EQ(second->_doIt(), kMICommandDone);
  EXPECT_EQ(Markers(), (Times{100, 50}));
  auto third = VostObjCPtr<MICreateDeleteMarkerCommand>::Adopt(new MICreateDeleteMarkerCommand(fModel.get(), 100));
  EXPECT_FALSE(third->isCreate());
  EXPECT_EQ(third->commandName(), "Delete Marker");
  EXPECT_EQ(third->_doIt(), kMICommandDone);
  EXPECT_EQ(Markers(), (Times{50}));
  // The marker comes back at the end of the list, not at its old index.
  third->_undoIt();
  EXPECT_EQ(Markers(), (Times{50, 100}));
  EXPECT_GT(fApp.fRedraws, 0);
}

TEST_F(MIMarkerCommandsTest, TwoMarkersAtOneTimeLoseTheFirstInListOrderAndKeepTheirIndexesOtherwise) {
  for (VostTime t : {100, 50, 100})
    fModel->addMarkerAtTime(t);
  EXPECT_EQ(Markers(), (Times{100, 50, 100}));
  EXPECT_EQ(MIMarkerIndexAtTime(fModel.get(), 100), 0);
  EXPECT_EQ(MIMarkerIndexAtTime(fModel.get(), 50), 1);
  EXPECT_EQ(MIMarkerIndexAtTime(fModel.get(), 75), -1);
  auto command = VostObjCPtr<MICreateDeleteMarkerCommand>::Adopt(new MICreateDeleteMarkerCommand(fModel.get(), 100));
  ASSERT_EQ(command->_doIt(), kMICommandDone);
  EXPECT_EQ(Markers(), (Times{50, 100}));
  command->_undoIt();
  EXPECT_EQ(Markers(), (Times{50, 100, 100}));
  command->_redoIt();
  EXPECT_EQ(Markers(), (Times{50, 100}));
}

TEST_F(MIMarkerCommandsTest, UndoingACreateAfterTheMarkerMovedAwayRemovesNothing) {
  auto create = VostObjCPtr<MICreateDeleteMarkerCommand>::Adopt(new MICreateDeleteMarkerCommand(fModel.get(), 100));
  ASSERT_EQ(create->_doIt(), kMICommandDone);
  auto move = VostObjCPtr<MIMoveMarkerCommand>::Adopt(new MIMoveMarkerCommand(fModel.get(), 100, 300));
  EXPECT_EQ(move->commandName(), "Move Marker");
  ExpectUndoRoundTrip(fModel.get(), move.get());
  move->_redoIt();
  EXPECT_EQ(Markers(), (Times{300}));
  create->_undoIt();
  EXPECT_EQ(Markers(), (Times{300}));
  // A move from a time without a marker does nothing and still counts as done.
  auto nowhere = VostObjCPtr<MIMoveMarkerCommand>::Adopt(new MIMoveMarkerCommand(fModel.get(), 7, 8));
  EXPECT_EQ(nowhere->_doIt(), kMICommandDone);
  EXPECT_EQ(Markers(), (Times{300}));
}

TEST_F(MIMarkerCommandsTest, RecordsReadBackIntoTheSameClassAndBytes) {
  const std::vector<VostObjCPtr<MICommand>> commands = {
      VostObjCPtr<MICommand>::Adopt(new MICreateDeleteMarkerCommand(fModel.get(), 123456789012LL)),
      VostObjCPtr<MICommand>::Adopt(new MIMoveMarkerCommand(fModel.get(), -5, 99))};
  for (const auto& command : commands) {
    std::vector<uint8_t> bytes = InterfaceTreeBytes(command.get());
    ASSERT_FALSE(bytes.empty());
    std::vector<uint8_t> block = bytes;
    block.push_back(0);
    VostMemArchiveHandler reader(block.data(), block.size(), false);
    auto read = reader.ReadArchiveWithObjCHead(nullptr, nullptr, command->archClassName().c_str());
    ASSERT_TRUE(read) << reader.GetFailureReason();
    EXPECT_EQ(read->archClassName(), command->archClassName());
    EXPECT_EQ(InterfaceTreeBytes(read.get()), bytes);
  }
}

}  // namespace
