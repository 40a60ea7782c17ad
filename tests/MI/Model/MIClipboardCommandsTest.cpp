// Copy and paste through the undo round trip: the names of the copies, copies that share
// nothing an edit could reach, pastes into a selected clip and their fallbacks, containers
// of every kind copied, duplicated and cut with their children.

#include "Source/MI/_Commands/MIClipboardCommands.h"

#include <gtest/gtest.h>

#include "MIEditTestSupport.h"
#include "Source/MI/_Commands/MIDeleteCommands.h"
#include "Source/MI/_Commands/MIDuplicateCommands.h"
#include "Source/Vost/TVideoEffect.h"
#include "Source/Vost/TVostTextClip.h"

using namespace mi_test;

namespace {

using MIClipboardCommandsTest = EditTree;

// The suffix picks the naming scheme: 2 numbers the copies, 0 appends a backslash, 1 a slash, and
// from 3 on the name gets a space and the suffix less 3, so 5 gives "X 2". A negative suffix
// leaves the name alone.
struct NameCase {
  const char* name;
  int suffix;
  const char* expected;
};

TEST(MIPasteNames, EverySuffixNamesTheCopy) {
  // With suffix 2, a number is raised only when the name ends in exactly "(Copy n)". Missing
  // digits count as zero, so "(Copy )" becomes "(Copy 1)". A lower-case "copy", a non-digit or a
  // number too large to count is treated as ordinary text, and a fresh "(Copy 1)" is added after
  // it.
  const NameCase cases[] = {
      {"X", 2, "X(Copy 1)"},
      {"X(Copy 1)", 2, "X(Copy 2)"},
      {"Voice(Copy 9)", 2, "Voice(Copy 10)"},
      {"Voice (copy 2)", 2, "Voice (copy 2)(Copy 1)"},
      {"(Copy )", 2, "(Copy 1)"},
      {"A(Copy x)", 2, "A(Copy x)(Copy 1)"},
      {"A(Copy 99999999999999999999)", 2, "A(Copy 99999999999999999999)(Copy 1)"},
      {"", 2, "(Copy 1)"},
      {")", 2, ")(Copy 1)"},
      {"X", 0, "X\\"},
      {"X", 1, "X/"},
      {"X", 3, "X 0"},
      {"X", 5, "X 2"},
      {"X", -1, "X"},
  };
  for (const NameCase& c : cases)
    EXPECT_EQ(MIPasteLowLevelCommand::computeNewNameFromOldName(c.name, c.suffix), c.expected)
        << c.name << " with " << c.suffix;
}

TEST_F(MIClipboardCommandsTest, PastedTwiceBothAreCopyOneAndACopyOfACopyIsCopyTwo) {
  MIObject* x = AddAudio("X", fRoot.get(), 1000, 40);
  // This object starts earlier than X but is not copied, so it must not influence where the paste
  // lands. It also takes the second place among the root's children, which puts the pasted clips
  // at indices 2 and 3.
  AddAudio("other", fRoot.get(), 0, 300);
  // The selection is null both here and after the copy; only the clipboard's content changes the
  // answer.
  EXPECT_FALSE(MIPasteCommand::supportsSelection(nullptr));
  auto copy = VostObjCPtr<MICopyCommand>::Adopt(new MICopyCommand(Objects({x}).get(), nullptr));
  ASSERT_EQ(copy->_doIt(), kMICommandDone);
  ASSERT_TRUE(MIPasteCommand::supportsSelection(nullptr));

  SetPlayPosition(5000);
  auto first = VostObjCPtr<MIPasteCommand>::Adopt(new MIPasteCommand(nullptr, &fPort));
  EXPECT_EQ(ExpectUndoRoundTrip(fRoot.get(), first.get()), kMICommandDone);
  first->_redoIt();
  SetPlayPosition(9000);
  // X is selected this time, but as an object and not as a slice, so the paste still goes to the
  // play position instead of into the clip.
  auto second = VostObjCPtr<MIPasteCommand>::Adopt(new MIPasteCommand(Objects({x}).get(), &fPort));
  ASSERT_EQ(second->_doIt(), kMICommandDone);
  ASSERT_EQ(fRoot->getChildren().size(), 4u);
  MIObject* pasted1 = fRoot->getChildren()[2].get();
  MIObject* pasted2 = fRoot->getChildren()[3].get();
  EXPECT_EQ(NameOf(pasted1), "X(Copy 1)");
  // The name is worked out from the clipboard object, still called "X", and not from the names
  // already in the tree. Pasting twice therefore gives the same name twice.
  EXPECT_EQ(NameOf(pasted2), "X(Copy 1)");
  // The earliest clipboard object lands at the play position, at its own height.
  EXPECT_EQ(StartOf(pasted1), 5000);
  EXPECT_EQ(StartOf(pasted2), 9000);
  EXPECT_EQ(pasted1->getVerticalPos(), 40);
  // The copies are selected.
  ASSERT_FALSE(fView.fSelected.empty());
  EXPECT_EQ(fView.fSelected.back()->representedObject(), pasted2);

  // The clipboard now holds an object named "X(Copy 1)", which is what makes the next paste count
  // on to 2.
  auto copyOfCopy = VostObjCPtr<MICopyCommand>::Adopt(new MICopyCommand(Objects({pasted2}).get(), nullptr));
  ASSERT_EQ(copyOfCopy->_doIt(), kMICommandDone);
  auto third = VostObjCPtr<MIPasteCommand>::Adopt(new MIPasteCommand(nullptr, &fPort));
  ASSERT_EQ(third->_doIt(), kMICommandDone);
  EXPECT_EQ(NameOf(fRoot->getChildren().back().get()), "X(Copy 2)");
  // Undone in the reverse of the order they were done, so each command finds the tree as it left
  // it. Only X and the other clip remain.
  third->_undoIt();
  second->_undoIt();
  first->_undoIt();
  EXPECT_EQ(fRoot->getChildren().size(), 2u);
}

TEST_F(MIClipboardCommandsTest, AnEditOfOnePastedCopyReachesNoOtherCopyTheSourceOrTheClipboard) {
  MIObject* x = AddAudio("X", fRoot.get(), 0, 40, 2000);
  auto copy = VostObjCPtr<MICopyCommand>::Adopt(new MICopyCommand(Objects({x}).get(), nullptr));
  ASSERT_EQ(copy->_doIt(), kMICommandDone);
  SetPlayPosition(10000);
  auto first = VostObjCPtr<MIPasteCommand>::Adopt(new MIPasteCommand(nullptr, &fPort));
  ASSERT_EQ(first->_doIt(), kMICommandDone);
  SetPlayPosition(20000);
  auto second = VostObjCPtr<MIPasteCommand>::Adopt(new MIPasteCommand(nullptr, &fPort));
  ASSERT_EQ(second->_doIt(), kMICommandDone);
  // The root's children are the source at index 0 and the two pastes at 1 and 2. With the
  // clipboard's own object that makes four clips of the same audio, of which just one is edited.
  auto* edited = static_cast<MEAudioClip*>(fRoot->getChildren()[1]->WSObject());
  auto* other = static_cast<MEAudioClip*>(fRoot->getChildren()[2]->WSObject());
  auto* source = static_cast<MEAudioClip*>(x->WSObject());
  auto* held = static_cast<MEAudioClip*>(fClipboard->getChildren()[0]->WSObject());

  // A gain over the first 500 frames: processed audio replaces that range of the copy.
  const MEAudioChunk louder = me_test::WriteChunkOf(&fDoc, 500, 1, [](long long f, long c) {
    return 2.0f * me_test::SampleAt(f, c);
  });
  // The replacement hands back a split task through the pointer, and it is run here before the
  // clip's audio is read again.
  ZzSplitTask* task = nullptr;
  edited->GetClipData()->ReplaceRangeWithChunk(louder, 0, 500, &task);
  MERunSplitTask(task, nullptr);
  // And a trim of its head.
  edited->SetStartTrim(100);

  // One float is enough for the buffer because the clips compared here are mono.
  auto firstSample = [](MEAudioClip* clip) {
    float frame = 0;
    clip->GetClipData()->ReadFloatFramesToFlatBuffer(&frame, 0, 1, kMEMainThread);
    return frame;
  };
  // This one sample shows both edits: the trim makes source frame 100 the clip's first, and since
  // 100 lies within the replaced 500 frames, it reads at double gain.
  EXPECT_EQ(firstSample(edited), 2.0f * me_test::SampleAt(100, 0));
  for (MEAudioClip* untouched : {other, source, held}) {
    EXPECT_EQ(firstSample(untouched), me_test::SampleAt(0, 0));
    EXPECT_EQ(untouched->GetDuration(), 2000);
    EXPECT_EQ(untouched->GetStartTrim(), 0);
    // Equal samples alone would not prove independence, so the audio data objects themselves must
    // differ too.
    EXPECT_NE(untouched->GetClipData(), edited->GetClipData());
  }
  edited->SetStartTrim(0);
}

TEST_F(MIClipboardCommandsTest, ASliceCopyAndAnInsertPasteIntoAClipOfTheSameChannels) {
  MIObject* source = AddAudio("source", fRoot.get(), 0, 40, 3000);
  MIObject* target = AddAudio("target", fRoot.get(), 10000, 200, 4000);
  MIObject* stereo = AddAudio("stereo", fRoot.get(), 20000, 400, 4000, 2);
  auto copy = VostObjCPtr<MICopyCommand>::Adopt(new MICopyCommand(Slice(1000, 1500, {source}).get(), nullptr));
  ASSERT_EQ(copy->_doIt(), kMICommandDone);
  ASSERT_EQ(DurationOf(fClipboard->getChildren()[0].get()), 500);

  // The selected stretch of the target is replaced by the clipboard clip's audio.
  auto paste = VostObjCPtr<MIPasteCommand>::Adopt(new MIPasteCommand(Slice(11000, 11200, {target}).get(), &fPort));
  // Inserting into a clip takes two sub-commands where the plain paste takes one, so the count
  // shows which way the constructor chose.
  ASSERT_EQ(paste->getNbSubCommands(), 2);
  EXPECT_EQ(ExpectUndoRoundTrip(fRoot.get(), paste.get()), kMICommandDone);
  paste->_redoIt();
  // The target starts at 10000, so the slice covers its frames 1000 to 1200. Those 200 go and the
  // clipboard's 500 come in: 4000 - 200 + 500 = 4300.
  EXPECT_EQ(DurationOf(target), 4300);
  paste->_undoIt();

  // Other channel counts, and a slice without objects, fall back to the plain paste.
  SetPlayPosition(30000);
  // The clipboard clip is mono and the target has two channels, so its audio cannot be inserted.
  // The choice is made while the command is built, which lets the sub-command be examined before
  // anything runs.
  auto fallback = VostObjCPtr<MIPasteCommand>::Adopt(new MIPasteCommand(Slice(21000, 21200, {stereo}).get(), &fPort));
  ASSERT_EQ(fallback->getNbSubCommands(), 1);
  EXPECT_NE(dynamic_cast<MIPasteLowLevelCommand*>(fallback->subCommand(0)), nullptr);
  auto empty = VostObjCPtr<MIPasteCommand>::Adopt(new MIPasteCommand(Slice(21000, 21200, {}).get(), &fPort));
  EXPECT_NE(dynamic_cast<MIPasteLowLevelCommand*>(empty->subCommand(0)), nullptr);
  EXPECT_EQ(ExpectUndoRoundTrip(fRoot.get(), fallback.get()), kMICommandDone);

  // A later copy empties the clipboard: redoing the paste still inserts the audio it took.
  auto later = VostObjCPtr<MICopyCommand>::Adopt(new MICopyCommand(Objects({stereo}).get(), nullptr));
  ASSERT_EQ(later->_doIt(), kMICommandDone);
  // The clipboard now holds the stereo clip of 4000 frames. Reaching 4300 again means that the
  // redo used the 500 frames taken for the first run and did not look at the clipboard anew.
  paste->_redoIt();
  EXPECT_EQ(DurationOf(target), 4300);
  paste->_undoIt();
  EXPECT_EQ(DurationOf(target), 4000);
}

TEST_F(MIClipboardCommandsTest, ACopiedContainerIsPastedWithItsChildren) {
  MIObject* group = AddGroup("G", fRoot.get(), 1000, 100, 5000);
  MIObject* inner = AddAudio("in", group, 500, 10);
  // Collapsed before the copy, so the copy has to carry both the collapsed state and the height to
  // return to when expanded.
  group->setCollapsed(true);
  // The child is selected with its container: only the container is copied.
  auto copy = VostObjCPtr<MICopyCommand>::Adopt(new MICopyCommand(Objects({inner, group}).get(), nullptr));
  ASSERT_EQ(copy->_doIt(), kMICommandDone);
  // The child is listed before its container in the selection, so it has to be left out whatever
  // the order. Copied on its own as well, it would be a second object here.
  ASSERT_EQ(fClipboard->getChildren().size(), 1u);
  SetPlayPosition(20000);
  auto paste = VostObjCPtr<MIPasteCommand>::Adopt(new MIPasteCommand(nullptr, &fPort));
  ExpectUndoRoundTrip(fRoot.get(), paste.get());
  paste->_redoIt();
  MIObject* pasted = fRoot->getChildren().back().get();
  EXPECT_EQ(NameOf(pasted), "G(Copy 1)");
  ASSERT_EQ(pasted->getChildren().size(), 1u);
  EXPECT_EQ(NameOf(pasted->getChildren()[0].get()), "in(Copy 1)");
  // Pasting moves the container to 20000 and the child keeps its offset of 500 within it.
  EXPECT_EQ(StartOf(pasted->getChildren()[0].get()), 20500);
  EXPECT_EQ(pasted->getChildren()[0]->getAbsoluteVerticalPos(), inner->getAbsoluteVerticalPos());
  EXPECT_TRUE(pasted->collapsedFlag());
  EXPECT_EQ(pasted->oldHeight(), 100);
  // Expanding the copy proves that the remembered height is really used, not merely stored.
  pasted->setCollapsed(false);
  EXPECT_EQ(pasted->getHeight(), 100);
}

// A group, an audio processor and a video effect are all containers: every road through the
// clipboard takes their children with them.
TEST_F(MIClipboardCommandsTest, EveryKindOfContainerIsCopiedDuplicatedAndCutWithItsChildren) {
  enum class Kind { kGroup, kProcessor, kVideoEffect };
  enum class Edit { kCopyPaste, kSliceCopyPaste, kDuplicate, kCutPaste };
  const struct {
    Kind kind;
    const char* name;
    int32_t type;
  } kinds[] = {{Kind::kGroup, "group", kMITypeGroup},
               {Kind::kProcessor, "processor", kMITypeAudioProcessor},
               {Kind::kVideoEffect, "effect", kMITypeVideoEffect}};
  const struct {
    Edit edit;
    const char* name;
  } edits[] = {{Edit::kCopyPaste, "copy and paste"},
               {Edit::kSliceCopyPaste, "copy of a slice and paste"},
               {Edit::kDuplicate, "duplicate"},
               {Edit::kCutPaste, "cut and paste"}};
  // Each combination gets its own stretch of 100000, because the containers of earlier rounds stay
  // in the tree. The paste goes 50000 into the stretch, well clear of the 5000 long original.
  VostTime start = 0;
  for (const auto& k : kinds) {
    for (const auto& e : edits) {
      SCOPED_TRACE(std::string(k.name) + ", " + e.name);
      start += 100000;
      MIObject* container = nullptr;
      if (k.kind == Kind::kVideoEffect) {
        VostErr err{};
        // The video effect is put together by hand: the engine object gets its place and length
        // first, then the model object is wrapped around it, given its document and vertical
        // position, and added to the root.
        auto* effect = new TVideoEffect(&fDoc, &err, nullptr);
        effect->_SetPos(TVostWSObjPos{fRoot->WSObject(), 0, start, 100});
        effect->_SetLength(5000);
        auto object = VostObjCPtr<MIObject>::Adopt(new MIObject(effect));
        object->setDivirizDoc(&fPort);
        object->setVerticalPos(100);
        fRoot->addChild(object.get());
        // The raw pointer outlives the local reference because the object is by now a child of the
        // root.
        container = object.get();
      } else {
        container = AddGroup(k.name, fRoot.get(), start, 100, 5000);
        // A processor is a group with an audio plugin installed; installing it is what changes the
        // type the object reports.
        if (k.kind == Kind::kProcessor)
          container->WSObject()->InstallAudioPlugin(&fPluginClass);
      }
      ASSERT_EQ(container->getType(), k.type);
      AddAudio("a", container, 500, 10);
      AddAudio("b", container, 2500, 60);
      // Counted with the container already in place, so the expected totals below are relative to
      // a tree that includes it and what earlier rounds left.
      const size_t before = fRoot->getChildren().size();

      VostObjCPtr<MICommand> first;
      // Stays empty for a duplicate, which needs no paste; the undo at the end tests for that.
      VostObjCPtr<MICommand> second;
      const VostTime pasteAt = start + 50000;
      switch (e.edit) {
        case Edit::kCopyPaste:
          first = VostObjCPtr<MICommand>::Adopt(new MICopyCommand(Objects({container}).get(), nullptr));
          break;
        // The slice spans the container exactly, from its start to its end 5000 later, so no child
        // is cut and the same offsets and durations hold as for a whole copy.
        case Edit::kSliceCopyPaste:
          first = VostObjCPtr<MICommand>::Adopt(
              new MICopyCommand(Slice(start, start + 5000, {container}).get(), nullptr));
          break;
        case Edit::kDuplicate:
          first = VostObjCPtr<MICommand>::Adopt(new MIDuplicateCommand(Objects({container}).get()));
          break;
        case Edit::kCutPaste:
          first = VostObjCPtr<MICommand>::Adopt(new MICutCommand(Objects({container}).get()));
          break;
      }
      ASSERT_EQ(first->_doIt(), kMICommandDone);
      if (e.edit != Edit::kDuplicate) {
        // One object each round, although earlier rounds also filled the clipboard: a copy or cut
        // replaces what was there.
        ASSERT_EQ(fClipboard->getChildren().size(), 1u);
        EXPECT_EQ(fClipboard->getChildren()[0]->getChildren().size(), 2u);
        SetPlayPosition(pasteAt);
        second = VostObjCPtr<MICommand>::Adopt(new MIPasteCommand(nullptr, &fPort));
        ASSERT_EQ(second->_doIt(), kMICommandDone);
      }
      MIObject* copy = fRoot->getChildren().back().get();
      // Had nothing been added, the last child would be the original itself and the checks below
      // would pass on it.
      ASSERT_NE(copy, container);
      EXPECT_EQ(copy->getType(), k.type);
      ASSERT_EQ(copy->getChildren().size(), 2u);
      // The children are counted in the engine's tree as well as in the model's, since a copy
      // could be complete in one and lack them in the other.
      EXPECT_EQ(copy->WSObject()->GetChildrenCount(), 2);
      // Offsets are measured from the copy's own start, so the same check serves the duplicate and
      // the pastes, wherever the copy was placed.
      const VostTime copyStart = StartOf(copy);
      const VostTime offsets[] = {500, 2500};
      for (size_t i = 0; i < 2; ++i) {
        MIObject* child = copy->getChildren()[i].get();
        EXPECT_EQ(child->getType(), kMITypeAudioClip);
        EXPECT_EQ(child->WSObject()->GetParent(), copy->WSObject());
        EXPECT_EQ(StartOf(child) - copyStart, offsets[i]);
        EXPECT_EQ(DurationOf(child), 1000);
      }
      // A cut takes the container out and the paste adds one object, so the count is back where it
      // was. In the other cases the original stays and the count rises by one.
      if (e.edit == Edit::kCutPaste) {
        EXPECT_FALSE(container->isInHierarchy());
        EXPECT_EQ(fRoot->getChildren().size(), before);
      } else {
        EXPECT_EQ(container->getChildren().size(), 2u);
        EXPECT_EQ(fRoot->getChildren().size(), before + 1);
      }
      // The paste is undone before the command that filled the clipboard, the reverse of the order
      // they ran in. Afterwards the original must be in the tree with both children, also when it
      // had been cut.
      if (second)
        second->_undoIt();
      first->_undoIt();
      EXPECT_TRUE(container->isInHierarchy());
      EXPECT_EQ(container->getChildren().size(), 2u);
      EXPECT_EQ(fRoot->getChildren().size(), before);
    }
  }
}

}  // namespace

