/*
 * Checks the conversion between a count of audio frames and its readings as time code and as bars
 * and beats. The tests set a time through one kind of field and read it back through another, so
 * setters and getters check each other. The first group builds times from explicit rates; the
 * fixture group builds them from a document model, which supplies audio rate, codec, tempo and
 * signature. Those values are read when a time is made or copied, and afterwards only when a
 * refresh is called, so the order of model changes and refreshes matters there.
 */
#include "Source/MI/Model/MITime.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "Source/MI/Model/MIDocumentModel.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostMasterMovie.h"
#include "Vost/VostTreeTestSupport.h"

namespace {

TEST(MITimeTest, FieldsOfAnHourAMinuteASecondAndAHalf) {
  MITime time(48000, MITime::kVideoRate25);
  // 3661.5 s at 48 kHz. The half second is 12.5 video frames at 25 per second, so it reads as
  // frame 12 plus 20 ms: milliseconds count from the start of the video frame, while audio frames
  // count from the start of the second, here 24,000.
  time.setVostTime(175'752'000);
  EXPECT_EQ(time.getHours(), 1);
  EXPECT_EQ(time.getMinutes(), 1);
  EXPECT_EQ(time.getSeconds(), 1);
  EXPECT_EQ(time.getVideoFrames(), 12);
  EXPECT_EQ(time.getMiliseconds(), 20);
  EXPECT_EQ(time.getAudioFrames(), 24000);
  EXPECT_EQ(time.getSMPTEString(), "01:01:01:12");
}

// The last two codecs, 4 and -1, have no rate of their own and fall back to index 2, the one for
// 30 frames per second.
TEST(MITimeTest, CodecTypesGiveTheFrameRateIndexes) {
  const int32_t expected[] = {1, 3, 2, 0, 2, 2};
  const int codecs[] = {0, 1, 2, 3, 4, -1};
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(MITime::VideoFrameRateIndexForCodec(codecs[i]), expected[i]) << codecs[i];
}

// Passes a whole frame count in the frames field, relying on the setter to carry counts above 29
// into seconds, minutes and hours.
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
  // The first minute of each ten has 1800 frames and the other nine 1798, which makes 17,982 for
  // ten minutes, or 10 * 1798 + 2, and six times that, 107,892, for an hour.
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
    // Frames 00 and 01 have no label in the first second of a minute, except in minutes divisible
    // by ten.
    if (seconds == 0 && minutes % 10 != 0) {
      ASSERT_GE(frames, 2) << "frame " << frame << " carries a dropped label";
    }
    ASSERT_LT(frames, 30);
    // Rebuilding the count from the label alone proves that no two frames share a label.
    back.setH_m_s_vFr(time.getHours(), minutes, seconds, frames);
    ASSERT_EQ(back.getAbsoluteVideoFrames(), frame) << time.getSMPTEString();
  }
}

TEST(MITimeTest, DropFrameFieldSettersKeepTheOtherFields) {
  // Gives 03:07:12;09. Minute 7 begins at 7 * 1798 + 2 with label 02, so the two extra frames of
  // the first minute and the two skipped labels cancel, and 30 * 12 + 9 reads directly as seconds
  // and frames.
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
  // 30 hours are 5,184,000,000 audio frames, more than 32 bits hold.
  time.setHours(30);
  EXPECT_EQ(time.getVostTime(), int64_t{48000} * 3600 * 30);
  time.setH_m_s_vFr_ms(23, 59, 59, 24, 0);
  EXPECT_EQ(time.getSMPTEString(), "23:59:59:24");
  // Hours run on past 23 instead of wrapping to a new day.
  time.addH_m_s(1, 0, 0);
  EXPECT_EQ(time.getSMPTEString(), "24:59:59:24");
  // Frame 24 at 1920 audio frames each.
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
  // Set relative to the present value, so the time should move by exactly three milliseconds'
  // worth of frames.
  time.setMiliseconds(ms + 3);
  EXPECT_DOUBLE_EQ(time.getDoubleTime() - before, 3 * 44);
  time.setAudioFrames(0);
  EXPECT_EQ(time.getAudioFrames(), 0);
}

TEST(MITimeTest, FractionalTimesTruncateToFrames) {
  MITime time(48000, MITime::kVideoRate24);
  time.setDoubleTime(1.5);
  EXPECT_EQ(time.getVostTime(), 1);
  // The half frame stays in the stored time; only the whole-frame reading drops it.
  EXPECT_DOUBLE_EQ(time.getDoubleTime(), 1.5);
}

