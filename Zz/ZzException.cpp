/*
 * Turns error codes and system statuses into texts and exceptions, and reports an exception to the
 * user. Two constant tables hold the texts, one indexed by error code and one searched by status.
 * The ThrowOn functions return quietly on success and otherwise throw a pointer to a new exception
 * object that carries the source position. Each exception class supplies its text through
 * ErrorMessage, and DefaultCatcher shows that text once, or nothing when it is null.
 */
#include "Zz/ZzException.h"

#include "Zz/ZzDialogs.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <utility>

// VostGetStringFromError indexes this array by error code, so an entry's position is its meaning:
// index 4 gives "kCoreAudioError" and index 7 "kVostQuickTimeError". Inserting or moving a name
// without the same change to the codes shifts the answers that follow. The declared size turns
// surplus names into a compile error, but a missing one would leave a null pointer at the end.
const char* const g_aszErrorStrings[kVostErrorStringCount] = {
    "kVostOK",
    "kVostErrUnknown",
    "kVostErrResources",
    "kVostErrNYI",
    "kCoreAudioError",
    "kCoreAudioNoInputDeviceFound",
    "kCoreAudioDeviceNotUsingLinearPCMError",
    "kVostQuickTimeError",
    "kVostErrEmptyQTAudioTrack",
    "kVostCannotCreateFSSpecFromPath",
    "kVostQuickTimeErrorNoMedia",
    "kVostErrNoRecordingDevice",
    "kVostErrNoPCMRecordingDevice",
    "kVostErrNoPCMFloatingPointRecordingDevice",
    "kVostErrMediaHandlerNotAllStreamsImported",
    "kVostErrMediaHandlerNoStreamImported",
    "kVostErrFormatUnsupported",
    "kVostErrNoSuitableMediaHandlerFound",
    "kVostErrMediaHandlerCannotImport",
    "kVostErrNilSoundTrack",
    "kVostErrPutMovieIntoTypedHandle",
    "kVostErrGetSoundHeaderOffset",
    "kVostErrUnknownSoundHeaderType",
    "kVostErrWrongSoundHeaderParsing",
    "kVostErrQTSampleReaderStarvation",
    "kVostErrCantSupportMultichannelMovies",
    "kVostErrCantStartSoundConverter",
    "kVostErrTAudioClipCannotOpenAudioFile",
    "kVostAudioProcCancelled",
    "kVostAudioProcFailed",
    "kVostErrCannotOpenFileForWriting",
    "kVostErrCannotOpenFileForReading",
    "kVostErrErrorWritingInFile",
    "kVostErrErrorReadingInFile",
    "kVostErrErrorSeekingInFile",
    "kVostErrTVideoClipCannotOpenVideoFile",
    "kVostCantRenderMovie",
    "kVostAudioFileCannotOpen",
    "kVostAudioFileCannotGetInfo",
    "kVostAudioFileNotSuitableForRealTime",
    "kVostAudioFileTooBigAFile",
    "kVostAudioFileAudioConverterError",
    "kVostErrorClosingSFPAudioFile",
    "kVostErrorCreatingSFPAudioFileConverter",
    "kVostErrorReadingUsingAudioFileAPI",
    "kVostErrorAudioExportInAddMediaSample",
    "kVostErrNbOfErrors",
    "kVostErrLastString",
};

