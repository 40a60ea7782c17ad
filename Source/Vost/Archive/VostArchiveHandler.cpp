/*
 * Writes a graph of objects as tagged big-endian values and reads it back. A top-level call resets
 * the state, opens the file, handles the header and then one root record; further objects follow
 * from inside their owners' bodies. Two tables, one per object family, match objects to instance
 * ids, so an object met again is stored as a reference. The first failure is latched: later writes
 * do nothing, while reads throw up to the top-level call, which discards what was made. Writing
 * goes to a temporary file that replaces the target at the end.
 */
#include "Source/Vost/Archive/VostArchiveHandler.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <typeinfo>
#include <unordered_set>

#include "Platform/BigEndian.h"
#include "Source/Vost/Archive/VostArchiveClassTable.h"
#include "Source/Vost/Archive/VostCocoaValues.h"
#include "Source/Vost/Archive/VostFolderMove.h"
#include "Source/Vost/Archive/ZzArchPtrArray.h"
#include "Zz/ZzException.h"

namespace {

std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", value);
  return text;
}

std::string ErrnoText() { return std::strerror(errno); }

struct AtomContainerDeleter {
  void operator()(QTAtomContainerRecord* c) const { QTDisposeAtomContainer(c); }
};
using AtomContainerOwner = std::unique_ptr<QTAtomContainerRecord, AtomContainerDeleter>;

// Inserts the atoms under `from` below `to` as the archive reads them: in order, each
// with the next free id of its type, so atoms added to a container that already holds
// some never clash with them.
void CopyAtoms(QTAtomContainer src, QTAtom from, QTAtomContainer dst, QTAtom to) {
  for (QTAtomType type = QTGetNextChildType(src, from, 0); type != 0;
       type = QTGetNextChildType(src, from, type)) {
    const int16_t count = QTCountChildrenOfType(src, from, type);
    for (int16_t index = 1; index <= count; ++index) {
      const QTAtom atom = QTFindChildByIndex(src, from, type, index, nullptr);
      int32_t size = 0;
      const uint8_t* data = nullptr;
      const QTStatus status = QTGetAtomDataPtr(src, atom, &size, &data);
      QTAtom copy = 0;
      // This status marks an atom that holds children instead of data; it is inserted empty and
      // then filled by the recursive call.
      if (status == kQTNotLeafAtomErr) {
        ThrowOnOSStatus(QTInsertChild(dst, to, type, 0, 0, 0, nullptr, &copy));
        CopyAtoms(src, atom, dst, copy);
      } else {
        ThrowOnOSStatus(status);
        ThrowOnOSStatus(QTInsertChild(dst, to, type, 0, 0, size, data, nullptr));
      }
    }
  }
}

}  // namespace

// Counts the depth of nested records for as long as it lives, so deep nesting in a file ends as a
// read failure and not as unbounded recursion.
class VostArchiveHandler::NestingGuard {
public:
  explicit NestingGuard(VostArchiveHandler& handler) : fHandler(handler) {
    if (++fHandler.fNesting > kVostArchiveMaxNesting) {
      // FailRead throws, and a constructor that throws gets no destructor call, so the count has
      // to be taken back here.
      --fHandler.fNesting;
      fHandler.FailRead("records are nested more than " + std::to_string(kVostArchiveMaxNesting) +
                        " deep");
    }
  }
  ~NestingGuard() { --fHandler.fNesting; }
  NestingGuard(const NestingGuard&) = delete;
  NestingGuard& operator=(const NestingGuard&) = delete;

private:
  VostArchiveHandler& fHandler;
};

VostArchiveHandler::VostArchiveHandler() = default;

VostArchiveHandler::~VostArchiveHandler() {
  if (fFile != nullptr)
    std::fclose(fFile);
  ReleaseCreatedObjCObjects();
}

// ---- byte sink and source ----

namespace {

// The file is written and read in blocks of this size. Values are a few bytes each: the
// stream gathers them in memory as the memory handler does, and one handler uses its
// stream from one thread at a time, so the calls skip the stream's lock.
constexpr size_t kFileBlockSize = size_t(1) << 20;

// Given no buffer, the C library ignores the size asked for and uses the file system's
// block (4 KiB here), so the block is handed over with it; it outlives the stream.
void UseLargeBlocks(std::FILE* file, std::unique_ptr<char[]>& block) {
  if (block == nullptr)
    block = std::make_unique_for_overwrite<char[]>(kFileBlockSize);
  std::setvbuf(file, block.get(), _IOFBF, kFileBlockSize);
}

}  // namespace

bool VostArchiveHandler::WriteInFile(const void* buf, unsigned long size, unsigned long n) {
  if (fFile == nullptr)
    return false;
#if defined(__GLIBC__)
  // A value that fits in the room left in the stream's block is copied there directly, as
  // glibc's putc_unlocked does for one byte; anything else takes the library's road.
  unsigned long bytes = 0;
  // The product is checked for overflow, so a huge size and count cannot wrap to a small number
  // that seems to fit.
  if (!__builtin_mul_overflow(size, n, &bytes) && bytes > 0 && fFile->_IO_write_ptr != nullptr &&
      bytes <= static_cast<unsigned long>(fFile->_IO_write_end - fFile->_IO_write_ptr)) {
    std::memcpy(fFile->_IO_write_ptr, buf, bytes);
    fFile->_IO_write_ptr += bytes;
    return true;
  }
#endif
  return ::fwrite_unlocked(buf, size, n, fFile) == n;
}

bool VostArchiveHandler::ReadFromFile(void* buf, unsigned long size, unsigned long n) {
  if (fFile == nullptr)
    return false;
  const size_t got = ::fread_unlocked(buf, size, n, fFile);
  fFilePos += static_cast<unsigned long long>(got) * size;
  return got == n;
}

unsigned long long VostArchiveHandler::ReadBytesRemaining() const {
  // The test keeps the unsigned difference from wrapping to a huge remainder if the position
  // passes the size measured at opening.
  return fFilePos <= fFileSize ? fFileSize - fFilePos : 0;
}

// ---- class ids ----

unsigned long VostArchiveHandler::GetCPPClassID(const VostArchivable* object) {
  return VostBaseCPPClassID(GetCPPObjectClassName(object));
}

unsigned long VostArchiveHandler::GetObjCClassID(const VostObjCArchivable* object) {
  return VostBaseObjCClassID(GetObjCObjectClassName(object));
}

VostArchivable* VostArchiveHandler::CreateCPPObject(unsigned long id) {
  if (id > std::numeric_limits<uint32_t>::max())
    return nullptr;
  // This array class is built directly, so it can be read without a registered factory.
  if (id == kVostZzArchPtrArrayClassID)
    return new ZzArchPtrArray(this);
  const VostCPPFactory factory = VostFindCPPFactory(static_cast<uint32_t>(id));
  return factory == nullptr ? nullptr : factory(this);
}

