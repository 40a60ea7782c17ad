// Helpers over the file services. Each answers a result code (0 for no error) and writes
// its results through pointer arguments; -50 (paramErr) when a required output is null.
#pragma once

#include "Platform/Files/FileManager.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using FinderInfoBytes = std::array<std::uint8_t, 16>;

// Finder information and dates.
OSErr FSChangeCreatorType(const FSRef* ref, std::uint32_t creator, std::uint32_t type);
OSErr FSBumpDate(const FSRef* ref);
OSErr FSChangeFinderFlags(const FSRef* ref, bool setBits, std::uint16_t flagBits);
OSErr FSGetFinderInfo(const FSRef* ref, FinderInfoBytes* info, FinderInfoBytes* extendedInfo,
                      bool* isDirectory);
OSErr FSSetFinderInfo(const FSRef* ref, const FinderInfoBytes* info,
                      const FinderInfoBytes* extendedInfo);
OSErr FSSetInvisible(const FSRef* ref);
OSErr FSClearInvisible(const FSRef* ref);
OSErr FSSetNameLocked(const FSRef* ref);
OSErr FSClearNameLocked(const FSRef* ref);
OSErr FSSetIsStationery(const FSRef* ref);
OSErr FSClearIsStationery(const FSRef* ref);
OSErr FSSetHasCustomIcon(const FSRef* ref);
OSErr FSClearHasCustomIcon(const FSRef* ref);
OSErr FSClearHasBeenInited(const FSRef* ref);
OSErr FSCopyFileMgrAttributes(const FSRef* sourceRef, const FSRef* destinationRef, bool copyLockBit);

// Forks.
OSErr FSCopyFork(FSIORefNum sourceRefNum, FSIORefNum destinationRefNum, void* copyBufferPtr,
                 std::size_t copyBufferSize);
OSErr FSGetForkSizes(const FSRef* ref, std::uint64_t* dataLogicalSize,
                     std::uint64_t* rsrcLogicalSize);
OSErr FSGetTotalForkSizes(const FSRef* ref, std::uint64_t* totalLogicalSize,
                          std::uint64_t* totalPhysicalSize, std::uint32_t* forkCount);
OSErr FSLockRange(FSIORefNum refNum, std::uint32_t rangeLength, std::uint64_t rangeStart);
OSErr FSUnlockRange(FSIORefNum refNum, std::uint32_t rangeLength, std::uint64_t rangeStart);
OSErr FileRefNumGetFSRef(FSIORefNum refNum, FSRef* ref);

// Volumes.
struct GetVolParmsInfoBuffer {
  // FSGetVolParms reports version 3. Test for a value above 2 before reading vMExtendedAttributes,
  // as FSExchangeObjectsCompat does.
  std::int16_t vMVersion = 0;
  std::int32_t vMAttrib = 0;
  std::int32_t vMServerAdr = 0;
  std::int32_t vMVolumeGrade = 0;
  std::int16_t vMForeignPrivID = 0;
  // Tested against bSupportsFSExchangeObjects. FSGetVolParms leaves it 0, which sends
  // FSExchangeObjectsCompat down its rename-and-move path.
  std::int32_t vMExtendedAttributes = 0;
};
inline constexpr std::int32_t bHasCopyFile = 0x4000;
inline constexpr std::int32_t bHasMoveRename = 0x2000;
inline constexpr std::int32_t bSupportsFSExchangeObjects = 0x08;

// Copies no more than bufferSize bytes and reports the number copied, so a short buffer gets the
// leading part of the record and no error. Both pointers are required.
OSErr FSGetVolParms(FSVolumeRefNum volume, std::uint32_t bufferSize, GetVolParmsInfoBuffer* volParmsInfo,
                    std::uint32_t* actualInfoSize);
OSErr FSGetVRefNum(const FSRef* ref, FSVolumeRefNum* vRefNum);
// Each output may be null when the caller has no use for it; with both byte counts null the sizes
// are not asked for at all.
OSErr FSGetVInfo(FSVolumeRefNum volume, std::string* volumeName, std::uint64_t* freeBytes,
                 std::uint64_t* totalBytes);
OSErr FSGetVolFileSystemID(FSVolumeRefNum volume, std::uint16_t* fileSystemID,
                           std::uint16_t* signature);
// Replaces the contents of volumeRefs with the root folder of each mounted volume. On an error the
// list is left empty and the count 0.
OSErr FSGetMountedVolumes(std::vector<FSRef>* volumeRefs, std::size_t* numVolumes);
// Answers noErr when no lock stands in the way, otherwise a code that tells a locked item, a
// hardware-locked volume and a software-locked volume apart.
OSErr FSCheckLock(const FSRef* ref);
OSErr FSGetVolMountInfoSize(FSVolumeRefNum volume, std::uint16_t* size);
OSErr FSGetVolMountInfo(FSVolumeRefNum volume, void* volMountInfo);
OSErr FSVolumeMount(const void* volMountInfo, FSVolumeRefNum* volume);

// References, names and ids.
OSErr FSRefMakeFSSpec(const FSRef* ref, FSSpec* spec);
// An empty name yields the folder dirID itself; otherwise the item of that name inside it.
OSErr FSMakeFSRef(FSVolumeRefNum volume, std::uint64_t dirID, const std::string& name, FSRef* ref);
OSErr FSMakePath(FSVolumeRefNum volume, std::uint64_t dirID, const std::string& name,
                 std::string* path);
