/*
 * Keeps the radio cells of the movie export panel consistent with what the document and the
 * selection contain, gathers the objects and time span of an export, and converts audio export
 * choices between popup indexes, engine codes and stored preferences. In the panel, range, codec
 * and destination are tied together: changing the range or the destination sets the codec cells
 * again from the content now chosen, and audio-only content rules out the camera. The remaining
 * functions keep no state, so their results depend only on their arguments and the preferences
 * they read.
 */
#include "Source/MI/Model/MIExportRules.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <limits>
#include <variant>

#include "Source/MI/Model/MIPreferences.h"
#include "Source/Vost/TVostWSObj.h"
#include "Source/Vost/_ME/MEExportToExternalFile.h"

// ---- movie export panel ----

MIExportPanelRules::MIExportPanelRules(MIExportContent selectionContent, MIExportContent documentContent)
    : fSelectionContent(selectionContent), fDocumentContent(documentContent) {
  fFile.on = true;
  // No range cell is on yet, so exportSetting() answers selection until setExportSetting runs.
  setExportCodec(kMIExportWorkingCodec);
  fWorkingCodec.enabled = false;
  fChooseCodec.enabled = false;
}

// The setting goes last so that the content has the final word: with an audio-only document, a
// request for the camera and the working codec ends as file and chosen codec.
void MIExportPanelRules::setUp(MIExportSetting setting, MIExportCodec codec, bool toCamera) {
  setExportCodec(codec);
  setDestinationToCamera(toCamera);
  setExportSetting(setting);
}

MIExportContent MIExportPanelRules::contentInForce() const {
  return exportSetting() == kMIExportSelection ? fSelectionContent : fDocumentContent;
}

void MIExportPanelRules::setExportSetting(int32_t setting) {
  // An empty selection can't be exported, so any requested setting becomes the whole document.
  if (fSelectionContent == kMIExportNothing) {
    fSelection.enabled = false;
    setting = kMIExportWholeDocument;
  }
  fWholeDocument.on = setting == kMIExportWholeDocument;
  fSelection.on = !fWholeDocument.on;
  // The range cells were set just above, so this is the content that contentInForce() sees in the
  // nested calls below.
  switch (fWholeDocument.on ? fDocumentContent : fSelectionContent) {
    case kMIExportDocumentAudioOnly:
    case kMIExportSelectionAudioOnly:
      setExportCodec(kMIExportChosenCodec);
      fChooseCodec.enabled = true;
      fWorkingCodec.enabled = false;
      // Moves the destination to file before the camera cell is disabled, so that a disabled cell
      // is never left on.
      setDestinationToCamera(false);
      fCamera.enabled = false;
      break;
    case kMIExportContainsVideo:
      fCamera.enabled = true;
      fWorkingCodec.enabled = true;
      // Camera output leaves no choice of codec, so the cell can be clicked only while the
      // destination is a file.
      fChooseCodec.enabled = !fCamera.on;
      break;
    default:
      break;
  }
}

// The two real codecs only switch the cells. Any other number settles the codec from the content:
// audio forces the chosen codec, while video keeps the current choice and updates which cells can
// be clicked.
void MIExportPanelRules::setExportCodec(int32_t codec) {
  if (codec == kMIExportWorkingCodec || codec == kMIExportChosenCodec) {
    fWorkingCodec.on = codec == kMIExportWorkingCodec;
    fChooseCodec.on = !fWorkingCodec.on;
    return;
  }
  switch (contentInForce()) {
    case kMIExportDocumentAudioOnly:
    case kMIExportSelectionAudioOnly:
      fChooseCodec.enabled = true;
      fWorkingCodec.enabled = false;
      setExportCodec(kMIExportChosenCodec);
      break;
    case kMIExportContainsVideo:
      fWorkingCodec.enabled = true;
      fChooseCodec.enabled = !fCamera.on;
      break;
    default:
      break;
  }
}

void MIExportPanelRules::setDestinationToCamera(bool camera) {
  // Must be set before the codec call, which reads fCamera.on to decide whether a codec can be
  // chosen.
  fCamera.on = camera;
  fFile.on = !camera;
  if (camera) {
    // A camera always gets the working codec.
    setExportCodec(kMIExportWorkingCodec);
    fChooseCodec.enabled = false;
  } else {
    // Makes the codec choice available again for video. The working codec that the camera forced
    // stays on until the user changes it.
    setExportCodec(kMIExportCodecFromContent);
  }
}

