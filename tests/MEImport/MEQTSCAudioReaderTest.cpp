/*
 * Checks the conversion of one audio track of a movie or sound file into an MTGA file, and the
 * audio clip that is built over such a file in a document. The media are made once per suite with
 * ffmpeg and libsndfile, and tests do not run if that fails. Convert runs the conversion and turns
 * a thrown exception into text, while Read opens the result and returns its format and samples.
 * The clip tests inherit all this and add a document whose chunk file table must be unchanged
 * after a failure.
 */
#include "Source/Vost/_ME/MEQTSCAudioReader.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <fstream>
#include <string>
#include <vector>

#include "MEImport/MEImportTestSupport.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/VostDocumentModelClasses.h"
#include "Source/Vost/_ME/MEAudioChunkFileManager.h"
#include "Source/Vost/_ME/MEAudioClip.h"
#include "Source/Vost/_ME/MEAudioClipData.h"
#include "Source/Vost/_ME/MEMTGAAudioFile.h"
#include "Zz/MIScriptedProgressPresenter.h"
#include "Zz/ZzString.h"

using namespace import_test;

namespace {

// Movies and sound files made once for the whole suite.
class TrackConversionTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    fsMedia = new TestFolder("tracks");
    const std::string sine44 = "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=2";
    const std::string stereo = " -ac 2";
    // The chain stops at the first command that fails and leaves fsMade false. The six channels of
    // six.wav are copies of one sine, and both.mov carries a picture track ahead of its sound
    // track.
    fsMade = RunFFmpeg(sine44 + stereo + " -c:a aac " + Quoted(Media("aac44.mp4"))) &&
             RunFFmpeg(sine44 + " -ac 1 -c:a pcm_s16le " + Quoted(Media("mono44.mov"))) &&
             RunFFmpeg(sine44 + " -af 'pan=5.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0' -c:a pcm_s16le " +
                       Quoted(Media("six.wav"))) &&
             RunFFmpeg("-f lavfi -i testsrc=size=64x48:rate=25:duration=2 " + sine44 + stereo +
                       " -c:v mjpeg -c:a pcm_s16le " + Quoted(Media("both.mov"))) &&
             RunFFmpeg("-f lavfi -i " + std::string("sine=frequency=1000:sample_rate=48000:duration=1") +
                       " -ac 2 -c:a mp3 -b:a 128k " + Quoted(Media("song.mp3")));
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before ffmpeg reads it on the next line.
    std::ofstream(Media("subs.srt")) << "1\n00:00:00,000 --> 00:00:01,000\nhello\n";
    fsMade = fsMade && RunFFmpeg("-i " + Quoted(Media("subs.srt")) + " -c:s mov_text " + Quoted(Media("text.mp4")));
    fsMade = fsMade && WriteSoundFile(Media("ramp.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 48000, 30000) &&
             WriteSoundFile(Media("empty.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 48000, 0);
    // By default ffmpeg writes the index of an mp4 after the media data, so the first third of the
    // file lacks what a reader needs to find the track.
    const std::vector<uint8_t> movie = TestFolder::ReadBytes(Media("aac44.mp4"));
    TestFolder::WriteBytes(Media("truncated.mp4"), std::vector<uint8_t>(movie.begin(), movie.begin() + movie.size() / 3));
    const std::string claim = "this is only text that claims to be a movie";
    TestFolder::WriteBytes(Media("claims.mov"), std::vector<uint8_t>(claim.begin(), claim.end()));
  }
  // MovieTrackClipTest inherits these static functions, so the media are made again for that
  // suite. Clearing the pointer marks the shared static as empty in between.
  static void TearDownTestSuite() {
    delete fsMedia;
    fsMedia = nullptr;
  }
  // A fatal failure in SetUp makes gtest skip the test body, so no test works on media that were
  // not made.
  void SetUp() override { ASSERT_TRUE(fsMade) << "the ffmpeg command line could not make the test media"; }

  static std::string Media(const std::string& name) { return fsMedia->File(name); }
  std::string Destination(const std::string& name = "out.mtga") const { return fProject.File(name); }

  // The text of the exception the conversion throws, or "" when it succeeds.
  static std::string Convert(const std::string& movie, int track, const std::string& destination,
                             unsigned long rate = 48000, MIProgressBarDlgManager* progress = nullptr) {
    try {
      ME_ConvertQTAudioTrackToMTGAFile(ZzString(movie.c_str()), track, ZzString(destination.c_str()), rate, progress);
    } catch (ZzException* e) {
      // The text is copied before the exception is deleted, as the message belongs to it. A null
      // message becomes "(none)" to keep it apart from "", which means success.
      const std::string text = e->ErrorMessage() != nullptr ? e->ErrorMessage() : "(none)";
      const bool cancel = dynamic_cast<ZzExceptionCancel*>(e) != nullptr;
      delete e;
      return cancel ? "cancel" : text;
    }
    return {};
  }

  struct Header {
    long channels = 0;
    long long frames = 0;
    unsigned long rate = 0;
    int fmt = -1;
  };
  static Header Read(const std::string& path, std::vector<float>* samples = nullptr) {
    MEMTGAAudioFile file;
    Header header;
    // A file that cannot be opened gives the default header, with 0 channels and format -1, so the
    // caller's comparison fails instead of reading further.
    if (!file.OpenReadMTGA(path.c_str()).IsOK()) return header;
    header.channels = static_cast<long>(file.GetNbChannels());
    header.frames = file.GetNbFrames();
    header.rate = file.GetFrameRate();
    header.fmt = file.GetFmt();
    if (samples != nullptr) {
      // Samples are interleaved, so the buffer needs frames times channels values: 30000 stereo
      // frames take 60000 floats.
      samples->resize(static_cast<size_t>(header.frames * header.channels));
      // The reader takes the count by pointer and may change it; the copy keeps header.frames as
      // the file stated it.
      long long frames = header.frames;
      file.ReadFloat32Frames(samples->data(), &frames);
    }
    file.Close();
    return header;
  }

  static inline TestFolder* fsMedia = nullptr;
  static inline bool fsMade = false;
  // gtest builds a new fixture object for each test, so every test gets its own destination folder
  // while the media folder is shared.
  TestFolder fProject{"tracks-project"};
  RecordingDialogs fDialogs;
};

TEST_F(TrackConversionTest, StereoStreamAt44100IsResampledIntoA48000Document) {
  ASSERT_EQ(Convert(Media("aac44.mp4"), 1, Destination()), "");
  const Header header = Read(Destination());
  EXPECT_EQ(header.rate, 48000u);
  EXPECT_EQ(header.channels, 2);
  EXPECT_EQ(header.fmt, kMEMTGAAudioFileFmtFloat32);
  // Two seconds, give or take the encoder's priming and padding and the resampler's delay.
  EXPECT_NEAR(header.frames, 96000, 2048 + 64);
}

TEST_F(TrackConversionTest, ChannelCountFollowsTheTrackUpToStereo) {
  struct Case {
    const char* file;
    long channels;
  };
  // Mono stays mono and stereo stays stereo, while the six channels of six.wav come down to two.
  const Case cases[] = {{"mono44.mov", 1}, {"six.wav", 2}, {"song.mp3", 2}};
  for (const Case& c : cases) {
    const std::string destination = Destination(std::string(c.file) + ".mtga");
    ASSERT_EQ(Convert(Media(c.file), 1, destination), "") << c.file;
    EXPECT_EQ(Read(destination).channels, c.channels) << c.file;
  }
}

TEST_F(TrackConversionTest, SamplesAtTheSourceRateArriveUnchanged) {
  ASSERT_EQ(Convert(Media("ramp.wav"), 1, Destination(), 48000), "");
  std::vector<float> samples;
  const Header header = Read(Destination(), &samples);
  ASSERT_EQ(header.frames, 30000);
  // Exact equality is possible because source and destination are both at 48000, so nothing is
  // resampled. Ramp values are whole multiples of 1/2048: frame 0 gives -1000/2048 on channel 0
  // and -993/2048 on channel 1.
  for (long long f = 0; f < 30000; ++f)
    for (int c = 0; c < 2; ++c)
      ASSERT_EQ(samples[static_cast<size_t>(f * 2 + c)], RampSample(f, c)) << f << " " << c;
}

TEST_F(TrackConversionTest, RateZeroKeepsTheTracksOwnRate) {
  ASSERT_EQ(Convert(Media("mono44.mov"), 1, Destination(), 0), "");
  EXPECT_EQ(Read(Destination()).rate, 44100u);
}

TEST_F(TrackConversionTest, TrackIndexCountsPictureAndSoundTracks) {
  // Indices start at 1 and count all tracks of the movie: 1 is the picture, 2 the sound. 3 lies
  // past the end and 0 before the start, and both give the same error as the picture track.
  EXPECT_EQ(Convert(Media("both.mov"), 1, Destination("picture.mtga")), "kVostQuickTimeErrorNoMedia");
  EXPECT_FALSE(std::filesystem::exists(Destination("picture.mtga")));
  ASSERT_EQ(Convert(Media("both.mov"), 2, Destination("sound.mtga")), "");
  EXPECT_EQ(Read(Destination("sound.mtga")).channels, 2);
  EXPECT_EQ(Convert(Media("both.mov"), 3, Destination("none.mtga")), "kVostQuickTimeErrorNoMedia");
  EXPECT_EQ(Convert(Media("both.mov"), 0, Destination("zero.mtga")), "kVostQuickTimeErrorNoMedia");
}

TEST_F(TrackConversionTest, FilesWithoutAUsableSoundTrackFailAndLeaveNoFile) {
  struct Case {
    const char* file;
    const char* error;  // null: any failure text
  };
  const Case cases[] = {
      {"text.mp4", "kVostQuickTimeErrorNoMedia"},
      {"empty.wav", "The audio track being imported is empty"},
      {"truncated.mp4", nullptr},
      {"claims.mov", nullptr},
      {"missing.mov", nullptr},
  };
  for (const Case& c : cases) {
    const std::string destination = Destination(std::string(c.file) + ".mtga");
    const std::string error = Convert(Media(c.file), 1, destination);
    EXPECT_NE(error, "") << c.file;
    if (c.error != nullptr) {
      EXPECT_EQ(error, c.error) << c.file;
    }
    EXPECT_FALSE(std::filesystem::exists(destination)) << c.file;
  }
  // The check in the loop covers only the final name; this one also catches working files left
  // under another name.
  EXPECT_TRUE(fProject.ItemsBesideWorkingMovie().empty());
}

TEST_F(TrackConversionTest, AFifoIsRefusedWithoutWaitingForAWriter) {
  const std::string fifo = fProject.File("pipe.mov");
  // Opening a FIFO for reading normally blocks until someone opens it for writing. Nobody does
  // here, so a plain open would hang the test.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // rfind with position 0 tests for a prefix, so the rest of the message is left open.
  EXPECT_EQ(Convert(fifo, 1, Destination()).rfind("noMovieFound", 0), 0u);
  EXPECT_FALSE(std::filesystem::exists(Destination()));
}

TEST_F(TrackConversionTest, AnExistingDestinationIsNeverTouched) {
  const std::string plain = Destination("taken.mtga");
  TestFolder::WriteBytes(plain, std::vector<uint8_t>{1, 2, 3});
  const std::string dangling = Destination("dangling.mtga");
  // Creating the destination through this link would make the file "nowhere" in the media folder,
  // which the last check of the test rules out.
  ASSERT_EQ(::symlink(Media("nowhere").c_str(), dangling.c_str()), 0);
  for (const std::string& destination : {plain, dangling}) {
    // Both destinations share one recorder, so it is emptied to let each expect exactly one alert.
    fDialogs.fAlerts.clear();
    EXPECT_EQ(Convert(Media("ramp.wav"), 1, destination), "Target internal file already exists");
    ASSERT_EQ(fDialogs.fAlerts.size(), 1u);
    EXPECT_EQ(fDialogs.fAlerts[0].title, "Warning");
    EXPECT_EQ(fDialogs.fAlerts[0].message,
              "Sorry, but file " + destination + " already exists. An exception will be thrown");
  }
  EXPECT_EQ(TestFolder::ReadBytes(plain), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_FALSE(std::filesystem::exists(Media("nowhere")));
}

TEST_F(TrackConversionTest, CancelInTheProgressReporterLeavesNoFile) {
  MIScriptedProgressPresenter presenter;
  presenter.AnswerAtRun(2);
  MIProgressBarDlgManager progress("Import", false);
  EXPECT_EQ(Convert(Media("aac44.mp4"), 1, Destination(), 48000, &progress), "cancel");
  EXPECT_FALSE(std::filesystem::exists(Destination()));
}

TEST_F(TrackConversionTest, ProgressIsReportedOncePerBlockAndRises) {
  MIScriptedProgressPresenter presenter;
  MIProgressBarDlgManager progress("Import", false);
  ASSERT_EQ(Convert(Media("aac44.mp4"), 1, Destination(), 48000, &progress), "");
  // 96000 frames in blocks of 65536: two full or partial blocks and the final empty step.
  EXPECT_GE(presenter.bars.size(), 2u);
  // Equal neighbours count as sorted, so this demands only that progress does not fall.
  EXPECT_TRUE(std::is_sorted(presenter.bars.begin(), presenter.bars.end()));
}

TEST_F(TrackConversionTest, ReaderStepsDeliverAtMostFramesPerRead) {
  VostErr err{};
  MEQTSCAudioReader reader(ZzString(Media("ramp.wav").c_str()), 1, 48000, 4096, &err);
  // The constructor reports failure through err, so it has to be checked before the first read.
  ASSERT_TRUE(err.IsOK());
  EXPECT_EQ(reader.GetNbChannels(), 2);
  std::vector<float> buffer(4096 * 2);
  long long total = 0;
  bool done = false;
  // Starting below zero lets a first fraction of 0 pass the strict comparison. After that each
  // read must raise the fraction, the final one included.
  float previous = -1.0f;
  // At most 4096 frames come per read, so 30000 frames need at least eight: seven full reads give
  // 28672 and leave 1328.
  while (!done) {
    long frames = 0;
    float fraction = 0.0f;
    ASSERT_TRUE(reader.ReadFloatFrames(&done, buffer.data(), &frames, &fraction).IsOK());
    EXPECT_LE(frames, 4096);
    EXPECT_GT(fraction, previous);
    previous = fraction;
    total += frames;
  }
  EXPECT_EQ(total, 30000);
  VostErr missing{};
  MEQTSCAudioReader none(ZzString(Media("missing.mov").c_str()), 1, 48000, 4096, &missing);
  EXPECT_EQ(missing.code, kVostQuickTimeError);
  // A reader that failed to open is still a valid object and answers 0 channels.
  EXPECT_EQ(none.GetNbChannels(), 0);
}

}  // namespace

namespace {

class MovieTrackClipTest : public TrackConversionTest {
protected:
  // Runs for every test, as each has its own fixture object, so the registration must bear being
  // repeated in one process.
  MovieTrackClipTest() { VostRegisterDocumentModelClasses(); }
  long Entries() { return fDoc.GetAudioChunkFileManager()->GetNbChunkFileInfos(); }

  // The base class members are built before this one and destroyed after it, so the project folder
  // exists for the document's whole life.
  TVostDoc fDoc{48000, fProject.Path().c_str()};
};

TEST_F(MovieTrackClipTest, ASoundTrackBecomesAClipOverANewChunkFileAtTheDocumentRate) {
  // The count is also the index of the next entry, which is why GetMTGAPath(before) below names
  // the file this import creates.
  const long before = Entries();
  std::unique_ptr<MEAudioClip> clip(
      ME_NewAudioClipFromQTAudioTrack(ZzString("both.mov"), ZzString(Media("both.mov").c_str()), 2, &fDoc, nullptr));
  ASSERT_NE(clip, nullptr);
  EXPECT_STREQ(clip->GetName(), "both.mov");
  EXPECT_EQ(Entries(), before + 1);
  const std::string path = fDoc.GetAudioChunkFileManager()->GetMTGAPath(before);
  const Header header = Read(path);
  EXPECT_EQ(header.rate, 48000u);
  EXPECT_EQ(header.channels, 2);
  // The clip's duration is counted in frames at the document rate and has to cover the whole file.
  // The source is PCM without encoder padding, so the tolerance around 96000 is just 64 frames.
  EXPECT_EQ(clip->GetDuration(), header.frames);
  EXPECT_NEAR(header.frames, 96000, 64);
  EXPECT_EQ(clip->GetClipData()->GetNbChannels(), 2);
}

// A session that imported and then ended without saving leaves its chunk file beyond the
// saved table: the next import goes on beside it rather than stopping on it.
TEST_F(MovieTrackClipTest, AnImportPassesOverAChunkFileLeftByAnUnsavedSession) {
  const long before = Entries();
  const std::string leftover = fDoc.GetAudioChunkFileManager()->GetMTGAPath(before);
  // Puts a file at the path the next import would take, without an entry for it in the table.
  TestFolder::WriteBytes(leftover, {1, 2, 3});
  std::unique_ptr<MEAudioClip> clip(
      ME_NewAudioClipFromQTAudioTrack(ZzString("both.mov"), ZzString(Media("both.mov").c_str()), 2, &fDoc, nullptr));
  ASSERT_NE(clip, nullptr);
  // The table grows by two: the index of the leftover is used up, and the new audio goes to the
  // file at before + 1.
  EXPECT_EQ(Entries(), before + 2);
  EXPECT_EQ(TestFolder::ReadBytes(leftover), std::vector<uint8_t>({1, 2, 3}));
  EXPECT_NEAR(Read(fDoc.GetAudioChunkFileManager()->GetMTGAPath(before + 1)).frames, 96000, 64);
}

TEST_F(MovieTrackClipTest, AFailedOrCancelledTrackLeavesTheDocumentAsItWas) {
  const long before = Entries();
  MIScriptedProgressPresenter presenter;
  presenter.AnswerAtRun(3);
  MIProgressBarDlgManager progress("Import", false);
  struct Case {
    std::string movie;
    int track;
    MIProgressBarDlgManager* progress;
  };
  // In order: a picture track, a file that is no movie, a sound track without frames, and a good
  // track whose import is cancelled. Only the last one uses the scripted presenter.
  const Case cases[] = {{Media("both.mov"), 1, nullptr}, {Media("claims.mov"), 1, nullptr},
                        {Media("empty.wav"), 1, nullptr}, {Media("aac44.mp4"), 1, &progress}};
  for (const Case& c : cases) {
    bool thrown = false;
    try {
      // The caller owns the returned clip, so one that came back without an exception is freed
      // here and the missing throw is reported below.
      delete ME_NewAudioClipFromQTAudioTrack(ZzString("x"), ZzString(c.movie.c_str()), c.track, &fDoc, c.progress);
    } catch (ZzException* e) {
      thrown = true;
      delete e;
    }
    EXPECT_TRUE(thrown) << c.movie;
    // All cases share one document and compare with the same count, so an entry left by one case
    // would also show in those after it.
    EXPECT_EQ(Entries(), before) << c.movie;
    EXPECT_TRUE(fProject.ItemsBesideWorkingMovie().empty()) << c.movie;
  }
}

}  // namespace
