// Finder information, dates and forks.
#include "PlatformUtilities/FSHelpers.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::size_t kCopyBlock = 4096;

// The seconds are split over two fields, so a low half of 0xFFFFFFFF wraps to 0 and the carry goes
// into the high half.
void addOneSecond(UTCDateTime* date) {
  if (++date->lowSeconds == 0) ++date->highSeconds;
}

}  // namespace

// A zero creator or type leaves that field alone, so zero itself cannot be stored this way. The
// Finder info is read, patched and written back whole, which keeps the flags and other fields.
OSErr FSChangeCreatorType(const FSRef* ref, std::uint32_t creator, std::uint32_t type) {
  FSCatalogInfo info;
  FSRef parent;
  if (const OSErr err = FSGetCatalogInfo(ref, kFSCatInfoNodeFlags | kFSCatInfoFinderInfo, &info, nullptr, nullptr,
                                         &parent); err != noErr)
    return err;
  if (info.nodeFlags & kFSNodeIsDirectoryMask) return notAFileErr;
  FileInfo finder;
  FileInfoFromBytes(info.finderInfo, &finder);
  if (type != 0) finder.fileType = type;
  if (creator != 0) finder.fileCreator = creator;
  FileInfoToBytes(finder, info.finderInfo);
  if (const OSErr err = FSSetCatalogInfo(ref, kFSCatInfoFinderInfo, &info); err != noErr) return err;
  FSBumpDate(&parent);
  return noErr;
}

OSErr FSBumpDate(const FSRef* ref) {
  FSCatalogInfo info;
  FSRef parent;
  if (const OSErr err = FSGetCatalogInfo(ref, kFSCatInfoNodeFlags | kFSCatInfoContentMod, &info, nullptr, nullptr,
                                         &parent); err != noErr)
    return err;
  UTCDateTime stored = info.contentModDate;
  if (const OSErr err = GetUTCDateTime(&info.contentModDate); err != noErr) return err;
  // Dates are compared in whole seconds, as the Finder compares them. A date that would not
  // move forward (a second bump within the same second, or a stored date ahead of the
  // clock) becomes one second later than the stored one, so it always changes and never
  // goes back.
  info.contentModDate.fraction = 0;
  stored.fraction = 0;
  const auto seconds = [](const UTCDateTime& d) { return (std::uint64_t(d.highSeconds) << 32) | d.lowSeconds; };
  // A stored 500 against a clock of 500 or 300 gives 501; against 502 the clock's time stands.
  if (seconds(info.contentModDate) <= seconds(stored)) {
    info.contentModDate = stored;
    addOneSecond(&info.contentModDate);
  }
  // A date that cannot be set is not reported: the caller gets noErr, but no notification of a
  // change is sent.
  if (FSSetCatalogInfo(ref, kFSCatInfoContentMod, &info) != noErr) return noErr;
  const FSRef& changedFolder = (info.nodeFlags & kFSNodeIsDirectoryMask) ? *ref : parent;
  if (!changedFolder.path.empty()) FNNotify(&changedFolder, kFNDirectoryModifiedMessage, 0);
  return noErr;
}

OSErr FSChangeFinderFlags(const FSRef* ref, bool setBits, std::uint16_t flagBits) {
  FSCatalogInfo info;
  FSRef parent;
  if (const OSErr err = FSGetCatalogInfo(ref, kFSCatInfoFinderInfo, &info, nullptr, nullptr, &parent); err != noErr)
    return err;
  FileInfo finder;
  FileInfoFromBytes(info.finderInfo, &finder);
  finder.finderFlags = setBits ? static_cast<std::uint16_t>(finder.finderFlags | flagBits)
                               : static_cast<std::uint16_t>(finder.finderFlags & ~flagBits);
  FileInfoToBytes(finder, info.finderInfo);
  if (const OSErr err = FSSetCatalogInfo(ref, kFSCatInfoFinderInfo, &info); err != noErr) return err;
  // The parent's date moves only after the flags are stored, and a failure there is not passed on.
  if (!parent.path.empty()) FSBumpDate(&parent);
  return noErr;
}

// Any of the three outputs may be null; only the groups asked for are fetched, and the outputs are
// written only once the fetch has succeeded.
OSErr FSGetFinderInfo(const FSRef* ref, FinderInfoBytes* info, FinderInfoBytes* extendedInfo, bool* isDirectory) {
  FSCatalogInfo catalog;
  FSCatalogInfoBitmap which = kFSCatInfoNodeFlags;
  if (info != nullptr) which |= kFSCatInfoFinderInfo;
  if (extendedInfo != nullptr) which |= kFSCatInfoFinderXInfo;
  if (const OSErr err = FSGetCatalogInfo(ref, which, &catalog, nullptr, nullptr, nullptr); err != noErr) return err;
  if (info != nullptr) std::copy_n(catalog.finderInfo, 16, info->begin());
  if (extendedInfo != nullptr) std::copy_n(catalog.extFinderInfo, 16, extendedInfo->begin());
  if (isDirectory != nullptr) *isDirectory = (catalog.nodeFlags & kFSNodeIsDirectoryMask) != 0;
  return noErr;
}

