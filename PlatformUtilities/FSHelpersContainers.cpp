// Moving with a new name, deleting and walking folders, unique names and exchanging files.
#include "PlatformUtilities/FSHelpers.h"

#include <algorithm>

namespace {

const char* const kHexDigits = "0123456789ABCDEF";

// A failed lookup counts as "not a folder", so callers answer dirNFErr for an item that is gone as
// well as for a plain file.
bool isFolder(const FSRef* ref) {
  bool isDirectory = false;
  return FSGetNodeID(ref, nullptr, &isDirectory) == noErr && isDirectory;
}

// A null folder or one with an empty path counts as having no such name. FSGetParentRef gives an
// empty path for the parent of "/", so that case passes through here without a lookup.
bool nameExistsIn(const FSRef* folder, const std::string& name) {
  FSRef ignored;
  return folder != nullptr && !folder->path.empty() && FSMakeFSRefUnicode(folder, name, &ignored) == noErr;
}

// Takes a snapshot of the folder before the caller acts on any child, so deleting items while
// looping over the result does not disturb the listing. A name that no longer resolves is dropped
// silently; FSGetDirectoryItems repeats this loop because it has to report that case. The output
// is cleared only once the listing has succeeded.
OSErr childrenOf(const FSRef* container, std::vector<FSRef>* children) {
  std::vector<std::string> names;
  if (const OSErr err = FSListDirectory(container, &names); err != noErr) return err;
  children->clear();
  for (const std::string& name : names) {
    FSRef child;
    if (FSMakeFSRefUnicode(container, name, &child) == noErr) children->push_back(child);
  }
  return noErr;
}

// Best effort: errors are swallowed because the deletion that follows reports its own. The flags
// are read first so that the lock bit alone is cleared and an unlocked item is not written to.
void unlock(const FSRef* ref) {
  FSCatalogInfo info;
  if (FSGetCatalogInfo(ref, kFSCatInfoNodeFlags, &info, nullptr, nullptr, nullptr) != noErr) return;
  if ((info.nodeFlags & kFSNodeLockedMask) == 0) return;
  info.nodeFlags = static_cast<std::uint16_t>(info.nodeFlags & ~kFSNodeLockedMask);
  FSSetCatalogInfo(ref, kFSCatInfoNodeFlags, &info);
}

// One instance is passed by reference through every recursion of iterateLevel, so the settings are
// shared and a stop request reaches all the levels above.
struct IterateContext {
  std::uint32_t maxLevels = 0;
  FSCatalogInfoBitmap whichInfo = 0;
  bool wantFSSpec = false;
  bool wantName = false;
  IterateContainerFilterProcPtr filter = nullptr;
  void* data = nullptr;
  // Set from the filter's answer. It is kept apart from the error code because a stopped walk
  // still ends with noErr.
  bool quit = false;
};

// Visits depth first: the filter sees a folder before the folder's own children. An error other
// than the tolerated listing errors ends the whole walk.
OSErr iterateLevel(const FSRef* container, std::uint32_t level, IterateContext& context) {
  std::vector<FSRef> children;
  // A folder that is empty or may not be read is passed over, so one closed folder does not end
  // the walk of its siblings. This holds for the starting container too, which then yields noErr
  // without a filter call.
  if (const OSErr err = childrenOf(container, &children); err != noErr)
    return (err == errFSNoMoreItems || err == afpAccessDenied || err == permErr) ? noErr : err;
  for (const FSRef& child : children) {
    FSCatalogInfo info;
    FSSpec spec;
    std::string name;
    // The node flags are added to whatever the caller asked for, because the descent below depends
    // on the folder bit. A child whose information cannot be read is skipped.
    if (FSGetCatalogInfo(&child, context.whichInfo | kFSCatInfoNodeFlags, &info, context.wantName ? &name : nullptr,
                         context.wantFSSpec ? &spec : nullptr, nullptr) != noErr)
      continue;
    context.quit = context.filter(false, level, &info, &child, context.wantFSSpec ? &spec : nullptr,
                                  context.wantName ? &name : nullptr, context.data);
    if (context.quit) return noErr;
    // With maxLevels 2, a folder found at level 1 is entered since 1 < 2, while one found at level
    // 2 is shown to the filter but not entered.
    const bool deeper = context.maxLevels == 0 || level < context.maxLevels;
    if ((info.nodeFlags & kFSNodeIsDirectoryMask) && deeper) {
      if (const OSErr err = iterateLevel(&child, level + 1, context); err != noErr) return err;
      // The inner call returns noErr on a stop as well, so the flag has to be checked here to
      // leave this loop too.
      if (context.quit) return noErr;
    }
  }
  return noErr;
}

// The seed lives across calls, so a search resumes at the last name handed out. The first
// candidate is "5A780000"; once a file of that name exists in either folder, the next call moves
// on to "5A780001". A caller needing two names must therefore apply the first before asking for
// the second.
std::string uniqueTemporaryName(const FSRef* dir1, const FSRef* dir2) {
  static std::uint32_t seed = 0x5A780000;
  std::string name;
  GenerateUniqueHFSUniStr(&seed, dir1, dir2, &name);
  return name;
}

}  // namespace

