// The mixer's numbers: the fader and meter scale, dB and gain, the ramps of the faders,
// the pan laws, mute and solo through virtual and real outputs, and the meters.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "MEMixingTestSupport.h"
#include "Source/Vost/_ME/MEMixingInfo.h"

namespace {

using mixing_test::MixDoc;
using mixing_test::UseDevice;

struct ScaleCase {
  float in;
  float out;
};

TEST(MixingScale, DBToLevel) {
  // The scale runs from 0 at -192 dB to 100 at +6 dB and clamps beyond both ends. It is not
  // linear: the 6 dB on either side of 0 dB take 22.2222 units each, while the 96 dB at the bottom
  // share 11.1111.
  const ScaleCase cases[] = {{-200.0f, 0.0f},   {-192.0f, 0.0f},     {-96.0f, 11.1111f},
                             {-72.0f, 16.66665f}, {0.0f, 77.7777f},  {-6.0f, 55.5555f},
                             {6.0f, 100.0f},    {7.0f, 100.0f}};
  for (const ScaleCase& c : cases) {
    EXPECT_NEAR(MEMixingInfo::dBToVULevel(c.in), c.out, 1e-4f) << c.in;
    EXPECT_EQ(MEMixingInfo::dBToFaderValue(c.in), MEMixingInfo::dBToVULevel(c.in));
  }
}

TEST(MixingScale, LevelToDB) {
  // The way back, with one difference at the top: 100 reads 5.9732 dB, and only values above it
  // reach the full 6 dB.
  const ScaleCase cases[] = {{0.0f, -192.0f}, {11.1111f, -96.0f}, {77.7777f, 0.0f},
                             {100.0f, 5.9732f}, {100.1f, 6.0f},   {150.0f, 6.0f}};
  for (const ScaleCase& c : cases) {
    EXPECT_NEAR(MEMixingInfo::VULevelTodB(c.in), c.out, 1e-4f) << c.in;
    EXPECT_EQ(MEMixingInfo::FaderValueTodB(c.in), MEMixingInfo::VULevelTodB(c.in));
  }
}

TEST(MixingScale, GainsAndDB) {
  // Gain is 10^(dB / 20), so -6 dB is 0.5011872 and not exactly one half; one half is -6.0206 dB.
  EXPECT_FLOAT_EQ(MEMixingInfo::dBToLinearGain(-6.0f), 0.5011872f);
  EXPECT_EQ(MEMixingInfo::dBToLinearGain(0.0f), 1.0f);
  EXPECT_NEAR(MEMixingInfo::linearGainTodB(0.5f), -6.0206f, 1e-4f);
  // Silence becomes minus infinity, which the level scale has to clamp to 0, as the next check
  // shows.
  EXPECT_EQ(MEMixingInfo::linearGainTodB(0.0f), -INFINITY);
  EXPECT_EQ(MEMixingInfo::dBToVULevel(MEMixingInfo::linearGainTodB(0.0f)), 0.0f);
}

// Runs a MEMixingInfo on a device of a chosen channel count. Gains and pans ramp over a buffer,
// and their previous values live in fMix, so a test has to send one block to let a change settle
// and a second to read the settled value.
class MixingArithmetic : public ::testing::Test {
 protected:
  static constexpr long kFrames = 512;

  explicit MixingArithmetic(uint32_t channels = 2) {
    // The device must be in place first, because the mixing info takes its real outputs from the
    // device when it is built.
    UseDevice(48000, channels, kFrames);
    fMix = std::make_unique<MEMixingInfo>(&fDoc);
  }