OSErr FSPathMakeFSSpec(const char* path, FSSpec* spec, bool* isDirectory);
bool FSRefValid(const FSRef* ref);
// The root "/" has no parent: the call still succeeds, and parentRef comes back as a default
// FSRef.
OSErr FSGetParentRef(const FSRef* ref, FSRef* parentRef);
OSErr FSGetFileDirName(const FSRef* ref, std::string* outName);
// Either output may be null, which lets a caller ask just whether the item is a folder.
OSErr FSGetNodeID(const FSRef* ref, std::uint64_t* nodeID, bool* isDirectory);
OSErr FSGetUserPrivilegesPermissions(const FSRef* ref, std::uint8_t* userPrivileges,
                                     std::uint32_t permissions[4]);

// Text encodings an HFS name can be in; kTextEncodingUnknown picks the system's (Mac Roman).
inline constexpr std::uint32_t kTextEncodingMacRoman = 0;
// Both encoding constants lead to the same Mac Roman conversion; any other hint is refused with
// paramErr.
inline constexpr std::uint32_t kTextEncodingUnknown = 0xFFFF;
// The HFS name is the bytes of a length-prefixed name without its length byte: at most 31
// bytes, 27 for a volume name.
OSErr UnicodeNameGetHFSName(const std::string& unicodeName, std::uint32_t textEncodingHint,
                            bool isVolumeName, std::string* hfsName);
OSErr HFSNameGetUnicodeName(const std::string& hfsName, std::uint32_t textEncodingHint,
                            std::string* unicodeName);

// Moving, deleting and walking.
OSErr FSMoveRenameObjectUnicode(const FSRef* ref, const FSRef* destDirectory,
                                const std::string* newName, FSRef* newRef);
// Deletes what is inside the container but neither checks that it is a folder nor unlocks it.
// FSDeleteContainerContents does both first and is the entry point for a folder in an unknown
// state.
OSErr FSDeleteContainerLevel(const FSRef* container);
OSErr FSDeleteContainerContents(const FSRef* container);
// Empties the folder and then deletes it. A failure midway leaves the items already deleted gone
// and the folder in place.
OSErr FSDeleteContainer(const FSRef* container);

// Answers true to stop the walk.
using IterateContainerFilterProcPtr = bool (*)(bool containerChanged, std::uint32_t currentLevel,
                                               const FSCatalogInfo* catalogInfo, const FSRef* ref,
                                               const FSSpec* spec, const std::string* name,
                                               void* yourDataPtr);
// Visits the direct children and goes no deeper, whatever maxLevels holds.
OSErr FSIterateContainerLevel(const FSRef* container, std::uint32_t maxLevels,
                              FSCatalogInfoBitmap whichInfo, bool wantFSSpec, bool wantName,
                              IterateContainerFilterProcPtr iterateFilter, void* yourDataPtr);
// Direct children are level 1, and maxLevels 0 means no limit. The catalog info, spec and name
// handed to the filter live only for that one call, so the filter must copy what it wants to keep.
OSErr FSIterateContainer(const FSRef* container, std::uint32_t maxLevels,
                         FSCatalogInfoBitmap whichInfo, bool wantFSSpec, bool wantName,
                         IterateContainerFilterProcPtr iterateFilter, void* yourDataPtr);
// containerChanged may be null. It reports true when a listed name could no longer be turned into
// a reference; such names are missing from the result.
OSErr FSGetDirectoryItems(const FSRef* container, std::vector<FSRef>* refsHandle,
                          std::size_t* numRefs, bool* containerChanged);
// startSeed is both input and output: it is left at the value whose name was handed out. Pass the
// same variable again to resume the search from there. Either folder may be null to check just the
// other.
OSErr GenerateUniqueHFSUniStr(std::uint32_t* startSeed, const FSRef* dir1, const FSRef* dir2,
                              std::string* uniqueName);
OSErr FSExchangeObjectsCompat(const FSRef* sourceRef, const FSRef* destRef, FSRef* newSourceRef,
                              FSRef* newDestRef);

// Access rights, owners and server calls.
OSErr FSGetDirAccess(const FSRef* ref, std::uint32_t* ownerID, std::uint32_t* groupID,
                     std::uint32_t* accessRights);
OSErr FSSetDirAccess(const FSRef* ref, std::uint32_t ownerID, std::uint32_t groupID,
                     std::uint32_t accessRights);
inline constexpr std::uint8_t kOwnerID2Name = 1;
inline constexpr std::uint8_t kGroupID2Name = 2;
// The volume plays no part in the lookup: ids and names come from the system's user and group
// databases. An objType other than the two constants above gives paramErr.
OSErr FSMapID(FSVolumeRefNum volume, std::uint32_t ugID, std::uint8_t objType, std::string* name);
OSErr FSMapName(FSVolumeRefNum volume, const std::string& name, std::uint8_t objType,
                std::uint32_t* ugID);
OSErr FSCopyFile(const FSRef* sourceRef, const FSRef* destDirectory, const std::string* copyName,
                 FSRef* newRef);
OSErr FSMoveRename(const FSRef* ref, const FSRef* destDirectory, const std::string* newName,
                   FSRef* newRef);
OSErr FSResolveFileIDRef(FSVolumeRefNum volume, std::uint64_t fileID, FSRef* ref);
// Success is reported as fidExists, not noErr, with fileID filled in.
OSErr FSCreateFileIDRef(const FSRef* ref, std::uint64_t* fileID);

// Memory and the default folder.
std::unique_ptr<std::uint8_t[]> GetTempBuffer(std::size_t buffReqSize, std::size_t* buffActSize);
// Changes the working directory of the whole process, and stores the previous one in oldDefault
// for FSRestoreDefault.
OSErr FSSetDefault(const FSRef* newDefault, FSRef* oldDefault);
OSErr FSRestoreDefault(const FSRef* oldDefault);