namespace {

// One row of the status table, which VostGetQTError searches. The numbers have gaps (there is no
// -41 and no -2088), so a search that stops at a row still has to check for an exact match. A row
// added out of order would break the bisection for its neighbours too, not just for itself.
struct StatusText {
  int32_t status;
  // A literal that is handed out as it stands, trailing tabs or blanks included. A caller that
  // compares or joins these texts has to allow for the padding.
  const char* text;
};

// Ordered by falling status so that lookups can bisect.
constexpr StatusText kStatusTexts[] = {
    {-33, "File direcotry full\t\t\t\t\t"},
    {-34, "Disk is full\t\t\t\t\t\t"},
    {-35, "No such Volume\t\t\t\t\t\t"},
    {-36, "I/O error\t\t\t\t\t\t\t"},
    {-37, "Bad filename\t\t\t\t\t\t"},
    {-38, "File Not Open\t\t\t\t\t\t"},
    {-39, "Logical end-of-file reached\t\t\t"},
    {-40, "Position mark before start of file\t"},
    {-42, "Too many files open\t\t\t\t\t"},
    {-43, "File not found\t\t\t\t\t\t"},
    {-44, "HW Volume lock\t\t\t\t\t\t"},
    {-45, "File is locked\t\t\t\t\t\t"},
    {-46, "SW Volume lock\t\t\t\t\t\t"},
    {-47, "File busy, directory not empty, or working directory control block open"},
    {-48, "Duplicate filename and version\t\t"},
    {-49, "File already open for writing\t\t"},
    {-50, "Invalid Parameter\t\t\t\t\t"},
    {-51, "Bad reference number\t\t\t\t"},
    {-54, "Attempt to open locked file for writing"},
    {-108, "Not Enough Memory\t\t\t\t\t"},
    {-117, "Memory Block is locked"},
    {-120, "Directory not found or incomplete pathname"},
    {-192, "Resource Not Found\t\t\t\t\t"},
    {-193, "Resource File Not Found\t\t\t\t"},
    {-194, "AddResource procedure failed\t\t"},
    {-196, "RemoveResource procedure failed\t\t"},
    {-198, "Attribute inconsistent with oper.\t"},
    {-199, "Map inconsistent with operation\t\t"},
    {-2000, "couldNotResolveDataRef              "},
    {-2001, "badImageDescription                 "},
    {-2002, "badPublicMovieAtom                  "},
    {-2003, "cantFindHandler                     "},
    {-2004, "cantOpenHandler                     "},
    {-2005, "badComponentType                    "},
    {-2006, "noMediaHandler                      "},
    {-2007, "noDataHandler                       "},
    {-2008, "invalidMedia                        "},
    {-2009, "invalidTrack                        "},
    {-2010, "invalidMovie                        "},
    {-2011, "invalidSampleTable                  "},
    {-2012, "invalidDataRef                      "},
    {-2013, "invalidHandler                      "},
    {-2014, "invalidDuration                     "},
    {-2015, "invalidTime                         "},
    {-2016, "cantPutPublicMovieAtom              "},
    {-2017, "badEditList                         "},
    {-2018, "mediaTypesDontMatch                 "},
    {-2019, "progressProcAborted                 "},
    {-2020, "movieToolboxUninitialized           "},
    {-2021, "wfFileNotFound                      "},
    {-2022, "cantCreateSingleForkFile            "},
    {-2023, "invalidEditState                    "},
    {-2024, "nonMatchingEditState                "},
    {-2025, "staleEditState                      "},
    {-2026, "userDataItemNotFound                "},
    {-2027, "maxSizeToGrowTooSmall               "},
    {-2028, "badTrackIndex                       "},
    {-2029, "trackIDNotFound                     "},
    {-2030, "trackNotInMovie                     "},
    {-2031, "timeNotInTrack                      "},
    {-2032, "timeNotInMedia                      "},
    {-2033, "badEditIndex                        "},
    {-2034, "internalQuickTimeError              "},
    {-2035, "cantEnableTrack                     "},
    {-2036, "invalidRect                         "},
    {-2037, "invalidSampleNum                    "},
    {-2038, "invalidChunkNum                     "},
    {-2039, "invalidSampleDescIndex              "},
    {-2040, "invalidChunkCache                   "},
    {-2041, "invalidSampleDescription            "},
    {-2042, "dataNotOpenForRead                  "},
    {-2043, "dataNotOpenForWrite                 "},
    {-2044, "dataAlreadyOpenForWrite             "},
    {-2045, "dataAlreadyClosed                   "},
    {-2046, "endOfDataReached                    "},
    {-2047, "dataNoDataRef                       "},
    {-2048, "noMovieFound                        "},
    {-2049, "invalidDataRefContainer             "},
    {-2050, "badDataRefIndex                     "},
    {-2051, "noDefaultDataRef                    "},
    {-2052, "couldNotUseAnExistingSample         "},
    {-2053, "featureUnsupported                  "},
    {-2054, "noVideoTrackInMovieErr              "},
    {-2055, "noSoundTrackInMovieErr              "},
    {-2056, "soundSupportNotAvailableErr         "},
    {-2057, "unsupportedAuxiliaryImportData      "},
    {-2058, "auxiliaryExportDataUnavailable      "},
    {-2059, "samplesAlreadyInMediaErr            "},
    {-2060, "noSourceTreeFoundErr                "},
    {-2061, "sourceNotFoundErr                   "},
    {-2062, "movieTextNotFoundErr                "},
    {-2063, "missingRequiredParameterErr         "},
    {-2064, "invalidSpriteWorldPropertyErr       "},
    {-2065, "invalidSpritePropertyErr            "},
    {-2066, "gWorldsNotSameDepthAndSizeErr       "},
    {-2067, "invalidSpriteIndexErr               "},
    {-2068, "invalidImageIndexErr                "},
    {-2069, "invalidSpriteIDErr                  "},
    {-2070, "internalComponentErr                "},
    {-2071, "notImplementedMusicOSErr            "},
    {-2072, "cantSendToSynthesizerOSErr          "},
    {-2073, "cantReceiveFromSynthesizerOSErr     "},
    {-2074, "illegalVoiceAllocationOSErr         "},
    {-2075, "illegalPartOSErr                    "},
    {-2076, "illegalChannelOSErr                 "},
    {-2077, "illegalKnobOSErr                    "},
    {-2078, "illegalKnobValueOSErr               "},
    {-2079, "illegalInstrumentOSErr              "},
    {-2080, "illegalControllerOSErr              "},
    {-2081, "midiManagerAbsentOSErr              "},
    {-2082, "synthesizerNotRespondingOSErr       "},
    {-2083, "synthesizerOSErr                    "},
    {-2084, "illegalNoteChannelOSErr             "},
    {-2085, "noteChannelNotAllocatedOSErr        "},
    {-2086, "tunePlayerFullOSErr                 "},
    {-2087, "tuneParseOSErr                      "},
    {-2089, "noExportProcAvailableErr            "},
    {-2090, "videoOutputInUseErr                 "},
    {-2091, "componentDllLoadErr                 "},
    {-2092, "componentDllEntryNotFoundErr        "},
    {-2093, "qtmlDllLoadErr                      "},
    {-2094, "qtmlDllEntryNotFoundErr             "},
    {-2095, "qtmlUninitialized                   "},
    {-2096, "unsupportedOSErr                    "},
    {-2097, "unsupportedProcessorErr             "},
    {-2101, "cannotFindAtomErr                   "},
    {-2102, "notLeafAtomErr                      "},
    {-2103, "atomsNotOfSameTypeErr               "},
    {-2104, "atomIndexInvalidErr                 "},
    {-2105, "duplicateAtomTypeAndIDErr           "},
    {-2106, "invalidAtomErr                      "},
    {-2107, "invalidAtomContainerErr             "},
    {-2108, "invalidAtomTypeErr                  "},
    {-2109, "cannotBeLeafAtomErr                 "},
    {-2110, "pathTooLongErr                      "},
    {-2111, "emptyPathErr                        "},
    {-2112, "noPathMappingErr                    "},
    {-2113, "pathNotVerifiedErr                  "},
    {-2114, "unknownFormatErr                    "},
    {-2115, "wackBadFileErr                      "},
    {-2116, "wackForkNotFoundErr                 "},
    {-2117, "wackBadMetaDataErr                  "},
    {-2118, "qfcbNotFoundErr                     "},
    {-2119, "qfcbNotCreatedErr                   "},
    {-2120, "AAPNotCreatedErr                    "},
    {-2121, "AAPNotFoundErr                      "},
    {-2122, "ASDBadHeaderErr                     "},
    {-2123, "ASDBadForkErr                       "},
    {-2124, "ASDEntryNotFoundErr                 "},
    {-2125, "fileOffsetTooBigErr                 "},
    {-2126, "notAllowedToSaveMovieErr            "},
    {-2127, "qtNetworkAlreadyAllocatedErr        "},
    {-2129, "urlDataHHTTPProtocolErr             "},
    {-2130, "urlDataHHTTPNoNetDriverErr          "},
    {-2131, "urlDataHHTTPURLErr                  "},
    {-2132, "urlDataHHTTPRedirectErr             "},
    {-2133, "urlDataHFTPProtocolErr              "},
    {-2134, "urlDataHFTPShutdownErr              "},
    {-2135, "urlDataHFTPBadUserErr               "},
    {-2136, "urlDataHFTPBadPasswordErr           "},
    {-2137, "urlDataHFTPServerErr                "},
    {-2138, "urlDataHFTPDataConnectionErr        "},
    {-2139, "urlDataHFTPNoDirectoryErr           "},
    {-2140, "urlDataHFTPQuotaErr                 "},
    {-2141, "urlDataHFTPPermissionsErr           "},
    {-2142, "urlDataHFTPFilenameErr              "},
    {-2143, "urlDataHFTPNoNetDriverErr           "},
    {-2144, "urlDataHFTPBadNameListErr           "},
    {-2145, "urlDataHFTPNeedPasswordErr          "},
    {-2146, "urlDataHFTPNoPasswordErr            "},
    {-2147, "urlDataHFTPServerDisconnectedErr    "},
    {-2148, "urlDataHFTPURLErr                   "},
    {-2149, "notEnoughDataErr                    "},
    {-2157, "qtActionNotHandledErr               "},
    {-2201, "digiUnimpErr                        "},
    {-2202, "qtParamErr                          "},
    {-2203, "matrixErr                           "},
    {-2204, "notExactMatrixErr                   "},
    {-2205, "noMoreKeyColorsErr                  "},
    {-2206, "notExactSizeErr                     "},
    {-2207, "badDepthErr                         "},
    {-2208, "noDMAErr                            "},
    {-2209, "badCallOrderErr                     "},
    {-5000, "Access denied\t\t\t\t\t\t"},
    {-5025, "object type err\t\t\t\t\t\t"},
    {-8960, "codecErr                         \t"},
    {-8961, "noCodecErr                          "},
    {-8962, "codecUnimpErr                       "},
    {-8963, "codecSizeErr                        "},
    {-8964, "codecScreenBufErr                   "},
    {-8965, "codecImageBufErr                    "},
    {-8966, "codecSpoolErr                       "},
    {-8967, "codecAbortErr                       "},
    {-8968, "codecWouldOffscreenErr              "},
    {-8969, "codecBadDataErr                     "},
    {-8970, "codecDataVersErr                    "},
    {-8971, "codecExtensionNotFoundErr           "},
    {-8972, "codecConditionErr                   "},
    {-8973, "codecOpenErr                        "},
    {-8974, "codecCantWhenErr                    "},
    {-8975, "codecCantQueueErr                   "},
    {-8976, "codecNothingToBlitErr               "},
    {-8977, "codecNoMemoryPleaseWaitErr          "},
    {-8978, "codecDisabledErr                    "},
    {-8979, "codecNeedToFlushChainErr            "},
    {-8980, "lockPortBitsBadSurfaceErr           "},
    {-8981, "lockPortBitsWindowMovedErr          "},
    {-8982, "lockPortBitsWindowResizedErr        "},
    {-8983, "lockPortBitsWindowClippedErr        "},
    {-8984, "lockPortBitsBadPortErr              "},
    {-8985, "lockPortBitsSurfaceLostErr       "},
    {-8986, "codecParameterDialogConfirm         "},
    {-8987, "codecNeedAccessKeyErr               "},
    {-8988, "codecOffscreenFailedErr             "},
    {-8989, "codecDroppedFrameErr                "},
    {-8990, "directXObjectAlreadyExists          "},
    {-8991, "lockPortBitsWrongGDeviceErr         "},
    {-8992, "codecOffscreenFailedPleaseRetryErr  "},
    {-30540, "notAQTVRMovieErr                    "},
    {-30541, "constraintReachedErr                "},
    {-30542, "callNotSupportedByNodeErr           "},
    {-30543, "selectorNotSupportedByNodeErr       "},
    {-30544, "invalidNodeIDErr                    "},
    {-30545, "invalidViewStateErr                 "},
    {-30546, "timeNotInViewErr                    "},
    {-30547, "propertyNotSupportedByNodeErr       "},
    {-30548, "settingNotSupportedByNodeErr        "},
    {-30549, "limitReachedErr                     "},
    {-30550, "invalidNodeFormatErr                "},
    {-30551, "invalidHotSpotIDErr                 "},
    {-30552, "noMemoryNodeFailedInitialize        "},
    {-30553, "streamingNodeNotReadyErr            "},
    {-30554, "qtvrLibraryLoadErr                  "},
    {-30555, "qtvrUninitialized                   "},
};

// The answer for a status without a row, padded with blanks like many of the table's texts.
constexpr const char* kUnknownQTError = "unknown QT error                   ";

// Copies the text, so the result does not depend on the caller's buffer. Null gives an empty
// string, and a text of exactly kMaxTextLength is kept whole. The limit counts bytes, not
// characters, so a cut may fall inside a multi-byte character.
std::string CutToMaxLength(const char* text) {
  if (text == nullptr)
    return {};
  std::string result(text);
  if (result.size() > ZzException::kMaxTextLength)
    result.resize(ZzException::kMaxTextLength);
  return result;
}

// The name of a source file without its folders: the build's paths are no concern of the
// user reading an alert.
std::string SourceFileName(const char* file) {
  if (file == nullptr)
    return {};
  // Searches for the last slash: "src/audio/Clip.cpp" gives "Clip.cpp", and a name without a slash
  // is used whole. Only the forward slash counts as a separator.
  const char* slash = std::strrchr(file, '/');
  return CutToMaxLength(slash != nullptr ? slash + 1 : file);
}

// Picks the statuses that ThrowOnOSStatusFunction reports as a general file exception. The range
// takes in -44 to -49, so -46 passes and -50 does not. Left out on purpose of the callers' order
// are -34 and -43, which have exception classes of their own; -36 and -38 to -40 are not in the
// set either and end up in the numbered fallback text.
bool IsFileManagerStatus(long status) {
  return status == -33 || status == -35 || status == -37 || status == -42
         || (status >= -49 && status <= -44);
}

} // namespace

