// The compound reader: the right reader per chunk, no writing of external files, short
// reads reported, and only regular files opened.
#include <sys/stat.h>

#include <atomic>
#include <thread>

#include "MEAudioTestSupport.h"
#include "Source/Vost/_ME/MECompoundAudioFile.h"

using namespace me_test;

namespace {

class MECompoundAudioFileTest : public AudioDocTest {};

TEST_F(MECompoundAudioFileTest, ReadsInternalChunksAndReportsShortReadsAsZeros) {
  const MEAudioChunk chunk = WriteChunk(100, 2);
  MECompoundAudioFile file;
  // Closing a reader that was never opened counts as success.
  EXPECT_TRUE(file.Close().IsOK());
  ASSERT_TRUE(file.OpenReadChunk(&fDoc, chunk).IsOK());
  EXPECT_EQ(file.GetOpenMode(), MECompoundAudioFile::kReading);
  EXPECT_EQ(file.GetOpenChunk(), chunk);
  EXPECT_EQ(file.GetNbFrames(), 100);
  // The filler 7 differs from every sample and from zero, so a slot that was not written shows.
  std::vector<float> frames(2 * 10, 7.0f);
  ASSERT_TRUE(file.ReadFloat32ContentToFlatBuffer(frames.data(), 50, 10).IsOK());
  EXPECT_EQ(frames[0], SampleAt(50, 0));
  EXPECT_EQ(frames[1], SampleAt(50, 1));
  std::fill(frames.begin(), frames.end(), 7.0f);
  // Frames 95 to 104 are asked for but the chunk ends at 99. Five stereo frames fill samples 0 to
  // 9, so index 8 is the left sample of frame 99, and samples 10 to 19 must be zeroed.
  EXPECT_FALSE(file.ReadFloat32ContentToFlatBuffer(frames.data(), 95, 10).IsOK());
  EXPECT_EQ(frames[8], SampleAt(99, 0));
  for (size_t i = 10; i < frames.size(); ++i) EXPECT_EQ(frames[i], 0.0f) << i;
  EXPECT_TRUE(file.Close().IsOK());
  // After the close only the local chunk still counts as a reference.
  EXPECT_EQ(fDoc.GetAudioChunkFileManager()->GetRefCount(chunk.GetFileIndex()), 1);
}

TEST_F(MECompoundAudioFileTest, NeverWritesOrHangsOnExternalFiles) {
  MEAudioChunkFileManager* manager = fDoc.GetAudioChunkFileManager();
  const MEAudioChunkFileIndex index = manager->AllocateNewZeroRefMTGAChunkIndex();
  const std::string fifo = fFolder.File("sound.wav");
  // Opening a FIFO for reading normally blocks until a writer appears, so a reader that opened it
  // like a plain file would hang here.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  manager->SetChunkFileExternalSFP(index, fifo.c_str());
  const MEAudioChunk chunk(&fDoc, index, 0, 10);
  MECompoundAudioFile file;
  // Writing to a chunk with an external path is refused, and the reader stays closed.
  EXPECT_EQ(file.OpenSaveNewChunkFile(&fDoc, chunk, 2).code, kVostErrNYI);
  EXPECT_EQ(file.GetOpenMode(), MECompoundAudioFile::kClosed);
  EXPECT_FALSE(file.OpenReadChunk(&fDoc, chunk).IsOK());
  EXPECT_EQ(file.GetOpenMode(), MECompoundAudioFile::kClosed);
  // The refused opens must not keep a reference, which leaves just the local chunk.
  EXPECT_EQ(manager->GetRefCount(index), 1);
}

// Feeders copy chunks (and so count references) under the document's read lock while the
// interface thread grows the table.
TEST_F(MECompoundAudioFileTest, ReferenceCountsStayExactUnderConcurrentCopies) {
  MEAudioChunkFileManager* manager = fDoc.GetAudioChunkFileManager();
  const MEAudioChunk shared(&fDoc, manager->AllocateNewZeroRefMTGAChunkIndex(), 0, 10);
  std::atomic<bool> stop{false};
  std::vector<std::thread> feeders;
  for (int t = 0; t < 3; ++t) {
    feeders.emplace_back([&] {
      while (!stop.load()) {
        fDoc.LockRead();
        MEAudioChunk copy(shared);
        MEAudioChunk other = copy;
        fDoc.UnlockRead();
      }
    });
  }
  for (int i = 0; i < 2000; ++i) manager->AllocateNewZeroRefMTGAChunkIndex();
  stop.store(true);
  for (std::thread& feeder : feeders) feeder.join();
  // All copies are gone once the threads are joined, so a lost or doubled count would leave
  // something other than 1.
  EXPECT_EQ(manager->GetRefCount(shared.GetFileIndex()), 1);
  // One entry for the shared chunk and 2000 from the loop.
  EXPECT_EQ(manager->GetNbChunkFileInfos(), 2001);
}

}  // namespace
