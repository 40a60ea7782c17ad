// The working movie's records: their bytes, reading them back for every archive version
// that changed them, and what a damaged or out-of-step layout gives.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "Platform/Movie/MovieTestSupport.h"
#include "Platform/Movie/QTMedia.h"
#include "Platform/Movie/QTMediaFile.h"
#include "Platform/Movie/QTMovie.h"
#include "Platform/Movie/QTTrack.h"
#include "Source/Vost/Archive/VostArchiveHandler.h"
#include "Source/Vost/TVideoClip.h"
#include "Source/Vost/TVostMasterMovie.h"
#include "Source/Vost/TVostMasterMovieParts.h"
#include "Source/Vost/TVostTLC.h"
#include "VostVideo/VostVideoTestSupport.h"
#include "support/ArchiveBytes.h"
#include "support/TestFolder.h"

using namespace vost_video_test;

namespace {

constexpr uint32_t kDocID = 1025;
constexpr uint32_t kMovieID = 1038;
constexpr uint32_t kOriginalID = 1046;
constexpr uint32_t kTrackID = 1047;
constexpr uint32_t kChunkID = 1048;
constexpr uint32_t kLayerID = 1049;
constexpr uint32_t kElementID = 1050;
constexpr uint32_t kTextTrackID = 1051;
constexpr VostTime kEnd = 1'728'000'000;  // ten hours at 48 kHz

using archive_test::Bytes;

std::vector<uint8_t> ArchiveFileBytes(const std::string& path) {
  std::vector<uint8_t> bytes(std::filesystem::file_size(path));
  FILE* file = std::fopen(path.c_str(), "rb");
  EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), file), bytes.size());
  std::fclose(file);
  return bytes;
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

// A root that writes the tree, the transitions and then (when given) the movie, so that
// the movie's records name every object of the tree by reference.
class LayoutRoot : public VostArchivable {
public:
  static constexpr unsigned long kClassID = 1902;
  bool WriteToArchive(VostArchiveHandler* handler) const override {
    bool written = handler->WriteCPPObject(fTLC);
    for (const VostArchivable* transition : fTransitions)
      written = written && handler->WriteCPPObject(transition);
    return written && (!fMovie || handler->WriteCPPObject(fMovie));
  }
  const VostArchivable* fTLC = nullptr;
  std::vector<const VostArchivable*> fTransitions;
  const VostArchivable* fMovie = nullptr;
};

// Writes a layout root and notes the instance ids the objects of interest were given.
class IdNotingHandler : public VideoTestArchiveHandler {
public:
  unsigned long GetCPPClassID(const VostArchivable* object) override {
    if (dynamic_cast<const LayoutRoot*>(object))
      return LayoutRoot::kClassID;
    return VideoTestArchiveHandler::GetCPPClassID(object);
  }
  std::vector<const VostArchivable*> fNoted;
  std::vector<long> fIDs;

protected:
  bool CommitSink(bool complete) override {
    for (const VostArchivable* object : fNoted)
      fIDs.push_back(GetCPPInstanceID(object));
    return VideoTestArchiveHandler::CommitSink(complete);
  }
};

// Reads every version the movie's records have had.
class AnyVersionHandler : public VideoTestArchiveHandler {
public:
  unsigned long GetMinVer() const override { return 0x10000; }
};

