// The selection: bounds in either order, notifications only for real changes, content
// queries and filters, outermost entries, audio siblings, and its archive record.

#include "Source/MI/Model/MIWSSelection.h"

#include <gtest/gtest.h>

#include <vector>

#include "MIModelTestSupport.h"
#include "Source/MI/Model/MINotificationCenter.h"
#include "Zz/ZzException.h"

using namespace mi_test;

namespace {

// Gives each test a fresh selection, a running count of selection posts, and a check at teardown
// that no selection made by the test is still alive.
class MIWSSelectionTest : public ModelTree {
protected:
  // The observer ignores which object posted, so fPosts counts every selection in a test, not just
  // fSelection. The lambda holds this, so it must be unregistered before the fixture goes away.
  MIWSSelectionTest() {
    fToken = MINotificationCenter::Default().addObserver(ZOVSelectionChangedNotification,
                                                         [this](const std::string&, const void*) { ++fPosts; });
  }
  ~MIWSSelectionTest() override {
    MINotificationCenter::Default().removeObserver(fToken);
    // Released by hand because members are destroyed only after the destructor body; otherwise the
    // count below would still include this selection.
    fSelection.reset();
    EXPECT_EQ(MIWSSelection::LiveCount(), fLiveSelections);
  }

  // Must stay declared before fSelection: members are initialized in declaration order, so this
  // records the count before the fixture's own selection exists.
  long fLiveSelections = MIWSSelection::LiveCount();
  VostObjCPtr<MIWSSelection> fSelection = VostObjCPtr<MIWSSelection>::Adopt(new MIWSSelection);
  uint64_t fToken = 0;
  int fPosts = 0;
};

TEST_F(MIWSSelectionTest, BoundsAreStoredAsSetAndReadInOrder) {
  fSelection->setTimeSliceType();
  // The start is deliberately the later bound: stored as 500 and 100, the pair reads back as 100
  // and 500, with a duration of 400 rather than -400.
  fSelection->setStartTime(500);
  fSelection->setEndxTime(100);
  EXPECT_EQ(fSelection->startTime(), 100);
  EXPECT_EQ(fSelection->endxTime(), 500);
  EXPECT_EQ(fSelection->duration(), 400);
  EXPECT_EQ(fSelection->length(), 400);
  const VostObjCPtr<MIWSSelection> copy = fSelection->copy();
  EXPECT_EQ(copy->startTime(), 100);
  EXPECT_EQ(copy->endxTime(), 500);
  EXPECT_EQ(copy->type(), MIWSSelection::kTimeSliceType);
}

TEST_F(MIWSSelectionTest, NotificationsFollowRealChangesOnly) {
  MIObject* clip = AddClip("clip", fRoot.get(), 0, 0);
  // Without a representation in the view there would be nothing to show the selected mark and the
  // redraw request checked below.
  clip->createRepresentationInView(&fView);
  auto* rep = static_cast<FakeRep*>(clip->findRepresentationInTLC(&fView));

  // Neither emptying an empty selection nor setting the objects type on a fresh one counts as a
  // change.
  fSelection->clear();
  EXPECT_EQ(fPosts, 0);
  fSelection->setObjectsType();
  EXPECT_EQ(fPosts, 0);

  // An entry is the pair of object and view, so the second add is a duplicate: one post, one entry
  // and a single redraw request on the representation.
  fSelection->addObject(clip, fView.viewId());
  fSelection->addObject(clip, fView.viewId());
  EXPECT_EQ(fPosts, 1);
  EXPECT_EQ(fSelection->count(), 1);
  EXPECT_TRUE(rep->fSelected);
  EXPECT_EQ(rep->fNeedsDisplay, 1);
  // The same object in another view is another entry.
  fSelection->addObject(clip, fView.viewId() + 1);
  EXPECT_EQ(fSelection->count(), 2);
  EXPECT_EQ(fPosts, 2);

  // Both entries go in a single post, taking the count from 2 to 3, and the representation loses
  // its mark.
  fSelection->clear();
  EXPECT_EQ(fPosts, 3);
  EXPECT_FALSE(rep->fSelected);
  EXPECT_EQ(fSelection->count(), 0);

  // The selection is already empty here, yet the count goes from 3 to 4: a removal posts even when
  // it finds no entry, unlike a repeated add.
  fSelection->removeObject(clip, fView.viewId());
  EXPECT_EQ(fPosts, 4);

  fSelection->addObject(clip, fView.viewId());
  // The add was post 5; switching the type drops the entry and makes post 6. Unlike clear(), it
  // leaves the representation marked as selected.
  fSelection->setTimeSliceType();
  EXPECT_EQ(fSelection->count(), 0);
  EXPECT_TRUE(rep->fSelected);  // emptied without unmarking
  EXPECT_EQ(fPosts, 6);
}

// While posts are held, each selection that changed announces it once, after the
// outermost hold ends, with its content complete; a selection released meanwhile still
// posts, and a change after the hold posts at once again.
TEST_F(MIWSSelectionTest, HeldPostsAnnounceEachChangedSelectionOnceWhenTheOutermostHoldEnds) {
  std::vector<MIObject*> clips;
  for (int i = 0; i < 5; ++i)
    clips.push_back(AddClip("clip", fRoot.get(), i * 1000, 0));
  std::vector<std::pair<const void*, long>> seen;
  const uint64_t token = MINotificationCenter::Default().addObserver(
      ZOVSelectionChangedNotification, [&seen](const std::string&, const void* object) {
        // The count is read inside the callback, so the test sees the content as it stands when
        // the post arrives, not when the change was made.
        seen.emplace_back(object, static_cast<const MIWSSelection*>(object)->count());
      });
  auto other = VostObjCPtr<MIWSSelection>::Adopt(new MIWSSelection);
  // Kept because other is reset before the posts go out; the test only compares this address. The
  // callback does call count() on that object, so the held post has to keep the selection alive
  // until then.
  const void* otherAddress = other.get();
  {
    MIWSSelection::PostsHeld outer;
    {
      MIWSSelection::PostsHeld inner;
      for (MIObject* clip : clips)
        fSelection->addObject(clip, fView.viewId());
      other->addObject(clips[0], fView.viewId());
    }
    // The inner hold has ended but the outer one still applies. This removal is why fSelection is
    // announced with 4 entries rather than the 5 it had when the inner hold closed.
    fSelection->removeObject(clips[4], fView.viewId());
    other.reset();
    EXPECT_EQ(fPosts, 0) << "posted while held";
  }
  // The posts come in the order in which the selections first changed: fSelection, then other with
  // its one clip.
  EXPECT_EQ(seen, (std::vector<std::pair<const void*, long>>{{fSelection.get(), 4}, {otherAddress, 1}}));
  fSelection->removeObject(clips[0], fView.viewId());
  // Two posts from the end of the hold, one for each selection, plus one at once for the removal.
  EXPECT_EQ(fPosts, 3);
  // The lambda refers to the local vector seen, so it must not stay registered after the test
  // returns.
  MINotificationCenter::Default().removeObserver(token);
}

TEST_F(MIWSSelectionTest, EmptySelectionAnswers) {
  // With no entries the "only" queries disagree: audio and text clips answer true, video
  // transitions false.
  EXPECT_TRUE(fSelection->containsOnlyAudio());
  EXPECT_TRUE(fSelection->containsOnlyTextClips());
  EXPECT_FALSE(fSelection->containsOnlyVideoTransitions());
  EXPECT_FALSE(fSelection->containsAudio());
  EXPECT_EQ(fSelection->getLeftMostObject(), nullptr);
  EXPECT_EQ(fSelection->length(), 0);
  // The exception is thrown as a pointer, so the handler has to delete it. It then throws an int
  // to tell EXPECT_THROW that the right kind arrived; no exception, or one of another type, fails
  // the test. The message is copied into a string before the delete.
  EXPECT_THROW(
      {
        try {
          fSelection->audioMembersAreMadeOfNonOverlappingSiblings();
        } catch (ZzException* e) {
          const std::string message = e->ErrorMessage();
          delete e;
          EXPECT_NE(message.find("audioMembersAreMadeOfNonOverlappingSiblings"), std::string::npos);
          throw 1;
        }
      },
      int);
}

TEST_F(MIWSSelectionTest, OutermostEntriesDropDescendantsOfOtherEntries) {
  MIObject* group = AddGroup("group", fRoot.get(), 0, 0);
  MIObject* child = AddClip("child", group, 0, 0);
  MIObject* other = AddClip("other", fRoot.get(), 0, 200);
  // The child goes in before its group, so dropping it cannot depend on the ancestor being met
  // first. The entries that stay keep their order of adding.
  fSelection->addObject(child, 1);
  fSelection->addObject(group, 1);
  fSelection->addObject(other, 1);
  const std::vector<MISelectionEntry> outer = fSelection->putRepsInArrayAndRemoveDescendants();
  ASSERT_EQ(outer.size(), 2u);
  EXPECT_EQ(outer[0].object.get(), group);
  EXPECT_EQ(outer[1].object.get(), other);
}

TEST_F(MIWSSelectionTest, OutermostEntriesLookUpEveryLevelAndEveryView) {
  MIObject* outer = AddGroup("outer", fRoot.get(), 0, 0);
  MIObject* inner = AddGroup("inner", outer, 0, 0);
  MIObject* deep = AddClip("deep", inner, 0, 0);
  MIObject* innerSibling = AddClip("innerSibling", outer, 2000, 0);
  MIObject* lone = AddGroup("lone", fRoot.get(), 0, 200);
  MIObject* loneChild = AddClip("loneChild", lone, 0, 0);
  // The direct parent of deep, inner, is not selected; only outer, two levels up, is. The search
  // must therefore climb past unselected parents.
  fSelection->addObject(deep, 1);
  fSelection->addObject(loneChild, 1);
  fSelection->addObject(innerSibling, 1);
  fSelection->addObject(outer, 2);
  // An entry of one view hides a descendant of another; the same object in two views stays twice.
  fSelection->addObject(lone, 1);
  fSelection->addObject(lone, 2);
  std::vector<std::pair<MIObject*, int32_t>> got;
  for (const MISelectionEntry& e : fSelection->putRepsInArrayAndRemoveDescendants())
    got.emplace_back(e.object.get(), e.viewId);
  const std::vector<std::pair<MIObject*, int32_t>> expected{{outer, 2}, {lone, 1}, {lone, 2}};
  EXPECT_EQ(got, expected);
}

TEST_F(MIWSSelectionTest, MixedAddsAndRemovesKeepTheOrderOfAdding) {
  std::vector<MIObject*> clips;
  for (int i = 0; i < 6; ++i)
    clips.push_back(AddClip("clip", fRoot.get(), i * 1000, 0));
  auto order = [](const MIWSSelection& selection) {
    std::vector<MIObject*> out;
    for (const MISelectionEntry& e : selection.objArray())
      out.push_back(e.object.get());
    return out;
  };
  for (MIObject* clip : clips)
    fSelection->addObject(clip, 1);
  fSelection->removeObject(clips[1], 1);
  fSelection->removeObject(clips[3], 1);
  fSelection->removeObject(clips[5], 1);
  // clips[3] is already gone, so this second removal must leave the count at 3.
  fSelection->removeObject(clips[3], 1);
  EXPECT_EQ(fSelection->count(), 3);
  // A removed clip that is added again goes to the end, while adding clips[0], still present,
  // leaves it in place. That gives 0, 2, 4, 3.
  fSelection->addObject(clips[3], 1);
  fSelection->addObject(clips[0], 1);
  const std::vector<MIObject*> expected{clips[0], clips[2], clips[4], clips[3]};
  EXPECT_EQ(order(*fSelection), expected);
  EXPECT_EQ(fSelection->count(), 4);
  // Lookup by entry and access by position must agree after the removals: clips[2], added third,
  // is now at index 1.
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(fSelection->indexOfObject({VostObjCPtr<MIObject>::Retain(expected[i]), 1}), static_cast<long>(i));
    EXPECT_EQ(fSelection->objectAtIndex(static_cast<long>(i)).object.get(), expected[i]);
  }
  for (MIObject* gone : {clips[1], clips[5]}) {
    EXPECT_FALSE(fSelection->containsObject({VostObjCPtr<MIObject>::Retain(gone), 1}));
    EXPECT_EQ(fSelection->indexOfObject({VostObjCPtr<MIObject>::Retain(gone), 1}), -1);
  }
  EXPECT_FALSE(fSelection->containsObject({VostObjCPtr<MIObject>::Retain(clips[0]), 2}));

