// Offline processing over real audio clips of a document in a temporary project folder:
// the clip reader and writer, the ranges a time slice gives, processing spliced into the
// clips (and surviving a save), and every failure leaving the clips and the folder as they
// were.
#include "OfflineProcessing/OfflineAudioClipProcessing.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "App/ProcessThreads.h"
#include "ME/MEAudioTestSupport.h"
#include "OfflineProcessing/MESplitTaskAudioOfflineProc.h"
#include "OfflineProcessing/OfflineAudioClipReader.h"
#include "OfflineProcessing/OfflineAudioClipWriter.h"
#include "OfflineProcessing/OfflineAudioProcessorGain.h"
#include "OfflineProcessing/OfflineAudioProcessorReverse.h"
#include "OfflineProcessing/OfflineAudioProcessorSilence.h"
#include "OfflineProcessing/OfflineAudioProcessorSwapChannels.h"
#include "OfflineProcessing/OfflineTestFaults.h"
#include "Source/Vost/Archive/VostMemArchiveHandler.h"
#include "Source/Vost/TVostContainer.h"
#include "Source/Vost/TVostTLC.h"
#include "support/TestDocumentArchive.h"
#include "Zz/MIScriptedProgressPresenter.h"
#include "Zz/ZzSplitTask.h"

namespace {

// Frame f channel c of a clip made by Place: distinct for every frame, channel and clip.
float Sample(int clipNumber, VostTime frame, long channel) {
  return float(clipNumber) + float(frame + 1) / 1048576.0f + float(channel) / 8.0f;
}

// What a clip's audio data is made of: its edit list and trims.
struct ClipShape {
  std::vector<MEAudioChunk> chunks;
  VostTime startTrim;
  VostTime endTrim;
  bool operator==(const ClipShape&) const = default;
};

ClipShape ShapeOf(const MEAudioClip* clip) {
  const MEAudioClipData* data = clip->GetClipData();
  ClipShape shape{{}, data->GetStartTrim(), data->GetEndTrim()};
  for (long i = 0; i < data->GetFullList().GetNbChunks(); ++i) shape.chunks.push_back(data->GetFullList().GetChunk(i));
  return shape;
}

// Offline workers of this process, by the name they give their thread, for checking that
// no worker outlives a run. (The sanitizers start threads of their own at any time, so a
// plain thread count would not do.)
int WorkerCount() { return ThreadsNamed({MESplitTaskAudioOfflineProc::kWorkerThreadName}); }

class OfflineAudioClipProcessingTest : public me_test::AudioDocTest {
 protected:
  // A clip of `frames` frames of Sample(number, ...) at absolute time `start` on a track of
  // its own, cut from a chunk file `head` frames longer whose first `head` frames are
  // trimmed away.
  MEAudioClip* Place(int number, VostTime frames, long channels, VostTime start, VostTime head = 0) {
    auto* track = new TVostContainer("Track", &fDoc);
    track->_SetPos({fDoc.GetTLC(), 0, 0, 0});
    MEAudioChunk chunk = WriteFrames(number, -head, frames + head, channels);
    auto* data = new MEAudioClipData(&fDoc, MEAudioChunkList(chunk), channels, nullptr);
    auto* clip = new MEAudioClip(&fDoc, data);
    // Drops the reference held since creation; from here the data lives through the clip.
    data->Release(nullptr);
    clip->_SetPos({track, 0, start, 0});
    if (head > 0) clip->SetStartTrim(head);
    return clip;
  }

  // A new chunk file of frames first .. first + frames - 1 of Sample(number, ...).
  MEAudioChunk WriteFrames(int number, VostTime first, VostTime frames, long channels) {
    MEAudioChunk chunk = fDoc.GetAudioChunkFileManager()->AllocateNewZeroRefMTGAChunk();
    MEMTGAAudioFile file;
    EXPECT_TRUE(file.OpenSaveNewChunkFile(&fDoc, chunk, channels).IsOK());
    std::vector<float> samples(size_t(frames * channels));
    for (VostTime f = 0; f < frames; ++f)
      for (long c = 0; c < channels; ++c) samples[size_t(f * channels + c)] = Sample(number, first + f, c);
    EXPECT_TRUE(file.WriteFloat32FramesFromFlatBuffer(samples.data(), 0, frames).IsOK());
    EXPECT_TRUE(file.Close().IsOK());
    chunk.SetDuration(frames);
    return chunk;
  }

