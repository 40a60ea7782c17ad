/*
 * Runs offline audio jobs to their end and checks what each leaves behind: the result code, the
 * files in a temporary folder and the bytes of the source. The parameterised part lays two clip
 * ranges over one real source file, plants one fault per case and calls the run with a progress
 * window. The remaining tests drive the split task or the run with in-memory readers and writers,
 * to pin down when the worker is joined, how cancel reaches it and that a failed run discards its
 * output. Params own the adopted readers and writers, so pointers taken from them must not outlive
 * the params.
 */
#include "OfflineProcessing/OfflineAudioProcessingRun.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>

#include "OfflineProcessing/MESplitTaskAudioOfflineProc.h"
#include "OfflineProcessing/OfflineAudioChunkWriter.h"
#include "OfflineProcessing/OfflineAudioClipLoop.h"
#include "OfflineProcessing/OfflineAudioProcessorGain.h"
#include "OfflineProcessing/OfflineAudioProcessorSwapChannels.h"
#include "OfflineProcessing/OfflineTestFaults.h"
#include "OfflineProcessing/OfflineTestIO.h"
#include "Zz/MIScriptedProgressPresenter.h"
#include "support/TestFolder.h"

namespace {

// Longer than the 40000 frames at which the read and write faults strike, so those cases fail
// partway through a range and not at its start.
constexpr VostTime kFrames = 70000;

// A chunk writer that, after its first block, waits until the run is cancelled.
class WaitForCancelWriter : public OfflineAudioChunkWriter {
 public:
  // Keeps a reference to the params that will adopt this writer, so the flag it polls is the one
  // the run's cancel sets.
  WaitForCancelWriter(MEChunkFileDocument* doc, const MEAudioChunk& chunk, long channels,
                      const OfflineAudioProcessorParams& params)
      : OfflineAudioChunkWriter(doc, chunk, channels), fParams(params) {}
  // The base class writes the block before the count goes up, so a reader that sees blocks above
  // zero knows the data was handed over. The worker is then held here until the cancel arrives; in
  // a run that nobody cancels this would wait forever.
  VostErr WriteFrames(const float* src, VostTime start, VostTime n) override {
    const VostErr err = OfflineAudioChunkWriter::WriteFrames(src, start, n);
    ++blocks;
    while (!fParams.IsCancelled()) ::usleep(1000);
    return err;
  }
  // Atomic because the worker raises it while the progress window's poll reads it.
  std::atomic<int> blocks = 0;

 private:
  const OfflineAudioProcessorParams& fParams;
};

// Cancels at the first poll of the progress window after the writer has written a block, so
// the cancel cannot overtake the work however slowly the worker starts.
class CancelAfterFirstWrite : public MIScriptedProgressPresenter {
 public:
  // The base call is made for its effects and its answer is dropped. With fWriter left null the
  // answer is to continue at each poll, so the same presenter serves the cases that don't cancel.
  long RunModalSession(void* session) override {
    MIScriptedProgressPresenter::RunModalSession(session);
    return fWriter != nullptr && fWriter->blocks > 0 ? kRunCancelled : kRunContinues;
  }
  const WaitForCancelWriter* fWriter = nullptr;
};

// Most faults are planted while the params are built; kShortWrite is in force just around the
// Execute call.
enum class RunFault { kNone, kCreateFails, kShortWrite, kReadError, kSwapOnMono, kThrows, kCancelAfterFirstBlock };

struct RunFaultCase {
  const char* name;
  RunFault fault;
  int32_t expected;
};

// Holds the folder and the chunk document that all cases share, and builds the source file and the
// folder listing the checks compare against.
class OfflineAudioProcessingRunFaults : public ::testing::TestWithParam<RunFaultCase> {
 protected:
  // The source clip: a real internal audio file of counting frames.
  std::string WriteSource(long channels) {
    const std::string path = fFolder.File("source.mtga");
    MEMTGAAudioFile file;
    // EXPECT is used here because the ASSERT macros return without a value and so cannot stand in
    // a function that returns a string.
    EXPECT_TRUE(file.OpenSaveMTGA(path.c_str(), 48000, channels, kMEMTGAAudioFileFmtFloat32).IsOK());
    const std::vector<float> samples = OfflineCountingSamples(kFrames, channels);
    EXPECT_TRUE(file.WriteFloat32Frames(samples.data(), kFrames).IsOK());
    // Closed before the path is handed out, so the bytes read back later are those of a finished
    // file.
    EXPECT_TRUE(file.Close().IsOK());
    return path;
  }

