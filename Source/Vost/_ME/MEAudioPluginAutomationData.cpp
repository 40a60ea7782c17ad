/*
 * Keeps one spline per plug-in parameter and reads a parameter's value from it at a given time.
 * The constructor makes all the curves and nothing here replaces them, so a spline pointer handed
 * out stays valid as long as this object lives.
 */
#include "Source/Vost/_ME/MEAudioPluginAutomationData.h"

#include <algorithm>

MEAudioPluginAutomationData::MEAudioPluginAutomationData(long parameterCount)
    : fParameterCount(static_cast<int32_t>(std::max(parameterCount, 0L))) {
  // The count is already clamped, so -3 gives an empty array and every index is then refused.
  fCurves = std::make_unique<std::unique_ptr<cSpline>[]>(static_cast<size_t>(fParameterCount));
  for (int32_t i = 0; i < fParameterCount; ++i)
    fCurves[i] = std::make_unique<cSpline>();
}

cSpline* MEAudioPluginAutomationData::GetSplineForParameter(long parameter) const {
  if (parameter < 0 || parameter >= fParameterCount)
    return nullptr;
  return fCurves[parameter].get();
}

float MEAudioPluginAutomationData::GetValueForParameter(VostTime time, long parameter,
                                                        bool& flag) const {
  const cSpline* curve = GetSplineForParameter(parameter);
  return curve != nullptr ? curve->splineValue(time, flag) : 0.0f;
}

bool MEAudioPluginAutomationData::WriteToArchive(VostArchiveHandler*) const { return true; }

bool MEAudioPluginAutomationData::ReadFromArchive(VostArchiveHandler*) const { return true; }