  // Reads the whole clip in clip time, interleaved, so frame f of a stereo clip starts at index 2
  // * f. A failed read fails the test, so call it only on clips whose files are complete.
  static std::vector<float> Frames(MEAudioClip* clip) {
    MEAudioClipData* data = clip->GetClipData();
    std::vector<float> frames(size_t(clip->GetDuration() * data->GetNbChannels()));
    EXPECT_TRUE(data->ReadFloatFramesToFlatBuffer(frames.data(), 0, clip->GetDuration(), kMEMainThread).IsOK());
    return frames;
  }

  // The chunk files in the project folder.
  std::set<std::string> ChunkFiles() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(fFolder.Path()))
      names.insert(entry.path().filename().string());
    return names;
  }

  // Goes through memory: the archive is written to a 4 MiB block, which is then cut to the size
  // written, with one zero byte added behind it. The audio stays in the project folder, so the
  // reader is given that folder before it reads. A document that outgrows the block would fail the
  // write check.
  std::unique_ptr<TVostDoc> SaveAndReopen() {
    std::vector<uint8_t> block(1 << 22);
    VostMemArchiveHandler writer(block.data(), block.size(), true);
    EXPECT_EQ(writer.WriteArchiveWithCPPHead(nullptr, &fDoc), kVostArchiveWriteOK) << writer.GetFailureReason();
    block.resize(writer.GetSizeWritten());
    block.push_back(0);
    VostMemArchiveHandler reader(block.data(), block.size(), false);
    reader.SetFolderPath(fFolder.Path());
    auto doc = reader.ReadArchiveWithCPPHeadOf<TVostDoc>(nullptr);
    EXPECT_NE(doc, nullptr) << reader.GetFailureReason();
    return doc;
  }

  // The clip of track `track` of a document made by Place.
  static MEAudioClip* ClipOf(const TVostDoc& doc, long track) {
    return dynamic_cast<MEAudioClip*>(doc.GetTLC()->GetChild(track)->GetChild(0));
  }
};

// The reader covers clip frames 200 to 499 and is addressed from its own frame 0, so its frame 290
// is clip frame 490. The 100 trimmed frames must not shift this.
TEST_F(OfflineAudioClipProcessingTest, TheReaderReadsItsRangeOfTheTrimmedClipAndNothingPastTheClip) {
  MEAudioClip* clip = Place(1, 1000, 2, 0, 100);
  OfflineAudioClipReader reader(clip, 200, 300);
  EXPECT_EQ(reader.GetDuration(), 300);
  EXPECT_EQ(reader.GetNbChannels(), 2);
  std::vector<float> frames(2 * 10, -1.0f);
  ASSERT_TRUE(reader.ReadFrames(frames.data(), 290, 10).IsOK());
  EXPECT_EQ(frames[0], Sample(1, 490, 0));
  EXPECT_EQ(frames[19], Sample(1, 499, 1));
  // Only reader frames 295 to 299 exist, so the safe read fills five stereo frames and pads with
  // zeros: index 8 is the last real frame, index 10 the first padded one.
  ASSERT_TRUE(reader.ReadFramesSafe(frames.data(), 295, 10).IsOK());
  EXPECT_EQ(frames[8], Sample(1, 499, 0));
  EXPECT_EQ(frames[10], 0.0f);

  const std::vector<float> untouched(frames);
  // The plain read refuses what the safe one pads: 295 + 10 goes past the 300 frames of the range,
  // and a negative start lies before it.
  EXPECT_EQ(reader.ReadFrames(frames.data(), 295, 10).code, kVostErrErrorReadingInFile);
  EXPECT_EQ(reader.ReadFrames(frames.data(), -1, 5).code, kVostErrErrorReadingInFile);
  // A range that reaches past the clip's end is refused where it does.
  OfflineAudioClipReader past(clip, 900, 200);
  // Reader frames 90 to 99 are the clip's last ten, 990 to 999. The next read, 95 to 104, lies
  // within the 200 frames asked for but crosses the clip's end at 1000, so it is refused and must
  // leave the buffer alone.
  EXPECT_TRUE(past.ReadFrames(frames.data(), 90, 10).IsOK());
  EXPECT_EQ(frames[0], Sample(1, 990, 0));
  const std::vector<float> before(frames);
  EXPECT_EQ(past.ReadFrames(frames.data(), 95, 10).code, kVostErrErrorReadingInFile);
  EXPECT_EQ(frames, before);
}