VostObjCArchivable* VostArchiveHandler::CreateObjCObject(unsigned long id) {
  if (id > std::numeric_limits<uint32_t>::max())
    return nullptr;
  const VostObjCFactory factory = VostCocoaValueFactory(static_cast<uint32_t>(id));
  return factory == nullptr ? nullptr : InitObjCObject(factory());
}

VostObjCArchivable* VostArchiveHandler::InitObjCObject(VostObjCArchivable* fresh) {
  if (fresh == nullptr)
    return nullptr;
  // Listed before it reads its fields, so if initFromArchive throws, the object is still released
  // with the others.
  fMadeObjCObjects.push_back(fresh);
  VostObjCArchivable* result = fresh->initFromArchive(this);
  // An object that returns null or a substitute counts as failed; the fresh one stays on the list
  // and is released later.
  return result == fresh ? result : nullptr;
}

// Type names come as "8MIObject" for a class at file scope and as "N3foo8MIObjectE" for
// one inside a namespace; either way the class name is the last component.
std::string VostArchiveHandler::PlainClassName(const char* typeName) {
  const std::string_view name(typeName);
  if (name.empty() || name.front() != 'N' || name.back() != 'E') {
    size_t start = 0;
    while (start < name.size() && std::isdigit(static_cast<unsigned char>(name[start])))
      ++start;
    return std::string(name.substr(start));
  }
  // Walks the length-prefixed parts: for N3foo8MIObjectE it reads 3 and takes foo, then 8 and
  // takes MIObject, and stops at the closing E.
  std::string_view last;
  size_t pos = 1;
  while (pos < name.size() - 1 && std::isdigit(static_cast<unsigned char>(name[pos]))) {
    size_t length = 0;
    while (pos < name.size() - 1 && std::isdigit(static_cast<unsigned char>(name[pos])))
      length = length * 10 + static_cast<size_t>(name[pos++] - '0');
    if (length > name.size() - 1 - pos)
      return std::string(name);
    last = name.substr(pos, length);
    pos += length;
  }
  return last.empty() ? std::string(name) : std::string(last);
}

std::string VostArchiveHandler::GetCPPObjectClassName(const VostArchivable* object) {
  // typeid on the dereferenced polymorphic object gives its most derived class, so a subclass is
  // looked up under its own name and not its parent's.
  return PlainClassName(typeid(*object).name());
}

std::string VostArchiveHandler::GetObjCObjectClassName(const VostObjCArchivable* object) {
  return object->archClassName();
}

// ---- instance bookkeeping ----

long VostArchiveHandler::GetCPPInstanceID(const VostArchivable* object) const {
  const auto found = fCPPIDs.find(object);
  return found == fCPPIDs.end() ? -1 : found->second;
}

long VostArchiveHandler::GetObjCInstanceID(const VostObjCArchivable* object) const {
  const auto found = fObjCIDs.find(object);
  return found == fObjCIDs.end() ? -1 : found->second;
}

long VostArchiveHandler::AllocateCPPInstanceID(const VostArchivable* object) {
  if (fNbCPPIDs >= kVostArchiveMaxObjects)
    return -1;
  // Ids are handed out in the order of first meeting, from 0 up. The cast drops const because
  // writing shares the table that reading fills.
  const long id = fNbCPPIDs;
  SetCPPObjForInstanceID(id, const_cast<VostArchivable*>(object));
  return id;
}

long VostArchiveHandler::AllocateObjCInstanceID(const VostObjCArchivable* object) {
  if (fNbObjCIDs >= kVostArchiveMaxObjects)
    return -1;
  const long id = fNbObjCIDs;
  SetObjCObjForInstanceID(id, const_cast<VostObjCArchivable*>(object));
  return id;
}

namespace {

void PutInTable(std::vector<void*>& table, std::unordered_map<const void*, int32_t>& ids,
                int32_t& given, long id, void* object) {
  // Ids out of range are dropped silently, which is why ReadNewInstanceID refuses them beforehand.
  if (id < 0 || id >= kVostArchiveMaxObjects)
    return;
  // Gaps are filled with null: id 5 in an empty table makes six slots, and the next id to give
  // becomes 6.
  if (static_cast<size_t>(id) >= table.size())
    table.resize(static_cast<size_t>(id) + 1, nullptr);
  table[static_cast<size_t>(id)] = object;
  if (object != nullptr)
    ids[object] = static_cast<int32_t>(id);
  given = std::max<int32_t>(given, static_cast<int32_t>(id) + 1);
}

void* FromTable(const std::vector<void*>& table, long id) {
  // An unknown, negative or emptied id gives the same null, which the record readers turn into a
  // failure.
  if (id < 0 || static_cast<size_t>(id) >= table.size())
    return nullptr;
  return table[static_cast<size_t>(id)];
}

}  // namespace

void VostArchiveHandler::SetCPPObjForInstanceID(long id, VostArchivable* object) {
  // The pointer becomes void* from exactly this base type, and GetCPPObjForInstanceID casts back
  // to the same type; storing a subclass pointer directly could give a wrong address under
  // multiple inheritance.
  PutInTable(fCPPTable, fCPPIDs, fNbCPPIDs, id, object);
}

VostArchivable* VostArchiveHandler::GetCPPObjForInstanceID(long id) const {
  return static_cast<VostArchivable*>(FromTable(fCPPTable, id));
}

void VostArchiveHandler::SetObjCObjForInstanceID(long id, VostObjCArchivable* object) {
  PutInTable(fObjCTable, fObjCIDs, fNbObjCIDs, id, object);
}

VostObjCArchivable* VostArchiveHandler::GetObjCObjForInstanceID(long id) const {
  return static_cast<VostObjCArchivable*>(FromTable(fObjCTable, id));
}

// ---- writing values ----

bool VostArchiveHandler::FailWrite(const std::string& reason) {
  // The first reason is kept, as later failures tend to follow from it. The result is false so
  // that callers can fail and return in one statement.
  if (!fWriteFailed) {
    fWriteFailed = true;
    fFailure = reason;
  }
  return false;
}

bool VostArchiveHandler::WriteBytes(const void* data, size_t size) {
  // After a failure nothing more reaches the sink, so callers may ignore single results and test
  // the flag at the end.
  if (fWriteFailed)
    return false;
  // Returns before data is touched, so an empty block may come with a null pointer.
  if (size == 0)
    return true;
  if (!WriteInFile(data, 1, size))
    return FailWrite("could not write " + std::to_string(size) + " bytes");
  return true;
}

bool VostArchiveHandler::WriteBE32(uint32_t value) {
  uint8_t bytes[4];
  StoreBE32(bytes, value);
  return WriteBytes(bytes, sizeof bytes);
}

