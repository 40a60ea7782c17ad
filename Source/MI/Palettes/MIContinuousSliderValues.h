#pragma once
// Real-valued ranges on the toolkit's continuous slider, whose knob has integer positions:
// the palettes' faders, pans and parameter sliders span kMISliderSteps positions over
// their range. Setting a value from the model never sends the slider's action.

#include "Source/MI/Shell/MIToolkit.h"

inline constexpr int kMISliderSteps = 10000;

// Gives the slider kMISliderSteps positions over [minimum, maximum].
void MISetSliderRange(MIContinuousSlider& slider, double minimum, double maximum);
double MISliderValue(const MIContinuousSlider& slider);
// Places the knob without sending the action; values outside the range are pinned.
void MISetSliderValue(MIContinuousSlider& slider, double value);
// The knob position of a value (for tests and drags).
int MISliderPosition(const MIContinuousSlider& slider, double value);
