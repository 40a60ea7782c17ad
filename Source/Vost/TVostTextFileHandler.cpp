/*
 * Turns one text or RTF file on disk into one text clip appended to the caller's list.
 * CreateWSObjsFromFile drives the work: it settles the kind of file by extension or Finder type,
 * reads all its bytes, then either parses them as RTF or decodes them to UTF-8 with line feeds. A
 * failure at one of these stages returns an error before a clip exists, so the list is left as it
 * was. The handler holds no state between calls; the helpers work only on what they are passed.
 */
#include "Source/Vost/TVostTextFileHandler.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <memory>

#include "Platform/FourCharCode.h"
#include "Source/Vost/Archive/ZzArchPtrArray.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostMediaEngine.h"
#include "Source/Vost/TVostTextClip.h"
#include "Source/Vost/VostRTFReader.h"
#include "Source/Vost/_ME/MEApplicationServices.h"
#include "Zz/MIProgressBarDlgManager.h"
#include "Zz/ZzFileHelpers.h"
#include "Zz/ZzString.h"

namespace {

// These spellings feed only the list getters. Recognition upper-cases the path's extension first,
// so "rTf" is accepted although it is not listed here.
constexpr std::array<const char*, 6> kTextExtensions = {"rtf", "txt", "RTF", "TXT", "Rtf", "Txt"};
constexpr std::array<const char*, 3> kTextTypes = {"RTF ", "TEXT", "TXT "};

constexpr uint32_t kRTFType = MakeFourCharCode("RTF ");
constexpr uint32_t kTextType = MakeFourCharCode("TEXT");
constexpr uint32_t kTxtType = MakeFourCharCode("TXT ");

// Only the path's side is upper-cased, so the second argument must already be in capitals or
// nothing matches.
bool HasExtension(const ZzString* path, const char* upperCased) {
  return path != nullptr && VVostMediaFileHandler::UpperCaseExtension(path->getStdString()) == upperCased;
}

// The Finder type of the file; 0 when it cannot be read.
uint32_t FinderType(const ZzString* path) {
  if (path == nullptr) return 0;
  unsigned long creator = 0;
  unsigned long type = 0;
  if (ZzGetCreatorTypeFromPath(*path, &creator, &type) != noErr) return 0;
  return static_cast<uint32_t>(type);
}

// Without application services the duration is the default member value of a fresh
// MEApplicationPreferences, so a clip can be made even then.
double TextClipDuration() {
  const MEApplicationServices* services = TVostMediaEngine::ApplicationServices();
  return services != nullptr ? services->GetPreferences().textClipDefaultDuration
                             : MEApplicationPreferences{}.textClipDefaultDuration;
}

// Owns the descriptor and closes it on every return path of ReadFileBytes. Copying is deleted
// because two owners would close the same number twice.
class FileDescriptor {
public:
  explicit FileDescriptor(int fd) : fFD(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fFD >= 0) ::close(fFD);
  }
  int Get() const { return fFD; }

private:
  int fFD;
};

// A UTF-16 text after its byte order mark, unpaired surrogates read as U+FFFD.
std::string UTF8FromUTF16(std::string_view bytes, bool bigEndian) {
  std::string out;
  // A high surrogate waiting for its low half; 0 means none is waiting. The units D83D DE00 give
  // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
  char32_t high = 0;
  // Stops before a lone last byte, so an odd-sized file loses that byte instead of being read past
  // its end.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto first = static_cast<unsigned char>(bytes[i]);
    const auto second = static_cast<unsigned char>(bytes[i + 1]);
    const char32_t unit = bigEndian ? (first << 8 | second) : (second << 8 | first);
    if (unit >= 0xDC00 && unit <= 0xDFFF && high != 0) {
      VostAppendUTF8(out, 0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00));
      high = 0;
      continue;
    }
    // The waiting high surrogate was not followed by a low one. It is replaced before the present
    // unit is handled, which keeps the order of the text.
    if (high != 0) VostAppendUTF8(out, 0xFFFD);
    high = 0;
    if (unit >= 0xD800 && unit <= 0xDBFF)
      high = unit;
    else
      VostAppendUTF8(out, unit >= 0xDC00 && unit <= 0xDFFF ? 0xFFFD : unit);
  }
  if (high != 0) VostAppendUTF8(out, 0xFFFD);
  return out;
}

// CR LF becomes one line feed and a lone CR becomes one too: "a\r\nb\rc" gives "a\nb\nc". Line
// feeds already there pass through.
std::string WithLineFeeds(std::string text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      out.push_back(text[i]);
      continue;
    }
    out.push_back('\n');
    if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
  }
  return out;
}

}  // namespace

long TVostTextFileHandler::GetSupportedExtensionsCount() const { return static_cast<long>(kTextExtensions.size()); }

const char* TVostTextFileHandler::GetSupportedExtension(long index) const { return ListEntryAt(kTextExtensions, index); }

long TVostTextFileHandler::GetSupportedTypesCount() const { return static_cast<long>(kTextTypes.size()); }

const char* TVostTextFileHandler::GetSupportedType(long index) const { return ListEntryAt(kTextTypes, index); }

bool TVostTextFileHandler::CanHandleRTFFileByLookingAtExtension(const ZzString* path) const {
  return HasExtension(path, "RTF");
}

