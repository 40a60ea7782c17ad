// Interface objects in archives and undo: the undo round trip over snapshots and over
// taking objects out and putting them back, the own mute flag in snapshots, state flags
// and render links, records that read back as written, and damaged records that fail.

#include "Source/MI/Model/MIObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "MIModelTestSupport.h"
#include "Source/Vost/Archive/VostCocoaValues.h"
#include "support/ArchiveBytes.h"
#include "Source/Vost/TVostWSObjMemento.h"
#include "support/MIUndoRoundTrip.h"

using namespace mi_test;

namespace {

// Moves and resizes one object and flips its mute, with snapshots for undo.
class ReshapeCommand : public MICommand {
public:
  ReshapeCommand(MIObject* object, MIVPos v, MIVPos h, bool muted)
      : fObject(VostObjCPtr<MIObject>::Retain(object)), fV(v), fH(h), fMuted(muted) {}

protected:
  long doIt() override {
    fBefore = fObject->getMemento();
    fObject->setVerticalPos(fV);
    fObject->setHeight(fH);
    fObject->setMuted(fMuted);
    fAfter = fObject->getMemento();
    return kMICommandDone;
  }
  void undoIt() override { fObject->setMemento(fBefore.get()); }
  void redoIt() override { fObject->setMemento(fAfter.get()); }

private:
  VostObjCPtr<MIObject> fObject;
  MIVPos fV, fH;
  bool fMuted;
  VostObjCPtr<MIObjectMemento> fBefore, fAfter;
};

// Takes an object out of the hierarchy and puts it back, as the low-level delete does.
class TakeOutCommand : public MICommand {
public:
  explicit TakeOutCommand(MIObject* object) : fObject(VostObjCPtr<MIObject>::Retain(object)) {}

protected:
  long doIt() override {
    fObject->setOuttaHierarchy();
    return kMICommandDone;
  }
  void undoIt() override { fObject->putBackInHierarchy(); }
  void redoIt() override { fObject->setOuttaHierarchy(); }

private:
  VostObjCPtr<MIObject> fObject;
};

class MIObjectArchiveTest : public ModelTree {
protected:
  MIObjectArchiveTest() { MIRegisterModelClasses(); }
};

// Archivable workspace classes only: the round trip writes the workspace tree too.
TEST_F(MIObjectArchiveTest, SnapshotsGiveBackTheTreeByteForByte) {
  MIObject* group = AddGroup("group", fRoot.get(), 1000, 0, 50000);
  MIObject* clip = AddGroup("clip", group, 0, 0);
  AddGroup("other", group, 5000, 60);
  const LiveCounts start;
  {
    auto command = VostObjCPtr<ReshapeCommand>::Adopt(new ReshapeCommand(clip, 300, 80, true));
    EXPECT_EQ(ExpectUndoRoundTrip(fRoot.get(), command.get()), kMICommandDone);
  }
  EXPECT_EQ(LiveCounts(), start);
}

TEST_F(MIObjectArchiveTest, TakingOutAndPuttingBackKeepsTheStackingOrderInBothTrees) {
  MIObject* group = AddGroup("group", fRoot.get(), 0, 0, 50000);
  AddGroup("first", group, 0, 0);
  MIObject* middle = AddGroup("middle", group, 100, 60);
  AddGroup("inner", middle, 0, 0);
  AddGroup("last", group, 200, 120);
  fRoot->createRepresentationsRecursively(&fView);
  const LiveCounts start;
  {
    auto command = VostObjCPtr<TakeOutCommand>::Adopt(new TakeOutCommand(middle));
    ExpectUndoRoundTrip(fRoot.get(), command.get());
  }
  EXPECT_EQ(LiveCounts(), start);
}

TEST_F(MIObjectArchiveTest, ASnapshotKeepsTheOwnMuteFlagNotTheOneASoloImposes) {
  MIObject* clip = AddClip("clip", fRoot.get(), 0, 0);
  MIObject* solo = AddClip("solo", fRoot.get(), 0, 100);
  fDoc.SetAudioSoloObject(solo->WSObject());
  ASSERT_FALSE(clip->WSObject()->IsMutedFlag());
  const auto memento = clip->getMemento();
  EXPECT_FALSE(memento->isMuted());
  EXPECT_FALSE(memento->getWSObjMemento()->fMuted);
  fDoc.SetAudioSoloObject(nullptr);
  clip->setMemento(memento.get());
  EXPECT_FALSE(clip->WSObject()->IsMutedFlag());
  EXPECT_FALSE(clip->isMuted());
}

TEST_F(MIObjectArchiveTest, ACollapsedSnapshotCollapsesAgainAndKeepsTheExpandedHeight) {
  MIObject* group = AddGroup("group", fRoot.get(), 0, 100);
  group->setHeight(200);
  group->setCollapsed(true);
  const auto memento = group->getMemento();
  group->setCollapsed(false);
  group->setMemento(memento.get());
  EXPECT_TRUE(group->isCollapsed());
  group->setCollapsed(false);
  EXPECT_EQ(group->storedHeight(), 200);
}

TEST_F(MIObjectArchiveTest, ModifiedFlagsMarkTheAncestorsAndRestoreFromASnapshot) {
  MIObject* a = AddGroup("a", fRoot.get(), 0, 0);
  MIObject* b = AddGroup("b", a, 0, 0);
  MIObject* clip = AddClip("clip", b, 0, 0);
  const std::vector<bool> clean = clip->getCurrentModifiedParentsFlag();
  EXPECT_EQ(clean, (std::vector<bool>{false, false, false, false}));
  clip->markModified();
  EXPECT_TRUE(fRoot->hasBeenModified());
  clip->cleanModifiedFlag();
  EXPECT_FALSE(clip->hasBeenModified());
  EXPECT_TRUE(b->hasBeenModified());
  clip->resetModifiedFlag(clean);
  for (MIObject* o : {clip, b, a, fRoot.get()})
    EXPECT_FALSE(o->hasBeenModified());
  // A short snapshot restores only the levels it has.
  a->markModified();
  clip->resetModifiedFlag({false});
  EXPECT_TRUE(a->hasBeenModified());
}

TEST_F(MIObjectArchiveTest, LocksRecordTheStartOnceAndRenderLinksReachDescendants) {
  MIObject* group = AddGroup("group", fRoot.get(), 700, 0);
  MIObject* clip = AddClip("clip", group, 50, 0);
  clip->setLocked(true);
  EXPECT_EQ(clip->lockedToTime(), 750);
  clip->moveToObject(fRoot.get(), 10, 0);
  clip->setLocked(true);
  EXPECT_EQ(clip->lockedToTime(), 750);
  clip->setLocked(false);
  EXPECT_EQ(clip->lockedToTime(), 0);

  MIObject* source = AddGroup("source", fRoot.get(), 0, 300);
  MIObject* inner = AddClip("inner", group, 0, 0);
  group->setFreezeSource(source);
  source->setFrozenObject(group);
  EXPECT_TRUE(group->isFrozenObject());
  EXPECT_TRUE(inner->hasParentFrozenObject());
  EXPECT_FALSE(source->hasParentFrozenObject());
  // The two links hold each other; breaking one side lets both go.
  source->setFrozenObject(nullptr);
}

TEST_F(MIObjectArchiveTest, MuteChangesOnlyRefreshTheLookWhenTheFlagChanges) {
  MIObject* clip = AddClip("clip", fRoot.get(), 0, 0);
  clip->createRepresentationInView(&fView);
  auto* rep = static_cast<FakeRep*>(clip->findRepresentationInTLC(&fView));
  clip->setMuted(false);
  EXPECT_EQ(rep->fLookRefreshed, 0);
  clip->setMuted(true);
  EXPECT_EQ(rep->fLookRefreshed, 1);
  EXPECT_TRUE(clip->WSObject()->IsMutedFlag());
}

TEST_F(MIObjectArchiveTest, ClipboardCopiesKeepOrderPositionsAndHeights) {
  FakeAppServices app;
  MIObject* group = AddGroup("group", fRoot.get(), 0, 40);
  group->setHeight(300);
  MIObject* first = AddGroup("first", group, 0, 10);
  AddGroup("second", group, 100, 90);
  first->setHeight(70);
  auto clipboard = VostObjCPtr<MIObject>::Adopt(new MIObject);
  MIObject* copy = group->copyInClipBoard(clipboard.get());
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(clipboard->getChildren().size(), 1u);
  EXPECT_EQ(copy->getVerticalPos(), 40);
  EXPECT_EQ(copy->storedHeight(), 300);
  ASSERT_EQ(copy->getChildren().size(), 2u);
  EXPECT_EQ(copy->getChildren()[0]->WSObject()->GetName(), std::string("first"));
  EXPECT_EQ(copy->getChildren()[0]->getVerticalPos(), 10);
  EXPECT_EQ(copy->getChildren()[0]->storedHeight(), 70);
  EXPECT_EQ(copy->getChildren()[1]->getVerticalPos(), 90);
  EXPECT_NE(copy->WSObject(), group->WSObject());
  // The workspace copies are linked only through the interface tree: the clipboard's owner
  // deletes them.
  std::vector<TVostWSObj*> copies{copy->WSObject(), copy->getChildren()[0]->WSObject(),
                                  copy->getChildren()[1]->WSObject()};
  clipboard.reset();
  for (TVostWSObj* ws : copies)
    delete ws;
}

// A generated tree of bare interface objects (no workspace objects) with every field set.
VostObjCPtr<MIObject> GeneratedTree(int count) {
  auto root = VostObjCPtr<MIObject>::Adopt(new MIObject);
  std::vector<MIObject*> all{root.get()};
  for (int i = 1; i < count; ++i) {
    auto object = VostObjCPtr<MIObject>::Adopt(new MIObject);
    object->setVerticalPos(i * 7);
    object->setHeight(25 + i % 90);
    object->setIsOpaque(i % 3 != 0);
    object->setBackgroundColor({0.5f, 0.25f, static_cast<float>(i % 10) / 10.0f, 1.0f});
    if (i % 5 == 0)
      object->restoreLock(true, int64_t{i} * 48000 * 3600);
    if (i % 11 == 0)
      object->setCollapsed(true);
    // The link goes to the object made just before, which is neither an ancestor nor a
    // holder of links itself: no cycle of references.
    if (i % 17 == 0)
      object->setFreezeSource(all[static_cast<size_t>(i - 1)]);
    all[static_cast<size_t>((i - 1) / 4)]->addChild(object.get());
    all.push_back(object.get());
  }
  return root;
}

VostObjCPtr<MIObject> ReadTree(std::vector<uint8_t> bytes, std::string* reason) {
  bytes.push_back(0);  // the memory archive never uses the last byte of its block
  VostMemArchiveHandler handler(bytes.data(), bytes.size(), false);
  VostObjCPtr<VostObjCArchivable> root = handler.ReadArchiveWithObjCHead(nullptr, nullptr, "MIObject");
  *reason = handler.GetFailureReason();
  return VostObjCPtr<MIObject>::Retain(dynamic_cast<MIObject*>(root.get()));
}

TEST_F(MIObjectArchiveTest, AGeneratedTreeWritesReadsAndWritesTheSameBytes) {
  const LiveCounts start;
  {
    const auto tree = GeneratedTree(1000);
    const std::vector<uint8_t> first = InterfaceTreeBytes(tree.get());
    std::string reason;
    const auto read = ReadTree(first, &reason);
    ASSERT_NE(read.get(), nullptr) << reason;
    EXPECT_EQ(read->getChildren().size(), tree->getChildren().size());
    EXPECT_EQ(read->getChildren()[0]->parentObject(), read.get());
    EXPECT_TRUE(InterfaceTreeBytes(read.get()) == first);
  }
  // Render links that hold each other would keep a read tree alive; none are left over.
  EXPECT_EQ(LiveCounts(), start);
}

TEST_F(MIObjectArchiveTest, RecordsCutAtEveryByteFailCleanly) {
  const auto tree = GeneratedTree(12);
  const std::vector<uint8_t> bytes = InterfaceTreeBytes(tree.get());
  const LiveCounts start;
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    std::string reason;
    const auto read = ReadTree(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(cut)), &reason);
    ASSERT_EQ(read.get(), nullptr) << "cut at " << cut;
    ASSERT_FALSE(reason.empty()) << "cut at " << cut;
  }
  EXPECT_EQ(LiveCounts(), start);
}