  // One buffer of a mono VAO through attenuation and the pan law into the RAO buffer.
  std::vector<float> MonoBlock(long v, float value) {
    std::vector<float> vao(kFrames, value);
    // Interleaved over all device channels: with n stereo outputs, frame k starts at index 2 * n *
    // k.
    std::vector<float> rao(2 * fMix->GetMaxStereoRAOCount() * kFrames, 0.0f);
    // Attenuation changes the samples in place, and the pan step then adds that result to the
    // output; the order matters.
    fMix->AttenuateVAOBuffer(false, v, vao.data(), kFrames);
    fMix->MixMapPanMonoVAOIntoRAOBuffer(rao.data(), v, vao.data(), kFrames);
    return rao;
  }
  std::vector<float> StereoBlock(long v, float left, float right) {
    std::vector<float> vao(2 * kFrames);
    for (long k = 0; k < kFrames; ++k) {
      vao[2 * k] = left;
      vao[2 * k + 1] = right;
    }
    std::vector<float> rao(2 * fMix->GetMaxStereoRAOCount() * kFrames, 0.0f);
    // The same two steps as for mono, on interleaved left and right samples.
    fMix->AttenuateVAOBuffer(true, v, vao.data(), kFrames);
    fMix->MixMapPanStereoVAOIntoRAOBuffer(rao.data(), v, vao.data(), kFrames);
    return rao;
  }