// Follows one chunk file through its life: made and referenced with the writer, unreferenced when
// the writer goes, and still on disk until unused files are deleted. A splice would take a
// reference of its own and so keep it.
TEST_F(OfflineAudioClipProcessingTest, TheWriterMakesANewChunkFileOfTheClipThatVanishesUnlessSpliced) {
  MEAudioClip* clip = Place(1, 100, 2, 0);
  MEAudioChunkFileManager* manager = fDoc.GetAudioChunkFileManager();
  std::string path;
  MEAudioChunkFileIndex index;
  {
    // The inner scope ends the writer's life, and with it the writer's hold on the new chunk,
    // before the reference count is checked below.
    OfflineAudioClipWriter writer(clip, 10, 20);
    ASSERT_TRUE(writer.GetCreateErr().IsOK());
    EXPECT_EQ(writer.GetNbChannels(), 2);
    index = writer.GetChunk().GetFileIndex();
    // A new file gets the entry at the end of the manager's table. The fault test further down
    // relies on this to foresee the name of a file not yet made.
    EXPECT_EQ(index, manager->GetNbChunkFileInfos() - 1);
    EXPECT_GT(manager->GetRefCount(index), 0);
    path = writer.GetPath();
    EXPECT_EQ(path, manager->GetMTGAPath(index));
    const std::vector<float> block(2 * 4, 0.25f);
    // Writing four frames at frame 2 leaves frames 0 and 1 unwritten, yet they count: the chunk is
    // 2 + 4 = 6 frames long.
    ASSERT_TRUE(writer.WriteFrames(block.data(), 2, 4).IsOK());
    ASSERT_TRUE(writer.CloseAudioFile().IsOK());
    EXPECT_EQ(writer.GetChunk().GetDuration(), 6);
    const std::vector<uint8_t> bytes = TestFolder::ReadBytes(path);
    // "MTGA", version 1.0, 48000 frames a second, 2 channels, 32-bit float, 6 frames.
    const std::vector<uint8_t> header{'M', 'T', 'G', 'A', 0, 1, 0, 0, 0, 0, 0xBB, 0x80, 0, 0, 0, 2,
                                      0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 6};
    // Six frames of two 4-byte samples make 48 bytes after the 28-byte header. Header numbers are
    // big-endian: 0xBB80 is 48000.
    ASSERT_EQ(bytes.size(), 28u + 6 * 8);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 28), header);
  }
  EXPECT_EQ(manager->GetRefCount(index), 0);
  EXPECT_TRUE(std::filesystem::exists(path));
  fDoc.DeleteUnusedFiles();
  EXPECT_FALSE(std::filesystem::exists(path));
  // The cleanup must spare the file that the clip itself still plays from.
  EXPECT_TRUE(std::filesystem::exists(clip->GetClipData()->GetFullList().GetChunk(0).GetPathString()));
}

TEST_F(OfflineAudioClipProcessingTest, AWriterWithoutAProjectFolderFailsToCreateAndWritesNothing) {
  // This document is never given a folder, so there is nowhere to put a chunk file. Its clip is
  // made of a silent chunk, which needs none.
  TVostDoc homeless(48000);
  auto* data = new MEAudioClipData(&homeless, MEAudioChunkList(MEAudioChunk::CreateSilentChunk(&homeless, 10)), 1,
                                   nullptr);
  auto clip = std::make_unique<MEAudioClip>(&homeless, data);
  data->Release(nullptr);
  const long entries = homeless.GetAudioChunkFileManager()->GetNbChunkFileInfos();
  OfflineAudioClipWriter writer(clip.get(), 0, 10);
  EXPECT_EQ(writer.GetCreateErr().code, kVostErrCannotOpenFileForWriting);
  // The failed creation leaves no entry behind in the manager's table, and a later write reports
  // an error instead of crashing.
  EXPECT_EQ(homeless.GetAudioChunkFileManager()->GetNbChunkFileInfos(), entries);
  const float frame = 1.0f;
  EXPECT_FALSE(writer.WriteFrames(&frame, 0, 1).IsOK());
}

