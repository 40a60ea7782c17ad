#pragma once
// Engine error codes and the exception family thrown (by pointer) where a user action must
// be abandoned. The names of the error codes double as their message texts.

#include <cstdint>
#include <string>

// The error codes; each name is also the code's text in g_aszErrorStrings.
enum VostErrCode : int32_t {
  kVostOK = 0,
  kVostErrUnknown = 1,
  kVostErrResources = 2,
  kVostErrNYI = 3,
  kCoreAudioError = 4,
  kCoreAudioNoInputDeviceFound = 5,
  kCoreAudioDeviceNotUsingLinearPCMError = 6,
  kVostQuickTimeError = 7,
  kVostErrEmptyQTAudioTrack = 8,
  kVostCannotCreateFSSpecFromPath = 9,
  kVostQuickTimeErrorNoMedia = 10,
  kVostErrNoRecordingDevice = 11,
  kVostErrNoPCMRecordingDevice = 12,
  kVostErrNoPCMFloatingPointRecordingDevice = 13,
  kVostErrMediaHandlerNotAllStreamsImported = 14,
  kVostErrMediaHandlerNoStreamImported = 15,
  kVostErrFormatUnsupported = 16,
  kVostErrNoSuitableMediaHandlerFound = 17,
  kVostErrMediaHandlerCannotImport = 18,
  kVostErrNilSoundTrack = 19,
  kVostErrPutMovieIntoTypedHandle = 20,
  kVostErrGetSoundHeaderOffset = 21,
  kVostErrUnknownSoundHeaderType = 22,
  kVostErrWrongSoundHeaderParsing = 23,
  kVostErrQTSampleReaderStarvation = 24,
  kVostErrCantSupportMultichannelMovies = 25,
  kVostErrCantStartSoundConverter = 26,
  kVostErrTAudioClipCannotOpenAudioFile = 27,
  kVostAudioProcCancelled = 28,
  kVostAudioProcFailed = 29,
  kVostErrCannotOpenFileForWriting = 30,
  kVostErrCannotOpenFileForReading = 31,
  kVostErrErrorWritingInFile = 32,
  kVostErrErrorReadingInFile = 33,
  kVostErrErrorSeekingInFile = 34,
  kVostErrTVideoClipCannotOpenVideoFile = 35,
  kVostCantRenderMovie = 36,
  kVostAudioFileCannotOpen = 37,
  kVostAudioFileCannotGetInfo = 38,
  kVostAudioFileNotSuitableForRealTime = 39,
  kVostAudioFileTooBigAFile = 40,
  kVostAudioFileAudioConverterError = 41,
  kVostErrorClosingSFPAudioFile = 42,
  kVostErrorCreatingSFPAudioFileConverter = 43,
  kVostErrorReadingUsingAudioFileAPI = 44,
  kVostErrorAudioExportInAddMediaSample = 45,
  kVostErrNbOfErrors = 46,
  kVostErrLastString = 47,
};

// An engine error code and the operating-system, CoreAudio or QuickTime status behind it.
struct VostErr {
  int32_t code = kVostOK;
  int32_t subCode = 0;

  bool IsOK() const { return code == kVostOK; }
  friend bool operator==(const VostErr&, const VostErr&) = default;
};

inline constexpr int kVostErrorStringCount = 48;
extern const char* const g_aszErrorStrings[kVostErrorStringCount];

// The text of an error: for kVostQuickTimeError the status text of the low 16 bits of its
// sub-code, otherwise the code's name. A code outside the table reads as "kVostErrUnknown".
const char* VostGetStringFromError(VostErr err);

// The text of a File Manager, Memory Manager, Resource Manager, QuickTime or QuickTime VR
// status; unknown statuses give the padded "unknown QT error" text.
const char* VostGetQTError(short status);

// Records a failed CoreAudio call as {kCoreAudioError, status}; a zero status keeps *err.
void chkerrca(VostErr* err, long status);

// Does nothing for kVostOK; otherwise throws a new ZzExceptionVostErr carrying err.
void ThrowOnVostErrFunction(VostErr err, const char* file, int line);

// Does nothing for 0; otherwise throws the ZzException subclass that matches the status.
void ThrowOnOSStatusFunction(long status, const char* file, int line);

#define ThrowOnVostErr(err) ThrowOnVostErrFunction((err), __FILE__, __LINE__)
#define ThrowOnOSStatus(status) ThrowOnOSStatusFunction((status), __FILE__, __LINE__)
// Throws a new ZzGenericException with a constant text from this place.
#define ZzThrowGeneric(text) throw new ZzGenericException((text), __FILE__, __LINE__)
// Throws a new ZzExceptionCancel from this place.
#define ZzThrowCancel() throw new ZzExceptionCancel(__FILE__, __LINE__)

// Base of the exception family. Always thrown as a heap object by pointer; the catch site
// calls DefaultCatcher() and then deletes the exception.
class ZzException {
public:
  // Messages and file names longer than this are cut.
  static constexpr size_t kMaxTextLength = 1023;

  ZzException(const char* file, int line);
  ZzException(const char* message, const char* file, int line);
  virtual ~ZzException();

  // The text to show, or null when nothing is to be shown.
  virtual const char* ErrorMessage() const;
  // Shows "Exception raised in <file> at line <line> : <message>" once, the file named
  // without its folders; silent when ErrorMessage() is null.
  virtual void DefaultCatcher();

  bool IsReported() const { return fReported != 0; }
  const std::string& GetMessage() const { return fMessage; }
  const std::string& GetFile() const { return fFile; }
  int32_t GetLine() const { return fLine; }

private:
  int32_t fReported = 0;
  std::string fMessage;
  std::string fFile;
  int32_t fLine = 0;
};

class ZzExceptionOutOfMemory : public ZzException {
public:
  using ZzException::ZzException;
  const char* ErrorMessage() const override;
};

class ZzExceptionTest : public ZzException {
public:
  using ZzException::ZzException;
  const char* ErrorMessage() const override;
};

class ZzExceptionFile : public ZzException {
public:
  using ZzException::ZzException;
  const char* ErrorMessage() const override;
};

class ZzExceptionDiskIsFull : public ZzException {
public:
  using ZzException::ZzException;
  const char* ErrorMessage() const override;
};

class ZzExceptionFileNotFound : public ZzException {
public:
  using ZzException::ZzException;
  const char* ErrorMessage() const override;
};

// A cancelled action is never reported.
class ZzExceptionCancel : public ZzException {
public:
  using ZzException::ZzException;
  const char* ErrorMessage() const override;
};

// Carries a text given by the thrower. The text is not owned and must outlive the
// exception (a constant text does); WithOwnedText keeps a formatted text inside instead.
class ZzGenericException : public ZzException {
public:
  ZzGenericException(const char* text, const char* file, int line);
  static ZzGenericException* WithOwnedText(std::string text, const char* file, int line);
  const char* ErrorMessage() const override;

private:
  std::string fOwnedText;
  const char* fText;
};

class ZzAudioClipImportException : public ZzException {
public:
  ZzAudioClipImportException(const char* text, const char* file, int line);
  const char* ErrorMessage() const override;

private:
  const char* fText;
};

class ZzExceptionVostErr : public ZzException {
public:
  ZzExceptionVostErr(VostErr err, const char* file, int line);
  const char* ErrorMessage() const override;
  VostErr GetVostErr() const { return fErr; }

private:
  VostErr fErr;
};