  MixDoc fDoc;
  std::unique_ptr<MEMixingInfo> fMix;
};

TEST_F(MixingArithmetic, AMonoVAOAtTheCentreFadesInOnceThenSendsEqualPower) {
  const std::vector<float> first = MonoBlock(0, 1.0f);
  EXPECT_EQ(first[0], 0.0f);
  EXPECT_EQ(first[1], 0.0f);
  // The ramp reaches its target only with the next buffer: the last of 512 frames has 511/512 of
  // 0.70710677, about 0.7057.
  EXPECT_LT(first[2 * (kFrames - 1)], 0.70710677f);
  EXPECT_GT(first[2 * (kFrames - 1)], 0.69f);
  const std::vector<float> second = MonoBlock(0, 1.0f);
  // Equal power at the centre: 0.7071 squared is one half on each side, which adds up to 1.
  for (long k = 0; k < kFrames; ++k) {
    ASSERT_EQ(second[2 * k], 0.70710677f) << k;
    ASSERT_EQ(second[2 * k + 1], 0.70710677f) << k;
  }
}

struct PanCase {
  float pan;
  float left;   // output for input left 1, right 2
  float right;
};

TEST_F(MixingArithmetic, TheStereoPanLawFoldsTheFarSideIn) {
  // Panning fully left adds the right side to the left, 1 + 2 = 3, and leaves the right silent;
  // fully right is the mirror image.
  const PanCase cases[] = {{0.0f, 1.0f, 2.0f}, {-1.0f, 3.0f, 0.0f}, {1.0f, 0.0f, 3.0f}};
  for (const PanCase& c : cases) {
    fMix->_SetStereoVAOPanning(1, c.pan);
    // Its result is dropped; the block only lets the ramp from the previous pan finish.
    StereoBlock(1, 1.0f, 2.0f);
    const std::vector<float> settled = StereoBlock(1, 1.0f, 2.0f);
    for (long k = 0; k < kFrames; k += 97) {
      EXPECT_NEAR(settled[2 * k], c.left, 1e-6f) << c.pan;
      EXPECT_NEAR(settled[2 * k + 1], c.right, 1e-6f) << c.pan;
    }
  }
}

TEST_F(MixingArithmetic, AFaderMoveRampsOverExactlyOneBuffer) {
  // Unlike the pan gains, a VAO's own gain starts settled at 1, so the very first block passes
  // unchanged.
  std::vector<float> ones(kFrames, 1.0f);
  fMix->AttenuateVAOBuffer(false, 2, ones.data(), kFrames);
  for (float s : ones)
    ASSERT_EQ(s, 1.0f);
  fMix->_SetMonoVAOFaderValue(2, 0.0f);
  // The bottom of the fader is -192 dB, a gain of about 2.5e-10.
  EXPECT_EQ(fMix->GetMonoVAOLinearGain(2), MEMixingInfo::dBToLinearGain(-192.0f));
  // The scale's bottom is not silence; a gain of exactly 0 is what the ramp table needs.
  MEVAOInfo info = fMix->GetMonoVAOMapping(2);
  info.fLeftOrMonoGain = 0.0f;
  fMix->_SetMonoVAOMapping(2, info);
  // Frame k gets 1 - k/512: frame 0 still has the old gain, frame 256 has 0.5 and frame 511 has
  // 1/512. Zero itself is reached at the start of the following buffer.
  std::vector<float> ramp(kFrames, 1.0f);
  fMix->AttenuateVAOBuffer(false, 2, ramp.data(), kFrames);
  for (long k = 0; k < kFrames; ++k)
    ASSERT_EQ(ramp[k], 1.0f - float(k) / 512.0f) << k;
  std::vector<float> after(kFrames, 1.0f);
  fMix->AttenuateVAOBuffer(false, 2, after.data(), kFrames);
  for (float s : after)
    ASSERT_EQ(s, 0.0f);
}

TEST_F(MixingArithmetic, AMutedVAOFadesOutAndAMutedRealOutputTakesWhatFeedsIt) {
  // Uses up the fade-in of the pan gains, so the fade seen next comes from the mute alone.
  MonoBlock(0, 1.0f);
  fMix->_SetMonoVAOMute(0, true);
  // A mute takes effect as a ramp: this block starts at the old level, and only the next one is
  // silent throughout.
  const std::vector<float> fading = MonoBlock(0, 1.0f);
  EXPECT_NEAR(fading[0], 0.70710677f, 1e-6f);
  const std::vector<float> muted = MonoBlock(0, 1.0f);
  EXPECT_EQ(muted[0], 0.0f);
  EXPECT_EQ(muted[2 * (kFrames - 1) + 1], 0.0f);
  fMix->_SetMonoVAOMute(0, false);
  MonoBlock(0, 1.0f);
  fMix->_SetStereoRAOMute(0, true);
  // Muting the real output ramps as well, so one block passes before the silent one is checked.
  MonoBlock(0, 1.0f);
  const std::vector<float> throughRAO = MonoBlock(0, 1.0f);
  EXPECT_EQ(throughRAO[0], 0.0f);
  EXPECT_EQ(throughRAO[1], 0.0f);
}

// Soloing stereo VAO 3 silences every other VAO, mono VAO 3 included.
TEST_F(MixingArithmetic, WhileAnyVAOIsSoloedEveryOtherOneIsSilent) {
  fMix->_SetSoloedStereoVAO(3);
  struct Case {
    bool stereo;
    long v;
    bool audible;
  };
  const Case cases[] = {{true, 3, true}, {true, 4, false}, {false, 3, false}, {false, 0, false}};
  for (const Case& c : cases) {
    std::vector<float> buffer(2 * kFrames, 1.0f);
    // Applied twice to the same buffer because of the ramp. For a silenced VAO the first pass runs
    // from 1 to 0 and leaves buffer[0] at 1; the second multiplies it by the settled 0.
    fMix->AttenuateVAOBuffer(c.stereo, c.v, buffer.data(), kFrames);
    fMix->AttenuateVAOBuffer(c.stereo, c.v, buffer.data(), kFrames);
    EXPECT_EQ(buffer[0] != 0.0f, c.audible) << c.stereo << c.v;
  }
  // -1 clears the solo. The solo then moves to a mono VAO, to show that it silences the stereo
  // ones too.
  fMix->_SetSoloedStereoVAO(-1);
  fMix->_SetSoloedMonoVAO(5);
  std::vector<float> mono(kFrames, 1.0f);
  fMix->AttenuateVAOBuffer(false, 5, mono.data(), kFrames);
  EXPECT_EQ(mono[kFrames - 1], 1.0f);
  std::vector<float> stereo(2 * kFrames, 1.0f);
  fMix->AttenuateVAOBuffer(true, 3, stereo.data(), kFrames);
  fMix->AttenuateVAOBuffer(true, 3, stereo.data(), kFrames);
  EXPECT_EQ(stereo[0], 0.0f);
  // The offline law follows the same rule, without ramps.
  std::vector<float> offline(2 * kFrames, 1.0f);
  // One call is enough here, as the offline version applies the final gain from the first frame
  // on.
  fMix->AttenuateVAOBuffer_Offline(true, 3, offline.data(), kFrames);
  EXPECT_EQ(offline[0], 0.0f);
  std::vector<float> soloedOffline(kFrames, 1.0f);
  fMix->AttenuateVAOBuffer_Offline(false, 5, soloedOffline.data(), kFrames);
  EXPECT_EQ(soloedOffline[1], 1.0f);
}

// Eight device channels, which make four stereo real outputs, numbered 0 to 3.
class MixingArithmeticFourOutputs : public MixingArithmetic {
 protected:
  MixingArithmeticFourOutputs() : MixingArithmetic(8) {}
};

TEST_F(MixingArithmeticFourOutputs, EachVAOLandsOnItsOwnPairAndARealOutputSoloSilencesTheOthers) {
  // Real output k covers device channels 2k and 2k + 1, so output 2 is channels 4 and 5 and output
  // 3 starts at channel 6. With eight channels, the first eight samples are frame 0.
  fMix->_SetStereoRAOForStereoVAO(0, 2);
  fMix->_SetStereoRAOForStereoVAO(1, 3);
  StereoBlock(0, 1.0f, 1.0f);
  const std::vector<float> pairTwo = StereoBlock(0, 1.0f, 1.0f);
  EXPECT_EQ(pairTwo[4], 1.0f);
  EXPECT_EQ(pairTwo[5], 1.0f);
  EXPECT_EQ(pairTwo[0], 0.0f);
  EXPECT_EQ(pairTwo[6], 0.0f);
  // Soloing output 3 silences VAO 0, which feeds output 2, while VAO 1, routed to output 3, stays
  // audible.
  fMix->_SetSoloedStereoRAO(3);
  StereoBlock(0, 1.0f, 1.0f);
  EXPECT_EQ(StereoBlock(0, 1.0f, 1.0f)[4], 0.0f);
  StereoBlock(1, 1.0f, 1.0f);
  EXPECT_EQ(StereoBlock(1, 1.0f, 1.0f)[6], 1.0f);
}

// A mono VAO reaches real output k either as a stereo routing to k or as a routing to one
// of k's two device channels; either way k's mute silences it and the pan places it on k.
TEST_F(MixingArithmeticFourOutputs, AMonoVAOIsMutedAndPannedOnTheSameRealOutput) {
  struct Case {
    bool toPair;
    long target;  // a real output, or a device channel
    long pair;
  };
  // A device channel belongs to output channel / 2: channel 5 to output 2, channel 2 to output 1.
  const Case cases[] = {{true, 3, 3}, {false, 5, 2}, {false, 2, 1}};
  // Each case takes a VAO of its own, so routing and ramps start fresh.
  long v = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    if (c.toPair)
      fMix->_SetStereoRAOForMonoVAO(v, c.target);
    else
      fMix->_SetMonoRAOForMonoVAO(v, c.target);
    // Fully right puts the whole signal on the pair's odd channel, even when the routing names the
    // even one: a target of channel 2 is heard on channel 3.
    fMix->_SetMonoVAOPanning(v, 1.0f);
    fMix->_SetStereoRAOFaderValue(c.pair, MEMixingInfo::dBToFaderValue(-6.0f), false);
    const float right = MEMixingInfo::dBToLinearGain(-6.0f);
    MonoBlock(v, 1.0f);
    const std::vector<float> settled = MonoBlock(v, 1.0f);
    // Reads frame 100 of the settled block, which starts at index 800; every other channel must
    // stay at zero.
    for (long ch = 0; ch < 8; ++ch)
      EXPECT_NEAR(settled[static_cast<size_t>(8 * 100 + ch)], ch == 2 * c.pair + 1 ? right : 0.0f, 1e-6f) << ch;
    std::vector<float> in(kFrames, 1.0f);
    std::vector<float> offline(2 * kFrames, 0.0f);
    // The offline output is a single stereo pair whatever the routing, so the right side is at
    // index 1. The real output's fader still counts.
    fMix->MixMapPanMonoVAOIntoStereoBuffer_Offline(offline.data(), static_cast<unsigned long>(v), in.data(), kFrames);
    EXPECT_NEAR(offline[1], right, 1e-6f);
    for (long r = 0; r < 4; ++r) {
      // Mutes one output at a time and undoes it, so each answer depends on that output alone.
      fMix->_SetStereoRAOMute(r, true);
      EXPECT_EQ(fMix->IsMonoVAOMutedThroughMutedRAO(v), r == c.pair) << r;
      fMix->_SetStereoRAOMute(r, false);
    }
    ++v;
  }
}