// The clip spans 1000 to 1500 in absolute time, and ranges come back in clip time: slice 1100 to
// 1300 gives start 100, length 200. The ends may come in either order, and whatever sticks out is
// clamped. A slice that only touches an end of the clip, such as 0 to 1000, misses it. An empty
// slice is an insertion point and always gives a range, clamped to the nearest end: 3000 gives
// 500, and 0 gives 0.
TEST_F(OfflineAudioClipProcessingTest, ASliceGivesEachClipTheFramesItCoversAndMissesTheOthers) {
  MEAudioClip* clip = Place(1, 500, 1, 1000);
  struct Case {
    VostTime a, b;
    bool covers;
    VostTime start, length;
  };
  const Case cases[] = {
      {1100, 1300, true, 100, 200},  {1300, 1100, true, 100, 200}, {500, 1200, true, 0, 200},
      {1400, 2000, true, 400, 100},  {0, 1000, false, 0, 0},       {1500, 1600, false, 0, 0},
      {1200, 1200, true, 200, 0},    {3000, 3000, true, 500, 0},   {0, 0, true, 0, 0},
      {kVostEarliestTime, kVostLatestTime, true, 0, 500},
  };
  for (const Case& c : cases) {
    const auto range = OfflineAudioClipProcessing::RangeOfSlice(clip, c.a, c.b);
    ASSERT_EQ(range.has_value(), c.covers) << c.a << ".." << c.b;
    if (!range) continue;
    EXPECT_EQ(range->clip, clip);
    EXPECT_EQ(range->start, c.start) << c.a << ".." << c.b;
    EXPECT_EQ(range->length, c.length) << c.a << ".." << c.b;
  }
  const OfflineAudioClipRange whole = OfflineAudioClipProcessing::WholeClip(clip);
  EXPECT_EQ(whole.start, 0);
  EXPECT_EQ(whole.length, 500);
}

// Runs two processors one after the other on the same clip, so that the second has to read audio
// the first spliced in. The mono clip also carries a trim, which the splice must take into
// account.
TEST_F(OfflineAudioClipProcessingTest, ReverseAndGainAreSplicedIntoTheClipsAndSurviveASave) {
  constexpr VostTime kFrames = 70000;
  MEAudioClip* mono = Place(1, kFrames, 1, 0, 100);
  MEAudioClip* wide = Place(2, kFrames, 2, 5000);
  const std::set<std::string> before = ChunkFiles();

  auto reverse = OfflineAudioProcessorReverse::GetInstance()->CreateDefaultParams();
  ASSERT_TRUE(OfflineAudioClipProcessing::Process(*OfflineAudioProcessorReverse::GetInstance(), *reverse,
                                                  {{mono, 1000, 66000}, {wide, 0, kFrames}}, nullptr)
                  .IsOK());
  auto gain = std::make_unique<OfflineAudioProcessorGainParams>();
  gain->fGainDB = -6.0f;
  ASSERT_TRUE(OfflineAudioClipProcessing::Process(*OfflineAudioProcessorGain::GetInstance(), *gain,
                                                  {{wide, 60000, 10000}}, nullptr)
                  .IsOK());
  // Reverse makes one file per range and gain one more. The reversed file of the wide clip stays,
  // as its first 60000 frames are still in use.
  EXPECT_EQ(ChunkFiles().size(), before.size() + 3);
  const float factor = std::pow(10.0f, -6.0f / 20.0f);

  // The same checks run on the live clips and on the reopened ones. The mono range covers frames
  // 1000 to 66999, so frame f there holds old frame 67999 - f: 40000 holds 27999. Frames 999 and
  // 67000 lie just outside and must be unchanged.
  const auto check = [&](MEAudioClip* m, MEAudioClip* w) {
    ASSERT_EQ(m->GetDuration(), kFrames);
    ASSERT_EQ(w->GetDuration(), kFrames);
    const std::vector<float> a = Frames(m);
    EXPECT_EQ(a[999], Sample(1, 999, 0));
    EXPECT_EQ(a[1000], Sample(1, 66999, 0));
    EXPECT_EQ(a[40000], Sample(1, 27999, 0));
    EXPECT_EQ(a[66999], Sample(1, 1000, 0));
    EXPECT_EQ(a[67000], Sample(1, 67000, 0));
    const std::vector<float> b = Frames(w);
    for (VostTime f : {VostTime(0), VostTime(12345), VostTime(59999), VostTime(60000), VostTime(69999)}) {
      for (long c = 0; c < 2; ++c) {
        const float reversed = Sample(2, kFrames - 1 - f, c);
        // The wide clip was reversed whole and then lowered from frame 60000 on by 6 dB, a factor
        // of about 0.501. Comparison is to within float rounding, because the gain's own
        // arithmetic may round differently.
        EXPECT_FLOAT_EQ(b[size_t(f * 2 + c)], f >= 60000 ? reversed * factor : reversed) << f << " " << c;
      }
    }
  };
  check(mono, wide);
  EXPECT_EQ(mono->GetStartTrim(), 100);
  std::unique_ptr<TVostDoc> reopened = SaveAndReopen();
  ASSERT_NE(reopened, nullptr);
  EXPECT_TRUE(reopened->GetOpenProblems().empty());
  check(ClipOf(*reopened, 0), ClipOf(*reopened, 1));
}

