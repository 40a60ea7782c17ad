/*
 * Builds expected archive bytes, and writes, reads and frees a sample object graph for the archive
 * tests. WriteRichArchive makes a root array whose marker refers back to the root, archives it in
 * memory and returns the bytes; ReadRichArchive turns such bytes into a graph again. Objects are
 * reference counted, so that cycle would not be freed by itself: the writer cuts it before
 * returning, and a graph read back has to go through DropGraph.
 */
#include "ArchiveTestSupport.h"

#include <gtest/gtest.h>

#include "Source/Vost/Archive/VostArchiveClassTable.h"
#include "Source/Vost/Archive/VostMemArchiveHandler.h"

namespace archive_test {

// Highest byte first: 0x00010035 becomes 00 01 00 35.
void Append32(Bytes& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<uint8_t>(value >> shift));
}

Bytes Words(std::initializer_list<uint32_t> words) {
  Bytes out;
  for (uint32_t w : words)
    Append32(out, w);
  return out;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts)
    out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes DivirizHeader(uint32_t version) {
  return Words({1974, kGeneralVostArchiveSig, 1974, kGeneralVostArchiveVer, 1974, kDivirizArchiveSig,
                1974, version});
}

VostObjCArchivable* MIMarker::initFromArchive(VostArchiveHandler* handler) {
  VostObjCArchivable::initFromArchive(handler);
  // Reads in the order writeToArchive writes: time, name, owner, atom container. A change to one
  // has to be made in the other.
  fTime = handler->ReadVostTime();
  // The cast leaves the name null if an object of another class comes back.
  fName = VostObjCPtr<VostObjCString>::Retain(
      dynamic_cast<VostObjCString*>(handler->ReadObjCObject("NSString")));
  fOwner = VostObjCPtr<VostObjCArchivable>::Retain(handler->ReadObjCObject());
  // ReadQTAtomContainer is given a container that already exists, so it is made first; returning
  // null reports that this failed.
  if (QTNewAtomContainer(&fEffect) != kQTAtomNoErr)
    return nullptr;
  handler->ReadQTAtomContainer(fEffect);
  return this;
}

bool MIMarker::writeToArchive(VostArchiveHandler* handler) const {
  // Stops at the first write that fails and returns false.
  return handler->WriteVostTime(fTime) && handler->WriteObjCObject(fName.get()) &&
         handler->WriteObjCObject(fOwner.get()) && handler->WriteQTAtomContainer(fEffect);
}

void MIMarker::ForgetArchivedObjects() {
  fName.reset();
  fOwner.reset();
}

// fEffect may still be null here; disposing of a null container succeeds.
MIMarker::~MIMarker() { QTDisposeAtomContainer(fEffect); }

void RegisterTestClasses() {
  // Static locals register on the first call only; later calls just check the stored results
  // again.
  static const VostCPPClassRegistration<TVostContainer> container("TVostContainer");
  static const DivirizObjCClassRegistration<MIMarker> marker("MIMarker");
  EXPECT_TRUE(container.registered);
  EXPECT_TRUE(marker.registered);
}

namespace {

void InsertLeaf(QTAtomContainer c, QTAtom parent, QTAtomType type, const std::string& data) {
  // Id 0 and index 0 let the container choose the id and put the atom last. The length comes from
  // the string, so zero bytes in the data are kept.
  QTInsertChild(c, parent, type, 0, 0, static_cast<int32_t>(data.size()), data.data(), nullptr);
}

}  // namespace

Bytes WriteRichArchive() {
  RegisterTestClasses();
  auto root = VostObjCPtr<VostObjCMutableArray>::Adopt(new VostObjCMutableArray);
  auto marker = VostObjCPtr<MIMarker>::Adopt(new MIMarker);
  marker->fTime = -123456789012345;
  marker->fName = VostObjCPtr<VostObjCString>::Adopt(new VostObjCString("Intro"));
  // Closes the cycle: the root will hold the marker, and the marker holds the root.
  marker->fOwner = VostObjCPtr<VostObjCArchivable>::Retain(root.get());
  QTNewAtomContainer(&marker->fEffect);
  QTAtom params = 0;
  InsertLeaf(marker->fEffect, kParentAtomIsContainer, 0x77686174, "dslv");
  QTInsertChild(marker->fEffect, kParentAtomIsContainer, 0x70636E74, 1, 0, 0, nullptr, &params);
  // The length 8 is needed because the data starts with a zero byte.
  InsertLeaf(marker->fEffect, params, 0x64617461, std::string("\0\1\0\0\0\0\0\0", 8));
  root->addObject(marker.get());
  // The marker already holds this string, so the archive has to deal with an object reached twice.
  root->addObject(marker->fName.get());
  auto color = VostObjCPtr<VostObjCColor>::Adopt(new VostObjCColor({0.25f, 0.5f, 0.75f, 1.0f}));
  root->addObject(color.get());
  auto data = VostObjCPtr<VostObjCData>::Adopt(new VostObjCData({1, 2, 3}));
  root->addObject(data.get());
  VostStyledText styled{"Hi", {{2, "Helvetica", 18.0f, {1, 0, 0, 1}, VostTextAlignment::kCenter}}};
  auto text = VostObjCPtr<VostObjCAttributedString>::Adopt(new VostObjCAttributedString(styled));
  root->addObject(text.get());

  std::vector<uint8_t> block(8192);
  VostMemArchiveHandler handler(block.data(), block.size(), true);
  EXPECT_EQ(handler.WriteArchiveWithObjCHead(nullptr, root.get()), kVostArchiveWriteOK)
      << handler.GetFailureReason();
  block.resize(handler.GetSizeWritten());
  root->removeAllObjects();
  marker->fOwner.reset();
  return block;
}

VostObjCPtr<VostObjCArchivable> ReadRichArchive(const Bytes& bytes, std::string* reason) {
  RegisterTestClasses();
  // The memory archive never uses the last byte of its block.
  Bytes block(bytes);
  block.push_back(0);
  VostMemArchiveHandler handler(block.data(), block.size(), false);
  auto root = handler.ReadArchiveWithObjCHead(nullptr);
  if (reason != nullptr)
    *reason = handler.GetFailureReason();
  return root;
}

namespace {

void Collect(VostObjCArchivable* object, std::vector<VostObjCPtr<VostObjCArchivable>>& seen) {
  if (object == nullptr)
    return;
  for (const auto& s : seen) {
    if (s.get() == object)
      return;
  }
  // Recorded before its children are visited, so a cycle meets the check above and ends.
  seen.push_back(VostObjCPtr<VostObjCArchivable>::Retain(object));
  if (auto* array = dynamic_cast<VostObjCArray*>(object)) {
    for (long i = 0; i < array->count(); ++i)
      Collect(array->objectAtIndex(i), seen);
  }
  if (auto* marker = dynamic_cast<MIMarker*>(object)) {
    Collect(marker->fName.get(), seen);
    Collect(marker->fOwner.get(), seen);
  }
}

}  // namespace

void DropGraph(VostObjCPtr<VostObjCArchivable>& root) {
  std::vector<VostObjCPtr<VostObjCArchivable>> seen;
  Collect(root.get(), seen);
  // seen holds a reference to each object, so none is destroyed while the links are being dropped;
  // those references go when the function returns.
  for (auto& object : seen)
    object->ForgetArchivedObjects();
  root.reset();
}

}  // namespace archive_test
