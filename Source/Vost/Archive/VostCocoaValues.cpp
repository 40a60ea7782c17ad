/*
 * Reads and writes the archive bodies of strings, data, arrays, colours and styled text.
 * VostCocoaValueFactory picks the function that makes an empty object for a class id, and
 * initFromArchive then fills such an object in the same order writeToArchive put the fields out.
 * Strings and data hold their bytes directly, while arrays, colours and styled text nest further
 * object records through the handler. Bad input met here is reported through FailRead, whereas a
 * failed write comes back as false.
 */
#include "Source/Vost/Archive/VostCocoaValues.h"

#include "Source/Vost/Archive/VostArchiveClassTable.h"
#include "Source/Vost/Archive/VostArchiveHandler.h"

namespace {

// A length is checked against the bytes left before anything is allocated for it.
long ReadLength(VostArchiveHandler* handler) {
  const long length = handler->ReadSInt32();
  handler->CheckCountFitsRemaining(length, 1);
  return length;
}

std::vector<uint8_t> ReadArchivedData(VostArchiveHandler* handler, const char* what) {
  // The cast also catches a record of another class, so a null here means either no object or one
  // that is not data.
  auto* data = dynamic_cast<VostObjCData*>(handler->ReadObjCObject("NSData"));
  if (data == nullptr)
    handler->FailRead(std::string("no data inside a ") + what);
  // Reached only if FailRead does not return, since data would be null here. The bytes are copied
  // out, so the caller does not depend on the record's lifetime.
  return data->bytes();
}

bool WriteArchivedData(VostArchiveHandler* handler, VostObjCPtr<VostObjCData>& holder,
                       std::vector<uint8_t> bytes) {
  // The holder takes the new record before it is written, so the object outlives this call.
  // Writing again replaces the record held from the previous write.
  holder = VostObjCPtr<VostObjCData>::Adopt(new VostObjCData(std::move(bytes)));
  return handler->WriteObjCObject(holder.get());
}

template <class T>
VostObjCArchivable* Make() {
  return new T;
}

}  // namespace

VostObjCArchivable* VostObjCString::initFromArchive(VostArchiveHandler* handler) {
  VostObjCArchivable::initFromArchive(handler);
  const long length = ReadLength(handler);
  fText.assign(static_cast<size_t>(length), '\0');
  handler->ReadRawData(fText.data(), static_cast<unsigned long>(length));
  return this;
}

bool VostObjCString::writeToArchive(VostArchiveHandler* handler) const {
  // The length goes first because the reader sizes its buffer from it; if that write fails, the
  // bytes are not attempted.
  return handler->WriteSInt32(static_cast<long>(fText.size())) &&
         handler->WriteRawData(fText.data(), fText.size());
}

VostObjCArchivable* VostObjCData::initFromArchive(VostArchiveHandler* handler) {
  VostObjCArchivable::initFromArchive(handler);
  const long length = ReadLength(handler);
  fBytes.assign(static_cast<size_t>(length), 0);
  handler->ReadRawData(fBytes.data(), static_cast<unsigned long>(length));
  return this;
}

bool VostObjCData::writeToArchive(VostArchiveHandler* handler) const {
  return handler->WriteSInt32(static_cast<long>(fBytes.size())) &&
         handler->WriteRawData(fBytes.data(), fBytes.size());
}

// Null entries are dropped, so count() can be smaller than the size of the vector passed in.
VostObjCArray::VostObjCArray(const std::vector<VostObjCArchivable*>& objects) {
  for (VostObjCArchivable* object : objects) {
    if (object != nullptr)
      fItems.push_back(VostObjCPtr<VostObjCArchivable>::Retain(object));
  }
}

// Returns a pointer without handing over a reference. Since no element is null, a null result can
// only mean an index out of range.
VostObjCArchivable* VostObjCArray::objectAtIndex(long index) const {
  if (index < 0 || index >= count())
    return nullptr;
  return fItems[static_cast<size_t>(index)].get();
}