  std::vector<std::string> FolderEntries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(fFolder.Path()))
      names.push_back(entry.path().filename().string());
    // A directory iterator gives entries in no set order, so they are sorted to compare with a
    // fixed list.
    std::sort(names.begin(), names.end());
    return names;
  }

  // Must stay above fDoc, whose initializer reads the folder's path; members are built in
  // declaration order.
  TestFolder fFolder;
  TestChunkDocument fDoc{fFolder.Path(), 48000};
};

TEST_P(OfflineAudioProcessingRunFaults, EveryFailureLeavesTheSourceAsItWasAndNoNewChunkFile) {
  const RunFaultCase& c = GetParam();
  const long channels = c.fault == RunFault::kSwapOnMono ? 1 : 2;
  const std::string source = WriteSource(channels);
  // Taken before a fault is planted, so it serves as the reference both for the untouched source
  // and for the chunk file of a successful run.
  const std::vector<uint8_t> sourceBytes = TestFolder::ReadBytes(source);

  OfflineThrowingProcessor thrower;
  // The casts give the three branches one common pointer type. The thrower is a local object,
  // while the other two are shared instances that nobody here deletes.
  OfflineAudioProcessor* processor = c.fault == RunFault::kThrows ? static_cast<OfflineAudioProcessor*>(&thrower)
                                     : c.fault == RunFault::kSwapOnMono
                                         ? static_cast<OfflineAudioProcessor*>(OfflineAudioProcessorSwapChannels::GetInstance())
                                         : static_cast<OfflineAudioProcessor*>(OfflineAudioProcessorGain::GetInstance());
  // Declared before the parameters: their writers' chunks refer to it until they go.
  TestChunkDocument missing(fFolder.File("missing"), 48000);
  auto params = processor->CreateDefaultParams();
  if (c.fault == RunFault::kSwapOnMono) {
    auto* first = new OfflineMTGAFileReader(source);
    params->AdoptReader(first);
  }
  // Two clip ranges over the same source file, each with a new chunk file.
  for (int i = 0; i < 2; ++i) {
    if (c.fault != RunFault::kSwapOnMono || i == 1) params->AdoptReader(new OfflineMTGAFileReader(source));
    // Just the second range points at the folder that does not exist. A chunk file already made
    // for the first range must therefore be gone too when the run reports the failure.
    MEChunkFileDocument* doc = c.fault == RunFault::kCreateFails && i == 1 ? &missing : &fDoc;
    // The ids 1 and 2 show up in the file names expected on success, mtgaudiochunk0x1.mtga and
    // mtgaudiochunk0x2.mtga.
    const MEAudioChunk chunk(doc, i + 1, 0, 0);
    if (c.fault == RunFault::kCancelAfterFirstBlock && i == 0) {
      params->AdoptWriter(new WaitForCancelWriter(doc, chunk, channels, *params));
    } else {
      params->AdoptWriter(new OfflineAudioChunkWriter(doc, chunk, channels));
    }
  }
  if (c.fault == RunFault::kSwapOnMono) params->AdoptWriter(new OfflineAudioChunkWriter(&fDoc, MEAudioChunk(&fDoc, 3, 0, 0), 1));
  // Cuts the file once the readers are adopted. A stereo float frame takes 8 bytes, so 40000 of
  // the 70000 frames remain and the read fails partway.
  if (c.fault == RunFault::kReadError) ::truncate(source.c_str(), 28 + 40000 * 8);

  CancelAfterFirstWrite presenter;
  // The params already own the writer, so the presenter borrows it; without this link the run
  // would be stuck in the writer's wait.
  if (c.fault == RunFault::kCancelAfterFirstBlock)
    presenter.fWriter = dynamic_cast<WaitForCancelWriter*>(params->GetWriter(0));
  MIProgressBarDlgManager progress("Applying audio processing", false);
  VostErr result;
  {
    // Held in its own block so that the limit object is gone as soon as Execute returns, before
    // the checks below.
    std::unique_ptr<OfflineFileSizeLimit> limit;
    // The limit is 320028 bytes, while 70000 stereo float frames need 560000, so a chunk file hits
    // it in the middle of its samples.
    if (c.fault == RunFault::kShortWrite) limit = std::make_unique<OfflineFileSizeLimit>(28 + 40000 * 8);
    result = OfflineAudioProcessingRun::Execute(*processor, *params, &progress);
  }
  EXPECT_EQ(result.code, c.expected);
  if (c.fault == RunFault::kNone) {
    EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"mtgaudiochunk0x1.mtga", "mtgaudiochunk0x2.mtga", "source.mtga"}));
    auto* writer = dynamic_cast<OfflineAudioChunkWriter*>(params->GetWriter(1));
    EXPECT_EQ(writer->GetChunk().GetDuration(), kFrames);
    // With the default gain parameters the output must equal the source byte for byte, so this
    // covers whatever the file holds besides samples.
    EXPECT_EQ(TestFolder::ReadBytes(writer->GetPath()), sourceBytes);
  } else {
    // One failing range undoes the whole run: no chunk file of either range may remain.
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"source.mtga"});
    // In the read error case the source was cut above, so it cannot match the bytes taken earlier.
    if (c.fault != RunFault::kReadError) {
      EXPECT_EQ(TestFolder::ReadBytes(source), sourceBytes);
    }
  }
  if (c.fault == RunFault::kCancelAfterFirstBlock) {
    // The count must still be one, which shows that the processor did not send another block after
    // the cancel.
    EXPECT_EQ(dynamic_cast<WaitForCancelWriter*>(params->GetWriter(0))->blocks, 1);
  }
}