  // Removals right before a copy, a filter or a clear are seen by each.
  fSelection->removeObject(clips[2], 1);
  const VostObjCPtr<MIWSSelection> copy = fSelection->copy();
  EXPECT_EQ(order(*copy), (std::vector<MIObject*>{clips[0], clips[4], clips[3]}));
  // The copy finds its members through an index of its own, made when first asked for.
  EXPECT_EQ(copy->indexOfObject({VostObjCPtr<MIObject>::Retain(clips[3]), 1}), 2);
  EXPECT_TRUE(copy->containsObject({VostObjCPtr<MIObject>::Retain(clips[4]), 1}));
  EXPECT_FALSE(copy->containsObject({VostObjCPtr<MIObject>::Retain(clips[2]), 1}));
  // Removing and adding again moves clips[0] to the end of the copy only; the original keeps its
  // own order.
  copy->removeObject(clips[0], 1);
  copy->addObject(clips[0], 1);
  EXPECT_EQ(order(*copy), (std::vector<MIObject*>{clips[4], clips[3], clips[0]}));
  EXPECT_EQ(order(*fSelection), (std::vector<MIObject*>{clips[0], clips[4], clips[3]}));
  // None of these clips is a text clip, so the filter drops nothing more, but clips[3] must now be
  // found at index 1 instead of 2.
  fSelection->removeObject(clips[4], 1);
  fSelection->discardTextClips();
  EXPECT_EQ(order(*fSelection), (std::vector<MIObject*>{clips[0], clips[3]}));
  EXPECT_EQ(fSelection->indexOfObject({VostObjCPtr<MIObject>::Retain(clips[3]), 1}), 1);
  fSelection->removeObject(clips[0], 1);
  fSelection->removeObject(clips[3], 1);
  // Single removals have already emptied the selection, so clear() has nothing to change and must
  // not post.
  const int postsBefore = fPosts;
  fSelection->clear();
  EXPECT_EQ(fPosts, postsBefore);
  EXPECT_TRUE(fSelection->objArray().empty());
  fSelection->addObject(clips[5], 1);
  EXPECT_EQ(order(*fSelection), (std::vector<MIObject*>{clips[5]}));
}