// A null block is left out of the bitmap, so the stored one is not replaced; with both null the
// call still goes through, with an empty bitmap.
OSErr FSSetFinderInfo(const FSRef* ref, const FinderInfoBytes* info, const FinderInfoBytes* extendedInfo) {
  FSCatalogInfo catalog;
  FSCatalogInfoBitmap which = kFSCatInfoNone;
  if (info != nullptr) {
    which |= kFSCatInfoFinderInfo;
    std::copy(info->begin(), info->end(), catalog.finderInfo);
  }
  if (extendedInfo != nullptr) {
    which |= kFSCatInfoFinderXInfo;
    std::copy(extendedInfo->begin(), extendedInfo->end(), catalog.extFinderInfo);
  }
  return FSSetCatalogInfo(ref, which, &catalog);
}

// These wrappers inherit the behaviour of FSChangeFinderFlags: one flag changes, the others stay,
// and the parent's date is bumped.
OSErr FSSetInvisible(const FSRef* ref) { return FSChangeFinderFlags(ref, true, kIsInvisible); }
OSErr FSClearInvisible(const FSRef* ref) { return FSChangeFinderFlags(ref, false, kIsInvisible); }
OSErr FSSetNameLocked(const FSRef* ref) { return FSChangeFinderFlags(ref, true, kNameLocked); }
OSErr FSClearNameLocked(const FSRef* ref) { return FSChangeFinderFlags(ref, false, kNameLocked); }
OSErr FSSetIsStationery(const FSRef* ref) { return FSChangeFinderFlags(ref, true, kIsStationery); }
OSErr FSClearIsStationery(const FSRef* ref) { return FSChangeFinderFlags(ref, false, kIsStationery); }
OSErr FSSetHasCustomIcon(const FSRef* ref) { return FSChangeFinderFlags(ref, true, kHasCustomIcon); }
OSErr FSClearHasCustomIcon(const FSRef* ref) { return FSChangeFinderFlags(ref, false, kHasCustomIcon); }
OSErr FSClearHasBeenInited(const FSRef* ref) { return FSChangeFinderFlags(ref, false, kHasBeenInited); }

OSErr FSCopyFileMgrAttributes(const FSRef* sourceRef, const FSRef* destinationRef, bool copyLockBit) {
  FSCatalogInfo info;
  if (const OSErr err = FSGetCatalogInfo(sourceRef, kFSCatInfoSettableInfo | kFSCatInfoNodeFlags, &info, nullptr,
                                         nullptr, nullptr); err != noErr)
    return err;
  FileInfo finder;
  FileInfoFromBytes(info.finderInfo, &finder);
  // The copy starts with this flag clear whatever the source has; the change is made in the local
  // info, so the source keeps its own.
  finder.finderFlags = static_cast<std::uint16_t>(finder.finderFlags & ~kHasBeenInited);
  FileInfoToBytes(finder, info.finderInfo);
  FSCatalogInfo destination;
  // The destination's lock state has to be read before the permissions are written, because that
  // write opens it and the old state is needed at the end.
  if (const OSErr err = FSGetCatalogInfo(destinationRef, kFSCatInfoNodeFlags, &destination, nullptr, nullptr, nullptr);
      err != noErr)
    return err;
  // The lock is the owner's write permission; it goes on last, since a locked destination
  // takes no further changes, and is left as it was unless asked for.
  FSCatalogInfo unlocked = info;
  // A locked source brings a mode without the owner's write bit; 0200 puts it back, so 0444 goes
  // on as 0644 for now.
  unlocked.permissions[2] |= 0200;
  const FSCatalogInfoBitmap which = kFSCatInfoFinderInfo | kFSCatInfoFinderXInfo | kFSCatInfoContentMod |
                                    kFSCatInfoAccessDate | kFSCatInfoPermissions;
  if (const OSErr err = FSSetCatalogInfo(destinationRef, which, &unlocked); err != noErr) return err;
  // With copyLockBit a locked source locks the destination and an unlocked one unlocks it; without
  // it the state read earlier is put back.
  const bool lock = copyLockBit ? (info.nodeFlags & kFSNodeLockedMask) != 0
                                : (destination.nodeFlags & kFSNodeLockedMask) != 0;
  FSCatalogInfo flags;
  flags.nodeFlags = lock ? kFSNodeLockedMask : 0;
  return FSSetCatalogInfo(destinationRef, kFSCatInfoNodeFlags, &flags);
}

// --- forks ----------------------------------------------------------------------------