// Bisects the status table and returns a pointer to a literal, so the result need not be freed and
// is never null. The short parameter is wide enough for the whole table, whose lowest status is
// -30555.
const char* VostGetQTError(short status) {
  const auto it = std::lower_bound(std::begin(kStatusTexts), std::end(kStatusTexts), status,
                                   [](const StatusText& entry, int32_t wanted) {
                                     // The comparison is "greater than" because the table falls.
                                     // The search therefore stops at the first row whose status is
                                     // not above the wanted one; with the usual "less than" it
                                     // would go astray.
                                     return entry.status > wanted;
                                   });
  // For -41 the search stops at the row of -42, which is no match, so the answer is the unknown
  // text. A status below -30555 runs to the end, which must be tested before the row is read. Zero
  // and positive statuses stop at the first row and fail the comparison.
  if (it == std::end(kStatusTexts) || it->status != status)
    return kUnknownQTError;
  return it->text;
}

// Picks the text by the error's code; the subcode matters only for kVostQuickTimeError. An error
// made by chkerrca therefore reads "kCoreAudioError" whatever status it carries.
const char* VostGetStringFromError(VostErr err) {
  // Guards the array access below. A code outside the table is answered with the name of
  // kVostErrUnknown, so callers get a text for a negative or too large code as well.
  if (err.code < 0 || err.code >= kVostErrorStringCount)
    return g_aszErrorStrings[kVostErrUnknown];
  // The subcode's low 16 bits are taken as a signed status. For -2019 they are 0xF81D, or 63517
  // unsigned, and the cast to short gives -2019 again. A subcode that was stored as plain 63517
  // thus finds the same row.
  if (err.code == kVostQuickTimeError)
    return VostGetQTError(static_cast<short>(static_cast<uint16_t>(err.subCode & 0xFFFF)));
  return g_aszErrorStrings[err.code];
}

