/*
 * Checks the reader that plays uncompressed sound files in place, using files written by
 * libsndfile as the reference. Helpers write a known signal in a chosen format, and the tests open
 * the file and compare the floats that come back through flat-buffer and ring-buffer reads. Long
 * files are sized from kMaxPieceFrames so that one request is read in several pieces, where wrong
 * offsets or an unfilled rest would show. Further tests cover refused formats, seeking limits,
 * errors that are returned or thrown, and the zeros that must follow the end of a file.
 */
#include "Source/Vost/_ME/MESFPAudioFile.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <cmath>
#include <vector>

#include "support/TestFolder.h"

namespace {

// Sound files written by libsndfile itself, so that the reader is checked against an
// independent writer.
std::string WriteWithSndfile(const std::string& path, int format, int channels, int rate,
                             const std::vector<double>& samples) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
  // An EXPECT only records the failure and goes on, so this return keeps the null handle away from
  // the calls below.
  if (file == nullptr) return path;
  // With normalisation on, doubles from -1 to 1 are scaled to the full range of the file's integer
  // format.
  sf_command(file, SFC_SET_NORM_DOUBLE, nullptr, SF_TRUE);
  sf_write_double(file, samples.data(), sf_count_t(samples.size()));
  sf_close(file);
  return path;
}

// A sawtooth that climbs from -scale to +scale in steps of scale / 1000 and starts again after
// 2001 samples. Sample 0 is -scale, sample 1000 is 0 and sample 2000 is +scale. Neighbouring
// samples differ, so a shift by one sample or a swap of channels shows in formats with fine enough
// steps.
std::vector<double> Ramp(size_t samples, double scale = 1.0) {
  std::vector<double> out(samples);
  for (size_t i = 0; i < samples; ++i) out[i] = scale * (double(int(i % 2001) - 1000) / 1000.0);
  return out;
}

std::vector<float> ReadAllFloats(MESFPAudioFile& file) {
  // Samples are interleaved, so the buffer needs frames times channels floats.
  std::vector<float> out(size_t(file.GetNbFrames()) * file.GetNbChannels());
  long long n = file.GetNbFrames();
  EXPECT_EQ(file.ReadFloat32ContentToFlatBuffer(out.data(), 0, n).code, kVostOK);
  return out;
}

class MESFPAudioFileTest : public ::testing::Test {
 protected:
  TestFolder fFolder;
};

TEST_F(MESFPAudioFileTest, BigEndianAiffAndLittleEndianWaveReadTheSameFloats) {
  const std::vector<double> samples = Ramp(2 * 300, 0.9);
  const std::string aiff = WriteWithSndfile(fFolder.File("a.aiff"),
                                            SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 2, 44100, samples);
  const std::string wave = WriteWithSndfile(fFolder.File("a.wav"),
                                            SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, samples);
  EXPECT_FALSE(MESFPAudioFile::TryToCheckIfLittleEndianFile(ZzString(aiff.c_str())));
  EXPECT_TRUE(MESFPAudioFile::TryToCheckIfLittleEndianFile(ZzString(wave.c_str())));
  MESFPAudioFile a;
  MESFPAudioFile w;
  ASSERT_EQ(a.OpenRead(aiff.c_str()).code, kVostOK);
  ASSERT_EQ(w.OpenRead(wave.c_str()).code, kVostOK);
  EXPECT_TRUE(a.GetSourceFormat().formatFlags & kAudioStreamFlagBigEndian);
  EXPECT_FALSE(w.GetSourceFormat().formatFlags & kAudioStreamFlagBigEndian);
  EXPECT_EQ(a.GetNbFrames(), 300);
  EXPECT_EQ(a.GetFrameRate(), 44100u);
  // The file stores 4 bytes per frame, but the size reported is that of the frames handed out: two
  // channels of 4-byte floats.
  EXPECT_EQ(a.SizeOfFrame(), 8);
  const std::vector<float> fromAiff = ReadAllFloats(a);
  // Both files hold the same 16-bit values, so their floats must be equal bit for bit. Only the
  // comparison with the original doubles below needs room for rounding.
  EXPECT_EQ(fromAiff, ReadAllFloats(w));
  for (size_t i = 0; i < samples.size(); ++i) {
    ASSERT_NEAR(fromAiff[i], samples[i], 2.0 / 32768.0) << i;
  }
}