bool VostArchiveHandler::WriteBE64(uint64_t value) {
  uint8_t bytes[8];
  StoreBE64(bytes, value);
  return WriteBytes(bytes, sizeof bytes);
}

bool VostArchiveHandler::WriteTag(VostArchiveTag tag) {
  return WriteBE32(static_cast<uint32_t>(tag));
}

bool VostArchiveHandler::WriteTaggedSInt32(int32_t value) {
  return WriteTag(VostArchiveTag::kSInt32) && WriteBE32(static_cast<uint32_t>(value));
}

bool VostArchiveHandler::WriteTaggedUInt32(uint32_t value) {
  return WriteTag(VostArchiveTag::kUInt32) && WriteBE32(value);
}

bool VostArchiveHandler::WriteSInt32(const long& value) {
  // long can hold more than the four bytes stored: 2147483648 is refused here rather than read
  // back as -2147483648.
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
    return FailWrite("SInt32 value out of range: " + std::to_string(value));
  return WriteTaggedSInt32(static_cast<int32_t>(value));
}

bool VostArchiveHandler::WriteUInt32(const unsigned long& value) {
  if (value > std::numeric_limits<uint32_t>::max())
    return FailWrite("UInt32 value out of range: " + std::to_string(value));
  return WriteTaggedUInt32(static_cast<uint32_t>(value));
}

bool VostArchiveHandler::WriteSInt64(const long long& value) {
  return WriteTag(VostArchiveTag::kSInt64) && WriteBE64(static_cast<uint64_t>(value));
}

bool VostArchiveHandler::WriteBool(const bool& value) {
  // Takes four bytes after the tag, while WriteBOOL takes one; the two are separate kinds of value
  // and need their matching readers.
  return WriteTag(VostArchiveTag::kBool) && WriteBE32(value ? 1 : 0);
}

bool VostArchiveHandler::WriteBOOL(const signed char& value) {
  const uint8_t byte = value != 0 ? 1 : 0;
  return WriteTag(VostArchiveTag::kBOOL) && WriteBytes(&byte, 1);
}

bool VostArchiveHandler::WriteFloat(const float& value) {
  return WriteTag(VostArchiveTag::kFloat) && WriteBE32(std::bit_cast<uint32_t>(value));
}

bool VostArchiveHandler::WriteVostTime(const VostTime& value) {
  return WriteTag(VostArchiveTag::kVostTime) && WriteBE64(static_cast<uint64_t>(value));
}

bool VostArchiveHandler::WriteNSRect(const VostArchRect& r) {
  return WriteTag(VostArchiveTag::kNSRect) && WriteBE32(std::bit_cast<uint32_t>(r.x)) &&
         WriteBE32(std::bit_cast<uint32_t>(r.y)) && WriteBE32(std::bit_cast<uint32_t>(r.width)) &&
         WriteBE32(std::bit_cast<uint32_t>(r.height));
}

bool VostArchiveHandler::WriteNSPoint(const VostArchPoint& p) {
  return WriteTag(VostArchiveTag::kNSPoint) && WriteBE32(std::bit_cast<uint32_t>(p.x)) &&
         WriteBE32(std::bit_cast<uint32_t>(p.y));
}

bool VostArchiveHandler::WriteMISize(const VostArchMISize& s) {
  // The closing zero word pads the value to 16 bytes after the tag. ReadMISize consumes it, so
  // dropping it on one side would shift everything that follows.
  return WriteTag(VostArchiveTag::kMISize) && WriteBE64(static_cast<uint64_t>(s.duration)) &&
         WriteBE32(static_cast<uint32_t>(s.height)) && WriteBE32(0);
}

bool VostArchiveHandler::WriteMIPoint(const VostArchMIPoint& p) {
  return WriteTag(VostArchiveTag::kMIPoint) && WriteBE64(static_cast<uint64_t>(p.time)) &&
         WriteBE32(static_cast<uint32_t>(p.vpos)) && WriteBE32(0);
}

bool VostArchiveHandler::WriteMIRect(const VostArchMIRect& r) {
  return WriteTag(VostArchiveTag::kMIRect) && WriteBE64(static_cast<uint64_t>(r.origin.time)) &&
         WriteBE32(static_cast<uint32_t>(r.origin.vpos)) && WriteBE32(0) &&
         WriteBE64(static_cast<uint64_t>(r.size.duration)) &&
         WriteBE32(static_cast<uint32_t>(r.size.height)) && WriteBE32(0);
}

bool VostArchiveHandler::WriteRawData(const void* data, unsigned long size) {
  if (size > 0 && data == nullptr)
    return FailWrite("raw data without bytes");
  // The size is not stored, so the reader must know it, from a value written before or from a
  // fixed field size.
  return WriteTag(VostArchiveTag::kRawData) && WriteBytes(data, size);
}

std::string VostArchiveHandler::CutUTF8(std::string_view text, size_t maxBytes) {
  if (text.size() <= maxBytes)
    return std::string(text);
  // text[cut] is the first byte left out. For the bytes 61 C3 A9 and a limit of 2 that is A9, a
  // continuation byte, so the cut moves back to 1 and the letter a alone remains.
  size_t cut = maxBytes;
  // Back off over continuation bytes to the start of the character that would be split.
  while (cut > 0 && (static_cast<uint8_t>(text[cut]) & 0xC0) == 0x80)
    --cut;
  return std::string(text.substr(0, cut));
}

bool VostArchiveHandler::WriteFixedText(const std::string& text, unsigned long fieldSize) {
  // One byte is set aside below for the terminator, and with a size of 0 that subtraction would
  // wrap.
  if (fieldSize == 0)
    return FailWrite("a text field of no bytes");
  // ReadFixedText stops at the first null byte, so text after one is dropped here; without one,
  // find gives npos and the whole string is kept.
  const std::string kept = CutUTF8(text.substr(0, text.find('\0')), fieldSize - 1);
  std::vector<char> field(fieldSize, '\0');
  std::copy(kept.begin(), kept.end(), field.begin());
  return WriteRawData(field.data(), fieldSize);
}

// ---- writing records ----

bool VostArchiveHandler::WriteCPPObject(const VostArchivable* object) {
  // Three forms follow the tag: the null marker alone; 0 and the id of an object already written;
  // or a class id, a new instance id and the body.
  if (!WriteTag(VostArchiveTag::kCPPObject))
    return false;
  if (object == nullptr)
    return WriteTaggedUInt32(kVostCPPNullMarker);
  long id = GetCPPInstanceID(object);
  if (id >= 0)
    return WriteTaggedUInt32(0) && WriteTaggedSInt32(static_cast<int32_t>(id));
  const unsigned long classID = GetCPPClassID(object);
  // 0 stands for a reference and the null marker for no object, so neither can serve as a class
  // id.
  if (classID == 0 || classID >= kVostCPPNullMarker)
    return FailWrite("Couldn't find type for " + GetCPPObjectClassName(object));
  // The id is given before the body is written, so an object inside the body that points back to
  // this one is stored as a reference and a cycle ends there.
  id = AllocateCPPInstanceID(object);
  if (id < 0)
    return FailWrite("more engine objects than an archive can hold");
  if (!WriteTaggedUInt32(static_cast<uint32_t>(classID)) ||
      !WriteTaggedSInt32(static_cast<int32_t>(id)))
    return false;
  if (!object->WriteToArchive(this))
    return FailWrite("could not write a " + GetCPPObjectClassName(object));
  // A body may overlook a failed write and still return true; the latched flag tells.
  return !fWriteFailed;
}

