// Sound files and movies whose headers claim what no file can hold are refused on both
// import roads (sound files read in place through libsndfile, movies and converted sound
// through FFmpeg) before anything is built from the claim, and leave the document as it
// was; honest files at common rates still import and play at their pitch.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "AudioThread/RealTimeWatch.h"
#include "ME/MEAudioTestSupport.h"
#include "MEImport/MEImportTestSupport.h"
#include "Platform/AudioFile/AudioFileTypes.h"
#include "Platform/Movie/QTTypes.h"
#include "Source/Vost/Archive/ZzArchPtrArray.h"
#include "Source/Vost/TVostAudioFileHandler.h"
#include "Source/Vost/TVostMediaEngine.h"
#include "Source/Vost/TVostQTFileHandler.h"
#include "Source/Vost/_ME/MEQTSCAudioReader.h"
#include "Source/Vost/_ME/MESFPAudioFile.h"
#include "Zz/ZzString.h"

using namespace import_test;

namespace {

constexpr uint64_t kFewMegabytes = 4 << 20;

void Put16(std::string& s, uint32_t v) {
  s.push_back(char(v & 0xFF));
  s.push_back(char((v >> 8) & 0xFF));
}
void Put32(std::string& s, uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}

// A WAVE file of 16 bytes of 16-bit sound whose header claims the rate, the channel count
// and (when not 0) the data size given.
std::string WaveClaiming(uint32_t rate, uint32_t channels, uint32_t dataBytes) {
  std::string data;
  for (int i = 0; i < 16; ++i) data.push_back(char(i * 37));
  std::string body = "WAVEfmt ";
  Put32(body, 16);
  Put16(body, 1);
  Put16(body, channels);
  Put32(body, rate);
  Put32(body, rate * channels * 2);
  Put16(body, channels * 2);
  Put16(body, 16);
  body += "data";
  Put32(body, dataBytes != 0 ? dataBytes : uint32_t(data.size()));
  body += data;
  std::string file = "RIFF";
  Put32(file, uint32_t(body.size()));
  return file + body;
}

std::string CorpusFile(const std::string& name) {
  std::ifstream in(std::string(STROVANE_SOURCE_DIR) + "/tests/fuzz/corpus/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct HostileFile {
  const char* name;  // the file's name, which also picks the handlers by extension
  std::string bytes;
  const char* reason;  // what the log says of it
  bool soundFile;      // whether libsndfile reads this kind of file at all
};

std::vector<HostileFile> HostileFiles() {
  return {
      {"rate-0.wav", WaveClaiming(0, 1, 0), "sample rate of 0 Hz", true},
      {"rate-1.wav", WaveClaiming(1, 1, 0), "sample rate of 1 Hz", true},
      {"rate-536879936.wav", WaveClaiming(536879936, 1, 0), "sample rate of 536879936 Hz", true},
      {"rate-2147483647.wav", WaveClaiming(2147483647u, 1, 0), "sample rate of 2147483647 Hz", true},
      {"channels-0.wav", WaveClaiming(44100, 0, 0), "channel count of 0", true},
      {"channels-65535.wav", WaveClaiming(44100, 65535, 0), "channel count of 65535", true},
      {"data-past-end.wav", WaveClaiming(44100, 1, 0x7FFFFFF0), "sound data claims 2147483632 bytes", true},
      {"seed.wav", CorpusFile("TrackConversion/hostile-rate-issue.wav"), "sample rate of 536878912 Hz", true},
      {"seed.aiff", CorpusFile("SoundFileReader/hostile-rate.aiff"), "sample rate of 536879936 Hz", true},
      {"seed.mov", CorpusFile("TrackConversion/hostile-rate.mov"), "sample rate of 536879936 Hz", false},
  };
}

// Runs `work` while this thread's heap use is watched; answers what it took.
rt_watch::Bytes Watched(const std::function<void()>& work) {
  rt_watch::Scope scope;
  work();
  return rt_watch::ThisThreadBytes();
}

VostErr ThrownVostErr(const std::function<void()>& work) {
  try {
    work();
  } catch (ZzExceptionVostErr* e) {
    const VostErr err = e->GetVostErr();
    delete e;
    return err;
  } catch (ZzException* e) {
    delete e;
    return VostErr{-1, 0};
  }
  return VostErr{kVostOK, 0};
}

class HostileMediaImportTest : public me_test::AudioDocTest {
protected:
  HostileMediaImportTest() { TVostMediaEngine::RegisterMediaFileHandlers(); }
  ~HostileMediaImportTest() override {
    for (long i = 0; i < fObjects.count; ++i) delete static_cast<TVostWSObj*>(fObjects[i]);
  }

  struct Project {
    long entries;
    long fileRefs;
    std::vector<std::string> items;
    bool operator==(const Project&) const = default;
  };
  Project Snapshot() {
    return {fDoc.GetAudioChunkFileManager()->GetNbChunkFileInfos(), fDoc.GetDataFileRefCount(),
            fFolder.ItemsBesideWorkingMovie()};
  }

  TestFolder fMedia{"hostile-media"};
  InstalledServices fServices{true};
  ZzArchPtrArray fObjects;
};

TEST_F(HostileMediaImportTest, AbsurdClaimsAreRefusedOnBothRoadsWithLittleMemoryAndChangeNothing) {
  const TVostAudioFileHandler soundHandler;
  const TVostQTFileHandler movieHandler;
  for (const HostileFile& hostile : HostileFiles()) {
    SCOPED_TRACE(hostile.name);
    ASSERT_FALSE(hostile.bytes.empty());
    const std::string path = fMedia.File(hostile.name);
    std::ofstream(path, std::ios::binary) << hostile.bytes;
    const ZzString file(path.c_str());
    const Project before = Snapshot();

    // The sound-file road: not suitable, so the search moves on past this handler.
    testing::internal::CaptureStderr();
    VostErr suitable{};
    const rt_watch::Bytes probing = Watched([&] { suitable = MESFPAudioFile::IsFileSuitableForRealTime(file); });
    const std::string soundLog = testing::internal::GetCapturedStderr();
    EXPECT_EQ(suitable.code, kVostAudioFileCannotOpen);
    if (hostile.soundFile) {
      EXPECT_EQ(suitable.subCode, kAudioFileStatusImplausibleClaims);
      EXPECT_NE(soundLog.find("Refused media file " + path + ": "), std::string::npos) << soundLog;
      EXPECT_NE(soundLog.find(hostile.reason), std::string::npos) << soundLog;
    }
    EXPECT_FALSE(soundHandler.CanHandleFileByLookingAtExtension(&file));
    // Asked to import anyway, it measures the file first and throws the open failure.
    VostErr thrown{};
    const rt_watch::Bytes soundImport = Watched([&] {
      thrown = ThrownVostErr([&] {
        soundHandler.CreateWSObjsFromFile(&fDoc, &fObjects, &file, nullptr, TVostWSObjPos{}, nullptr);
      });
    });
    EXPECT_EQ(thrown.code, kVostAudioFileCannotOpen);

    // The movie road: the movie cannot be opened, and the conversion leaves no file.
    testing::internal::CaptureStderr();
    const rt_watch::Bytes movieImport = Watched([&] {
      thrown = ThrownVostErr([&] {
        movieHandler.CreateWSObjsFromFile(&fDoc, &fObjects, &file, nullptr, TVostWSObjPos{}, nullptr);
      });
    });
    const std::string movieLog = testing::internal::GetCapturedStderr();
    EXPECT_EQ(thrown, (VostErr{kVostQuickTimeError, kQTInvalidMediaErr}));
    EXPECT_NE(movieLog.find(hostile.reason), std::string::npos) << movieLog;
    const std::string destination = fFolder.File("converted.mtga");
    bool refused = false;
    const rt_watch::Bytes conversion = Watched([&] {
      try {
        ME_ConvertQTAudioTrackToMTGAFile(file, 1, ZzString(destination.c_str()), 48000, nullptr);
      } catch (ZzAudioClipImportException* e) {
        refused = true;
        delete e;
      }
    });
    EXPECT_TRUE(refused);
    EXPECT_FALSE(std::filesystem::exists(destination));

    // The whole search, as a drop on the timeline makes it.
    testing::internal::CaptureStderr();
    const rt_watch::Bytes search = Watched([&] {
      thrown = ThrownVostErr([&] { fDoc.CreateWSObjsFromFile(&fObjects, &file, nullptr, TVostWSObjPos{}, nullptr); });
    });
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(thrown, (VostErr{kVostQuickTimeError, kQTInvalidMediaErr}));

    EXPECT_EQ(fObjects.count, 0);
    EXPECT_TRUE(Snapshot() == before);
    for (const rt_watch::Bytes& used : {probing, soundImport, movieImport, conversion, search}) {
      EXPECT_LT(used.largestBlock, kFewMegabytes);
      EXPECT_LT(used.peakInUse, int64_t(kFewMegabytes));
    }
  }
}

// A 1 kHz sine at the rate, 16-bit mono.
std::string WriteSine(const TestFolder& folder, int rate) {
  const std::string path = folder.File("sine-" + std::to_string(rate) + ".wav");
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* out = sf_open(path.c_str(), SFM_WRITE, &info);
  std::vector<float> samples(size_t(rate / 2));
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = 0.5f * float(std::sin(2.0 * M_PI * 1000.0 * double(i) / rate));
  sf_writef_float(out, samples.data(), sf_count_t(samples.size()));
  sf_close(out);
  return path;
}

// The frequency the clip plays at the document's rate, from its rising zero crossings.
double PlayedFrequency(MEAudioClip& clip, unsigned long docRate) {
  const long long frames = std::min<long long>(clip.GetDuration(), docRate / 4);
  std::vector<float> played(size_t(frames * clip.GetClipData()->GetNbChannels()));
  EXPECT_TRUE(clip.GetClipData()->ReadFloatFramesToFlatBuffer(played.data(), 0, frames, kMEMainThread).IsOK());
  const long channels = clip.GetClipData()->GetNbChannels();
  long first = -1;
  long last = -1;
  long crossings = 0;
  for (long long f = 1; f < frames; ++f) {
    if (played[size_t((f - 1) * channels)] < 0.0f && played[size_t(f * channels)] >= 0.0f) {
      if (first < 0) first = long(f);
      else ++crossings;
      last = long(f);
    }
  }
  return crossings > 0 ? double(crossings) * double(docRate) / double(last - first) : 0.0;
}

TEST_F(HostileMediaImportTest, SoundAtCommonRatesImportsAndPlaysAtItsPitchOnBothRoads) {
  for (const int rate : {8000, 44100, 96000, 192000}) {
    SCOPED_TRACE(rate);
    const ZzString file(WriteSine(fMedia, rate).c_str());

    // In place, into a document at the file's own rate.
    TestFolder folder{"hostile-rate-doc"};
    TVostDoc sameRate(uint32_t(rate), folder.Path().c_str());
    ZzArchPtrArray inPlace;
    ASSERT_EQ(sameRate.CreateWSObjsFromFile(&inPlace, &file, nullptr, TVostWSObjPos{}, nullptr).code, kVostOK);
    ASSERT_EQ(inPlace.count, 1);
    auto* clip = dynamic_cast<MEAudioClip*>(inPlace[0]);
    ASSERT_NE(clip, nullptr);
    EXPECT_TRUE(std::filesystem::is_symlink(folder.File("sine-" + std::to_string(rate) + ".wav")));
    EXPECT_EQ(clip->GetDuration(), rate / 2);
    EXPECT_NEAR(PlayedFrequency(*clip, uint32_t(rate)), 1000.0, 10.0);
    delete clip;

    // Into the 48 kHz document: not in place, but converted to its rate by the movie road.
    const long before = fObjects.count;
    ASSERT_EQ(fDoc.CreateWSObjsFromFile(&fObjects, &file, nullptr, TVostWSObjPos{}, nullptr).code, kVostOK);
    ASSERT_EQ(fObjects.count, before + 1);
    clip = dynamic_cast<MEAudioClip*>(fObjects[before]);
    ASSERT_NE(clip, nullptr);
    EXPECT_NEAR(double(clip->GetDuration()), 24000.0, 48.0);
    EXPECT_NEAR(PlayedFrequency(*clip, 48000), 1000.0, 10.0);
  }
}

}  // namespace