// What a layout is made of, ids included: splits, chunks with their layer trees and
// hosts, the hierarchies with their tracks and use counts, the original track, and the
// uses each shown object counts.
std::string LayoutFacts(const TVostMasterMovie& movie) {
  std::ostringstream out;
  std::function<void(const TVostMasterMovieChunkHierarchyElement*)> layer =
      [&](const TVostMasterMovieChunkHierarchyElement* node) {
        if (!node) {
          out << "-";
          return;
        }
        out << "(" << node->GetObject()->GetName() << "#" << node->GetObject()->GetRefCount() << " ";
        layer(node->GetSourceA());
        out << " ";
        layer(node->GetSourceB());
        out << ")";
      };
  std::function<void(const TVostMasterMovieHierarchyElement*)> element =
      [&](const TVostMasterMovieHierarchyElement* e) {
        if (!e) {
          out << "-";
          return;
        }
        const TVostMasterMovieTrack* track = e->GetTrack();
        out << "<track " << track->GetTrackID() << " kind " << static_cast<int>(track->GetKind()) << " uses "
            << e->GetUseCount() << " fed by " << (track->GetSourceA() ? track->GetSourceA()->GetTrackID() : 0) << ","
            << (track->GetSourceB() ? track->GetSourceB()->GetTrackID() : 0) << " ";
        element(e->GetSourceA());
        out << " ";
        element(e->GetSourceB());
        out << ">";
      };
  out << "splits";
  for (VostTime split : movie.GetSplits())
    out << " " << split;
  out << "\n";
  for (long i = 0; i < movie.GetChunkCount(); ++i) {
    const TVostMasterMovieChunk* chunk = movie.GetChunk(i);
    long host = -1;
    for (long h = 0; h < movie.GetHierarchyCount(); ++h)
      if (movie.GetHierarchy(h) == chunk->GetHost())
        host = h;
    out << "chunk [" << chunk->GetStart() << ", " << chunk->GetEnd() << "] host " << host << " ";
    layer(chunk->GetRoot());
    out << "\n";
  }
  for (long h = 0; h < movie.GetHierarchyCount(); ++h) {
    element(movie.GetHierarchy(h));
    out << "\n";
  }
  const TVostMasterMovieOriginalTrack* original = movie.GetOriginalTrack();
  out << "original " << original->GetTrackID() << " next " << original->GetNextFreeTime() << " at";
  for (size_t i = 0; i < original->GetStartTimes().size(); ++i)
    out << " " << original->GetStartTimes()[i] << "+" << original->GetDurations()[i];
  out << " map";
  for (long position : original->GetIndexMap())
    out << " " << position;
  out << "\nbackground " << (movie.GetBackgroundTrack() ? movie.GetBackgroundTrack()->GetID() : 0) << " text tracks "
      << movie.GetTextTrackCount() << " text master " << movie.GetTextMasterTrackID() << "\n";
  return out.str();
}

// Two 2-second colour movies in a folder; clip a (file A) over frames 0..30 and clip b
// (file B) over frames 20..50 above it, joined by a transition over 20..30.
class MovieArchiveTest : public ::testing::Test {
protected:
  MovieArchiveTest() {
    EXPECT_TRUE(WriteColourMovie(fFolder.Path() + "/a.mov", 50, 64, 48, 25, 1));
    EXPECT_TRUE(WriteColourMovie(fFolder.Path() + "/b.mov", 50, 64, 48, 25, 1, 2));
  }

  struct Tree {
    explicit Tree(const std::string& folder)
        : tlc("tlc", &doc), document(&doc, &tlc, folder), effects(&doc), fileA(&doc, 0, folder + "/a.mov"),
          fileB(&doc, 1, folder + "/b.mov") {}
    ~Tree() {
      movie.reset();
      while (tlc.GetChildrenCount() > 0)
        delete tlc.GetChild(0);
    }
    // With `link`, the clips hold the movie and keep it in step as they are added.
    void Build(bool link) {
      movie = std::make_unique<TVostMasterMovie>(&document, 0, link);
      movie->SetEffects(&effects);
      for (TestChunkFile* file : {&fileA, &fileB}) {
        std::unique_ptr<QTMovie> source;
        EXPECT_EQ(QTMediaFile::LoadMovie(file->fPath, source), kQTNoErr);
        if (link)
          movie->GetOriginalTrack()->AddFileInOriginalTrack(file, *source);
      }
      for (auto [name, file, start, vertical] :
           {std::tuple{"a", &fileA, 0 * kFrame, 1}, std::tuple{"b", &fileB, 20 * kFrame, 2}}) {
        TVostWSObjPos pos{&tlc, 0, start, vertical};
        clips.push_back(new TVideoClip(name, &doc, file, 30 * kFrame, pos));
        clips.back()->_SetPos(pos);
      }
      if (!link)
        movie->RebuildFromTree();
    }
    TestArchiveDoc doc;
    TVostTLC tlc;
    TestVideoDocument document;
    TestEffects effects;
    TestChunkFile fileA;
    TestChunkFile fileB;
    std::unique_ptr<TVostMasterMovie> movie;
    std::vector<TVideoClip*> clips;
  };

