#pragma once
// One track of a movie: identity, layer, matrix, its media and its edit list.

#include "Platform/Movie/QTAtomContainer.h"
#include "Platform/Movie/QTMedia.h"
#include "Platform/Movie/QTTypes.h"

#include <map>
#include <memory>
#include <vector>

class QTMovie;

// A track edit: `duration` movie units showing `mediaDuration` media units from
// `mediaTime`; an empty edit has a media time of -1.
struct QTEdit {
  QTTimeValue duration = 0;
  QTTimeValue mediaTime = -1;
  QTTimeValue mediaDuration = 0;
  bool IsEmpty() const { return mediaTime < 0; }
  bool operator==(const QTEdit&) const = default;
};

// An input of an effect track: the reference index (of the 'ssrc' references) that feeds
// the effect input named `sourceName` ('srcA', 'srcB') with data of `dataType` ('vide').
struct QTInputMapEntry {
  uint32_t referenceIndex = 0;
  QTFourCC dataType = 0;
  QTFourCC sourceName = 0;
  bool operator==(const QTInputMapEntry&) const = default;
};

enum class QTTrackKind { Video, Sound, Text, Effect, None };

class QTTrack {
public:
  QTTrack(QTMovie& movie, uint32_t id, double width, double height, double volume);

  uint32_t GetID() const { return fID; }
  QTMovie& GetMovie() const { return fMovie; }
  int16_t GetLayer() const { return fLayer; }
  void SetLayer(int16_t layer) { fLayer = layer; }
  bool IsEnabled() const { return fEnabled; }
  void SetEnabled(bool enabled) { fEnabled = enabled; }
  const QTMatrix& GetMatrix() const { return fMatrix; }
  void SetMatrix(const QTMatrix& matrix) { fMatrix = matrix; }
  double GetWidth() const { return fWidth; }
  double GetHeight() const { return fHeight; }
  void SetDimensions(double width, double height);
  double GetVolume() const { return fVolume; }

  // The media is made once (NewTrackMedia); null before.
  QTMedia* NewMedia(QTFourCC type, QTTimeScale timeScale);
  QTMedia* GetMedia() const { return fMedia.get(); }
  QTTrackKind GetKind() const;
  // Shows a picture: video, text and effect tracks.
  bool IsVisual() const;

  const std::vector<QTEdit>& GetEdits() const { return fEdits; }
  QTTimeValue GetDuration() const;

  // Edit operations; times are in the movie's time scale.
  QTStatus InsertEmptySegment(QTTimeValue start, QTTimeValue duration);
  QTStatus DeleteSegment(QTTimeValue start, QTTimeValue duration);
  QTStatus ScaleSegment(QTTimeValue start, QTTimeValue oldDuration, QTTimeValue newDuration);
  QTStatus InsertMedia(QTTimeValue trackStart, QTTimeValue mediaTime, QTTimeValue mediaDuration,
                       double rate = 1.0);
  // Inserts [sourceIn, sourceIn + sourceDuration) of `source` (times in the source movie's
  // scale) at `destIn`; the samples are copied into this track's media.
  QTStatus InsertSegmentFrom(const QTTrack& source, QTTimeValue sourceIn, QTTimeValue sourceDuration,
                             QTTimeValue destIn);
  // Puts an empty edit of `offset` before everything (SetTrackOffset).
  QTStatus SetOffset(QTTimeValue offset);
  QTTimeValue GetOffset() const;

  // Media time shown at a movie time; false in an empty edit or past the end. The exact
  // position (for effect progress) is returned in `exactMediaTime`.
  bool GetMediaTimeAt(QTTimeValue movieTime, QTTimeValue& mediaTime, double* exactMediaTime = nullptr) const;

  // Track references by type; indexes start at 1.
  uint32_t AddReference(QTFourCC type, uint32_t trackID);
  const std::map<QTFourCC, std::vector<uint32_t>>& GetReferences() const { return fReferences; }
  std::vector<uint32_t> GetReferences(QTFourCC type) const;
  void SetReferences(QTFourCC type, std::vector<uint32_t> ids);

  const std::vector<QTInputMapEntry>& GetInputMap() const { return fInputMap; }
  void SetInputMap(std::vector<QTInputMapEntry> map) { fInputMap = std::move(map); }
  // The input map in its atom form: per input an atom of type 0x696E ('in', id = the
  // reference index) holding a 'ty' (0x7479) atom with the data type and a 'dtst' atom
  // with the input's name. A malformed map changes nothing and answers kQTParamErr.
  QTStatus SetInputMap(QTAtomContainer map);

  // Restores a saved edit list as it stands (the movie file reader).
  void SetEdits(std::vector<QTEdit> edits) { fEdits = std::move(edits); }
  void SetVolume(double volume) { fVolume = volume; }

  bool SameAs(const QTTrack& other) const;

private:
  // Cuts the edit list so that an edit starts at `time`; pads with an empty edit when the
  // track is shorter. Answers the index of that edit.
  size_t SplitAt(QTTimeValue time);
  void RemoveZeroEdits();

  QTMovie& fMovie;
  uint32_t fID;
  int16_t fLayer = 0;
  bool fEnabled = true;
  QTMatrix fMatrix;
  double fWidth;
  double fHeight;
  double fVolume;
  std::unique_ptr<QTMedia> fMedia;
  std::vector<QTEdit> fEdits;
  std::map<QTFourCC, std::vector<uint32_t>> fReferences;
  std::vector<QTInputMapEntry> fInputMap;
};