// The name of each case becomes part of the test's name, so it must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Faults, OfflineAudioProcessingRunFaults,
    ::testing::Values(RunFaultCase{"Success", RunFault::kNone, kVostOK},
                      RunFaultCase{"CreateFails", RunFault::kCreateFails, kVostErrCannotOpenFileForWriting},
                      RunFaultCase{"ShortWrite", RunFault::kShortWrite, kVostErrErrorWritingInFile},
                      RunFaultCase{"ReadError", RunFault::kReadError, kVostErrErrorReadingInFile},
                      RunFaultCase{"SwapOnMono", RunFault::kSwapOnMono, kVostAudioProcFailed},
                      RunFaultCase{"ProcessorThrows", RunFault::kThrows, kVostAudioProcFailed},
                      RunFaultCase{"CancelAfterFirstBlock", RunFault::kCancelAfterFirstBlock, kVostAudioProcCancelled}),
    [](const auto& info) { return std::string(info.param.name); });

// Progress that stops short of 1.0 (or overshoots early) must not decide when the
// worker is joined: only the worker's own end does.
class ProgressLiar : public OfflineAudioProcessor {
 public:
  explicit ProgressLiar(float last) : fLast(last) {}
  VostErr PerformAudioProcessing(OfflineAudioProcessorParams* params) override {
    // Progress goes out 30 ms before finished is set, so a join triggered by the progress value
    // would return while finished is still false.
    params->SetProgress(fLast);
    ::usleep(30000);
    finished = true;
    return VostErr{};
  }
  std::atomic<bool> finished{false};

 private:
  float fLast;
};

TEST(MESplitTaskAudioOfflineProc, JoinsWhenTheWorkerEndsWhateverItsProgressSays) {
  // One value stays short of the end, one reaches it too early and one overshoots it.
  for (float last : {0.5f, 1.0f, 7.0f}) {
    ProgressLiar processor(last);
    OfflineAudioProcessorParams params;
    // The task is handed to the progress manager context and not touched afterwards; the processor
    // and params it points to stay on this stack frame until the call is over.
    auto* task = new MESplitTaskAudioOfflineProc(&processor, &params);
    EXPECT_STREQ(task->GetDesc(), "Applying audio processing");
    EXPECT_TRUE(ZzSplitTask::ExecuteInProgressManagerContext(task, nullptr).IsOK());
    EXPECT_TRUE(processor.finished);
  }
}

