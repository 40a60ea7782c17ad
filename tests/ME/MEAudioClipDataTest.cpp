// Clip data: trims and edits against the full list, frame reading, copies and mementos,
// and the waveform overview with its display.
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "MEAudioTestSupport.h"
#include "Source/Vost/TVostTLC.h"
#include "Source/Vost/_ME/MESplitTaskComputeAudioClipDataPreview.h"
#include "Source/Vost/VostNotifications.h"
#include "Source/Vost/Archive/VostMemArchiveHandler.h"
#include "Source/Vost/Archive/ZzArchPtrArray.h"
#include <cstring>
#include <fstream>
#include <sndfile.h>

using namespace me_test;

namespace {

// Adds nothing to the shared fixture. GoogleTest builds a fresh fixture object for each test, so a
// test can edit clip data without preparing for the next one.
class MEAudioClipDataTest : public AudioDocTest {};

TEST_F(MEAudioClipDataTest, CountsOverviewBinsFromTheDuration) {
  struct Case {
    long long frames;
    long bins;
  };
  // A bin covers 256 frames and a partly filled last bin counts as a whole one: 256 frames give 1
  // bin, 257 give 2 and 513 give 3. An empty list still answers 1, not 0.
  for (const Case c : {Case{0, 1}, Case{1, 1}, Case{256, 1}, Case{257, 2}, Case{512, 2}, Case{513, 3}}) {
    MEAudioClipData data(&fDoc);
    data.SetNbChannels(1);
    data.AdoptNewChunkList(MEAudioChunkList(MEAudioChunk::CreateSilentChunk(&fDoc, c.frames)));
    EXPECT_EQ(data.GetPreviewNbBins(), c.bins) << c.frames;
  }
}

// Positions passed to the read count from the start trim, not from the start of the full list.
// With a trim of 100 on 1000 frames, position 0 is frame 100 of the list and the readable range is
// 0 to 899.
TEST_F(MEAudioClipDataTest, ReadsThroughTrimsWithSilenceOutsideTheList) {
  MEAudioClipData* data = NewData(1000, 2);
  data->SetStartTrim(100, false);
  // Filled with 7 so that the zeros checked below must have been written by the read itself.
  std::vector<float> frames(2 * 20, 7.0f);
  // Frames -10 to -1 come out silent even though the full list holds audio there, hidden by the
  // trim. Two floats make a frame, so index 20 is the eleventh frame, position 0.
  ASSERT_TRUE(data->ReadFloatFramesToFlatBuffer(frames.data(), -10, 20, kMEMainThread).IsOK());
  for (int i = 0; i < 10; ++i) EXPECT_EQ(frames[static_cast<size_t>(2 * i)], 0.0f);
  EXPECT_EQ(frames[20], SampleAt(100, 0));
  EXPECT_EQ(frames[21], SampleAt(100, 1));
  // Runs over the end: positions 895 to 899 are frames 995 to 999 of the list. Index 8 is
  // therefore the last real frame and index 10 the first silent one.
  ASSERT_TRUE(data->ReadFloatFramesToFlatBuffer(frames.data(), 895, 20, kMEOfflineRendererThread).IsOK());
  EXPECT_EQ(frames[8], SampleAt(999, 0));
  EXPECT_EQ(frames[10], 0.0f);
  ZzSplitTask* task = nullptr;
  // The insertion point is also counted from the trim. Position 0 splits the full list at 100,
  // which leaves the hidden head as chunk 0 and puts the 5 new frames in chunk 1.
  data->InsertChunk(MEAudioChunk::CreateSilentChunk(&fDoc, 5), 0, &task);
  delete task;
  EXPECT_EQ(data->GetFullList().GetChunk(1).GetDuration(), 5);
  EXPECT_EQ(data->GetFullList().GetChunk(0).GetDuration(), 100);
  data->Release(nullptr);
}

// Trims of 100 and 50 leave 850 of 1000 frames showing. Deleting all 850 answers true and drops
// the trimmed ends as well, so the full list is empty. Deleting 849 answers false and keeps 1000 -
// 849 = 151 frames, hidden ends included.
TEST_F(MEAudioClipDataTest, DeletingTheWholeTrimmedListEmptiesBothLists) {
  for (long long less : {0, 1}) {
    MEAudioClipData* data = NewData(1000, 1);
    data->SetStartTrim(100, false);
    data->SetEndTrim(50, false);
    ZzSplitTask* task = nullptr;
    EXPECT_EQ(data->DeleteSlice(0, 850 - less, &task), less == 0);
    delete task;
    EXPECT_EQ(data->GetFullList().GetDuration(), less == 0 ? 0 : 151);
    data->Release(nullptr);
  }
}

// Under the leak checker: an edit whose caller takes no overview task leaves none behind.
TEST_F(MEAudioClipDataTest, EditsWithoutATaskPointerMakeNoTask) {
  MEAudioClipData* data = NewData(1000, 1);
  data->InsertChunk(MEAudioChunk::CreateSilentChunk(&fDoc, 5), 0, nullptr);
  // Swaps 5 frames for 10, so the list goes from 1005 to 1010 frames; the deletion of 10 that
  // follows brings it back to 1000.
  data->ReplaceRangeWithChunk(MEAudioChunk::CreateSilentChunk(&fDoc, 10), 0, 5, nullptr);
  EXPECT_FALSE(data->DeleteSlice(0, 10, nullptr));
  EXPECT_EQ(data->GetFullList().GetDuration(), 1000);
  data->Release(nullptr);
}

// Pass 0 leaves no file at the path, pass 1 puts a fifo there and pass 2 a file that is too short.
// The read has to report an error and still fill the whole buffer with silence in each case.
TEST_F(MEAudioClipDataTest, AMissingShortOrFifoFileReadsAsSilenceWithAnError) {
  MEAudioClipData* data = NewData(300, 1);
  const std::string path = fDoc.GetChunkFilePath(data->GetFullList().GetChunk(0).GetFileIndex());
  std::vector<float> frames(300, 7.0f);
  for (int damage = 0; damage < 3; ++damage) {
    // Without this a handle left open from an earlier read could go on serving the removed file,
    // and the read below would not meet what now lies at the path.
    data->CloseTmpFile(kMEMainThread);
    std::remove(path.c_str());
    if (damage == 1) {
      // A plain open of a fifo for reading waits until some process opens it for writing. Nobody
      // does here, so a reader that opened it that way would hang the test.
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    }
    // 68 zero bytes cannot hold 300 frames, whatever the sample size.
    if (damage == 2) std::ofstream(path, std::ios::binary) << std::string(28 + 40, '\0');
    EXPECT_FALSE(data->ReadFloatFramesToFlatBuffer(frames.data(), 0, 300, kMEMainThread).IsOK()) << damage;
    for (float f : frames) ASSERT_EQ(f, 0.0f) << damage;
    // Refills the buffer, so that zeros left from this pass cannot satisfy the next one.
    std::fill(frames.begin(), frames.end(), 7.0f);
  }
  data->Release(nullptr);
}

// Drives the task by hand until its progress reaches 1, counting the steps. While steps remain the
// progress stays at or below 0.99, so a value of 1 can be taken to mean that the overview has been
// handed over.
TEST_F(MEAudioClipDataTest, OverviewTaskStepsAndHandsOverOnce) {
  struct Case {
    long long frames;
    int bits;
  };
  // One bin takes 2 steps, 1312 full bins plus a single frame take 3, and clip data that was given
  // no chunk list is done in 1.
  for (const Case c : {Case{256, 2}, Case{1312 * 256 + 1, 3}, Case{0, 1}}) {
    MEAudioClipData* data = c.frames == 0 ? new MEAudioClipData(&fDoc) : NewData(c.frames, 2);
    MEAudioClip first(&fDoc, data), second(&fDoc, data);
    // The two clips hold their own references, so the data outlives this call. The task is
    // declared after the clips and is destroyed before them.
    data->Release(nullptr);
    Recorder recorder;
    fDoc.GetBroadcaster()->Subscribe(&recorder);
    MESplitTaskComputeAudioClipDataPreview task(data, nullptr);
    int bits = 0;
    while (task.GetProgress() < 1.0f) {
      ASSERT_TRUE(task._PerformNextBit().IsOK());
      ++bits;
      if (task.GetProgress() < 1.0f) {
        EXPECT_LE(task.GetProgress(), 0.99f);
      }
    }
    fDoc.GetBroadcaster()->Unsubscribe(&recorder);
    EXPECT_EQ(bits, c.bits) << c.frames;
    EXPECT_EQ(data->GetMainPreviewNbBins(), data->GetPreviewNbBins());
    // One notification for each clip on the data, in the order the clips were made, and none
    // repeated.
    const std::vector<std::pair<unsigned long, void*>> expected = {{kVostNotifyAudioDataChanged, &first},
                                                                   {kVostNotifyAudioDataChanged, &second}};
    EXPECT_EQ(recorder.fReceived, expected);
    if (c.frames > 256) {
      // Points are stored bin by bin with the channels side by side, two to a bin here. The last
      // bin of the long case covers one frame only, so its maximum and its minimum are both that
      // frame's sample.
      const MEAudioClipDataPreviewPoint* last = data->GetMainPreview() + 2 * (data->GetMainPreviewNbBins() - 1);
      EXPECT_EQ(last[0].max, SampleAt(c.frames - 1, 0));
      EXPECT_EQ(last[1].min, SampleAt(c.frames - 1, 1));
    }
  }
}

TEST_F(MEAudioClipDataTest, ACancelledOverviewTaskLeavesTheOldOverview) {
  MEAudioClipData* data = NewData(5000, 1);
  const MEAudioClipDataPreviewPoint* before = data->GetMainPreview();
  {
    MESplitTaskComputeAudioClipDataPreview task(data, nullptr);
    ASSERT_TRUE(task.CanBeCancelled());
    task._PerformNextBit();
    // A step after Cancel brings the progress to 1, so a loop waiting for that value ends, but the
    // points worked out so far are not handed over.
    task.Cancel();
    task._PerformNextBit();
    EXPECT_EQ(task.GetProgress(), 1.0f);
  }
  {
    // Destroyed halfway without a Cancel, which must leave the clip data just as untouched.
    MESplitTaskComputeAudioClipDataPreview abandoned(data, nullptr);
    abandoned._PerformNextBit();
  }
  // Compares the pointers, not the values: an overview recomputed with equal points would still
  // fail here.
  EXPECT_EQ(data->GetMainPreview(), before);
  data->Release(nullptr);
}

float FullScale(long long frame, long) { return frame % 2 == 0 ? 1.0f : -1.0f; }
// Channel 0 rises and channel 1 falls, so the extremes of a range sit at its first and last frame.
// Dividing by 4096 keeps each value exact in a float, which lets the tests compare with equality.
float Ramp(long long frame, long channel) { return (channel == 0 ? 1.0f : -1.0f) * static_cast<float>(frame) / 4096.0f; }

TEST_F(MEAudioClipDataTest, FillsDisplayPointsFromBinsOrFromTheAudio) {
  auto* data = new MEAudioClipData(&fDoc, MEAudioChunkList(WriteChunk(4096, 2, Ramp)), 2, nullptr);
  std::vector<MEAudioClipDataPreviewPoint> points(8);
  // Asks for points 1 to 2 of the 4 that cover 4096 frames. Results go to the front of the array,
  // two channels to a point: entries 0 and 1 are frames 1024 to 2047, entry 2 is channel 0 of
  // frames 2048 to 3071.
  data->FillPreviewPointArray(points.data(), 8, 1024, 4, 1, 2, kMEMainThread);
  EXPECT_EQ(points[0].max, Ramp(2047, 0));
  EXPECT_EQ(points[0].min, Ramp(1024, 0));
  EXPECT_EQ(points[1].min, Ramp(2047, 1));
  EXPECT_EQ(points[2].max, Ramp(3071, 0));
  // 300 is no multiple of 256, so bins cannot give the exact extremes of frames 300 to 599. The
  // expected values hold only if the samples themselves are looked at.
  data->FillPreviewPointArray(points.data(), 8, 300, 14, 1, 1, kMEMainThread);
  EXPECT_EQ(points[0].min, Ramp(300, 0));
  EXPECT_EQ(points[0].max, Ramp(599, 0));
  // First point after last point: the range is empty and entry 0 keeps what the previous call put
  // there. Point 3 would have started at frame 900.
  data->FillPreviewPointArray(points.data(), 8, 300, 14, 3, 2, kMEMainThread);
  EXPECT_EQ(points[0].min, Ramp(300, 0));
  data->Release(nullptr);
  auto* loud = new MEAudioClipData(&fDoc, MEAudioChunkList(WriteChunk(1024, 1, FullScale)), 1, nullptr);
  // 1024 frames to a point is a whole number of bins and 300 is not, so both ways of filling a
  // point are tried. Each must hold full scale samples just inside 1 and -1.
  for (long framesPerPoint : {1024L, 300L}) {
    loud->FillPreviewPointArray(points.data(), 8, framesPerPoint, 1, 0, 0, kMEMainThread);
    EXPECT_EQ(points[0].max, 0.99999f);
    EXPECT_EQ(points[0].min, -0.99999f);
  }
  loud->Release(nullptr);
  // Samples that are not numbers, or infinite, come out as silence, never as NaN.
  for (const float odd : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    // A lambda can read a static without capturing it, and one that captures nothing still
    // converts to a plain function pointer. The value is assigned separately because a static's
    // initialiser would run on the first pass only, and infinity would never be tried.
    static float sOdd;
    sOdd = odd;
    auto* damaged =
        new MEAudioClipData(&fDoc, MEAudioChunkList(WriteChunk(1024, 1, [](long long, long) { return sOdd; })), 1, nullptr);
    for (long framesPerPoint : {1024L, 300L}) {
      damaged->FillPreviewPointArray(points.data(), 8, framesPerPoint, 1, 0, 0, kMEMainThread);
      EXPECT_EQ(points[0].max, 0.0f) << odd << " " << framesPerPoint;
      EXPECT_EQ(points[0].min, 0.0f) << odd << " " << framesPerPoint;
    }
    damaged->Release(nullptr);
  }
}

// Reads of the process so far, from the kernel's own count.
long long ReadCallsSoFar() {
  // The file holds pairs of a name and a number. Where it cannot be opened, or has no such entry,
  // the loop ends and the answer is -1.
  std::ifstream io("/proc/self/io");
  std::string key;
  long long value = 0;
  while (io >> key >> value)
    if (key == "syscr:") return value;
  return -1;
}

// A sound file used in place whose length is a multiple neither of a bin nor of a read
// block: the overview matches the extremes of every 256 frames read in one go, and the
// file is read in large blocks, not a bin at a time.
TEST_F(MEAudioClipDataTest, OverviewOfAFileUsedInPlaceIsReadInLargeBlocks) {
  // 197645 frames: 772 full bins and a last one of 13 frames, 773 in all.
  const long long total = 3 * 65536 + 1000 + 37;
  const std::string wave = fFolder.File("in-place.wav");
  {
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* out = sf_open(wave.c_str(), SFM_WRITE, &info);
    ASSERT_NE(out, nullptr) << sf_strerror(nullptr);
    std::vector<short> samples(static_cast<size_t>(2 * total));
    // The subtraction is unsigned and wraps when the remainder is below 32768; the cast to short
    // brings it back into -32768 to 32767. For i = 10 the remainder is 13654 and the sample
    // -19114.
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<short>((i * 7919 + i / 613) % 65536 - 32768);
    // This call counts single samples, not frames, hence twice the total.
    ASSERT_EQ(sf_write_short(out, samples.data(), sf_count_t(samples.size())), sf_count_t(samples.size()));
    sf_close(out);
  }
  MEAudioChunkFileManager* manager = fDoc.GetAudioChunkFileManager();
  const MEAudioChunkFileIndex index = manager->AllocateNewZeroRefMTGAChunkIndex();
  manager->SetChunkFileExternalSFP(index, wave.c_str());
  MEAudioClipData* data = new MEAudioClipData(&fDoc, MEAudioChunkList(MEAudioChunk(&fDoc, index, 0, total)), 2, nullptr);

  // Taken after the file is written and the clip data made, so that the difference covers little
  // more than the task's own reads.
  const long long readsBefore = ReadCallsSoFar();
  {
    MESplitTaskComputeAudioClipDataPreview task(data, nullptr);
    while (task.GetProgress() < 1.0f) ASSERT_TRUE(task._PerformNextBit().IsOK());
  }
  const long long reads = ReadCallsSoFar() - readsBefore;
  // If the count were unavailable both readings would be -1, their difference 0, and the limit
  // below would pass without having measured anything.
  ASSERT_GE(readsBefore, 0);
  // Reading bin by bin would need hundreds of calls for 773 bins.
  EXPECT_LT(reads, 40) << "reads of the file for " << total << " frames";

  std::vector<float> frames(static_cast<size_t>(2 * total));
  ASSERT_TRUE(data->ReadFloatFramesToFlatBuffer(frames.data(), 0, total, kMEMainThread).IsOK());
  const long bins = data->GetPreviewNbBins();
  ASSERT_EQ(data->GetMainPreviewNbBins(), bins);
  ASSERT_EQ(bins, (total + 255) / 256);
  const MEAudioClipDataPreviewPoint* points = data->GetMainPreview();
  for (long bin = 0; bin < bins; ++bin) {
    for (long c = 0; c < 2; ++c) {
      float low = frames[static_cast<size_t>(bin * 512 + c)], high = low;
      // The last bin stops at the end of the file, after its 13 frames, and not at a multiple of
      // 256.
      for (long long f = bin * 256; f < std::min(total, (bin + 1) * 256LL); ++f) {
        low = std::min(low, frames[static_cast<size_t>(2 * f + c)]);
        high = std::max(high, frames[static_cast<size_t>(2 * f + c)]);
      }
      ASSERT_EQ(points[2 * bin + c].min, low) << bin << " " << c;
      ASSERT_EQ(points[2 * bin + c].max, high) << bin << " " << c;
    }
  }
  data->Release(nullptr);
}

// The copy and the memento are both taken at 990 frames. Deleting 500 from the data must reach
// neither of them: the copy still answers 990, and the memento brings the data back from 490 to
// 990.
TEST_F(MEAudioClipDataTest, CopiesAndMementosKeepTheirOwnListsAndTrims) {
  MEAudioClipData* data = NewData(1000, 1);
  data->SetStartTrim(10, false);
  auto* copy = new MEAudioClipData(data);
  EXPECT_EQ(copy->GetStartTrim(), 10);
  EXPECT_EQ(copy->GetDuration(), 990);
  EXPECT_EQ(copy->GetMainPreviewNbBins(), data->GetMainPreviewNbBins());
  std::unique_ptr<MEAudioClipDataMemento> memento(data->CreateMemento());
  ZzSplitTask* task = nullptr;
  data->DeleteSlice(0, 500, &task);
  delete task;
  EXPECT_EQ(copy->GetDuration(), 990);
  EXPECT_EQ(data->GetDuration(), 490);
  data->SetMemento(memento.get(), &task);
  delete task;
  EXPECT_EQ(data->GetDuration(), 990);
  const MEAudioChunkFileIndex file = data->GetFullList().GetChunk(0).GetFileIndex();
  // The memento, the copy and the data can each keep the chunk file referenced, so all three have
  // to go before the count can be expected to be 0.
  memento.reset();
  copy->Release(nullptr);
  data->Release(nullptr);
  EXPECT_EQ(fDoc.GetAudioChunkFileManager()->GetRefCount(file), 0);
}

}  // namespace

