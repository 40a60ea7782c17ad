// The exact bytes of a small document file: the model's record, the interface records of
// its three objects and an undo snapshot, built value by value from the record layouts
// below, independently of the writers, and compared byte for byte with what they write.
//
// The document root's own record belongs to the engine: its bytes are taken from the
// engine writing the root alone, and the instance ids it gives its workspace objects are
// seen as it writes them. Everything after it is built here.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "MIModelTestSupport.h"
#include "Source/MI/Model/MIDocumentModel.h"
#include "Source/MI/Model/MIObject.h"
#include "Source/Vost/Archive/VostArchiveClassTable.h"
#include "Source/Vost/Archive/VostMemArchiveHandler.h"
#include "Source/Vost/Archive/VostTypedStream.h"
#include "Source/Vost/TVostContainer.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostWSObjMemento.h"
#include "Source/Vost/_ME/MEAudioClip.h"
#include "Source/Vost/_ME/MEAudioClipData.h"
#include "support/ArchiveBytes.h"
#include "support/MIUndoRoundTrip.h"
#include "support/TestFolder.h"

using namespace mi_test;

namespace {

// Class ids of the application's archive table and of the engine's.
constexpr uint32_t kModelClass = 0x1014;
constexpr uint32_t kMarkerClass = 0x1024;
constexpr uint32_t kObjectClass = 0x102A;
constexpr uint32_t kMementoClass = 0x102C;
constexpr uint32_t kWSMementoClass = kVostFirstCPPClassID + 3;

// The archive's tags of the values the interface records use beyond ArchiveBytes' own.
constexpr uint32_t kObjCObjectTag = 1977;
constexpr uint32_t kBOOLTag = 1980;

// Expected archive bytes with the interface records' instance ids given in the order the
// records first appear, as a writer gives them.
class Expected {
public:
  archive_test::Bytes& Values() { return fBytes; }
  Expected& BOOL(bool value) {
    fBytes.U32(kBOOLTag).Append({static_cast<uint8_t>(value ? 1 : 0)});
    return *this;
  }
  Expected& ObjCNull() {
    fBytes.U32(kObjCObjectTag).UInt32(0xFFFFFFFF);
    return *this;
  }
  Expected& ObjCRef(int32_t id) {
    fBytes.U32(kObjCObjectTag).UInt32(0).SInt32(id);
    return *this;
  }
  // Starts a new record and returns its instance id.
  int32_t ObjCRecord(uint32_t classID) {
    const int32_t id = fNextObjC++;
    fBytes.U32(kObjCObjectTag).UInt32(classID).SInt32(id);
    return id;
  }
  // An engine record whose instance id follows those of the document root's record.
  int32_t CPPRecord(uint32_t classID) {
    const int32_t id = fNextCPP++;
    fBytes.Object(classID, id);
    return id;
  }
  void SetNextCPP(int32_t id) { fNextCPP = id; }
  // A colour: its record holds a data record with the colour in the typed-stream encoding.
  Expected& Color(const MIRGBAColor& color) {
    ObjCRecord(kVostObjCColorClassID);
    ObjCRecord(kVostObjCDataClassID);
    const std::vector<uint8_t> encoded = VostEncodeColor({color.red, color.green, color.blue, color.alpha});
    fBytes.SInt32(static_cast<int32_t>(encoded.size())).Raw(encoded.data(), encoded.size());
    return *this;
  }
  const std::vector<uint8_t>& Get() const { return fBytes.Get(); }

private:
  archive_test::Bytes fBytes;
  int32_t fNextObjC = 0;
  int32_t fNextCPP = 0;
};

// What one interface object's record holds.
struct ObjectFields {
  int32_t wsID = -1;  // instance id of the workspace object in the document root's record
  bool modified = false;
  bool opaque = true;
  MIVPos verticalPos = 0;
  MIVPos height = 0;
  MIVPos oldHeight = 0;
  bool collapsed = false;
  MIRGBAColor color{1.0f, 1.0f, 1.0f, 1.0f};
  bool locked = false;
  VostTime lockedTo = 0;
  std::vector<ObjectFields> children;
};

// The record of an interface object, its children's records inside it; returns its id.
int32_t ObjectRecord(Expected& e, const ObjectFields& o, int32_t parentID) {
  const int32_t id = e.ObjCRecord(kObjectClass);
  parentID < 0 ? e.ObjCNull() : e.ObjCRef(parentID);  // 1 parent
  e.ObjCNull();                                        // 2 parent before leaving the hierarchy
  e.ObjCNull();                                        // 3 freeze source
  e.ObjCNull();                                        // 4 frozen object
  e.BOOL(o.modified);                                  // 5 modified since rendered
  e.ObjCRecord(kVostObjCMutableArrayClassID);          // 6 children: count, then each record
  e.Values().SInt32(static_cast<int32_t>(o.children.size()));
  for (const ObjectFields& child : o.children)
    ObjectRecord(e, child, id);
  e.BOOL(o.opaque);                                    // 7
  e.Values().Ref(o.wsID);                              // 8 workspace object
  e.ObjCNull();                                        // 9 document: never written
  e.Values().SInt32(o.verticalPos).SInt32(o.height);   // 10, 11
  e.Values().SInt32(o.oldHeight);                      // 12
  e.BOOL(o.collapsed);                                 // 13
  e.Color(o.color);                                    // 14
  e.BOOL(o.locked);                                    // 15
  if (o.locked)
    e.Values().Time(o.lockedTo);                       // 16, only when locked
  return id;
}

// The model's record: 13 values after the document root's record.
void ModelRecord(Expected& e, const std::vector<uint8_t>& rootRecord, int32_t rootObjects, const ObjectFields& tlc,
                 const std::vector<VostTime>& markers, int32_t numerator, int32_t denominator, int32_t tempo) {
  e.ObjCRecord(kModelClass);
  e.Values().Append(rootRecord);  // 1 document root
  e.SetNextCPP(rootObjects);
  ObjectRecord(e, tlc, -1);       // 2 top-level container
  e.ObjCNull();                   // 3 undo stack: never written
  e.ObjCNull();                   // 4 redo stack: never written
  e.ObjCRecord(kVostObjCMutableArrayClassID);  // 5 markers
  e.Values().SInt32(static_cast<int32_t>(markers.size()));
  for (VostTime t : markers) {
    e.ObjCRecord(kMarkerClass);
    e.Values().Time(t);
  }
  e.ObjCRecord(kVostObjCMutableArrayClassID);  // 6 saved views
  e.Values().SInt32(0);
  e.ObjCRecord(kVostObjCMutableArrayClassID);  // 7 transitions kept out of the hierarchy
  e.Values().SInt32(0);
  e.ObjCNull();                                // 8
  e.Values().SInt32(numerator).SInt32(denominator).SInt32(tempo).SInt32(0).SInt32(0);  // 9 to 13
}

// A memory archive writer that notes the engine objects in the order it gives them ids.
class IdNotingHandler : public VostMemArchiveHandler {
public:
  IdNotingHandler(void* block, unsigned long size) : VostMemArchiveHandler(block, size, true) {}
  unsigned long GetCPPClassID(const VostArchivable* object) override {
    const auto next = static_cast<int32_t>(fOrder.size());
    fOrder.emplace(object, next);
    return VostMemArchiveHandler::GetCPPClassID(object);
  }
  std::map<const VostArchivable*, int32_t> fOrder;
};

class MIGoldenArchiveTest : public vost_test::EngineFixture {
protected:
  MIGoldenArchiveTest() {
    MIRegisterModelClasses();
    fDoc = new TVostDoc(vost_test::kRate, fFolder.Path().c_str());
    fModel = VostObjCPtr<MIDocumentModel>::Adopt(new MIDocumentModel(fDoc));
    fTLC = VostObjCPtr<MIObject>::Adopt(new MIObject(fDoc->GetTLC()));
    fModel->setTopLevelContainer(fTLC.get());

    fGroupWS = new TVostContainer("group", fDoc);
    fGroupWS->_SetPos(TVostWSObjPos{fDoc->GetTLC(), 0, 1000, 40});
    fGroupWS->_SetLength(9000);
    fGroup = VostObjCPtr<MIObject>::Adopt(new MIObject(fGroupWS));
    fGroup->setVerticalPos(40);
    fGroup->setHeight(240);
    fGroup->setBackgroundColor({0.25f, 0.5f, 0.75f, 1.0f});
    fTLC->addChild(fGroup.get());

    auto* data = new MEAudioClipData(fDoc);
    fClipWS = new MEAudioClip(fDoc, data);
    data->Release(nullptr);
    fClipWS->_SetPos(TVostWSObjPos{fGroupWS, 0, 250, 12});
    fClip = VostObjCPtr<MIObject>::Adopt(new MIObject(fClipWS));
    fClip->setVerticalPos(12);
    fClip->setIsOpaque(false);
    fGroup->addChild(fClip.get());
    fClip->setLocked(true);
    fClip->markModified();
    fGroup->cleanModifiedFlag();
    fGroup->setCollapsed(true);  // height 240 becomes the title's 25, 215 lower down
    fModel->addMarkerAtTime(4800);
    fModel->setSignatureNumerator(6);
    fModel->setSignatureDenominator(8);
    fModel->setTempo(97);
  }

