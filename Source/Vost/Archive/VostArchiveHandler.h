#pragma once
// The document format: a 32-byte header, then a tree of object records whose bodies are
// tagged big-endian values. Shared objects are written once and referred to afterwards by
// instance id, so graphs with shared and back-pointing objects survive a save and a load.
//
// Writing keeps a sticky error: after the first failed write nothing more is written and
// the top-level call reports the failure. Reading is strict: every tag is compared, and a
// short read, an unknown class, an id that was never given, or a count or length beyond
// the bytes that remain ends the whole read with a null root and a reason.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Platform/Movie/QTAtomContainer.h"
#include "Source/Vost/Archive/VostArchivable.h"
#include "Source/Vost/Archive/VostObjCArchivable.h"

// A time position or duration in audio sample frames.
using VostTime = int64_t;

struct VostArchPoint {
  float x = 0.0f;
  float y = 0.0f;
  bool operator==(const VostArchPoint&) const = default;
};

struct VostArchRect {
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
  bool operator==(const VostArchRect&) const = default;
};

// The timeline geometry as the archive stores it (the interface layer's MIPoint, MISize
// and MIRect convert to and from these).
struct VostArchMIPoint {
  VostTime time = 0;
  int32_t vpos = 0;
  bool operator==(const VostArchMIPoint&) const = default;
};

struct VostArchMISize {
  VostTime duration = 0;
  int32_t height = 0;
  bool operator==(const VostArchMISize&) const = default;
};

struct VostArchMIRect {
  VostArchMIPoint origin;
  VostArchMISize size;
  bool operator==(const VostArchMIRect&) const = default;
};

enum class VostArchiveTag : uint32_t {
  kSInt32 = 1973,
  kUInt32 = 1974,
  kRawData = 1975,
  kCPPObject = 1976,
  kObjCObject = 1977,
  kSInt64 = 1978,
  kBool = 1979,
  kBOOL = 1980,
  kVostTime = 1981,
  kFloat = 1982,
  kNSRect = 1983,
  kNSPoint = 1984,
  kMISize = 1986,
  kMIPoint = 1987,
  kMIRect = 1988,
};

inline constexpr uint32_t kGeneralVostArchiveSig = 0x564B515A;  // 'VKQZ'
inline constexpr uint32_t kGeneralVostArchiveVer = 0x00010000;
inline constexpr uint32_t kVostCPPNullMarker = 0xFFFFFFFE;
inline constexpr uint32_t kVostObjCNullMarker = 0xFFFFFFFF;
inline constexpr size_t kVostArchiveHeaderSize = 32;
// Instance ids of each kind lie in [0, kVostArchiveMaxObjects).
inline constexpr long kVostArchiveMaxObjects = 1048576;
// Records (and atom levels) nested deeper than this end a read: a crafted file must not
// be able to exhaust the stack.
inline constexpr int kVostArchiveMaxNesting = 512;

// Results of the top-level writes.
inline constexpr int kVostArchiveWriteOK = 0;
inline constexpr int kVostArchiveCannotCreateFile = 1;
inline constexpr int kVostArchiveCannotWriteHeader = 2;
inline constexpr int kVostArchiveWriteFailed = 3;
// Result of the header check when the header is refused (0 when accepted).
inline constexpr int kVostArchiveHeaderRefused = 4;

// Thrown by the value and record readers when the bytes do not hold what is asked for;
// the top-level reads catch it and return a null root.
class VostArchiveReadError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class VostArchiveHandler {
public:
  VostArchiveHandler();
  VostArchiveHandler(const VostArchiveHandler&) = delete;
  VostArchiveHandler& operator=(const VostArchiveHandler&) = delete;
  virtual ~VostArchiveHandler();

  virtual unsigned long GetOurSig() const = 0;
  virtual unsigned long GetMaxVer() const = 0;
  virtual unsigned long GetMinVer() const = 0;
  // The byte sink and source: n items of size bytes; true when all were transferred.
  virtual bool WriteInFile(const void* buf, unsigned long size, unsigned long n);
  virtual bool ReadFromFile(void* buf, unsigned long size, unsigned long n);
  virtual const char* GetNameFromClassID(unsigned long id) const = 0;
  // 0 when the class has no id.
  virtual unsigned long GetCPPClassID(const VostArchivable* object);
  virtual unsigned long GetObjCClassID(const VostObjCArchivable* object);
  // Null for an id without a registered class. A created Cocoa-side object is held by the
  // handler until the top-level read ends (or the handler goes): retain what you keep.
  virtual VostArchivable* CreateCPPObject(unsigned long id);
  virtual VostObjCArchivable* CreateObjCObject(unsigned long id);

