// The locators set from the selection or the whole document, written in one write-lock
// hold so that the audio thread never loops over a half-set pair.

#include "Source/MI/Model/MILocators.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "MIModelTestSupport.h"
#include "Source/MI/Model/MIPlayerPort.h"
#include "Source/MI/Model/MIWSSelection.h"

using namespace mi_test;

namespace {

// Checks that each locator is written inside a write-lock hold and counts the holds.
class LockCheckingPlayer : public MIPlayerPort {
public:
  bool isPlaying() const override { return false; }
  bool isLooping() const override { return false; }
  VostTime playPos() const override { return 0; }
  VostTime leftLocator() const override { return fLeft; }
  VostTime rightLocator() const override { return fRight; }
  void lockRead() override { ++fReadHolds; }
  void unlockRead() override {}
  void lockWrite() override {
    ++fWriteHolds;
    fWriting = true;
  }
  void unlockWrite() override { fWriting = false; }
  void setLeftLocator(VostTime t) override {
    EXPECT_TRUE(fWriting);
    fLeft = t;
    fLeftHold = fWriteHolds;
  }
  void setRightLocator(VostTime t) override {
    EXPECT_TRUE(fWriting);
    fRight = t;
    fRightHold = fWriteHolds;
  }
  void play() override {}
  void stop() override {}
  void toggleLoop() override {}
  void seek(VostTime) override {}
  void seekToStart() override {}
  void seekToEnd() override {}
  void preroll(VostTime) override {}
  int32_t audioFrameRate() const override { return 48000; }
  int32_t movieTimeScale() const override { return 600; }
  int32_t movieFrameDuration() const override { return 24; }

  VostTime fLeft = -1;
  VostTime fRight = -1;
  int fWriteHolds = 0;
  int fReadHolds = 0;
  int fLeftHold = 0;
  int fRightHold = 0;
  bool fWriting = false;
};

class MILocatorsTest : public ModelTree {
protected:
  VostObjCPtr<MIWSSelection> fSelection = VostObjCPtr<MIWSSelection>::Adopt(new MIWSSelection);
};

TEST_F(MILocatorsTest, NothingSelectedTakesTheWholeDocument) {
  EXPECT_EQ(MILocatorsFromSelection(fSelection.get(), fRoot->WSObject()),
            (MILocatorRange{0, fRoot->WSObject()->GetDuration()}));

  AddClip("late", fRoot.get(), 2000, 0, 2000);
  MIObject* group = AddGroup("early", fRoot.get(), 500, 100, 1000);
  // Objects inside a container lie within it and change nothing.
  AddClip("inner", group, 100, 0, 200);
  EXPECT_EQ(MILocatorsFromSelection(fSelection.get(), fRoot->WSObject()), (MILocatorRange{500, 4000}));
  EXPECT_EQ(MILocatorsFromSelection(nullptr, fRoot->WSObject()), (MILocatorRange{500, 4000}));
}

TEST_F(MILocatorsTest, SelectedObjectsAndSlicesGiveTheirOwnSpan) {
  MIObject* a = AddClip("a", fRoot.get(), 1000, 0, 4000);
  MIObject* b = AddClip("b", fRoot.get(), 3000, 100, 6000);
  AddClip("unselected", fRoot.get(), 0, 200, 20000);
  MIObject* group = AddGroup("group", fRoot.get(), 50000, 300, 1000);
  MIObject* inner = AddClip("inner", group, 100, 0, 100);

  fSelection->addObject(a, fView.viewId());
  fSelection->addObject(b, fView.viewId());
  EXPECT_EQ(MILocatorsFromSelection(fSelection.get(), fRoot->WSObject()), (MILocatorRange{1000, 9000}));

  // An object inside a container counts at its absolute place.
  fSelection->clear();
  fSelection->addObject(inner, fView.viewId());
  EXPECT_EQ(MILocatorsFromSelection(fSelection.get(), fRoot->WSObject()), (MILocatorRange{50100, 50200}));

  fSelection->setTimeSliceType();
  fSelection->addObject(a, fView.viewId());
  fSelection->setStartTime(44100);
  fSelection->setEndxTime(88200);
  EXPECT_EQ(MILocatorsFromSelection(fSelection.get(), fRoot->WSObject()), (MILocatorRange{44100, 88200}));
}

TEST(MILocatorWrites, BothLocatorsInOneWriteLockHold) {
  LockCheckingPlayer player;
  MISetLocators(player, {500, 4000});
  EXPECT_EQ(player.fWriteHolds, 1);
  EXPECT_EQ(player.fLeftHold, 1);
  EXPECT_EQ(player.fRightHold, 1);
  EXPECT_FALSE(player.fWriting);
  EXPECT_EQ(MIReadLocators(player), (MILocatorRange{500, 4000}));
  EXPECT_EQ(player.fReadHolds, 1);
}

// A reader under the document's read lock, as a block of the audio thread reads the loop,
// never sees the left locator of one pair beside the right locator of the other.
TEST_F(MILocatorsTest, TheEngineNeverShowsAHalfSetPair) {
  MIEnginePlayer player(&fDoc);
  ASSERT_NE(player.player(), nullptr);
  MISetLocators(player, {0, 1000});
  std::atomic<bool> done{false};
  std::atomic<long> torn{0};
  std::atomic<long> reads{0};
  std::thread reader([&] {
    while (!done.load()) {
      fDoc.LockRead();
      const VostTime left = player.leftLocator();
      const VostTime right = player.rightLocator();
      fDoc.UnlockRead();
      if (left > right)
        ++torn;
      ++reads;
    }
  });
  for (int i = 0; i < 2000; ++i) {
    MISetLocators(player, {5000, 6000});
    MISetLocators(player, {0, 1000});
  }
  while (reads.load() < 100)
    std::this_thread::yield();
  done = true;
  reader.join();
  EXPECT_EQ(torn.load(), 0);
  EXPECT_EQ(MIReadLocators(player), (MILocatorRange{0, 1000}));
}

}  // namespace
