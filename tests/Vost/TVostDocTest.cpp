// The document root: its record at every version, plug-in numbering, time conversion, the
// audio solo, and the media references with the clean-up of the project folder.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/VostDataFileRef.h"
#include "Source/Vost/TVostMediaEngine.h"
#include "Source/Vost/_ME/MEApplicationServices.h"
#include "Source/Vost/_ME/MEAudioChunkFileManager.h"
#include "Source/Vost/_ME/MEMTGAAudioFile.h"
#include "VostTreeTestSupport.h"
#include "support/TestFolder.h"
#include "support/PackageFolderAt.h"
#include "Zz/ZzString.h"

using namespace vost_test;

namespace {

constexpr uint32_t kDocClassID = 1025;
constexpr uint32_t kMovieClassID = 1038;
constexpr uint32_t kRefClassID = 1040;

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::unique_ptr<TVostDoc> ReadDoc(std::vector<uint8_t> bytes, const std::string& folder, std::string* reason) {
  bytes.push_back(0);
  VostMemArchiveHandler handler(bytes.data(), bytes.size(), false);
  handler.SetFolderPath(folder);
  std::unique_ptr<TVostDoc> doc = handler.ReadArchiveWithCPPHeadOf<TVostDoc>(nullptr);
  *reason = handler.GetFailureReason();
  return doc;
}

class TVostDocTest : public EngineFixture {
 protected:
  std::unique_ptr<TVostDoc> SaveAndRead(const TVostDoc& doc) {
    std::string reason;
    const std::vector<uint8_t> bytes = WriteRoot(&doc, &reason);
    EXPECT_FALSE(bytes.empty()) << reason;
    auto read = ReadDoc(bytes, fFolder.Path(), &reason);
    EXPECT_NE(read, nullptr) << reason;
    return read;
  }

  TestFolder fFolder{"vostdoc"};
};

TEST_F(TVostDocTest, NumbersPluginInstancesPerMakerAndNameAcrossASave) {
  TVostDoc doc(fFolder.Path().c_str(), false, 0);
  quex_test::TestPluginClass other("Another Maker", "Test Gain", {{"Gain", 0.0f, 2.0f, 0.75f}});
  EXPECT_EQ(doc.GetAndIncrNextIndexForAudioPluginClass(&fPluginClass), 1u);
  EXPECT_EQ(doc.GetAndIncrNextIndexForAudioPluginClass(&fPluginClass), 2u);
  EXPECT_EQ(doc.GetAndIncrNextIndexForAudioPluginClass(&other), 1u);
  auto read = SaveAndRead(doc);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->GetAndIncrNextIndexForAudioPluginClass(&fPluginClass), 3u);
  EXPECT_EQ(read->GetAndIncrNextIndexForAudioPluginClass(&other), 2u);
}

TEST_F(TVostDocTest, ConvertsTimesInSixtyFourBitsRoundingHalfAwayFromZero) {
  TVostDoc doc(44100);
  doc.SetVideoFrameTiming(600, 20);
  EXPECT_EQ(doc.TimeValueFromVostTime(44100), 600);
  EXPECT_EQ(doc.TimeValueFromVostTime(22491), 300);
  EXPECT_EQ(doc.TimeValueFromVostTime(-22491), -300);
  const VostTime tenHours = 44100LL * 36000 * 2;  // beyond 2^31 frames
  EXPECT_EQ(doc.TimeValueFromVostTime(tenHours), 600LL * 36000 * 2);
  EXPECT_EQ(doc.VostTimeFromTimeValue(600LL * 36000 * 2), tenHours);
  VostTime onFrame = 44100 * 20 / 600 * 3;
  EXPECT_EQ(doc.RoundVostTimeToNearestVideoFrame(onFrame), 4410);
  VostTime near = 4410 + 800;
  EXPECT_EQ(doc.RoundVostTimeToNearestVideoFrame(near), 4410 + 1470);
}

TEST_F(TVostDocTest, AnAudioSoloSilencesEverythingOffItsPath) {
  TVostDoc doc(kRate);
  TVostTLC* root = doc.GetTLC();
  auto* track = new TVostContainer("Track", &doc);
  auto* group = new TVostContainer("Group", &doc);
  auto* sibling = new TVostContainer("Sibling", &doc);
  auto* solo = new TVostContainer("Solo", &doc);
  auto* otherTrack = new TVostContainer("Other", &doc);
  track->_SetPos({root, 0, 0, 0});
  otherTrack->_SetPos({root, 0, 0, 1});
  group->_SetPos({track, 0, 0, 0});
  sibling->_SetPos({group, 0, 0, 0});
  solo->_SetPos({group, 0, 0, 1});
  otherTrack->SetMuted(true);
  doc.SetAudioSoloObject(solo);
  EXPECT_EQ(root->GetAudioGain(), 1.0f);
  EXPECT_EQ(track->GetAudioGain(), 1.0f);
  EXPECT_EQ(group->GetAudioGain(), 1.0f);
  EXPECT_EQ(solo->GetAudioGain(), 1.0f);
  EXPECT_EQ(sibling->GetAudioGain(), 0.0f);
  EXPECT_EQ(otherTrack->GetAudioGain(), 0.0f);
  auto read = SaveAndRead(doc);
  ASSERT_NE(read, nullptr);
  ASSERT_NE(read->GetAudioSoloObject(), nullptr);
  EXPECT_STREQ(read->GetAudioSoloObject()->GetName(), "Solo");
  EXPECT_EQ(read->GetTLC()->FindChildRecursiveByName("Sibling")->GetAudioGain(), 0.0f);
  doc.SetAudioSoloObject(nullptr);
  EXPECT_EQ(sibling->GetAudioGain(), 1.0f);
  EXPECT_EQ(otherTrack->GetAudioGain(), 0.0f);
}