namespace {

// The lowest `bytes` bytes of the value, highest first: BE(300, 4) gives 0, 0, 1, 44.
std::vector<uint8_t> BE(uint64_t v, int bytes) {
  std::vector<uint8_t> out;
  for (int i = bytes - 1; i >= 0; --i) out.push_back(uint8_t(v >> (8 * i)));
  return out;
}
void Add(std::vector<uint8_t>& to, const std::vector<uint8_t>& more) {
  for (uint8_t b : more) to.push_back(b);
}
std::vector<uint8_t> Tagged(uint32_t tag, const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> bytes = BE(tag, 4);
  Add(bytes, payload);
  return bytes;
}

// The clip data record, written after the document so that its references are back-references.
TEST_F(MEAudioClipDataTest, WritesItsRecordByteForByte) {
  MEAudioClipData* data = NewData(300, 2);
  data->SetNameCopy("Take 1");
  data->SetStartTrim(10, false);
  data->SetEndTrim(20, false);
  // The document goes first so that it is already written when the clip data refers to it. The
  // clip data goes last, which puts its record at the very end of the archive.
  ZzArchPtrArray pair;
  pair.AddItem(&fDoc);
  pair.AddItem(data);
  std::vector<uint8_t> block(1 << 20);
  VostMemArchiveHandler writer(block.data(), block.size(), true);
  ASSERT_EQ(writer.WriteArchiveWithCPPHead(nullptr, &pair), kVostArchiveWriteOK);
  block.resize(writer.GetSizeWritten());
  const std::vector<uint8_t> docRef = [] {
    std::vector<uint8_t> r = BE(1976, 4);
    Add(r, Tagged(1974, BE(0, 4)));
    Add(r, Tagged(1973, BE(1, 4)));  // the document is instance 1, after the list
    return r;
  }();
  // The name takes a fixed 64 bytes, filled up with zeros.
  std::vector<uint8_t> name(64, 0);
  std::memcpy(name.data(), "Take 1", 6);
  std::vector<uint8_t> body = Tagged(1973, BE(2, 4));
  Add(body, Tagged(1975, name));
  Add(body, Tagged(1973, BE(1, 4)));
  Add(body, Tagged(1973, BE(0, 4)));
  Add(body, Tagged(1978, BE(0, 8)));
  Add(body, Tagged(1978, BE(300, 8)));
  Add(body, docRef);
  Add(body, Tagged(1981, BE(10, 8)));
  Add(body, Tagged(1981, BE(20, 8)));
  Add(body, docRef);
  Add(body, Tagged(1978, BE(0, 8)));
  std::vector<uint8_t> record = BE(1976, 4);
  Add(record, Tagged(1974, BE(1030, 4)));
  // Instances: the list 0, the document 1, its movie 2 with the original track 3 and one
  // chunk 4 whose layer 5 holds the top-level container 6 and its child list 7, the
  // player 8 with the object-tree player 9, the mixing model 10, then the clip data.
  Add(record, Tagged(1973, BE(11, 4)));
  Add(record, body);
  body = record;
  // Guards the subtraction below, which would otherwise reach before the start of the block.
  ASSERT_GT(block.size(), body.size());
  // Only the tail is compared, so a change in how the document itself is written shows here just
  // through the instance numbers.
  const std::vector<uint8_t> tail(block.end() - static_cast<long>(body.size()), block.end());
  EXPECT_EQ(tail, body);
  EXPECT_EQ(docRef.size(), 20u);
  data->Release(nullptr);
}

}  // namespace