  // The movie and tree read back, the movie opened; `before` runs between the read and the open.
  struct ReadTree {
    std::unique_ptr<TVostTLC> tlc;
    TVostMasterMovie* movie = nullptr;
    TVostDoc* doc = nullptr;
    std::unique_ptr<TestVideoDocument> document;
    std::unique_ptr<TestEffects> effects;
    bool kept = false;
    ~ReadTree() {
      std::set<TestChunkFile*> files;
      for (long i = 0; tlc && i < tlc->GetChildrenCount(); ++i)
        if (auto* clip = dynamic_cast<TVideoClip*>(tlc->GetChild(i)))
          files.insert(dynamic_cast<TestChunkFile*>(clip->GetPreTrimChunkList()->GetChunk(0).GetFile()));
      delete movie;
      if (effects)
        effects->fTransitions.clear();
      tlc.reset();
      for (TestChunkFile* file : files)
        delete file;
      delete doc;
    }
  };
  std::unique_ptr<ReadTree> Reopen(const std::string& path, const std::function<void(ReadTree&)>& before = {}) {
    auto read = std::make_unique<ReadTree>();
    VideoTestArchiveHandler reader;
    reader.SetFolderPath(fFolder.Path());
    std::unique_ptr<MovieAndTreeRoot> root = reader.ReadArchiveWithCPPHeadOf<MovieAndTreeRoot>(path.c_str());
    EXPECT_NE(root, nullptr) << reader.GetFailureReason();
    if (!root)
      return nullptr;
    read->tlc.reset(dynamic_cast<TVostTLC*>(root->fTLC));
    read->movie = root->fMovie;
    read->doc = read->movie->GetDoc();
    read->document = std::make_unique<TestVideoDocument>(read->doc, read->tlc.get(), fFolder.Path());
    read->effects = std::make_unique<TestEffects>(read->doc);
    AdoptReadTransitions(*read->movie, *read->effects);
    if (before)
      before(*read);
    read->kept = read->movie->OpenOrRebuild(read->document.get(), read->effects.get());
    return read;
  }

  TestFolder fFolder{"movie-archive"};
};

