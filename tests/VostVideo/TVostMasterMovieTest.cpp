#include "Source/Vost/TVostMasterMovie.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>

#include "Platform/Movie/MovieTestSupport.h"
#include "Platform/Movie/QTMediaFile.h"
#include "Platform/Movie/QTMovie.h"
#include "Platform/Movie/QTTrack.h"
#include "Source/Vost/TVideoClip.h"
#include "Source/Vost/TVostContainer.h"
#include "Source/Vost/TVostMasterMovieParts.h"
#include "Source/Vost/TVostTLC.h"
#include "VostVideo/VostVideoTestSupport.h"
#include "support/TestFolder.h"

using namespace vost_video_test;

namespace {

constexpr VostTime kSecond = kRate;

// A document with a working movie and two 8-second colour movies in its original track.
class WorkingMovieTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    sFolder = new TestFolder("working-movie");
    ASSERT_TRUE(WriteColourMovie(sFolder->Path() + "/a.mov", 200, 64, 48, 25, 1));
    ASSERT_TRUE(WriteColourMovie(sFolder->Path() + "/b.mov", 200, 64, 48, 25, 1, 2));
  }
  static void TearDownTestSuite() {
    delete sFolder;
    sFolder = nullptr;
  }

  WorkingMovieTest() {
    fMovie = std::make_unique<TVostMasterMovie>(&fDocument, 0);
    fMovie->SetEffects(&fEffects);
    for (TestChunkFile* file : {&fFileA, &fFileB}) {
      std::unique_ptr<QTMovie> source;
      EXPECT_EQ(QTMediaFile::LoadMovie(file->fPath, source), kQTNoErr);
      fMovie->GetOriginalTrack()->AddFileInOriginalTrack(file, *source);
    }
  }
  ~WorkingMovieTest() override {
    fMovie.reset();
    while (fTLC.GetChildrenCount() > 0)
      delete fTLC.GetChild(0);
  }

  TVideoClip* AddClip(const char* name, TVostWSObj* parent, VostTime start, VostTime length, int vertical = 0,
                      TestChunkFile* file = nullptr) {
    TVostWSObjPos pos{parent, 0, start, vertical};
    auto* clip = new TVideoClip(name, &fDoc, file ? file : &fFileA, length, pos);
    clip->_SetPos(pos);
    return clip;
  }
  void RemoveObject(TVostWSObj* object) {
    object->SetOuttaHierarchy();
    delete object;
  }
  std::string Rebuilt() {
    TVostMasterMovie rebuilt(&fDocument, 0, false);
    rebuilt.SetEffects(&fEffects);
    rebuilt.RebuildFromTree();
    return rebuilt.DescribeLayout();
  }
  std::vector<VostTime> Splits() const { return fMovie->GetSplits(); }

  static TestFolder* sFolder;
  TVostDoc fDoc{kRate};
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
  EXPECT_EQ(movie.GetEnd(), 1'728'000'000);
  EXPECT_EQ(movie.GetSplits(), (std::vector<VostTime>{0, 1'728'000'000}));
  ASSERT_EQ(movie.GetChunkCount(), 1);
  EXPECT_EQ(movie.GetChunk(0)->GetRoot()->GetObject(), &fTLC);
  EXPECT_EQ(movie.GetChunk(0)->GetRoot()->GetSourceA(), nullptr);
  EXPECT_EQ(movie.GetHierarchyCount(), 0);
}

TEST_F(WorkingMovieTest, FormatsFollowTheCodecType) {
  TVostMasterMovie movie(&fDocument, 4, false);
  EXPECT_EQ(movie.GetWorkingWidth(), 721);
  EXPECT_EQ(movie.GetViewerWidth(), 1024);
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
  EXPECT_EQ(Splits(), (std::vector<VostTime>{0, 2 * kSecond, 5 * kSecond, fMovie->GetEnd()}));
  ASSERT_EQ(fMovie->GetChunkCount(), 3);
  EXPECT_EQ(fMovie->GetChunk(0)->GetRoot()->GetSourceA(), nullptr);
  EXPECT_EQ(fMovie->GetChunk(1)->GetRoot()->GetSourceA()->GetObject(), clip);
  EXPECT_EQ(fMovie->GetChunk(2)->GetRoot()->GetSourceA(), nullptr);
  ASSERT_EQ(fMovie->GetHierarchyCount(), 1);
  EXPECT_EQ(fMovie->GetHierarchy(0)->GetUseCount(), 1);
  EXPECT_EQ(clip->GetRefCount(), 1);
  const QTTrack* track = fMovie->GetHierarchy(0)->GetTrack()->GetQTTrack();
  QTTimeValue media = 0;
  EXPECT_TRUE(track->GetMediaTimeAt(fMovie->TimeValueFromVostTime(3 * kSecond), media));
  EXPECT_FALSE(track->GetMediaTimeAt(fMovie->TimeValueFromVostTime(6 * kSecond), media));

  RemoveObject(clip);
  EXPECT_EQ(Splits(), (std::vector<VostTime>{0, fMovie->GetEnd()}));
  EXPECT_EQ(fMovie->GetChunkCount(), 1);
  EXPECT_EQ(fMovie->GetHierarchyCount(), 0);
}

TEST_F(WorkingMovieTest, ChunksOfOneShapeShareAHierarchyElement) {
  AddClip("one", &fTLC, 1 * kSecond, 1 * kSecond);
  AddClip("two", &fTLC, 4 * kSecond, 1 * kSecond, 0, &fFileB);
  ASSERT_EQ(fMovie->GetHierarchyCount(), 1);
  EXPECT_EQ(fMovie->GetHierarchy(0)->GetUseCount(), 2);
}

TEST_F(WorkingMovieTest, OverlappingClipsAreJoinedByATransitionWithTheHigherLayerFirst) {
  TVideoClip* low = AddClip("low", &fTLC, 0, 4 * kSecond, 1);
  TVideoClip* high = AddClip("high", &fTLC, 2 * kSecond, 4 * kSecond, 5, &fFileB);
  TVostMasterMovieChunk* overlap = fMovie->GetChunkStartingAtTime(2 * kSecond);
  ASSERT_NE(overlap, nullptr);
  const TVostMasterMovieChunkHierarchyElement* node = overlap->GetRoot()->GetSourceA();
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->GetObject()->GetType(), VostWSObjType::kTransition);
  EXPECT_EQ(node->GetSourceA()->GetObject(), high);
  EXPECT_EQ(node->GetSourceB()->GetObject(), low);
  EXPECT_EQ(overlap->GetHost()->GetTrack()->GetQTTrack()->GetInputMap().size(), 2u);
}

TEST_F(WorkingMovieTest, FourLayersGiveATransitionOfTransitions) {
  for (int i = 0; i < 4; ++i)
    AddClip(("layer" + std::to_string(i)).c_str(), &fTLC, i * kSecond, 8 * kSecond, i);
  TVostMasterMovieChunk* all = fMovie->GetChunkStartingAtTime(3 * kSecond);
  ASSERT_NE(all, nullptr);
  const TVostMasterMovieChunkHierarchyElement* top = all->GetRoot()->GetSourceA();
  ASSERT_EQ(top->GetObject()->GetType(), VostWSObjType::kTransition);
  EXPECT_EQ(top->GetSourceA()->GetObject()->GetType(), VostWSObjType::kTransition);
  EXPECT_EQ(top->GetSourceB()->GetObject()->GetType(), VostWSObjType::kTransition);
  EXPECT_STREQ(top->GetSourceA()->GetSourceA()->GetObject()->GetName(), "layer3");
  EXPECT_STREQ(top->GetSourceB()->GetSourceB()->GetObject()->GetName(), "layer0");
}

TEST_F(WorkingMovieTest, SplitsAtTheEndsOrAtAnExistingTimeChangeNothing) {
  fMovie->AddSplit(0);
  fMovie->AddSplit(fMovie->GetEnd());
  fMovie->AddSplit(fMovie->GetEnd() + 5);
  fMovie->RemoveSplit(0);
  fMovie->RemoveSplit(fMovie->GetEnd());
  EXPECT_EQ(Splits(), (std::vector<VostTime>{0, fMovie->GetEnd()}));
  fMovie->AddSplit(kSecond);
  fMovie->AddSplit(kSecond);
  EXPECT_EQ(fMovie->GetChunkCount(), 2);
}

TEST_F(WorkingMovieTest, VideoBeyondTheMovieEndIsCutAtTheEnd) {
  AddClip("late", &fTLC, fMovie->GetEnd() - kSecond, 3 * kSecond);
  EXPECT_EQ(Splits().back(), fMovie->GetEnd());
  EXPECT_EQ(fMovie->GetChunkCount(), 2);
  EXPECT_TRUE(fMovie->GetMoviePicture(fMovie->GetEnd()).IsNull());
}

TEST_F(WorkingMovieTest, RemovingAnObjectNotInTheMovieDoesNothing) {
  TVostWSObjPos pos{nullptr, 0, 0, 0};
  TVideoClip loose("loose", &fDoc, &fFileA, kSecond, pos);
  fMovie->RemoveSubMovie(&loose);
  EXPECT_EQ(fMovie->GetChunkCount(), 1);
}

// Random edits of clips in the top-level container and in a track; after each, the movie
// kept in step must lay out exactly like one rebuilt from the tree.
TEST_F(WorkingMovieTest, EveryEditKeepsTheMovieEqualToARebuild) {
  auto* track = new TVostContainer("track", &fDoc);
  track->_SetPos({&fTLC, 0, 0, 3});
  std::mt19937 random(1234);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  std::vector<TVideoClip*> clips;
  std::vector<std::pair<TVideoClip*, std::unique_ptr<TVostWSObjMemento>>> undo;
  int made = 0;
  for (int step = 0; step < 120; ++step) {
    const int op = clips.empty() ? 0 : pick(7);
    TVideoClip* clip = clips.empty() ? nullptr : clips[pick(static_cast<int>(clips.size()))];
    std::string what;
    if (op != 0 && op != 1 && clip)
      undo.emplace_back(clip, clip->GetMemento());
    switch (op) {
      case 0: {
        TVostWSObj* parent = pick(2) ? static_cast<TVostWSObj*>(track) : &fTLC;
        clips.push_back(AddClip(("c" + std::to_string(made++)).c_str(), parent, pick(40) * kFrame * 5,
                                (1 + pick(30)) * kFrame * 4, pick(4), pick(2) ? &fFileA : &fFileB));
        what = "insert";
        break;
      }
      case 1:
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
    ASSERT_EQ(fMovie->DescribeLayout(), Rebuilt()) << "after step " << step << " (" << what << ")";
  }
}

}  // namespace