// The slice is given backwards and covers 600 to 1800. That is frames 600 to 999 of the first clip
// and 0 to 299 of the second, which starts at 1500; the third, at 4000, gives no range.
TEST_F(OfflineAudioClipProcessingTest, ASliceOverPartsOfTwoClipsIsProcessedInBothWithTheirOwnChannels) {
  MEAudioClip* first = Place(1, 1000, 2, 0);
  MEAudioClip* second = Place(2, 1000, 1, 1500);
  MEAudioClip* beyond = Place(3, 100, 2, 4000);
  std::vector<OfflineAudioClipRange> ranges;
  for (MEAudioClip* clip : {first, second, beyond}) {
    if (auto range = OfflineAudioClipProcessing::RangeOfSlice(clip, 1800, 600)) ranges.push_back(*range);
  }
  ASSERT_EQ(ranges.size(), 2u);
  OfflineAudioProcessor& reverse = *OfflineAudioProcessorReverse::GetInstance();
  auto params = reverse.CreateDefaultParams();
  ASSERT_TRUE(OfflineAudioClipProcessing::Process(reverse, *params, ranges, nullptr).IsOK());
  const std::vector<float> a = Frames(first);
  const std::vector<float> b = Frames(second);
  ASSERT_EQ(a.size(), 2000u);
  ASSERT_EQ(b.size(), 1000u);
  for (VostTime f = 0; f < 1000; ++f) {
    // Each part is reversed within itself, not across the two clips: frame 600 of the first takes
    // frame 999 (1599 - 600), and frame 0 of the second takes frame 299.
    EXPECT_EQ(a[size_t(f * 2 + 1)], Sample(1, f < 600 ? f : 1599 - f, 1)) << f;
    EXPECT_EQ(b[size_t(f)], Sample(2, f < 300 ? 299 - f : f, 0)) << f;
  }
  // Each new chunk file has its clip's channel count.
  MEMTGAAudioFile file;
  // The second clip has no trim and was processed from its start, so the first chunk of its list
  // is the new file.
  ASSERT_TRUE(file.OpenReadChunk(&fDoc, second->GetClipData()->GetTrimmedList().GetChunk(0)).IsOK());
  EXPECT_EQ(file.GetNbChannels(), 1u);
  EXPECT_EQ(file.GetNbFrames(), 300);
  EXPECT_EQ(beyond->GetClipData()->GetFullList().GetNbChunks(), 1);
}

