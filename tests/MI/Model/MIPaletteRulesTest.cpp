// The rules of the time, viewer and Info palettes: the feedback table, typed values, the
// time fields, the viewer's sizes and frames, the Info values and the audio-clip dump.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "MIModelTestSupport.h"
#include "Source/MI/Model/MIInspectorRules.h"
#include "Source/MI/Model/MITime.h"
#include "Source/MI/Model/MITimePaletteRules.h"
#include "Source/MI/Model/MIViewerRules.h"
#include "Source/MI/Model/MIWSSelection.h"
#include "Source/Vost/_ME/MEAudioClip.h"
#include "Source/Vost/_ME/MEAudioClipData.h"
#include "support/MIAudioClipSupport.h"

namespace {

using mi_test::ModelTree;

// A group at 1000 holding a clip at 500 (absolute 1500 to 2500), and a top-level clip from
// 5000 to 7000.
class MIPaletteRulesTest : public ModelTree {
protected:
  // The 300 passed for the top clip doesn't move its bounds: it still runs from 5000 to 5000 +
  // 2000 = 7000.
  MIPaletteRulesTest() {
    fGroup = AddGroup("Group", fRoot.get(), 1000, 0, 4000);
    fInner = AddClip("Inner", fGroup, 500, 0, 1000);
    fTop = AddClip("Top", fRoot.get(), 5000, 300, 2000);
  }
  // Adopt takes over the reference that new creates, so the returned pointer owns the selection.
  // The tests hand out bare pointers from get(), so the result has to stay in a local for as long
  // as they are used.
  VostObjCPtr<MIWSSelection> Objects(std::initializer_list<MIObject*> objects) {
    auto selection = VostObjCPtr<MIWSSelection>::Adopt(new MIWSSelection);
    for (MIObject* object : objects) selection->addObject(object, 1);
    return selection;
  }
  MIObject* fGroup;
  MIObject* fInner;
  MIObject* fTop;
};

TEST_F(MIPaletteRulesTest, FeedbackTableGivesStartEndAndMainTime) {
  auto objects = Objects({fInner, fTop});
  auto slice = Objects({fTop});
  // The bounds are set in reverse, start 6000 and end 5200, to show that the result puts them in
  // order. Both lie inside the top clip's 5000 to 7000, so an answer taken from the object instead
  // of the slice would be noticed.
  slice->setTimeSliceType();
  slice->setStartTime(6000);
  slice->setEndxTime(5200);
  auto none = Objects({});
  struct Case {
    const char* name;
    MITimeFeedbackInputs in;
    MITimePaletteTimes expected;
  };
  // Each row passes 444 as the play bar and 555 as the player's position, so the third expected
  // number tells which source was used. The type 0 row also passes a selection and 1, 2, 3, none
  // of which may reach the result.
  const std::vector<Case> cases{
      {"type 0 shows the player's position", {0, objects.get(), true, 1, 2, 3, 444, 555}, {0, 0, 555}},
      {"type 3 likewise", {3, nullptr, false, 0, 0, 0, 444, 555}, {0, 0, 555}},
      {"type 5 objects: absolute bounds, play-bar time", {5, objects.get(), false, 0, 0, 0, 444, 555}, {1500, 7000, 444}},
      {"type 5 with nothing selected", {5, none.get(), false, 0, 0, 0, 444, 555}, {0, 0, 444}},
      {"type 5 slice: its ordered bounds", {5, slice.get(), false, 0, 0, 0, 444, 555}, {5200, 6000, 444}},
      {"type 6 with a main time", {6, nullptr, true, 10, 20, 15, 444, 555}, {10, 20, 15}},
      {"type 6 with main time 0 keeps the play bar", {6, nullptr, true, 10, 20, 0, 444, 555}, {10, 20, 444}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MIComputeTimePaletteTimes(c.in), c.expected);
  }
}

TEST_F(MIPaletteRulesTest, TypedValuesActByFeedbackTypeAndMoveObjectsByTheAbsoluteOffset) {
  auto objects = Objects({fInner, fTop});
  // The inner clip starts at 1500 on the timeline (500 in its group): a typed start of 1600
  // moves the selection by 100, not by 1100.
  MITypedTimeDecision d = MIDecideTypedTime(5, true, 1600.0, objects.get());
  EXPECT_EQ(d.action, MITypedTimeAction::kMoveSelection);
  EXPECT_EQ(d.offset, 100);
  // The end field is measured against the latest end in the selection, the top clip's 7000. The
  // difference of 100.9 loses its fraction and gives 100.
  d = MIDecideTypedTime(5, false, 7100.9, objects.get());
  EXPECT_EQ(d.action, MITypedTimeAction::kMoveSelection);
  EXPECT_EQ(d.offset, 100);
  // The fraction is dropped from the difference, towards zero: 6899.5 - 7000 = -100.5 becomes
  // -100. Cutting the typed value to 6899 first would give -101.
  d = MIDecideTypedTime(5, false, 6899.5, objects.get());
  EXPECT_EQ(d.offset, -100);
  // The value shown typed again: no command.
  EXPECT_EQ(MIDecideTypedTime(5, true, 1500.0, objects.get()).action, MITypedTimeAction::kNothing);

  // A slice without objects still takes typed times, because its bounds are its own and don't come
  // from a selected object.
  auto slice = Objects({});
  slice->setTimeSliceType();
  EXPECT_EQ(MIDecideTypedTime(5, true, 42.0, slice.get()).action, MITypedTimeAction::kSliceStart);
  EXPECT_EQ(MIDecideTypedTime(5, false, 42.0, slice.get()).action, MITypedTimeAction::kSliceEnd);
  // These types are decided without a selection, so a null pointer must be accepted here.
  for (int type : {0, 6}) {
    EXPECT_EQ(MIDecideTypedTime(type, true, 42.0, nullptr).action, MITypedTimeAction::kLeftLocator);
    EXPECT_EQ(MIDecideTypedTime(type, false, 42.0, nullptr).action, MITypedTimeAction::kRightLocator);
  }
  // Type 3 has a single position, so the start and the end field both act on the play bar.
  EXPECT_EQ(MIDecideTypedTime(3, true, 42.0, nullptr).action, MITypedTimeAction::kPlayBar);
  EXPECT_EQ(MIDecideTypedTime(3, false, 42.0, nullptr).time, 42);
  EXPECT_EQ(MIDecideTypedTime(4, true, 42.0, nullptr).action, MITypedTimeAction::kNothing);
  // Type 0 would otherwise move a locator, so these two lines show that a value that is not finite
  // is turned down before the type is acted on.
  EXPECT_EQ(MIDecideTypedTime(0, true, std::nan(""), nullptr).action, MITypedTimeAction::kNothing);
  EXPECT_EQ(MIDecideTypedTime(0, true, HUGE_VAL, nullptr).action, MITypedTimeAction::kNothing);
}

TEST(MITimePaletteFieldsTest, FieldsTextsAndParsing) {
  // 120 beats a minute in 4/4: one bar is two seconds.
  MITime time(48000, MITime::kVideoRate25);
  // At 48000 samples a second, 96000 samples are two seconds, exactly one bar.
  time.setVostTime(96000);
  // A duration counts bars and beats from 0, a position counts them from 1. The same 96000 samples
  // therefore read as 1 bar 0 beats or as bar 2 beat 1, while the seconds are 2 in the position as
  // well.
  const MITimeFields duration = MITimeFieldsOf(time, true);
  EXPECT_EQ(duration.bars, 1);
  EXPECT_EQ(duration.beats, 0);
  EXPECT_EQ(duration.sixteenths, 0);
  const MITimeFields start = MITimeFieldsOf(time, false);
  EXPECT_EQ(start.bars, 2);
  EXPECT_EQ(start.beats, 1);
  EXPECT_EQ(start.seconds, 2);

  MITime drop(48000, MITime::kVideoRate2997);
  drop.setVostTime(48000 + 24);
  const std::string secondary = MISecondaryBigText(drop);
  const std::string main = MIMainSMPTEBigText(drop);
  ASSERT_GE(secondary.size(), 4u);
  // The text ends in three digits, so the fourth character from the end is the separator before
  // them. Only this separator is expected to differ in kind between the two texts; the last digits
  // are not compared.
  EXPECT_EQ(secondary[secondary.size() - 4], ';') << secondary;
  EXPECT_EQ(main[main.size() - 4], ':') << main;
  EXPECT_EQ(secondary.substr(0, secondary.size() - 4), main.substr(0, main.size() - 4));
  // At 25 frames a second the secondary text has a colon there too, so the semicolon depends on
  // the video rate.
  EXPECT_EQ(MISecondaryBigText(time), "00:00:02:00:000");

  EXPECT_EQ(MIParseTimeField("12"), 12);
  EXPECT_EQ(MIParseTimeField(" 7 "), 7);
  // The fraction is cut towards zero; rounding down would give -4.
  EXPECT_EQ(MIParseTimeField("-3.9"), -3);
  // Trailing letters reject the whole text, though spaces around a number are accepted. 1e400
  // overflows a double, while 1e300 is a finite double but far too large for an integer time.
  for (const char* bad : {"", "abc", "12abc", "nan", "inf", "-inf", "1e400", "1e300"})
    EXPECT_FALSE(MIParseTimeField(bad)) << bad;
}

TEST(MIViewerRulesTest, SizesFramesAndTitleBars) {
  EXPECT_EQ(MIViewerPictureSizeForCodec(1), (MIViewerPictureSize{720, 540, 0.5f}));
  EXPECT_EQ(MIViewerPictureSizeForCodec(3), (MIViewerPictureSize{160, 120, 1.0f}));
  EXPECT_EQ(MIViewerPictureSizeForCodec(17), (MIViewerPictureSize{320, 240, 1.0f}));
  const MIViewerPictureSize type1 = MIViewerPictureSizeForCodec(1);
  EXPECT_EQ(type1.width * type1.defaultMagnification, 360);
  EXPECT_EQ(type1.height * type1.defaultMagnification, 270);

  // The y axis points up, so keeping the top edge means y = old y + old height - new height: 500 +
  // 270 - 540 = 230 in the first case. A later clamp overrides an earlier one, which is why an
  // oversized picture ends with its right and top edges on the screen and its left and bottom
  // edges outside.
  const NSRect visible{0, 0, 1280, 1000};
  // The top edge stays; clamped in the order x, right edge, y, top.
  EXPECT_EQ(MIViewerFrameForSize({100, 500, 360, 270}, 720, 540, visible), (NSRect{100, 230, 720, 540}));
  EXPECT_EQ(MIViewerFrameForSize({-50, 500, 360, 270}, 360, 270, visible), (NSRect{0, 500, 360, 270}));
  // Two clamps act here: the right edge would be at 1720, so x becomes 1280 - 720 = 560, and y
  // would be 370 - 540 = -170, so it becomes 0.
  EXPECT_EQ(MIViewerFrameForSize({1000, 100, 360, 270}, 720, 540, visible), (NSRect{560, 0, 720, 540}));
  EXPECT_EQ(MIViewerFrameForSize({100, 800, 360, 270}, 360, 270, visible), (NSRect{100, 730, 360, 270}));
  // Too large: clipped in position only, the size stays.
  EXPECT_EQ(MIViewerFrameForSize({100, 500, 360, 270}, 1440, 1080, visible), (NSRect{-160, -80, 1440, 1080}));

  EXPECT_FALSE(MIViewerNeedsCloseBox(160));
  // The limit of 180 is inclusive, and the width is not rounded up to it.
  EXPECT_FALSE(MIViewerNeedsCloseBox(179.9f));
  EXPECT_TRUE(MIViewerNeedsCloseBox(180));
  EXPECT_TRUE(MIIsViewerMagnification(2.0));
  EXPECT_FALSE(MIIsViewerMagnification(std::nan("")));
  EXPECT_FALSE(MIIsViewerMagnification(1e9));
  EXPECT_FALSE(MIIsViewerMagnification(0));
}

TEST_F(MIPaletteRulesTest, InfoValuesForNoneOneAndSeveralObjects) {
  EXPECT_EQ(MIComputeInspectorValues(nullptr).title, "No document");
  auto empty = Objects({});
  // The slice has bounds, yet none may show up below: with no object selected, the values stay
  // blank.
  empty->setTimeSliceType();
  empty->setStartTime(10);
  empty->setEndxTime(20);
  const MIInspectorValues blank = MIComputeInspectorValues(empty.get());
  EXPECT_EQ(blank.title, "Empty selection");
  EXPECT_FALSE(blank.sliceStart || blank.absoluteStart || blank.relativeStart);

  auto one = Objects({fInner});
  MIInspectorValues v = MIComputeInspectorValues(one.get());
  EXPECT_EQ(v.title, "Selected element: Inner");
  // Relative times count from the start of the group. The absolute ones add the group's 1000, so
  // 500 to 1500 becomes 1500 to 2500.
  EXPECT_EQ(v.relativeStart, 500);
  EXPECT_EQ(v.relativeEnd, 1500);
  EXPECT_EQ(v.absoluteStart, 1500);
  EXPECT_EQ(v.absoluteEnd, 2500);
  EXPECT_EQ(v.duration, 1000);
  EXPECT_EQ(v.mute, kMICheckOff);
  EXPECT_FALSE(v.sliceStart);
  one = Objects({});
  one->setTimeSliceType();
  one->addObject(fInner, 1);
  one->setStartTime(1600);
  one->setEndxTime(1700);
  v = MIComputeInspectorValues(one.get());
  EXPECT_EQ(v.sliceStart, 1600);
  EXPECT_EQ(v.sliceEnd, 1700);
  EXPECT_EQ(v.sliceDuration, 100);

  // Several: the range on the document's timeline, not within each parent.
  auto several = Objects({fInner, fTop});
  v = MIComputeInspectorValues(several.get());
  EXPECT_EQ(v.title, "2 elements selected");
  EXPECT_FALSE(v.relativeStart);
  EXPECT_EQ(v.absoluteStart, 1500);
  EXPECT_EQ(v.absoluteEnd, 7000);
  // This is the span from the first start to the last end, 7000 - 1500. It includes the gap
  // between the clips, whose own durations add up to only 3000.
  EXPECT_EQ(v.duration, 5500);
  EXPECT_EQ(v.mute, kMICheckOff);

  // The same selection is read again after each change, so the mute state must come from the
  // objects at the time of the call: one of two muted is mixed, both is on.
  fInner->WSObject()->SetMuted(true);
  EXPECT_EQ(MIComputeInspectorValues(several.get()).mute, kMICheckMixed);
  fTop->WSObject()->SetMuted(true);
  EXPECT_EQ(MIComputeInspectorValues(several.get()).mute, kMICheckOn);
}

TEST_F(MIPaletteRulesTest, AudioClipDumpLines) {
  MEAudioClipData* data = mi_test::NewAudioClipData(fDoc, 1000, 1, [](long long, long) { return 0.0f; });
  auto* clipWS = new MEAudioClip(&fDoc, data);
  // This gives up the test's own reference. The data is still read further down, so the clip has
  // to keep it alive from here on.
  data->Release(nullptr);
  clipWS->SetNameCopy("Clip");
  clipWS->_SetPos(TVostWSObjPos{&fRootWS, 0, 0, 0});
  auto clip = VostObjCPtr<MIObject>::Adopt(new MIObject(clipWS));
  clip->setDivirizDoc(&fPort);
  fRoot->addChild(clip.get());

  auto selection = Objects({clip.get(), fTop});
  const std::string dump = MIAudioClipDump(*selection);
  const MEAudioChunk& chunk = data->GetFullList().GetChunk(0);
  char chunkLine[200];
  // The file index and the document pointer are not fixed numbers, so the expected line is built
  // from the chunk itself.
  std::snprintf(chunkLine, sizeof chunkLine, "    chunk 0 = (index = %ld startInFile = 0 duration = 1000 doc = %p)\n",
                static_cast<long>(chunk.GetFileIndex()), static_cast<const void*>(chunk.GetDoc()));
  // With both trims at 0 the trimmed list equals the untrimmed one, so the same chunk line is
  // expected twice.
  const std::string expected = std::string("object 0 is Clip\n") +
                               "  wsobj->GetDuration() = 1000\n"
                               "  wsobj->GetStartTrim() = 0\n"
                               "  wsobj->GetEndTrim() = 0\n"
                               "  data->GetDuration() = 1000\n"
                               "  preTrimChunkList.GetDuration() = 1000\n"
                               "  preTrimChunkList.GetNbChunks() = 1\n" +
                               chunkLine +
                               "  trimmedChunkList.GetDuration() = 1000\n"
                               "  trimmedChunkList.GetNbChunks() = 1\n" +
                               chunkLine + "object 1 is Top (not an audio clip)\n";
  EXPECT_EQ(dump, expected);
  // The empty text has no newline at its end, unlike the object lines. In the limit case below,
  // the first object's block is longer than 40 characters and is left out whole; the second line
  // would fit with its 36, but is counted as not shown too.
  EXPECT_EQ(MIAudioClipDump(*Objects({})), "Selection is empty.");
  // A limit cuts whole objects and says so.
  EXPECT_EQ(MIAudioClipDump(*selection, 40), "(2 more objects not shown)\n");
}

} // namespace