bool VostArchiveHandler::WriteObjCObject(const VostObjCArchivable* object) {
  // Uses the same three forms as WriteCPPObject but its own table, so the same id number can occur
  // once in each family.
  if (!WriteTag(VostArchiveTag::kObjCObject))
    return false;
  if (object == nullptr)
    return WriteTaggedUInt32(kVostObjCNullMarker);
  long id = GetObjCInstanceID(object);
  if (id >= 0)
    return WriteTaggedUInt32(0) && WriteTaggedSInt32(static_cast<int32_t>(id));
  const unsigned long classID = GetObjCClassID(object);
  if (classID == 0 || classID >= kVostCPPNullMarker)
    return FailWrite("Couldn't find type for " + GetObjCObjectClassName(object));
  id = AllocateObjCInstanceID(object);
  if (id < 0)
    return FailWrite("more objects than an archive can hold");
  if (!WriteTaggedUInt32(static_cast<uint32_t>(classID)) ||
      !WriteTaggedSInt32(static_cast<int32_t>(id)))
    return false;
  if (!object->writeToArchive(this))
    return FailWrite("could not write a " + GetObjCObjectClassName(object));
  return !fWriteFailed;
}

bool VostArchiveHandler::WriteQTAtomContainer(QTAtomContainer container) {
  if (container == nullptr)
    return FailWrite("no atom container to write");
  // The walk uses data pointers into the container, so its memory must not move meanwhile.
  QTLockContainer(container);
  WriteQTAtomLevel(container, kParentAtomIsContainer);
  QTUnlockContainer(container);
  // This 0 ends the top level for the reader. After a failure in the walk it writes nothing and
  // returns false, so the result covers the whole container.
  return WriteTaggedSInt32(0);
}

// A leaf is written as type, parent, size and raw bytes; an atom with children as -1, type and
// parent, then the children and a closing 0.
void VostArchiveHandler::WriteQTAtomLevel(QTAtomContainer container, QTAtom parent) {
  for (QTAtomType type = QTGetNextChildType(container, parent, 0); type != 0 && !fWriteFailed;
       type = QTGetNextChildType(container, parent, type)) {
    const auto storedType = static_cast<int32_t>(type);
    // -1 in the place of a type announces an atom with children, so a leaf of that type could not
    // be told apart.
    if (storedType == -1) {
      FailWrite("atom type " + Hex(type) + " cannot be stored");
      return;
    }
    const int16_t count = QTCountChildrenOfType(container, parent, type);
    for (int16_t index = 1; index <= count && !fWriteFailed; ++index) {
      const QTAtom atom = QTFindChildByIndex(container, parent, type, index, nullptr);
      int32_t size = 0;
      const uint8_t* data = nullptr;
      const QTStatus status = QTGetAtomDataPtr(container, atom, &size, &data);
      if (status == kQTNotLeafAtomErr) {
        WriteTaggedSInt32(-1) && WriteTaggedSInt32(storedType) && WriteTaggedSInt32(parent);
        WriteQTAtomLevel(container, atom);
        WriteTaggedSInt32(0);
      } else if (status != kQTAtomNoErr) {
        FailWrite("atom container status " + std::to_string(status));
      } else {
        WriteTaggedSInt32(storedType) && WriteTaggedSInt32(parent) && WriteTaggedSInt32(size) &&
            WriteRawData(data, static_cast<unsigned long>(size));
      }
    }
  }
}

// ---- reading values ----

void VostArchiveHandler::FailRead(const std::string& reason) {
  // The first reason is kept and thrown again by later calls. This method does not return, so the
  // checks that call it need no else branch.
  if (!fReadFailed) {
    fReadFailed = true;
    fFailure = reason;
  }
  throw VostArchiveReadError(fFailure);
}

void VostArchiveHandler::CancelRead(const std::string& reason) {
  // Marked before FailRead sets the failed flag; a cancellation that comes after a real failure
  // leaves that failure as the cause.
  if (!fReadFailed)
    fReadCancelled = true;
  FailRead(reason);
}

void VostArchiveHandler::ReadBytes(void* data, size_t size) {
  // Code that caught the first error cannot go on reading from the middle of a value.
  if (fReadFailed)
    throw VostArchiveReadError(fFailure);
  if (size == 0)
    return;
  if (size > ReadBytesRemaining() || !ReadFromFile(data, 1, size))
    FailRead("the archive ends before its last value");
}

uint32_t VostArchiveHandler::ReadBE32() {
  uint8_t b[4];
  ReadBytes(b, sizeof b);
  return LoadBE32(b);
}

uint64_t VostArchiveHandler::ReadBE64() {
  uint8_t b[8];
  ReadBytes(b, sizeof b);
  return LoadBE64(b);
}

void VostArchiveHandler::ExpectTag(VostArchiveTag tag) {
  // A reader out of step with the writer stops at the first wrong tag instead of taking other
  // bytes for its value.
  const uint32_t found = ReadBE32();
  if (found != static_cast<uint32_t>(tag))
    FailRead("expected tag " + std::to_string(static_cast<uint32_t>(tag)) + ", found " +
             Hex(found));
}

void VostArchiveHandler::CheckCountFitsRemaining(long count, unsigned long bytesPerItem) {
  if (count < 0)
    FailRead("negative count " + std::to_string(count));
  // Dividing avoids the overflow that count times size could have: with 100 bytes left and 8 per
  // item, 12 items pass and 13 fail. ReadFixedText and ReadQTAtomLevel call this before they
  // allocate, so a damaged size does not ask for huge memory.
  const unsigned long long remaining = ReadBytesRemaining();
  if (bytesPerItem > 0 && static_cast<unsigned long long>(count) > remaining / bytesPerItem)
    FailRead("count " + std::to_string(count) + " exceeds the bytes that remain");
}

long VostArchiveHandler::ReadSInt32() {
  ExpectTag(VostArchiveTag::kSInt32);
  // The cast through int32_t restores the sign: FFFFFFFF comes back as -1, the mark that
  // ReadQTAtomLevel looks for.
  return static_cast<int32_t>(ReadBE32());
}

unsigned long VostArchiveHandler::ReadUInt32() {
  ExpectTag(VostArchiveTag::kUInt32);
  return ReadBE32();
}