TEST_F(MovieArchiveTest, TheRecordsOfTwoOverlappingClipsHoldEveryFieldInOrder) {
  Tree tree(fFolder.Path());
  tree.Build(false);
  TVostMasterMovie& movie = *tree.movie;
  ASSERT_EQ(movie.GetChunkCount(), 4);
  ASSERT_EQ(movie.GetHierarchyCount(), 2);
  TVideoClip* a = tree.clips[0];
  TVideoClip* b = tree.clips[1];
  const TVideoObject* transition = movie.GetChunk(1)->GetRoot()->GetSourceA()->GetObject();
  ASSERT_EQ(transition->GetType(), VostWSObjType::kTransition);

  LayoutRoot root;
  root.fTLC = &tree.tlc;
  root.fTransitions = {transition};
  const std::string withoutPath = fFolder.Path() + "/without.zov";
  const std::string withPath = fFolder.Path() + "/with.zov";
  ASSERT_EQ(IdNotingHandler().WriteArchiveWithCPPHead(withoutPath.c_str(), &root), kVostArchiveWriteOK);
  root.fMovie = &movie;
  IdNotingHandler writer;
  writer.fNoted = {&movie, &tree.doc, &tree.tlc, a, b, transition};
  ASSERT_EQ(writer.WriteArchiveWithCPPHead(withPath.c_str(), &root), kVostArchiveWriteOK) << writer.GetFailureReason();
  const long M = writer.fIDs[0], doc = writer.fIDs[1], tlc = writer.fIDs[2], clipA = writer.fIDs[3],
             clipB = writer.fIDs[4], t = writer.fIDs[5];
  for (long id : writer.fIDs)
    ASSERT_GE(id, 0);

  const std::vector<uint8_t> without = ArchiveFileBytes(withoutPath);
  const std::vector<uint8_t> with = ArchiveFileBytes(withPath);
  ASSERT_GT(with.size(), without.size());
  ASSERT_TRUE(std::equal(without.begin(), without.end(), with.begin()));
  const std::vector<uint8_t> movieRecord(with.begin() + static_cast<long>(without.size()), with.end());

  const TVostMasterMovieHierarchyElement* transitionHost = movie.GetHierarchy(1);
  const uint32_t single = movie.GetHierarchy(0)->GetTrack()->GetTrackID();
  const uint32_t above = transitionHost->GetSourceA()->GetTrack()->GetTrackID();
  const uint32_t below = transitionHost->GetSourceB()->GetTrack()->GetTrackID();
  const uint32_t joined = transitionHost->GetTrack()->GetTrackID();
  // Track 1 is the background, 2 the original track; the hierarchies' tracks follow.
  EXPECT_EQ(single, 3u);
  EXPECT_EQ(std::set<uint32_t>({above, below, joined}), std::set<uint32_t>({4, 5, 6}));
  constexpr VostTime f = kFrame;

  Bytes e;
  // The movie: its document, codec and preview types.
  e.Object(kMovieID, M).Ref(doc).SInt32(0).SInt32(0);
  // The original track: id 2; files A at 0 and B one unit after A's 1200 units; the next
  // free time; the index map of data-file indexes 0 and 1.
  e.Object(kOriginalID, M + 1).SInt32(2).SInt32(2).SInt32(0).SInt32(1200).SInt32(1201).SInt32(1200);
  e.Ref(M).SInt32(2402).SInt32(2).SInt32(0).SInt32(1);
  e.SInt32(5).Time(0).Time(20 * f).Time(30 * f).Time(50 * f).Time(kEnd);
  e.SInt32(4);
  // Chunk [0, 20]: clip a below the top-level container, hosted by a one-track hierarchy
  // that hosts two chunks. Layers: object, parent object, back link, chunk, sources.
  e.Object(kChunkID, M + 2).Ref(M);
  e.Object(kLayerID, M + 3).Ref(tlc).Null().Null().Ref(M + 2);
  e.Object(kLayerID, M + 4).Ref(clipA).Ref(tlc).Ref(M + 3).Ref(M + 2).Null().Null();
  e.Null();
  e.Time(0).Time(20 * f);
  e.Object(kElementID, M + 5).Null().Null();
  e.Object(kTrackID, M + 6).SInt32(3).Ref(M).Null().Null().UInt32(0);
  e.SInt32(2);
  e.SInt32(0).SInt32(0);
  // Chunk [20, 30]: the transition joining b (above) and a.
  e.Object(kChunkID, M + 7).Ref(M);
  e.Object(kLayerID, M + 8).Ref(tlc).Null().Null().Ref(M + 7);
  e.Object(kLayerID, M + 9).Ref(t).Ref(tlc).Ref(M + 8).Ref(M + 7);
  e.Object(kLayerID, M + 10).Ref(clipB).Ref(tlc).Ref(M + 9).Ref(M + 7).Null().Null();
  e.Object(kLayerID, M + 11).Ref(clipA).Ref(tlc).Ref(M + 9).Ref(M + 7).Null().Null();
  e.Null();
  e.Time(20 * f).Time(30 * f);
  e.Object(kElementID, M + 12);
  e.Object(kElementID, M + 13).Null().Null();
  e.Object(kTrackID, M + 14).SInt32(static_cast<int32_t>(above)).Ref(M).Null().Null().UInt32(0).SInt32(0);
  e.Object(kElementID, M + 15).Null().Null();
  e.Object(kTrackID, M + 16).SInt32(static_cast<int32_t>(below)).Ref(M).Null().Null().UInt32(0).SInt32(0);
  e.Object(kTrackID, M + 17).SInt32(static_cast<int32_t>(joined)).Ref(M).Ref(M + 14).Ref(M + 16).UInt32(0);
  e.SInt32(1);
  e.SInt32(0).SInt32(0);
  // Chunk [30, 50]: clip b alone, in the first hierarchy again.
  e.Object(kChunkID, M + 18).Ref(M);
  e.Object(kLayerID, M + 19).Ref(tlc).Null().Null().Ref(M + 18);
  e.Object(kLayerID, M + 20).Ref(clipB).Ref(tlc).Ref(M + 19).Ref(M + 18).Null().Null();
  e.Null();
  e.Time(30 * f).Time(50 * f).Ref(M + 5).SInt32(0).SInt32(0);
  // Chunk [50, E]: nothing to show, no host.
  e.Object(kChunkID, M + 21).Ref(M);
  e.Object(kLayerID, M + 22).Ref(tlc).Null().Null().Ref(M + 21).Null().Null();
  e.Time(50 * f).Time(kEnd).Null().SInt32(0).SInt32(0);
  // The hierarchies, the background track, no text tracks, no text master track.
  e.SInt32(2).Ref(M + 5).Ref(M + 12);
  e.SInt32(1);
  e.SInt32(0);
  e.SInt32(0);
  EXPECT_EQ(movieRecord, e.Get());
}