TEST_F(TVostDocTest, NeverReusesAMovieFileIndexThatIsStillListed) {
  TVostDoc doc(fFolder.Path().c_str(), false, 0);
  VostDataFileRef* refs[3];
  for (uint32_t i = 0; i < 3; ++i) {
    refs[i] = doc.GetNewVideoDataFileRef(nullptr, nullptr);
    EXPECT_EQ(refs[i]->GetFileIndex(), i);
  }
  doc.RemoveVideoDataFileRef(refs[1]);
  delete refs[1];
  EXPECT_EQ(doc.GetNextMovieFileIndex(), 3u);
  doc.RemoveVideoDataFileRef(refs[2]);
  delete refs[2];
  EXPECT_EQ(doc.GetNextMovieFileIndex(), 2u);
  bool isNew = true;
  VostDataFileRef* source = doc.GetNewVideoDataFileRef("/media/a.mov", &isNew);
  EXPECT_TRUE(isNew);
  EXPECT_EQ(doc.GetNewVideoDataFileRef("/media/a.mov", &isNew), source);
  EXPECT_FALSE(isNew);
}

TEST_F(TVostDocTest, DeleteUnusedFilesReplacesOnlyTheProjectsOwnUnusedFiles) {
  TestFolder outside("outside");
  TVostDoc doc(fFolder.Path().c_str(), false, 0);
  VostDataFileRef* used = doc.GetNewVideoDataFileRef(nullptr, nullptr);
  used->AddRef();
  VostDataFileRef* unused = doc.GetNewVideoDataFileRef(nullptr, nullptr);
  VostDataFileRef* external = doc.GetNewVideoDataFileRef(outside.File("clip.mov").c_str(), nullptr);
  external->SetReferenceToExternalFile();
  external->AddRef();
  const std::string usedPath = used->GetFilePath(), unusedPath = unused->GetFilePath();
  Write(usedPath, "movie 0");
  Write(unusedPath, "movie 1");
  Write(outside.File("clip.mov"), "theirs");
  // A take this process made and let go of (its reference taken out of the list) is a
  // leftover; a file under a number it never gave out was written by another session.
  VostDataFileRef* dropped = doc.GetNewVideoDataFileRef(nullptr, nullptr);
  const std::string leftover = dropped->GetFilePath();
  Write(leftover, "movie 3");
  doc.RemoveVideoDataFileRef(dropped);
  delete dropped;
  const std::string notOurs = VostVideoDataFileRef::GetFilePathForIndex(&doc, 4);
  const std::string beyondGap = VostVideoDataFileRef::GetFilePathForIndex(&doc, 6);
  Write(notOurs, "movie 4");
  Write(beyondGap, "movie 6");
  doc.DeleteUnusedFiles();
  EXPECT_EQ(Contents(usedPath), "movie 0");
  EXPECT_EQ(Contents(unusedPath), unusedPath);
  EXPECT_EQ(Contents(leftover), leftover);
  EXPECT_EQ(Contents(notOurs), "movie 4");
  EXPECT_EQ(Contents(beyondGap), "movie 6");
  EXPECT_EQ(Contents(outside.File("clip.mov")), "theirs");
  EXPECT_EQ(doc.GetDataFileRef(1), nullptr);
  EXPECT_EQ(doc.GetDataFileRef(0), used);
  EXPECT_EQ(external->GetFilePath(), outside.File("clip.mov"));
  external->UpdateForSelfContainedProject();
  EXPECT_EQ(external->GetFilePath(), fFolder.File("MovieFile_2.mov"));
}

// A new reference's own file is made new: numbers whose file is there, of any kind, are
// passed over. The clean-up of leftovers beyond the next index leaves every file a reference
// points at, however its path is spelt, and goes on past it up to the first missing number.
TEST_F(TVostDocTest, NewReferencesAndTheLeftoverCleanUpLeaveFilesThatAreThere) {
  TVostDoc doc(fFolder.Path().c_str(), false, 0);
  Write(VostVideoDataFileRef::GetFilePathForIndex(&doc, 0), "somebody's movie");
  ASSERT_EQ(::symlink("/nowhere", VostVideoDataFileRef::GetFilePathForIndex(&doc, 1).c_str()), 0);
  VostDataFileRef* fresh = doc.GetNewVideoDataFileRef(nullptr, nullptr);
  EXPECT_EQ(fresh->GetFileIndex(), 2u);
  EXPECT_EQ(doc.GetNextMovieFileIndex(), 3u);
  fresh->AddRef();

  // A file used in place that lies in the project under a movie file's name beyond the
  // next index, as a take imported by reference does.
  const std::string take = VostVideoDataFileRef::GetFilePathForIndex(&doc, 4);
  const std::string spelt = fFolder.Path() + "/./" + std::filesystem::path(take).filename().string();
  VostDataFileRef* external = doc.GetNewVideoDataFileRef(spelt.c_str(), nullptr);
  external->SetReferenceToExternalFile();
  external->AddRef();
  ASSERT_EQ(doc.GetNextMovieFileIndex(), 4u);
  Write(take, "the take");
  // A take of this process beyond it, let go of: the next new reference passes over the
  // file used in place.
  VostDataFileRef* dropped = doc.GetNewVideoDataFileRef(nullptr, nullptr);
  ASSERT_EQ(dropped->GetFileIndex(), 5u);
  const std::string leftover = dropped->GetFilePath();
  doc.RemoveVideoDataFileRef(dropped);
  delete dropped;
  Write(leftover, "left over");
  EXPECT_TRUE(doc.IsFileReferenced(take));
  EXPECT_FALSE(doc.IsFileReferenced(take, external));
  EXPECT_FALSE(doc.IsFileReferenced(leftover));
  doc.DeleteUnusedFiles();
  EXPECT_EQ(Contents(take), "the take");
  EXPECT_EQ(Contents(leftover), leftover);
  EXPECT_EQ(Contents(VostVideoDataFileRef::GetFilePathForIndex(&doc, 0)), "somebody's movie");
  // The next new reference passes over both.
  EXPECT_EQ(doc.GetNewVideoDataFileRef(nullptr, nullptr)->GetFileIndex(), 6u);
}