TEST_F(MIObjectArchiveTest, SnapshotsAndPlacesReadBackAsWritten) {
  MIObject* parent = AddGroup("parent", fRoot.get(), 0, 0);
  auto combo = VostObjCPtr<MIObjectPositionCombo>::Adopt(new MIObjectPositionCombo(-12, int64_t{1} << 40, nullptr));
  std::vector<uint8_t> bytes = InterfaceTreeBytes(combo.get());
  std::string reason;
  bytes.push_back(0);
  VostMemArchiveHandler handler(bytes.data(), bytes.size(), false);
  auto read = handler.ReadArchiveWithObjCHead(nullptr, nullptr, "MIObjectPositionCombo");
  auto* readCombo = dynamic_cast<MIObjectPositionCombo*>(read.get());
  ASSERT_NE(readCombo, nullptr) << handler.GetFailureReason();
  EXPECT_EQ(readCombo->fOriginY, -12);
  EXPECT_EQ(readCombo->fOriginX, int64_t{1} << 40);
  EXPECT_EQ(readCombo->parent(), nullptr);
  (void)parent;
}

}  // namespace

namespace {

// An object record as files before the collapse fields wrote it: fields 12 and 13 absent.
class OldObjectRecord : public MIObject {
public:
  bool writeToArchive(VostArchiveHandler* handler) const override {
    const long verticalPos = fVerticalPos;
    const long height = fHeight;
    return handler->WriteObjCObject(nullptr) && handler->WriteObjCObject(nullptr) &&
           handler->WriteObjCObject(nullptr) && handler->WriteObjCObject(nullptr) && handler->WriteBOOL(0) &&
           handler->WriteObjCObject(nullptr) && handler->WriteBOOL(1) && handler->WriteCPPObject(nullptr) &&
           handler->WriteObjCObject(nullptr) && handler->WriteSInt32(verticalPos) && handler->WriteSInt32(height) &&
           handler->WriteObjCObject(nullptr) && handler->WriteBOOL(1) && handler->WriteVostTime(123456789012);
  }
};

// The bytes with the archive header's version replaced.
std::vector<uint8_t> WithVersion(std::vector<uint8_t> bytes, uint32_t version) {
  const uint8_t current[4] = {0x00, 0x01, 0x00, 0x35};
  for (size_t i = 0; i + 4 <= 32 && i + 4 <= bytes.size(); ++i)
    if (std::equal(current, current + 4, bytes.begin() + static_cast<long>(i))) {
      for (int b = 0; b < 4; ++b)
        bytes[i + static_cast<size_t>(b)] = static_cast<uint8_t>(version >> (24 - 8 * b));
      return bytes;
    }
  ADD_FAILURE() << "no version in the header";
  return bytes;
}

TEST(MIObjectVersionGate, OlderFilesReadWithoutTheCollapseFields) {
  MIRegisterModelClasses();
  auto old = VostObjCPtr<OldObjectRecord>::Adopt(new OldObjectRecord);
  old->setVerticalPos(31);
  old->setHeight(77);
  const std::vector<uint8_t> bytes = WithVersion(InterfaceTreeBytes(old.get()), 0x10033);
  std::string reason;
  const auto read = ReadTree(bytes, &reason);
  ASSERT_NE(read.get(), nullptr) << reason;
  EXPECT_EQ(read->getVerticalPos(), 31);
  EXPECT_EQ(read->storedHeight(), 77);
  EXPECT_EQ(read->oldHeight(), 0);
  EXPECT_FALSE(read->collapsedFlag());
  EXPECT_TRUE(read->isLocked());
  EXPECT_EQ(read->lockedToTime(), 123456789012);

  // The same record under the version that has the fields does not read.
  EXPECT_EQ(ReadTree(WithVersion(InterfaceTreeBytes(old.get()), 0x10034), &reason).get(), nullptr);

  // A current record under 0x10034 carries them.
  auto current = VostObjCPtr<MIObject>::Adopt(new MIObject);
  current->setHeight(200);
  current->setCollapsed(true);
  const auto back = ReadTree(WithVersion(InterfaceTreeBytes(current.get()), 0x10034), &reason);
  ASSERT_NE(back.get(), nullptr) << reason;
  EXPECT_EQ(back->oldHeight(), 200);
  EXPECT_TRUE(back->collapsedFlag());
  EXPECT_TRUE(back->isCollapsed());
}

}  // namespace

