#pragma once
// The rules of the exports, kept apart from their windows: the radio cells of the movie
// export panel, the list of objects an export renders and its time range, the choices of
// the audio export (its popup tables, the stored choices and the states of its controls)
// and the 4:3 size lock of the export settings panel.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Source/Vost/VostTime.h"

class MIUserDefaultsPort;
class TVostWSObj;

// ---- movie export panel ----

// What to export.
enum MIExportSetting : int32_t { kMIExportWholeDocument = 0, kMIExportSelection = 1 };
// With which compressor: the document's working codec, or one the user picks in the export
// settings panel; 2 (panel input only) lets the panel pick from the content.
enum MIExportCodec : int32_t { kMIExportWorkingCodec = 0, kMIExportChosenCodec = 1, kMIExportCodecFromContent = 2 };
// What the whole document or the selection holds.
enum MIExportContent : int32_t {
  kMIExportNothing = 0,
  kMIExportDocumentAudioOnly = 1,
  kMIExportSelectionAudioOnly = 2,
  kMIExportContainsVideo = 3,
};

// One radio cell: whether it is on and whether it can be clicked.
struct MIExportCell {
  bool on = false;
  bool enabled = true;
  bool operator==(const MIExportCell&) const = default;
};

// The three radio pairs of the export panel and the rules that tie them to the contents.
class MIExportPanelRules {
public:
  // A new panel: working codec chosen, both codec cells disabled until a setting is set.
  MIExportPanelRules(MIExportContent selectionContent, MIExportContent documentContent);

  // As MIRunExportPanel sets the panel up before it runs.
  void setUp(MIExportSetting setting, MIExportCodec codec, bool toCamera);

  void setExportSetting(int32_t setting);
  void setExportCodec(int32_t codec);
  void setDestinationToCamera(bool camera);

  // The clicks: a cell of each pair chosen.
  void selectionChanged(bool wholeDocumentChosen) { setExportSetting(wholeDocumentChosen ? 0 : 1); }
  void codecChanged(bool chooseCodecChosen) { setExportCodec(chooseCodecChosen ? 1 : 0); }
  void destinationChanged(bool cameraChosen) { setDestinationToCamera(cameraChosen); }

  MIExportSetting exportSetting() const { return fWholeDocument.on ? kMIExportWholeDocument : kMIExportSelection; }
  MIExportCodec exportCodec() const { return fWorkingCodec.on ? kMIExportWorkingCodec : kMIExportChosenCodec; }
  bool destinationIsCamera() const { return fCamera.on; }

  const MIExportCell& wholeDocument() const { return fWholeDocument; }
  const MIExportCell& selection() const { return fSelection; }
  const MIExportCell& workingCodec() const { return fWorkingCodec; }
  const MIExportCell& chooseCodec() const { return fChooseCodec; }
  const MIExportCell& camera() const { return fCamera; }
  const MIExportCell& file() const { return fFile; }

private:
  MIExportContent contentInForce() const;

  MIExportCell fWholeDocument, fSelection, fWorkingCodec, fChooseCodec, fCamera, fFile;
  MIExportContent fSelectionContent;
  MIExportContent fDocumentContent;
};

// The content code of a selection: nothing, audio only, or video.
MIExportContent MISelectionExportContent(long count, bool containsOnlyAudio);

// The log line of a movie export.
std::string MIExportLogLine(bool selection, bool toCamera, bool workingCodec);

// ---- what an export renders ----

// The objects an export renders and the span [start, end) it covers.
struct MIExportList {
  std::vector<TVostWSObj*> objects;
  VostTime start = 0;
  VostTime end = 0;
  bool timeSlice = false;
  // False when there is nothing to export: no object, or a span of no length.
  bool IsExportable() const { return !objects.empty() && start < end; }
};

// The list from the given objects (a selection with descendants removed, or the top-level
// container's children): transitions are left out when `skipTransitions`, muted objects
// when `skipMuted`; the span runs from the earliest absolute start to the latest end, or
// is the slice's when `timeSlice`.
MIExportList MIMakeExportList(const std::vector<TVostWSObj*>& objects, bool skipTransitions, bool skipMuted,
                              bool timeSlice, VostTime sliceStart, VostTime sliceEnd);

// "Nothing to export": the alert text of an empty export.
inline constexpr const char* kMINothingToExport = "Nothing to export";

// ---- audio export ----

