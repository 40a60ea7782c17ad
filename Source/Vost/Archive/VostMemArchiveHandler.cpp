/*
 * Moves archive values in and out of a caller's fixed memory block and works out beforehand how
 * many bytes an atom container will take there. Writing and reading share one position, which
 * opening a sink or a source sets back to 0; a block just written must be rewound before it is
 * read. Both directions pass the same bounds check before they copy, and a refused transfer leaves
 * the position and the bytes as they were.
 */
#include "Source/Vost/Archive/VostMemArchiveHandler.h"

#include <cstring>
#include <limits>

namespace {

// A tagged 32-bit value and the tag of raw data, in bytes.
constexpr unsigned long kTaggedValueSize = 8;
constexpr unsigned long kRawTagSize = 4;

// Adds up one level of the atom tree and recurses into atoms that hold children. A leaf of 10
// bytes counts 3 * 8 + 4 + 10 = 38; a parent holding only that leaf counts 24 + 38 + 8 = 70.
unsigned long LevelSize(QTAtomContainer container, QTAtom parent) {
  unsigned long total = 0;
  for (QTAtomType type = QTGetNextChildType(container, parent, 0); type != 0;
       type = QTGetNextChildType(container, parent, type)) {
    const int16_t count = QTCountChildrenOfType(container, parent, type);
    for (int16_t index = 1; index <= count; ++index) {
      const QTAtom atom = QTFindChildByIndex(container, parent, type, index, nullptr);
      int32_t size = 0;
      // An atom with children is recognised by this error; its size is not used then, and the
      // extra tagged value closes its list of children.
      if (QTGetAtomDataPtr(container, atom, &size, nullptr) == kQTNotLeafAtomErr)
        total += 3 * kTaggedValueSize + LevelSize(container, atom) + kTaggedValueSize;
      else
        total += 3 * kTaggedValueSize + kRawTagSize + static_cast<unsigned long>(size);
    }
  }
  return total;
}

}  // namespace

VostMemArchiveHandler::VostMemArchiveHandler(void* block, unsigned long capacity,
                                             bool forWriting)
    : fBlock(static_cast<uint8_t*>(block)),
      fCapacity(capacity > std::numeric_limits<uint32_t>::max()
                    ? std::numeric_limits<uint32_t>::max()
                    : static_cast<uint32_t>(capacity)),
      fForWriting(forWriting) {
  // With a capacity of 0 the bounds check refuses even an empty transfer, so a null block never
  // reaches memcpy.
  if (fBlock == nullptr)
    fCapacity = 0;
}

bool VostMemArchiveHandler::Fits(unsigned long size, unsigned long n, unsigned long long* bytes) const {
  *bytes = static_cast<unsigned long long>(size) * n;
  // Dividing back detects a product that wrapped around; n is tested first to avoid dividing by
  // zero.
  if (n != 0 && *bytes / n != size)
    return false;
  // The comparison is strict: with capacity 16 and position 10, 5 bytes fit and 6 do not. The sum
  // is taken in 64 bits so that it does not wrap at 32.
  return uint64_t(fPos) + *bytes < fCapacity;
}

bool VostMemArchiveHandler::WriteInFile(const void* buf, unsigned long size, unsigned long n) {
  unsigned long long bytes = 0;
  if (!Fits(size, n, &bytes))
    return false;
  if (bytes > 0)
    std::memcpy(fBlock + fPos, buf, bytes);
  fPos += static_cast<uint32_t>(bytes);
  return true;
}

bool VostMemArchiveHandler::ReadFromFile(void* buf, unsigned long size, unsigned long n) {
  unsigned long long bytes = 0;
  if (!Fits(size, n, &bytes))
    return false;
  if (bytes > 0)
    std::memcpy(buf, fBlock + fPos, bytes);
  fPos += static_cast<uint32_t>(bytes);
  return true;
}

unsigned long long VostMemArchiveHandler::ReadBytesRemaining() const {
  // Follows the strict limit of Fits: capacity 16 at position 10 leaves 5. Capacity 0 is tested
  // first because 0 - 1 would wrap to a huge count.
  return fCapacity == 0 || fPos >= fCapacity - 1 ? 0 : fCapacity - 1 - fPos;
}

unsigned long VostMemArchiveHandler::GetArchivedSizeOfQTAtomContainer(
    QTAtomContainer container) {
  if (container == nullptr)
    return 0;
  return LevelSize(container, kParentAtomIsContainer) + kTaggedValueSize;
}

bool VostMemArchiveHandler::OpenSink(const char*) {
  fPos = 0;
  return fBlock != nullptr;
}

bool VostMemArchiveHandler::OpenSource(const char*) {
  fPos = 0;
  return fBlock != nullptr;
}
