// Audio clips: slicing against absolute times, trims, copies that never share clip data,
// mementos and records, and documents whose chunk files are damaged.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>

#include "MEAudioTestSupport.h"
#include "Source/Vost/Archive/VostMemArchiveHandler.h"
#include "Source/Vost/Archive/ZzArchPtrArray.h"
#include "Source/Vost/TVostContainer.h"
#include "Source/Vost/TVostTLC.h"

using namespace me_test;

namespace {

class MEAudioClipTest : public AudioDocTest {
 protected:
  // A clip of `frames` mono frames at `start` inside a track starting at `trackStart`.
  MEAudioClip* Place(long long frames, VostTime start, VostTime trackStart = 0) {
    // Each call makes its own track, so clips placed by two calls never lie in the same one. The
    // track is put into the document's tree, and the tests use the returned clip without deleting
    // it.
    auto* track = new TVostContainer("Track", &fDoc);
    track->_SetPos({fDoc.GetTLC(), 0, trackStart, 0});
    MEAudioClipData* data = NewData(frames, 1);
    auto* clip = new MEAudioClip(&fDoc, data);
    // The clip now holds its own reference; dropping the creator's leaves it as the only holder.
    data->Release(nullptr);
    clip->_SetPos({track, 0, start, 0});
    return clip;
  }

  std::vector<uint8_t> Save(const VostArchivable* root) {
    std::vector<uint8_t> block(1 << 22);
    VostMemArchiveHandler handler(block.data(), block.size(), true);
    EXPECT_EQ(handler.WriteArchiveWithCPPHead(nullptr, root), kVostArchiveWriteOK) << handler.GetFailureReason();
    block.resize(handler.GetSizeWritten());
    return block;
  }