TEST_F(MixingArithmetic, APanToAMissingRealOutputMixesNothingAndKeepsTheRamp) {
  // One channel makes no stereo pair, so real output 0 disappears. The existing mixing info learns
  // of the new device only through the call that follows.
  UseDevice(48000, 1, kFrames);
  fMix->InitCoreAudioDependentInfo();
  std::vector<float> vao(kFrames, 1.0f);
  // The value 5 is a marker: a mix that added or cleared anything would change it.
  std::vector<float> rao(2 * kFrames, 5.0f);
  fMix->MixMapPanMonoVAOIntoRAOBuffer(rao.data(), 0, vao.data(), kFrames);
  EXPECT_EQ(rao[0], 5.0f);
  // The stored gain stays at 0, so the VAO would still fade in from silence once it has an output.
  EXPECT_EQ(fMix->GetMonoVAOMapping(0).fOldRAOLeftGain, 0.0f);
}

TEST_F(MixingArithmetic, OfflinePanLawsUseTheCurrentValuesWithoutRamps) {
  std::vector<float> in(kFrames, 1.0f);
  std::vector<float> out(2 * kFrames, 0.0f);
  fMix->MixMapPanMonoVAOIntoStereoBuffer_Offline(out.data(), 0, in.data(), kFrames);
  EXPECT_EQ(out[0], 0.70710677f);
  EXPECT_EQ(out[2 * kFrames - 1], 0.70710677f);
  fMix->_SetStereoVAOPanning(0, -1.0f);
  std::vector<float> stereoIn(2 * kFrames, 1.0f);
  std::vector<float> stereoOut(2 * kFrames, 0.0f);
  fMix->MixMapPanStereoVAOIntoStereoBuffer_Offline(stereoOut.data(), 0, stereoIn.data(), kFrames);
  // Both inputs are 1, so fully left gives 1 + 1 = 2.
  EXPECT_EQ(stereoOut[0], 2.0f);
  EXPECT_NEAR(stereoOut[1], 0.0f, 1e-7f);
  // The offline pass leaves the ramp's memory alone, so rendering does not disturb what live
  // playback does next.
  EXPECT_EQ(fMix->GetStereoVAOMapping(0).fOldPan, 0.0f);
}

