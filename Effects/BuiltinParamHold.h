#pragma once

#include "Effects/BuiltinEffect.h"

// The former name of BuiltinClamp (held to [lo, hi], NaN lands on lo), for the code that
// still spells it so.
inline float BuiltinHold(float value, float lo, float hi) { return BuiltinClamp(value, lo, hi); }
