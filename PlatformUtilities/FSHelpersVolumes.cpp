// Volumes, references, names, ids, access rights and the default folder.
#include "PlatformUtilities/FSHelpers.h"

#include "Platform/Files/MacRomanText.h"

#include <cerrno>
#include <cstdlib>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Unit of the buffer sizes in GetTempBuffer, and also the smallest size it hands out.
constexpr std::size_t kTempBlock = 4096;
// Extra bytes that must be obtainable along with a reduced buffer before GetTempBuffer settles on
// that size.
constexpr std::size_t kTempReserve = 32768;
constexpr std::uint32_t kDirAccessMask = 0x10070707;
constexpr std::size_t kHFSNameMax = 31;
constexpr std::size_t kHFSVolumeNameMax = 27;

bool knownEncoding(std::uint32_t encoding) {
  return encoding == kTextEncodingMacRoman || encoding == kTextEncodingUnknown;
}

}  // namespace

OSErr FSGetVolParms(FSVolumeRefNum volume, std::uint32_t bufferSize, GetVolParmsInfoBuffer* volParmsInfo,
                    std::uint32_t* actualInfoSize) {
  if (volParmsInfo == nullptr || actualInfoSize == nullptr) return paramErr;
  // Asks for nothing; the call is made just for its error, so that an unknown volume is reported
  // instead of being given default attributes.
  if (const OSErr err = FSGetVolumeInfo(volume, 0, nullptr, nullptr, nullptr, nullptr); err != noErr) return err;
  // No server copy, no server move-and-rename and no exchange of contents here.
  GetVolParmsInfoBuffer parms;
  parms.vMVersion = 3;
  // A bufferSize of 4 copies the first 4 bytes, which cover vMVersion, and answers 4; a buffer
  // larger than the record is filled up to the record's size only.
  const std::uint32_t size = std::min<std::uint32_t>(bufferSize, sizeof parms);
  std::memcpy(volParmsInfo, &parms, size);
  *actualInfoSize = size;
  return noErr;
}

OSErr FSGetVRefNum(const FSRef* ref, FSVolumeRefNum* vRefNum) {
  if (vRefNum == nullptr) return paramErr;
  FSCatalogInfo info;
  if (const OSErr err = FSGetCatalogInfo(ref, kFSCatInfoVolume, &info, nullptr, nullptr, nullptr); err != noErr)
    return err;
  *vRefNum = info.volume;
  return noErr;
}

OSErr FSGetVInfo(FSVolumeRefNum volume, std::string* volumeName, std::uint64_t* freeBytes, std::uint64_t* totalBytes) {
  FSVolumeInfo info;
  // A null info pointer tells FSGetVolumeInfo that the sizes are not wanted; info is read below
  // only when one of the two pointers is set, which is also when it was passed.
  const bool wantSizes = freeBytes != nullptr || totalBytes != nullptr;
  if (const OSErr err = FSGetVolumeInfo(volume, 0, nullptr, wantSizes ? &info : nullptr, volumeName, nullptr);
      err != noErr)
    return err;
  if (freeBytes != nullptr) *freeBytes = info.freeBytes;
  if (totalBytes != nullptr) *totalBytes = info.totalBytes;
  return noErr;
}

OSErr FSGetVolFileSystemID(FSVolumeRefNum volume, std::uint16_t* fileSystemID, std::uint16_t* signature) {
  FSVolumeInfo info;
  if (const OSErr err = FSGetVolumeInfo(volume, 0, nullptr, &info, nullptr, nullptr); err != noErr) return err;
  if (fileSystemID != nullptr) *fileSystemID = info.filesystemID;
  if (signature != nullptr) *signature = info.signature;
  return noErr;
}