// Immutable arrays read the same body as mutable ones: skipping it would leave the rest
// of the archive misread.
VostObjCArchivable* VostObjCArray::initFromArchive(VostArchiveHandler* handler) {
  VostObjCArchivable::initFromArchive(handler);
  const long count = handler->ReadSInt32();
  // The count is checked at 12 bytes per element before the loop: a count of 100 needs 1200 bytes
  // left.
  handler->CheckCountFitsRemaining(count, 12);
  for (long i = 0; i < count; ++i) {
    VostObjCArchivable* element = handler->ReadObjCObject();
    if (element == nullptr)
      handler->FailRead("null element in an array");
    fItems.push_back(VostObjCPtr<VostObjCArchivable>::Retain(element));
  }
  return this;
}

// Stops at the first element that fails; the count and the earlier elements have already gone to
// the handler by then.
bool VostObjCArray::writeToArchive(VostArchiveHandler* handler) const {
  if (!handler->WriteSInt32(count()))
    return false;
  for (const auto& item : fItems) {
    if (!handler->WriteObjCObject(item.get()))
      return false;
  }
  return true;
}

bool VostObjCArray::IsKindOfArchClass(std::string_view className) const {
  return className == "NSArray";
}

bool VostObjCMutableArray::addObject(VostObjCArchivable* object) {
  if (object == nullptr)
    return false;
  fItems.push_back(VostObjCPtr<VostObjCArchivable>::Retain(object));
  return true;
}

// An index out of range is ignored. Later elements move down by one, so indexes held by a caller
// shift.
void VostObjCMutableArray::removeObjectAtIndex(long index) {
  if (index >= 0 && index < count())
    fItems.erase(fItems.begin() + index);
}

// A mutable array also passes where an NSArray is asked for, but a plain array does not pass as
// NSMutableArray.
bool VostObjCMutableArray::IsKindOfArchClass(std::string_view className) const {
  return className == "NSMutableArray" || className == "NSArray";
}

VostObjCArchivable* VostObjCColor::initFromArchive(VostArchiveHandler* handler) {
  VostObjCArchivable::initFromArchive(handler);
  const auto color = VostDecodeColor(ReadArchivedData(handler, "colour"));
  if (!color)
    handler->FailRead("a colour that cannot be decoded");
  fColor = *color;
  return this;
}

bool VostObjCColor::writeToArchive(VostArchiveHandler* handler) const {
  return WriteArchivedData(handler, fArchivedData, VostEncodeColor(fColor));
}

VostObjCArchivable* VostObjCAttributedString::initFromArchive(VostArchiveHandler* handler) {
  VostObjCArchivable::initFromArchive(handler);
  auto styled = VostDecodeStyledText(ReadArchivedData(handler, "styled text"));
  if (!styled)
    handler->FailRead("styled text that cannot be decoded");
  fStyled = std::move(*styled);
  return this;
}

bool VostObjCAttributedString::writeToArchive(VostArchiveHandler* handler) const {
  auto bytes = VostEncodeStyledText(fStyled);
  // Encoding can fail, and this is settled before anything is written, so a refusal here adds
  // nothing to the archive.
  if (!bytes)
    return false;
  return WriteArchivedData(handler, fArchivedData, std::move(*bytes));
}

VostObjCFactory VostCocoaValueFactory(uint32_t classID) {
  switch (classID) {
    case kVostObjCArrayClassID:
      return &Make<VostObjCArray>;
    case kVostObjCMutableArrayClassID:
      return &Make<VostObjCMutableArray>;
    case kVostObjCStringClassID:
      return &Make<VostObjCString>;
    case kVostObjCColorClassID:
      return &Make<VostObjCColor>;
    case kVostObjCDataClassID:
      return &Make<VostObjCData>;
    case kVostObjCAttributedStringClassID:
      return &Make<VostObjCAttributedString>;
    // An id outside the list gives null rather than a function, so callers must test the result
    // before calling it.
    default:
      return nullptr;
  }
}