// Every 16-bit value v reads as exactly v / 32768, in either byte order, across pieces and
// from a start inside a piece.
TEST_F(MESFPAudioFileTest, SixteenBitValuesReadAsExactFractions) {
  // Two full pieces and a short third one.
  const size_t frames = 2 * size_t(MESFPAudioFile::kMaxPieceFrames) + 1000;
  std::vector<short> values(frames * 2);
  // 7919 is odd and so shares no factor with 65536, which means that no value comes twice before
  // all 65536 have been used. The series starts with -32768 and then -24849, so neighbours lie far
  // apart and a misplaced sample shows.
  for (size_t i = 0; i < values.size(); ++i) values[i] = short(int((i * 7919) % 65536) - 32768);
  for (const int format : {SF_FORMAT_WAV | SF_FORMAT_PCM_16, SF_FORMAT_AIFF | SF_FORMAT_PCM_16}) {
    const std::string path = fFolder.File(format == (SF_FORMAT_WAV | SF_FORMAT_PCM_16) ? "all.wav" : "all.aiff");
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = 2;
    info.format = format;
    SNDFILE* out = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(sf_writef_short(out, values.data(), sf_count_t(frames)), sf_count_t(frames));
    sf_close(out);

    MESFPAudioFile file;
    ASSERT_EQ(file.OpenRead(path.c_str()).code, kVostOK);
    for (const long long start : {0LL, 12345LL}) {
      // A later start shortens the request so that it still ends exactly at the last frame.
      const long long count = (long long)frames - start;
      std::vector<float> got(size_t(count) * 2);
      ASSERT_EQ(file.ReadFloat32ContentToFlatBuffer(got.data(), start, count).code, kVostOK);
      for (size_t i = 0; i < got.size(); ++i) {
        ASSERT_EQ(got[i], float(values[size_t(start) * 2 + i]) / 32768.0f) << path << " sample " << i;
      }
    }
  }
}

