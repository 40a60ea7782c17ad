// File services over POSIX paths: file references, catalog and Finder information, forks
// and volumes. Finder information and the resource fork of an item live in an AppleDouble
// sidecar file ("._" + name) beside it, so they survive any Linux file system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using OSErr = std::int16_t;
using OSStatus = std::int32_t;
using OSType = std::uint32_t;
using FSIORefNum = std::int16_t;
using ResFileRefNum = std::int16_t;
using FSVolumeRefNum = std::int16_t;
using FSCatalogInfoBitmap = std::uint32_t;

// Result codes.
inline constexpr OSErr noErr = 0;
inline constexpr OSErr dirFulErr = -33;
inline constexpr OSErr dskFulErr = -34;
inline constexpr OSErr nsvErr = -35;
inline constexpr OSErr ioErr = -36;
inline constexpr OSErr bdNamErr = -37;
inline constexpr OSErr fnOpnErr = -38;
inline constexpr OSErr eofErr = -39;
inline constexpr OSErr posErr = -40;
inline constexpr OSErr tmfoErr = -42;
inline constexpr OSErr fnfErr = -43;
inline constexpr OSErr wPrErr = -44;
inline constexpr OSErr fLckdErr = -45;
inline constexpr OSErr vLckdErr = -46;
inline constexpr OSErr fBsyErr = -47;
inline constexpr OSErr dupFNErr = -48;
inline constexpr OSErr opWrErr = -49;
inline constexpr OSErr paramErr = -50;
inline constexpr OSErr rfNumErr = -51;
inline constexpr OSErr permErr = -54;
inline constexpr OSErr wrPermErr = -61;
inline constexpr OSErr memFullErr = -108;
inline constexpr OSErr nilHandleErr = -109;
inline constexpr OSErr dirNFErr = -120;
inline constexpr OSErr badMovErr = -122;
inline constexpr OSErr resNotFound = -192;
inline constexpr OSErr resFNotFound = -193;
inline constexpr OSErr addResFailed = -194;
inline constexpr OSErr rmvResFailed = -196;
inline constexpr OSErr mapReadErr = -199;
inline constexpr OSErr errFSBadFSRef = -1401;
inline constexpr OSErr errFSForkNotFound = -1409;
inline constexpr OSErr errFSNameTooLong = -1410;
inline constexpr OSErr errFSNotAFolder = -1407;
inline constexpr OSErr errFSNoMoreItems = -1417;
inline constexpr OSErr errFSForkExists = -1421;
inline constexpr OSErr fidExists = -1301;
inline constexpr OSErr notAFileErr = -1302;
inline constexpr OSErr diffVolErr = -1303;
inline constexpr OSErr afpAccessDenied = -5000;
inline constexpr OSErr afpIDExists = -5035;
inline constexpr OSErr afpRangeOverlap = -5021;
inline constexpr OSErr unimpErr = -4;

// Catalog information selectors.
inline constexpr FSCatalogInfoBitmap kFSCatInfoNone = 0x00000000;
inline constexpr FSCatalogInfoBitmap kFSCatInfoTextEncoding = 0x00000001;
inline constexpr FSCatalogInfoBitmap kFSCatInfoNodeFlags = 0x00000002;
inline constexpr FSCatalogInfoBitmap kFSCatInfoVolume = 0x00000004;
inline constexpr FSCatalogInfoBitmap kFSCatInfoParentDirID = 0x00000008;
inline constexpr FSCatalogInfoBitmap kFSCatInfoNodeID = 0x00000010;
inline constexpr FSCatalogInfoBitmap kFSCatInfoCreateDate = 0x00000020;
inline constexpr FSCatalogInfoBitmap kFSCatInfoContentMod = 0x00000040;
inline constexpr FSCatalogInfoBitmap kFSCatInfoAttrMod = 0x00000080;
inline constexpr FSCatalogInfoBitmap kFSCatInfoAccessDate = 0x00000100;
inline constexpr FSCatalogInfoBitmap kFSCatInfoBackupDate = 0x00000200;
inline constexpr FSCatalogInfoBitmap kFSCatInfoPermissions = 0x00000400;
inline constexpr FSCatalogInfoBitmap kFSCatInfoFinderInfo = 0x00000800;
inline constexpr FSCatalogInfoBitmap kFSCatInfoFinderXInfo = 0x00001000;
inline constexpr FSCatalogInfoBitmap kFSCatInfoValence = 0x00002000;
inline constexpr FSCatalogInfoBitmap kFSCatInfoDataSizes = 0x00004000;
inline constexpr FSCatalogInfoBitmap kFSCatInfoRsrcSizes = 0x00008000;
inline constexpr FSCatalogInfoBitmap kFSCatInfoGettableInfo = 0x0003FFFF;
inline constexpr FSCatalogInfoBitmap kFSCatInfoSettableInfo = 0x00001FE3;