long long VostArchiveHandler::ReadSInt64() {
  ExpectTag(VostArchiveTag::kSInt64);
  return static_cast<int64_t>(ReadBE64());
}

bool VostArchiveHandler::ReadBool() {
  ExpectTag(VostArchiveTag::kBool);
  const uint32_t value = ReadBE32();
  if (value > 1)
    FailRead("boolean value " + std::to_string(value));
  return value == 1;
}

signed char VostArchiveHandler::ReadBOOL() {
  ExpectTag(VostArchiveTag::kBOOL);
  uint8_t value = 0;
  ReadBytes(&value, 1);
  if (value > 1)
    FailRead("BOOL value " + std::to_string(value));
  return static_cast<signed char>(value);
}

float VostArchiveHandler::ReadFloat() {
  ExpectTag(VostArchiveTag::kFloat);
  return std::bit_cast<float>(ReadBE32());
}

VostTime VostArchiveHandler::ReadVostTime() {
  ExpectTag(VostArchiveTag::kVostTime);
  return static_cast<VostTime>(ReadBE64());
}

VostArchRect VostArchiveHandler::ReadNSRect() {
  ExpectTag(VostArchiveTag::kNSRect);
  VostArchRect r;
  r.x = std::bit_cast<float>(ReadBE32());
  r.y = std::bit_cast<float>(ReadBE32());
  r.width = std::bit_cast<float>(ReadBE32());
  r.height = std::bit_cast<float>(ReadBE32());
  return r;
}

VostArchPoint VostArchiveHandler::ReadNSPoint() {
  ExpectTag(VostArchiveTag::kNSPoint);
  VostArchPoint p;
  p.x = std::bit_cast<float>(ReadBE32());
  p.y = std::bit_cast<float>(ReadBE32());
  return p;
}

VostArchMISize VostArchiveHandler::ReadMISize() {
  ExpectTag(VostArchiveTag::kMISize);
  VostArchMISize s;
  s.duration = static_cast<VostTime>(ReadBE64());
  s.height = static_cast<int32_t>(ReadBE32());
  // Consumes the padding word that WriteMISize adds; its value is ignored.
  ReadBE32();
  return s;
}

VostArchMIPoint VostArchiveHandler::ReadMIPoint() {
  ExpectTag(VostArchiveTag::kMIPoint);
  VostArchMIPoint p;
  p.time = static_cast<VostTime>(ReadBE64());
  p.vpos = static_cast<int32_t>(ReadBE32());
  ReadBE32();
  return p;
}

VostArchMIRect VostArchiveHandler::ReadMIRect() {
  ExpectTag(VostArchiveTag::kMIRect);
  VostArchMIRect r;
  r.origin.time = static_cast<VostTime>(ReadBE64());
  r.origin.vpos = static_cast<int32_t>(ReadBE32());
  ReadBE32();
  r.size.duration = static_cast<VostTime>(ReadBE64());
  r.size.height = static_cast<int32_t>(ReadBE32());
  ReadBE32();
  return r;
}

void VostArchiveHandler::ReadRawData(void* data, unsigned long size) {
  ExpectTag(VostArchiveTag::kRawData);
  if (size > 0 && data == nullptr)
    FailRead("raw data without a buffer");
  ReadBytes(data, size);
}

std::string VostArchiveHandler::ReadFixedText(unsigned long fieldSize) {
  if (fieldSize == 0)
    FailRead("a text field of no bytes");
  // The clamp to LONG_MAX keeps a giant field size from turning negative in the cast.
  CheckCountFitsRemaining(static_cast<long>(std::min<unsigned long>(fieldSize, LONG_MAX)), 1);
  std::vector<char> field(fieldSize);
  ReadRawData(field.data(), fieldSize);
  // Ends the text even if the field was filled to its last byte.
  field.back() = '\0';
  return std::string(field.data());
}

// ---- reading records ----

long VostArchiveHandler::ReadNewInstanceID(const std::vector<void*>& table) {
  const long id = ReadSInt32();
  if (id < 0 || id >= kVostArchiveMaxObjects)
    FailRead("instance id " + std::to_string(id) + " out of range");
  // The id must still be free; otherwise a second object would take the slot and later references
  // would reach the wrong one.
  if (FromTable(table, id) != nullptr)
    FailRead("instance id " + std::to_string(id) + " given twice");
  return id;
}

VostArchivable* VostArchiveHandler::ReadCPPObject() {
  ExpectTag(VostArchiveTag::kCPPObject);
  const uint32_t marker = static_cast<uint32_t>(ReadUInt32());
  if (marker == kVostCPPNullMarker)
    return nullptr;
  if (marker == 0) {
    const long id = ReadSInt32();
    VostArchivable* earlier = GetCPPObjForInstanceID(id);
    if (earlier == nullptr)
      FailRead("reference to engine object " + std::to_string(id) + " that was never read");
    return earlier;
  }
  const long id = ReadNewInstanceID(fCPPTable);
  NestingGuard guard(*this);
  // Set right before construction, as the archive constructor registers the object under it. A
  // nested read overwrites it, so it is good just until the constructor starts reading other
  // objects.
  SetCurrentlyBeingBuiltObjectInstanceID(id);
  VostArchivable* made = CreateCPPObject(marker);
  if (made == nullptr)
    FailRead("unknown engine class id " + std::to_string(marker));
  // Added once fully built, so objects read inside its constructor stand before it in the list.
  fMadeCPPObjects.push_back(made);
  // Covers classes whose constructor did not register the object through the base.
  if (GetCPPObjForInstanceID(id) == nullptr)
    SetCPPObjForInstanceID(id, made);
  return made;
}

// Lets a caller discard one object in the middle of a read. It leaves the clean-up list as well,
// so a later failure does not delete it a second time.
void VostArchiveHandler::DeleteReadObject(VostArchivable* object) {
  if (object == nullptr)
    return;
  // The slot is emptied, not removed, so that marks taken before stay where they were.
  const auto made = std::find(fMadeCPPObjects.rbegin(), fMadeCPPObjects.rend(), object);
  if (made != fMadeCPPObjects.rend())
    *made = nullptr;
  // A later record that refers to it ends the read instead of reaching freed memory.
  const auto id = fCPPIDs.find(object);
  if (id != fCPPIDs.end()) {
    fCPPTable[static_cast<size_t>(id->second)] = nullptr;
    fCPPIDs.erase(id);
  }
  delete object;
}

