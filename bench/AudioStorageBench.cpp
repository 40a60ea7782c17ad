// Audio storage of a document: saving and opening a document of 10,000 audio clips, the
// waveform overview of a chunk file on a warm cache as a real-time factor beside a plain
// min/max loop over the same file, and the reference counting of 100,000 random edits.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Source/Vost/Archive/VostMemArchiveHandler.h"
#include "Source/Vost/TVostContainer.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostTLC.h"
#include "Source/Vost/VostDocumentModelClasses.h"
#include "Source/Vost/_ME/MEAudioChunkFileManager.h"
#include "Source/Vost/_ME/MEAudioClip.h"
#include "Source/Vost/_ME/MEAudioClipData.h"
#include "Source/Vost/_ME/MEMTGAAudioFile.h"
#include "tests/support/TestFolder.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kRate = 48000;
// Fixed room for one archive, 16 MiB. Save gives up rather than growing it, so a larger test
// document may need a larger value here.
constexpr unsigned long kBlockBytes = 1UL << 24;

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// One chunk file of `frames` stereo frames in the document's folder.
MEAudioChunk WriteChunk(TVostDoc& doc, long long frames) {
  MEAudioChunk chunk = doc.GetAudioChunkFileManager()->AllocateNewZeroRefMTGAChunk();
  MEMTGAAudioFile file;
  file.OpenSaveNewChunkFile(&doc, chunk, 2);
  std::vector<float> block(2 * 65536);
  // The fixed seed gives every run the same noise. One block of 65536 frames is made and written
  // over and over, so generating samples stays cheap for long files.
  std::mt19937 random(3);
  std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
  for (float& s : block) s = sample(random);
  // The last pass writes only what is left: 2,880,000 frames take 43 full blocks and one of
  // 61,952, while 48,000 frames fit in a single short pass.
  for (long long done = 0; done < frames; done += 65536)
    file.WriteFloat32FramesFromFlatBuffer(block.data(), done, std::min<long long>(65536, frames - done));
  file.Close();
  chunk.SetDuration(frames);
  return chunk;
}

// 100 tracks of 100 clips, each with clip data of its own over a slice of one of 10 files.
void FillDocument(TVostDoc& doc) {
  std::vector<MEAudioChunk> files;
  for (int i = 0; i < 10; ++i) files.push_back(WriteChunk(doc, 48000));
  for (int t = 0; t < 100; ++t) {
    auto* track = new TVostContainer("track", &doc);
    track->_SetPos(TVostWSObjPos{doc.GetTLC(), 0, 0, t});
    for (int c = 0; c < 100; ++c) {
      auto* data = new MEAudioClipData(&doc);
      data->SetNbChannels(2);
      // A copy, so the start and duration set below leave the shared entry in files untouched.
      // Each of the 10 files ends up serving 1,000 clips.
      MEAudioChunk piece = files[static_cast<size_t>((t + c) % 10)];
      // Slices stay inside the 48,000-frame file: the last clip of a track starts at 9,900 and
      // ends at 14,700.
      piece.SetStart(c * 100);
      piece.SetDuration(4800);
      data->AdoptNewChunkList(MEAudioChunkList(piece));
      auto* clip = new MEAudioClip(&doc, data);
      // Gives up this function's own reference, which must wait until the clip has been built on
      // the data.
      data->Release(nullptr);
      // Clips lie end to end, each 4,800 frames long: clip 3 starts at frame 14,400 and a full
      // track covers 480,000 frames.
      clip->_SetPos(TVostWSObjPos{track, 0, c * 4800LL, 0});
    }
  }
}

// Returns an empty vector when the write fails, which shows up as an archive_bytes of 0 in the
// save benchmark. The buffer is allocated and zeroed on each call, so that cost is part of the
// measured save time.
std::vector<uint8_t> Save(const TVostDoc& doc) {
  std::vector<uint8_t> block(kBlockBytes);
  VostMemArchiveHandler writer(block.data(), block.size(), true);
  if (writer.WriteArchiveWithCPPHead(nullptr, &doc) != kVostArchiveWriteOK) return {};
  block.resize(writer.GetSizeWritten() + 1);
  return block;
}

void BM_SaveDocumentOf10000Clips(benchmark::State& state) {
  VostRegisterDocumentModelClasses();
  TestFolder folder("bench-doc");
  TVostDoc doc(kRate, folder.Path().c_str());
  FillDocument(doc);
  size_t bytes = 0;
  for (auto _ : state) bytes = Save(doc).size();
  state.counters["archive_bytes"] = static_cast<double>(bytes);
  state.SetItemsProcessed(state.iterations() * 10000);
}