// An unused reference's own file stays while a reference in use points at it, however its
// path is spelt (a take recorded into the project and used in place); an unused reference
// pointing at it keeps nothing, whichever of the two is listed first.
TEST_F(TVostDocTest, AnUnusedReferencesFileStaysWhileAReferenceInUsePointsAtIt) {
  for (const bool otherInUse : {true, false}) {
    for (const bool otherFirst : {true, false}) {
      SCOPED_TRACE(std::string(otherInUse ? "in use" : "unused") + (otherFirst ? ", listed first" : ", listed last"));
      TestFolder project("unused-ref");
      TVostDoc doc(project.Path().c_str(), false, 0);
      const std::string take = VostVideoDataFileRef::GetFilePathForIndex(&doc, otherFirst ? 1 : 0);
      const std::string spelt = project.Path() + "/./" + std::filesystem::path(take).filename().string();
      VostDataFileRef* other = nullptr;
      VostDataFileRef* owned = nullptr;
      for (int i = 0; i < 2; ++i) {
        if ((i == 0) == otherFirst) {
          other = doc.GetNewVideoDataFileRef(spelt.c_str(), nullptr);
          other->SetReferenceToExternalFile();
        } else {
          owned = doc.GetNewVideoDataFileRef(nullptr, nullptr);
        }
      }
      ASSERT_EQ(owned->GetFilePath(), take);
      Write(take, "the take");
      if (otherInUse)
        other->AddRef();
      doc.DeleteUnusedFiles();
      EXPECT_EQ(Contents(take), otherInUse ? "the take" : take);
    }
  }
}

// ---- records ----

// A reference record at a version: index 7, no high-resolution source, the document (id 0).
void RefRecord(Bytes& b, int32_t id, unsigned long version, bool owned, const char* source, bool external) {
  b.Object(kRefClassID, id).UInt32(7).UInt32(0).Null().Ref(0);
  if (version < 0x10030) return;
  b.Bool(owned);
  if (source == nullptr) {
    b.UInt32(0);
  } else {
    const std::string s(source);
    b.UInt32(static_cast<uint32_t>(s.size() + 1)).Raw(s.c_str(), s.size() + 1);
  }
  if (version >= 0x10033) b.Bool(external);
}

// A working movie that holds nothing (codec type 0, no original track, splits, chunks,
// hierarchies or text tracks): the document lays it out anew when it is read.
void EmptyMovieRecord(Bytes& b, int32_t id, unsigned long version) {
  b.Object(kMovieClassID, id).Ref(0).SInt32(0).SInt32(0).Null().SInt32(0).SInt32(0).SInt32(0).SInt32(0);
  if (version >= 0x10021) b.SInt32(0);
  if (version >= 0x1002F) b.SInt32(0);
}

// A hand-built document: a chunk table of two internal entries, the working movie (codec
// type 0, holding nothing), no player or mixer, no solos, an empty top-level container, next
// movie index 8, stored value 5, one numbering key, and the given references.
std::vector<uint8_t> DocumentFixture(unsigned long version, const std::function<void(Bytes&)>& refs,
                                     long refCount, int32_t oldTableCount = 2) {
  Bytes b;
  b.UInt32(0x564B515A).UInt32(0x00010000).UInt32(kDivirizArchiveSig).UInt32(static_cast<uint32_t>(version));
  b.Object(kDocClassID, 0);
  if (version <= 0x10030) {
    b.SInt32(oldTableCount);
  } else {
    b.SInt32(2);
    for (int i = 0; i < 2; ++i) {
      b.SInt32(1);
      if (version >= 0x10035) b.SInt32(0);
      b.SInt32(0).SInt32(1);
    }
  }
  EmptyMovieRecord(b, 1, version);
  b.Null().Null().Null().Null();
  b.Object(kTLCClassID, 2).Name("TopLevelContainer").Bool(false).Object(kArrayClassID, 3).SInt32(0).Null();
  b.SInt32(0).Time(0).SInt32(0).Ref(0).Time(1000).SInt32(0).UInt32(0).UInt32(0).SInt32(0).SInt32(1);
  b.Null().Bool(false).SInt32(0).Time(0).Time(0);
  if (version <= 0x10030) b.UInt32(99);
  b.UInt32(8).UInt32(5);
  std::vector<char> key(128, '\0');
  std::memcpy(key.data(), "Tolvarine Systems, Inc.:Test Gain", 33);
  b.SInt32(1).Raw(key.data(), key.size()).UInt32(4);
  b.SInt32(0);
  b.SInt32(static_cast<int32_t>(refCount));
  refs(b);
  b.SInt32(0);
  return b.Get();
}

TEST_F(TVostDocTest, ReadsHandBuiltDocumentsOfEveryLayout) {
  struct Case {
    unsigned long version;
    const char* source;
    bool external;
  };
  // From 0x10030 to 0x10032 no external flag is stored: a source path alone makes a
  // reference external, and one read without it stays the project's own file.
  const char* elsewhere = "/elsewhere/a.mov";
  for (const Case& c : {Case{0x1002E, elsewhere, false}, Case{0x10030, elsewhere, true}, Case{0x10031, elsewhere, true},
                        Case{0x10032, elsewhere, true}, Case{0x10030, nullptr, false}, Case{0x10031, nullptr, false},
                        Case{0x10032, nullptr, false}, Case{0x10034, elsewhere, true}, Case{0x10035, elsewhere, true}}) {
    SCOPED_TRACE(c.source != nullptr ? c.source : "no source path");
    const auto refs = [&](Bytes& b) { RefRecord(b, 4, c.version, true, c.source, true); };
    std::string reason;
    auto doc = ReadDoc(DocumentFixture(c.version, refs, 1), fFolder.Path(), &reason);
    ASSERT_NE(doc, nullptr) << std::hex << c.version << ": " << reason;
    EXPECT_EQ(doc->GetAudioChunkFileManager()->GetNbChunkFileInfos(), 2);
    EXPECT_TRUE(doc->GetAudioChunkFileManager()->IsChunkFileMTGA(1));
    EXPECT_EQ(doc->GetNextMovieFileIndex(), 8u);
    EXPECT_EQ(doc->GetStoredValue(), 5u);
    EXPECT_EQ(doc->GetAndIncrNextIndexForAudioPluginClass(&fPluginClass), 4u);
    ASSERT_EQ(doc->GetDataFileRefCount(), 1);
    const VostDataFileRef* ref = doc->GetDataFileRef(0);
    EXPECT_EQ(ref->GetFileIndex(), 7u);
    EXPECT_EQ(ref->GetRefCount(), 0u);
    EXPECT_EQ(ref->IsReferenceToExternalFile(), c.external) << std::hex << c.version;
    // Owned and external together: external, never owned.
    EXPECT_EQ(ref->IsOwned(), !c.external) << std::hex << c.version;
    EXPECT_EQ(ref->GetFilePath(), c.external ? std::string(c.source) : VostVideoDataFileRef::GetFilePathForIndex(doc.get(), 7))
        << std::hex << c.version;
    EXPECT_TRUE(doc->GetOpenProblems().empty());
  }
}