// Records a failed status in the caller's error and leaves that error untouched on success.
// Several calls in a row may share one error variable: a later success does not erase an earlier
// failure, but a later failure replaces it. The variable must hold a valid value before the first
// call, since success writes nothing.
void chkerrca(VostErr* err, long status) {
  if (status == 0)
    return;
  *err = VostErr{kCoreAudioError, static_cast<int32_t>(status)};
}

// Does nothing for kVostOK, whatever the subcode. Otherwise the whole error goes into the
// exception, so a handler's text can still depend on the subcode.
void ThrowOnVostErrFunction(VostErr err, const char* file, int line) {
  if (err.code == kVostOK)
    return;
  // Thrown as a pointer, so a handler written for an object or a reference would not match.
  // Whoever catches it is left with the heap object.
  throw new ZzExceptionVostErr(err, file, line);
}

// Maps a status to the exception class that suits it and throws a pointer to a new object; zero
// returns at once. The tested values do not overlap, so each status has one outcome. The texts of
// the status table are not used here: -108 has a row there but is reported as "Unknown Exception :
// -108".
void ThrowOnOSStatusFunction(long status, const char* file, int line) {
  if (status == 0)
    return;
  if (status == -43)
    throw new ZzExceptionFileNotFound(file, line);
  if (status == -34)
    throw new ZzExceptionDiskIsFull(file, line);
  // One class stands for ten different statuses, and the number is not passed on, so a handler
  // cannot tell a locked file (-45) from a bad filename (-37).
  if (IsFileManagerStatus(status))
    throw new ZzExceptionFile(file, line);
  // This status means that the user or a progress callback stopped the work. It becomes the cancel
  // exception, whose null text makes DefaultCatcher show nothing.
  if (status == -2019)
    throw new ZzExceptionCancel(file, line);
  // The text is a literal, which suits the plain constructor: that one keeps the pointer and makes
  // no copy.
  if (status == -8969)
    throw new ZzGenericException(
        "Could not export the movie because the compressor found that the image data may be "
        "corrupted",
        file, line);
  // The text is built at run time, so the exception has to own it; a pointer to this temporary
  // would dangle once the statement ends. No "new" appears because WithOwnedText allocates the
  // object and returns the pointer that is thrown.
  throw ZzGenericException::WithOwnedText("Unknown Exception : " + std::to_string(status), file,
                                          line);
}