  // Top-level writes: 0, or one of the kVostArchive... failure codes. The file appears at
  // `path` only when everything was written and flushed to disk; a failed write leaves an
  // earlier file at `path` as it was. `pre` takes Cocoa id 0 without being written.
  int WriteArchiveWithObjCHead(const char* path, const VostObjCArchivable* root,
                               const VostObjCArchivable* pre = nullptr);
  int WriteArchiveWithCPPHead(const char* path, const VostArchivable* root);
  // Top-level reads: the root, or null with GetFailureReason() telling why. `pre` stands
  // at Cocoa id 0. The engine root and everything made with it belong to the caller.
  // With a class name, a root of another class is refused.
  VostObjCPtr<VostObjCArchivable> ReadArchiveWithObjCHead(const char* path,
                                                          VostObjCArchivable* pre = nullptr,
                                                          const char* rootClassName = nullptr);
  VostArchivable* ReadArchiveWithCPPHead(const char* path);
  // The engine root as a T; a root of another class is deleted and refused.
  template <class T>
  std::unique_ptr<T> ReadArchiveWithCPPHeadOf(const char* path) {
    std::unique_ptr<VostArchivable> root(ReadArchiveWithCPPHead(path));
    if (root != nullptr && dynamic_cast<T*>(root.get()) == nullptr) {
      fFailure = "the archive's root is a " + GetCPPObjectClassName(root.get());
      return nullptr;
    }
    return std::unique_ptr<T>(static_cast<T*>(root.release()));
  }

  // The version in the header of the archive being (or last) read; 0 before any read.
  unsigned long GetFileVer() const { return fFileVersion; }
  // 2 idle, 0 writing, 1 reading.
  int GetMode() const { return fMode; }
  // Why the last top-level call failed; empty after a success.
  const std::string& GetFailureReason() const { return fFailure; }
  bool HasWriteFailed() const { return fWriteFailed; }
  bool HasReadFailed() const { return fReadFailed; }
  // The last top-level read was stopped by the user (asked for a file, they chose none):
  // it failed, though nothing is wrong with the archive.
  bool WasReadCancelled() const { return fReadCancelled; }

  // The package folder of the archive: on reading, the folder of the archive file, used by
  // the archive constructors that find files beside the archive; on writing, the folder of
  // the document being written. Paths of files inside it are stored relative to it.
  const std::string& GetFolderPath() const { return fFolderPath; }
  void SetFolderPath(std::string folder) { fFolderPath = std::move(folder); }

  // For a write of a document's copy: a path that is `from` or lies in it is written as the
  // same path under `to`, so that the copy names its own files rather than the original's.
  // Writers of paths pass them through WrittenPath(): a path inside the folder is written
  // relative to it, any other after the moves.
  void AddWrittenFolderMove(std::string from, std::string to);
  std::string WrittenPath(const std::string& path) const;
  // For a write of a document's copy: a file of the document the copy leaves out. A writer
  // asks IsWrittenLeftOut() of the file an entry names (compared by identity, so however
  // its path is spelt): an entry that names such a file is written as blank, so that the
  // copy's archive names only files the copy holds. A path where no file is any more (the
  // package was removed while open) is compared as it is spelt.
  void AddWrittenLeftOutFile(const std::string& path);
  bool IsWrittenLeftOut(const std::string& path) const;
  // The document's media files the objects written use, noted by their writers: the chunk
  // file entries of sound chunks (by index) and the movie references of video pieces. What
  // only an undo or redo record holds is never written, so it is not among them; a copy of
  // the document holds only these. Cleared as a write begins, kept after it.
  void NoteWrittenChunkFileUse(long index);
  void NoteWrittenFileRefUse(const VostArchivable* ref);
  const std::set<long>& GetWrittenChunkFileUses() const { return fWrittenChunkFileUses; }
  const std::set<const VostArchivable*>& GetWrittenFileRefUses() const { return fWrittenFileRefUses; }
  // Readers of paths pass them through ReadPath(): the file the stored path names for a
  // document read from the folder (VostOpenedPathInPackage); as stored without a folder.
  std::string ReadPath(const std::string& stored) const;
  // The folders an archive written before package files were stored relative was saved in,
  // as its readers find them (VostOldPackageFolderOfLink): ReadPath then names the package's
  // file for a path below them. Forgotten at the next top-level call.
  void AddOldPackageFolder(const std::string& folder);
  const std::vector<std::string>& GetOldPackageFolders() const { return fOldPackageFolders; }