// An old document's table is only a count of its files: in a package every one gets its
// entry once the document is read; without a folder none is made before a chunk names it,
// so that a damaged count builds nothing before the read fails. Counts past any package's
// are refused.
TEST_F(TVostDocTest, AnOldTableCountMakesEntriesOnlyForAPackageOrAChunk) {
  const auto noRefs = [](Bytes&) {};
  std::string reason;
  auto inPackage = ReadDoc(DocumentFixture(0x1002E, noRefs, 0, 5000), fFolder.Path(), &reason);
  ASSERT_NE(inPackage, nullptr) << reason;
  EXPECT_EQ(inPackage->GetAudioChunkFileManager()->GetNbChunkFileInfos(), 5000);
  auto alone = ReadDoc(DocumentFixture(0x1002E, noRefs, 0, 5000), "", &reason);
  ASSERT_NE(alone, nullptr) << reason;
  EXPECT_EQ(alone->GetAudioChunkFileManager()->GetNbChunkFileInfos(), 0);
  EXPECT_EQ(ReadDoc(DocumentFixture(0x1002E, noRefs, 0, 1'000'001), "", &reason), nullptr);
  EXPECT_NE(reason.find("old chunk file count"), std::string::npos) << reason;
}

TEST_F(TVostDocTest, ACraftedOwnedExternalReferenceNeverDeletesItsFile) {
  TestFolder outside("outside");
  const std::string precious = outside.File("precious.mov");
  Write(precious, "theirs");
  const auto refs = [&](Bytes& b) { RefRecord(b, 4, 0x10035, true, precious.c_str(), true); };
  std::string reason;
  auto doc = ReadDoc(DocumentFixture(0x10035, refs, 1), fFolder.Path(), &reason);
  ASSERT_NE(doc, nullptr) << reason;
  doc->DeleteUnusedFiles();
  EXPECT_EQ(Contents(precious), "theirs");
  EXPECT_EQ(doc->GetDataFileRef(0), nullptr);
}

TEST_F(TVostDocTest, RefusesDamagedDocumentsWithAReason) {
  const auto none = [](Bytes&) {};
  const std::vector<uint8_t> good = DocumentFixture(0x10035, none, 0);
  std::string reason;
  ASSERT_NE(ReadDoc(good, fFolder.Path(), &reason), nullptr) << reason;
  for (size_t size = 32; size < good.size(); size += 7) {
    std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<long>(size));
    EXPECT_EQ(ReadDoc(cut, fFolder.Path(), &reason), nullptr) << size;
    EXPECT_FALSE(reason.empty());
  }
  const auto twice = [](Bytes& b) { b.Null().Null(); };
  EXPECT_NE(ReadDoc(DocumentFixture(0x10035, twice, 2), fFolder.Path(), &reason), nullptr) << reason;
  const auto notARef = [](Bytes& b) { b.Ref(2); };
  EXPECT_EQ(ReadDoc(DocumentFixture(0x10035, notARef, 1), fFolder.Path(), &reason), nullptr);
  EXPECT_NE(reason.find("media reference"), std::string::npos) << reason;
}

TEST_F(TVostDocTest, SavesAndReopensItsChunkTableReferencesAndNumbering) {
  TVostDoc doc(fFolder.Path().c_str(), false, 0);
  MEAudioChunkFileManager* manager = doc.GetAudioChunkFileManager();
  manager->AllocateNewZeroRefMTGAChunkIndex();
  const MEAudioChunkFileIndex external = manager->AllocateNewZeroRefMTGAChunkIndex();
  manager->SetChunkFileExternalSFP(external, "ab");
  doc.GetNewVideoDataFileRef(nullptr, nullptr)->AddRef();
  doc.GetNewVideoDataFileRef("/media/b.mov", nullptr)->SetReferenceToExternalFile();
  doc.SetStoredValue(11);
  auto read = SaveAndRead(doc);
  ASSERT_NE(read, nullptr);
  const MEAudioChunkFileManager* table = read->GetAudioChunkFileManager();
  ASSERT_EQ(table->GetNbChunkFileInfos(), 2);
  EXPECT_TRUE(table->IsChunkFileMTGA(0));
  EXPECT_FALSE(table->IsChunkFileMTGA(1));
  // A relative path names a file of the package the document is read from.
  EXPECT_EQ(table->GetChunkFileInfo(1)->fPath, fFolder.Path() + "/ab");
  EXPECT_TRUE(table->GetChunkFileInfo(1)->fPathIsAlias);
  EXPECT_FALSE(table->GetChunkFileInfo(1)->fDeletable);
  // Its file is missing, but nothing uses the entry: nobody is asked for it and the document
  // stays as read.
  EXPECT_FALSE(read->GetAudioChunkFileManagerDidDirtifyDoc());
  EXPECT_EQ(read->GetNextMovieFileIndex(), 2u);
  EXPECT_EQ(read->GetStoredValue(), 11u);
  ASSERT_EQ(read->GetDataFileRefCount(), 2);
  EXPECT_EQ(read->GetDataFileRef(0)->GetRefCount(), 0u);
  EXPECT_TRUE(read->GetDataFileRef(1)->IsReferenceToExternalFile());
  EXPECT_STREQ(read->GetDataFileRef(1)->GetSourceFilePath(), "/media/b.mov");
  EXPECT_EQ(read->GetDataFileRef(1)->GetDoc(), read.get());
  EXPECT_STREQ(read->GetTLC()->GetName(), "TopLevelContainer");
  EXPECT_EQ(read->GetProjectFolderPath(), fFolder.Path());
}

bool EngineHasDoc(const TVostDoc* doc) {
  for (long i = 0; i < TVostMediaEngine::GetNbDocs(); ++i)
    if (TVostMediaEngine::GetDoc(i) == static_cast<const MEOutputDocument*>(doc)) return true;
  return false;
}