TEST_F(MovieArchiveTest, AReopenedDocumentTakesItsLayoutInAndShowsTheSameFrames) {
  const std::string path = fFolder.Path() + "/doc.zov";
  const VostTime times[] = {0, 5 * kFrame, 21 * kFrame, 29 * kFrame, 45 * kFrame, 60 * kFrame};
  std::vector<QTImage> shown;
  std::string facts;
  {
    Tree tree(fFolder.Path());
    tree.Build(true);
    // An edit after the layout was made: the hierarchy of the edited span is made anew.
    tree.clips[0]->SetStartTrim(3 * kFrame);
    for (VostTime time : times)
      shown.push_back(tree.movie->GetMoviePicture(time));
    facts = LayoutFacts(*tree.movie);
    MovieAndTreeRoot root(tree.movie.get(), &tree.tlc);
    ASSERT_EQ(VideoTestArchiveHandler().WriteArchiveWithCPPHead(path.c_str(), &root), kVostArchiveWriteOK);
  }
  for (int round = 0; round < 2; ++round) {
    std::unique_ptr<ReadTree> read = Reopen(path);
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(read->kept);
    EXPECT_EQ(LayoutFacts(*read->movie), facts);
    for (size_t i = 0; i < std::size(times); ++i) {
      const QTImage picture = read->movie->GetMoviePicture(times[i]);
      ASSERT_EQ(picture.IsNull(), shown[i].IsNull()) << times[i];
      if (!picture.IsNull()) {
        EXPECT_EQ(0, std::memcmp(picture.Data(), shown[i].Data(), picture.Stride() * picture.Height())) << times[i];
      }
    }
  }
}