  // Takes the bytes by value because it appends to them, so a caller can open the same saved
  // document several times. The reason is filled in whether or not a document comes back.
  std::unique_ptr<TVostDoc> Open(std::vector<uint8_t> bytes, std::string* reason) {
    bytes.push_back(0);
    VostMemArchiveHandler handler(bytes.data(), bytes.size(), false);
    handler.SetFolderPath(fFolder.Path());
    auto doc = handler.ReadArchiveWithCPPHeadOf<TVostDoc>(nullptr);
    *reason = handler.GetFailureReason();
    return doc;
  }
};

TEST_F(MEAudioClipTest, CopiesSlicesOfItself) {
  MEAudioClip* clip = Place(1000, 2000, 500);  // absolute 2500 .. 3500
  // The end is exclusive: a slice that starts at 3500, or one that ends at 2500, only touches the
  // clip and gives no copy.
  EXPECT_EQ(clip->GetSliceCopy(3500, 4000, nullptr, nullptr), nullptr);
  EXPECT_EQ(clip->GetSliceCopy(1000, 2500, nullptr, nullptr), nullptr);
  clip->SetStartTrim(0);
  std::unique_ptr<TVostWSObj> whole(clip->GetSliceCopy(kVostEarliestTime, kVostLatestTime, nullptr, nullptr));
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(whole->GetDuration(), 1000);
  EXPECT_EQ(whole->GetStartTime(), 2000);
  EXPECT_NE(static_cast<MEAudioClip*>(whole.get())->GetClipData(), clip->GetClipData());
  // The copy starts where the clip lies within the slice: 2500 - 1500 = 1000. Of the slice only
  // 2500 to 3000 meets the clip, hence 500 frames.
  std::unique_ptr<TVostWSObj> before(clip->GetSliceCopy(1500, 3000, nullptr, nullptr));
  EXPECT_EQ(before->GetStartTime(), 1000);
  EXPECT_EQ(before->GetDuration(), 500);
  EXPECT_EQ(before->GetAbsoluteStartTime(), 2500);
  // This slice begins before the track does. The start is then counted from the track, 2500 - 500
  // = 2000, and not from the slice, which would give 2500.
  std::unique_ptr<TVostWSObj> pastParent(clip->GetSliceCopy(0, 3000, nullptr, nullptr));
  EXPECT_EQ(pastParent->GetStartTime(), 2000);
  // The slice begins inside the clip, so the copy starts at 0 and its first frame is sample 100 of
  // the original.
  std::unique_ptr<TVostWSObj> inside(clip->GetSliceCopy(2600, 2700, nullptr, nullptr));
  EXPECT_EQ(inside->GetStartTime(), 0);
  std::vector<float> frame(1);
  static_cast<MEAudioClip*>(inside.get())->GetClipData()->ReadFloatFramesToFlatBuffer(frame.data(), 0, 1, kMEMainThread);
  EXPECT_EQ(frame[0], SampleAt(100, 0));
}

TEST_F(MEAudioClipTest, DeletesSlicesWithTheHiddenHeadAndMovesAsTheSliceSays) {
  struct Case {
    VostTime from, to;
    bool whole;
    VostTime start, duration, startTrim;
  };
  // The clip: start 2000 in a track at 0, 1000 frames shown after a start trim of 100.
  const Case cases[] = {
      {2000, 3000, true, 2000, 1000, 100},
      {1500, 2500, false, 1500, 500, 0},
      {2200, 2300, false, 2000, 900, 100},
      {1000, 1200, false, 1800, 1000, 100},
      {kVostEarliestTime, 2500, false, 2000, 500, 0},
  };
  for (const Case& c : cases) {
    // A new clip for each case, because the deletion edits it.
    MEAudioClip* clip = Place(1100, 2000);
    clip->SetStartTrim(100);
    EXPECT_EQ(clip->DeleteSlice(c.from, c.to, nullptr), c.whole) << c.from;
    EXPECT_EQ(clip->GetStartTime(), c.start) << c.from;
    EXPECT_EQ(clip->GetDuration(), c.duration) << c.from;
    EXPECT_EQ(clip->GetStartTrim(), c.startTrim) << c.from;
  }
}

TEST_F(MEAudioClipTest, InsertsSlicesAndAnswersWhereTheyEnd) {
  MEAudioClip* clip = Place(1000, 2000);
  MEAudioClip* other = Place(300, 0);
  // Answers the time just after the inserted material, 2100 + 300. The insertion splits the single
  // chunk at frame 100, which makes three: 100, 300 and 900 frames.
  EXPECT_EQ(clip->InsertSlice(2100, other, nullptr), 2400);
  EXPECT_EQ(clip->GetDuration(), 1300);
  EXPECT_EQ(clip->GetClipData()->GetFullList().GetNbChunks(), 3);
}

// Both copies start from the same audio as the clip. Trimming one to 600 frames and cutting the
// other to 900 must not show in the original, nor in each other.
TEST_F(MEAudioClipTest, EditingACopyLeavesTheOriginalAndOtherCopiesAlone) {
  MEAudioClip* clip = Place(1000, 0);
  std::unique_ptr<TVostWSObj> a(clip->GetCopy(nullptr, nullptr));
  std::unique_ptr<TVostWSObj> b(clip->GetCopy(nullptr, nullptr));
  a->SetStartTrim(400);
  b->DeleteSlice(kVostEarliestTime, 100, nullptr);
  EXPECT_EQ(clip->GetDuration(), 1000);
  EXPECT_EQ(clip->GetStartTrim(), 0);
  EXPECT_EQ(a->GetDuration(), 600);
  EXPECT_EQ(b->GetDuration(), 900);
  const MEAudioChunkFileIndex file = clip->GetClipData()->GetFullList().GetChunk(0).GetFileIndex();
  EXPECT_GT(fDoc.GetAudioChunkFileManager()->GetRefCount(file), 0);
}

TEST_F(MEAudioClipTest, MutesThroughItsGainAndContainsAudioBetweenInclusiveEnds) {
  MEAudioClip* clip = Place(1000, 2000);
  // Both ends count here, unlike in slicing: a range that ends at 2000 or starts at 3000 touches
  // the clip and is enough.
  EXPECT_TRUE(clip->ContainsAudioDuring(1990, 2000, false));
  EXPECT_FALSE(clip->ContainsAudioDuring(1990, 1999, false));
  EXPECT_TRUE(clip->ContainsAudioDuring(3000, 3100, false));
  // Undefined times set no limits, so an audible clip is found.
  EXPECT_TRUE(clip->ContainsAudioDuring(kVostUndefinedTime, kVostUndefinedTime, false));
  clip->SetMuted(true);
  EXPECT_EQ(clip->GetAudioGain(), 0.0f);
  EXPECT_FALSE(clip->ContainsAudioDuring(1990, 2000, false));
  // The last argument makes a muted clip count too.
  EXPECT_TRUE(clip->ContainsAudioDuring(1990, 2000, true));
  clip->SetMuted(false);
  EXPECT_EQ(clip->GetAudioGain(), 1.0f);
}

// The memento is taken at 1000 frames, and the document is saved after a deletion has left 500.
// The clip read back must therefore show 500 at first and 1000 once the memento read with it is
// applied.
TEST_F(MEAudioClipTest, MementosRestoreTheClipDataAcrossAnArchive) {
  MEAudioClip* clip = Place(1000, 2000);
  std::unique_ptr<TVostWSObjMemento> memento(clip->GetMemento());
  clip->DeleteSlice(2100, 2600, nullptr);
  ASSERT_EQ(clip->GetDuration(), 500);
  // As in a document's archive: the document first, then the memento that refers into it.
  ZzArchPtrArray pair;
  pair.AddItem(&fDoc);
  pair.AddItem(memento.get());
  std::vector<uint8_t> bytes = Save(&pair);
  bytes.push_back(0);
  VostMemArchiveHandler reader(bytes.data(), bytes.size(), false);
  reader.SetFolderPath(fFolder.Path());
  std::unique_ptr<ZzArchPtrArray> read = reader.ReadArchiveWithCPPHeadOf<ZzArchPtrArray>(nullptr);
  ASSERT_NE(read, nullptr) << reader.GetFailureReason();
  // The test takes over both objects. The array does not delete its items, as `pair` shows by
  // holding the fixture's own document.
  std::unique_ptr<TVostDoc> doc(dynamic_cast<TVostDoc*>((*read)[0]));
  // Declared after the document, so it is destroyed before the document it refers into.
  std::unique_ptr<MEAudioClipMemento> readMemento(dynamic_cast<MEAudioClipMemento*>((*read)[1]));
  ASSERT_NE(doc, nullptr);
  ASSERT_NE(readMemento, nullptr);
  auto* readClip = dynamic_cast<MEAudioClip*>(doc->GetTLC()->GetChild(0)->GetChild(0));
  ASSERT_NE(readClip, nullptr);
  EXPECT_EQ(readClip->GetDuration(), 500);
  readClip->SetMemento(readMemento.get());
  EXPECT_EQ(readClip->GetDuration(), 1000);
  EXPECT_EQ(readClip->GetStartTime(), 2000);
  clip->SetMemento(memento.get());
  EXPECT_EQ(clip->GetDuration(), 1000);
}

TEST_F(MEAudioClipTest, TwoClipsSharingDataWriteOneRecordAndReadBackShared) {
  MEAudioClipData* data = NewData(1000, 2);
  auto* track = new TVostContainer("Track", &fDoc);
  track->_SetPos({fDoc.GetTLC(), 0, 0, 0});
  auto* first = new MEAudioClip(&fDoc, data);
  auto* second = new MEAudioClip(&fDoc, data);
  data->Release(nullptr);
  first->_SetPos({track, 0, 0, 0});
  second->_SetPos({track, 0, 5000, 0});
  const std::vector<uint8_t> bytes = Save(&fDoc);
  // The tag 1974 followed by the class number 1030, four bytes each with the highest first. This
  // opens the clip data record, and a mere reference to that record does not contain it.
  const std::vector<uint8_t> dataClassID = {0, 0, 0x07, 0xB6, 0, 0, 0x04, 0x06};
  size_t records = 0;
  for (size_t i = 0; i + dataClassID.size() <= bytes.size(); ++i)
    records += std::equal(dataClassID.begin(), dataClassID.end(), bytes.begin() + static_cast<long>(i));
  EXPECT_EQ(records, 1u);
  std::string reason;
  auto doc = Open(bytes, &reason);
  ASSERT_NE(doc, nullptr) << reason;
  EXPECT_TRUE(doc->GetOpenProblems().empty());
  TVostWSObj* readTrack = doc->GetTLC()->GetChild(0);
  auto* a = dynamic_cast<MEAudioClip*>(readTrack->GetChild(0));
  auto* b = dynamic_cast<MEAudioClip*>(readTrack->GetChild(1));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->GetClipData(), b->GetClipData());
  // Exactly the two clips: reading leaves no extra reference behind.
  EXPECT_EQ(a->GetClipData()->GetRefCount(), 2u);
  EXPECT_EQ(doc->GetAudioChunkFileManager()->GetRefCount(0), fDoc.GetAudioChunkFileManager()->GetRefCount(0));
  // The overview is not part of the archive and is made again from the chunk files here. 1000
  // frames give 4 bins.
  doc->RecreateNonArchivedCachedData(nullptr);
  EXPECT_EQ(a->GetClipData()->GetMainPreviewNbBins(), 4);
  EXPECT_EQ(a->GetDuration(), 1000);
}