// Takes objects out of the handler's care without deleting them: a failed read leaves them alone,
// and later references to them fail.
void VostArchiveHandler::ForgetReadObjects(const std::vector<const VostArchivable*>& objects) {
  if (objects.empty())
    return;
  const std::unordered_set<const void*> forgotten(objects.begin(), objects.end());
  // Slots are emptied, not removed, so that marks taken before stay where they were.
  for (VostArchivable*& made : fMadeCPPObjects)
    if (made != nullptr && forgotten.count(made) != 0)
      made = nullptr;
  for (const void* object : forgotten) {
    const auto id = fCPPIDs.find(object);
    if (id == fCPPIDs.end())
      continue;
    fCPPTable[static_cast<size_t>(id->second)] = nullptr;
    fCPPIDs.erase(id);
  }
}

void VostArchiveHandler::HandOverReadObjects(size_t mark) {
  // The mark is an earlier length of the list: with five objects and a mark of 3, the last two are
  // no longer deleted if the read fails. Their table entries stay, so later records can still
  // refer to them.
  if (mark < fMadeCPPObjects.size())
    fMadeCPPObjects.resize(mark);
}

VostObjCArchivable* VostArchiveHandler::ReadObjCObject(const char* className) {
  ExpectTag(VostArchiveTag::kObjCObject);
  const uint32_t marker = static_cast<uint32_t>(ReadUInt32());
  // Returned before the class check below, so a null record is accepted whatever class was
  // expected.
  if (marker == kVostObjCNullMarker)
    return nullptr;
  VostObjCArchivable* object = nullptr;
  if (marker == 0) {
    const long id = ReadSInt32();
    object = GetObjCObjForInstanceID(id);
    if (object == nullptr)
      FailRead("reference to object " + std::to_string(id) + " that was never read");
  } else {
    const long id = ReadNewInstanceID(fObjCTable);
    NestingGuard guard(*this);
    // Set for initFromArchive, which runs inside CreateObjCObject and may read further objects;
    // the object is already on the clean-up list by then.
    SetCurrentlyBeingBuiltObjectInstanceID(id);
    object = CreateObjCObject(marker);
    if (object == nullptr)
      FailRead("unknown class id " + std::to_string(marker));
    if (GetObjCObjForInstanceID(id) == nullptr)
      SetObjCObjForInstanceID(id, object);
  }
  // Applies to references as well, since an id can lead to an object of another class than the
  // caller expects.
  if (className != nullptr && !object->IsKindOfArchClass(className))
    FailRead("expected a " + std::string(className) + ", found a " + object->archClassName());
  return object;
}

bool VostArchiveHandler::ReadQTAtomContainer(QTAtomContainer container) {
  if (container == nullptr)
    return false;
  // Reads into a scratch container, so a record that breaks off leaves the caller's container
  // unchanged.
  QTAtomContainer raw = nullptr;
  ThrowOnOSStatus(QTNewAtomContainer(&raw));
  AtomContainerOwner read(raw);
  try {
    ReadQTAtomLevel(raw, kParentAtomIsContainer);
  } catch (const VostArchiveReadError&) {
    // Mode 1 is set by the top-level reads, where the failure must end the whole archive; outside
    // them it becomes a false result.
    if (fMode == 1)
      throw;
    return false;
  }
  CopyAtoms(raw, kParentAtomIsContainer, container, kParentAtomIsContainer);
  return true;
}

void VostArchiveHandler::ReadQTAtomLevel(QTAtomContainer container, QTAtom parent) {
  // Held until the closing 0 of the level, so nested containers count towards the same limit as
  // nested objects.
  NestingGuard guard(*this);
  for (;;) {
    // 0 closes the level, -1 opens an atom with children, and another value is the type of a leaf.
    const long first = ReadSInt32();
    if (first == 0)
      return;
    if (first == -1) {
      const auto type = static_cast<QTAtomType>(ReadSInt32());
      // The parent stored in the file is skipped: the atom goes under the parent of this level,
      // whose number in the new container may differ.
      ReadSInt32();
      QTAtom child = 0;
      ThrowOnOSStatus(QTInsertChild(container, parent, type, 0, 0, 0, nullptr, &child));
      ReadQTAtomLevel(container, child);
      continue;
    }
    ReadSInt32();
    const long size = ReadSInt32();
    CheckCountFitsRemaining(size, 1);
    std::vector<uint8_t> data(static_cast<size_t>(size));
    ReadRawData(data.data(), static_cast<unsigned long>(size));
    ThrowOnOSStatus(QTInsertChild(container, parent, static_cast<QTAtomType>(first), 0, 0,
                                  static_cast<int32_t>(size), data.data(), nullptr));
  }
}

// ---- header ----

bool VostArchiveHandler::WriteHeader() {
  // Four tagged values of 8 bytes make a header of 32 bytes; the version written is the newest one
  // this handler reads.
  return WriteTaggedUInt32(kGeneralVostArchiveSig) && WriteTaggedUInt32(kGeneralVostArchiveVer) &&
         WriteTaggedUInt32(static_cast<uint32_t>(GetOurSig())) &&
         WriteTaggedUInt32(static_cast<uint32_t>(GetMaxVer()));
}

int VostArchiveHandler::CheckHeader() {
  // The four values are read before the first is judged, so fFileVersion is set even when a test
  // below refuses the archive.
  const auto magic = static_cast<uint32_t>(ReadUInt32());
  const auto format = static_cast<uint32_t>(ReadUInt32());
  const auto signature = static_cast<uint32_t>(ReadUInt32());
  fFileVersion = static_cast<uint32_t>(ReadUInt32());
  std::string refusal;
  if (magic != kGeneralVostArchiveSig)
    refusal = "not an archive (magic " + Hex(magic) + ")";
  else if (format != kGeneralVostArchiveVer)
    refusal = "unknown archive format " + Hex(format);
  else if (signature != GetOurSig())
    refusal = "archive signed " + Hex(signature) + ", expected " + Hex(uint32_t(GetOurSig()));
  else if (fFileVersion < GetMinVer() || fFileVersion > GetMaxVer())
    refusal = "archive version " + Hex(fFileVersion) + " is not readable here";
  if (refusal.empty())
    return 0;
  // Sets the text alone; GuardRead passes it to FailRead, which marks the read as failed.
  fFailure = refusal;
  return kVostArchiveHeaderRefused;
}

// ---- top-level calls ----

void VostArchiveHandler::BeginTopLevel(int mode) {
  // Clears what an earlier call left, so ids start from 0 again. Folder moves and left-out files
  // are not reset and stay in force for this call.
  ReleaseCreatedObjCObjects();
  // 0 writes and 1 reads; EndTopLevel leaves 2, for no top-level call.
  fMode = mode;
  fCPPTable.clear();
  fObjCTable.clear();
  fCPPIDs.clear();
  fObjCIDs.clear();
  fNbCPPIDs = 0;
  fNbObjCIDs = 0;
  fBeingBuiltID = 0;
  fNesting = 0;
  fWriteFailed = false;
  fReadFailed = false;
  fReadCancelled = false;
  fFailure.clear();
  fMadeCPPObjects.clear();
  fOldPackageFolders.clear();
  // Emptied here and not in EndTopLevel, so the uses noted during a write can still be looked at
  // after it.
  fWrittenChunkFileUses.clear();
  fWrittenFileRefUses.clear();
}