TEST(MITimeTest, MusicalFieldsAt120BeatsPerMinuteInFourFour) {
  MITime time(48000, MITime::kVideoRate25, 120, 4, 4);
  // Positions count bars, beats and sixteenths from 1, durations count them from 0, so time zero
  // reads differently in the two strings.
  EXPECT_EQ(time.getBPMString(), "01:01:01:0000");
  EXPECT_EQ(time.getBPMDurationString(), "00:00:00:0000");
  time.setVostTime(24000);
  EXPECT_EQ(time.getBars(), 1);
  EXPECT_EQ(time.getBeats(), 2);
  EXPECT_EQ(time.get16ths(), 1);
  EXPECT_EQ(time.getPPQs(), 0);
  // A beat is 24,000 frames and a sixteenth 6000. The last 3000 frames are half a sixteenth and
  // read as 1024, so a sixteenth has 2048 of the finest units.
  time.setVostTime(4 * 24000 + 24000 + 6000 + 3000);  // bar 2, beat 2, sixteenth 2, half a sixteenth
  EXPECT_EQ(time.getBPMString(), "02:02:02:1024");
  EXPECT_EQ(time.getBPMDurationString(), "01:01:01:1024");

  time.setBars_beats_nb16ths_ppq(3, 4, 2, 0);
  EXPECT_EQ(time.getBPMString(), "03:04:02:0000");
  // Each amount is signed and applies to its own field: 3+1, 4-1 and 2+1 give 04:03:03.
  time.addBars_beats_n16ths_ppq(1, -1, 1, 0);
  EXPECT_EQ(time.getBPMString(), "04:03:03:0000");
}

TEST(MITimeTest, AddingAndSubtractingTimeCodes) {
  MITime time(48000, MITime::kVideoRate25);
  time.addH_m_s_vFr_ms(0, 0, 1, 5, 0);
  // One second plus five video frames of 1920 audio frames is 57,600.
  EXPECT_EQ(time.getVostTime(), 48000 + 5 * 1920);
  time.subH_m_s_vFr_ms(0, 0, 0, 5, 0);
  EXPECT_EQ(time.getVostTime(), 48000);
  time.addH_m_s_aFr(0, 1, 0, 7);
  time.subH_m_s_aFr(0, 0, 1, 0);
  EXPECT_EQ(time.getVostTime(), 60 * 48000 + 7);
  MITime other = time;
  time.addTime(other);
  // Adding the copy doubles 2,880,007 to 5,760,014, and taking off 7 leaves one of the two sevens.
  time.subVostTime(7);
  EXPECT_EQ(time.getVostTime(), 2 * 60 * 48000 + 7);
}