// Processing keeps each clip's channel count, and clip data of more than two channels, which
// nothing could play, render, export or read back, cannot be made at all: a document never
// holds one, so whatever is saved reopens.
TEST_F(OfflineAudioClipProcessingTest, ClipDataBeyondTwoChannelsIsRefusedWhenMadeSoEveryDocumentReopens) {
  MEAudioClip* stereo = Place(1, 1000, 2, 0);
  // A chunk file of three channels, as a multichannel source would give.
  const MEAudioChunk wide = WriteFrames(2, 0, 100, 3);
  // Taken after the three-channel file is made, so that the file's own entry is in both snapshots
  // and only the refused attempts could make them differ.
  const std::vector<uint8_t> before = SaveDocumentToBytes(fDoc);

  // Returns the message of the exception that make throws, or an empty string if it throws
  // nothing, which then fails the search for the channel count. Exceptions are thrown as pointers,
  // so the catcher has to delete them.
  const auto refusal = [](const auto& make) -> std::string {
    try {
      make();
    } catch (ZzException* e) {
      std::unique_ptr<ZzException> owned(e);
      return e->ErrorMessage();
    }
    return "";
  };
  for (long channels : {3L, 8L, -1L}) {
    const std::string count = std::to_string(channels) + " channels";
    // The release only matters if the constructor wrongly succeeds; then it keeps the data from
    // leaking.
    EXPECT_NE(refusal([&] { (new MEAudioClipData(&fDoc, MEAudioChunkList(wide), channels, nullptr))->Release(nullptr); })
                  .find(count),
              std::string::npos);
    // The constructor the sound importers use.
    EXPECT_NE(refusal([&] { delete new MEAudioClip(wide, channels, nullptr); }).find(count), std::string::npos);
    EXPECT_NE(refusal([&] { stereo->GetClipData()->SetNbChannels(channels); }).find(count), std::string::npos);
  }
  // A refused SetNbChannels must leave the old count in place.
  EXPECT_EQ(stereo->GetClipData()->GetNbChannels(), 2);
  // Nothing of the refused attempts is in the document.
  EXPECT_EQ(SaveDocumentToBytes(fDoc), before);

  auto reverse = OfflineAudioProcessorReverse::GetInstance()->CreateDefaultParams();
  ASSERT_TRUE(OfflineAudioClipProcessing::Process(*OfflineAudioProcessorReverse::GetInstance(), *reverse,
                                                  {OfflineAudioClipProcessing::WholeClip(stereo)}, nullptr)
                  .IsOK());
  EXPECT_EQ(stereo->GetClipData()->GetNbChannels(), 2);
  // Index 1 is channel 1 of frame 0, which after the reverse holds old frame 999.
  EXPECT_EQ(Frames(stereo)[1], Sample(1, 999, 1));

  // What the document saves reopens, with the clip as it was.
  std::unique_ptr<TVostDoc> reopened = ReadDocumentFromBytes(SaveDocumentToBytes(fDoc), fFolder.Path());
  ASSERT_NE(reopened, nullptr);
  EXPECT_TRUE(reopened->GetOpenProblems().empty());
  EXPECT_EQ(Frames(ClipOf(*reopened, 0)), Frames(stereo));
  EXPECT_EQ(ClipOf(*reopened, 0)->GetClipData()->GetNbChannels(), 2);
}

TEST_F(OfflineAudioClipProcessingTest, AnInsertionPointTakesInsertedSilenceAndNothingElse) {
  MEAudioClip* clip = Place(1, 1000, 1, 1000);
  const std::set<std::string> before = ChunkFiles();
  // Absolute time 1200 is frame 200 of the clip, with length 0.
  const auto point = OfflineAudioClipProcessing::RangeOfSlice(clip, 1200, 1200);
  ASSERT_TRUE(point.has_value());

  // Gain over no frames writes nothing: the clip stays as it was, and no file is left.
  const ClipShape shape = ShapeOf(clip);
  auto gain = std::make_unique<OfflineAudioProcessorGainParams>();
  gain->fGainDB = 6.0f;
  ASSERT_TRUE(OfflineAudioClipProcessing::Process(*OfflineAudioProcessorGain::GetInstance(), *gain, {*point}, nullptr)
                  .IsOK());
  EXPECT_EQ(ShapeOf(clip), shape);
  EXPECT_EQ(ChunkFiles(), before);

  auto silence = std::make_unique<OfflineSilenceParams>();
  silence->fSilenceDuration = 500;
  ASSERT_TRUE(OfflineAudioClipProcessing::Process(*OfflineAudioProcessorSilence::GetInstance(), *silence, {*point},
                                                  nullptr)
                  .IsOK());
  const std::vector<float> frames = Frames(clip);
  // The 500 silent frames push the rest back instead of replacing it: 1000 + 500 = 1500. Silence
  // fills 200 to 699, and old frame 200 now sits at 700.
  ASSERT_EQ(frames.size(), 1500u);
  EXPECT_EQ(frames[199], Sample(1, 199, 0));
  EXPECT_EQ(frames[200], 0.0f);
  EXPECT_EQ(frames[699], 0.0f);
  EXPECT_EQ(frames[700], Sample(1, 200, 0));
  EXPECT_EQ(ChunkFiles().size(), before.size() + 1);
}