OSErr FSGetMountedVolumes(std::vector<FSRef>* volumeRefs, std::size_t* numVolumes) {
  if (volumeRefs == nullptr || numVolumes == nullptr) return paramErr;
  volumeRefs->clear();
  *numVolumes = 0;
  // Volume 0 with an index asks for the volume at that position, counting from 1. The loop has no
  // upper bound of its own and ends when the services answer nsvErr, which here means the end of
  // the list and not a failure.
  for (std::size_t index = 1;; ++index) {
    FSRef root;
    const OSErr err = FSGetVolumeInfo(0, index, nullptr, nullptr, nullptr, &root);
    if (err == nsvErr) break;
    if (err != noErr) {
      // A partial list would look complete to a caller, so it is dropped.
      volumeRefs->clear();
      return err;
    }
    volumeRefs->push_back(root);
  }
  *numVolumes = volumeRefs->size();
  return noErr;
}

OSErr FSCheckLock(const FSRef* ref) {
  FSCatalogInfo info;
  if (const OSErr err = FSGetCatalogInfo(ref, kFSCatInfoNodeFlags | kFSCatInfoVolume, &info, nullptr, nullptr, nullptr);
      err != noErr)
    return err;
  // The item's own lock is checked first and hides a volume lock: a locked file on a locked volume
  // gives fLckdErr. Of the two volume locks, hardware comes before software.
  if (info.nodeFlags & kFSNodeLockedMask) return fLckdErr;
  FSVolumeInfo volume;
  if (const OSErr err = FSGetVolumeInfo(info.volume, 0, nullptr, &volume, nullptr, nullptr); err != noErr) return err;
  if (volume.flags & kFSVolFlagHardwareLockedMask) return wPrErr;
  if (volume.flags & kFSVolFlagSoftwareLockedMask) return vLckdErr;
  return noErr;
}

// Mounting from a saved record needs privileges and a record format this platform lacks.
OSErr FSGetVolMountInfoSize(FSVolumeRefNum, std::uint16_t*) { return paramErr; }
// Like its two neighbours it answers paramErr whatever it is given, and leaves the output
// untouched.
OSErr FSGetVolMountInfo(FSVolumeRefNum, void*) { return paramErr; }
OSErr FSVolumeMount(const void*, FSVolumeRefNum*) { return paramErr; }

// --- references, names and ids --------------------------------------------------------

OSErr FSRefMakeFSSpec(const FSRef* ref, FSSpec* spec) {
  if (spec == nullptr) return paramErr;
  // The item's information is not wanted, so only the spec pointer is passed and the error goes
  // straight back to the caller.
  return FSGetCatalogInfo(ref, kFSCatInfoNone, nullptr, nullptr, spec, nullptr);
}

OSErr FSMakeFSRef(FSVolumeRefNum volume, std::uint64_t dirID, const std::string& name, FSRef* ref) {
  if (ref == nullptr) return paramErr;
  std::string folder;
  // The folder id is turned into a path, the path into a reference, and the name is then looked up
  // inside that. An id that cannot be mapped to a path fails here, before the name is considered.
  if (const OSErr err = FSPathForDirectoryID(volume, dirID, &folder); err != noErr) return err;
  FSRef parent;
  if (const OSErr err = FSPathMakeRef(folder.c_str(), &parent, nullptr); err != noErr) return err;
  if (name.empty()) {
    *ref = parent;
    return noErr;
  }
  return FSMakeFSRefUnicode(&parent, name, ref);
}

OSErr FSMakePath(FSVolumeRefNum volume, std::uint64_t dirID, const std::string& name, std::string* path) {
  if (path == nullptr) return paramErr;
  FSRef ref;
  if (const OSErr err = FSMakeFSRef(volume, dirID, name, &ref); err != noErr) return err;
  return FSRefMakePath(&ref, path);
}

OSErr FSPathMakeFSSpec(const char* path, FSSpec* spec, bool* isDirectory) {
  if (spec == nullptr) return paramErr;
  FSRef ref;
  // isDirectory may be filled in even if the spec cannot be made afterwards, so check the result
  // before using either output.
  if (const OSErr err = FSPathMakeRef(path, &ref, isDirectory); err != noErr) return err;
  return FSRefMakeFSSpec(&ref, spec);
}

// Requests no fields; that the lookup succeeds is the whole answer. It holds for the moment of the
// call, as the item can be removed right after.
bool FSRefValid(const FSRef* ref) {
  FSCatalogInfo info;
  return FSGetCatalogInfo(ref, kFSCatInfoNone, &info, nullptr, nullptr, nullptr) == noErr;
}