TEST_F(MIWSSelectionTest, AudioSiblingsMayTouchButNotOverlap) {
  struct Case {
    VostTime secondStart;
    bool sameParent;
    bool expected;
  };
  // The first clip covers 0 to 100. A second starting at 100 only touches it, one at 99 overlaps
  // by one unit, and one at 100 under another parent is no sibling.
  const Case cases[] = {{100, true, true}, {99, true, false}, {100, false, false}};
  for (const Case& c : cases) {
    MIObject* group = AddGroup("group", fRoot.get(), 0, 0);
    MIObject* first = AddClip("first", fRoot.get(), 0, 0, 100);
    MIObject* second = AddClip("second", c.sameParent ? fRoot.get() : group, c.secondStart, 100, 100);
    auto selection = VostObjCPtr<MIWSSelection>::Adopt(new MIWSSelection);
    // Added in reverse order of time, so the leftmost and rightmost answers must come from the
    // clips' times, not from their place in the selection.
    selection->addObject(second, 1);
    selection->addObject(first, 1);
    EXPECT_EQ(selection->audioMembersAreMadeOfNonOverlappingSiblings(), c.expected) << c.secondStart;
    EXPECT_EQ(selection->getLeftMostObject(), first);
    EXPECT_EQ(selection->getRightMostObject(), second);
    EXPECT_EQ(selection->length(), c.secondStart + 100);
  }
}