TEST(MESplitTaskAudioOfflineProc, CancelSetsTheFlagAndWaitsForTheWorker) {
  OfflineAudioProcessorGainParams params;
  OfflineAdoptMemoryPair(params, std::vector<float>(size_t(kFrames)), 1);
  auto* writer = dynamic_cast<OfflineMemoryWriter*>(params.GetWriter(0));
  std::atomic<bool> wrote{false};
  // Holds the worker inside its first write until the flag is set, so the cancel is sure to arrive
  // in the middle of the work.
  writer->afterWrite = [&](int) {
    wrote = true;
    while (!params.IsCancelled()) ::usleep(1000);
  };
  MESplitTaskAudioOfflineProc task(OfflineAudioProcessorGain::GetInstance(), &params);
  // Starts the worker and comes back while it runs. The wait that follows also ends when the
  // worker is done, so a run that writes nothing fails the checks instead of hanging.
  ASSERT_TRUE(task.PerformNextBit().IsOK());
  while (!wrote && !task.IsWorkerDone()) ::usleep(1000);
  task.Cancel();
  // Checked straight after Cancel, with no wait between, so Cancel itself must have waited for the
  // worker.
  EXPECT_TRUE(task.IsWorkerDone());
  EXPECT_EQ(task.GetResult().code, kVostAudioProcCancelled);
  EXPECT_EQ(writer->writes.size(), 1u);
  // A second cancel on a finished task must simply return.
  task.Cancel();
}

TEST(OfflineAudioProcessingRun, ShortRunsGoDirectlyAndStillDiscardOnFailure) {
  OfflineAudioProcessorParams params;
  OfflineTestPair pair = OfflineAdoptMemoryPair(params, std::vector<float>(10), 1);
  pair.writer->failAtWrite = 1;
  OfflineThrowingProcessor thrower;
  // Does the gain's work but reports itself as not lengthy, which selects the direct path; the
  // null progress manager fits that.
  struct Direct : OfflineAudioProcessor {
    VostErr PerformAudioProcessing(OfflineAudioProcessorParams* p) override {
      return OfflineAudioProcessorGain::GetInstance()->PerformAudioProcessing(p);
    }
    bool IsLengthy(OfflineAudioProcessorParams*) override { return false; }
  } direct;
  auto gain = std::make_unique<OfflineAudioProcessorGainParams>();
  OfflineTestPair failing = OfflineAdoptMemoryPair(*gain, std::vector<float>(10), 1);
  failing.writer->failAtWrite = 1;
  EXPECT_EQ(OfflineAudioProcessingRun::Execute(direct, *gain, nullptr).code, kVostErrErrorWritingInFile);
  // A failed writer is discarded and not closed, so its partial output is not kept as a result.
  EXPECT_EQ(failing.writer->discards, 1);
  EXPECT_EQ(failing.writer->closes, 0);
  // The exception must not leave Execute: it comes back as a failure code, and the writer is
  // discarded as for an ordinary error.
  EXPECT_EQ(OfflineAudioProcessingRun::Execute(thrower, params, nullptr).code, kVostAudioProcFailed);
  EXPECT_EQ(pair.writer->discards, 1);
}

TEST(OfflineAudioProcessingRun, AReaderWithoutAWriterIsRefused) {
  OfflineAudioProcessorGainParams params;
  // No writer is adopted, so the pair is incomplete and the run must fail although the processor
  // itself is sound.
  params.AdoptReader(new OfflineMemoryReader({1.0f}, 1));
  EXPECT_EQ(OfflineAudioProcessingRun::Execute(*OfflineAudioProcessorGain::GetInstance(), params, nullptr).code,
            kVostAudioProcFailed);
}

}  // namespace