OSErr FSGetParentRef(const FSRef* ref, FSRef* parentRef) {
  if (parentRef == nullptr) return paramErr;
  FSCatalogInfo info;
  if (const OSErr err = FSGetCatalogInfo(ref, kFSCatInfoNodeID, &info, nullptr, nullptr, parentRef); err != noErr)
    return err;
  // Whatever the lookup gave as the parent of the root is replaced by an empty reference. Code
  // that climbs the tree can stop on an empty path.
  if (ref->path == "/") *parentRef = FSRef();
  return noErr;
}

OSErr FSGetFileDirName(const FSRef* ref, std::string* outName) {
  if (outName == nullptr) return paramErr;
  return FSGetCatalogInfo(ref, kFSCatInfoNone, nullptr, outName, nullptr, nullptr);
}

// Underlies isFolder, FSCreateFileIDRef and others that need to tell files from folders. Both
// facts come from one lookup, so they describe the same state of the item.
OSErr FSGetNodeID(const FSRef* ref, std::uint64_t* nodeID, bool* isDirectory) {
  FSCatalogInfo info;
  if (const OSErr err = FSGetCatalogInfo(ref, kFSCatInfoNodeID | kFSCatInfoNodeFlags, &info, nullptr, nullptr, nullptr);
      err != noErr)
    return err;
  if (nodeID != nullptr) *nodeID = info.nodeID;
  if (isDirectory != nullptr) *isDirectory = (info.nodeFlags & kFSNodeIsDirectoryMask) != 0;
  return noErr;
}

OSErr FSGetUserPrivilegesPermissions(const FSRef* ref, std::uint8_t* userPrivileges, std::uint32_t permissions[4]) {
  FSCatalogInfo info;
  if (const OSErr err = FSGetCatalogInfo(ref, kFSCatInfoPermissions, &info, nullptr, nullptr, nullptr); err != noErr)
    return err;
  if (userPrivileges != nullptr) *userPrivileges = info.userPrivileges;
  // Copies all four entries, so the caller's array must have room for four. FSGetDirAccess reads
  // the first three as owner, group and mode.
  if (permissions != nullptr) std::copy_n(info.permissions, 4, permissions);
  return noErr;
}

OSErr UnicodeNameGetHFSName(const std::string& unicodeName, std::uint32_t textEncodingHint, bool isVolumeName,
                            std::string* hfsName) {
  if (hfsName == nullptr) return paramErr;
  if (!knownEncoding(textEncodingHint)) return paramErr;
  std::string encoded;
  if (!MacRomanFromUTF8(unicodeName, &encoded)) return paramErr;
  // The limit counts Mac Roman bytes, not UTF-8 ones. Thirty-one precomposed "é" take 62 bytes in
  // UTF-8 but 31 here, and pass as a file name; as a volume name 28 of them are already too many.
  // The conversion goes into a local string, so hfsName is unchanged on any error.
  if (encoded.size() > (isVolumeName ? kHFSVolumeNameMax : kHFSNameMax)) return errFSNameTooLong;
  *hfsName = std::move(encoded);
  return noErr;
}

OSErr HFSNameGetUnicodeName(const std::string& hfsName, std::uint32_t textEncodingHint, std::string* unicodeName) {
  if (unicodeName == nullptr) return paramErr;
  // A name too long gives paramErr here, not errFSNameTooLong as in the other direction. There is
  // no volume flag, so the limit is 31 bytes for volume names as well.
  if (!knownEncoding(textEncodingHint) || hfsName.size() > kHFSNameMax) return paramErr;
  *unicodeName = UTF8FromMacRoman(hfsName);
  return noErr;
}

// Every file here has an id, its inode: creating one always finds it in place.
OSErr FSCreateFileIDRef(const FSRef* ref, std::uint64_t* fileID) {
  if (fileID == nullptr) return paramErr;
  bool isDirectory = false;
  // The id is written before the folder check, so fileID holds the folder's id even when the
  // answer is notAFileErr.
  if (const OSErr err = FSGetNodeID(ref, fileID, &isDirectory); err != noErr) return err;
  if (isDirectory) return notAFileErr;
  return fidExists;
}