void BM_OpenDocumentOf10000Clips(benchmark::State& state) {
  VostRegisterDocumentModelClasses();
  TestFolder folder("bench-doc");
  std::vector<uint8_t> bytes;
  {
    // The source document lives only in this scope. The timed loop then works from the archive
    // bytes and the folder, which outlives both documents.
    TVostDoc doc(kRate, folder.Path().c_str());
    FillDocument(doc);
    bytes = Save(doc);
  }
  for (auto _ : state) {
    VostMemArchiveHandler reader(bytes.data(), bytes.size(), false);
    // The folder has to be set before the read starts; it is the same one the source document was
    // created with.
    reader.SetFolderPath(folder.Path());
    std::unique_ptr<TVostDoc> doc = reader.ReadArchiveWithCPPHeadOf<TVostDoc>(nullptr);
    // A document that opens with reported problems counts as a failure too, so a partial open
    // can't pass as a fast one.
    if (doc == nullptr || !doc->GetOpenProblems().empty()) state.SkipWithError("the document did not open whole");
    benchmark::DoNotOptimize(doc.get());
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}

// Min and max per 256 frames of each channel, straight from the file's big-endian floats.
double PlainMinMax(const std::string& path, long long frames, std::vector<float>& out) {
  const auto start = Clock::now();
  std::FILE* file = std::fopen(path.c_str(), "rb");
  std::fseek(file, MEMTGAAudioFile::kHeaderSize, SEEK_SET);
  std::vector<uint32_t> block(2 * 256);
  out.clear();
  for (long long done = 0; done < frames; done += 256) {
    // An item is one stereo frame of 8 bytes, so n counts frames and a short final read is handled
    // by looping over 2 * n samples.
    const size_t n = std::fread(block.data(), 8, 256, file);
    // Start values far outside the -1 to 1 range of the test noise, so the first sample of each
    // channel replaces both.
    float lo[2] = {1e9f, 1e9f}, hi[2] = {-1e9f, -1e9f};
    for (size_t i = 0; i < 2 * n; ++i) {
      // The swap is done on the integer and the bits are then copied into a float, which avoids
      // both aliasing trouble and handling a byte-swapped value as a float. It assumes a
      // little-endian host.
      const uint32_t bits = __builtin_bswap32(block[i]);
      float v;
      std::memcpy(&v, &bits, 4);
      // Samples are interleaved, so the low bit of i is the channel.
      lo[i & 1] = std::min(lo[i & 1], v);
      hi[i & 1] = std::max(hi[i & 1], v);
    }
    // Four floats per 256 frames, maximum before minimum for each channel. The check in
    // BM_OverviewFromWarmCache relies on out[0] being the first channel's maximum.
    out.insert(out.end(), {hi[0], lo[0], hi[1], lo[1]});
  }
  std::fclose(file);
  return Seconds(start);
}

void BM_OverviewFromWarmCache(benchmark::State& state) {
  VostRegisterDocumentModelClasses();
  TestFolder folder("bench-overview");
  TVostDoc doc(kRate, folder.Path().c_str());
  const long long frames = 60LL * kRate;
  const MEAudioChunk chunk = WriteChunk(doc, frames);
  auto* data = new MEAudioClipData(&doc);
  data->SetNbChannels(2);
  data->AdoptNewChunkList(MEAudioChunkList(chunk));
  std::vector<float> plain;
  // An untimed pass that brings the file into the system's cache, so the first timed overview
  // doesn't pay for disk reads. It also fills plain.
  PlainMinMax(doc.GetChunkFilePath(chunk.GetFileIndex()), frames, plain);
  double ours = 0.0, peer = 0.0;
  for (auto _ : state) {
    const auto start = Clock::now();
    data->ComputeMainPreview(nullptr);
    const double t = Seconds(start);
    ours += t;
    // Runs after t has been taken, so the peer's work never enters the reported iteration time.
    peer += PlainMinMax(doc.GetChunkFilePath(chunk.GetFileIndex()), frames, plain);
    state.SetIterationTime(t);
  }
  // Spot check of one value, the first channel's maximum in the first block, compared exactly with
  // no tolerance.
  if (data->GetMainPreview()[0].max != plain[0]) state.SkipWithError("the overview differs from the plain loop");
  // Seconds of audio covered over all iterations: 5 runs of 60 seconds make 300, matching ours and
  // peer, which are sums as well.
  const double audioSeconds = static_cast<double>(frames) / kRate * static_cast<double>(state.iterations());
  state.counters["realtime_factor"] = audioSeconds / ours;
  state.counters["plain_minmax_realtime_factor"] = audioSeconds / peer;
  state.counters["ratio_vs_plain_minmax"] = ours / peer;
  data->Release(nullptr);
}

void BM_ReferenceCountingOf100000Edits(benchmark::State& state) {
  TVostDoc doc(kRate);
  MEAudioChunkFileManager* manager = doc.GetAudioChunkFileManager();
  // The count must match the random() % 16 that picks a file index in the edits below.
  for (int i = 0; i < 16; ++i) manager->AllocateNewZeroRefMTGAChunkIndex();
  for (auto _ : state) {
    // Reseeding and starting from empty lists makes every iteration replay the same edits.
    // Destroying the lists at the end of the pass is timed too.
    std::mt19937_64 random(7);
    std::vector<MEAudioChunkList> lists(8);
    for (int edit = 0; edit < 100000; ++edit) {
      MEAudioChunkList& list = lists[random() % lists.size()];
      // The + 1 lets an edit land at the very end of the list and avoids a division by zero while
      // the list is still empty.
      const long long at = static_cast<long long>(random() % static_cast<uint64_t>(list.GetDuration() + 1));
      switch (random() % 3) {
        case 0: list.InsertChunk(MEAudioChunk(&doc, static_cast<int32_t>(random() % 16), 0, 1 + random() % 1000), at); break;
        case 1: list.DeleteSlice(at, static_cast<long long>(random() % 500)); break;
        // The target may be any of the eight lists, this one included, and its former content is
        // replaced.
        default: lists[random() % lists.size()] = list.ExtractSlice(at, 2000); break;
      }
      // Keeps lists short so the cost per edit doesn't climb as the run goes on: past 64 chunks,
      // the first half by duration is dropped.
      if (list.GetNbChunks() > 64) list.DeleteSlice(0, list.GetDuration() / 2);
    }
  }
  state.SetItemsProcessed(state.iterations() * 100000);
}

}  // namespace

BENCHMARK(BM_SaveDocumentOf10000Clips)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenDocumentOf10000Clips)->Unit(benchmark::kMillisecond);
// Manual time is needed because the loop also runs the peer, which wall-clock timing of the whole
// loop would include.
BENCHMARK(BM_OverviewFromWarmCache)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceCountingOf100000Edits)->Unit(benchmark::kMillisecond);