namespace {

// ---- trims that a saved clip keeps ----

std::vector<uint8_t> TrimPair(VostTime start, VostTime end) {
  std::vector<uint8_t> bytes = Tagged(1981, BE(static_cast<uint64_t>(start), 8));
  Add(bytes, Tagged(1981, BE(static_cast<uint64_t>(end), 8)));
  return bytes;
}

class ClipDataTrimArchiveTest : public MEAudioClipDataTest {
 protected:
  // The document holding a clip of `data` (which takes the creator's reference), saved
  // with the data's trims (start, end) changed to the damaged ones, and read back; answers
  // the failure reason, "" when it was read.
  std::string ReadBackWith(MEAudioClipData* data, VostTime start, VostTime end, VostTime damagedStart,
                           VostTime damagedEnd) {
    // The clip becomes the holder of the data and is deleted below, so callers must not use `data`
    // after this method returns.
    auto* clip = new MEAudioClip(&fDoc, data);
    data->Release(nullptr);
    clip->_SetPos({fDoc.GetTLC(), 0, 0, 0});
    std::vector<uint8_t> bytes(1 << 20);
    VostMemArchiveHandler writer(bytes.data(), bytes.size(), true);
    EXPECT_EQ(writer.WriteArchiveWithCPPHead(nullptr, &fDoc), kVostArchiveWriteOK);
    bytes.resize(writer.GetSizeWritten());
    // Takes the clip out of the document before deleting it, so that the next call saves a
    // document without it.
    clip->SetOuttaHierarchy();
    delete clip;
    const std::vector<uint8_t> written = TrimPair(start, end);
    const auto at = std::search(bytes.begin(), bytes.end(), written.begin(), written.end());
    EXPECT_NE(at, bytes.end());
    if (at == bytes.end()) return "trims not found";
    const std::vector<uint8_t> damaged = TrimPair(damagedStart, damagedEnd);
    std::copy(damaged.begin(), damaged.end(), at);
    bytes.push_back(0);
    VostMemArchiveHandler reader(bytes.data(), bytes.size(), false);
    reader.SetFolderPath(fFolder.Path());
    std::unique_ptr<TVostDoc> read = reader.ReadArchiveWithCPPHeadOf<TVostDoc>(nullptr);
    // A refusal without a reason is turned into "refused", because an empty answer stands for a
    // successful read.
    if (read == nullptr) return reader.GetFailureReason().empty() ? "refused" : reader.GetFailureReason();
    return "";
  }
};

// A start trim never reaches into the end trim (nor the end trim into the start trim):
// the clip keeps a length of at least 0 and reopens with the trims it was saved with.
TEST_F(ClipDataTrimArchiveTest, TrimsThatWouldOverlapStopAtEachOtherAndTheClipReopens) {
  struct Case {
    bool startLast;
    VostTime first, second, start, end;
  };
  // `first` and `second` are the trims asked for, `start` and `end` those expected. With an end
  // trim of 300 on 1000 frames, a start trim of 900 stops at 700; with a start trim of 250, an end
  // trim of 900 stops at 750.
  for (const Case c : {Case{true, 300, 900, 700, 300}, Case{false, 250, 900, 250, 750}}) {
    MEAudioClipData* data = NewData(1000, 1);
    if (c.startLast) {
      data->SetEndTrim(c.first, false);
      data->SetStartTrim(c.second, false);
    } else {
      data->SetStartTrim(c.first, false);
      data->SetEndTrim(c.second, false);
    }
    EXPECT_EQ(data->GetStartTrim(), c.start);
    EXPECT_EQ(data->GetEndTrim(), c.end);
    EXPECT_EQ(data->GetDuration(), 0);
    EXPECT_EQ(ReadBackWith(data, c.start, c.end, c.start, c.end), "");
  }
}

// A damaged record whose trims together pass its edit list is refused, though each alone
// fits.
TEST_F(ClipDataTrimArchiveTest, ARecordWhoseTrimsTogetherPassTheListIsRefused) {
  // 617 + 383 = 1000 uses up the list exactly and is read; 617 + 384 = 1001 is one frame too many.
  for (VostTime end : {383, 384}) {
    MEAudioClipData* data = NewData(1000, 2);
    data->SetStartTrim(617, false);
    EXPECT_EQ(ReadBackWith(data, 617, 0, 617, end), end == 383 ? "" : "clip data trims beyond their edit list");
  }
}

}  // namespace