TEST_F(MovieArchiveTest, ALayoutThatNoLongerFitsTheTreeIsLaidOutAfresh) {
  const std::string path = fFolder.Path() + "/doc.zov";
  {
    Tree tree(fFolder.Path());
    tree.Build(true);
    MovieAndTreeRoot root(tree.movie.get(), &tree.tlc);
    ASSERT_EQ(VideoTestArchiveHandler().WriteArchiveWithCPPHead(path.c_str(), &root), kVostArchiveWriteOK);
  }
  // Clip b moved before its movie was opened (a movie not yet open ignores the bracket):
  // the read layout shows it where it was.
  std::unique_ptr<ReadTree> read = Reopen(path, [](ReadTree& r) {
    for (long i = 0; i < r.tlc->GetChildrenCount(); ++i) {
      TVostWSObj* b = r.tlc->GetChild(i);
      if (b->GetName() != std::string("b"))
        continue;
      TVostWSObjPos pos = b->GetPos();
      pos.fStartTime = 25 * kFrame;
      b->_SetPos(pos);
    }
  });
  ASSERT_NE(read, nullptr);
  EXPECT_FALSE(read->kept);
  // Each clip counts the layers that show it, once: the read layout's uses were let go.
  for (long i = 0; i < 2; ++i) {
    const auto* clip = dynamic_cast<TVideoObject*>(read->tlc->GetChild(i));
    int layers = 0;
    for (long c = 0; c < read->movie->GetChunkCount(); ++c) {
      std::vector<const TVostMasterMovieChunkHierarchyElement*> pending{read->movie->GetChunk(c)->GetRoot()};
      while (!pending.empty()) {
        const TVostMasterMovieChunkHierarchyElement* node = pending.back();
        pending.pop_back();
        if (!node)
          continue;
        layers += node->GetObject() == clip ? 1 : 0;
        pending.push_back(node->GetSourceA());
        pending.push_back(node->GetSourceB());
      }
    }
    EXPECT_GT(layers, 0);
    EXPECT_EQ(clip->GetRefCount(), layers) << clip->GetName();
  }
  EXPECT_EQ(read->movie->GetSplits(), (std::vector<VostTime>{0, 25 * kFrame, 30 * kFrame, 55 * kFrame, kEnd}));
  TVostMasterMovie fresh(read->document.get(), 0, false);
  fresh.SetEffects(read->effects.get());
  fresh.RebuildFromTree();
  EXPECT_EQ(read->movie->DescribeLayout(), fresh.DescribeLayout());
}

// ---- older versions and damage ----

// What a hand-built movie record holds; the defaults make a valid one.
struct RecordFields {
  unsigned long version = 0x10035;
  int32_t originalTrackID = 2;
  VostTime lastSplit = kEnd;
  VostTime chunkEnd = kEnd;
  int32_t splitCount = 2;
  std::vector<int32_t> indexMap = {1, -1, 0};
  bool hostChunk = false;
  int32_t hostUses = 1;
  int listedHierarchies = 1;
  uint32_t textTrackKind = 2;
  bool textClipIsMovie = false;
};