// Leaves the message empty, which ErrorMessage turns into "Unknown exception". Classes that answer
// ErrorMessage themselves use this form and need only the source position from the base.
ZzException::ZzException(const char* file, int line)
    : fFile(SourceFileName(file)), fLine(line) {}

// Copies and cuts the message, so the caller may pass a buffer that goes away afterwards. This
// differs from ZzGenericException, which keeps the pointer it is given.
ZzException::ZzException(const char* message, const char* file, int line)
    : fMessage(CutToMaxLength(message)), fFile(SourceFileName(file)), fLine(line) {}

ZzException::~ZzException() = default;

const char* ZzException::ErrorMessage() const {
  // A null message was stored as an empty one, so both give the default text. The other answer
  // points into this object and is valid only as long as the exception lives.
  return fMessage.empty() ? "Unknown exception" : fMessage.c_str();
}

// Reports the exception once through a warning box. It does not delete the object, so the handler
// that caught it still has to dispose of it. A second call after a completed report returns at
// once, which lets nested handlers each call it without showing the same box again.
void ZzException::DefaultCatcher() {
  if (fReported != 0)
    return;
  const char* message = ErrorMessage();
  // The base text is never null, so this serves classes that answer null, such as
  // ZzExceptionCancel. The exception is not marked as reported in that case, and a further call
  // ends here again.
  if (message == nullptr)
    return;
  const std::string text = "Exception raised in " + fFile + " at line " + std::to_string(fLine)
                           + " : " + message;
  // Scripts that drive the application (STROVANE_LOG_MENUS) find it in standard error, whatever
  // the dialog presenter makes of it (one that shows no window, or a window they do not read).
  if (std::getenv("STROVANE_LOG_MENUS") != nullptr) std::fprintf(stderr, "%s\n", text.c_str());
  // With no presenter installed this also goes to standard error, with "Warning: " in front, so
  // the text then appears there twice if the environment variable is set.
  ZzWarningMessageBox(text.c_str());
  // Set only after the box has returned; if a presenter throws, the exception still counts as
  // unreported.
  fReported = 1;
}