void VostArchiveHandler::CloseSource() {
  if (fFile != nullptr) {
    std::fclose(fFile);
    fFile = nullptr;
  }
}

void VostArchiveHandler::EndTopLevel() {
  CloseSource();
  fCPPTable = {};
  fObjCTable = {};
  fCPPIDs = {};
  fObjCIDs = {};
  fMadeCPPObjects = {};
  ReleaseCreatedObjCObjects();
  fMode = 2;
}

void VostArchiveHandler::ReleaseCreatedObjCObjects() {
  std::vector<VostObjCArchivable*> made;
  // Swapped out first, so a release that leads back into the handler finds an empty list.
  made.swap(fMadeObjCObjects);
  for (VostObjCArchivable* object : made)
    object->release();
}

void VostArchiveHandler::AbandonReadObjects() {
  // Both families forget their archived pointers before the first object is deleted; mixing the
  // steps would let one destructor delete an object that is still on the list.
  for (VostObjCArchivable* object : fMadeObjCObjects)
    object->ForgetArchivedObjects();
  for (VostArchivable* object : fMadeCPPObjects)
    if (object != nullptr)
      object->ForgetArchivedObjects();
  // Goes backwards, so an object is deleted before those read inside its constructor; emptied
  // slots are null, which delete accepts.
  for (auto it = fMadeCPPObjects.rbegin(); it != fMadeCPPObjects.rend(); ++it)
    delete *it;
  fMadeCPPObjects.clear();
  ReleaseCreatedObjCObjects();
}

namespace {

// Makes the rename itself durable; a folder that cannot be opened or synced changes
// nothing about the archive, which is complete either way.
void SyncFolderOf(const std::string& path) {
  std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (folder.empty())
    folder = ".";
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    return;
  ::fsync(fd);
  ::close(fd);
}

// mkstemp makes its file accessible to the owner alone, so the temporary file is given the
// permissions of the file it replaces, or 0644 for a new one.
mode_t ModeForNewFile(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0)
    return st.st_mode & 07777;
  return 0644;
}

}  // namespace

bool VostArchiveHandler::OpenSink(const char* path) {
  const std::filesystem::path target(path == nullptr ? "" : path);
  // Hidden, and named as no person names a file: whoever cleans up after a write that was
  // killed part way can tell it from a user's copy of the archive beside it.
  fTempPath = (target.parent_path() / ("." + target.filename().string() + ".saving-XXXXXX")).string();
  // The temporary file lies in the target's own folder, since rename cannot move a file across
  // file systems. mkstemp fills in the X letters in place, so fTempPath then holds the real name.
  const int fd = target.empty() ? -1 : ::mkstemp(fTempPath.data());
  if (fd < 0) {
    fFailure = "cannot create " + target.string() + ": " + ErrnoText();
    return false;
  }
  ::fchmod(fd, ModeForNewFile(target));
  fFile = ::fdopen(fd, "wb");
  if (fFile == nullptr) {
    fFailure = "cannot create " + target.string() + ": " + ErrnoText();
    ::close(fd);
    ::unlink(fTempPath.c_str());
    return false;
  }
  UseLargeBlocks(fFile, fFileBlock);
  fTargetPath = target.string();
  return true;
}

// The archive replaces the file at the target only once it is complete on disk.
bool VostArchiveHandler::CommitSink(bool complete) {
  bool ok = complete;
  // The data is forced to disk before the rename, so a crash cannot leave the target's name on a
  // file whose contents were not yet stored.
  if (ok && (std::fflush(fFile) != 0 || ::fsync(::fileno(fFile)) != 0))
    ok = FailWrite("cannot flush " + fTargetPath + ": " + ErrnoText());
  // Runs even after a failure, to free the stream, but its error counts just when everything went
  // well before.
  if (std::fclose(fFile) != 0 && ok)
    ok = FailWrite("cannot close " + fTargetPath + ": " + ErrnoText());
  fFile = nullptr;
  if (ok && std::rename(fTempPath.c_str(), fTargetPath.c_str()) != 0)
    ok = FailWrite("cannot replace " + fTargetPath + ": " + ErrnoText());
  // The target has not been touched on this road, so an earlier archive there stays as it was.
  if (!ok) {
    ::unlink(fTempPath.c_str());
    return false;
  }
  SyncFolderOf(fTargetPath);
  return true;
}

int VostArchiveHandler::WriteArchive(const char* path,
                                     bool (VostArchiveHandler::*writeRoot)(const void*),
                                     const void* root, const VostObjCArchivable* pre) {
  BeginTopLevel(0);
  if (!OpenSink(path)) {
    EndTopLevel();
    return kVostArchiveCannotCreateFile;
  }
  int result = kVostArchiveWriteOK;
  if (!WriteHeader()) {
    result = kVostArchiveCannotWriteHeader;
  } else {
    // Takes id 0 without being written, so records that point to it are stored as references to 0.
    // The reader must be given its own object for that place.
    if (pre != nullptr)
      AllocateObjCInstanceID(pre);
    (this->*writeRoot)(root);
    if (fWriteFailed)
      result = kVostArchiveWriteFailed;
  }
  // Called after failures too, because it closes and removes the temporary file; the second test
  // keeps an earlier result code from being replaced.
  if (!CommitSink(result == kVostArchiveWriteOK) && result == kVostArchiveWriteOK)
    result = kVostArchiveWriteFailed;
  EndTopLevel();
  return result;
}

bool VostArchiveHandler::WriteObjCRoot(const void* root) {
  return WriteObjCObject(static_cast<const VostObjCArchivable*>(root));
}

bool VostArchiveHandler::WriteCPPRoot(const void* root) {
  return WriteCPPObject(static_cast<const VostArchivable*>(root));
}

int VostArchiveHandler::WriteArchiveWithObjCHead(const char* path, const VostObjCArchivable* root,
                                                 const VostObjCArchivable* pre) {
  return WriteArchive(path, &VostArchiveHandler::WriteObjCRoot, root, pre);
}

int VostArchiveHandler::WriteArchiveWithCPPHead(const char* path, const VostArchivable* root) {
  return WriteArchive(path, &VostArchiveHandler::WriteCPPRoot, root, nullptr);
}