  // Each writer writes its tag, then the payload; false once anything failed. Values out
  // of the range of the stored width are refused.
  bool WriteSInt32(const long& value);
  bool WriteUInt32(const unsigned long& value);
  bool WriteSInt64(const long long& value);
  bool WriteBool(const bool& value);
  bool WriteBOOL(const signed char& value);
  bool WriteFloat(const float& value);
  bool WriteVostTime(const VostTime& value);
  bool WriteNSRect(const VostArchRect& value);
  bool WriteNSPoint(const VostArchPoint& value);
  bool WriteMISize(const VostArchMISize& value);
  bool WriteMIPoint(const VostArchMIPoint& value);
  bool WriteMIRect(const VostArchMIRect& value);
  bool WriteRawData(const void* data, unsigned long size);
  // A text field of a fixed size, as raw data: at most fieldSize - 1 bytes of the text,
  // cut on a UTF-8 character boundary, then zeros up to the field size.
  bool WriteFixedText(const std::string& text, unsigned long fieldSize);
  // Objects are told apart by address: everything written must stay alive until the
  // top-level write ends, or a later object at the same address would be written as a
  // reference to it.
  bool WriteCPPObject(const VostArchivable* object);
  bool WriteObjCObject(const VostObjCArchivable* object);
  bool WriteQTAtomContainer(QTAtomContainer container);

  // Each reader checks its tag and returns the payload; they throw VostArchiveReadError.
  long ReadSInt32();
  unsigned long ReadUInt32();
  long long ReadSInt64();
  bool ReadBool();
  signed char ReadBOOL();
  float ReadFloat();
  VostTime ReadVostTime();
  VostArchRect ReadNSRect();
  VostArchPoint ReadNSPoint();
  VostArchMISize ReadMISize();
  VostArchMIPoint ReadMIPoint();
  VostArchMIRect ReadMIRect();
  void ReadRawData(void* data, unsigned long size);
  // The text of such a field: up to its first zero byte, and never its last byte.
  std::string ReadFixedText(unsigned long fieldSize);
  // Objects made by a read belong to the handler until the top-level read succeeds (then
  // to the root's graph), so an archive constructor never deletes one itself: an object
  // read only to be dropped goes through DeleteReadObject.
  VostArchivable* ReadCPPObject();
  void DeleteReadObject(VostArchivable* object);
  // For an owner that deletes objects the read made before the read ends (it deletes them
  // itself, after this): a later record that refers to one ends the read instead of
  // reaching freed memory, and an abandoned read does not delete them again.
  void ForgetReadObjects(const std::vector<const VostArchivable*>& objects);
  // An object whose archive constructor completes may take over the objects made since it
  // began (ReadObjectsMark), which its destructor deletes like any it made itself; the
  // handler then deletes only that object if the read is abandoned later.
  size_t ReadObjectsMark() const { return fMadeCPPObjects.size(); }
  void HandOverReadObjects(size_t mark);
  // With a class name, an object that is not of that class ends the read.
  VostObjCArchivable* ReadObjCObject(const char* className = nullptr);
  // Adds the atoms to `container` only when the whole container was read. Outside a
  // top-level read a malformed container answers false and leaves `container` as it was.
  bool ReadQTAtomContainer(QTAtomContainer container);

  // For readers of counts and lengths: ends the read unless `count` items of at least
  // `bytesPerItem` bytes each can still follow.
  void CheckCountFitsRemaining(long count, unsigned long bytesPerItem);
  [[noreturn]] void FailRead(const std::string& reason);
  // FailRead for a read the user stopped.
  [[noreturn]] void CancelRead(const std::string& reason);

  // Instance bookkeeping.
  long GetCPPInstanceID(const VostArchivable* object) const;
  long GetObjCInstanceID(const VostObjCArchivable* object) const;
  long AllocateCPPInstanceID(const VostArchivable* object);
  long AllocateObjCInstanceID(const VostObjCArchivable* object);
  void SetCPPObjForInstanceID(long id, VostArchivable* object);
  VostArchivable* GetCPPObjForInstanceID(long id) const;
  void SetObjCObjForInstanceID(long id, VostObjCArchivable* object);
  VostObjCArchivable* GetObjCObjForInstanceID(long id) const;
  void SetCurrentlyBeingBuiltObjectInstanceID(long id) { fBeingBuiltID = static_cast<int32_t>(id); }
  long GetCurrentlyBeingBuiltObjectInstanceID() const { return fBeingBuiltID; }

