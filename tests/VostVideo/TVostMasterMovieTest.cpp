/*
 * Exercises the movie that TVostMasterMovie keeps in step with a tree of clips. With the first
 * fixture a test edits clips under fTLC, and the edits reach fMovie without a call to it; the test
 * then looks at splits, chunks, shared hierarchy elements or rendered pictures. With the second
 * fixture a document is saved, its pictures and layout are kept in fShown and fLayout, and the
 * document read back is compared with them. Both fixtures put the source files in the original
 * track before they add clips, and both destroy the movie before the tree it was built from.
 */
#include "Source/Vost/TVostMasterMovie.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <cstring>
#include <random>
#include <set>
#include <tuple>

#include "Platform/Movie/MovieTestSupport.h"
#include "Platform/Movie/QTMedia.h"
#include "Platform/Movie/QTMediaFile.h"
#include "Platform/Movie/QTMovieFile.h"
#include "Platform/Movie/QTMovie.h"
#include "Platform/Movie/QTMovieRenderer.h"
#include "Platform/Movie/QTTrack.h"
#include "Source/Vost/TVideoClip.h"
#include "Source/Vost/TVostContainer.h"
#include "Source/Vost/TVostMasterMovieParts.h"
#include "Source/Vost/TVostTLC.h"
#include "VostVideo/VostVideoTestSupport.h"
#include "support/TestFolder.h"

using namespace vost_video_test;

namespace {


// A document with a working movie and two 8-second colour movies in its original track.
class WorkingMovieTest : public ::testing::Test {
protected:
  // Runs once, before the first fixture object is made, so the members that read sFolder->Path()
  // find it set. The two source movies are shared by every test of this fixture and have to stay
  // unchanged. Each has 200 frames at 25 per second, which gives the 8 seconds.
  static void SetUpTestSuite() {
    sFolder = new TestFolder("working-movie");
    ASSERT_TRUE(WriteColourMovie(sFolder->Path() + "/a.mov", 200, 64, 48, 25, 1));
    ASSERT_TRUE(WriteColourMovie(sFolder->Path() + "/b.mov", 200, 64, 48, 25, 1, 2));
  }
  static void TearDownTestSuite() {
    delete sFolder;
    sFolder = nullptr;
  }

  // EXPECT is used here because the ASSERT macros return from the function, which a constructor
  // does not allow. Both files go into the original track up front, so a test can place clips of
  // either one straight away.
  WorkingMovieTest() {
    fMovie = std::make_unique<TVostMasterMovie>(&fDocument, 0);
    fMovie->SetEffects(&fEffects);
    // The order matters to the tests: fFileB lies behind fFileA in the original track, and the
    // stretching test depends on fFileA having a successor.
    for (TestChunkFile* file : {&fFileA, &fFileB}) {
      std::unique_ptr<QTMovie> source;
      EXPECT_EQ(QTMediaFile::LoadMovie(file->fPath, source), kQTNoErr);
      fMovie->GetOriginalTrack()->AddFileInOriginalTrack(file, *source);
    }
  }
  // The movie goes first, so it no longer follows the tree while the clips are deleted. The loop
  // ends only because deleting a child also takes it out of fTLC, which is why it asks for child 0
  // each time.
  ~WorkingMovieTest() override {
    fMovie.reset();
    while (fTLC.GetChildrenCount() > 0)
      delete fTLC.GetChild(0);
  }

  // Start is relative to the parent, and a null file means fFileA. The returned pointer is not for
  // the caller to free, except through RemoveObject; the fixture's destructor deletes whatever
  // still stands directly under fTLC.
  TVideoClip* AddClip(const char* name, TVostWSObj* parent, VostTime start, VostTime length, int vertical = 0,
                      TestChunkFile* file = nullptr) {
    TVostWSObjPos pos{parent, 0, start, vertical};
    auto* clip = new TVideoClip(name, &fDoc, file ? file : &fFileA, length, pos);
    clip->_SetPos(pos);
    return clip;
  }
  // Takes the object out of the tree before deleting it. This is the step by which the live movie
  // drops the object's chunks, as the split test checks.
  void RemoveObject(TVostWSObj* object) {
    object->SetOuttaHierarchy();
    delete object;
  }
  // Lays out a second, temporary movie from the same tree in one go and returns its description.
  // Comparing that text with fMovie->DescribeLayout() shows whether step-by-step updates gave the
  // same result as a fresh build.
  std::string Rebuilt() {
    TVostMasterMovie rebuilt(&fDocument, 0, false);
    rebuilt.SetEffects(&fEffects);
    rebuilt.RebuildFromTree();
    return rebuilt.DescribeLayout();
  }
  std::vector<VostTime> Splits() const { return fMovie->GetSplits(); }

