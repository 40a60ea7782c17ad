#include "VostVideo/VostVideoTestSupport.h"

#include "Platform/Movie/QTMedia.h"
#include "Platform/NewFile.h"
#include "Platform/Movie/QTTrack.h"
#include "Platform/Movie/MovieTestSupport.h"
#include "Source/Vost/Archive/VostArchiveClassTable.h"
#include "Source/Vost/Archive/VostArchiveHandler.h"
#include "Source/Vost/TVostMasterMovieParts.h"
#include "Source/Vost/VostDocumentModelClasses.h"

namespace vost_video_test {

TestChunkFile::TestChunkFile(VostArchiveHandler* handler) : VostArchivable(handler), fDoc(ArchiveDoc()) {
  fIndex = static_cast<uint32_t>(handler->ReadUInt32());
  fPath = handler->ReadFixedText(kPathField);
  // A null or a plain TVostDoc-unrelated object leaves fDoc at ArchiveDoc(), set in the
  // initializer, so a reference that was read has a document either way.
  if (auto* doc = dynamic_cast<TVostDoc*>(handler->ReadCPPObject()))
    fDoc = doc;
}

bool TestChunkFile::WriteToArchive(VostArchiveHandler* handler) const {
  // Only a TestArchiveDoc has a record here. Any other document is written as null and is replaced
  // by ArchiveDoc() on reading.
  const bool archivedDoc = dynamic_cast<const TestArchiveDoc*>(fDoc) != nullptr;
  // The reading constructor takes index, path and document in this same order; the chain stops at
  // the first write that fails.
  return VostArchivable::WriteToArchive(handler) && handler->WriteUInt32(fIndex) &&
         handler->WriteFixedText(fPath, kPathField) && handler->WriteCPPObject(archivedDoc ? fDoc : nullptr);
}

TestArchiveDoc::TestArchiveDoc(VostArchiveHandler* handler) : TVostDoc(kRate) {
  // The base is built from a rate and not from the handler, so the handler is told here which
  // object stands for the instance id being built.
  handler->SetCPPObjForInstanceID(handler->GetCurrentlyBeingBuiltObjectInstanceID(), this);
}

VideoTestArchiveHandler::VideoTestArchiveHandler() { VostRegisterDocumentModelClasses(); }

unsigned long VideoTestArchiveHandler::GetCPPClassID(const VostArchivable* object) {
  // The document and the chunk file borrow the ids of the classes they replace, while the
  // transition and the root use ids of their own.
  if (dynamic_cast<const TestArchiveDoc*>(object))
    return VostBaseCPPClassID("TVostDoc");
  if (dynamic_cast<const TestChunkFile*>(object))
    return VostBaseCPPClassID("VostVideoDataFileRef");
  if (dynamic_cast<const TestTransition*>(object))
    return TestTransition::kClassID;
  if (dynamic_cast<const MovieAndTreeRoot*>(object))
    return MovieAndTreeRoot::kClassID;
  return DivirizArchiveHandler::GetCPPClassID(object);
}

VostArchivable* VideoTestArchiveHandler::CreateCPPObject(unsigned long id) {
  if (id == VostBaseCPPClassID("VostVideoDataFileRef"))
    return new TestChunkFile(this);
  if (id == VostBaseCPPClassID("TVostDoc"))
    return new TestArchiveDoc(this);
  if (id == TestTransition::kClassID)
    return new TestTransition(this);
  if (id == MovieAndTreeRoot::kClassID)
    return new MovieAndTreeRoot(this);
  return DivirizArchiveHandler::CreateCPPObject(id);
}

TestVideoDocument::~TestVideoDocument() {
  for (auto& [path, ref] : fRefs)
    delete ref;
}

VostChunkFile* TestVideoDocument::GetNewVideoDataFileRef(const std::string& sourcePath, bool* isNew) {
  for (auto& [path, ref] : fRefs) {
    // An empty source path matches nothing, so each such call makes a new reference even if an
    // earlier one was also made without a path.
    if (!sourcePath.empty() && path == sourcePath) {
      *isNew = false;
      return ref;
    }
  }
  // The list size gives the number: with two references held, the next gets index 2 and the path
  // MovieFile_2.mov in the project folder.
  const uint32_t index = static_cast<uint32_t>(fRefs.size());
  auto* ref = new TestChunkFile(fDoc, index, fFolder + "/MovieFile_" + std::to_string(index) + ".mov");
  fRefs.emplace_back(sourcePath, ref);
  *isNew = true;
  return ref;
}

void TestVideoDocument::DeleteNewVideoDataFileRef(VostChunkFile* ref) {
  for (auto it = fRefs.begin(); it != fRefs.end(); ++it) {
    if (it->second == ref) {
      delete it->second;
      fRefs.erase(it);
      // Leaves at once because erase has invalidated the iterator. A reference that is not in the
      // list is ignored.
      return;
    }
  }
}

std::unique_ptr<PlatformReplacementFile> TestVideoDocument::CreateMovieFile(const std::string& path,
                                                                            const std::string& tag) const {
  return std::make_unique<PlatformReplacementFile>(path, tag);
}

void TestVideoDocument::SetReferenceToExternalFile(VostChunkFile* ref) {
  for (auto& [path, own] : fRefs)
    if (own == ref)
      own->fPath = path;
}

TVideoObject* TestEffects::GetTransitionFor(TVideoObject*, TVideoObject* first, TVideoObject* second) {
  // The key is ordered: layers A and B give T(A,B), while B and A give a separate T(B,A).
  auto& slot = fTransitions[{first, second}];
  if (!slot)
    slot = std::make_unique<TestTransition>(std::string("T(") + first->GetName() + "," + second->GetName() + ")",
                                            fDoc);
  return slot.get();
}

void TestEffects::CopyEffectIntoTrack(TVideoObject*, QTTrack& track, int64_t start, int64_t duration, int64_t,
                                      int64_t) {
  QTMedia* media = track.GetMedia();
  // The description is added once per media; later chunks on the same track add only samples.
  if (media->GetSampleDescriptions().empty()) {
    QTSampleDescription desc;
    desc.dataFormat = QTMakeFourCC("dslv");
    desc.dataRefIndex = media->AddDataRef("");
    media->AddSampleDescription(desc);
  }
  std::vector<uint8_t> data = EffectDescription(QTMakeFourCC("dslv"), {{QTMakeFourCC("pcnt"), 0, 65536}});
  const QTTimeValue mediaTime = media->AddMediaSample(std::move(data), duration, 1);
  // Takes out the stretch before putting in one of equal duration, so the sample replaces what was
  // there.
  track.DeleteSegment(start, duration);
  track.InsertMedia(start, mediaTime, duration);
}

MovieAndTreeRoot::MovieAndTreeRoot(VostArchiveHandler* handler) : VostArchivable(handler) {
  fMovie = dynamic_cast<TVostMasterMovie*>(handler->ReadCPPObject());
  fTLC = dynamic_cast<TVostWSObj*>(handler->ReadCPPObject());
  // A failed cast gives null just as a missing object does, so a record of the wrong type fails
  // the read as well.
  if (!fMovie || !fTLC)
    handler->FailRead("a test root without its movie and tree");
}

bool MovieAndTreeRoot::WriteToArchive(VostArchiveHandler* handler) const {
  return handler->WriteCPPObject(fMovie) && handler->WriteCPPObject(fTLC);
}

void AdoptReadTransitions(const TVostMasterMovie& movie, TestEffects& effects) {
  for (long i = 0; i < movie.GetChunkCount(); ++i) {
    // Walks the tree with an explicit stack. Missing children are pushed as null and dropped when
    // popped.
    std::vector<const TVostMasterMovieChunkHierarchyElement*> pending{movie.GetChunk(i)->GetRoot()};
    while (!pending.empty()) {
      const TVostMasterMovieChunkHierarchyElement* node = pending.back();
      pending.pop_back();
      if (!node)
        continue;
      auto* transition = dynamic_cast<TestTransition*>(node->GetObject());
      if (transition && node->GetSourceA() && node->GetSourceB()) {
        auto& slot = effects.fTransitions[{node->GetSourceA()->GetObject(), node->GetSourceB()->GetObject()}];
        // Fills an empty slot only: if the same transition turns up in another chunk, resetting
        // the slot to the pointer it already holds would delete the object.
        if (!slot)
          slot.reset(transition);
      }
      pending.push_back(node->GetSourceA());
      pending.push_back(node->GetSourceB());
    }
  }
}

TVostDoc* ArchiveDoc() {
  // One shared document, built on the first call and kept until the program ends; callers must not
  // delete it.
  static TVostDoc doc(kRate);
  return &doc;
}

}  // namespace vost_video_test
