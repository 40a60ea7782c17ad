/*
 * Converts between real values and knob positions using a range stored as two dynamic properties
 * on the slider itself, which reads as 0 to 1 until MISetSliderRange has run.
 */
#include "Source/MI/Palettes/MIContinuousSliderValues.h"

#include <QSignalBlocker>
#include <QVariant>

#include <algorithm>
#include <cmath>

namespace {

double Minimum(const MIContinuousSlider& s) { return s.property("miMinimum").toDouble(); }
double Maximum(const MIContinuousSlider& s) {
  const QVariant v = s.property("miMaximum");
  return v.isValid() ? v.toDouble() : 1.0;
}

}  // namespace

void MISetSliderRange(MIContinuousSlider& slider, double minimum, double maximum) {
  slider.setProperty("miMinimum", minimum);
  slider.setProperty("miMaximum", maximum);
  // A new range can move the knob, which would otherwise emit a value change.
  const QSignalBlocker blocker(&slider);
  slider.setRange(0, kMISliderSteps);
  slider.setSingleStep(kMISliderSteps / 100);
  slider.setPageStep(kMISliderSteps / 10);
}

double MISliderValue(const MIContinuousSlider& slider) {
  const double lo = Minimum(slider);
  return lo + (Maximum(slider) - lo) * double(slider.value()) / double(kMISliderSteps);
}

int MISliderPosition(const MIContinuousSlider& slider, double value) {
  const double lo = Minimum(slider);
  const double span = Maximum(slider) - lo;
  // The fraction is clamped, not the value, so a range whose minimum is above its maximum works
  // too; an empty range or a non-finite value gives position 0. Over -1 to 1, the value 0.5 gives
  // 0.75 and position 7500.
  const double f = span != 0.0 && std::isfinite(value) ? std::clamp((value - lo) / span, 0.0, 1.0) : 0.0;
  return static_cast<int>(std::lround(f * kMISliderSteps));
}

void MISetSliderValue(MIContinuousSlider& slider, double value) {
  const QSignalBlocker blocker(&slider);
  slider.setValue(MISliderPosition(slider, value));
}
