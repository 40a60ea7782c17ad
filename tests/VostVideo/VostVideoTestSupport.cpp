#include "VostVideo/VostVideoTestSupport.h"

#include "Source/Vost/Archive/VostArchiveClassTable.h"
#include "Source/Vost/Archive/VostArchiveHandler.h"
#include "Source/Vost/VostDocumentModelClasses.h"

namespace vost_video_test {

TestChunkFile::TestChunkFile(VostArchiveHandler* handler) : VostArchivable(handler), fDoc(ArchiveDoc()) {
  fIndex = static_cast<uint32_t>(handler->ReadUInt32());
}

bool TestChunkFile::WriteToArchive(VostArchiveHandler* handler) const {
  return VostArchivable::WriteToArchive(handler) && handler->WriteUInt32(fIndex);
}

VideoTestArchiveHandler::VideoTestArchiveHandler() { VostRegisterDocumentModelClasses(); }

unsigned long VideoTestArchiveHandler::GetCPPClassID(const VostArchivable* object) {
  if (dynamic_cast<const TestChunkFile*>(object))
    return VostBaseCPPClassID("VostVideoDataFileRef");
  return DivirizArchiveHandler::GetCPPClassID(object);
}

VostArchivable* VideoTestArchiveHandler::CreateCPPObject(unsigned long id) {
  if (id == VostBaseCPPClassID("VostVideoDataFileRef"))
    return new TestChunkFile(this);
  return DivirizArchiveHandler::CreateCPPObject(id);
}

TVostDoc* ArchiveDoc() {
  static TVostDoc doc(kRate);
  return &doc;
}

}  // namespace vost_video_test