TEST_F(OfflineAudioClipProcessingTest, RangesThatCannotBeSplicedAreRefusedBeforeAnythingIsMade) {
  MEAudioClip* clip = Place(1, 1000, 1, 0);
  const std::set<std::string> before = ChunkFiles();
  const long entries = fDoc.GetAudioChunkFileManager()->GetNbChunkFileInfos();
  // In turn: a range ending at 1100 in a clip of 1000 frames, one starting before the clip, two
  // ranges on the same clip even though they do not overlap, and one without a clip.
  const std::vector<OfflineAudioClipRange> refused[] = {
      {{clip, 900, 200}}, {{clip, -1, 10}}, {{clip, 0, 10}, {clip, 500, 10}}, {{nullptr, 0, 0}}};
  for (const auto& ranges : refused) {
    auto params = OfflineAudioProcessorReverse::GetInstance()->CreateDefaultParams();
    EXPECT_EQ(OfflineAudioClipProcessing::Process(*OfflineAudioProcessorReverse::GetInstance(), *params, ranges,
                                                  nullptr)
                  .code,
              kVostAudioProcFailed);
    // No reader or writer was handed to the parameters, and the checks after the loop show that
    // neither a file nor a table entry was made.
    EXPECT_EQ(params->GetNbClips(), 0);
  }
  EXPECT_EQ(ChunkFiles(), before);
  EXPECT_EQ(fDoc.GetAudioChunkFileManager()->GetNbChunkFileInfos(), entries);
}

// Writes one block of its first range, then waits for the cancel and stops.
class CancelAfterFirstBlock : public OfflineAudioProcessor {
 public:
  VostErr PerformAudioProcessing(OfflineAudioProcessorParams* params) override {
    OfflineAudioReader& reader = *params->GetReader(0);
    OfflineAudioWriter& writer = *params->GetWriter(0);
    std::vector<float> block(size_t(kOfflineBlockFrames * reader.GetNbChannels()));
    writer.SetDuration(reader.GetDuration());
    VostErr err = reader.ReadFrames(block.data(), 0, kOfflineBlockFrames);
    if (err.IsOK()) err = writer.WriteFrames(block.data(), 0, kOfflineBlockFrames);
    while (err.IsOK() && !params->IsCancelled()) ::usleep(1000);
    params->SetProgress(1.0f);
    return err.IsOK() ? OfflineErr(kVostAudioProcCancelled) : err;
  }
};

// What the test arranges to go wrong, one thing per case. kNone and kFolderAtNextName are still
// expected to succeed.
enum class Fault { kNone, kFolderAtNextName, kShortWrite, kReadError, kSwapOnMono, kThrows, kCancelAfterFirstBlock,
                   kOverviewFails };

struct FaultCase {
  const char* name;
  Fault fault;
  int32_t expected;
};

class OfflineAudioClipProcessingFaults : public OfflineAudioClipProcessingTest,
                                         public ::testing::WithParamInterface<FaultCase> {};