// Node flags.
inline constexpr std::uint16_t kFSNodeLockedMask = 0x0001;
inline constexpr std::uint16_t kFSNodeIsDirectoryMask = 0x0010;

// Finder flags.
inline constexpr std::uint16_t kIsAlias = 0x8000;
inline constexpr std::uint16_t kIsInvisible = 0x4000;
inline constexpr std::uint16_t kNameLocked = 0x1000;
inline constexpr std::uint16_t kIsStationery = 0x0800;
inline constexpr std::uint16_t kHasCustomIcon = 0x0400;
inline constexpr std::uint16_t kHasBeenInited = 0x0100;

// Fork access.
inline constexpr std::int8_t fsRdPerm = 1;
inline constexpr std::int8_t fsWrPerm = 2;
inline constexpr std::int8_t fsRdWrPerm = 3;
inline constexpr std::uint16_t fsAtMark = 0;
inline constexpr std::uint16_t fsFromStart = 1;
inline constexpr std::uint16_t fsFromLEOF = 2;
inline constexpr std::uint16_t fsFromMark = 3;
inline constexpr std::uint16_t noCacheMask = 0x0020;

// Dates count seconds from 1904-01-01 00:00 UTC, in 48 bits, plus 1/65536 fractions.
struct UTCDateTime {
  std::uint16_t highSeconds = 0;
  std::uint32_t lowSeconds = 0;
  std::uint16_t fraction = 0;
  bool operator==(const UTCDateTime&) const = default;
};

struct Point {
  std::int16_t v = 0;
  std::int16_t h = 0;
};

// The first 16 bytes of a file's Finder information, in host byte order; on disk they are
// big-endian.
struct FileInfo {
  OSType fileType = 0;
  OSType fileCreator = 0;
  std::uint16_t finderFlags = 0;
  Point location;
  std::uint16_t reservedField = 0;
};
using FInfo = FileInfo;

// A reference to an existing item: its absolute path, with the inode and device it had when
// the reference was made. An all-zero reference (empty path) names nothing.
struct FSRef {
  std::string path;
  std::uint64_t nodeID = 0;
  std::uint64_t device = 0;
};

// The older form: a volume, a parent folder and a name; the item need not exist.
struct FSSpec {
  FSVolumeRefNum vRefNum = 0;
  std::uint64_t parID = 0;
  std::string name;
  std::string parentPath;
};

struct FSCatalogInfo {
  std::uint16_t nodeFlags = 0;
  FSVolumeRefNum volume = 0;
  std::uint64_t parentDirID = 0;
  std::uint64_t nodeID = 0;
  std::uint8_t sharingFlags = 0;
  std::uint8_t userPrivileges = 0;
  UTCDateTime createDate;
  UTCDateTime contentModDate;
  UTCDateTime attributeModDate;
  UTCDateTime accessDate;
  UTCDateTime backupDate;
  // owner id, group id, mode (with the node's type bits), special device
  std::uint32_t permissions[4] = {0, 0, 0, 0};
  std::uint8_t finderInfo[16] = {};
  std::uint8_t extFinderInfo[16] = {};
  std::uint64_t dataLogicalSize = 0;
  std::uint64_t dataPhysicalSize = 0;
  std::uint64_t rsrcLogicalSize = 0;
  std::uint64_t rsrcPhysicalSize = 0;
  std::uint32_t valence = 0;
  std::uint32_t textEncodingHint = 0;
};

