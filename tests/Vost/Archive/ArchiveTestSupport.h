#pragma once
// Shared pieces of the archive tests: byte builders and small archived classes standing in
// for the document's engine and interface classes.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "Source/Vost/Archive/DivirizArchiveHandler.h"
#include "Source/Vost/Archive/VostCocoaValues.h"
#include "Source/Vost/Archive/ZzArchPtrArray.h"
#include "support/TVostContainer.h"
#include "support/TestFolder.h"

namespace archive_test {

using Bytes = std::vector<uint8_t>;

void Append32(Bytes& out, uint32_t value);
// The big-endian words given, in order.
Bytes Words(std::initializer_list<uint32_t> words);
Bytes Concat(std::initializer_list<Bytes> parts);

// The 32-byte header of an archive signed 'RAZA' at a version.
Bytes DivirizHeader(uint32_t version = kDivirizArchiveMaxVer);

// An engine class the table does not know.
class TUnlistedEngineObject : public VostArchivable {};

// An interface object archived as "MIMarker": a time, a name and an owner reference.
class MIMarker : public VostObjCArchivable {
public:
  VostObjCArchivable* initFromArchive(VostArchiveHandler* handler) override;
  bool writeToArchive(VostArchiveHandler* handler) const override;
  std::string archClassName() const override { return "MIMarker"; }
  void ForgetArchivedObjects() override;

  VostTime fTime = 0;
  VostObjCPtr<VostObjCString> fName;
  VostObjCPtr<VostObjCArchivable> fOwner;
  QTAtomContainer fEffect = nullptr;

protected:
  ~MIMarker() override;
};

// Registers the classes above once.
void RegisterTestClasses();

// A graph that uses every record and value kind: the archive the strictness tests damage.
Bytes WriteRichArchive();
// Reads it back; null when the read was refused.
VostObjCPtr<VostObjCArchivable> ReadRichArchive(const Bytes& bytes, std::string* reason = nullptr);
// Lets go of a graph read back, breaking the cycles it holds (the marker points back to
// the root array).
void DropGraph(VostObjCPtr<VostObjCArchivable>& root);

}  // namespace archive_test