// ---- meters ----

class MixingMeters : public ::testing::Test {
 protected:
  MixingMeters() {
    // Rate and buffer size set the meters' pace: one buffer lasts 512 / 44100 s, about 11.6 ms, in
    // which a meter falls 40 * 0.01161 = 0.4644 dB.
    UseDevice(44100, 2, 512);
    fMix = std::make_unique<MEMixingInfo>(&fDoc);
  }
  // Sends one buffer with a single peak in frame 50, positive on the left and negative on the
  // right, so the meters must go by magnitude.
  void Peak(float value) {
    std::vector<float> rao(2 * 512, 0.0f);
    rao[100] = value;
    rao[101] = -value;
    fMix->AnalyzeRAOBuffer(rao.data(), 512);
  }
  MixDoc fDoc;
  std::unique_ptr<MEMixingInfo> fMix;
};

TEST_F(MixingMeters, FullScaleDoesNotClipAndAnythingAboveDoes) {
  Peak(1.0f);
  EXPECT_FALSE(fMix->IsStereoRAOSaturated(0, true));
  EXPECT_EQ(fMix->GetDBFSLevelForStereoRAO(0, true), 0.0f);
  Peak(1.0001f);
  EXPECT_TRUE(fMix->IsStereoRAOSaturated(0, true));
  EXPECT_TRUE(fMix->IsStereoRAOSaturated(0, false));
  // Clears the clip mark of one side only; the other side keeps its own.
  fMix->ResetStereoRAOSaturation(0, true);
  EXPECT_FALSE(fMix->IsStereoRAOSaturated(0, true));
  EXPECT_TRUE(fMix->IsStereoRAOSaturated(0, false));
}