// Counts the clip-data-changed notifications of a document, per clip.
class AudioDataChangeCounter : public ZzListener {
 public:
  void NotificationReceived(ZzBroadcaster*, unsigned long code, void* param) override {
    // Counts by the notification's parameter, which is the clip concerned.
    if (code == kVostNotifyAudioDataChanged) ++fTold[param];
  }
  std::map<void*, int> fTold;
};

// After opening, every clip data gets its overview once, however many clips share it: each
// clip is told of it once, not once per clip of its data.
TEST_F(MEAudioClipTest, ClipsSharingDataAfterOpeningMakeItsOverviewOnceAndEachIsToldOnce) {
  MEAudioClipData* shared = NewData(1000, 2);
  MEAudioClipData* own = NewData(700, 1);
  for (int i = 0; i < 6; ++i) {
    auto* clip = new MEAudioClip(&fDoc, shared);
    clip->_SetPos({fDoc.GetTLC(), 0, 2000 * i, 0});
  }
  auto* alone = new MEAudioClip(&fDoc, own);
  alone->_SetPos({fDoc.GetTLC(), 0, 50000, 0});
  shared->Release(nullptr);
  own->Release(nullptr);
  std::string reason;
  auto doc = Open(Save(&fDoc), &reason);
  ASSERT_NE(doc, nullptr) << reason;
  AudioDataChangeCounter counter;
  // Subscribed only after opening, so that the counts cover the making of the overviews alone.
  doc->GetBroadcaster()->Subscribe(&counter);
  doc->RecreateNonArchivedCachedData(nullptr);
  // The counter is destroyed before the document, so it must not stay subscribed.
  doc->GetBroadcaster()->Unsubscribe(&counter);
  ASSERT_EQ(doc->GetTLC()->GetChildrenCount(), 7);
  for (long i = 0; i < 7; ++i) {
    auto* clip = dynamic_cast<MEAudioClip*>(doc->GetTLC()->GetChild(i));
    ASSERT_NE(clip, nullptr);
    // Looking up a clip that was never told adds it with a count of 0, which fails here.
    EXPECT_EQ(counter.fTold[clip], 1) << "clip " << i;
    const MEAudioClipData* data = clip->GetClipData();
    const MEAudioClipData* saved = i < 6 ? shared : own;
    ASSERT_NE(data->GetMainPreview(), nullptr) << "clip " << i;
    ASSERT_EQ(data->GetMainPreviewNbBins(), saved->GetMainPreviewNbBins()) << "clip " << i;
    // One point for each bin and channel: 4 bins in stereo give 8, and the 700 mono frames give 3.
    const long points = data->GetMainPreviewNbBins() * (data->GetNbChannels() == 2 ? 2 : 1);
    for (long p = 0; p < points; ++p) {
      EXPECT_EQ(data->GetMainPreview()[p].max, saved->GetMainPreview()[p].max) << "clip " << i << " point " << p;
      EXPECT_EQ(data->GetMainPreview()[p].min, saved->GetMainPreview()[p].min) << "clip " << i << " point " << p;
    }
  }
  // The seven clips account for all the entries, so nothing else was announced.
  EXPECT_EQ(counter.fTold.size(), 7u);
}