// A movie over one chunk with two files in its original track (A at 0 and B at 1201, 1200
// units each), a text track of id 7 and text master track 9, at the fields's version, with
// the fields each version has. Instance ids: the movie 0, its document 1, the original
// track 2, the chunk 3, the text track 4, a hierarchy element 5 and its track 6.
std::vector<uint8_t> MovieRecord(const RecordFields& s) {
  Bytes b;
  b.Header(s.version);
  b.Object(kMovieID, 0).Object(kDocID, 1).SInt32(0).SInt32(0);
  b.Object(kOriginalID, 2).SInt32(s.originalTrackID).SInt32(2);
  if (s.version < kVostMovieTimeValuesArchiveVersion)
    b.Time(0).Time(96000).Time(96080).Time(96000).Ref(0).Time(192160);
  else
    b.SInt32(0).SInt32(1200).SInt32(1201).SInt32(1200).Ref(0).SInt32(2402);
  if (s.version >= kVostMovieIndexMapArchiveVersion) {
    b.SInt32(static_cast<int32_t>(s.indexMap.size()));
    for (int32_t position : s.indexMap)
      b.SInt32(position);
  }
  b.SInt32(s.splitCount).Time(0);
  if (s.splitCount > 1)
    b.Time(s.lastSplit);
  b.SInt32(1).Object(kChunkID, 3).Ref(0).Null().Time(0).Time(s.chunkEnd);
  if (s.hostChunk) {
    b.Object(kElementID, 5).Null().Null().Object(kTrackID, 6).SInt32(3).Ref(0).Null().Null().UInt32(0);
    b.SInt32(s.hostUses);
  } else {
    b.Null();
  }
  if (s.version >= kVostChunkTextClipsArchiveVersion) {
    if (s.textClipIsMovie)
      b.SInt32(1).Ref(0);
    else
      b.SInt32(0);
  }
  if (s.version >= kVostChunkTextOwnersArchiveVersion)
    b.SInt32(0);
  b.SInt32(s.hostChunk ? s.listedHierarchies : 0);
  for (int i = 0; s.hostChunk && i < s.listedHierarchies; ++i)
    b.Ref(5);
  b.SInt32(0);
  if (s.version >= kVostMovieTextTracksArchiveVersion)
    b.SInt32(1).Object(kTextTrackID, 4).SInt32(7).Ref(0).Null().Null().UInt32(s.textTrackKind);
  if (s.version >= kVostMovieTextMasterArchiveVersion)
    b.SInt32(9);
  return b.Get();
}

class MovieRecordReadTest : public ::testing::Test {
protected:
  // The movie read from the bytes, or null with the reason.
  std::unique_ptr<TVostMasterMovie> Read(const std::vector<uint8_t>& bytes, std::string* reason = nullptr) {
    const std::string path = fFolder.Path() + "/movie.zov";
    WriteBytes(path, bytes);
    AnyVersionHandler handler;
    std::unique_ptr<TVostMasterMovie> movie = handler.ReadArchiveWithCPPHeadOf<TVostMasterMovie>(path.c_str());
    if (reason)
      *reason = handler.GetFailureReason();
    if (movie)
      fDocs.emplace_back(movie->GetDoc());
    return movie;
  }
  ~MovieRecordReadTest() override {
    for (auto& doc : fDocs)
      doc.reset();
  }
  TestFolder fFolder{"movie-records"};
  std::vector<std::unique_ptr<TVostDoc>> fDocs;
};

TEST_F(MovieRecordReadTest, EveryVersionReadsTheFieldsItHas) {
  struct Case {
    unsigned long version;
    std::vector<long> indexMap;
    long textTracks;
    uint32_t textMaster;
  };
  const Case cases[] = {
      {0x10017, {0, 1}, 0, 0},     // times in audio frames, no index map
      {0x10018, {0, 1}, 0, 0},     // times in movie units, still no index map
      {0x10019, {1, -1, 0}, 0, 0}, // the index map
      {0x10020, {1, -1, 0}, 0, 0},
      {0x10021, {1, -1, 0}, 1, 0}, // text tracks
      {0x10024, {1, -1, 0}, 1, 0},
      {0x10025, {1, -1, 0}, 1, 0}, // the chunks' text clips
      {0x10027, {1, -1, 0}, 1, 0},
      {0x10028, {1, -1, 0}, 1, 0}, // and their owners
      {0x1002E, {1, -1, 0}, 1, 0},
      {0x1002F, {1, -1, 0}, 1, 9}, // the text master track id
      {0x10035, {1, -1, 0}, 1, 9},
  };
  for (const Case& c : cases) {
    RecordFields fields;
    fields.version = c.version;
    std::string reason;
    std::unique_ptr<TVostMasterMovie> movie = Read(MovieRecord(fields), &reason);
    ASSERT_NE(movie, nullptr) << std::hex << c.version << ": " << reason;
    const TVostMasterMovieOriginalTrack* original = movie->GetOriginalTrack();
    EXPECT_EQ(original->GetTrackID(), 2u);
    EXPECT_EQ(original->GetStartTimes(), (std::vector<int64_t>{0, 1201})) << std::hex << c.version;
    EXPECT_EQ(original->GetDurations(), (std::vector<int64_t>{1200, 1200})) << std::hex << c.version;
    EXPECT_EQ(original->GetNextFreeTime(), 2402) << std::hex << c.version;
    EXPECT_EQ(original->GetIndexMap(), c.indexMap) << std::hex << c.version;
    EXPECT_EQ(movie->GetSplits(), (std::vector<VostTime>{0, kEnd}));
    ASSERT_EQ(movie->GetChunkCount(), 1);
    EXPECT_TRUE(movie->GetChunk(0)->GetTextClips().empty());
    ASSERT_EQ(movie->GetTextTrackCount(), c.textTracks) << std::hex << c.version;
    if (c.textTracks > 0) {
      EXPECT_EQ(movie->GetTextTrack(0)->GetTrackID(), 7u);
      EXPECT_EQ(movie->GetTextTrack(0)->GetKind(), VostMasterTrackKind::kText);
    }
    EXPECT_EQ(movie->GetTextMasterTrackID(), c.textMaster) << std::hex << c.version;
    EXPECT_TRUE(movie->HasArchivedLayout());
  }
}