MIExportContent MISelectionExportContent(long count, bool containsOnlyAudio) {
  if (count <= 0) return kMIExportNothing;
  return containsOnlyAudio ? kMIExportSelectionAudioOnly : kMIExportContainsVideo;
}

std::string MIExportLogLine(bool selection, bool toCamera, bool workingCodec) {
  // The longest line is 59 characters, as each flag prints as one digit.
  char line[96];
  std::snprintf(line, sizeof line, "Export (selection = %d), (toCamera = %d), (project codec = %d)", selection ? 1 : 0,
                toCamera ? 1 : 0, workingCodec ? 1 : 0);
  return line;
}

// ---- what an export renders ----

MIExportList MIMakeExportList(const std::vector<TVostWSObj*>& objects, bool skipTransitions, bool skipMuted,
                              bool timeSlice, VostTime sliceStart, VostTime sliceEnd) {
  MIExportList list;
  // Reversed extremes, so the first object kept replaces both. If none is kept, start stays above
  // end and the span is empty.
  list.start = std::numeric_limits<VostTime>::max();
  list.end = std::numeric_limits<VostTime>::min() + 2;
  for (TVostWSObj* object : objects) {
    if (object == nullptr) continue;
    if (skipTransitions && object->GetType() == VostWSObjType::kTransition) continue;
    if (skipMuted && object->IsMuted()) continue;
    // The pointers are borrowed, so the list is usable only while the objects live. Objects at 10
    // lasting 20 and at 20 lasting 30 give the span 10 to 50.
    list.objects.push_back(object);
    const VostTime start = object->GetAbsoluteStartTime();
    list.start = std::min(list.start, start);
    list.end = std::max(list.end, start + object->GetDuration());
  }
  list.timeSlice = timeSlice;
  // The slice replaces the span only: objects lying outside it stay in the list.
  if (timeSlice) {
    list.start = sliceStart;
    list.end = sliceEnd;
  }
  return list;
}

// ---- audio export ----

