// The audio side reads the tree while the interface thread edits it: under the document's
// read lock, taken without waiting, every absolute time it sees is consistent with the
// parent chain it sees, and the child lists it walks are whole.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "VostTreeTestSupport.h"

using namespace vost_test;

namespace {

struct ReaderFindings {
  std::atomic<long> rounds{0};
  long objectsSeen = 0;
  long inconsistencies = 0;
};

// What an output callback may do with the tree: look at every object, its absolute start,
// its length, its gain and its mute state.
void ReadUntilStopped(TVostDoc& doc, const TVostTLC& root, const std::atomic<bool>& stop,
                      ReaderFindings& findings) {
  while (!stop.load(std::memory_order_acquire)) {
    if (doc.TryLockRead() != 0) {
      std::this_thread::yield();
      continue;
    }
    for (long i = 0; i < root.GetChildrenCount(); ++i) {
      const TVostWSObj* track = root.GetChild(i);
      for (long j = 0; j < track->GetChildrenCount(); ++j) {
        const TVostWSObj* clip = track->GetChild(j);
        ++findings.objectsSeen;
        const VostTime expected = track->GetAbsoluteStartTime() + clip->GetStartTime();
        if (clip->GetParent() != track || clip->GetAbsoluteStartTime() != expected ||
            clip->GetDuration() <= 0 || clip->GetAudioGain() < 0.0f)
          ++findings.inconsistencies;
        (void)clip->IsMuted();
      }
    }
    doc.UnlockRead();
    findings.rounds.fetch_add(1, std::memory_order_release);
    std::this_thread::yield();
  }
}

TEST(TVostWSObjThreads, AudioSideReadsAConsistentTreeWhileTheInterfaceEditsIt) {
  TVostDoc doc(kRate);
  TVostTLC root("TopLevelContainer", &doc);
  TVostContainer* tracks[3];
  for (int i = 0; i < 3; ++i) {
    tracks[i] = new TVostContainer("track", &doc);
    tracks[i]->_SetPos(TVostWSObjPos{&root, 0, 1000 * (i + 1), 0});
  }
  AudioLeaf* clips[8];
  for (int i = 0; i < 8; ++i) {
    clips[i] = new AudioLeaf("clip", &doc);
    clips[i]->_SetPos(TVostWSObjPos{tracks[i % 3], 0, 10 * i, 0});
  }

  std::atomic<bool> stop{false};
  ReaderFindings findings;
  std::thread reader(ReadUntilStopped, std::ref(doc), std::cref(root), std::cref(stop),
                     std::ref(findings));
  // Edits go on until the reader has looked at the tree many times while they ran.
  while (findings.rounds.load(std::memory_order_acquire) == 0)
    std::this_thread::yield();
  const long roundsBefore = findings.rounds.load(std::memory_order_acquire);
  for (int round = 0; round < 3000 || findings.rounds.load(std::memory_order_acquire) < roundsBefore + 200;
       ++round) {
    AudioLeaf* clip = clips[round % 8];
    clip->_SetPos(TVostWSObjPos{tracks[(round / 8) % 3], 0, round % 977, 0});
    TVostContainer* track = tracks[round % 3];
    track->_SetPos(TVostWSObjPos{&root, 0, 1000 + round % 313, 0});
    clip->_SetLength(100 + round % 50);
    clip->SetAudioGain(round % 2 == 0 ? 1.0f : 0.0f);
    clip->SetMuted(round % 3 == 0);
    if (round % 100 == 0) {
      clip->SetOuttaHierarchy();
      clip->SetBackInHierarchy(tracks[0]);
    }
  }
  stop.store(true, std::memory_order_release);
  reader.join();

  EXPECT_GE(findings.rounds.load(), roundsBefore + 200);
  EXPECT_GT(findings.objectsSeen, 0);
  EXPECT_EQ(findings.inconsistencies, 0);
}

}  // namespace