OSErr FSCopyFork(FSIORefNum sourceRefNum, FSIORefNum destinationRefNum, void* copyBufferPtr,
                 std::size_t copyBufferSize) {
  if (copyBufferPtr == nullptr || copyBufferSize == 0) return paramErr;
  std::int64_t sourceSize = 0;
  if (const OSErr err = FSGetForkSize(sourceRefNum, &sourceSize); err != noErr) return err;
  // Sizing the destination first also cuts off the tail of longer old content, which the copying
  // loop alone would leave.
  if (const OSErr err = FSSetForkSize(destinationRefNum, fsFromStart, sourceSize); err != noErr) return err;
  if (const OSErr err = FSSetForkPosition(sourceRefNum, fsFromStart, 0); err != noErr) return err;
  if (const OSErr err = FSSetForkPosition(destinationRefNum, fsFromStart, 0); err != noErr) return err;
  // A buffer of 10000 bytes is used as 8192, two whole blocks; one of 1000 is used in full, since
  // rounding down would give 0 and copy nothing.
  std::size_t block = copyBufferSize >= kCopyBlock ? copyBufferSize / kCopyBlock * kCopyBlock : copyBufferSize;
  // The cap is itself a multiple of 4096 and keeps the 32-bit cast below from losing the high bits
  // of a huge buffer size.
  block = std::min<std::size_t>(block, 0x7FFFF000);
  for (;;) {
    std::uint32_t read = 0;
    const OSErr readErr = FSReadFork(sourceRefNum, fsAtMark | noCacheMask, 0, static_cast<std::uint32_t>(block),
                                     copyBufferPtr, &read);
    if (readErr != noErr && readErr != eofErr) return readErr;
    // The last read can bring bytes together with eofErr, so they are written before that error
    // ends the loop.
    if (read > 0) {
      std::uint32_t written = 0;
      if (const OSErr err = FSWriteFork(destinationRefNum, fsAtMark | noCacheMask, 0, read, copyBufferPtr, &written);
          err != noErr)
        return err;
    }
    // A read of 0 bytes ends the loop even without eofErr, since it could otherwise repeat
    // forever.
    if (readErr == eofErr || read == 0) return noErr;
  }
}

// Sizes are asked for only where there is an output to take them; a folder gives notAFileErr and
// leaves both outputs as they were.
OSErr FSGetForkSizes(const FSRef* ref, std::uint64_t* dataLogicalSize, std::uint64_t* rsrcLogicalSize) {
  FSCatalogInfo info;
  FSCatalogInfoBitmap which = kFSCatInfoNodeFlags;
  if (dataLogicalSize != nullptr) which |= kFSCatInfoDataSizes;
  if (rsrcLogicalSize != nullptr) which |= kFSCatInfoRsrcSizes;
  if (const OSErr err = FSGetCatalogInfo(ref, which, &info, nullptr, nullptr, nullptr); err != noErr) return err;
  if (info.nodeFlags & kFSNodeIsDirectoryMask) return notAFileErr;
  if (dataLogicalSize != nullptr) *dataLogicalSize = info.dataLogicalSize;
  if (rsrcLogicalSize != nullptr) *rsrcLogicalSize = info.rsrcLogicalSize;
  return noErr;
}

// The sums are kept in locals and handed out only after the iteration ends with errFSNoMoreItems,
// so any other error leaves the outputs untouched. Each output may be null.
OSErr FSGetTotalForkSizes(const FSRef* ref, std::uint64_t* totalLogicalSize, std::uint64_t* totalPhysicalSize,
                          std::uint32_t* forkCount) {
  std::uint64_t logical = 0;
  std::uint64_t physical = 0;
  std::uint32_t count = 0;
  // Carries the position from one FSIterateForks call to the next, so it starts at 0 and must live
  // outside the loop.
  std::uint32_t iterator = 0;
  for (;;) {
    std::int64_t size = 0;
    std::uint64_t physicalSize = 0;
    const OSErr err = FSIterateForks(ref, &iterator, nullptr, &size, &physicalSize);
    if (err == errFSNoMoreItems) break;
    if (err != noErr) return err;
    logical += static_cast<std::uint64_t>(size);
    physical += physicalSize;
    ++count;
  }
  if (totalLogicalSize != nullptr) *totalLogicalSize = logical;
  if (totalPhysicalSize != nullptr) *totalPhysicalSize = physical;
  if (forkCount != nullptr) *forkCount = count;
  return noErr;
}

// The length comes before the start here, the reverse of FSLockForkRange, and both are integers,
// so a swapped call would still compile.
OSErr FSLockRange(FSIORefNum refNum, std::uint32_t rangeLength, std::uint64_t rangeStart) {
  return FSLockForkRange(refNum, rangeStart, rangeLength, true);
}

OSErr FSUnlockRange(FSIORefNum refNum, std::uint32_t rangeLength, std::uint64_t rangeStart) {
  return FSLockForkRange(refNum, rangeStart, rangeLength, false);
}

OSErr FileRefNumGetFSRef(FSIORefNum refNum, FSRef* ref) {
  if (ref == nullptr) return paramErr;
  return FSGetForkCBInfo(refNum, ref, nullptr);
}