TEST(MITimeTest, DescriptionListsEveryField) {
  MITime time(48000, MITime::kVideoRate25);
  time.setVostTime(48000);
  // One second at the default 120 beats per minute is two beats, hence beat 3 counted from 1. The
  // video rate is printed as its index, not as 25.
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

// Times of a document take its rates, tempo and signature from the document itself.
class MITimeOfADocument : public vost_test::EngineFixture {
protected:
  // A model over a document at `rate` whose working movie has the codec type `codec`.
  static VostObjCPtr<MIDocumentModel> Model(uint32_t rate, int codec) {
    auto model = VostObjCPtr<MIDocumentModel>::Adopt(new MIDocumentModel(new TVostDoc(rate)));
    TVostMasterMovie* movie = model->vostDocument()->GetMasterMovie();
    // Not ASSERT_NE, which needs a function returning void; the check for null below guards the
    // call instead.
    EXPECT_NE(movie, nullptr);
    if (movie != nullptr)
      movie->SetWorkingCodecType(codec);
    return model;
  }
};

TEST_F(MITimeOfADocument, RatesComeFromTheDocumentAndItsWorkingCodec) {
  const struct {
    uint32_t rate;
    int codec;
    int32_t index;
    const char* label;  // of 1 h 2 min 3 s and 4 frames
  } cases[] = {
      {48000, 0, MITime::kVideoRate25, "01:02:03:04"},
      {44100, 1, MITime::kVideoRate2997, "01:02:03;04"},
      {96000, 2, MITime::kVideoRate30, "01:02:03:04"},
      {48000, 3, MITime::kVideoRate24, "01:02:03:04"},
      {48000, 9, MITime::kVideoRate30, "01:02:03:04"},  // a codec without a known rate
  };
  for (const auto& c : cases) {
    // Adds the rate and codec to the message of a failure inside this pass, since the cases share
    // the same checks.
    SCOPED_TRACE(testing::Message() << c.rate << " Hz, codec " << c.codec);
    const auto model = Model(c.rate, c.codec);
    const std::optional<MITime> zero = MITime::initWithDocument(model.get());
    ASSERT_TRUE(zero.has_value());
    EXPECT_EQ(zero->document(), model.get());
    EXPECT_EQ(zero->getVostTime(), 0);
    EXPECT_EQ(zero->getAudioFrameRate(), static_cast<int32_t>(c.rate));
    EXPECT_EQ(zero->getVideoFrameRate(), c.index);
    const std::optional<MITime> code = MITime::initWithH_m_s_vFr_ms(1, 2, 3, 4, 0, model.get());
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(code->getSMPTEString(), c.label);
    const std::optional<MITime> frames = MITime::initWithH_m_s_aFr(0, 1, 2, 3, model.get());
    ASSERT_TRUE(frames.has_value());
    // One minute and two seconds are 62 s, so at 48 kHz the time is 2,976,003; the last argument
    // counts audio frames, not video frames.
    EXPECT_EQ(frames->getVostTime(), int64_t{62} * c.rate + 3);
  }
}

TEST_F(MITimeOfADocument, TempoAndSignatureComeFromTheModel) {
  const auto model = Model(48000, 0);
  model->setTempo(90);
  model->setSignatureNumerator(3);
  model->setSignatureDenominator(4);
  // At 90 beats per minute a beat is 32,000 frames: bar 2, beat 2 of three.
  const std::optional<MITime> time = MITime::initWithVostTime(4 * 32000, model.get());
  ASSERT_TRUE(time.has_value());
  EXPECT_EQ(time->getTempo(), 90);
  // A bar of three beats is 96,000 frames, leaving 32,000, one beat. With four beats to a bar the
  // same time would read bar 2, beat 1, so this depends on the numerator.
  EXPECT_EQ(time->getBPMString(), "02:02:01:0000");
}

TEST_F(MITimeOfADocument, ACopyReadsTheDocumentAgainAtWholeFrames) {
  const auto model = Model(48000, 0);
  std::optional<MITime> time = MITime::initWithDocument(model.get());
  ASSERT_TRUE(time.has_value());
  time->setDoubleTime(175'771'200.75);  // 1 h 1 min 1.9 s: frame 22 at 25 per second, 21 at 24
  EXPECT_EQ(time->getSMPTEString(), "01:01:01:22");
  // The codec and tempo change after the time was made, so the old values below come from the time
  // itself and the new ones from the document.
  model->vostDocument()->GetMasterMovie()->SetWorkingCodecType(3);
  model->setTempo(60);
  EXPECT_EQ(time->getVideoFrameRate(), MITime::kVideoRate25);  // nothing is read behind its back
  const MITime copy = time->copy();
  EXPECT_EQ(copy.document(), model.get());
  // The copy drops the 0.75 frame that the original keeps.
  EXPECT_DOUBLE_EQ(copy.getDoubleTime(), 175'771'200.0);
  EXPECT_EQ(copy.getVideoFrameRate(), MITime::kVideoRate24);
  EXPECT_EQ(copy.getTempo(), 60);
  // Refreshes the rates alone: the tempo stays at 120 until the second call reads it.
  time->getFrameRatesFromDocument();
  EXPECT_EQ(time->getSMPTEString(), "01:01:01:21");
  EXPECT_EQ(time->getTempo(), 120);
  time->getTempoAndSignatureForDocument();
  EXPECT_EQ(time->getTempo(), 60);
}

TEST_F(MITimeOfADocument, WithoutADocumentThereIsNoTime) {
  EXPECT_FALSE(MITime::initWithDocument(nullptr).has_value());
  EXPECT_FALSE(MITime::initWithVostTime(5, nullptr).has_value());
  // A model without a document of its own is refused just like a null model.
  const auto rootless = VostObjCPtr<MIDocumentModel>::Adopt(new MIDocumentModel);
  EXPECT_FALSE(MITime::initWithDocument(rootless.get()).has_value());
  // A free-standing time copies its own rates.
  MITime free(44100, MITime::kVideoRate24, 100);
  free.setDoubleTime(10.5);
  const MITime copy = free.copy();
  EXPECT_EQ(copy.getAudioFrameRate(), 44100);
  EXPECT_EQ(copy.getTempo(), 100);
  EXPECT_DOUBLE_EQ(copy.getDoubleTime(), 10.0);
}

}  // namespace