  // The root's record as the engine writes it alone, and the ids it gives.
  void WriteRootAlone() {
    std::vector<uint8_t> block(1 << 20);
    IdNotingHandler handler(block.data(), block.size());
    ASSERT_EQ(handler.WriteArchiveWithCPPHead(nullptr, fDoc), kVostArchiveWriteOK) << handler.GetFailureReason();
    block.resize(handler.GetSizeWritten());
    fRootRecord.assign(block.begin() + kVostArchiveHeaderSize, block.end());
    fRootIDs = handler.fOrder;
    for (const VostArchivable* ws : std::vector<const VostArchivable*>{fDoc->GetTLC(), fGroupWS, fClipWS})
      ASSERT_EQ(fRootIDs.count(ws), 1u);
  }

  int32_t RootID(const TVostWSObj* ws) { return fRootIDs.at(ws); }

  ObjectFields ExpectedTree() {
    ObjectFields clip;
    clip.wsID = RootID(fClipWS);
    clip.modified = true;
    clip.opaque = false;
    clip.verticalPos = 12;
    clip.height = 55;  // an audio clip's own height
    clip.locked = true;
    clip.lockedTo = 1250;  // the group's start and the clip's within it
    ObjectFields group;
    group.wsID = RootID(fGroupWS);
    group.verticalPos = 255;
    group.height = 25;
    group.oldHeight = 240;
    group.collapsed = true;
    group.color = {0.25f, 0.5f, 0.75f, 1.0f};
    group.children = {clip};
    ObjectFields tlc;
    tlc.wsID = RootID(fDoc->GetTLC());
    tlc.modified = true;  // marked through the clip; the group was cleaned on its own
    tlc.height = 100;
    tlc.children = {group};
    return tlc;
  }

