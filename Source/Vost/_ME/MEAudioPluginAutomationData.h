#pragma once
// The automation of one effect plug-in: one curve per parameter giving the parameter's
// normalised value (0 to 1) over document time. Archives hold nothing of it yet.
#include <cstdint>
#include <memory>

#include "Source/Vost/VostTime.h"
#include "Source/Vost/cSpline.h"

class VostArchiveHandler;

class MEAudioPluginAutomationData {
 public:
  // One empty curve per parameter; a negative count is taken as 0.
  explicit MEAudioPluginAutomationData(long parameterCount);
  MEAudioPluginAutomationData(const MEAudioPluginAutomationData&) = delete;
  MEAudioPluginAutomationData& operator=(const MEAudioPluginAutomationData&) = delete;

  long GetParameterCount() const { return fParameterCount; }
  // Null for an index outside 0 to the parameter count - 1.
  cSpline* GetSplineForParameter(long parameter) const;
  // The curve's value at the time (0 before its first knot); 0 for an unknown parameter.
  // The flag is handed to the curve, which leaves it as it was.
  float GetValueForParameter(VostTime time, long parameter, bool& flag) const;

  bool WriteToArchive(VostArchiveHandler* handler) const;
  bool ReadFromArchive(VostArchiveHandler* handler) const;

 private:
  std::unique_ptr<std::unique_ptr<cSpline>[]> fCurves;
  int32_t fParameterCount = 0;
};