TEST_F(MIWSSelectionTest, KindQueriesAndFiltersReadTheObjectTypes) {
  MIObject* clip = AddClip("clip", fRoot.get(), 0, 0);
  MIObject* transition = Add<TransitionLeaf>("transition", fRoot.get(), 0, 100);
  MIObject* text = Add<TextLeaf>("text", fRoot.get(), 0, 200);
  // One object of each kind makes the "contains" queries true and the "contains only" queries
  // false.
  for (MIObject* o : {clip, transition, text})
    fSelection->addObject(o, 1);
  const int posts = fPosts;
  EXPECT_TRUE(fSelection->containsVideoTransitions());
  EXPECT_FALSE(fSelection->containsOnlyVideoTransitions());
  EXPECT_TRUE(fSelection->containsTextClips());
  EXPECT_FALSE(fSelection->containsOnlyTextClips());
  EXPECT_TRUE(fSelection->containsAudio());

  // Filters change the selection they are called on, so the transitions are kept in a copy and the
  // original still has all three entries for the next step.
  auto copy = fSelection->copy();
  copy->keepOnlyVideoTransitions();
  EXPECT_TRUE(copy->containsOnlyVideoTransitions());
  // The filters can be chained. None of them posts, on the copy or on the original, as the last
  // check shows.
  fSelection->discardVideoTransitions()->discardTextClips();
  ASSERT_EQ(fSelection->count(), 1);
  EXPECT_EQ(fSelection->objectAtIndex(0).object.get(), clip);
  EXPECT_EQ(fPosts, posts);
}