TEST_F(MovieRecordReadTest, ALayoutThatContradictsItselfIsRefusedWithAReason) {
  struct Case {
    const char* name;
    std::function<void(RecordFields&)> change;
    const char* reason;
  };
  const Case cases[] = {
      {"no track id", [](RecordFields& s) { s.originalTrackID = 0; }, "track id 0"},
      {"one split", [](RecordFields& s) { s.splitCount = 1; }, "do not run from 0"},
      {"splits out of order", [](RecordFields& s) { s.lastSplit = 0; }, "not in increasing order"},
      {"a chunk beside its splits", [](RecordFields& s) { s.chunkEnd = kEnd - 1; }, "does not span its splits"},
      {"a file at a position the track lacks", [](RecordFields& s) { s.indexMap = {2}; }, "position 2 of 2"},
      {"a host counting two uses for one chunk", [](RecordFields& s) { s.hostChunk = true; s.hostUses = 2; },
       "counts 2 uses for 1 chunks"},
      {"a host outside the hierarchies", [](RecordFields& s) { s.hostChunk = true; s.listedHierarchies = 0; },
       "outside the movie's hierarchies"},
      {"a hierarchy listed twice", [](RecordFields& s) { s.hostChunk = true; s.listedHierarchies = 2; },
       "belongs to the working movie twice"},
      {"a text track of the video kind", [](RecordFields& s) { s.textTrackKind = 0; }, "not of the text kind"},
      {"a text track of an unknown kind", [](RecordFields& s) { s.textTrackKind = 3; }, "of kind 3"},
      {"a text clip that is not one", [](RecordFields& s) { s.textClipIsMovie = true; }, "text clip is a TVostMasterMovie"},
  };
  RecordFields valid;
  valid.hostChunk = true;
  ASSERT_NE(Read(MovieRecord(valid)), nullptr);
  for (const Case& c : cases) {
    RecordFields fields;
    c.change(fields);
    std::string reason;
    EXPECT_EQ(Read(MovieRecord(fields), &reason), nullptr) << c.name;
    EXPECT_NE(reason.find(c.reason), std::string::npos) << c.name << ": " << reason;
  }
}

TEST_F(MovieRecordReadTest, EveryTruncationIsRefused) {
  RecordFields fields;
  fields.hostChunk = true;
  const std::vector<uint8_t> whole = MovieRecord(fields);
  for (size_t size = kVostArchiveHeaderSize; size < whole.size(); size += 4) {
    std::string reason;
    EXPECT_EQ(Read(std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(size)), &reason), nullptr)
        << size;
    EXPECT_FALSE(reason.empty()) << size;
  }
}

}  // namespace