// Each case sets up its fault, takes snapshots, runs two ranges and compares. The snapshots come
// after the setup, so that the damage done on purpose is not mistaken for an effect of the run.
TEST_P(OfflineAudioClipProcessingFaults, EveryFailureLeavesTheClipsAndTheFolderAsTheyWere) {
  constexpr VostTime kFrames = 70000;
  const FaultCase& c = GetParam();
  // Swapping channels needs two of them, so a mono clip makes that processor fail.
  const long channels = c.fault == Fault::kSwapOnMono ? 1 : 2;
  MEAudioClip* first = Place(1, kFrames, channels, 0, 50);
  MEAudioClip* second = Place(2, kFrames, channels, 0);
  if (c.fault == Fault::kOverviewFails) {
    // The second clip's audio ends in a file that is gone: its range can be processed, but
    // its overview cannot be made after the splice.
    MEAudioChunk tail = WriteFrames(3, 0, 1000, channels);
    ZzSplitTask* overview = nullptr;
    // Insertion hands back a task for the overview, which the test deletes without running. The
    // clip is now 71000 frames long, and the processed range, 0 to 69999, stops just short of the
    // tail.
    second->GetClipData()->InsertChunk(tail, kFrames, &overview);
    delete overview;
    std::filesystem::remove(tail.GetPathString());
  }
  std::string folderInTheWay;
  if (c.fault == Fault::kFolderAtNextName) {
    // Where the second range's chunk file would go there is a folder: it is passed over.
    const auto next = MEAudioChunkFileIndex(fDoc.GetAudioChunkFileManager()->GetNbChunkFileInfos() + 1);
    folderInTheWay = fDoc.GetAudioChunkFileManager()->GetMTGAPath(next);
    std::filesystem::create_directory(folderInTheWay);
  }
  if (c.fault == Fault::kReadError) {
    const std::string path = second->GetClipData()->GetFullList().GetChunk(0).GetPathString();
    // Cuts the file after its header and 40000 stereo frames of 8 bytes each, 320028 bytes in all,
    // so reading the second range fails partway through.
    ASSERT_EQ(::truncate(path.c_str(), 28 + 40000 * 8), 0);
  }
  const ClipShape firstShape = ShapeOf(first);
  const ClipShape secondShape = ShapeOf(second);
  // Only the first clip's audio is compared. The second cannot be read in full when its file was
  // cut short or its tail removed; its edit list is compared instead.
  const std::vector<float> firstFrames = Frames(first);
  const std::set<std::string> before = ChunkFiles();

  OfflineThrowingProcessor thrower;
  CancelAfterFirstBlock canceller;
  OfflineAudioProcessor* processor = OfflineAudioProcessorGain::GetInstance();
  if (c.fault == Fault::kThrows) processor = &thrower;
  if (c.fault == Fault::kSwapOnMono) processor = OfflineAudioProcessorSwapChannels::GetInstance();
  if (c.fault == Fault::kCancelAfterFirstBlock) processor = &canceller;
  auto params = processor->CreateDefaultParams();

  MIScriptedProgressPresenter presenter;
  presenter.AnswerAtRun(c.fault == Fault::kCancelAfterFirstBlock ? 1 : 0);
  MIProgressBarDlgManager progress("Applying audio processing", false);
  VostErr result;
  {
    std::unique_ptr<OfflineFileSizeLimit> limit;
    // The limit leaves room for 40000 frames, fewer than either range needs, so a write fails
    // partway. The block around the run ends the limit before the checks begin.
    if (c.fault == Fault::kShortWrite) limit = std::make_unique<OfflineFileSizeLimit>(28 + 40000 * 8);
    result = OfflineAudioClipProcessing::Process(*processor, *params, {{first, 100, 60000}, {second, 0, kFrames}},
                                                 &progress);
  }
  EXPECT_EQ(result.code, c.expected);
  // Holds for each outcome, success and cancel included: Process must not return while a worker
  // still runs.
  EXPECT_EQ(WorkerCount(), 0);
  // Success means one new file per range and a changed edit list. A folder in the way must still
  // be there, neither replaced nor removed.
  if (c.expected == kVostOK) {
    EXPECT_EQ(ChunkFiles().size(), before.size() + 2);
    EXPECT_NE(ShapeOf(first), firstShape);
    if (!folderInTheWay.empty()) EXPECT_TRUE(std::filesystem::is_directory(folderInTheWay));
    return;
  }
  EXPECT_EQ(ShapeOf(first), firstShape);
  EXPECT_EQ(ShapeOf(second), secondShape);
  EXPECT_EQ(Frames(first), firstFrames);
  EXPECT_EQ(ChunkFiles(), before);
  if (c.fault == Fault::kOverviewFails) {
    // The first clip's overview had been made of the processed audio: it is dropped.
    EXPECT_EQ(first->GetClipData()->GetMainPreview(), nullptr);
  }
  // The new entries are unreferenced once the run's parameters go; cleaning up keeps
  // every file the clips use.
  params.reset();
  fDoc.DeleteUnusedFiles();
  EXPECT_EQ(Frames(first), firstFrames);
  EXPECT_EQ(ShapeOf(second), secondShape);
}

// File errors come back with their own codes, while a processor that fails or throws and a failed
// overview all give kVostAudioProcFailed. The lambda names each test after its case, so the names
// must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Faults, OfflineAudioClipProcessingFaults,
    ::testing::Values(FaultCase{"Success", Fault::kNone, kVostOK},
                      FaultCase{"FolderAtNextName", Fault::kFolderAtNextName, kVostOK},
                      FaultCase{"ShortWrite", Fault::kShortWrite, kVostErrErrorWritingInFile},
                      FaultCase{"ReadError", Fault::kReadError, kVostErrErrorReadingInFile},
                      FaultCase{"SwapOnMono", Fault::kSwapOnMono, kVostAudioProcFailed},
                      FaultCase{"ProcessorThrows", Fault::kThrows, kVostAudioProcFailed},
                      FaultCase{"CancelAfterFirstBlock", Fault::kCancelAfterFirstBlock, kVostAudioProcCancelled},
                      FaultCase{"OverviewFailsAfterTheSplice", Fault::kOverviewFails, kVostAudioProcFailed}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