OSErr FSMoveRenameObjectUnicode(const FSRef* ref, const FSRef* destDirectory, const std::string* newName,
                                FSRef* newRef) {
  if (newRef == nullptr || ref == nullptr || destDirectory == nullptr) return paramErr;
  FSVolumeRefNum itemVolume = 0;
  FSVolumeRefNum folderVolume = 0;
  if (const OSErr err = FSGetVRefNum(ref, &itemVolume); err != noErr) return err;
  if (const OSErr err = FSGetVRefNum(destDirectory, &folderVolume); err != noErr) return err;
  // Moving here is a change of folder within one volume; nothing is copied, so a different volume
  // is refused before anything is touched.
  if (itemVolume != folderVolume) return diffVolErr;
  // Without a new name there is no clash between old and new names to avoid, and a plain move will
  // do.
  if (newName == nullptr) return FSMoveObject(ref, destDirectory, newRef);

  FSRef parent;
  if (const OSErr err = FSGetParentRef(ref, &parent); err != noErr) return err;
  std::string originalName;
  // Kept for the undo steps below, which need the name after the item has lost it.
  FSGetFileDirName(ref, &originalName);
  // A temporary name first, so that the new name may already be taken in the old folder.
  FSRef renamed;
  if (const OSErr err = FSRenameUnicode(ref, uniqueTemporaryName(&parent, destDirectory), &renamed); err != noErr)
    return err;
  FSRef moved;
  // The temporary name was checked against both folders, so it was free in the destination as
  // well. If the move fails, the item is still in its old folder and just needs its name back.
  if (const OSErr err = FSMoveObject(&renamed, destDirectory, &moved); err != noErr) {
    FSRenameUnicode(&renamed, originalName, nullptr);
    return err;
  }
  // The final name is applied only in the destination. If it is refused there, the item is moved
  // back first and renamed second, since the original name belongs to the old folder.
  if (const OSErr err = FSRenameUnicode(&moved, *newName, newRef); err != noErr) {
    FSRef back;
    if (FSMoveObject(&moved, &parent, &back) == noErr) FSRenameUnicode(&back, originalName, nullptr);
    return err;
  }
  return noErr;
}

// Works from the bottom up: a folder is emptied by recursion before it is deleted itself. The
// first error stops everything, and what was already deleted stays deleted.
OSErr FSDeleteContainerLevel(const FSRef* container) {
  std::vector<FSRef> children;
  if (const OSErr err = childrenOf(container, &children); err != noErr) return err;
  for (const FSRef& child : children) {
    // A locked folder would refuse the removal of its items, so unlock before descending.
    unlock(&child);
    if (isFolder(&child)) {
      if (const OSErr err = FSDeleteContainerLevel(&child); err != noErr) return err;
    }
    if (const OSErr err = FSDeleteObject(&child); err != noErr) return err;
  }
  return noErr;
}

