// Rendered audio kept outside sound files: in internal audio files (and from there in the
// clip a merge makes) and as the sound samples of a movie's media.
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <fstream>
#include <iterator>

#include "MERender/RenderTestSupport.h"
#include "Platform/BigEndian.h"
#include "Platform/Movie/QTMedia.h"
#include "Platform/Movie/QTSoundReader.h"
#include "Source/Vost/_ME/MEAudioChunkFileManager.h"
#include "Source/Vost/_ME/MEAudioExportInMTGAOrTrack.h"
#include "Source/Vost/_ME/MEMTGAAudioFile.h"
#include "support/TestFolder.h"
#include "Source/Vost/_ME/MEMixingInfo.h"
#include "Zz/MIScriptedProgressPresenter.h"

namespace {

using render_test::Ramp;
using render_test::RenderTest;
using render_test::ThrownMessage;
using render_test::Unequal;

const char* const kRoutingMessage = "You can only export, merge or render objects routed to the same Virtual Output.";

std::vector<uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ExportTest : public RenderTest {
 protected:
  // Two stereo clips on stereo output 2 (fader -6 dB, panned hard left): 70000 frames at
  // 100, so that the export takes two blocks, and 500 frames at 71000.
  std::vector<TVostWSObj*> StereoObjects() {
    MEAudioClip* a = AddClipOf(Unequal, 70000, 2, 100);
    MEAudioClip* b = AddClip(500, 2, 71000);
    a->SetVAORouting({2, true});
    b->SetVAORouting({2, true});
    MEMixingInfo* mixing = fDoc.GetMixingInfo();
    mixing->_SetStereoVAOFaderValue(2, MEMixingInfo::dBToFaderValue(-6.0f), true);
    mixing->_SetStereoVAOFaderValue(2, MEMixingInfo::dBToFaderValue(-6.0f), false);
    mixing->_SetStereoVAOPanning(2, -1.0f);
    return {a, b};
  }

  static void Fill(ZzArchPtrArray* set, const std::vector<TVostWSObj*>& objects) {
    for (TVostWSObj* object : objects) set->AddItem(object);
  }

  // The frames of an internal audio file.
  static std::vector<float> ReadFrames(const std::string& path, long* channels, long long* frames) {
    MEMTGAAudioFile file;
    EXPECT_TRUE(file.OpenReadMTGA(path.c_str()).IsOK());
    *channels = static_cast<long>(file.GetNbChannels());
    *frames = file.GetNbFrames();
    std::vector<float> samples(static_cast<size_t>(*frames * *channels));
    long long read = *frames;
    EXPECT_TRUE(file.ReadFloat32Frames(samples.data(), &read).IsOK());
    EXPECT_EQ(read, *frames);
    file.Close();
    return samples;
  }

  std::string Path(const char* name) const { return fFolder.Path() + "/" + name; }
};

TEST_F(ExportTest, ObjectsOfMonoAndStereoOutputsAreRefusedBeforeAnyFileIsMade) {
  ZzArchPtrArray set;
  Fill(&set, {AddClip(100, 2, 0), AddClip(100, 1, 0)});
  const std::string path = Path("mixed.mtga");
  MEVAORouting routing{7, false};
  EXPECT_EQ(ThrownMessage([&] { MEAudioExportInMTGAFile(path.c_str(), &set, false, 0, 0, &routing, nullptr); }),
            kRoutingMessage);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(routing, (MEVAORouting{7, false}));
}

TEST_F(ExportTest, StereoObjectsGiveATwoChannelFileOfTheirOwnAudioOverTheirSpan) {
  ZzArchPtrArray set;
  const std::vector<TVostWSObj*> objects = StereoObjects();
  Fill(&set, objects);
  const std::string path = Path("stereo.mtga");
  MEVAORouting routing;
  MEAudioExportInMTGAFile(path.c_str(), &set, false, 0, 0, &routing, nullptr);
  EXPECT_EQ(routing, (MEVAORouting{2, true}));
  const std::vector<uint8_t> bytes = FileBytes(path);
  ASSERT_GE(bytes.size(), 28u);
  EXPECT_EQ(LoadBE32(&bytes[8]), 48000u);
  EXPECT_EQ(LoadBE32(&bytes[12]), 2u);
  EXPECT_EQ(LoadBE32(&bytes[16]), 1u);
  long channels = 0;
  long long frames = 0;
  const std::vector<float> samples = ReadFrames(path, &channels, &frames);
  EXPECT_EQ(channels, 2);
  ASSERT_EQ(frames, 71400);
  // Frame 0 is the first clip's first frame, unfaded and unpanned.
  EXPECT_EQ(samples[0], Unequal(0, 0));
  EXPECT_EQ(samples[1], Unequal(0, 1));
  EXPECT_EQ(samples[2 * 65536], Unequal(65536, 0));
  EXPECT_EQ(samples[2 * 70899 + 1], 0.0f);
  EXPECT_EQ(samples[2 * 70900 + 1], Ramp(0, 1));
  EXPECT_EQ(samples, Render(objects, 100, 71400, false, 2, 65536));
}

TEST_F(ExportTest, AZeroLengthSpanWritesAHeaderOnly) {
  ZzArchPtrArray set;
  Fill(&set, {AddClip(100, 1, 0)});
  const std::string path = Path("empty.mtga");
  MEVAORouting routing;
  MEAudioExportInMTGAFile(path.c_str(), &set, true, 50, 50, &routing, nullptr);
  EXPECT_EQ(std::filesystem::file_size(path), 28u);
  EXPECT_EQ(routing, (MEVAORouting{0, false}));
}

TEST_F(ExportTest, AFailedOrCancelledExportLeavesNoFile) {
  MEAudioClip* clip = AddClip(70000, 2, 0);
  ZzArchPtrArray set;
  Fill(&set, {clip});
  const std::string path = Path("gone.mtga");
  MEVAORouting routing;
  {
    // The second block's progress report is cancelled, after the first block was written.
    MIScriptedProgressPresenter presenter;
    presenter.AnswerAtRun(2);
    EXPECT_EQ(ThrownMessage([&] { MEAudioExportInMTGAFile(path.c_str(), &set, false, 0, 0, &routing, nullptr); }),
              "(no text)");
    EXPECT_EQ(presenter.title, "Preparing audio export");
    EXPECT_FALSE(std::filesystem::exists(path));
  }
  // A clip whose file is shorter than its chunk.
  const MEAudioChunk chunk = clip->GetClipData()->GetTrimmedList().GetChunk(0);
  ASSERT_EQ(truncate(fDoc.GetAudioChunkFileManager()->GetPath(chunk.GetFileIndex()).c_str(), 28 + 8 * 1000), 0);
  EXPECT_NE(ThrownMessage([&] { MEAudioExportInMTGAFile(path.c_str(), &set, false, 0, 0, &routing, nullptr); }), "");
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(ExportTest, AMovieTrackGetsTheMixedFramesFromAFileOfItsOwn) {
  ZzArchPtrArray set;
  const std::vector<TVostWSObj*> objects = StereoObjects();
  Fill(&set, objects);
  // The mixed sound waits hidden beside the file the export makes.
  TestFolder scratch;
  const std::string target = scratch.Path() + "/Out.mov";
  std::string file;
  {
    QTMedia media(QTMakeFourCC("soun"), 48000);
    QTSampleDescription description{QTMakeFourCC("fl32"), 1};
    description.channels = 2;
    description.sampleRate = 48000;
    const uint32_t index = media.AddSampleDescription(description);
    MEAudioExportInQTTrack(&set, true, 0, 71500, 2, &media, index, nullptr, target);
    EXPECT_EQ(media.GetDuration(), 71500);
    // One run of source samples, a media unit each, in the file the description references.
    ASSERT_EQ(media.GetRuns().size(), 1u);
    const QTSampleRun& run = media.GetRuns()[0];
    EXPECT_TRUE(run.IsSource());
    EXPECT_EQ(run.descIndex, index);
    EXPECT_EQ(run.count, 71500);
    EXPECT_EQ(run.sourceScale, 48000);
    const QTSampleDescription* described = media.GetSampleDescription(index);
    ASSERT_NE(described, nullptr);
    ASSERT_GE(described->dataRefIndex, 1);
    file = media.GetDataRefs().at(described->dataRefIndex - 1);
    EXPECT_EQ(std::filesystem::path(file).parent_path(), std::filesystem::path(scratch.Path()));
    EXPECT_EQ(std::filesystem::path(file).filename().string().rfind(".Out.mov.sound-", 0), 0u) << file;

    std::unique_ptr<QTSoundReader> reader;
    ASSERT_EQ(QTSoundReader::Open(file, 1, 48000, 2, reader), kQTNoErr);
    std::vector<float> samples(2 * 72000);
    samples.resize(2 * static_cast<size_t>(reader->Read(samples.data(), 72000)));
    const std::vector<float> expected = Render(objects, 0, 71500, true, 2, 65536);
    EXPECT_EQ(samples, expected);
    // Through the mixer: the fader's gain, all on the left.
    const float fader = fDoc.GetMixingInfo()->GetStereoVAOLinearGain(2, true);
    EXPECT_NEAR(fader, 0.5f, 0.01f);
    ASSERT_GT(samples.size(), 201u);
    EXPECT_NEAR(samples[2 * 100], fader * (Unequal(0, 0) + Unequal(0, 1)), 1e-6f * Unequal(0, 1));
    EXPECT_NEAR(samples[2 * 100 + 1], 0.0f, 1e-9f);

    // A copy of the samples keeps the file for as long as it lives.
    auto copy = std::make_unique<QTMedia>(QTMakeFourCC("soun"), 48000);
    copy->CopySamplesFrom(media, 0, 1000);
    {
      QTMedia gone = std::move(*copy);
      copy.reset();
      EXPECT_TRUE(std::filesystem::exists(file));
    }
    EXPECT_TRUE(std::filesystem::exists(file));
  }
  // Once no media is left, neither is the file.
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_TRUE(std::filesystem::is_empty(scratch.Path()));

  QTMedia empty(QTMakeFourCC("soun"), 48000);
  QTSampleDescription description{QTMakeFourCC("fl32"), 1};
  description.channels = 2;
  description.sampleRate = 48000;
  const uint32_t emptyIndex = empty.AddSampleDescription(description);
  MEAudioExportInQTTrack(&set, true, 500, 500, 2, &empty, emptyIndex, nullptr, target);
  EXPECT_TRUE(empty.GetRuns().empty());
  EXPECT_NE(ThrownMessage([&] { MEAudioExportInQTTrack(&set, true, 0, 10, 1, &empty, emptyIndex, nullptr, target); }),
            "");
  EXPECT_TRUE(empty.GetRuns().empty());
  EXPECT_TRUE(std::filesystem::is_empty(scratch.Path()));
}

// A write that fails part-way (here the process's file size limit stands in for a full disk)
// and a folder where nothing can be made both throw a message naming the sound; the media
// holds no samples and, once it goes, no file is left.
TEST_F(ExportTest, AMovieTrackWhoseSoundCannotBeWrittenThrowsAndLeavesNoFile) {
  ZzArchPtrArray set;
  Fill(&set, StereoObjects());
  TestFolder scratch;
  QTSampleDescription description{QTMakeFourCC("fl32"), 1};
  description.channels = 2;
  description.sampleRate = 48000;
  {
    QTMedia media(QTMakeFourCC("soun"), 48000);
    const uint32_t index = media.AddSampleDescription(description);
    struct FileSizeLimit {
      explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &kept);
        oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = kept;
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
      }
      ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &kept);
        std::signal(SIGXFSZ, oldHandler);
      }
      rlimit kept{};
      void (*oldHandler)(int) = nullptr;
    };
    std::string message;
    {
      // Room for the first block of 65536 frames, not for the second.
      FileSizeLimit limit(65536 * 8 + 4096);
      message = ThrownMessage(
          [&] { MEAudioExportInQTTrack(&set, true, 0, 71500, 2, &media, index, nullptr, scratch.File("Out.mov")); });
    }
    EXPECT_NE(message.find("Could not write the exported sound"), std::string::npos) << message;
    EXPECT_NE(message.find("File too large"), std::string::npos) << message;
    EXPECT_TRUE(media.GetRuns().empty());
  }
  EXPECT_TRUE(std::filesystem::is_empty(scratch.Path()));

  QTMedia media(QTMakeFourCC("soun"), 48000);
  const uint32_t index = media.AddSampleDescription(description);
  const std::string message = ThrownMessage(
      [&] { MEAudioExportInQTTrack(&set, true, 0, 71500, 2, &media, index, nullptr, scratch.File("none/Out.mov")); });
  EXPECT_NE(message.find("Could not make a file for the exported sound in " + scratch.Path() + "/none"),
            std::string::npos)
      << message;
  EXPECT_TRUE(media.GetRuns().empty());
  EXPECT_TRUE(std::filesystem::is_empty(scratch.Path()));
}