  TestFolder fFolder{"mi-golden"};
  TVostDoc* fDoc = nullptr;
  TVostContainer* fGroupWS = nullptr;
  MEAudioClip* fClipWS = nullptr;
  VostObjCPtr<MIDocumentModel> fModel;
  VostObjCPtr<MIObject> fTLC, fGroup, fClip;
  std::vector<uint8_t> fRootRecord;
  std::map<const VostArchivable*, int32_t> fRootIDs;
};

TEST_F(MIGoldenArchiveTest, AThreeObjectDocumentWritesTheseBytes) {
  WriteRootAlone();
  Expected e;
  e.Values().Header();
  ModelRecord(e, fRootRecord, static_cast<int32_t>(fRootIDs.size()), ExpectedTree(), {4800}, 6, 8, 97);
  const std::vector<uint8_t> written = InterfaceTreeBytes(fModel.get());
  EXPECT_TRUE(written == e.Get()) << FirstDifference(written, e.Get());
}

// The document with a hand-made undo snapshot of the clip archived beside it, as one list:
// the snapshot names the clip's parent and a render link by reference to their records.
TEST_F(MIGoldenArchiveTest, ASnapshotBesideTheDocumentWritesTheseBytes) {
  auto memento = VostObjCPtr<MIObjectMemento>::Adopt(new MIObjectMemento);
  auto* snapshot = new TVostWSObjMemento;
  snapshot->fPos = TVostWSObjPos{fGroupWS, 0, 250, 12};
  snapshot->fLength = 4321;
  snapshot->fMuted = true;
  snapshot->fStillImageCounter = 3;
  snapshot->fCopyCounter = 2;
  memento->setWSObjMemento(snapshot);
  memento->setVerticalPos(-7);
  memento->setHeight(80);
  memento->setOldHeight(200);
  memento->setMuted(true);  // not archived
  memento->setFreezeSource(fGroup.get());
  memento->setContentHasBeenModified(true);
  auto list = VostObjCPtr<VostObjCMutableArray>::Adopt(new VostObjCMutableArray);
  list->addObject(fModel.get());
  list->addObject(memento.get());

  WriteRootAlone();
  Expected e;
  e.Values().Header();
  e.ObjCRecord(kVostObjCMutableArrayClassID);
  e.Values().SInt32(2);
  ModelRecord(e, fRootRecord, static_cast<int32_t>(fRootIDs.size()), ExpectedTree(), {4800}, 6, 8, 97);
  const int32_t groupID = 4;  // the list, the model, the container, its children's list, then the group
  e.ObjCRecord(kMementoClass);
  e.CPPRecord(kWSMementoClass);  // 1 the workspace snapshot
  e.Values().Ref(RootID(fGroupWS)).SInt32(0).Time(250).Time(4321).Bool(true).UInt32(3).UInt32(2);
  e.Values().SInt32(-7).SInt32(80).SInt32(200);  // 2 to 4
  e.ObjCNull();                                  // 5 document: never written
  e.ObjCRef(groupID);                            // 6 freeze source
  e.ObjCNull();                                  // 7 frozen object
  e.BOOL(true);                                  // 8
  const std::vector<uint8_t> written = InterfaceTreeBytes(list.get());
  EXPECT_TRUE(written == e.Get()) << FirstDifference(written, e.Get());
}

}  // namespace