OSErr FSDeleteContainerContents(const FSRef* container) {
  if (container == nullptr) return paramErr;
  if (!isFolder(container)) return dirNFErr;
  // The children are unlocked in the loop of FSDeleteContainerLevel, but the container itself is
  // not, so it has to be done here before its items are removed.
  unlock(container);
  return FSDeleteContainerLevel(container);
}

OSErr FSDeleteContainer(const FSRef* container) {
  if (const OSErr err = FSDeleteContainerContents(container); err != noErr) return err;
  return FSDeleteObject(container);
}

OSErr FSIterateContainerLevel(const FSRef* container, std::uint32_t maxLevels, FSCatalogInfoBitmap whichInfo,
                              bool wantFSSpec, bool wantName, IterateContainerFilterProcPtr iterateFilter,
                              void* yourDataPtr) {
  // Either branch gives 1: a maxLevels of 0 must not reach FSIterateContainer, where it would mean
  // unlimited depth, and 5 is cut down to 1.
  return FSIterateContainer(container, maxLevels == 0 ? 1 : std::min<std::uint32_t>(maxLevels, 1), whichInfo,
                            wantFSSpec, wantName, iterateFilter, yourDataPtr);
}

OSErr FSIterateContainer(const FSRef* container, std::uint32_t maxLevels, FSCatalogInfoBitmap whichInfo,
                         bool wantFSSpec, bool wantName, IterateContainerFilterProcPtr iterateFilter,
                         void* yourDataPtr) {
  if (container == nullptr || iterateFilter == nullptr) return paramErr;
  if (!isFolder(container)) return dirNFErr;
  IterateContext context;
  context.maxLevels = maxLevels;
  context.whichInfo = whichInfo;
  context.wantFSSpec = wantFSSpec;
  context.wantName = wantName;
  context.filter = iterateFilter;
  context.data = yourDataPtr;
  return iterateLevel(container, 1, context);
}

OSErr FSGetDirectoryItems(const FSRef* container, std::vector<FSRef>* refsHandle, std::size_t* numRefs,
                          bool* containerChanged) {
  if (refsHandle == nullptr || numRefs == nullptr) return paramErr;
  if (!isFolder(container)) return dirNFErr;
  std::vector<std::string> names;
  if (const OSErr err = FSListDirectory(container, &names); err != noErr) return err;
  refsHandle->clear();
  bool changed = false;
  for (const std::string& name : names) {
    FSRef child;
    if (FSMakeFSRefUnicode(container, name, &child) == noErr)
      refsHandle->push_back(child);
    else
      changed = true;
  }
  *numRefs = refsHandle->size();
  if (containerChanged != nullptr) *containerChanged = changed;
  return noErr;
}

OSErr GenerateUniqueHFSUniStr(std::uint32_t* startSeed, const FSRef* dir1, const FSRef* dir2, std::string* uniqueName) {
  if (startSeed == nullptr || uniqueName == nullptr) return paramErr;
  // The 64-bit counter allows 2^32 tries, and the 32-bit seed wraps from FFFFFFFF to 00000000, so
  // each possible name is tried once before dupFNErr. A 32-bit counter could never pass the limit
  // and would loop forever.
  for (std::uint64_t tries = 0; tries <= 0xFFFFFFFFull; ++tries) {
    std::string name(8, '0');
    std::uint32_t value = *startSeed;
    // Fills the name from the right, one hexadecimal digit for each four bits: a seed of
    // 0x5A78000C puts 'C' at index 7 first and ends as "5A78000C". The leading zeros stay, so the
    // length is always 8.
    for (int digit = 7; digit >= 0; --digit) {
      name[static_cast<std::size_t>(digit)] = kHexDigits[value & 0x0F];
      value >>= 4;
    }
    if (!nameExistsIn(dir1, name) && !nameExistsIn(dir2, name)) {
      *uniqueName = name;
      return noErr;
    }
    ++*startSeed;
  }
  return dupFNErr;
}