namespace mi_raw_audio {

// File types and sample types as the engine's export takes them.
inline constexpr unsigned long kFileTypeAIFF = 0;
inline constexpr unsigned long kFileTypeWAVE = 1;
inline constexpr unsigned long kSample8 = 1789;
inline constexpr unsigned long kSample16 = 1790;
inline constexpr unsigned long kSample24 = 1791;
inline constexpr unsigned long kSampleFloat = 1792;

// The popups, in order.
inline constexpr const char* kChannelTitles[] = {"Stereo", "Mono", "Default"};
inline constexpr unsigned long kChannelValues[] = {2, 1, 0};
inline constexpr const char* kFormatTitles[] = {"AIFF 8 bit", "AIFF 16 bit", "AIFF 24 bit", "AIFF 32 bit float",
                                                "WAV 8 bit",  "WAV 16 bit",  "WAV 24 bit"};
inline constexpr const char* kRateTitles[] = {"22.05 Khz", "32 Khz", "44.1 Khz", "48 Khz",
                                              "64 Khz",    "88.2 Khz", "96 Khz", "192 Khz"};
inline constexpr unsigned long kRateValues[] = {22050, 32000, 44100, 48000, 64000, 88200, 96000, 192000};

// The user defaults keys.
inline constexpr const char* kDirectoryKey = "RAE_directory";
inline constexpr const char* kChannelsKey = "RAE_nbChannels";
inline constexpr const char* kSampleTypeKey = "RAE_sampleType";
inline constexpr const char* kFileTypeKey = "RAE_fileType";

// Popup index -> value; nullopt outside the table.
std::optional<unsigned long> ChannelsAt(int index);
std::optional<unsigned long> RateAt(int index);
struct Format {
  unsigned long fileType = kFileTypeAIFF;
  unsigned long sampleType = kSample16;
  bool operator==(const Format&) const = default;
};
std::optional<Format> FormatAt(int index);
// Value -> popup index; -1 outside the table. WAVE with float samples, which no item holds,
// selects "AIFF 32 bit float": the samples stay as they are.
int ChannelIndexOf(unsigned long channels);
int RateIndexOf(unsigned long rate);
int FormatIndexOf(unsigned long fileType, unsigned long sampleType);

// The stored choices, with their fallbacks: channels absent -> 2, above 2 -> 2; an unknown
// or absent sample type -> 16 bits; an unknown or absent file type -> AIFF.
struct StoredFormat {
  unsigned long channels = 2;
  unsigned long sampleType = kSample16;
  unsigned long fileType = kFileTypeAIFF;
  bool operator==(const StoredFormat&) const = default;
};
StoredFormat RetrieveStoredFormat(MIUserDefaultsPort& defaults);
// An unknown sample type or file type writes "16 bits" or "AIFF" (with a warning line).
void StoreFormat(MIUserDefaultsPort& defaults, const StoredFormat& format);
// The directory the save panel starts in: the stored one, else `home`.
std::string RetrieveDirectory(MIUserDefaultsPort& defaults, const std::string& home);
void StoreDirectory(MIUserDefaultsPort& defaults, const std::string& directory);

// The states of the range, file and option controls for n selected objects with audio.
struct ControlStates {
  MIExportCell wholeDocument, selection;  // the range radios
  std::optional<MIExportCell> includeAllFX;  // nullopt: left as it is
  MIExportCell singleFile, multipleFiles;
  MIExportCell originalNames;
  bool operator==(const ControlStates&) const = default;
};
ControlStates ControlStatesFor(long audioObjects);

// What the enclosing-effects rule decides for the selection's audio members.
struct EnclosingEffects {
  bool allow = false;
  bool showInfo = false;
};
EnclosingEffects EnclosingEffectsRule(bool nonOverlappingSiblings, bool firstInTopLevel, bool parentIsTopLevel);
inline constexpr const char* kOverlapInfo =
    "Your selection contains overlapping objects and/or objects at different hierarchy levels. You won't be "
    "allowed to export using the \"include enclosing effects\" feature";
inline constexpr const char* kNoAudio = "Sorry, this document does not contain audio.";

// The file name the save panel proposes for an object's or the document's name: the name
// without its extension (MEExportStem). The marks a split leaves after a name ("\" on the
// first part, "/" on the second, again at each split) stand after the extension and go with
// it: both parts of "drums.wav" propose "drums". A "/" left inside the name becomes "-", as
// the export writes it, so that the proposal never names another folder.
std::string ProposedFileName(std::string name);

// Everything MEExportToExternalFile is given, but the objects and the progress.
struct ExportArguments {
  std::string path;
  bool useTimeRange = false;
  VostTime start = 0;
  VostTime end = 0;
  bool multipleFiles = false;
  bool includeEnclosingEffects = false;
  bool useOriginalNames = false;
  unsigned long channels = 2;
  unsigned long sampleRate = 48000;
  unsigned long fileType = kFileTypeAIFF;
  unsigned long sampleType = kSample16;
  bool operator==(const ExportArguments&) const = default;
};

}  // namespace mi_raw_audio

// ---- export settings panel ----

// The 4:3 lock: the height for a width and the width for a height (integers, truncated).
inline int MIHeightFor43(int width) { return 3 * width / 4; }
inline int MIWidthFor43(int height) { return 4 * height / 3; }
