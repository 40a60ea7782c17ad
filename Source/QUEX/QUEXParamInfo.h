#pragma once

#include <cstdint>

// Describes one effect parameter for the editors. A plain record: the class fills it in
// GetParamInfo and the caller copies it by value.
struct QUEXParamInfo {
  char name[32];
  int32_t unit;
  float absMinVal;
  float absMaxVal;
  float minVal;
  float maxVal;
  float defVal;
  int32_t nbOptions;
  // Option labels, nbOptions of them; null for a continuous parameter. The class owns them.
  const char* const* optionList;
};