TEST_F(MixingMeters, MetersRiseAtOnceFallFortyDBASecondAndClipsHoldTwoSeconds) {
  Peak(2.0f);
  const float peak = fMix->GetDBFSLevelForStereoRAO(0, false);
  EXPECT_NEAR(peak, 6.0206f, 1e-4f);
  // Two seconds are 88200 / 512 = 172.27 buffers, so the mark holds through 171 silent buffers and
  // is gone at the 172nd.
  for (int i = 1; i < 172; ++i) {
    Peak(0.0f);
    ASSERT_TRUE(fMix->IsStereoRAOSaturated(0, false)) << i;
  }
  Peak(0.0f);
  EXPECT_FALSE(fMix->IsStereoRAOSaturated(0, false));
  // After 172 steps the meter has fallen about 79.9 dB, from 6.02 to roughly -73.9.
  EXPECT_NEAR(fMix->GetDBFSLevelForStereoRAO(0, false), peak - 172 * 0.46440f, 1e-2f);
  // A louder peak replaces the falling value in one buffer, with no rise time.
  Peak(0.5f);
  EXPECT_NEAR(fMix->GetDBFSLevelForStereoRAO(0, false), -6.0206f, 1e-4f);
}

TEST_F(MixingMeters, VAOMetersReadTheMirrorsOfTheUsedVAOs) {
  // The pointer argument carries a small integer and not an address; 1 and 0 match the stereo and
  // mono VAO metered below.
  fDoc.fBroadcaster.Notify(1987, reinterpret_cast<void*>(1));
  fDoc.fBroadcaster.Notify(1986, reinterpret_cast<void*>(0));
  // The mirrors add up what they are given, so they are cleared before each buffer's worth of
  // additions.
  fMix->ResetVAOMirrorBuffers(512);
  std::vector<float> stereo(2 * 100, 0.0f);
  stereo[1] = 0.25f;
  fMix->AddBufferToVAOMirrorBuffer(true, 1, stereo.data(), 10, 100);
  // Added a second time at the same place: 0.25 + 0.25 = 0.5, which reads -6.0206 dB.
  fMix->AddBufferToVAOMirrorBuffer(true, 1, stereo.data(), 10, 100);
  // 600 frames are offered from frame 500 on, and only 12 fit into a mirror of 512. Their value of
  // 2 is enough to read +6.02 dB and set the clip mark.
  std::vector<float> mono(600, 2.0f);
  // Frames past the mirror's end are not written.
  fMix->AddBufferToVAOMirrorBuffer(false, 0, mono.data(), 500, 600);
  fMix->AnalyzeVAOMirrorBuffers(512);
  EXPECT_NEAR(fMix->GetDBFSLevelForStereoVAO(1, false), -6.0206f, 1e-4f);
  EXPECT_EQ(fMix->GetDBFSLevelForStereoVAO(1, true), kMESilentDBFS);
  EXPECT_NEAR(fMix->GetDBFSLevelForMonoVAO(0), 6.0206f, 1e-4f);
  EXPECT_TRUE(fMix->IsMonoVAOSaturated(0));
  EXPECT_EQ(fMix->GetDBFSLevelForStereoVAO(0, true), kMESilentDBFS);
}

}  // namespace