TEST_F(TVostDocTest, IsKnownToTheEngineFromConstructionToDestruction) {
  auto doc = std::make_unique<TVostDoc>(fFolder.Path().c_str(), false, 0);
  const TVostDoc* address = doc.get();
  EXPECT_TRUE(EngineHasDoc(address));
  auto read = SaveAndRead(*doc);
  ASSERT_NE(read, nullptr);
  EXPECT_TRUE(EngineHasDoc(read.get()));
  EXPECT_EQ(read->GetAudioFrameRate(), kRate);
  doc.reset();
  EXPECT_FALSE(EngineHasDoc(address));
}

// A movie that copies nothing but records what it was asked to copy.
class CopyRecorder : public TVostMasterMovie {
 public:
  bool UpdateForSelfContainedProject(VostChunkFile* ref, const std::string& newPath,
                                     MIProgressBarDlgManager*) override {
    fCopied.push_back(dynamic_cast<VostDataFileRef*>(ref));
    fNewPaths.push_back(newPath);
    return true;
  }
  std::vector<VostDataFileRef*> fCopied;
  std::vector<std::string> fNewPaths;
};

// Of the external movie references, only those in use whose file is a movie are copied: an
// unused one is left alone, and one in use whose file is no movie (a text file named as one)
// stays as it is and is named among the files kept as links.
TEST_F(TVostDocTest, MakesOnlyTheExternalMoviesInUseSelfContained) {
  TestFolder media{"vostdoc-media"};
  const std::string real = media.File("used.mov");
  ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=32x24:rate=25:duration=1 -c:v mjpeg '" +
                         real + "' </dev/null >/dev/null 2>&1").c_str()),
            0);
  const std::string text = media.File("notes.mov");
  std::ofstream(text) << "private: not a movie\n";
  TVostDoc doc(fFolder.Path().c_str(), false, 0);
  CopyRecorder movie;
  doc.SetMasterMovie(&movie);
  VostDataFileRef* used = doc.GetNewVideoDataFileRef(real.c_str(), nullptr);
  used->SetReferenceToExternalFile();
  used->AddRef();
  VostDataFileRef* unused = doc.GetNewVideoDataFileRef(media.File("unused.mov").c_str(), nullptr);
  unused->SetReferenceToExternalFile();
  VostDataFileRef* notMovie = doc.GetNewVideoDataFileRef(text.c_str(), nullptr);
  notMovie->SetReferenceToExternalFile();
  notMovie->AddRef();
  std::vector<std::string> kept;
  EXPECT_TRUE(doc.MakeProjectSelfContained(nullptr, &kept));
  EXPECT_EQ(movie.fCopied, std::vector<VostDataFileRef*>{used});
  EXPECT_EQ(movie.fNewPaths, std::vector<std::string>{used->GetFilePathInSelfContainedProject()});
  EXPECT_FALSE(used->IsReferenceToExternalFile());
  EXPECT_TRUE(unused->IsReferenceToExternalFile());
  EXPECT_TRUE(notMovie->IsReferenceToExternalFile());
  EXPECT_EQ(kept, std::vector<std::string>{text});
  doc.SetMasterMovie(nullptr);
}

TEST_F(TVostDocTest, KeepsHighResolutionSourcesCountedAcrossASave) {
  TVostDoc doc(fFolder.Path().c_str(), false, 0);
  VostDataFileRef* source = doc.GetNewVideoDataFileRef("/media/full.mov", nullptr);
  source->SetReferenceToExternalFile();
  VostDataFileRef* proxy = doc.GetNewVideoDataFileRef(nullptr, nullptr);
  proxy->AddRef();
  proxy->SetHighResSourceFile(source);
  EXPECT_EQ(source->GetRefCount(), 1u);
  EXPECT_EQ(proxy->GetHighResSourceFile(), "/media/full.mov");
  auto read = SaveAndRead(doc);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->GetDataFileRef(0)->GetRefCount(), 1u);
  EXPECT_EQ(read->GetDataFileRef(1)->GetHighResSourceFile(), "/media/full.mov");
  read->DeleteUnusedFiles();
  EXPECT_NE(read->GetDataFileRef(0), nullptr);
  EXPECT_EQ(read->GetDataFileRef(1), nullptr);
  proxy->SetHighResSourceFile(static_cast<VostDataFileRef*>(nullptr));
  EXPECT_EQ(source->GetRefCount(), 0u);
}