TEST_F(MEAudioClipTest, ADocumentWithADamagedChunkFileOpensWithThatClipSilent) {
  Place(1000, 0);
  // Saved once while the chunk file is whole; each pass then opens these same bytes with the file
  // damaged in another way.
  const std::vector<uint8_t> bytes = Save(&fDoc);
  const std::string path = fDoc.GetChunkFilePath(0);
  for (int damage = 0; damage < 3; ++damage) {
    std::remove(path.c_str());
    if (damage == 1) {
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    }
    // Writes a proper chunk file of 10 frames as the next index and moves it over the first, so
    // the format is right but 990 frames are missing.
    if (damage == 2) WriteChunk(10, 1);
    if (damage == 2) std::rename(fDoc.GetChunkFilePath(1).c_str(), path.c_str());
    std::string reason;
    auto doc = Open(bytes, &reason);
    ASSERT_NE(doc, nullptr) << reason;
    // The document still opens, and reports one problem that names the file.
    ASSERT_EQ(doc->GetOpenProblems().size(), 1u) << damage;
    EXPECT_NE(doc->GetOpenProblems()[0].find(path), std::string::npos);
    doc->RecreateNonArchivedCachedData(nullptr);
    auto* clip = dynamic_cast<MEAudioClip*>(doc->GetTLC()->GetChild(0)->GetChild(0));
    ASSERT_NE(clip, nullptr);
    std::vector<float> frames(1000, 7.0f);
    clip->GetClipData()->ReadFloatFramesToFlatBuffer(frames.data(), 0, 1000, kMEMainThread);
    // Starts at 10 because the short file may supply its first 10 frames; from there on all three
    // kinds of damage must read as silence.
    for (long long f = 10; f < 1000; ++f) ASSERT_EQ(frames[static_cast<size_t>(f)], 0.0f) << damage;
  }
}

}  // namespace

namespace {

// The fuzzer's seeds are whole documents of each layout, so that it starts from reads that
// go all the way through, and the hostile documents found by fuzzing ("refused-…"), which
// are refused.
TEST(DocumentSeeds, EverySeedReadsAsADocumentOrIsRefusedAsNamed) {
  // This test has no fixture, so it registers the document classes itself before the first read.
  VostRegisterDocumentModelClasses();
  const std::string folder = std::string(STROVANE_SOURCE_DIR) + "/tests/fuzz/corpus/DocumentReader";
  int seeds = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    bytes.push_back(0);
    VostMemArchiveHandler handler(bytes.data(), bytes.size(), false);
    std::unique_ptr<TVostDoc> doc = handler.ReadArchiveWithCPPHeadOf<TVostDoc>(nullptr);
    if (entry.path().filename().string().starts_with("refused-"))
      EXPECT_EQ(doc, nullptr) << entry.path();
    else
      EXPECT_NE(doc, nullptr) << entry.path() << ": " << handler.GetFailureReason();
    ++seeds;
  }
  // An empty folder would otherwise pass without a single seed having been read.
  EXPECT_GT(seeds, 0);
}

}  // namespace
