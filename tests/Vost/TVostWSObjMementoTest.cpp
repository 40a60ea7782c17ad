// Undo snapshots: applying one puts an object back where and as it was, at its former
// index, with its own mute flag; their archive records.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Source/Vost/TVideoObjectMemento.h"
#include "Source/Vost/TVostWSObjMemento.h"
#include "VostTreeTestSupport.h"

using namespace vost_test;

namespace {

class Mementos : public EngineFixture {
protected:
  Mementos() : fDoc(kRate), fRoot("TopLevelContainer", &fDoc) {
    fP = Add<TVostContainer>("P", &fRoot, 0);
    fQ = Add<TVostContainer>("Q", &fRoot, 5000);
    fX = Add<AudioLeaf>("x", fP, 10);
    fY = Add<AudioLeaf>("y", fP, 20);
    fZ = Add<AudioLeaf>("z", fP, 30);
  }

  template <class T>
  T* Add(const char* name, TVostWSObj* parent, VostTime start) {
    auto* object = new T(name, &fDoc);
    object->_SetPos(TVostWSObjPos{parent, 1, start, 4});
    return object;
  }

  TVostDoc fDoc;
  TVostTLC fRoot;
  TVostContainer* fP;
  TVostContainer* fQ;
  AudioLeaf* fX;
  AudioLeaf* fY;
  AudioLeaf* fZ;
};

TEST_F(Mementos, RoundTripAcrossParentsRestoresPlaceLengthMuteAndFormerIndex) {
  fY->_SetLength(777);
  fY->GetNameForCopy();
  std::unique_ptr<TVostWSObjMemento> memento(fY->GetMemento());

  fY->_SetPos(TVostWSObjPos{fQ, 2, 900, 8});
  fY->_SetLength(1);
  fY->SetMuted(true);
  fY->GetNameForCopy();
  ASSERT_EQ(fP->GetChildrenCount(), 2);

  fY->SetMemento(memento.get());
  EXPECT_EQ(fY->GetParent(), fP);
  EXPECT_EQ(fQ->GetChildrenCount(), 0);
  EXPECT_EQ(fP->_GetIndexOfChild(fX), 0);
  EXPECT_EQ(fP->_GetIndexOfChild(fY), 1);
  EXPECT_EQ(fP->_GetIndexOfChild(fZ), 2);
  EXPECT_EQ(fY->GetPos(), (TVostWSObjPos{fP, 1, 20, 4}));
  EXPECT_EQ(fY->GetAbsoluteStartTime(), 20);
  EXPECT_EQ(fY->GetDuration(), 777);
  EXPECT_FALSE(fY->IsMutedFlag());
  EXPECT_EQ(fY->GetCopyCounter(), 1u);
}

TEST_F(Mementos, RestackingWithinTheSameParentIsUndone) {
  std::unique_ptr<TVostWSObjMemento> memento(fX->GetMemento());
  fX->SetOuttaHierarchy();
  fX->SetBackInHierarchy(fP);
  ASSERT_EQ(fP->_GetIndexOfChild(fX), 2);
  fX->SetMemento(memento.get());
  EXPECT_EQ(fP->_GetIndexOfChild(fX), 0);
  EXPECT_EQ(fP->_GetIndexOfChild(fY), 1);
}

TEST_F(Mementos, AnObjectMutedOnlyThroughASoloRecordsItsOwnFlag) {
  fDoc.SetAudioSoloObject(fQ);
  ASSERT_TRUE(fY->IsMuted());
  std::unique_ptr<TVostWSObjMemento> memento(fY->GetMemento());
  EXPECT_FALSE(memento->fMuted);
  fY->SetMemento(memento.get());
  fDoc.SetAudioSoloObject(nullptr);
  EXPECT_FALSE(fY->IsMutedFlag());
  EXPECT_FALSE(fY->IsMuted());
}

TEST_F(Mementos, VideoObjectMementoCarriesTrimsAndMarksTheObjectEdited) {
  auto* clip = Add<VideoLeaf>("clip", fP, 1920);
  std::unique_ptr<TVostWSObjMemento> memento(clip->GetMemento());
  auto* video = dynamic_cast<TVideoObjectMemento*>(memento.get());
  ASSERT_NE(video, nullptr);
  video->fStartTrim = 1920;
  video->fEndTrim = 3840;
  clip->SetMemento(memento.get());
  EXPECT_EQ(clip->GetStartTrim(), 1920);
  EXPECT_EQ(clip->GetEndTrim(), 3840);
  EXPECT_TRUE(clip->HasBeenEdited());
}

TEST_F(Mementos, ArchiveRecordIsByteExactAndAReadMementoKeepsTheVerticalPosition) {
  TVideoObjectMemento memento;
  memento.fPos = TVostWSObjPos{nullptr, 3, 4800, 9};
  memento.fLength = 96000;
  memento.fMuted = true;
  memento.fStillImageCounter = 2;
  memento.fCopyCounter = 5;
  memento.fIsMutedForSolo = true;
  memento.fStartTrim = 10;
  memento.fEndTrim = 20;

  Bytes expected;
  expected.Header().Object(kVideoMementoClassID, 0)
      .Null().SInt32(3).Time(4800).Time(96000).Bool(true).UInt32(2).UInt32(5)
      .Null().Bool(true).Time(10).Time(20);
  const std::vector<uint8_t> bytes = WriteRoot(&memento);
  EXPECT_EQ(bytes, expected.Get());

  std::string reason;
  auto read = ReadRoot<TVideoObjectMemento>(bytes, &reason);
  ASSERT_NE(read, nullptr) << reason;
  EXPECT_EQ(read->fPos.fInput, 3);
  EXPECT_EQ(read->fPos.fStartTime, 4800);
  EXPECT_EQ(read->fLength, 96000);
  EXPECT_TRUE(read->fMuted);
  EXPECT_EQ(read->fCopyCounter, 5u);
  EXPECT_TRUE(read->fIsMutedForSolo);
  EXPECT_EQ(read->fEndTrim, 20);

  auto* clip = Add<VideoLeaf>("clip", fP, 0);
  clip->SetVerticalPos(42);
  read->fPos.fParent = fQ;
  clip->SetMemento(read.get());
  EXPECT_EQ(clip->GetParent(), fQ);
  EXPECT_EQ(clip->GetPos().fVerticalPos, 42);
  EXPECT_EQ(fQ->_GetIndexOfChild(clip), fQ->GetChildrenCount() - 1);
}

TEST_F(Mementos, DefaultMementoHoldsTheUndefinedPlace) {
  TVostWSObjMemento memento;
  EXPECT_EQ(memento.fPos.fParent, nullptr);
  EXPECT_EQ(memento.fPos.fInput, -1);
  EXPECT_EQ(memento.fPos.fStartTime, kVostUndefinedTime);
  EXPECT_EQ(memento.fLength, kVostUndefinedTime);
}

}  // namespace