OSErr FSExchangeObjectsCompat(const FSRef* sourceRef, const FSRef* destRef, FSRef* newSourceRef, FSRef* newDestRef) {
  if (sourceRef == nullptr || destRef == nullptr || newSourceRef == nullptr || newDestRef == nullptr) return paramErr;
  FSCatalogInfo sourceInfo;
  FSCatalogInfo destInfo;
  const FSCatalogInfoBitmap which = kFSCatInfoNodeFlags | kFSCatInfoVolume | kFSCatInfoSettableInfo;
  FSRef sourceParent;
  FSRef destParent;
  std::string sourceName;
  std::string destName;
  // Names, parents and settable information of both files are read before the first change. The
  // undo steps and the swap of catalog information rely on these saved values.
  if (const OSErr err = FSGetCatalogInfo(sourceRef, which, &sourceInfo, &sourceName, nullptr, &sourceParent); err != noErr)
    return err;
  if (const OSErr err = FSGetCatalogInfo(destRef, which, &destInfo, &destName, nullptr, &destParent); err != noErr)
    return err;
  if (sourceInfo.volume != destInfo.volume) return diffVolErr;
  // Joining the flags with a bitwise or rejects the pair when either one is a folder.
  if ((sourceInfo.nodeFlags | destInfo.nodeFlags) & kFSNodeIsDirectoryMask) return notAFileErr;

  GetVolParmsInfoBuffer parms;
  std::uint32_t size = 0;
  if (FSGetVolParms(sourceInfo.volume, sizeof parms, &parms, &size) == noErr && parms.vMVersion > 2 &&
      (parms.vMExtendedAttributes & bSupportsFSExchangeObjects)) {
    if (const OSErr err = FSExchangeObjects(sourceRef, destRef); err != noErr) return err;
    *newSourceRef = *destRef;
    *newDestRef = *sourceRef;
    return noErr;
  }

  // Rename both out of the way, swap folders when they differ, swap catalog information,
  // then give each the other's old name; undo what was done when a step fails.
  FSRef tempSource;
  FSRef tempDest;
  // This name is in use by the time the second one is generated, and the source's folder is among
  // those searched, so the two temporary names differ.
  if (const OSErr err = FSRenameUnicode(sourceRef, uniqueTemporaryName(&sourceParent, &destParent), &tempSource);
      err != noErr)
    return err;
  if (const OSErr err = FSRenameUnicode(destRef, uniqueTemporaryName(&sourceParent, &destParent), &tempDest);
      err != noErr) {
    FSRenameUnicode(&tempSource, sourceName, nullptr);
    return err;
  }
  // Files in one folder need no move, and the references after renaming serve directly as the
  // placed ones.
  const bool sameFolder = sourceParent.path == destParent.path;
  FSRef placedSource = tempSource;
  FSRef placedDest = tempDest;
  if (!sameFolder) {
    if (const OSErr err = FSMoveObject(&tempSource, &destParent, &placedSource); err != noErr) {
      FSRenameUnicode(&tempSource, sourceName, nullptr);
      FSRenameUnicode(&tempDest, destName, nullptr);
      return err;
    }
    // By now the source sits in the other folder, so undoing takes a move back and a rename for
    // it, but just a rename for the destination file, which has not moved.
    if (const OSErr err = FSMoveObject(&tempDest, &sourceParent, &placedDest); err != noErr) {
      FSRef back;
      if (FSMoveObject(&placedSource, &sourceParent, &back) == noErr) FSRenameUnicode(&back, sourceName, nullptr);
      FSRenameUnicode(&tempDest, destName, nullptr);
      return err;
    }
  }
  // Each file takes on the information of the one it replaces, so dates and the like stay with the
  // name while the contents change places. Permissions are masked out and remain with the file
  // they came with.
  FSSetCatalogInfo(&placedSource, kFSCatInfoSettableInfo & ~kFSCatInfoPermissions, &destInfo);
  FSSetCatalogInfo(&placedDest, kFSCatInfoSettableInfo & ~kFSCatInfoPermissions, &sourceInfo);
  if (const OSErr err = FSRenameUnicode(&placedSource, destName, newDestRef); err != noErr) return err;
  return FSRenameUnicode(&placedDest, sourceName, newSourceRef);
}