// What an archive uses decides what a copy of the document (Save To) holds: a movie played
// through its proxy is in use through the proxy, so the proxy's high-resolution original
// is in use too and the copy keeps it. An original whose proxy the archive does not use,
// and one the archive uses directly, count as themselves.
TEST_F(TVostDocTest, TheOriginalOfAProxyTheArchiveUsesIsAFileInUse) {
  TVostDoc doc(fFolder.Path().c_str(), false, 0);
  VostDataFileRef* original = doc.GetNewVideoDataFileRef(nullptr, nullptr);
  VostDataFileRef* proxy = doc.GetNewVideoDataFileRef(nullptr, nullptr);
  VostDataFileRef* other = doc.GetNewVideoDataFileRef(nullptr, nullptr);
  for (VostDataFileRef* ref : {original, proxy, other}) Write(ref->GetFilePath(), "a movie");
  proxy->AddRef();
  proxy->SetHighResSourceFile(original);
  const struct {
    const char* archiveUses;
    std::set<const VostArchivable*> refs;
    bool originalInUse;
  } cases[] = {
      {"the proxy", {proxy->GetArchivable()}, true},
      {"the original", {original->GetArchivable()}, true},
      {"another movie", {other->GetArchivable()}, false},
      {"no movie", {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.archiveUses);
    const VostWrittenFileUses uses{{}, c.refs};
    const std::vector<std::string> used = doc.GetFilesNamed(true, &uses);
    EXPECT_EQ(std::count(used.begin(), used.end(), original->GetFilePath()), c.originalInUse ? 1 : 0)
        << "the files in use a copy keeps";
    EXPECT_EQ(doc.UseOfEntry(original->GetFilePath(), &uses) != TVostDoc::EntryUse::kNotNamed, c.originalInUse);
    EXPECT_EQ(doc.NamesOnlyUnused(original->GetFilePath(), &uses), !c.originalInUse);
  }
  proxy->SetHighResSourceFile(static_cast<VostDataFileRef*>(nullptr));
  proxy->Release();
}

TEST_F(TVostDocTest, RefusesAProjectFolderPathItCannotHold) {
  TVostDoc doc(kRate);
  EXPECT_FALSE(doc.SetProjectFolderPath(std::string(5000, 'a').c_str()));
  EXPECT_STREQ(doc.GetProjectFolderPath(), "");
  EXPECT_TRUE(doc.SetProjectFolderPath("/p"));
  EXPECT_EQ(MEAudioChunkFileManager::GetMTGAPath(&doc, 3), "/p/mtgaudiochunk0x3.mtga");
  EXPECT_EQ(doc.GetChunkFilePath(3), "");
}

// A document whose package is renamed or moved while it is open follows it: every path it
// holds of a file in the old folder, under the folder's name or its resolved one, names the
// same file in the new folder; paths of files elsewhere stay as they are.
// What the document makes in its folder goes into the folder it holds, even by a path it made
// before the folder was renamed, with another folder put at the old name since: a new chunk
// file, the journal of origins and what the clean-up sets aside.
TEST_F(TVostDocTest, WritesIntoTheFolderItHoldsWhateverStandsAtItsOldPath) {
  const std::string a = fFolder.Path() + "/A.ZOK", b = fFolder.Path() + "/B.ZOK";
  std::filesystem::create_directory(a);
  TVostDoc doc(a.c_str(), false, 0);
  MEAudioChunkFileManager* files = doc.GetAudioChunkFileManager();
  const MEAudioChunkFileIndex index = files->AllocateNewZeroRefMTGAChunkIndex();
  const std::string stale = files->GetMTGAPath(index);
  std::filesystem::rename(a, b);
  std::filesystem::create_directory(a);
  MEMTGAAudioFile file;
  ASSERT_TRUE(file.OpenSaveNewChunkFile(&doc, MEAudioChunk(&doc, index, 0, 0), 2).IsOK());
  EXPECT_TRUE(file.Close().IsOK());
  VostNoteDocumentFileOrigin(&doc, stale, VostFileOrigin::kRecording);
  EXPECT_EQ(VostSetFileAside(doc.Package(), doc.PackageNameOf(stale)),
            std::string(kVostSetAsideFolder) + "/" + std::filesystem::path(stale).filename().string());
  EXPECT_TRUE(std::filesystem::is_empty(a)) << "a file went into the folder at the old name";
  EXPECT_TRUE(std::filesystem::is_regular_file(b + "/" + kVostSetAsideFolder + "/" +
                                               std::filesystem::path(stale).filename().string()));
  EXPECT_EQ(VostReadFileOrigins(doc.Package()).count(std::filesystem::path(stale).filename().string()), 1u);
}

TEST_F(TVostDocTest, FollowsItsFolderToANewPath) {
  const std::string a = fFolder.Path() + "/A.ZOK", b = fFolder.Path() + "/B.ZOK";
  std::filesystem::create_directory(a);
  std::filesystem::create_directory_symlink(fFolder.Path(), fFolder.Path() + "/via");
  const std::string viaA = fFolder.Path() + "/via/A.ZOK";
  TVostDoc doc(viaA.c_str(), false, 0);
  MEAudioChunkFileManager* files = doc.GetAudioChunkFileManager();
  const struct {
    std::string before, after;
  } cases[] = {
      {viaA + "/tone.wav", b + "/tone.wav"},
      {a + "/Recovered Recordings/take.wav", b + "/Recovered Recordings/take.wav"},
      {fFolder.Path() + "/A.ZOK 2/beside.wav", fFolder.Path() + "/A.ZOK 2/beside.wav"},
      {"/elsewhere/outside.wav", "/elsewhere/outside.wav"},
  };
  std::vector<MEAudioChunkFileIndex> entries;
  std::vector<VostDataFileRef*> refs;
  for (const auto& c : cases) {
    entries.push_back(files->AllocateNewZeroRefMTGAChunkIndex());
    files->SetChunkFileExternalSFP(entries.back(), c.before.c_str());
    refs.push_back(doc.GetNewVideoDataFileRef(c.before.c_str(), nullptr));
    refs.back()->SetReferenceToExternalFile();
    refs.back()->SetHighResSourceFile(c.before.c_str());
  }
  std::filesystem::rename(a, b);
  ASSERT_TRUE(doc.SetProjectFolderPath(b.c_str()));
  EXPECT_STREQ(doc.GetProjectFolderPath(), b.c_str());
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].before);
    EXPECT_EQ(files->GetPath(entries[i]), cases[i].after);
    EXPECT_EQ(refs[i]->GetFilePath(), cases[i].after);
    EXPECT_EQ(refs[i]->GetHighResSourceFile(), cases[i].after);
  }
}

}  // namespace

namespace {

// A clip record whose own part is damaged after its base part read a child: the objects
// the read made are let go of once each.
TEST_F(TVostDocTest, RefusesAClipWhoseClipDataIsMissingAfterItsChildren) {
  Bytes b;
  b.UInt32(0x564B515A).UInt32(0x00010000).UInt32(kDivirizArchiveSig).UInt32(0x10035);
  b.Object(kDocClassID, 0).SInt32(0);
  EmptyMovieRecord(b, 1, 0x10035);
  b.Null().Null().Null().Null();
  b.Object(kTLCClassID, 2).Name("TopLevelContainer").Bool(false).Object(kArrayClassID, 3).SInt32(1);
  // The clip (1029) holds a container as its child, then names no clip data.
  b.Object(1029, 4).Name("clip").Bool(false).Object(kArrayClassID, 5).SInt32(1);
  b.Object(kContainerClassID, 6).Name("inner").Bool(false).Object(kArrayClassID, 7).SInt32(0).Ref(4);
  b.SInt32(0).Time(0).SInt32(0).Ref(0).Time(1000).SInt32(0).UInt32(0).UInt32(0).SInt32(0).SInt32(1);
  b.Null().Bool(false).SInt32(0).Time(0).Time(0);
  b.Ref(2).SInt32(0).Time(0).SInt32(0).Ref(0).Time(1000).SInt32(0).UInt32(0).UInt32(0).SInt32(0).SInt32(1);
  b.Null();
  std::string reason;
  EXPECT_EQ(ReadDoc(b.Get(), fFolder.Path(), &reason), nullptr);
  EXPECT_NE(reason.find("no clip data"), std::string::npos) << reason;
}

}  // namespace