// An item cannot be opened by its inode without privileges, so ids resolve only to the
// folders the file services know.
OSErr FSResolveFileIDRef(FSVolumeRefNum volume, std::uint64_t fileID, FSRef* ref) {
  if (ref == nullptr) return paramErr;
  std::string path;
  // Every failure to map the id becomes fnfErr, so a caller cannot tell an unknown volume from an
  // unknown id.
  if (FSPathForDirectoryID(volume, fileID, &path) != noErr) return fnfErr;
  return FSPathMakeRef(path.c_str(), ref, nullptr);
}

std::unique_ptr<std::uint8_t[]> GetTempBuffer(std::size_t buffReqSize, std::size_t* buffActSize) {
  if (buffActSize != nullptr) *buffActSize = 0;
  // Rounds down to whole blocks, with one block as the least: 10000 becomes 8192, and 100 or 0
  // becomes 4096. Only requests below one block are rounded up.
  std::size_t size = std::max(kTempBlock, buffReqSize / kTempBlock * kTempBlock);
  std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[size]);
  if (!buffer && size > kTempBlock) {
    // Halve down to what the heap gives, leaving room for the rest of the process.
    for (size /= 2; !buffer && size >= kTempBlock; size /= 2) {
      const std::size_t withReserve = size + kTempReserve;
      std::unique_ptr<std::uint8_t[]> probe(new (std::nothrow) std::uint8_t[withReserve]);
      if (!probe) continue;
      // The probe has to be freed before the real allocation, or the two together would need about
      // twice the memory that was just shown to be available.
      probe.reset();
      // Halving can leave a broken block: 12288 becomes 6144, which is rounded down to 4096 to
      // keep the size a multiple of the block.
      size = size / kTempBlock * kTempBlock;
      buffer.reset(new (std::nothrow) std::uint8_t[size]);
      // Leaving with break skips the halving in the loop header, so size still matches the buffer
      // when it is reported below.
      if (buffer) break;
    }
  }
  if (buffer && buffActSize != nullptr) *buffActSize = size;
  return buffer;
}

OSErr FSSetDefault(const FSRef* newDefault, FSRef* oldDefault) {
  if (newDefault == nullptr || oldDefault == nullptr) return paramErr;
  bool isDirectory = false;
  FSRef checked;
  // The target is resolved into its own reference before oldDefault is written, so one FSRef may
  // serve as both arguments.
  if (const OSErr err = FSPathMakeRef(newDefault->path.c_str(), &checked, &isDirectory); err != noErr) return err;
  if (!isDirectory) return dirNFErr;
  // The current folder must be recorded before the change, since "." means the new folder
  // afterwards. It is already stored if chdir then fails.
  if (const OSErr err = FSPathMakeRef(".", oldDefault, nullptr); err != noErr) return err;
  if (::chdir(checked.path.c_str()) != 0) return errno == EACCES ? permErr : dirNFErr;
  return noErr;
}

OSErr FSRestoreDefault(const FSRef* oldDefault) {
  // An empty path marks a reference that was never filled in, for example when no FSSetDefault
  // succeeded in recording a folder.
  if (oldDefault == nullptr || oldDefault->path.empty()) return paramErr;
  bool isDirectory = false;
  FSRef checked;
  if (const OSErr err = FSPathMakeRef(oldDefault->path.c_str(), &checked, &isDirectory); err != noErr) return err;
  if (!isDirectory) return dirNFErr;
  // The same mapping as in FSSetDefault: a folder that may not be entered gives permErr, and any
  // other cause gives dirNFErr.
  if (::chdir(checked.path.c_str()) != 0) return errno == EACCES ? permErr : dirNFErr;
  return noErr;
}

// --- access rights, owners and server calls -------------------------------------------