bool TVostTextFileHandler::CanHandleRTFFileByLookingAtType(const ZzString* path) const {
  return FinderType(path) == kRTFType;
}

bool TVostTextFileHandler::CanHandleTextFileByLookingAtExtension(const ZzString* path) const {
  return HasExtension(path, "TXT");
}

bool TVostTextFileHandler::CanHandleTextFileByLookingAtType(const ZzString* path) const {
  const uint32_t type = FinderType(path);
  return type == kTextType || type == kTxtType;
}

bool TVostTextFileHandler::CanHandleRTFFile(const ZzString* path) const {
  return CanHandleRTFFileByLookingAtExtension(path) || CanHandleRTFFileByLookingAtType(path);
}

bool TVostTextFileHandler::CanHandleTextFile(const ZzString* path) const {
  return CanHandleTextFileByLookingAtExtension(path) || CanHandleTextFileByLookingAtType(path);
}

bool TVostTextFileHandler::CanHandleFileByLookingAtExtension(const ZzString* path) const {
  return CanHandleTextFileByLookingAtExtension(path) || CanHandleRTFFileByLookingAtExtension(path);
}

bool TVostTextFileHandler::CanHandleFileByLookingAtType(const ZzString* path) const {
  return CanHandleTextFileByLookingAtType(path) || CanHandleRTFFileByLookingAtType(path);
}

std::optional<std::string> TVostTextFileHandler::ReadFileBytes(const std::string& path) {
  // Opened without waiting, so that a pipe without a writer is refused rather than waited on.
  const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  struct stat info {};
  // The check is made on the open descriptor, not on the path, so the file examined is the very
  // one read below.
  if (file.Get() < 0 || ::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  std::string bytes;
  // The size is only a hint for the allocation. The loop reads until read() answers 0, so a file
  // that grows or shrinks meanwhile is still read to its actual end.
  bytes.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(file.Get(), buffer, sizeof buffer);
    if (got == 0) return bytes;
    if (got < 0) {
      // A signal interrupted the read before any byte arrived; trying again loses nothing.
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
}

// The order of the tests matters: byte order marks come first, then the UTF-8 check, and code page
// 1252 last, because it takes the bytes one by one and so fits any input.
std::string TVostTextFileHandler::DecodePlainText(std::string_view bytes) {
  if (bytes.starts_with("\xFF\xFE")) return WithLineFeeds(UTF8FromUTF16(bytes.substr(2), false));
  if (bytes.starts_with("\xFE\xFF")) return WithLineFeeds(UTF8FromUTF16(bytes.substr(2), true));
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  if (ZzUTF16Length(bytes).has_value()) return WithLineFeeds(std::string(bytes));
  std::string text;
  // Half as much again leaves room for bytes above 0x7F, which take two or three bytes in UTF-8.
  text.reserve(bytes.size() + bytes.size() / 2);
  for (const char byte : bytes) VostAppendCodePageCharacter(text, static_cast<unsigned char>(byte), 1252);
  return WithLineFeeds(std::move(text));
}

VostErr TVostTextFileHandler::CreateWSObjsFromFile(TVostDoc* doc, ZzArchPtrArray* objects, const ZzString* path,
                                                   VostDataFileRef*, const TVostWSObjPos& pos,
                                                   MIProgressBarDlgManager* progress) const {
  TVostWSObjPos place = pos;
  if (progress != nullptr) progress->SetNbSubTasks(1);
  if (doc != nullptr) doc->RoundVostTimeToNearestVideoFrame(place.fStartTime);
  if (objects == nullptr || path == nullptr) return VostErr{kVostErrMediaHandlerCannotImport, 0};

  // RTF is asked first, so a file matching both kinds, such as a "TXT" extension with the Finder
  // type 'RTF ', goes the RTF way.
  const bool rtf = CanHandleRTFFile(path);
  if (!rtf && !CanHandleTextFile(path)) return VostErr{kVostErrNoSuitableMediaHandlerFound, 0};
  const std::optional<std::string> bytes = ReadFileBytes(path->getStdString());
  if (!bytes) return VostErr{kVostErrMediaHandlerCannotImport, 0};

  // An RTF file that holds plain text is read as the plain text it is.
  VostStyledText styled;
  std::string plain;
  if (rtf && VostLooksLikeRTF(*bytes))
    styled = VostReadRTF(*bytes);
  else
    plain = DecodePlainText(*bytes);
  // Covers an empty file as well as an RTF file that yields no text.
  if (styled.text.empty() && plain.empty()) return VostErr{kVostErrMediaHandlerCannotImport, 0};

  const std::string name = LastPathComponent(path->getStdString());
  // No return lies between here and LeaveSubTask, so the two calls stay paired.
  if (progress != nullptr) progress->EnterSubTask();
  std::unique_ptr<TVostTextClip> clip =
      styled.text.empty() ? std::make_unique<TVostTextClip>(plain, name.c_str(), doc, place, TextClipDuration())
                          : std::make_unique<TVostTextClip>(styled, name.c_str(), doc, place, TextClipDuration());
  // The list receives a bare pointer and the unique_ptr gives up its ownership here.
  objects->AddItem(clip.release());
  if (progress != nullptr) progress->LeaveSubTask();
  return VostErr{kVostOK, 0};
}