// The walk over the movie files this process let go of goes on past a number whose file is
// gone and past one whose file a reference still points at: a leftover after them becomes a
// placeholder all the same, and is not called an unsaved recording at the next open.
TEST_F(TVostDocTest, TheLeftoverWalkGoesOnPastMissingAndReferencedFiles) {
  TVostDoc doc(fFolder.Path().c_str(), false, 0);
  std::vector<VostDataFileRef*> given;
  for (int i = 0; i < 4; ++i) given.push_back(doc.GetNewVideoDataFileRef(nullptr, nullptr));
  std::vector<std::string> paths;
  for (VostDataFileRef* ref : given) paths.push_back(ref->GetFilePath());
  for (auto it = given.rbegin(); it != given.rend(); ++it) {
    doc.RemoveVideoDataFileRef(*it);
    delete *it;
  }
  ASSERT_EQ(doc.GetNextMovieFileIndex(), 0u);
  // A reference to a file used in place takes number 0; number 1 has no file; number 2's file
  // is the one used in place; number 3 is left over.
  Write(paths[2], "used in place");
  Write(paths[3], "left over");
  const std::string spelt = fFolder.Path() + "/./" + std::filesystem::path(paths[2]).filename().string();
  VostDataFileRef* inPlace = doc.GetNewVideoDataFileRef(spelt.c_str(), nullptr);
  ASSERT_EQ(inPlace->GetFileIndex(), 0u);
  inPlace->SetReferenceToExternalFile();
  inPlace->AddRef();
  doc.DeleteUnusedFiles();
  EXPECT_FALSE(std::filesystem::exists(paths[1]));
  EXPECT_EQ(Contents(paths[2]), "used in place");
  EXPECT_TRUE(IsPlaceholderAt(paths[3])) << Contents(paths[3]);
  EXPECT_TRUE(doc.SetAsideUnsavedFiles().empty());
  inPlace->Release();
}

