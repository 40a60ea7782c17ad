#include "Source/MI/Model/MITime.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(MITimeTest, FieldsOfAnHourAMinuteASecondAndAHalf) {
  MITime time(48000, MITime::kVideoRate25);
  time.setVostTime(175'752'000);
  EXPECT_EQ(time.getHours(), 1);
  EXPECT_EQ(time.getMinutes(), 1);
  EXPECT_EQ(time.getSeconds(), 1);
  EXPECT_EQ(time.getVideoFrames(), 12);
  EXPECT_EQ(time.getMiliseconds(), 20);
  EXPECT_EQ(time.getAudioFrames(), 24000);
  EXPECT_EQ(time.getSMPTEString(), "01:01:01:12");
}

TEST(MITimeTest, CodecTypesGiveTheFrameRateIndexes) {
  const int32_t expected[] = {1, 3, 2, 0, 2, 2};
  const int codecs[] = {0, 1, 2, 3, 4, -1};
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(MITime::VideoFrameRateIndexForCodec(codecs[i]), expected[i]) << codecs[i];
}

MITime DropFrameTimeAtFrame(int64_t frames) {
  MITime time(48000, MITime::kVideoRate2997);
  time.setH_m_s_vFr(0, 0, 0, frames);
  return time;
}

TEST(MITimeTest, DropFrameLabelsSkipTwoFramesAtEveryMinuteButTheTenth) {
  struct Case {
    int64_t frames;
    const char* label;
  };
  const Case cases[] = {
      {1799, "00:00:59;29"},
      {1800, "00:01:00;02"},
      {10 * 1798 + 2, "00:10:00;00"},
      {107892, "01:00:00;00"},
  };
  for (const Case& c : cases) {
    const MITime time = DropFrameTimeAtFrame(c.frames);
    EXPECT_EQ(time.getAbsoluteVideoFrames(), c.frames);
    EXPECT_EQ(time.getSMPTEString(), c.label) << c.frames;
  }
}

TEST(MITimeTest, DropFrameSweepOverTwoHoursRoundTripsEveryFrame) {
  MITime time(48000, MITime::kVideoRate2997);
  MITime back = time;
  for (int64_t frame = 0; frame < 2 * 107892; ++frame) {
    time.setH_m_s_vFr(0, 0, 0, frame);
    ASSERT_EQ(time.getAbsoluteVideoFrames(), frame);
    const int32_t minutes = time.getMinutes();
    const int32_t seconds = time.getSeconds();
    const int32_t frames = time.getVideoFrames();
    if (seconds == 0 && minutes % 10 != 0) {
      ASSERT_GE(frames, 2) << "frame " << frame << " carries a dropped label";
    }
    ASSERT_LT(frames, 30);
    back.setH_m_s_vFr(time.getHours(), minutes, seconds, frames);
    ASSERT_EQ(back.getAbsoluteVideoFrames(), frame) << time.getSMPTEString();
  }
}

TEST(MITimeTest, DropFrameFieldSettersKeepTheOtherFields) {
  MITime time = DropFrameTimeAtFrame(3 * 107892 + 7 * 1798 + 2 * 0 + 30 * 12 + 9);
  const int32_t minutes = time.getMinutes();
  const int32_t seconds = time.getSeconds();
  const int32_t frames = time.getVideoFrames();
  time.setHours(5);
  EXPECT_EQ(time.getHours(), 5);
  EXPECT_EQ(time.getMinutes(), minutes);
  EXPECT_EQ(time.getSeconds(), seconds);
  EXPECT_EQ(time.getVideoFrames(), frames);
}

TEST(MITimeTest, TwelveHoursAndMoreStayExactAt48kHz) {
  MITime time(48000, MITime::kVideoRate25);
  time.setH_m_s(12, 0, 0);
  EXPECT_EQ(time.getVostTime(), int64_t{48000} * 3600 * 12);
  EXPECT_EQ(time.getSMPTEString(), "12:00:00:00");
  time.setHours(30);
  EXPECT_EQ(time.getVostTime(), int64_t{48000} * 3600 * 30);
  time.setH_m_s_vFr_ms(23, 59, 59, 24, 0);
  EXPECT_EQ(time.getSMPTEString(), "23:59:59:24");
  time.addH_m_s(1, 0, 0);
  EXPECT_EQ(time.getSMPTEString(), "24:59:59:24");
  EXPECT_EQ(time.getAudioFrames(), 46080);
}