// References.
OSErr FSPathMakeRef(const char* posixPath, FSRef* ref, bool* isDirectory);
OSErr FSRefMakePath(const FSRef* ref, std::string* posixPath);
// The classic form writes into a caller's buffer and answers -50 when the path with its
// terminating zero does not fit.
OSErr FSRefMakePath(const FSRef* ref, char* buffer, std::size_t bufferSize);
OSErr FSCompareFSRefs(const FSRef* ref1, const FSRef* ref2);
OSErr FSMakeFSRefUnicode(const FSRef* parentRef, const std::string& name, FSRef* newRef);
OSErr FSMakeFSSpec(FSVolumeRefNum vRefNum, std::uint64_t dirID, const std::string& name,
                   FSSpec* spec);
OSErr FSpMakeFSRef(const FSSpec* spec, FSRef* ref);

// Catalog information. `outName` is the item's name (UTF-8); `parentRef` is all-zero for
// the root folder.
OSErr FSGetCatalogInfo(const FSRef* ref, FSCatalogInfoBitmap whichInfo, FSCatalogInfo* catalogInfo,
                       std::string* outName, FSSpec* fsSpec, FSRef* parentRef);
// Sets the Finder information, the lock (the owner's write permission), owner, group and
// mode, and the content-modification and access dates. Creation, attribute-modification
// and backup dates have no settable counterpart here and are left as they are.
OSErr FSSetCatalogInfo(const FSRef* ref, FSCatalogInfoBitmap whichInfo,
                       const FSCatalogInfo* catalogInfo);
OSErr FSpGetFInfo(const FSSpec* spec, FInfo* finderInfo);
OSErr FSpSetFInfo(const FSSpec* spec, const FInfo* finderInfo);
void FileInfoFromBytes(const std::uint8_t bytes[16], FileInfo* info);
void FileInfoToBytes(const FileInfo& info, std::uint8_t bytes[16]);

// Creating, renaming, moving and deleting; the sidecar follows its item.
OSErr FSCreateFileUnicode(const FSRef* parentRef, const std::string& name,
                          FSCatalogInfoBitmap whichInfo, const FSCatalogInfo* catalogInfo,
                          FSRef* newRef, FSSpec* newSpec);
OSErr FSCreateDirectoryUnicode(const FSRef* parentRef, const std::string& name,
                               FSCatalogInfoBitmap whichInfo, const FSCatalogInfo* catalogInfo,
                               FSRef* newRef, FSSpec* newSpec, std::uint64_t* newDirID);
OSErr FSDeleteObject(const FSRef* ref);
OSErr FSRenameUnicode(const FSRef* ref, const std::string& name, FSRef* newRef);
OSErr FSMoveObject(const FSRef* ref, const FSRef* destDirectory, FSRef* newRef);
OSErr FSExchangeObjects(const FSRef* ref, const FSRef* destRef);

// Folder listing, in name order, without sidecar files.
OSErr FSListDirectory(const FSRef* container, std::vector<std::string>* names);

// Forks. The data fork is the file itself; the resource fork is kept in the sidecar.
OSErr FSGetDataForkName(std::string* dataForkName);
OSErr FSGetResourceForkName(std::string* resourceForkName);
OSErr FSCreateFork(const FSRef* ref, const std::string& forkName);
OSErr FSDeleteFork(const FSRef* ref, const std::string& forkName);
OSErr FSIterateForks(const FSRef* ref, std::uint32_t* forkIterator, std::string* forkName,
                     std::int64_t* forkSize, std::uint64_t* forkPhysicalSize);
