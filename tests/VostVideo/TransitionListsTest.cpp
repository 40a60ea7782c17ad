// The document's lists of transitions as the pass that mirrors the tree consumes them: the
// transitions in use read one by one, the released ones drained into the caller's hands,
// and a released transition that an undo puts back into the tree owned by the tree alone.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Platform/Movie/MovieTestSupport.h"
#include "Source/Vost/TVideoClip.h"
#include "Source/Vost/TVideoXFadeEffect.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostDocVideoDocument.h"
#include "Source/Vost/TVostTLC.h"
#include "Source/Vost/TVostWSObjMemento.h"
#include "Source/Vost/VostDocumentModelClasses.h"
#include "support/TestFolder.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kTransitionDocRate = kVostDefaultAudioFrameRate;
constexpr VostTime kPalFrameLength = 1764;

// A transition that counts how many of its kind are alive, so that a second delete or a
// leak shows in the count (and a second delete under AddressSanitizer as well).
class CountedTransition : public TVideoXFadeEffect {
public:
  explicit CountedTransition(TVostDoc* doc) : TVideoXFadeEffect(doc, 0, 0.0f, 1.0f) { ++sLive; }
  ~CountedTransition() override { --sLive; }
  static inline int sLive = 0;
};

class TransitionListsTest : public ::testing::Test {
protected:
  TransitionListsTest() {
    VostRegisterDocumentModelClasses();
    fs::create_directory(fProject);
    CountedTransition::sLive = 0;
  }
  void SetUp() override { ASSERT_TRUE(WriteColourMovie(fSource, 20, 32, 24, 25, 1)); }

  TVideoClip* AddClip(TVostDoc& doc, const char* name, VostTime frame, int32_t vertical) {
    VostErr err;
    TVostWSObjPos pos{doc.GetTLC(), 0, frame * kPalFrameLength, vertical};
    return new TVideoClip(name, fSource, doc.GetVideoDocument(), nullptr, &err, pos);
  }
  // A transition of our own for the pair, already in the tree where their overlap will be,
  // so that the working movie takes it rather than making one.
  static CountedTransition* AddTransition(TVostDoc& doc, TVideoObject* first, TVideoObject* second,
                                          VostTime frame, VostTime frames) {
    auto* transition = new CountedTransition(&doc);
    transition->SetJoinedObjects(first, second);
    transition->_SetPos({doc.GetTLC(), 0, frame * kPalFrameLength, 0});
    transition->_SetLength(frames * kPalFrameLength);
    return transition;
  }
  static void MoveTo(TVideoObject* clip, VostTime frame) {
    TVostWSObjPos pos = clip->GetPos();
    pos.fStartTime = frame * kPalFrameLength;
    clip->SetPos(pos);
  }
  static std::vector<TVideoXFadeEffect*> InUse(const TVostDoc& doc) {
    std::vector<TVideoXFadeEffect*> listed;
    for (long i = 0; i < doc.GetTransitionsInUseCount(); ++i)
      listed.push_back(doc.GetTransitionInUse(i));
    return listed;
  }

  TestFolder fFolder{"transition-lists"};
  std::string fProject = fFolder.Path() + "/project";
  std::string fSource = fFolder.Path() + "/colours.mov";
};

// Clip b leaves clip a, which releases their transition, and an undo brings both back: the
// transition through its memento or by being set back in the hierarchy, before the clip or
// after it (then the movie has made another transition for the pair meanwhile). Either
// way the tree owns the transition again, and the document's close deletes it exactly once.
TEST_F(TransitionListsTest, AReleasedTransitionPutBackIntoTheTreeIsOwnedByTheTreeAlone) {
  enum class Way { kMemento, kBackInHierarchy };
  struct Case {
    const char* name;
    Way way;
    bool transitionFirst;
  };
  const Case cases[] = {
      {"memento, transition first", Way::kMemento, true},
      {"back in hierarchy, transition first", Way::kBackInHierarchy, true},
      {"memento, clip first", Way::kMemento, false},
      {"back in hierarchy, clip first", Way::kBackInHierarchy, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      TVostDoc doc(kTransitionDocRate, fProject.c_str());
      TVostTLC* tlc = doc.GetTLC();
      TVideoClip* a = AddClip(doc, "a", 0, 1);
      TVideoClip* b = AddClip(doc, "b", 100, 0);
      CountedTransition* transition = AddTransition(doc, a, b, 12, 8);
      MoveTo(b, 12);
      ASSERT_EQ(tlc->FindTransitionBetweenChildren(a, b), transition);
      ASSERT_GT(transition->GetRefCount(), 0);
      ASSERT_EQ(InUse(doc), std::vector<TVideoXFadeEffect*>{transition});
      std::unique_ptr<TVostWSObjMemento> memento(transition->GetMemento());
      const long index = tlc->_GetIndexOfChild(transition);

      MoveTo(b, 100);
      ASSERT_EQ(transition->GetParent(), nullptr);
      ASSERT_EQ(doc.GetReleasedTransitionsCount(), 1);
      ASSERT_EQ(doc.GetReleasedTransition(0), transition);

      const auto putBack = [&] {
        if (c.way == Way::kMemento)
          transition->SetMemento(memento.get());
        else
          transition->SetBackInHierarchyAt(tlc, index);
        EXPECT_EQ(transition->GetParent(), tlc);
        EXPECT_GE(tlc->_GetIndexOfChild(transition), 0);
      };
      if (c.transitionFirst) {
        putBack();
        EXPECT_EQ(doc.GetReleasedTransitionsCount(), 0);
        MoveTo(b, 12);
        // The movie takes the transition again.
        EXPECT_EQ(tlc->FindTransitionBetweenChildren(a, b), transition);
        EXPECT_GT(transition->GetRefCount(), 0);
      } else {
        MoveTo(b, 12);
        TVideoXFadeEffect* made = tlc->FindTransitionBetweenChildren(a, b);
        ASSERT_NE(made, nullptr);
        EXPECT_NE(made, transition);
        putBack();
        EXPECT_EQ(doc.GetReleasedTransitionsCount(), 0);
        EXPECT_EQ(transition->GetRefCount(), 0);
      }
      EXPECT_EQ(CountedTransition::sLive, 1);
    }
    EXPECT_EQ(CountedTransition::sLive, 0);
  }
}