TEST_F(ExportTest, MergingClipsMakesOneClipOfTheirRender) {
  TVostContainer* track = AddContainer(nullptr, true);
  track->SetVAORouting({5, true});
  AddClipOf(Unequal, 3000, 2, 200, track);
  AddClip(2000, 1, 2500, track);
  MEAudioClip* later = AddClip(1000, 2, 6000);
  later->SetVAORouting({5, true});
  ZzArchPtrArray set;
  Fill(&set, {track, later});
  // The container's span runs to its length; the merge renders the whole set's span.
  track->_SetLength(5000);
  const long entries = fDoc.GetAudioChunkFileManager()->GetNbChunkFileInfos();

  MEAudioClip merged(&fDoc, &set, nullptr);
  EXPECT_EQ(merged.GetVAORouting(), (MEVAORouting{5, true}));
  MEAudioClipData* data = merged.GetClipData();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->GetNbChannels(), 2);
  EXPECT_EQ(merged.GetDuration(), 7000);
  EXPECT_EQ(fDoc.GetAudioChunkFileManager()->GetNbChunkFileInfos(), entries + 1);
  std::vector<float> frames(2 * 7000);
  ASSERT_TRUE(data->ReadFloatFramesToFlatBuffer(frames.data(), 0, 7000, kMEMainThread).IsOK());
  EXPECT_EQ(frames, Render({track, later}, 0, 7000, false, 2));
  EXPECT_EQ(frames[2 * 200], Unequal(0, 0));
  EXPECT_EQ(frames[2 * 6000 + 1], Ramp(0, 1));
}