OSErr FSOpenFork(const FSRef* ref, const std::string& forkName, std::int8_t permissions,
                 FSIORefNum* forkRefNum);
OSErr FSReadFork(FSIORefNum forkRefNum, std::uint16_t positionMode, std::int64_t positionOffset,
                 std::uint32_t requestCount, void* buffer, std::uint32_t* actualCount);
OSErr FSWriteFork(FSIORefNum forkRefNum, std::uint16_t positionMode, std::int64_t positionOffset,
                  std::uint32_t requestCount, const void* buffer, std::uint32_t* actualCount);
OSErr FSGetForkPosition(FSIORefNum forkRefNum, std::int64_t* position);
OSErr FSSetForkPosition(FSIORefNum forkRefNum, std::uint16_t positionMode,
                        std::int64_t positionOffset);
OSErr FSGetForkSize(FSIORefNum forkRefNum, std::int64_t* forkSize);
OSErr FSSetForkSize(FSIORefNum forkRefNum, std::uint16_t positionMode, std::int64_t positionOffset);
OSErr FSFlushFork(FSIORefNum forkRefNum);
OSErr FSCloseFork(FSIORefNum forkRefNum);
OSErr FSLockForkRange(FSIORefNum forkRefNum, std::uint64_t start, std::uint64_t length, bool lock);
// The reference of the item behind an open fork.
OSErr FSGetForkCBInfo(FSIORefNum forkRefNum, FSRef* ref, bool* isResourceFork);

// Volumes. Volume reference numbers are small negative numbers handed out per device.
struct FSVolumeInfo {
  UTCDateTime createDate;
  std::uint32_t blockSize = 0;
  std::uint64_t totalBlocks = 0;
  std::uint64_t freeBlocks = 0;
  std::uint64_t totalBytes = 0;
  std::uint64_t freeBytes = 0;
  std::uint16_t flags = 0;
  std::uint16_t signature = 0;
  std::uint16_t filesystemID = 0;
};
inline constexpr std::uint16_t kFSVolFlagHardwareLockedMask = 0x0080;
inline constexpr std::uint16_t kFSVolFlagSoftwareLockedMask = 0x8000;

// `volumeIndex` 0 asks by `volume`; 1, 2, ... walk the mounted volumes until nsvErr.
OSErr FSGetVolumeInfo(FSVolumeRefNum volume, std::size_t volumeIndex, FSVolumeRefNum* actualVolume,
                      FSVolumeInfo* info, std::string* volumeName, FSRef* rootDirectory);
FSVolumeRefNum FSVolumeRefNumForDevice(std::uint64_t device);

UTCDateTime GetUTCDateTimeNow();
OSErr GetUTCDateTime(UTCDateTime* dateTime);
// Whole-second changes only; the fraction is kept when the file system can hold it.
UTCDateTime UTCDateTimeFromUnix(std::int64_t seconds, std::int64_t nanoseconds);
void UTCDateTimeToUnix(const UTCDateTime& date, std::int64_t* seconds, std::int64_t* nanoseconds);

// Change notification has no listener on this platform; kept so callers read as written.
inline constexpr std::uint32_t kFNDirectoryModifiedMessage = 1;
OSStatus FNNotify(const FSRef* ref, std::uint32_t message, std::uint32_t flags);

// The folder with this node id on this volume, for the calls that name items by volume,
// folder id and name. Known are the volume roots and every folder a reference was made for.
OSErr FSPathForDirectoryID(FSVolumeRefNum volume, std::uint64_t dirID, std::string* path);

// The path of the sidecar that holds an item's Finder information and resource fork.
std::string FSSidecarPathForPath(const std::string& path);
bool FSIsSidecarName(const std::string& name);