namespace {

using MIClipboardDocumentTest = EditTree;

// The shell drops the clipboard's copies of a document when it closes by asking each copy
// which document it is of: a copy of any kind, and every object inside it, must answer the
// document it was copied from, whole or sliced.
TEST_F(MIClipboardDocumentTest, EveryCopyOnTheClipboardIsOfItsSourceDocument) {
  enum class Kind { kGroup, kProcessor, kVideoEffect, kTextClip };
  const struct {
    Kind kind;
    const char* name;
  } kinds[] = {{Kind::kGroup, "group"},
               {Kind::kProcessor, "processor"},
               {Kind::kVideoEffect, "video effect"},
               {Kind::kTextClip, "text clip"}};
  VostTime start = 0;
  for (const auto& k : kinds) {
    for (const bool slice : {false, true}) {
      SCOPED_TRACE(std::string(k.name) + (slice ? ", a slice" : ", whole"));
      start += 100000;
      MIObject* source = nullptr;
      TVostWSObj* ws = nullptr;
      if (k.kind == Kind::kVideoEffect) {
        VostErr err{};
        ws = new TVideoEffect(&fDoc, &err, nullptr);
      } else if (k.kind == Kind::kTextClip) {
        ws = new TVostTextClip(std::string("Title"), "title", &fDoc, fDoc.GetZeroPos());
      }
      // The pointer is still null for the group and the processor, which come from the helper. The
      // video effect and the text clip share the steps that place an engine object and wrap it for
      // the tree.
      if (ws != nullptr) {
        ws->_SetPos(TVostWSObjPos{fRoot->WSObject(), 0, start, 100});
        ws->_SetLength(5000);
        auto object = VostObjCPtr<MIObject>::Adopt(new MIObject(ws));
        object->setDivirizDoc(&fPort);
        object->setVerticalPos(100);
        fRoot->addChild(object.get());
        source = object.get();
      } else {
        source = AddGroup(k.name, fRoot.get(), start, 100, 5000);
        if (k.kind == Kind::kProcessor)
          source->WSObject()->InstallAudioPlugin(&fPluginClass);
      }
      // A text clip is not a container, so it gets no children and its copy is expected to have
      // none.
      if (k.kind != Kind::kTextClip) {
        AddAudio("a", source, 500, 10);
        AddAudio("b", source, 2500, 60);
      }
      // The slice covers the source from end to end, so both forms should yield the same objects;
      // what differs is the way the copy is made.
      auto copy = VostObjCPtr<MICommand>::Adopt(
          slice ? new MICopyCommand(Slice(start, start + 5000, {source}).get(), nullptr)
                : new MICopyCommand(Objects({source}).get(), nullptr));
      ASSERT_EQ(copy->_doIt(), kMICommandDone);
      ASSERT_EQ(fClipboard->getChildren().size(), 1u);
      const MIObject* copied = fClipboard->getChildren()[0].get();
      EXPECT_EQ(MIDocumentOf(copied), &fDoc);
      // Each child is asked separately, as a copied container could know its document while the
      // objects inside it do not.
      for (const VostObjCPtr<MIObject>& child : copied->getChildren())
        EXPECT_EQ(MIDocumentOf(child.get()), &fDoc);
      // Keeps the loop above from passing on an empty list: a container's copy must have had two
      // children to ask.
      EXPECT_EQ(copied->getChildren().size(), k.kind == Kind::kTextClip ? 0u : 2u);
    }
  }
}

}  // namespace
