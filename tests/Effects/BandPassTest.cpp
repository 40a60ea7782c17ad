// BandPass and BandReject: the section's design, its glide and its bounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "Effects/BandPass.h"
#include "Effects/EffectTestSupport.h"

namespace {

// The section as written down, in double precision: pole design, output weights, the
// rotation-form state update and the 0.001 glide of every coefficient.
class ReferenceSection {
 public:
  ReferenceSection(bool pass, double frequency, double q, double rate) {
    // The normalised frequency stays clear of 0 and 0.5, where the tangent below would reach zero
    // or run off to infinity.
    double f = std::clamp(std::fabs(frequency / rate), 0.0001, 0.4999);
    // Q is in decibels. The floor of 1.1 keeps d below 1, so b and s stay positive; at a gain of 1
    // both would be zero and the divisions by s would fail.
    const double g = std::max(std::pow(10.0, q / 20.0), 1.1);
    const double w = static_cast<float>(2.0 * std::tan(M_PI * f));
    const double d = 1.0 / g;
    // Real and imaginary part of the analog pole. The next lines map it by the bilinear transform
    // to the digital pole c + js, with r as its squared radius.
    const double a = -d * w / 2.0, b = (1.0 - d * d) * w / 2.0;
    const double det = (1.0 - a) * (1.0 - a) + b * b;
    const double c = (1.0 - a * a - b * b) / det, s = 2.0 * b / det;
    const double r = c * c + s * s;
    fTarget[0] = s;
    fTarget[1] = c;
    if (pass) {
      // These weights put the zeros at 0 Hz and at half the sample rate, as (1 - r) / 2 * (z * z -
      // 1) over the pole pair. A constant signal is therefore blocked.
      fTarget[2] = 0.5 - 0.5 * r;
      fTarget[3] = -c * (r - 1.0);
      fTarget[4] = -(r * r - 1.0 - 2.0 * c * c * (r - 1.0)) / (2.0 * s);
      return;
    }
    const double theta = static_cast<float>(2.0 * M_PI * f);
    const double ct = std::cos(theta), st = std::sin(theta);
    // Scales the section to unity gain at 0 Hz: the squared distance from z = 1 to a pole over
    // that to a zero on the unit circle at angle theta.
    const double k = ((1.0 - c) * (1.0 - c) + s * s) / ((1.0 - ct) * (1.0 - ct) + st * st);
    fTarget[2] = k;
    fTarget[3] = k * 2.0 * (c - ct);
    fTarget[4] = k * ((r - 1.0) - 2.0 * c * (c - ct)) / s;
  }

  // One frame of both channels, then the glide.
  void Frame(double l, double r, double& outL, double& outR) {
    outL = Channel(0, l);
    outR = Channel(1, r);
    // The glide comes after both channels, so they share one coefficient set per frame. Each step
    // closes a thousandth of the gap, which leaves about 37 percent after 1000 frames.
    for (int i = 0; i < 5; ++i) {
      fCurrent[i] += 0.001 * (fTarget[i] - fCurrent[i]);
    }
  }

 private:
  double Channel(int ch, double u) {
    const double s = fCurrent[0], c = fCurrent[1];
    const double y = fCurrent[2] * u + fCurrent[3] * fX1[ch] + fCurrent[4] * fX2[ch];
    // The old x1 is kept because the second state update needs it after fX1 has been overwritten.
    const double x1 = fX1[ch];
    fX1[ch] = c * x1 + s * fX2[ch] + u;
    fX2[ch] = c * fX2[ch] - s * x1;
    return y;
  }