TEST(MITimeTest, FieldSettersMoveByTheirUnit) {
  MITime time(44100, MITime::kVideoRate30);
  time.setH_m_s_vFr_ms(0, 2, 3, 4, 0);
  time.setMinutes(5);
  EXPECT_EQ(time.getSMPTEString(), "00:05:03:04");
  time.setSeconds(59);
  time.setVideoFrames(29);
  EXPECT_EQ(time.getSMPTEString(), "00:05:59:29");
  // 44 whole frames per millisecond at 44.1 kHz.
  const double before = time.getDoubleTime();
  const int32_t ms = time.getMiliseconds();
  time.setMiliseconds(ms + 3);
  EXPECT_DOUBLE_EQ(time.getDoubleTime() - before, 3 * 44);
  time.setAudioFrames(0);
  EXPECT_EQ(time.getAudioFrames(), 0);
}

TEST(MITimeTest, FractionalTimesTruncateToFrames) {
  MITime time(48000, MITime::kVideoRate24);
  time.setDoubleTime(1.5);
  EXPECT_EQ(time.getVostTime(), 1);
  EXPECT_DOUBLE_EQ(time.getDoubleTime(), 1.5);
}

TEST(MITimeTest, MusicalFieldsAt120BeatsPerMinuteInFourFour) {
  MITime time(48000, MITime::kVideoRate25, 120, 4, 4);
  EXPECT_EQ(time.getBPMString(), "01:01:01:0000");
  EXPECT_EQ(time.getBPMDurationString(), "00:00:00:0000");
  time.setVostTime(24000);
  EXPECT_EQ(time.getBars(), 1);
  EXPECT_EQ(time.getBeats(), 2);
  EXPECT_EQ(time.get16ths(), 1);
  EXPECT_EQ(time.getPPQs(), 0);
  time.setVostTime(4 * 24000 + 24000 + 6000 + 3000);  // bar 2, beat 2, sixteenth 2, half a sixteenth
  EXPECT_EQ(time.getBPMString(), "02:02:02:1024");
  EXPECT_EQ(time.getBPMDurationString(), "01:01:01:1024");

  time.setBars_beats_nb16ths_ppq(3, 4, 2, 0);
  EXPECT_EQ(time.getBPMString(), "03:04:02:0000");
  time.addBars_beats_n16ths_ppq(1, -1, 1, 0);
  EXPECT_EQ(time.getBPMString(), "04:03:03:0000");
}

TEST(MITimeTest, AddingAndSubtractingTimeCodes) {
  MITime time(48000, MITime::kVideoRate25);
  time.addH_m_s_vFr_ms(0, 0, 1, 5, 0);
  EXPECT_EQ(time.getVostTime(), 48000 + 5 * 1920);
  time.subH_m_s_vFr_ms(0, 0, 0, 5, 0);
  EXPECT_EQ(time.getVostTime(), 48000);
  time.addH_m_s_aFr(0, 1, 0, 7);
  time.subH_m_s_aFr(0, 0, 1, 0);
  EXPECT_EQ(time.getVostTime(), 60 * 48000 + 7);
  MITime other = time;
  time.addTime(other);
  time.subVostTime(7);
  EXPECT_EQ(time.getVostTime(), 2 * 60 * 48000 + 7);
}

TEST(MITimeTest, DescriptionListsEveryField) {
  MITime time(48000, MITime::kVideoRate25);
  time.setVostTime(48000);
  EXPECT_EQ(time.description(),
            "Time:48000.000000\nHours:0 Minutes:0 Seconds:1 video frames:0 miliseconds:0 audio frames:0\n"
            "Bars:1 Beats:3 16ths:1 ppq:0\naudio Frame Rate:48000 video Frame Rate:1");
}

TEST(MITimeTest, AZeroAudioRateReadsZeroInsteadOfDividingByZero) {
  MITime time(0, MITime::kVideoRate25);
  time.setVostTime(1000);
  EXPECT_EQ(time.getSMPTEString(), "00:00:00:00");
  EXPECT_EQ(time.getAudioFrames(), 0);
}

}  // namespace