namespace mi_raw_audio {

namespace {

template <typename T, size_t N>
int IndexIn(const T (&table)[N], T value) {
  for (size_t i = 0; i < N; ++i)
    if (table[i] == value) return static_cast<int>(i);
  return -1;
}

// Indexed by sample type minus kSample8, so the order must follow those codes. These texts are
// also what the preferences store: after a rename, values already saved would read back as 16
// bits.
constexpr const char* kSampleNames[] = {"8 bits", "16 bits", "24 bits", "32 bits float"};

}  // namespace

std::optional<unsigned long> ChannelsAt(int index) {
  // Zero is a real value here, the "Default" item, so a bad index needs nullopt instead.
  if (index < 0 || index >= static_cast<int>(std::size(kChannelValues))) return std::nullopt;
  return kChannelValues[index];
}

std::optional<unsigned long> RateAt(int index) {
  if (index < 0 || index >= static_cast<int>(std::size(kRateValues))) return std::nullopt;
  return kRateValues[index];
}

std::optional<Format> FormatAt(int index) {
  if (index < 0 || index >= static_cast<int>(std::size(kFormatTitles))) return std::nullopt;
  // Four AIFF items come first, then three WAV items in the same sample order. Index 5 gives WAVE
  // and 5 % 4 = 1, so 1789 + 1 = 1790, 16 bits.
  return Format{index < 4 ? kFileTypeAIFF : kFileTypeWAVE, kSample8 + static_cast<unsigned long>(index % 4)};
}

int ChannelIndexOf(unsigned long channels) { return IndexIn(kChannelValues, channels); }
int RateIndexOf(unsigned long rate) { return IndexIn(kRateValues, rate); }

int FormatIndexOf(unsigned long fileType, unsigned long sampleType) {
  // Checked before the subtraction, which is unsigned and would wrap for a smaller code.
  if (sampleType < kSample8 || sampleType > kSampleFloat) return -1;
  const int size = static_cast<int>(sampleType - kSample8);
  if (fileType == kFileTypeAIFF) return size;
  // WAVE at 24 bits gives 4 + 2 = 6, the last item. Float would give 7, past the table, so it
  // takes the AIFF float item, and FormatAt then answers AIFF for it.
  if (fileType == kFileTypeWAVE) return sampleType == kSampleFloat ? 3 : 4 + size;
  return -1;
}

StoredFormat RetrieveStoredFormat(MIUserDefaultsPort& defaults) {
  StoredFormat format;
  if (const auto value = defaults.read(kChannelsKey, MIDefaultKind::kInteger))
    if (const auto* channels = std::get_if<long long>(&*value))
      format.channels = *channels >= 0 && *channels <= 2 ? static_cast<unsigned long>(*channels) : 2;
  format.sampleType = kSample16;
  if (const auto value = defaults.read(kSampleTypeKey, MIDefaultKind::kString))
    if (const auto* name = std::get_if<std::string>(&*value))
      for (int i = 0; i < 4; ++i)
        if (*name == kSampleNames[i]) format.sampleType = kSample8 + static_cast<unsigned long>(i);
  format.fileType = kFileTypeAIFF;
  if (const auto value = defaults.read(kFileTypeKey, MIDefaultKind::kString))
    if (const auto* name = std::get_if<std::string>(&*value))
      format.fileType = *name == "WAVE" ? kFileTypeWAVE : kFileTypeAIFF;
  return format;
}

void StoreFormat(MIUserDefaultsPort& defaults, const StoredFormat& format) {
  // Written unchecked: the range is applied on reading, so a stored 6 comes back as 2.
  defaults.write(kChannelsKey, static_cast<long long>(format.channels));
  const char* sample = "16 bits";
  if (format.sampleType >= kSample8 && format.sampleType <= kSampleFloat)
    sample = kSampleNames[format.sampleType - kSample8];
  else
    std::fprintf(stderr, "Warning: unknown sample type %lu stored as 16 bits\n", format.sampleType);
  defaults.write(kSampleTypeKey, std::string(sample));
  const char* file = "AIFF";
  if (format.fileType == kFileTypeWAVE)
    file = "WAVE";
  else if (format.fileType != kFileTypeAIFF)
    std::fprintf(stderr, "Warning: unknown file type %lu stored as AIFF\n", format.fileType);
  defaults.write(kFileTypeKey, std::string(file));
}

std::string RetrieveDirectory(MIUserDefaultsPort& defaults, const std::string& home) {
  // An empty stored directory counts as absent. Whether the folder exists isn't checked here.
  if (const auto value = defaults.read(kDirectoryKey, MIDefaultKind::kString))
    if (const auto* directory = std::get_if<std::string>(&*value); directory && !directory->empty()) return *directory;
  return home;
}

void StoreDirectory(MIUserDefaultsPort& defaults, const std::string& directory) {
  defaults.write(kDirectoryKey, directory);
}

// Each pair is {on, enabled}. With no audio object the whole document is the only range. One
// object leaves only the single file, and several preselect multiple files. Only the first case
// touches includeAllFX.
ControlStates ControlStatesFor(long audioObjects) {
  ControlStates states;
  if (audioObjects <= 0) {
    states.wholeDocument = {true, true};
    states.selection = {false, false};
    states.includeAllFX = MIExportCell{true, false};
    states.singleFile = {true, true};
    states.multipleFiles = {false, true};
    states.originalNames = {false, true};
  } else if (audioObjects == 1) {
    states.wholeDocument = {false, true};
    states.selection = {true, true};
    states.singleFile = {true, true};
    states.multipleFiles = {false, false};
    states.originalNames = {false, false};
  } else {
    states.wholeDocument = {false, true};
    states.selection = {true, true};
    states.singleFile = {false, true};
    states.multipleFiles = {true, true};
    states.originalNames = {false, true};
  }
  return states;
}

EnclosingEffects EnclosingEffectsRule(bool nonOverlappingSiblings, bool firstInTopLevel, bool parentIsTopLevel) {
  // Overlapping objects, or objects at different levels, never get the feature; the explanation is
  // held back when the first one is in the top-level container.
  if (!nonOverlappingSiblings) return {false, !firstInTopLevel};
  return {!parentIsTopLevel, false};
}

std::string ProposedFileName(std::string name) {
  // Trimmed before the stem is taken, because the marks hide the extension: "drums.wav\/" becomes
  // "drums.wav", then "drums". A name made only of marks is not trimmed.
  const size_t kept = name.find_last_not_of("\\/");
  if (kept != std::string::npos) name.erase(kept + 1);
  std::string stem = MEExportStem(name);
  // Done after the trim, or a trailing split mark would turn into a "-".
  std::replace(stem.begin(), stem.end(), '/', '-');
  return stem;
}

}  // namespace mi_raw_audio