  double fTarget[5] = {};
  // Starts at zero, so the first frame is silent and the response fades in with the glide.
  // Coefficients are common to both channels, while the state below is kept per channel.
  double fCurrent[5] = {};
  double fX1[2] = {}, fX2[2] = {};
};

// Parameter 0 is the frequency in Hz and parameter 1 the Q in decibels, for both plugin classes.
template <class PluginClass>
std::unique_ptr<VQUEXPlugin> Instance(const PluginClass& pluginClass, float frequency, float q,
                                      float rate = 48000.0f) {
  auto plugin = EffectTest::MakeInstance(pluginClass, rate, 512, -1);
  plugin->SetParamValue(0, frequency);
  plugin->SetParamValue(1, q);
  return plugin;
}

// Root mean square of one channel over the last `frames` frames.
double TailRms(const std::vector<float>& samples, int channels, size_t frames) {
  // Reads channel 0 only. frames must not exceed the length, as the unsigned subtraction below
  // would wrap.
  double sum = 0.0;
  const size_t total = samples.size() / channels;
  for (size_t i = total - frames; i < total; ++i) {
    sum += double(samples[i * channels]) * samples[i * channels];
  }
  return std::sqrt(sum / frames);
}

// pass selects the band-pass class when true and the band-reject class when false, in the plugin
// and the reference alike.
struct ModelCase {
  bool pass;
  float frequency;
  float q;
};

class BandModelTest : public testing::TestWithParam<ModelCase> {};

TEST_P(BandModelTest, MatchesTheReferenceModelOnNoise) {
  const ModelCase& c = GetParam();
  BandPassPluginClass passClass;
  BandRejectPluginClass rejectClass;
  auto plugin = c.pass ? Instance(passClass, c.frequency, c.q) : Instance(rejectClass, c.frequency, c.q);
  const auto noise = EffectTest::WhiteNoise(4096 * 2, 17);
  const auto out = EffectTest::Render(*plugin, noise, 2, 2, 512);
  // Takes the same settings as the plugin and is stepped frame by frame from the start, so the
  // glide is compared as well as the settled filter.
  ReferenceSection reference(c.pass, c.frequency, c.q, 48000.0);
  for (size_t i = 0; i < out.size(); i += 2) {
    double l, r;
    reference.Frame(noise[i], noise[i + 1], l, r);
    ASSERT_NEAR(out[i], l, 1e-5) << i;
    ASSERT_NEAR(out[i + 1], r, 1e-5) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Designs, BandModelTest,
                         testing::Values(ModelCase{true, 1000.0f, 3.0f},
                                         ModelCase{true, 300.0f, 30.0f},
                                         ModelCase{true, 20000.0f, 0.0f},
                                         ModelCase{false, 1000.0f, 3.0f},
                                         ModelCase{false, 60.0f, 15.0f},
                                         ModelCase{false, 12000.0f, 25.0f}));

TEST(BandReject, PassesConstantSignalAtUnityAndRemovesTheNotchFrequency) {
  const BandRejectPluginClass pluginClass;
  for (float frequency : {60.0f, 1000.0f, 5000.0f}) {
    auto dc = Instance(pluginClass, frequency, 15.0f);
    // After 20000 frames the glide has about 2e-9 of its way left, so the last frame shows the
    // settled filter.
    const std::vector<float> ones(2 * 20000, 0.5f);
    const auto settled = EffectTest::Render(*dc, ones, 2, 2, 512);
    EXPECT_NEAR(settled[settled.size() - 2], 0.5f, 1e-3f) << frequency;

    auto notch = Instance(pluginClass, frequency, 15.0f);
    const auto sine = EffectTest::Sine(40000, 2, frequency, 48000.0);
    const auto out = EffectTest::Render(*notch, sine, 2, 2, 512);
    // The last 4800 frames are a tenth of a second and hold whole cycles of each tested frequency,
    // 6 of them at 60 Hz. -60 dB means less than a thousandth of the input's level.
    EXPECT_LT(20.0 * std::log10(TailRms(out, 2, 4800) / TailRms(sine, 2, 4800)), -60.0)
        << frequency;
  }
}

TEST(BandPass, BlocksConstantSignalAndPassesItsCentre) {
  const BandPassPluginClass pluginClass;
  auto dc = Instance(pluginClass, 1000.0f, 3.0f);
  const std::vector<float> ones(2 * 40000, 0.5f);
  const auto settled = EffectTest::Render(*dc, ones, 2, 2, 512);
  EXPECT_NEAR(settled[settled.size() - 2], 0.0f, 1e-4f);

  for (float q : {0.0f, 10.0f, 30.0f}) {
    auto centre = Instance(pluginClass, 1000.0f, q);
    const auto sine = EffectTest::Sine(40000, 2, 1000.0, 48000.0);
    const double gain = TailRms(EffectTest::Render(*centre, sine, 2, 2, 512), 2, 4800) /
                        TailRms(sine, 2, 4800);
    EXPECT_NEAR(gain, 1.0, 0.02) << q;
    // Well off the centre a sharp band passes far less than a wide one.
    auto off = Instance(pluginClass, 1000.0f, q);
    const auto far = EffectTest::Sine(40000, 2, 4000.0, 48000.0);
    const double offGain = TailRms(EffectTest::Render(*off, far, 2, 2, 512), 2, 4800) /
                           TailRms(far, 2, 4800);
    // 4000 Hz lies two octaves above the centre. Only the 30 dB band is narrow enough for the
    // tight limit.
    EXPECT_LT(offGain, q >= 30.0f ? 0.05 : 0.8) << q;
  }
}

TEST(BandPass, FrequencyAndQOutsideTheSectionsBoundsAreHeldThere) {
  const BandPassPluginClass pluginClass;
  const auto noise = EffectTest::WhiteNoise(2 * 4096, 5);
  // Each row pairs a setting with another that must give the very same output. At 48000 Hz the
  // lower frequency bound is 4.8 Hz, so 0 and 1 Hz both land on it. 0.5 dB is a gain of about
  // 1.059, still under the floor of 1.1.
  struct Case {
    float frequency, q, sameFrequency, sameQ;
  } const cases[] = {
      {0.0f, 3.0f, 1.0f, 3.0f},             // both 0.0001 of the rate
      {30000.0f, 3.0f, 20000.0f, 3.0f},     // held at the table's end first
      {1000.0f, -12.0f, 1000.0f, 0.0f},     // a negative Q is the widest band
      {1000.0f, 0.0f, 1000.0f, 0.5f},       // resonance gain raised to 1.1
  };
  for (const Case& c : cases) {
    auto a = Instance(pluginClass, c.frequency, c.q);
    auto b = Instance(pluginClass, c.sameFrequency, c.sameQ);
    EXPECT_EQ(EffectTest::Render(*a, noise, 2, 2, 512), EffectTest::Render(*b, noise, 2, 2, 512))
        << c.frequency << " Hz, " << c.q << " dB";
  }
}

TEST(BandPass, NewInstanceRisesFromSilence) {
  const BandPassPluginClass pluginClass;
  auto plugin = Instance(pluginClass, 1000.0f, 3.0f);
  const auto noise = EffectTest::WhiteNoise(2 * 64, 5);
  const auto out = EffectTest::Render(*plugin, noise, 2, 2, 64);
  // Exactly zero, since all output weights start at zero; by the second frame they have moved only
  // a thousandth of the way.
  EXPECT_EQ(out[0], 0.0f);
  EXPECT_LT(std::fabs(out[2]), 1e-4f);
}

TEST(BandPass, MonoInAndOutCarriesTheFilteredSignalOnce) {
  const BandPassPluginClass pluginClass;
  auto mono = Instance(pluginClass, 700.0f, 6.0f);
  auto stereo = Instance(pluginClass, 700.0f, 6.0f);
  const auto noise = EffectTest::WhiteNoise(4096, 9);
  std::vector<float> doubled(2 * noise.size());
  for (size_t i = 0; i < noise.size(); ++i) {
    // The same signal on both channels, so the left output of the stereo run is what the mono run
    // has to give, neither halved nor doubled.
    doubled[2 * i] = doubled[2 * i + 1] = noise[i];
  }
  const auto m = EffectTest::Render(*mono, noise, 1, 1, 512);
  const auto s = EffectTest::Render(*stereo, doubled, 2, 2, 512);
  for (size_t i = 0; i < m.size(); ++i) {
    ASSERT_FLOAT_EQ(m[i], s[2 * i]);
  }
}

TEST(BandPass, OutputDoesNotDependOnTheBlockSize) {
  const BandRejectPluginClass rejectClass;
  const BandPassPluginClass passClass;
  const auto noise = EffectTest::WhiteNoise(4096 * 2, 8);
  // The base-class pointers let one loop cover both plugin classes.
  for (const VQUEXPluginClass* pluginClass :
       {static_cast<const VQUEXPluginClass*>(&rejectClass),
        static_cast<const VQUEXPluginClass*>(&passClass)}) {
    // Builds a new instance for every block size tried, so no filter state carries over from one
    // run to the next.
    const auto make = [&](long maxFrames) {
      return EffectTest::MakeInstance(*pluginClass, 44100.0f, maxFrames, 1);
    };
    EXPECT_EQ(EffectTest::FirstBlockSizeThatDiffersFor(make, noise, 2, 2), 0);
  }
}

}  // namespace