bool VostArchiveHandler::OpenSource(const char* path) {
  // Opened without waiting: a pipe or a device where an archive was expected is refused below,
  // never waited on.
  const int fd = path == nullptr ? -1 : ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  // fdopen takes over the descriptor; if it fails, the descriptor still has to be closed here.
  fFile = fd < 0 ? nullptr : ::fdopen(fd, "rb");
  if (fd >= 0 && fFile == nullptr)
    ::close(fd);
  if (fFile == nullptr) {
    fReadFailed = true;
    fFailure = "cannot open " + std::string(path == nullptr ? "" : path) + ": " + ErrnoText();
    return false;
  }
  UseLargeBlocks(fFile, fFileBlock);
  struct stat st {};
  // The stream stays open on this refusal; EndTopLevel closes it.
  if (::fstat(::fileno(fFile), &st) != 0 || !S_ISREG(st.st_mode)) {
    fReadFailed = true;
    fFailure = "not a file: " + std::string(path);
    return false;
  }
  fFileSize = static_cast<unsigned long long>(st.st_size);
  fFilePos = 0;
  return true;
}

namespace {

// Runs one top-level read and turns whatever stops it into a failure of the handler.
template <class Body>
void GuardRead(VostArchiveHandler& handler, Body body) {
  try {
    // FailRead throws, so the body does not run after a refused header.
    if (handler.CheckHeader() != 0)
      handler.FailRead(handler.GetFailureReason());
    body();
  } catch (const VostArchiveReadError&) {
  } catch (ZzException* e) {
    // This exception is thrown by pointer, so it is deleted here, after its text and its kind have
    // been taken from it.
    const char* message = e->ErrorMessage();
    std::string reason = message == nullptr ? "cancelled" : message;
    const bool cancelled = dynamic_cast<ZzExceptionCancel*>(e) != nullptr;
    delete e;
    // CancelRead and FailRead record the failure and then throw; the inner catch keeps that from
    // leaving the function. A failure recorded earlier keeps its own reason.
    try {
      if (cancelled)
        handler.CancelRead(reason);
      handler.FailRead(reason);
    } catch (const VostArchiveReadError&) {
    }
  } catch (const std::exception& e) {
    try {
      handler.FailRead(e.what());
    } catch (const VostArchiveReadError&) {
    }
  }
}

}  // namespace

bool VostArchiveHandler::StartRead(const char* path) {
  if (OpenSource(path))
    return true;
  // Covers a source that returns false without recording a failure or a reason.
  fReadFailed = true;
  if (fFailure.empty())
    fFailure = "nothing to read";
  return false;
}

VostObjCPtr<VostObjCArchivable> VostArchiveHandler::ReadArchiveWithObjCHead(
    const char* path, VostObjCArchivable* pre, const char* rootClassName) {
  BeginTopLevel(1);
  VostObjCPtr<VostObjCArchivable> root;
  if (StartRead(path)) {
    GuardRead(*this, [&] {
      // Fills the place that WriteArchive reserved for its own object of this kind.
      if (pre != nullptr)
        SetObjCObjForInstanceID(0, pre);
      // The extra reference keeps the root alive when EndTopLevel releases the handler's own.
      root = VostObjCPtr<VostObjCArchivable>::Retain(ReadObjCObject(rootClassName));
    });
  }
  // The flag decides and not the root: an object may catch a read error and finish, and such a
  // half-read graph is still thrown away.
  if (fReadFailed) {
    root.reset();
    AbandonReadObjects();
  }
  // Carried over the clean-up, so the caller can still ask for the reason.
  const std::string reason = fFailure;
  EndTopLevel();
  fFailure = reason;
  return root;
}

VostArchivable* VostArchiveHandler::ReadArchiveWithCPPHead(const char* path) {
  BeginTopLevel(1);
  VostArchivable* root = nullptr;
  if (StartRead(path))
    GuardRead(*this, [&] { root = ReadCPPObject(); });
  if (fReadFailed) {
    root = nullptr;
    AbandonReadObjects();
  }
  // On success the objects belong to the caller's graph, so the pointers are dropped without
  // deleting.
  fMadeCPPObjects.clear();
  const std::string reason = fFailure;
  EndTopLevel();
  fFailure = reason;
  return root;
}

void VostArchiveHandler::AddWrittenFolderMove(std::string from, std::string to) {
  // Trailing slashes go, but a lone slash stays: /a/b// becomes /a/b.
  while (from.size() > 1 && from.back() == '/')
    from.pop_back();
  while (to.size() > 1 && to.back() == '/')
    to.pop_back();
  if (!from.empty())
    fWrittenFolderMoves.emplace_back(std::move(from), std::move(to));
}

std::string VostArchiveHandler::WrittenPath(const std::string& path) const {
  // A path that the package changes is settled first. Otherwise the first folder move that alters
  // it wins, and the result is not passed through further moves.
  if (const std::string stored = VostStoredPathInPackage(path, fFolderPath); stored != path)
    return stored;
  for (const auto& [from, to] : fWrittenFolderMoves) {
    const std::string moved = VostPathInMovedFolder(path, from, to);
    if (moved != path)
      return moved;
  }
  return path;
}

void VostArchiveHandler::AddWrittenLeftOutFile(const std::string& path) {
  struct stat info {};
  // lstat describes a symbolic link itself and not its target. Device and inode identify the file
  // under another spelling of its path; one that cannot be examined is remembered by its path
  // text.
  if (::lstat(path.c_str(), &info) == 0)
    fWrittenLeftOut.emplace_back(info.st_dev, info.st_ino);
  else if (!path.empty())
    fWrittenLeftOutPaths.push_back(path);
}

bool VostArchiveHandler::IsWrittenLeftOut(const std::string& path) const {
  struct stat info {};
  if (path.empty()) return false;
  // Without a device and inode to compare, the path has to match letter for letter.
  if (::lstat(path.c_str(), &info) != 0)
    return std::find(fWrittenLeftOutPaths.begin(), fWrittenLeftOutPaths.end(), path) != fWrittenLeftOutPaths.end();
  return std::find(fWrittenLeftOut.begin(), fWrittenLeftOut.end(),
                   std::pair<unsigned long long, unsigned long long>(info.st_dev, info.st_ino)) != fWrittenLeftOut.end();
}

void VostArchiveHandler::NoteWrittenChunkFileUse(long index) {
  // Calls outside a write, and negative indexes, are ignored.
  if (fMode == 0 && index >= 0) fWrittenChunkFileUses.insert(index);
}

void VostArchiveHandler::NoteWrittenFileRefUse(const VostArchivable* ref) {
  if (fMode == 0 && ref != nullptr) fWrittenFileRefUses.insert(ref);
}

std::string VostArchiveHandler::ReadPath(const std::string& stored) const {
  return VostOpenedPathInPackage(stored, fFolderPath, fOldPackageFolders);
}

void VostArchiveHandler::AddOldPackageFolder(const std::string& folder) {
  // The order of adding is kept and a repeated folder is listed once. BeginTopLevel empties the
  // list, so folders have to be added during the read that needs them.
  if (!folder.empty() && std::find(fOldPackageFolders.begin(), fOldPackageFolders.end(), folder) == fOldPackageFolders.end())
    fOldPackageFolders.push_back(folder);
}