TEST_F(MIWSSelectionTest, ArchivedSelectionsKeepKindAndBoundsButNoObjects) {
  MIObject* clip = AddClip("clip", fRoot.get(), 0, 0);
  fSelection->setTimeSliceType();
  // Added after the type is set, because switching the type empties the selection; the archive
  // then has an entry to leave out.
  fSelection->addObject(clip, 1);
  fSelection->setStartTime(900);
  // An end before the start, and negative, shows that the archive holds the bounds as set: sorted,
  // they would read back as -5 and 900.
  fSelection->setEndxTime(-5);
  std::vector<uint8_t> block(4096);
  VostMemArchiveHandler writer(block.data(), block.size(), true);
  ASSERT_TRUE(fSelection->writeToArchive(&writer));
  // A second handler over the same block starts again at its front, so the reads must follow the
  // order of writing.
  VostMemArchiveHandler reader(block.data(), block.size(), false);
  // The body alone: kind, then the two bounds as set.
  EXPECT_EQ(reader.ReadSInt32(), MIWSSelection::kTimeSliceType);
  EXPECT_EQ(reader.ReadVostTime(), 900);
  EXPECT_EQ(reader.ReadVostTime(), -5);
}

}  // namespace

namespace {

TEST_F(MIWSSelectionTest, SlicesOverVideoSnapToVideoFrames) {
  MIObject* audio = AddClip("audio", fRoot.get(), 0, 0, 100000);
  fSelection->setTimeSliceType();
  fSelection->addObject(audio, 1);
  fSelection->setStartTime(1000);
  fSelection->setEndxTime(5000);
  fSelection->adjustSelectionTimesToVideo();
  EXPECT_EQ(fSelection->startTime(), 1000);  // no video: unchanged

  MIObject* video = Add<vost_test::VideoLeaf>("video", fRoot.get(), 0, 100, 100000);
  fSelection->addObject(video, 1);
  // Taken after the video is added, so that only the posts of the adjustment are counted.
  const int posts = fPosts;
  fSelection->adjustSelectionTimesToVideo();
  VostTime start = 1000;
  VostTime end = 5000;
  fDoc.RoundVostTimeToNearestVideoFrame(start);
  fDoc.RoundVostTimeToNearestVideoFrame(end);
  // Guards the test itself: if 1000 already lay on a video frame, the check of the start would
  // pass without any rounding.
  EXPECT_NE(start, 1000);
  EXPECT_EQ(fSelection->startTime(), start);
  EXPECT_EQ(fSelection->endxTime(), end);
  // The adjustment posts twice in all, with both bounds being set.
  EXPECT_EQ(fPosts, posts + 2);
}

}  // namespace