TEST_F(ExportTest, AFailedMergeLeavesNoFileAndNoTableEntry) {
  ZzArchPtrArray set;
  Fill(&set, {AddClip(100, 2, 0), AddClip(100, 1, 0)});
  MEAudioChunkFileManager* files = fDoc.GetAudioChunkFileManager();
  const long entries = files->GetNbChunkFileInfos();
  const std::string next = MEMTGAAudioFile::GetChunkFilePath(fFolder.Path(), entries);
  EXPECT_EQ(ThrownMessage([&] { MEAudioClip merged(&fDoc, &set, nullptr); }), kRoutingMessage);
  EXPECT_EQ(files->GetNbChunkFileInfos(), entries);
  EXPECT_FALSE(std::filesystem::exists(next));
}

// A package someone sent may hold a link where the next chunk file will go. A render (the
// freeze and merge road) passes over it: the link and the file it points at stay as they
// were, and the rendered clip plays a file of its own. The export into an internal file by
// path refuses the link instead of writing through it.
TEST_F(ExportTest, ARenderLeavesALinkAtTheNextChunkNameAndItsTargetAlone) {
  MEAudioClip* clip = AddClip(1000, 2, 0);
  ZzArchPtrArray set;
  Fill(&set, {clip});
  TestFolder outside("outside");
  const std::string precious = outside.File("precious.txt");
  std::ofstream(precious) << "keep me";
  MEAudioChunkFileManager* files = fDoc.GetAudioChunkFileManager();
  const long planted = files->GetNbChunkFileInfos();
  const std::string link = MEMTGAAudioFile::GetChunkFilePath(fFolder.Path(), planted);
  ASSERT_EQ(::symlink(precious.c_str(), link.c_str()), 0);

  MEAudioClip rendered(&fDoc, &set, nullptr);
  const MEAudioChunk chunk = rendered.GetClipData()->GetTrimmedList().GetChunk(0);
  EXPECT_GT(chunk.GetFileIndex(), planted);
  std::vector<float> frames(2 * 1000);
  ASSERT_TRUE(rendered.GetClipData()->ReadFloatFramesToFlatBuffer(frames.data(), 0, 1000, kMEMainThread).IsOK());
  EXPECT_EQ(frames, Render({clip}, 0, 1000, false, 2));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(FileBytes(precious), (std::vector<uint8_t>{'k', 'e', 'e', 'p', ' ', 'm', 'e'}));

  MEVAORouting routing;
  EXPECT_NE(ThrownMessage([&] { MEAudioExportInMTGAFile(link.c_str(), &set, false, 0, 0, &routing, nullptr); }), "");
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(FileBytes(precious), (std::vector<uint8_t>{'k', 'e', 'e', 'p', ' ', 'm', 'e'}));
}

}  // namespace