  static std::string GetCPPObjectClassName(const VostArchivable* object);
  static std::string GetObjCObjectClassName(const VostObjCArchivable* object);
  // A run-time type name with its leading decimal digits removed: the plain class name.
  static std::string PlainClassName(const char* typeName);
  // The longest start of the text of at most maxBytes bytes that ends on a character
  // boundary.
  static std::string CutUTF8(std::string_view text, size_t maxBytes);

  // 0 when the header is accepted, kVostArchiveHeaderRefused otherwise.
  int CheckHeader();
  bool WriteHeader();

protected:
  // Bytes the source can still give; the file source knows its size. A subclass that
  // replaces ReadFromFile replaces this too.
  virtual unsigned long long ReadBytesRemaining() const;
  // Where the top-level calls put and take their bytes: a file at `path`, written beside
  // it under a temporary name and renamed over it once complete. CommitSink(false)
  // discards what was written; it returns whether the archive is in place.
  virtual bool OpenSink(const char* path);
  virtual bool CommitSink(bool complete);
  virtual bool OpenSource(const char* path);
  virtual void CloseSource();
  // Hands a created Cocoa-side object to the handler, which releases it when the
  // top-level read ends (the object's creation reference).
  VostObjCArchivable* InitObjCObject(VostObjCArchivable* fresh);
  bool FailWrite(const std::string& reason);

private:
  class NestingGuard;

  void BeginTopLevel(int mode);
  void EndTopLevel();
  int WriteArchive(const char* path, bool (VostArchiveHandler::*writeRoot)(const void*),
                   const void* root, const VostObjCArchivable* pre);
  bool WriteObjCRoot(const void* root);
  bool WriteCPPRoot(const void* root);
  bool StartRead(const char* path);
  void AbandonReadObjects();
  void ReleaseCreatedObjCObjects();
  bool WriteTag(VostArchiveTag tag);
  bool WriteBytes(const void* data, size_t size);
  bool WriteBE32(uint32_t value);
  bool WriteBE64(uint64_t value);
  bool WriteTaggedSInt32(int32_t value);
  bool WriteTaggedUInt32(uint32_t value);
  void ReadBytes(void* data, size_t size);
  uint32_t ReadBE32();
  uint64_t ReadBE64();
  void ExpectTag(VostArchiveTag tag);
  long ReadNewInstanceID(const std::vector<void*>& table);
  void WriteQTAtomLevel(QTAtomContainer container, QTAtom parent);
  void ReadQTAtomLevel(QTAtomContainer container, QTAtom parent);

  std::string fFolderPath;
  std::vector<std::string> fOldPackageFolders;
  std::vector<std::pair<std::string, std::string>> fWrittenFolderMoves;
  // Device and inode of the files a copy leaves out.
  std::vector<std::pair<unsigned long long, unsigned long long>> fWrittenLeftOut;
  // The paths of files a copy leaves out that were no longer there to be identified.
  std::vector<std::string> fWrittenLeftOutPaths;
  std::set<long> fWrittenChunkFileUses;
  std::set<const VostArchivable*> fWrittenFileRefUses;
  int32_t fMode = 2;
  std::FILE* fFile = nullptr;
  // The stream's block, ours: the C library takes a size only together with a buffer.
  std::unique_ptr<char[]> fFileBlock;
  std::string fTempPath;
  std::string fTargetPath;
  unsigned long long fFileSize = 0;
  unsigned long long fFilePos = 0;
  std::vector<void*> fCPPTable;
  std::vector<void*> fObjCTable;
  std::unordered_map<const void*, int32_t> fCPPIDs;
  std::unordered_map<const void*, int32_t> fObjCIDs;
  int32_t fNbCPPIDs = 0;
  int32_t fNbObjCIDs = 0;
  int32_t fBeingBuiltID = 0;
  uint32_t fFileVersion = 0;
  int fNesting = 0;
  bool fWriteFailed = false;
  bool fReadFailed = false;
  bool fReadCancelled = false;
  std::string fFailure;
  // The engine objects a read has finished making, oldest first, and the Cocoa-side
  // objects it made (one reference each).
  std::vector<VostArchivable*> fMadeCPPObjects;
  std::vector<VostObjCArchivable*> fMadeObjCObjects;
};