namespace {

std::vector<uint8_t> WriteDocInPackage(const TVostDoc& doc, const std::string& folder) {
  std::vector<uint8_t> block(1 << 20);
  VostMemArchiveHandler handler(block.data(), block.size(), true);
  handler.SetFolderPath(folder);
  EXPECT_EQ(handler.WriteArchiveWithCPPHead(nullptr, &doc), kVostArchiveWriteOK) << handler.GetFailureReason();
  block.resize(handler.GetSizeWritten());
  return block;
}

// Every entry under `folder` but `skipped` (a folder of it, left out with what it holds):
// its kind, and a link's target or a file's bytes.
std::map<std::string, std::string> TreeOf(const std::string& folder, const std::string& skipped) {
  std::map<std::string, std::string> tree;
  for (auto it = std::filesystem::recursive_directory_iterator(folder); it != std::filesystem::recursive_directory_iterator(); ++it) {
    const std::string path = it->path().string();
    if (path == skipped) {
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_symlink())
      tree[path] = "link -> " + std::filesystem::read_symlink(it->path()).string();
    else if (it->is_regular_file())
      tree[path] = "file " + Contents(path);
    else
      tree[path] = "folder";
  }
  return tree;
}

std::string LinkIn(const std::string& folder, const std::string& target) {
  MEApplicationServices services;
  ZzString link;
  const ZzString targetPath(target.c_str());
  services.CreateAliasFileInProjectPackage(&link, &targetPath, folder);
  return link.getStdString();
}

class TVostDocPackagePathsTest : public TVostDocTest {
 protected:
  TVostDocPackagePathsTest() {
    for (const char* package : {"A.ZOK", "B.ZOK"}) {
      const std::string folder = In(package);
      std::filesystem::create_directories(folder + "/Recovered Recordings");
      for (const char* name : {"Recovered Recordings/mtgaudiochunk0x00000001.wav", "clip.mov", "MovieFile_0.mov"})
        Write(folder + "/" + name, std::string(package) + " " + name);
    }
    Write(In("A.ZOK/foo.wav"), "A.ZOK foo.wav");
  }
  std::string In(const std::string& name) const { return fFolder.Path() + "/" + name; }
};

// Sounds and movies of another package that the user brought into B by reference (a link
// made in B, a movie used where it lies) stay that package's files when B is saved and
// opened again: no link of B comes to lead to itself, and B's own files of the same names
// (a take of the same number, a movie of the same name) never stand in for them.
TEST_F(TVostDocPackagePathsTest, ReferencesIntoAnotherPackageStayTheUsers) {
  const std::string b = In("B.ZOK");
  TVostDoc doc(b.c_str(), false, 0);
  MEAudioChunkFileManager* files = doc.GetAudioChunkFileManager();
  const std::string sounds[] = {In("A.ZOK/foo.wav"), In("A.ZOK/Recovered Recordings/mtgaudiochunk0x00000001.wav")};
  std::vector<std::string> links;
  for (const std::string& sound : sounds) {
    links.push_back(LinkIn(b, sound));
    files->SetChunkFileExternalSFP(files->AllocateNewZeroRefMTGAChunkIndex(), links.back().c_str());
  }
  const std::string movies[] = {In("A.ZOK/clip.mov"), In("A.ZOK/MovieFile_0.mov")};
  for (const std::string& movie : movies)
    doc.GetNewVideoDataFileRef(movie.c_str(), nullptr)->SetReferenceToExternalFile();
  const std::vector<uint8_t> bytes = WriteDocInPackage(doc, b);
  const auto before = TreeOf(fFolder.Path(), "");

  std::string reason;
  auto read = ReadDoc(bytes, b, &reason);
  ASSERT_NE(read, nullptr) << reason;
  const MEAudioChunkFileManager* table = read->GetAudioChunkFileManager();
  ASSERT_EQ(table->GetNbChunkFileInfos(), 2);
  for (size_t i = 0; i < std::size(sounds); ++i) {
    SCOPED_TRACE(sounds[i]);
    EXPECT_EQ(table->GetPath(static_cast<MEAudioChunkFileIndex>(i)), links[i]);
    EXPECT_EQ(Contents(table->GetSFPPath(static_cast<MEAudioChunkFileIndex>(i))), Contents(sounds[i]));
    EXPECT_EQ(std::filesystem::read_symlink(links[i]).string(), sounds[i]);
  }
  ASSERT_EQ(read->GetDataFileRefCount(), 2);
  for (long i = 0; i < 2; ++i)
    EXPECT_EQ(read->GetDataFileRef(i)->GetFilePath(), movies[i]);
  EXPECT_TRUE(read->GetOpenProblems().empty());
  EXPECT_EQ(TreeOf(fFolder.Path(), ""), before);
}

// An archive written before the package's files were stored relative names them by the
// absolute path of the folder it was saved in. A copy of that package, the original kept,
// opens on its own files, its own link made relative; what the document took from another
// package stays that package's.
TEST_F(TVostDocPackagePathsTest, AnOldArchiveOfACopiedPackageOpensOnTheCopysFiles) {
  const std::string old = In("Old.ZOK"), copy = In("Copy.ZOK");
  std::filesystem::create_directories(old + "/Recovered Recordings");
  Write(old + "/Recovered Recordings/take.wav", "original take");
  Write(old + "/clip.mov", "original clip");
  std::vector<uint8_t> bytes;
  {
    TVostDoc doc(old.c_str(), false, 0);
    MEAudioChunkFileManager* files = doc.GetAudioChunkFileManager();
    // Links made as they were then: by absolute paths, also to the package's own take.
    for (const auto& [name, target] : {std::pair<std::string, std::string>{"take.wav", old + "/Recovered Recordings/take.wav"},
                                       {"foo.wav", In("A.ZOK/foo.wav")}}) {
      ASSERT_EQ(::symlink(target.c_str(), (old + "/" + name).c_str()), 0);
      files->SetChunkFileExternalSFP(files->AllocateNewZeroRefMTGAChunkIndex(), (old + "/" + name).c_str());
    }
    for (const std::string& movie : {old + "/clip.mov", In("A.ZOK/clip.mov")})
      doc.GetNewVideoDataFileRef(movie.c_str(), nullptr)->SetReferenceToExternalFile();
    std::string reason;
    bytes = WriteRoot(&doc, &reason);
    ASSERT_FALSE(bytes.empty()) << reason;
  }
  ASSERT_NE(std::string(bytes.begin(), bytes.end()).find(old + "/take.wav"), std::string::npos);
  std::filesystem::copy(old, copy, std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks);
  Write(copy + "/Recovered Recordings/take.wav", "copied take");
  Write(copy + "/clip.mov", "copied clip");
  const auto outsideBefore = TreeOf(fFolder.Path(), copy);

  std::string reason;
  auto read = ReadDoc(bytes, copy, &reason);
  ASSERT_NE(read, nullptr) << reason;
  const MEAudioChunkFileManager* table = read->GetAudioChunkFileManager();
  ASSERT_EQ(table->GetNbChunkFileInfos(), 2);
  EXPECT_EQ(table->GetPath(0), copy + "/take.wav");
  EXPECT_EQ(Contents(table->GetSFPPath(0)), "copied take");
  EXPECT_EQ(std::filesystem::read_symlink(copy + "/take.wav").string(), "Recovered Recordings/take.wav");
  EXPECT_EQ(table->GetPath(1), copy + "/foo.wav");
  EXPECT_EQ(std::filesystem::read_symlink(copy + "/foo.wav").string(), In("A.ZOK/foo.wav"));
  ASSERT_EQ(read->GetDataFileRefCount(), 2);
  EXPECT_EQ(read->GetDataFileRef(0)->GetFilePath(), copy + "/clip.mov");
  EXPECT_EQ(read->GetDataFileRef(1)->GetFilePath(), In("A.ZOK/clip.mov"));
  EXPECT_EQ(TreeOf(fFolder.Path(), copy), outsideBefore);
}

// A hostile package whose sound table names, through `..` or a link it holds ("Up -> .."),
// the user's link outside it: the open reads that file as the user's and changes nothing
// outside the package, the user's link least of all.
TEST_F(TVostDocPackagePathsTest, AHostilePackageChangesNothingOutsideItself) {
  const std::string package = In("Projects/P.ZOK");
  std::filesystem::create_directories(package + "/Recovered Recordings");
  std::filesystem::create_directories(In("home/Music"));
  Write(package + "/Recovered Recordings/mtgaudiochunk0x00000001.wav", "the package's own");
  std::filesystem::create_directory_symlink("..", package + "/Up");
  const std::string current = In("home/Music/current.wav");
  // The user's link leads into another package that holds a file of the same name.
  ASSERT_EQ(::symlink(In("A.ZOK/Recovered Recordings/mtgaudiochunk0x00000001.wav").c_str(), current.c_str()), 0);
  const std::string stored[] = {"../../home/Music/current.wav", "Up/../home/Music/current.wav"};
  TVostDoc doc(package.c_str(), false, 0);
  MEAudioChunkFileManager* files = doc.GetAudioChunkFileManager();
  for (const std::string& path : stored)
    files->SetChunkFileExternalSFP(files->AllocateNewZeroRefMTGAChunkIndex(), path.c_str());
  const std::vector<uint8_t> bytes = WriteDocInPackage(doc, package);
  ASSERT_NE(std::string(bytes.begin(), bytes.end()).find(stored[0]), std::string::npos);
  const auto outsideBefore = TreeOf(fFolder.Path(), package);

  std::string reason;
  auto read = ReadDoc(bytes, package, &reason);
  ASSERT_NE(read, nullptr) << reason;
  const MEAudioChunkFileManager* table = read->GetAudioChunkFileManager();
  ASSERT_EQ(table->GetNbChunkFileInfos(), 2);
  for (long i = 0; i < 2; ++i) {
    SCOPED_TRACE(stored[i]);
    EXPECT_EQ(std::filesystem::canonical(std::filesystem::path(table->GetPath(i)).parent_path()),
              std::filesystem::canonical(In("home/Music")));
    EXPECT_EQ(Contents(table->GetSFPPath(i)), "A.ZOK Recovered Recordings/mtgaudiochunk0x00000001.wav");
  }
  EXPECT_EQ(TreeOf(fFolder.Path(), package), outsideBefore);
  EXPECT_EQ(std::filesystem::read_symlink(current).string(), In("A.ZOK/Recovered Recordings/mtgaudiochunk0x00000001.wav"));
}

}  // namespace