OSErr FSGetDirAccess(const FSRef* ref, std::uint32_t* ownerID, std::uint32_t* groupID, std::uint32_t* accessRights) {
  FSCatalogInfo info;
  if (const OSErr err = FSGetCatalogInfo(ref, kFSCatInfoNodeFlags | kFSCatInfoPermissions, &info, nullptr, nullptr,
                                         nullptr); err != noErr)
    return err;
  if ((info.nodeFlags & kFSNodeIsDirectoryMask) == 0) return dirNFErr;
  if (ownerID != nullptr) *ownerID = info.permissions[0];
  if (groupID != nullptr) *groupID = info.permissions[1];
  // Keeps the low twelve mode bits, the rights plus the set-id and sticky bits: a mode of 040755
  // is reported as 0755.
  if (accessRights != nullptr) *accessRights = info.permissions[2] & 07777;
  return noErr;
}

OSErr FSSetDirAccess(const FSRef* ref, std::uint32_t ownerID, std::uint32_t groupID, std::uint32_t accessRights) {
  FSCatalogInfo info;
  // Reads the current permissions before changing them, because the whole array is written back:
  // its fourth entry and the mode bits above 0777 return as they were.
  if (const OSErr err = FSGetCatalogInfo(ref, kFSCatInfoNodeFlags | kFSCatInfoPermissions, &info, nullptr, nullptr,
                                         nullptr); err != noErr)
    return err;
  if ((info.nodeFlags & kFSNodeIsDirectoryMask) == 0) return dirNFErr;
  info.permissions[0] = ownerID;
  info.permissions[1] = groupID;
  // Only the read, write and search bits of owner, group and others are rights.
  info.permissions[2] = (info.permissions[2] & ~std::uint32_t(0777)) | (accessRights & kDirAccessMask & 0777);
  return FSSetCatalogInfo(ref, kFSCatInfoPermissions, &info);
}

OSErr FSMapID(FSVolumeRefNum, std::uint32_t ugID, std::uint8_t objType, std::string* name) {
  if (name == nullptr) return paramErr;
  if (objType == kOwnerID2Name) {
    // The lookup returns a pointer to storage that later calls may overwrite, so the name is
    // copied into the caller's string at once. An id with no entry and a lookup that fails both
    // end in fnfErr.
    if (const passwd* user = ::getpwuid(static_cast<uid_t>(ugID))) {
      *name = user->pw_name;
      return noErr;
    }
    return fnfErr;
  }
  if (objType == kGroupID2Name) {
    if (const group* g = ::getgrgid(static_cast<gid_t>(ugID))) {
      *name = g->gr_name;
      return noErr;
    }
    return fnfErr;
  }
  return paramErr;
}

// The reverse of FSMapID with the same result codes; ugID is written only when an entry was found.
OSErr FSMapName(FSVolumeRefNum, const std::string& name, std::uint8_t objType, std::uint32_t* ugID) {
  if (ugID == nullptr) return paramErr;
  if (objType == kOwnerID2Name) {
    if (const passwd* user = ::getpwnam(name.c_str())) {
      *ugID = user->pw_uid;
      return noErr;
    }
    return fnfErr;
  }
  if (objType == kGroupID2Name) {
    if (const group* g = ::getgrnam(name.c_str())) {
      *ugID = g->gr_gid;
      return noErr;
    }
    return fnfErr;
  }
  return paramErr;
}

// No volume here offers server copies or server move-and-rename (the volume attributes
// say so), which the callers are told with -50.
OSErr FSCopyFile(const FSRef* sourceRef, const FSRef* destDirectory, const std::string*, FSRef*) {
  if (sourceRef == nullptr || destDirectory == nullptr) return paramErr;
  return paramErr;
}

OSErr FSMoveRename(const FSRef* ref, const FSRef* destDirectory, const std::string*, FSRef*) {
  if (ref == nullptr || destDirectory == nullptr) return paramErr;
  // Different devices are reported as such before the general refusal, so a caller that gets
  // diffVolErr knows a move within one volume is out of the question. With equal devices the
  // answer is paramErr, and FSMoveRenameObjectUnicode is the call that does the work.
  if (ref->device != destDirectory->device) return diffVolErr;
  return paramErr;
}
