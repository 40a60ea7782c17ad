#pragma once
// A track's media: its own time scale, sample descriptions, data references and samples.

#include "Platform/Movie/QTTypes.h"

#include <memory>
#include <string>
#include <vector>

// What a sample description says about its samples. The data format is the codec tag of
// pictures, the effect code of effect samples, 'text' for text samples or the sound format.
struct QTSampleDescription {
  QTFourCC dataFormat = 0;
  uint16_t dataRefIndex = 1; // 1-based index into the media's data references
  uint16_t width = 0;
  uint16_t height = 0;
  uint16_t channels = 0;
  uint32_t sampleRate = 0;
  QTFourCC vendor = 0;
  // Which stream of the media's type in the referenced file holds the samples, from 1.
  uint16_t streamOrdinal = 1;
  bool operator==(const QTSampleDescription&) const = default;
};

// A run of samples of equal duration. Samples live either in the data reference's file,
// at a time of its first stream of the media's type (source samples), or in the run itself
// (inline data: effect descriptions, text samples, sound frames).
struct QTSampleRun {
  QTTimeValue sampleDuration = 1; // media units per sample
  int64_t count = 1;
  uint32_t descIndex = 1; // 1-based
  // Source samples: sample i is at (sourceStart + i·sourceStep) / sourceScale seconds.
  int64_t sourceStart = 0;
  int64_t sourceStep = 0;
  int32_t sourceScale = 0; // 0 for inline samples
  std::shared_ptr<const std::vector<uint8_t>> data; // inline bytes of the whole run
  bool IsSource() const { return sourceScale > 0; }
  bool operator==(const QTSampleRun& other) const;
};

// Where a media time lands: the run, the sample in it and the sample's media start.
struct QTSampleLookup {
  size_t run = 0;
  int64_t sample = 0;
  QTTimeValue sampleStart = 0;
  QTTimeValue sampleDuration = 0;
};

class QTMedia {
public:
  QTMedia(QTFourCC type, QTTimeScale timeScale);

  QTFourCC GetType() const { return fType; }
  QTTimeScale GetTimeScale() const { return fTimeScale; }
  QTTimeValue GetDuration() const { return fDuration; }

  // Data references are plain file paths; index 1 is the first.
  uint16_t AddDataRef(const std::string& path);
  const std::vector<std::string>& GetDataRefs() const { return fDataRefs; }
  // Re-points every reference equal to oldPath (byte for byte); answers how many changed.
  int ReplaceDataRef(const std::string& oldPath, const std::string& newPath);

  uint32_t AddSampleDescription(const QTSampleDescription& desc);
  // Points description `descIndex` (1-based) at data reference `dataRefIndex` (1-based).
  void SetDescriptionDataRef(uint32_t descIndex, uint16_t dataRefIndex);
  const std::vector<QTSampleDescription>& GetSampleDescriptions() const { return fDescriptions; }
  const QTSampleDescription* GetSampleDescription(uint32_t index) const;

  // Appends samples and answers the media time of the first one.
  QTTimeValue AddSampleRun(const QTSampleRun& run);
  QTTimeValue AddMediaSample(std::vector<uint8_t> data, QTTimeValue duration, uint32_t descIndex,
                             int64_t count = 1);
  const std::vector<QTSampleRun>& GetRuns() const { return fRuns; }

  bool FindSample(QTTimeValue mediaTime, QTSampleLookup& out) const;
  // Copies the whole samples that cover [mediaStart, mediaStart + mediaDuration) of `from`
  // into this media (rescaled to this time scale) and answers the media time here that
  // corresponds to mediaStart; -1 when the span holds no sample.
  QTTimeValue CopySamplesFrom(const QTMedia& from, QTTimeValue mediaStart, QTTimeValue mediaDuration);

  // A file written for this media alone (a mixed sound): it is removed once neither this
  // media nor any media its samples were copied into is left.
  void AdoptScratchFile(const std::string& path);

  uint32_t GetPlayHints() const { return fPlayHints; }
  void SetPlayHints(uint32_t hints, uint32_t mask) { fPlayHints = (fPlayHints & ~mask) | (hints & mask); }

  bool operator==(const QTMedia& other) const;

private:
  QTFourCC fType;
  QTTimeScale fTimeScale;
  QTTimeValue fDuration = 0;
  uint32_t fPlayHints = 0;
  std::vector<std::string> fDataRefs;
  std::vector<QTSampleDescription> fDescriptions;
  std::vector<QTSampleRun> fRuns;
  std::vector<QTTimeValue> fRunStarts;
  struct ScratchFile;
  std::vector<std::shared_ptr<const ScratchFile>> fScratchFiles;
};