// A literal, so fetching the text needs no memory of its own.
const char* ZzExceptionOutOfMemory::ErrorMessage() const { return "Out of memory"; }

const char* ZzExceptionTest::ErrorMessage() const {
  return "Randomly generated error to check that errors are handled correctly";
}

// The shared text for the statuses that IsFileManagerStatus accepts.
const char* ZzExceptionFile::ErrorMessage() const { return "Unkown File Exception"; }

// Chosen for status -34 in ThrowOnOSStatusFunction.
const char* ZzExceptionDiskIsFull::ErrorMessage() const { return "Not enough disk space"; }

// Chosen for status -43 in ThrowOnOSStatusFunction.
const char* ZzExceptionFileNotFound::ErrorMessage() const { return "File Not Found"; }

// Null means "say nothing" to DefaultCatcher, since a user who cancelled needs no alert. Other
// code that asks an exception for its text must be ready for null too; an empty string would not
// do, as DefaultCatcher would show a box for it.
const char* ZzExceptionCancel::ErrorMessage() const { return nullptr; }

// Keeps the pointer without copying, so the text must outlive the exception, as a literal does.
// Neither the length limit nor the "Unknown exception" default of the base applies to it, and a
// null text silences DefaultCatcher. Use WithOwnedText for a text built at run time.
ZzGenericException::ZzGenericException(const char* text, const char* file, int line)
    : ZzException(file, line), fText(text) {}