TEST_F(MESFPAudioFileTest, EveryUncompressedLayoutReadsAsFloatsAcrossPieces) {
  struct Case {
    const char* name;
    int format;
    int channels;
    double tolerance;
  };
  // The tolerance follows the step of each format. An 8-bit step is 1/128, so 1/64 allows two
  // steps, and 1/16384 is likewise two steps of 16 bits. Float and double files get 1e-7, since
  // only the rounding to float is left.
  const Case cases[] = {
      {"u8.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1, 1.0 / 64},
      {"s8.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_S8, 2, 1.0 / 64},
      {"s24.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 1e-6},
      {"s32.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_32, 1, 1e-7},
      {"f32.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 1e-7},
      {"f64.aiff", SF_FORMAT_AIFF | SF_FORMAT_DOUBLE, 2, 1e-7},  // 16-byte frames: short pieces
      {"s16le.aifc", SF_FORMAT_AIFF | SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE, 2, 1.0 / 16384},
  };
  for (const Case& c : cases) {
    // Read as pieces, the last one short.
    const size_t frames = 2 * size_t(MESFPAudioFile::kMaxPieceFrames) + 1808;
    const std::vector<double> samples = Ramp(frames * size_t(c.channels), 0.75);
    const std::string path = WriteWithSndfile(fFolder.File(c.name), c.format, c.channels, 48000, samples);
    MESFPAudioFile file;
    ASSERT_EQ(file.OpenRead(path.c_str()).code, kVostOK) << c.name;
    // This has to be an assertion, because the loop below indexes the result by the number of
    // samples written and would run past a shorter one.
    ASSERT_EQ(file.GetNbFrames(), (long long)frames) << c.name;
    const std::vector<float> got = ReadAllFloats(file);
    for (size_t i = 0; i < samples.size(); ++i) {
      ASSERT_NEAR(got[i], samples[i], c.tolerance) << c.name << " sample " << i;
    }
  }
}

TEST_F(MESFPAudioFileTest, FilesUnfitForPlayingInPlaceAreRefusedWithTheirReason) {
  const std::vector<double> mono = Ramp(4000, 0.5);
  struct Case {
    const char* name;
    int format;
    int channels;
    int32_t code;
  };
  // The refusals come with different codes: FLAC and IMA ADPCM as files whose information cannot
  // be obtained, u-law for want of a converter, and four channels of plain 16-bit samples as
  // unsuitable for real time. The 4000 samples make 1000 frames in the last case.
  const Case cases[] = {
      {"flac.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, kVostAudioFileCannotGetInfo},
      {"ima.wav", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 1, kVostAudioFileCannotGetInfo},
      {"ulaw.wav", SF_FORMAT_WAV | SF_FORMAT_ULAW, 1, kVostErrorCreatingSFPAudioFileConverter},
      {"quad.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 4, kVostAudioFileNotSuitableForRealTime},
  };
  for (const Case& c : cases) {
    const std::string path = WriteWithSndfile(fFolder.File(c.name), c.format, c.channels, 8000, mono);
    EXPECT_EQ(MESFPAudioFile::IsFileSuitableForRealTime(ZzString(path.c_str())).code, c.code) << c.name;
  }
  TestFolder::WriteBytes(fFolder.File("text.wav"), {'h', 'e', 'l', 'l', 'o'});
  // A FIFO with a sound file's name must be refused like a missing file, without waiting for a
  // writer.
  ASSERT_EQ(::mkfifo(fFolder.File("fifo.wav").c_str(), 0600), 0);
  for (const char* name : {"missing.wav", "text.wav", "fifo.wav"}) {
    const VostErr err = MESFPAudioFile::IsFileSuitableForRealTime(ZzString(fFolder.File(name).c_str()));
    EXPECT_EQ(err.code, kVostAudioFileCannotOpen) << name;
  }
  MESFPAudioFile file;
  const VostErr missing = file.OpenRead(fFolder.File("missing.wav").c_str());
  EXPECT_EQ(missing.code, kVostAudioFileCannotOpen);
  EXPECT_EQ(missing.subCode, -43);
  EXPECT_FALSE(file.IsOpen());
}

TEST_F(MESFPAudioFileTest, StaticQueriesAnswerOrThrowTheError) {
  const std::string path = WriteWithSndfile(fFolder.File("q.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                                            2, 22050, Ramp(2 * 123));
  EXPECT_EQ(MESFPAudioFile::GetFileNbFrames(ZzString(path.c_str())), 123);
  EXPECT_EQ(MESFPAudioFile::GetFileNbChannels(ZzString(path.c_str())), 2);
  int32_t thrown = 0;
  try {
    // The result is dropped because only the exception matters. If none is thrown, or one of
    // another type, thrown stays 0 and the check at the end fails.
    MESFPAudioFile::GetFileNbFrames(ZzString(fFolder.File("none.wav").c_str()));
  } catch (ZzException* e) {
    if (auto* vost = dynamic_cast<ZzExceptionVostErr*>(e)) thrown = vost->GetVostErr().code;
    delete e;
  }
  EXPECT_EQ(thrown, kVostAudioFileCannotOpen);
}

TEST_F(MESFPAudioFileTest, SeekStaysInsideTheFileAndRingReadsWrap) {
  const std::vector<double> samples = Ramp(1000);
  const std::string path = WriteWithSndfile(fFolder.File("r.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT,
                                            1, 48000, samples);
  MESFPAudioFile file;
  ASSERT_EQ(file.OpenRead(path.c_str()).code, kVostOK);
  // Valid frames run from 0 to 999. The position just behind the last frame is refused too.
  EXPECT_EQ(file.Seek(1000).code, kVostErrErrorSeekingInFile);
  EXPECT_EQ(file.Seek(-1).code, kVostErrErrorSeekingInFile);
  EXPECT_EQ(file.Seek(999).code, kVostOK);

  std::vector<float> ring(64, -5.0f);
  // Position 64 * 7 + 50 falls on slot 50 of the 64-frame ring. File frames 100 to 113 fill slots
  // 50 to 63, and the other 16 frames, 114 to 129, wrap to slots 0 to 15. Slots 16 to 49 keep
  // their old content.
  ASSERT_EQ(file.ReadFloat32ContentToRingBuffer(ring.data(), 6, 64 * 7 + 50, 100, 30).code, kVostOK);
  for (int slot = 0; slot < 64; ++slot) {
    float expected = -5.0f;
    if (slot >= 50) expected = float(samples[size_t(100 + slot - 50)]);
    // 14 frames went in before the wrap, so slot 0 holds file frame 114.
    if (slot < 16) expected = float(samples[size_t(100 + 14 + slot)]);
    ASSERT_EQ(ring[size_t(slot)], expected) << slot;
  }
  const float ignored[2] = {};
  EXPECT_EQ(file.WriteFloat32FramesFromFlatBuffer(ignored, 0, 2).code, kVostOK);
  EXPECT_EQ(file.Close().code, kVostOK);
  EXPECT_EQ(file.Close().code, kVostOK);
  // Frame 0 was valid while the file was open, so this error comes from the closed state.
  EXPECT_EQ(file.Seek(0).code, kVostErrErrorSeekingInFile);
}

TEST_F(MESFPAudioFileTest, ReadingPastTheEndZeroesWhatIsMissing) {
  const std::string path = WriteWithSndfile(fFolder.File("end.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                                            1, 8000, std::vector<double>(10, 0.5));
  MESFPAudioFile file;
  ASSERT_EQ(file.OpenRead(path.c_str()).code, kVostOK);
  std::vector<float> buf(20, 7.0f);
  // Frames 5 to 9 exist and the other 15 do not. The call reports the shortage, but still delivers
  // the five and clears the rest.
  EXPECT_NE(file.ReadFloat32ContentToFlatBuffer(buf.data(), 5, 20).code, kVostOK);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(buf[size_t(i)], 0.5f);
  for (int i = 5; i < 20; ++i) EXPECT_EQ(buf[size_t(i)], 0.0f);
}

// A request longer than one read piece, and a ring read whose part before the wrap already
// runs out: nothing of what the buffer held before may survive.
TEST_F(MESFPAudioFileTest, ReadingFarPastTheEndZeroesEveryPieceAndTheWrappedPart) {
  const std::string path = WriteWithSndfile(fFolder.File("far.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                                            1, 8000, std::vector<double>(10, 0.5));
  MESFPAudioFile file;
  ASSERT_EQ(file.OpenRead(path.c_str()).code, kVostOK);
  // The file ends within the first piece, so the later pieces find nothing to read and must still
  // be cleared.
  const long long frames = 3 * MESFPAudioFile::kMaxPieceFrames;
  std::vector<float> flat(size_t(frames), 7.0f);
  EXPECT_NE(file.ReadFloat32ContentToFlatBuffer(flat.data(), 5, frames).code, kVostOK);
  for (size_t i = 0; i < flat.size(); ++i) ASSERT_EQ(flat[i], i < 5 ? 0.5f : 0.0f) << i;

  std::vector<float> ring(64, 7.0f);
  // The read starts at slot 50 and covers 14 slots before the wrap and 6 after it. File frames 5
  // to 9 fill slots 50 to 54, slots 55 to 63 and 0 to 5 must be zeroed, and slots 6 to 49 lie
  // outside the request and keep their 7.
  EXPECT_NE(file.ReadFloat32ContentToRingBuffer(ring.data(), 6, 50, 5, 20).code, kVostOK);
  for (size_t slot = 0; slot < ring.size(); ++slot) {
    float expected = 7.0f;
    if (slot >= 50) expected = slot < 55 ? 0.5f : 0.0f;
    if (slot < 6) expected = 0.0f;
    ASSERT_EQ(ring[slot], expected) << slot;
  }
}

}  // namespace