// Three clips overlapping in pairs give two transitions in use; the pass reads them one by
// one and forgets them. Separating the clips releases both; the drain hands them over in
// order of release, and they go when the caller lets them go, never again at close.
TEST_F(TransitionListsTest, TheTransitionsInUseReadOneByOneAndTheReleasedOnesDrainIntoTheCallersHands) {
  {
    TVostDoc doc(kTransitionDocRate, fProject.c_str());
    TVostTLC* tlc = doc.GetTLC();
    TVideoClip* a = AddClip(doc, "a", 0, 2);
    TVideoClip* b = AddClip(doc, "b", 100, 1);
    TVideoClip* c = AddClip(doc, "c", 200, 0);
    CountedTransition* ab = AddTransition(doc, a, b, 12, 8);
    CountedTransition* bc = AddTransition(doc, b, c, 24, 8);
    MoveTo(b, 12);
    MoveTo(c, 24);
    ASSERT_EQ(tlc->FindTransitionBetweenChildren(a, b), ab);
    ASSERT_EQ(tlc->FindTransitionBetweenChildren(b, c), bc);

    const std::vector<TVideoXFadeEffect*> inUse = InUse(doc);
    EXPECT_EQ(std::set<TVideoXFadeEffect*>(inUse.begin(), inUse.end()), (std::set<TVideoXFadeEffect*>{ab, bc}));
    EXPECT_EQ(inUse.size(), 2u);
    EXPECT_EQ(doc.GetTransitionInUse(-1), nullptr);
    EXPECT_EQ(doc.GetTransitionInUse(doc.GetTransitionsInUseCount()), nullptr);
    doc.ForgetTransitionInUse(ab);
    EXPECT_EQ(InUse(doc), std::vector<TVideoXFadeEffect*>{bc});

    // b goes far away: first its pair with a, then its pair with c lets go.
    MoveTo(b, 300);
    ASSERT_EQ(doc.GetReleasedTransitionsCount(), 2);
    EXPECT_EQ(ab->GetParent(), nullptr);
    EXPECT_EQ(bc->GetParent(), nullptr);
    std::vector<std::unique_ptr<TVideoXFadeEffect>> taken = doc.TakeReleasedTransitions();
    EXPECT_EQ(doc.GetReleasedTransitionsCount(), 0);
    EXPECT_EQ(doc.GetReleasedTransition(0), nullptr);
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(std::set<TVideoXFadeEffect*>({taken[0].get(), taken[1].get()}),
              (std::set<TVideoXFadeEffect*>{ab, bc}));
    EXPECT_EQ(CountedTransition::sLive, 2);
    // A second drain finds nothing.
    EXPECT_TRUE(doc.TakeReleasedTransitions().empty());
    taken.clear();
    EXPECT_EQ(CountedTransition::sLive, 0);
    // A transition that goes is no longer named by the list of those in use.
    EXPECT_EQ(doc.GetTransitionsInUseCount(), 0);
    // The pairs keep their effects for when they meet again.
    EXPECT_NE(doc.FindEffectDescInOldTransitions(a, b), nullptr);
    EXPECT_NE(doc.FindEffectDescInOldTransitions(c, b), nullptr);
  }
  EXPECT_EQ(CountedTransition::sLive, 0);
}

// What is still released when the document closes goes with the document, once.
TEST_F(TransitionListsTest, TheDocumentDeletesAtCloseWhatIsStillReleased) {
  {
    TVostDoc doc(kTransitionDocRate, fProject.c_str());
    TVideoClip* a = AddClip(doc, "a", 0, 1);
    TVideoClip* b = AddClip(doc, "b", 100, 0);
    AddTransition(doc, a, b, 12, 8);
    MoveTo(b, 12);
    MoveTo(b, 100);
    ASSERT_EQ(doc.GetReleasedTransitionsCount(), 1);
    ASSERT_EQ(CountedTransition::sLive, 1);
  }
  EXPECT_EQ(CountedTransition::sLive, 0);
}

}  // namespace