  static TestFolder* sFolder;
  TVostDoc fDoc{kRate};
  // The members below take the addresses of those above, so the order of declaration is also the
  // order they need: document, tree, video document, effects, files, and the movie last.
  TVostTLC fTLC{"tlc", &fDoc};
  TestVideoDocument fDocument{&fDoc, &fTLC, sFolder->Path()};
  TestEffects fEffects{&fDoc};
  TestChunkFile fFileA{&fDoc, 0, sFolder->Path() + "/a.mov"};
  TestChunkFile fFileB{&fDoc, 1, sFolder->Path() + "/b.mov"};
  std::unique_ptr<TVostMasterMovie> fMovie;
};

TestFolder* WorkingMovieTest::sFolder = nullptr;

TEST_F(WorkingMovieTest, ANewMovieHasOneEmptyChunkOverTenHours) {
  TVostMasterMovie movie(&fDocument, 0, false);
  // The length fixes the time unit: 1,728,000,000 over ten hours, or 36,000 seconds, is 48,000
  // units per second.
  EXPECT_EQ(movie.GetEnd(), 1'728'000'000);
  // Splits include both outer ends, so there is one more split than there are chunks: two splits
  // here, one chunk.
  EXPECT_EQ(movie.GetSplits(), (std::vector<VostTime>{0, 1'728'000'000}));
  ASSERT_EQ(movie.GetChunkCount(), 1);
  EXPECT_EQ(movie.GetChunk(0)->GetRoot()->GetObject(), &fTLC);
  EXPECT_EQ(movie.GetChunk(0)->GetRoot()->GetSourceA(), nullptr);
  // An empty chunk has a root for fTLC but no source below it, and so needs no hierarchy element.
  EXPECT_EQ(movie.GetHierarchyCount(), 0);
}

TEST_F(WorkingMovieTest, AWhiteBackgroundLiesBehindEverything) {
  const QTTrack* background = fMovie->GetBackgroundTrack();
  ASSERT_NE(background, nullptr);
  EXPECT_EQ(background->GetLayer(), kVostBackgroundTrackLayer);
  // The track is measured in the movie's own time scale, so the end has to be converted before the
  // two can be compared.
  EXPECT_EQ(background->GetDuration(), fMovie->TimeValueFromVostTime(fMovie->GetEnd()));
  EXPECT_TRUE(std::filesystem::exists(sFolder->File("background.mov")));
  const QTImage empty = fMovie->GetMoviePicture(kSecond);
  ASSERT_FALSE(empty.IsNull());
  EXPECT_EQ(empty.At(5, 5), (QTPixel{255, 255, 255, 255}));
  // The same moment is rendered again with a clip over it. The centre must stop being white, which
  // shows that the background lies behind the clip and not over it.
  AddClip("clip", &fTLC, 0, 2 * kSecond);
  const QTImage shown = fMovie->GetMoviePicture(kSecond);
  EXPECT_NE(shown.At(shown.Width() / 2, shown.Height() / 2), (QTPixel{255, 255, 255, 255}));
}

TEST_F(WorkingMovieTest, AGapBetweenClipsShowsTheWhiteBackground) {
  AddClip("first", &fTLC, 0, kSecond);
  AddClip("second", &fTLC, 2 * kSecond, kSecond, 1, &fFileB);
  // The clips cover seconds 0 to 1 and 2 to 3, so 1.5 s is the middle of the gap.
  const VostTime gapTime = kSecond + kSecond / 2;
  const QTImage gap = fMovie->GetMoviePicture(gapTime);
  ASSERT_FALSE(gap.IsNull());
  for (int y = 0; y < gap.Height(); ++y)
    for (int x = 0; x < gap.Width(); ++x)
      ASSERT_EQ(gap.At(x, y), (QTPixel{255, 255, 255, 255})) << x << "," << y;
  // Samples the middle of each clip, at 0.5 s and 2.5 s, so that a movie showing white all the
  // time would not pass.
  for (VostTime shownTime : {kSecond / 2, 2 * kSecond + kSecond / 2}) {
    const QTImage shown = fMovie->GetMoviePicture(shownTime);
    EXPECT_NE(shown.At(shown.Width() / 2, shown.Height() / 2), (QTPixel{255, 255, 255, 255})) << shownTime;
  }
  // Only the background holds the white picture: every track in front of it is see-through
  // in the gap, so no chunk shape's tracks can cover another's pictures.
  QTMovieRenderer renderer;
  const QTMovie& movie = *fMovie->GetMovie();
  // Track indexes start at 1, hence the inclusive upper bound. A smaller layer number lies further
  // in front, so the test below picks the visual tracks in front of the background.
  for (size_t i = 1; i <= movie.GetTrackCount(); ++i) {
    const QTTrack* track = movie.GetIndTrack(i);
    if (track->GetLayer() < kVostBackgroundTrackLayer && track->IsVisual())
      EXPECT_TRUE(renderer.GetTrackPicture(*track, fMovie->TimeValueFromVostTime(gapTime)).IsNull()) << i;
  }
}

TEST_F(WorkingMovieTest, FormatsFollowTheCodecType) {
  TVostMasterMovie movie(&fDocument, 4, false);
  EXPECT_EQ(movie.GetWorkingWidth(), 721);
  EXPECT_EQ(movie.GetViewerWidth(), 1024);
  // Changing the type on an existing movie must replace its formats and its timing. The rate
  // follows from the two numbers: 2997 units per second at 100 units per frame is 29.97 frames per
  // second.
  movie.SetWorkingCodecType(1);
  EXPECT_EQ(movie.GetTimeScale(), 2997);
  EXPECT_EQ(movie.GetFrameDuration(), 100);
  EXPECT_FLOAT_EQ(movie.GetFPS(), 29.97f);
  movie.SetWorkingCodecType(9);
  EXPECT_EQ(movie.GetWorkingWidth(), 320);
  EXPECT_EQ(movie.GetViewerWidth(), 320);
  EXPECT_EQ(movie.GetTimeScale(), 2997);
}

TEST_F(WorkingMovieTest, AClipSplitsTheChunksAndRemovingItMergesThemBack) {
  TVideoClip* clip = AddClip("clip", &fTLC, 2 * kSecond, 3 * kSecond);
  // The clip runs from 2 s to 5 s, and each of its edges becomes a split. The four splits bound
  // three chunks: empty, clip, empty.
  EXPECT_EQ(Splits(), (std::vector<VostTime>{0, 2 * kSecond, 5 * kSecond, fMovie->GetEnd()}));
  ASSERT_EQ(fMovie->GetChunkCount(), 3);
  EXPECT_EQ(fMovie->GetChunk(0)->GetRoot()->GetSourceA(), nullptr);
  EXPECT_EQ(fMovie->GetChunk(1)->GetRoot()->GetSourceA()->GetObject(), clip);
  EXPECT_EQ(fMovie->GetChunk(2)->GetRoot()->GetSourceA(), nullptr);
  // Only the middle chunk has a source, so a single hierarchy element exists and it has one user.
  ASSERT_EQ(fMovie->GetHierarchyCount(), 1);
  EXPECT_EQ(fMovie->GetHierarchy(0)->GetUseCount(), 1);
  EXPECT_EQ(clip->GetRefCount(), 1);
  const QTTrack* track = fMovie->GetHierarchy(0)->GetTrack()->GetQTTrack();
  QTTimeValue media = 0;
  // The track has media only where its chunk lies: 3 s is inside the clip and maps to a media
  // time, while 6 s is past its end and does not.
  EXPECT_TRUE(track->GetMediaTimeAt(fMovie->TimeValueFromVostTime(3 * kSecond), media));
  EXPECT_FALSE(track->GetMediaTimeAt(fMovie->TimeValueFromVostTime(6 * kSecond), media));

  RemoveObject(clip);
  // Once the clip is gone, the empty chunks on both sides are alike, so the splits at 2 s and 5 s
  // must go too and leave the single chunk of a new movie.
  EXPECT_EQ(Splits(), (std::vector<VostTime>{0, fMovie->GetEnd()}));
  EXPECT_EQ(fMovie->GetChunkCount(), 1);
  EXPECT_EQ(fMovie->GetHierarchyCount(), 0);
}

TEST_F(WorkingMovieTest, ChunksOfOneShapeShareAHierarchyElement) {
  AddClip("one", &fTLC, 1 * kSecond, 1 * kSecond);
  AddClip("two", &fTLC, 4 * kSecond, 1 * kSecond, 0, &fFileB);
  // The clips differ in name, time and file, but both chunks are a lone clip under fTLC. Sharing
  // depends on that shape, so one element serves both and counts two uses.
  ASSERT_EQ(fMovie->GetHierarchyCount(), 1);
  EXPECT_EQ(fMovie->GetHierarchy(0)->GetUseCount(), 2);
}

TEST_F(WorkingMovieTest, OverlappingClipsAreJoinedByATransitionWithTheHigherLayerFirst) {
  TVideoClip* low = AddClip("low", &fTLC, 0, 4 * kSecond, 1);
  TVideoClip* high = AddClip("high", &fTLC, 2 * kSecond, 4 * kSecond, 5, &fFileB);
  // The clips run from 0 to 4 s and from 2 to 6 s, so the chunk that starts at 2 s is the one
  // holding both.
  TVostMasterMovieChunk* overlap = fMovie->GetChunkStartingAtTime(2 * kSecond);
  ASSERT_NE(overlap, nullptr);
  const TVostMasterMovieChunkHierarchyElement* node = overlap->GetRoot()->GetSourceA();
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->GetObject()->GetType(), VostWSObjType::kTransition);
  EXPECT_EQ(node->GetSourceA()->GetObject(), high);
  EXPECT_EQ(node->GetSourceB()->GetObject(), low);
  // The transition's track takes its pictures from the tracks of its two sources, with one input
  // map entry for each.
  EXPECT_EQ(overlap->GetHost()->GetTrack()->GetQTTrack()->GetInputMap().size(), 2u);
}

TEST_F(WorkingMovieTest, FourLayersGiveATransitionOfTransitions) {
  // Layer i covers seconds i to i + 8, so all four are present from 3 s, where layer3 starts,
  // until 8 s, where layer0 ends.
  for (int i = 0; i < 4; ++i)
    AddClip(("layer" + std::to_string(i)).c_str(), &fTLC, i * kSecond, 8 * kSecond, i);
  TVostMasterMovieChunk* all = fMovie->GetChunkStartingAtTime(3 * kSecond);
  ASSERT_NE(all, nullptr);
  const TVostMasterMovieChunkHierarchyElement* top = all->GetRoot()->GetSourceA();
  ASSERT_EQ(top->GetObject()->GetType(), VostWSObjType::kTransition);
  EXPECT_EQ(top->GetSourceA()->GetObject()->GetType(), VostWSObjType::kTransition);
  EXPECT_EQ(top->GetSourceB()->GetObject()->GetType(), VostWSObjType::kTransition);
  // Higher layers come first at both levels, so the two outermost leaves are the top and the
  // bottom layer.
  EXPECT_STREQ(top->GetSourceA()->GetSourceA()->GetObject()->GetName(), "layer3");
  EXPECT_STREQ(top->GetSourceB()->GetSourceB()->GetObject()->GetName(), "layer0");
}

TEST_F(WorkingMovieTest, SplitsAtTheEndsOrAtAnExistingTimeChangeNothing) {
  // The first and last splits are fixed: adding them again, adding one past the end or removing
  // either leaves the list as it was.
  fMovie->AddSplit(0);
  fMovie->AddSplit(fMovie->GetEnd());
  fMovie->AddSplit(fMovie->GetEnd() + 5);
  fMovie->RemoveSplit(0);
  fMovie->RemoveSplit(fMovie->GetEnd());
  EXPECT_EQ(Splits(), (std::vector<VostTime>{0, fMovie->GetEnd()}));
  fMovie->AddSplit(kSecond);
  // The second call finds the split already there. Without that check an empty chunk would appear
  // and the count would be 3.
  fMovie->AddSplit(kSecond);
  EXPECT_EQ(fMovie->GetChunkCount(), 2);
}

TEST_F(WorkingMovieTest, VideoBeyondTheMovieEndIsCutAtTheEnd) {
  // The clip starts one second before the end and is three seconds long, so two seconds hang over.
  // The splits become 0, end minus 1 s and end, which makes two chunks.
  AddClip("late", &fTLC, fMovie->GetEnd() - kSecond, 3 * kSecond);
  EXPECT_EQ(Splits().back(), fMovie->GetEnd());
  EXPECT_EQ(fMovie->GetChunkCount(), 2);
  // The end is exclusive: the last moment with a picture lies before GetEnd().
  EXPECT_TRUE(fMovie->GetMoviePicture(fMovie->GetEnd()).IsNull());
}

TEST_F(WorkingMovieTest, RemovingAnObjectNotInTheMovieDoesNothing) {
  // With a null parent the clip belongs to no tree, so the movie has no chunk that refers to it.
  TVostWSObjPos pos{nullptr, 0, 0, 0};
  TVideoClip loose("loose", &fDoc, &fFileA, kSecond, pos);
  fMovie->RemoveSubMovie(&loose);
  EXPECT_EQ(fMovie->GetChunkCount(), 1);
}

// Random edits of clips in the top-level container and in a track; after each, the movie
// kept in step must lay out exactly like one rebuilt from the tree.
// The frame among `candidates` whose colour the middle of the picture shows.
int FrameShown(const QTImage& picture, const std::vector<int>& candidates) {
  // The centre is sampled, away from the edges of the picture, and is matched to the nearest
  // colour, since rendering need not give the exact value back.
  const QTPixel p = picture.At(picture.Width() / 2, picture.Height() / 2);
  int best = -1;
  // Larger than any possible distance, as three 8-bit channels give at most 3 × 255², or 195,075.
  // The first candidate therefore always replaces it, and -1 comes back only for an empty list. On
  // a tie the earlier candidate stays.
  int bestDistance = 1 << 30;
  for (int k : candidates) {
    const FrameColour c = ColourOfFrame(k);
    const int distance = (p.r - c.r) * (p.r - c.r) + (p.g - c.g) * (p.g - c.g) + (p.b - c.b) * (p.b - c.b);
    if (distance < bestDistance) {
      bestDistance = distance;
      best = k;
    }
  }
  return best;
}

// A clip of 250 frames over a 200-frame file (another file follows it in the original
// track) shows the file up to one frame before the next file's start, stretched over the
// clip: clip frame k shows source frame floor(k × 199 / 250). The colours are the test
// movie's, known frame by frame.
TEST_F(WorkingMovieTest, AClipRunningPastItsFilesEndStretchesTheFileUpToOneFrameBeforeTheNext) {
  AddClip("long", &fTLC, 0, 250 * kFrame);
  for (int k : {0, 100, 248, 249}) {
    // A quarter of a frame past the boundary keeps rounding from landing on the frame before.
    const QTImage picture = fMovie->GetMoviePicture(k * kFrame + kFrame / 4);
    ASSERT_FALSE(picture.IsNull()) << k;
    // Integer division does the flooring: frames 0, 100, 248 and 249 give 0, 79, 197 and 198.
    // Source frame 199, the file's last, is never reached.
    const int expected = k * 199 / 250;
    // The neighbours are offered as candidates so that a picture one frame off is recognised as
    // such.
    EXPECT_EQ(FrameShown(picture, {expected - 1, expected, expected + 1, expected + 2}), expected) << "clip frame " << k;
  }
}

TEST_F(WorkingMovieTest, EveryEditKeepsTheMovieEqualToARebuild) {
  auto* track = new TVostContainer("track", &fDoc);
  track->_SetPos({&fTLC, 0, 0, 3});
  // The fixed seed makes one build repeat the same edits on each run, so a failing step number can
  // be reached again.
  std::mt19937 random(1234);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  std::vector<TVideoClip*> clips;
  std::vector<std::pair<TVideoClip*, std::unique_ptr<TVostWSObjMemento>>> undo;
  int made = 0;
  for (int step = 0; step < 120; ++step) {
    // With no clips left there is nothing to edit, so the step is forced to be an insert.
    const int op = clips.empty() ? 0 : pick(7);
    TVideoClip* clip = clips.empty() ? nullptr : clips[pick(static_cast<int>(clips.size()))];
    std::string what;
    // The state is taken before the switch, so it is the one from before the edit. Inserts and
    // deletes are left out, as there is no earlier or no later clip to restore.
    if (op != 0 && op != 1 && clip)
      undo.emplace_back(clip, clip->GetMemento());
    switch (op) {
      case 0: {
        TVostWSObj* parent = pick(2) ? static_cast<TVostWSObj*>(track) : &fTLC;
        // Starts are multiples of 5 frames from 0 to 195 and lengths multiples of 4 frames from 4
        // to 120. On so short a stretch the clips often overlap, and edges often fall on the same
        // time.
        clips.push_back(AddClip(("c" + std::to_string(made++)).c_str(), parent, pick(40) * kFrame * 5,
                                (1 + pick(30)) * kFrame * 4, pick(4), pick(2) ? &fFileA : &fFileB));
        what = "insert";
        break;
      }
      case 1:
        // The entries hold plain pointers to the clip, so they and the one in clips must go before
        // the clip is deleted.
        std::erase_if(undo, [&](const auto& u) { return u.first == clip; });
        std::erase(clips, clip);
        RemoveObject(clip);
        what = "delete";
        break;
      case 2:
        clip->SetPos({clip->GetParent(), 0, pick(40) * kFrame * 5, pick(4)});
        what = "move";
        break;
      case 3:
        clip->SetStartTrim(pick(20) * kFrame);
        // The clip is moved to where its trimmed material now begins. That start time is absolute
        // while a position counts from the parent, hence the subtraction.
        clip->SetPos({clip->GetParent(), 0, clip->GetTrimmedChunkList()->GetStartTime() -
                                                clip->GetParent()->GetAbsoluteStartTime(),
                      clip->GetPos().fVerticalPos});
        what = "start trim";
        break;
      case 4:
        clip->SetEndTrim(pick(20) * kFrame);
        what = "end trim";
        break;
      case 5: {
        // The cut begins 0 to 19 frames after the clip's start and is 1 to 10 frames long.
        const VostTime from = clip->GetAbsoluteStartTime() + pick(20) * kFrame;
        if (!clip->DeleteSlice(from, from + (1 + pick(10)) * kFrame, nullptr))
          what = "slice";
        break;
      }
      default:
        if (!undo.empty()) {
          auto& [target, memento] = undo.back();
          target->SetMemento(memento.get());
          undo.pop_back();
          what = "undo";
        }
        break;
    }
    // Compared after each step, because the live movie carries its state forward; stopping at the
    // first difference names the edit that caused it.
    ASSERT_EQ(fMovie->DescribeLayout(), Rebuilt()) << "after step " << step << " (" << what << ")";
  }
}

}  // namespace

namespace {

// A document with two clips saved in a project folder, and what it showed.
class WorkingMovieFileTest : public ::testing::Test {
protected:
  // The folder belongs to the fixture object, and gtest makes a new one for each test, so tests
  // may damage or remove the files in it.
  WorkingMovieFileTest() {
    EXPECT_TRUE(WriteColourMovie(fFolder.Path() + "/a.mov", 50, 64, 48, 25, 1));
    EXPECT_TRUE(WriteColourMovie(fFolder.Path() + "/b.mov", 50, 64, 48, 25, 1, 2));
  }

  // Builds, shows and saves the document; answers the archive path.
  std::string SaveDocument() {
    TestArchiveDoc doc;
    TVostTLC tlc("tlc", &doc);
    TestVideoDocument document(&doc, &tlc, fFolder.Path());
    TestEffects effects(&doc);
    TestChunkFile fileA(&doc, 0, fFolder.Path() + "/a.mov");
    TestChunkFile fileB(&doc, 1, fFolder.Path() + "/b.mov");
    auto movie = std::make_unique<TVostMasterMovie>(&document, 0);
    movie->SetEffects(&effects);
    for (TestChunkFile* file : {&fileA, &fileB}) {
      std::unique_ptr<QTMovie> source;
      EXPECT_EQ(QTMediaFile::LoadMovie(file->fPath, source), kQTNoErr);
      movie->GetOriginalTrack()->AddFileInOriginalTrack(file, *source);
    }
    // Clip a is placed on frames 0 to 30 and clip b on frames 20 to 50 of a higher layer, so the
    // saved layout also holds a transition.
    for (auto [name, file, start, vertical] :
         {std::tuple{"a", &fileA, 0 * kFrame, 1}, std::tuple{"b", &fileB, 20 * kFrame, 2}}) {
      TVostWSObjPos pos{&tlc, 0, start, vertical};
      auto* clip = new TVideoClip(name, &doc, file, 30 * kFrame, pos);
      clip->_SetPos(pos);
    }
    // A trim is included so that the archive has to carry more than the clips' positions and
    // lengths.
    dynamic_cast<TVideoClip*>(tlc.GetChild(0))->SetStartTrim(3 * kFrame);
    // Pictures and layout are recorded before saving and serve as the expected values for every
    // later reopening.
    for (VostTime t : kTimes)
      fShown.push_back(movie->GetMoviePicture(t));
    fLayout = movie->DescribeLayout();
    const std::string path = fFolder.Path() + "/doc.zov";
    MovieAndTreeRoot root(movie.get(), &tlc);
    EXPECT_EQ(VideoTestArchiveHandler().WriteArchiveWithCPPHead(path.c_str(), &root), kVostArchiveWriteOK);
    // The objects are taken down by hand, movie first and then the clips, so that nothing of them
    // is left when the document is read back.
    movie.reset();
    while (tlc.GetChildrenCount() > 0)
      delete tlc.GetChild(0);
    return path;
  }

  // Reads the document back, opens its working movie and checks it shows the same;
  // answers whether the saved movie file was kept.
  bool ReopenAndCompare(const std::string& path) {
    VideoTestArchiveHandler reader;
    reader.SetFolderPath(fFolder.Path());
    std::unique_ptr<MovieAndTreeRoot> root = reader.ReadArchiveWithCPPHeadOf<MovieAndTreeRoot>(path.c_str());
    EXPECT_NE(root, nullptr) << reader.GetFailureReason();
    if (!root)
      return false;
    // Only the tree is owned by a smart pointer from here on; the movie, the document and the
    // files are deleted by hand below.
    std::unique_ptr<TVostTLC> tlc(dynamic_cast<TVostTLC*>(root->fTLC));
    TVostMasterMovie* movie = root->fMovie;
    EXPECT_NE(movie, nullptr);
    TVostDoc* doc = movie->GetDoc();
    TestVideoDocument document(doc, tlc.get(), fFolder.Path());
    TestEffects effects(doc);
    AdoptReadTransitions(*movie, effects);
    // True means the saved movie file fitted the layout that was read and was kept; false means it
    // was rebuilt. The checks after it are the same for both, as the result has to look the same
    // either way.
    const bool kept = movie->OpenOrRebuild(&document, &effects);
    EXPECT_EQ(movie->DescribeLayout(), fLayout);
    for (size_t i = 0; i < std::size(kTimes); ++i) {
      const QTImage shown = movie->GetMoviePicture(kTimes[i]);
      EXPECT_EQ(shown.IsNull(), fShown[i].IsNull()) << "at " << kTimes[i];
      if (!shown.IsNull() && !fShown[i].IsNull()) {
        // The match has to be exact, byte for byte over whole rows, with no tolerance for colour.
        EXPECT_EQ(0, std::memcmp(shown.Data(), fShown[i].Data(), shown.Stride() * shown.Height())) << "at " << kTimes[i];
      }
    }
    // The files are reached through the clips, so their pointers are gathered before the tree
    // goes. The set keeps a file used by several clips from being deleted twice.
    std::set<TestChunkFile*> files;
    for (long i = 0; i < tlc->GetChildrenCount(); ++i)
      if (auto* clip = dynamic_cast<TVideoClip*>(tlc->GetChild(i)))
        files.insert(dynamic_cast<TestChunkFile*>(clip->GetPreTrimChunkList()->GetChunk(0).GetFile()));
    // The teardown runs from user to used: movie, transitions, tree, files and finally the
    // document.
    delete movie;
    effects.fTransitions.clear();
    tlc.reset();
    for (TestChunkFile* file : files)
      delete file;
    delete doc;
    return kept;
  }

  // The samples take in the start, a moment where only clip a lies, two moments after clip b
  // starts at frame 20, one where only b lies, and frame 60, past both clips.
  static constexpr VostTime kTimes[] = {0, 5 * kFrame, 21 * kFrame, 29 * kFrame, 45 * kFrame, 60 * kFrame};
  TestFolder fFolder{"working-movie-file"};
  std::vector<QTImage> fShown;
  std::string fLayout;
};

TEST_F(WorkingMovieFileTest, ADocumentWithVideoReopensShowingTheSameFrames) {
  const std::string path = SaveDocument();
  EXPECT_TRUE(std::filesystem::exists(fFolder.Path() + "/WorkingMaster.mov"));
  // Makes sure a real picture was recorded inside clip a, since two null pictures would also count
  // as equal.
  EXPECT_FALSE(fShown[1].IsNull());
  // The layout read with the movie fits the movie file written with it: both opens keep it.
  EXPECT_TRUE(ReopenAndCompare(path));
  EXPECT_TRUE(ReopenAndCompare(path));
}

TEST_F(WorkingMovieFileTest, AMissingWorkingMovieIsRebuiltOnOpen) {
  const std::string path = SaveDocument();
  std::filesystem::remove(fFolder.Path() + "/WorkingMaster.mov");
  EXPECT_FALSE(ReopenAndCompare(path));
  EXPECT_TRUE(std::filesystem::exists(fFolder.Path() + "/WorkingMaster.mov"));
  // The archive was not saved again, so this shows that the rebuilt file fits the layout already
  // stored in it.
  EXPECT_TRUE(ReopenAndCompare(path));
}

TEST_F(WorkingMovieFileTest, ADamagedOrForeignWorkingMovieIsRebuiltOnOpen) {
  const std::string path = SaveDocument();
  const std::string moviePath = fFolder.Path() + "/WorkingMaster.mov";
  // Cut to half its size, the file still exists but is no longer whole, so finding it by name must
  // not be enough to keep it.
  std::filesystem::resize_file(moviePath, std::filesystem::file_size(moviePath) / 2);
  EXPECT_FALSE(ReopenAndCompare(path));
  // A sound movie that does not belong to this document must be refused as well. Overwriting has
  // to be allowed because the rebuild just before has put a file back at this path.
  std::filesystem::copy_file(fFolder.Path() + "/a.mov", moviePath, std::filesystem::copy_options::overwrite_existing);
  EXPECT_FALSE(ReopenAndCompare(path));
  EXPECT_TRUE(ReopenAndCompare(path));
}

}  // namespace

namespace {

TEST_F(WorkingMovieTest, MakingTheProjectSelfContainedPointsTheMediaAtTheCopy) {
  AddClip("clip", &fTLC, 0, 2 * kSecond);
  const QTImage before = fMovie->GetMoviePicture(kSecond);
  ASSERT_FALSE(before.IsNull());
  TestFolder project("self-contained");
  const std::string copy = project.File("MovieFile_0.mov");
  // The target folder does not exist, so the copy fails and the call returns false. The real copy
  // after it shows that a failed try does not stand in the way of another.
  EXPECT_FALSE(fMovie->UpdateForSelfContainedProject(&fFileA, project.File("no/such/folder/x.mov"), nullptr));
  ASSERT_TRUE(fMovie->UpdateForSelfContainedProject(&fFileA, copy, nullptr));
  EXPECT_TRUE(std::filesystem::exists(copy));
  int toCopy = 0;
  for (size_t i = 1; i <= fMovie->GetMovie()->GetTrackCount(); ++i)
    if (const QTMedia* media = fMovie->GetMovie()->GetIndTrack(i)->GetMedia())
      for (const std::string& ref : media->GetDataRefs())
        toCopy += ref == copy ? 1 : 0;
  // At least two data references must name the copy, so moving just one of them would not pass.
  EXPECT_GE(toCopy, 2);
  const QTImage after = fMovie->GetMoviePicture(kSecond);
  ASSERT_FALSE(after.IsNull());
  // The copy holds the same frames, so the same moment must give the same pixel as before.
  EXPECT_EQ(after.At(10, 10), before.At(10, 10));
}

TEST_F(WorkingMovieTest, AFileThatLeavesTheDocumentIsNoLongerShown) {
  AddClip("clip", &fTLC, 0, 2 * kSecond);
  // The clip is still in the tree at this point. References to the file are removed first, and
  // then its stretch of the original track.
  EXPECT_TRUE(fMovie->RemoveReferenceTo(&fFileA));
  fMovie->RemoveFileFromOriginalTrack(&fFileA);
  EXPECT_FALSE(fMovie->GetOriginalTrack()->HasFile(&fFileA));
  for (size_t i = 1; i <= fMovie->GetMovie()->GetTrackCount(); ++i) {
    if (const QTMedia* media = fMovie->GetMovie()->GetIndTrack(i)->GetMedia()) {
      // Looks through all data references of each track that has media, so that a leftover in any
      // of them is found.
      for (const std::string& ref : media->GetDataRefs())
        EXPECT_NE(ref, fFileA.fPath);
    }
  }
}

}  // namespace

namespace {

TEST_F(WorkingMovieTest, PlaybackQualitySetsTheHintsOfEveryHierarchyTrackOnly) {
  AddClip("low", &fTLC, 0, 4 * kSecond, 1);
  AddClip("high", &fTLC, 2 * kSecond, 4 * kSecond, 5, &fFileB);
  fMovie->SetPlaybackQuality(true, true);
  int hinted = 0;
  // Walks each hierarchy with an explicit stack, visiting an element and then pushing whichever of
  // its two sources exist.
  for (long h = 0; h < fMovie->GetHierarchyCount(); ++h) {
    std::vector<const TVostMasterMovieHierarchyElement*> elements{fMovie->GetHierarchy(h)};
    while (!elements.empty()) {
      const TVostMasterMovieHierarchyElement* element = elements.back();
      elements.pop_back();
      EXPECT_EQ(element->GetTrack()->GetQTTrack()->GetMedia()->GetPlayHints(), 0x100100u);
      ++hinted;
      for (const TVostMasterMovieHierarchyElement* source : {element->GetSourceA(), element->GetSourceB()})
        if (source)
          elements.push_back(source);
    }
  }
  // The lone clips before and after the overlap share one element, which adds 1; the transition
  // and its two sources add 3.
  EXPECT_EQ(hinted, 4);  // one clip alone, and a transition with its two layers
  // The original track is not part of any hierarchy, so its hints must stay at zero.
  EXPECT_EQ(fMovie->GetOriginalTrack()->GetQTTrack()->GetMedia()->GetPlayHints(), 0u);
  fMovie->SetPlaybackQuality(false, false);
  EXPECT_EQ(fMovie->GetHierarchy(0)->GetTrack()->GetQTTrack()->GetMedia()->GetPlayHints(), 0u);
}

}  // namespace

namespace {

TEST_F(WorkingMovieTest, AStillOfOneLayerLeavesTheMovieAsItWas) {
  auto* track = new TVostContainer("track", &fDoc);
  track->_SetPos({&fTLC, 0, 0, 1});
  // This clip lies inside a track, so it can be asked for on its own below that track although
  // another clip covers it from 2 s on.
  TVideoClip* low = AddClip("low", track, 0, 4 * kSecond);
  AddClip("high", &fTLC, 2 * kSecond, 4 * kSecond, 5, &fFileB);
  const std::string layout = fMovie->DescribeLayout();
  // At the start of the overlap the cross-fade shows the high clip (frame 0, colour 0);
  // the low clip alone below its track shows its frame 50.
  const QTImage composite = fMovie->GetMoviePicture(2 * kSecond);
  ASSERT_FALSE(composite.IsNull());
  EXPECT_NEAR(composite.At(composite.Width() / 2, composite.Height() / 2).r, ColourOfFrame(0).r, 6);
  const QTImage alone = fMovie->GetPictAtTime(low, track, 2 * kSecond);
  ASSERT_FALSE(alone.IsNull());
  // Two seconds at 25 frames per second is frame 50. The tolerance of 6 allows for small colour
  // differences in rendering.
  EXPECT_NEAR(alone.At(alone.Width() / 2, alone.Height() / 2).r, ColourOfFrame(50).r, 6);
  // Taking the still must not leave any split, chunk or element behind.
  EXPECT_EQ(fMovie->DescribeLayout(), layout);
  // The clip still lies under 3 s, but the chunks start at 0, 2, 4 and 6 s, and at a time where
  // none starts the answer is a null picture.
  EXPECT_TRUE(fMovie->GetPictAtTime(low, track, 3 * kSecond).IsNull());
  TVostWSObjPos pos{nullptr, 0, 0, 0};
  TVideoClip loose("loose", &fDoc, &fFileA, kSecond, pos);
  // A clip outside the tree also gives a null picture.
  EXPECT_TRUE(fMovie->GetPictAtTime(&loose, &fTLC, 0).IsNull());
}

}  // namespace
