#pragma once

#include <cstdint>

class VostArchiveHandler;

// One parameter's state in a preset: its value, the range the editor's controls span for
// it, and which pad source drives it.
struct QUEXRuroVudoriParamState {
  enum Source : int32_t { kSourceNone = 0, kSourceHorizontal = 1, kSourceVertical = 2, kSourcePressure = 3 };

  float value = 0.0f;
  float minimum = 0.0f;
  float maximum = 0.0f;
  int32_t source = kSourceNone;
};

static_assert(sizeof(QUEXRuroVudoriParamState) == 16, "a parameter state is a 16-byte record");

// The whole editable state of one effect on one workspace object. A fixed-size value that
// owns nothing: copying it copies the preset, and it can live anywhere, including in a
// real-time context.
class QUEXRuroVudoriPreset {
 public:
  static constexpr long kNameSize = 64;
  static constexpr long kMaxParams = 32;
  static constexpr long kMaxSources = 3;

  QUEXRuroVudoriPreset();

  // Keeps at most 63 bytes, cut on a UTF-8 character boundary.
  void SetName(const char* name);
  const char* GetName() const { return fName; }

  void AddSource(float value);
  void AddSourceArray(const float* values, long count);
  void AddParam(const QUEXRuroVudoriParamState* state);
  void AddParamArray(const QUEXRuroVudoriParamState* states, long count);

  void SetNbParams(long count);
  void SetNbSources(long count);
  long GetNbParams() const { return fNbParams; }
  long GetNbSources() const { return fNbSources; }

  void SetSourceValue(long index, float value);
  float GetSourceValue(long index) const;

  void SetParamValue(long index, float value);
  void SetParamMinValue(long index, float value);
  void SetParamMaxValue(long index, float value);
  void SetParamSource(long index, long source);
  float GetParamValue(long index) const;
  float GetParamMinValue(long index) const;
  float GetParamMaxValue(long index) const;
  long GetParamSource(long index) const;

  bool WriteToArchive(VostArchiveHandler* handler) const;
  void ReadFromArchive(VostArchiveHandler* handler);

 private:
  QUEXRuroVudoriParamState& Param(long index);
  const QUEXRuroVudoriParamState& Param(long index) const;

  char fName[kNameSize];
  QUEXRuroVudoriParamState fParams[kMaxParams];
  float fSourceValues[kMaxSources];
  int32_t fNbParams;
  int32_t fNbSources;
};