namespace {

// A list of two mementos, the first with a workspace snapshot (of an object outside any
// tree, so that the snapshot names no parent record), the second without one.
std::vector<uint8_t> TwoMementosBytes() {
  auto own = VostObjCPtr<MIObjectMemento>::Adopt(new MIObjectMemento);
  own->setWSObjMemento(new TVostWSObjMemento);
  auto bare = VostObjCPtr<MIObjectMemento>::Adopt(new MIObjectMemento);
  auto list = VostObjCPtr<VostObjCMutableArray>::Adopt(new VostObjCMutableArray);
  list->addObject(own.get());
  list->addObject(bare.get());
  return InterfaceTreeBytes(list.get());
}

size_t FindLast(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& what) {
  const auto at = std::find_end(bytes.begin(), bytes.end(), what.begin(), what.end());
  return at == bytes.end() ? bytes.size() : static_cast<size_t>(at - bytes.begin());
}

VostObjCPtr<VostObjCArchivable> ReadRoot(std::vector<uint8_t> bytes, const char* className, std::string* reason) {
  bytes.push_back(0);  // the memory archive never uses the last byte of its block
  VostMemArchiveHandler handler(bytes.data(), bytes.size(), false);
  VostObjCPtr<VostObjCArchivable> root = handler.ReadArchiveWithObjCHead(nullptr, nullptr, className);
  *reason = handler.GetFailureReason();
  return root;
}

// The second memento's snapshot field made a reference to the first memento's snapshot:
// both would delete the same engine object.
TEST_F(MIObjectArchiveTest, AMementoReferringToAnotherRecordsSnapshotFailsTheRead) {
  const LiveCounts start;
  const std::vector<uint8_t> valid = TwoMementosBytes();
  {
    std::string reason;
    const auto read = ReadRoot(valid, "NSMutableArray", &reason);
    auto* list = dynamic_cast<VostObjCArray*>(read.get());
    ASSERT_NE(list, nullptr) << reason;
    ASSERT_EQ(list->count(), 2);
    EXPECT_NE(static_cast<MIObjectMemento*>(list->objectAtIndex(0))->getWSObjMemento(), nullptr);
    EXPECT_EQ(static_cast<MIObjectMemento*>(list->objectAtIndex(1))->getWSObjMemento(), nullptr);
  }

  // The snapshot is the only engine record, so its instance id follows the first engine
  // class id; the second memento's null engine record is the last one in the file.
  const std::vector<uint8_t> engineRecord = archive_test::Bytes().U32(1976).U32(1974).Get();
  const auto first = std::search(valid.begin(), valid.end(), engineRecord.begin(), engineRecord.end());
  ASSERT_NE(first, valid.end());
  const size_t idAt = static_cast<size_t>(first - valid.begin()) + 8 + 4 + 4;
  ASSERT_LE(idAt + 4, valid.size());
  const int32_t snapshotID = static_cast<int32_t>(uint32_t{valid[idAt]} << 24 | uint32_t{valid[idAt + 1]} << 16 |
                                                  uint32_t{valid[idAt + 2]} << 8 | uint32_t{valid[idAt + 3]});
  const std::vector<uint8_t> null = archive_test::Bytes().Null().Get();
  const size_t nullAt = FindLast(valid, null);
  ASSERT_LT(nullAt, valid.size());
  ASSERT_GT(nullAt, idAt);
  std::vector<uint8_t> crafted(valid.begin(), valid.begin() + static_cast<long>(nullAt));
  crafted = archive_test::Bytes()
                .Append(crafted)
                .Ref(snapshotID)
                .Append(std::vector<uint8_t>(valid.begin() + static_cast<long>(nullAt + null.size()), valid.end()))
                .Get();

  std::string reason;
  EXPECT_EQ(ReadRoot(crafted, "NSMutableArray", &reason).get(), nullptr);
  EXPECT_NE(reason.find("another record"), std::string::npos) << reason;
  EXPECT_EQ(LiveCounts(), start);
}

// A snapshot refers to its object's parent, which belongs to the document. A snapshot whose
// parent field is a new record of its own (as a memento archived without its document is
// written) would leave that parent to nobody: the read fails and deletes it instead
// (LeakSanitizer shows the difference).
TEST_F(MIObjectArchiveTest, AMementoWhoseSnapshotBringsItsOwnParentRecordFailsTheRead) {
  const LiveCounts start;
  std::vector<uint8_t> bytes;
  {
    TVostContainer parent("parent", nullptr);
    auto memento = VostObjCPtr<MIObjectMemento>::Adopt(new MIObjectMemento);
    auto* snapshot = new TVostWSObjMemento;
    snapshot->fPos.fParent = &parent;
    memento->setWSObjMemento(snapshot);
    memento->setHeight(60);
    bytes = InterfaceTreeBytes(memento.get());
  }
  std::string reason;
  EXPECT_EQ(ReadRoot(bytes, "MIObjectMemento", &reason).get(), nullptr);
  EXPECT_NE(reason.find("records of its own"), std::string::npos) << reason;
  EXPECT_EQ(LiveCounts(), start);
}

// A memento record as files before the collapse fields wrote it: field 4 absent.
class OldMementoRecord : public MIObjectMemento {
public:
  bool writeToArchive(VostArchiveHandler* handler) const override {
    const long verticalPos = getVerticalPos();
    const long height = getHeight();
    return handler->WriteCPPObject(nullptr) && handler->WriteSInt32(verticalPos) && handler->WriteSInt32(height) &&
           handler->WriteObjCObject(nullptr) && handler->WriteObjCObject(nullptr) &&
           handler->WriteObjCObject(nullptr) && handler->WriteBOOL(1);
  }
};

TEST(MIObjectMementoVersionGate, ThePreviousHeightIsReadFromTheCollapseVersionOn) {
  MIRegisterModelClasses();
  struct Case {
    uint32_t version;
    bool oldRecord;
    bool reads;
    MIVPos oldHeight;
  } const cases[] = {
      {0x10033, true, true, 0},     // older file: no field 4, the previous height stays 0
      {0x10034, true, false, 0},    // a record without field 4 under a version that has it
      {0x10033, false, false, 0},   // field 4 under a version that lacks it
      {0x10034, false, true, 44},
      {0x10035, false, true, 44},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.version << (c.oldRecord ? " old record" : " current record"));
    VostObjCPtr<MIObjectMemento> memento = c.oldRecord
                                               ? VostObjCPtr<MIObjectMemento>::Adopt(new OldMementoRecord)
                                               : VostObjCPtr<MIObjectMemento>::Adopt(new MIObjectMemento);
    memento->setVerticalPos(-31);
    memento->setHeight(77);
    memento->setOldHeight(44);
    memento->setMuted(true);
    memento->setContentHasBeenModified(true);
    std::string reason;
    const auto root = ReadRoot(WithVersion(InterfaceTreeBytes(memento.get()), c.version), "MIObjectMemento", &reason);
    auto* read = dynamic_cast<MIObjectMemento*>(root.get());
    if (!c.reads) {
      EXPECT_EQ(read, nullptr);
      EXPECT_FALSE(reason.empty());
      continue;
    }
    ASSERT_NE(read, nullptr) << reason;
    EXPECT_EQ(read->getVerticalPos(), -31);
    EXPECT_EQ(read->getHeight(), 77);
    EXPECT_EQ(read->getOldHeight(), c.oldHeight);
    EXPECT_TRUE(read->contentHasBeenModified());
    EXPECT_FALSE(read->isMuted());  // the mute flag is not archived
    EXPECT_FALSE(read->isCollapsed());
    EXPECT_EQ(read->getWSObjMemento(), nullptr);
  }
}

}  // namespace