// Makes an exception that carries its own text and returns it for the caller to throw or delete.
// The text is held in fOwnedText while fText points at its characters, so ErrorMessage works the
// same for both kinds. A memberwise copy of such an object would still point into the first one,
// which is a reason to pass it on by pointer.
ZzGenericException* ZzGenericException::WithOwnedText(std::string text, const char* file,
                                                      int line) {
  auto* exception = new ZzGenericException(nullptr, file, line);
  exception->fOwnedText = std::move(text);
  // Must follow the move. A short string may keep its characters inside the string object itself,
  // so a pointer taken from the parameter would refer to storage that ends with this call.
  // Changing fOwnedText later would likewise require setting fText again.
  exception->fText = exception->fOwnedText.c_str();
  return exception;
}

const char* ZzGenericException::ErrorMessage() const { return fText; }

// Holds the caller's pointer just as ZzGenericException's constructor does, so pass a literal or a
// text that outlives the exception.
ZzAudioClipImportException::ZzAudioClipImportException(const char* text, const char* file,
                                                       int line)
    : ZzException(file, line), fText(text) {}

const char* ZzAudioClipImportException::ErrorMessage() const { return fText; }

// Keeps the error itself, not its text; the text is looked up when it is asked for.
ZzExceptionVostErr::ZzExceptionVostErr(VostErr err, const char* file, int line)
    : ZzException(file, line), fErr(err) {}

// The answer comes from the constant tables, so it stays valid after the exception is deleted. For
// kVostQuickTimeError with subcode -2048 it is "noMovieFound" with its trailing blanks.
const char* ZzExceptionVostErr::ErrorMessage() const { return VostGetStringFromError(fErr); }
