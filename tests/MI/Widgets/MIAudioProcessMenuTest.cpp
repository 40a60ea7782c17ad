// The application's Audio menu items for processing, render and merge over a real document
// and its window: each is enabled only for a selection its command accepts, and choosing
// Gain with a clip selected asks for the gain, processes the clip under the document's
// progress window and leaves the command on the undo stack under its name.

#include "Source/MI/Shell/MIMenuActions.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "MIDocumentTestSupport.h"
#include "ME/MEAudioTestSupport.h"
#include "OfflineProcessing/OfflineScriptedDialogs.h"
#include "Source/MI/Model/MIDocumentModel.h"
#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Model/MIWSSelection.h"
#include "Source/MI/Shell/MIActionRegistry.h"
#include "Source/MI/Shell/MIDivirizDocument.h"
#include "Source/MI/Timeline/MIMainViewController.h"
#include "Source/MI/Timeline/MIObjectRep.h"
#include "Source/MI/Timeline/MITimelineHost.h"
#include "Source/MI/Timeline/MITimelineWindow.h"
#include "Source/MI/Timeline/MITopLevelContainerRep.h"
#include "Source/MI/_Commands/MICommand.h"
#include "Source/MI/_Commands/MIEditSupport.h"
#include "Source/MI/_Commands/MIProcessingFamily.h"
#include "Source/Vost/TVideoClip.h"
#include "Source/Vost/TVostContainer.h"
#include "Source/Vost/TVostDocVideoDocument.h"
#include "Source/Vost/TVostMediaEngine.h"
#include "Source/Vost/TVostTextClip.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/_ME/MEAudioClip.h"
#include "Source/Vost/_ME/MEAudioClipData.h"
#include "support/MIPortFakes.h"

using namespace mi_test;

namespace {

class MIAudioProcessMenuTest : public DocumentTest {
protected:
  MIObject* AddStereoClip(MIDivirizDocument* doc, VostTime start, MIVPos vpos) {
    TVostDoc* vost = doc->vostDocument();
    auto* data = new MEAudioClipData(vost, MEAudioChunkList(me_test::WriteChunkOf(vost, 4410, 2)), 2, nullptr);
    auto* clip = new MEAudioClip(vost, data);
    data->Release(nullptr);
    clip->SetNameCopy("take");
    MIObject* tlc = doc->topLevelContainer();
    clip->_SetPos(TVostWSObjPos{tlc->WSObject(), 0, start, vpos});
    auto object = VostObjCPtr<MIObject>::Adopt(new MIObject(clip));
    object->setDivirizDoc(doc);
    object->setVerticalPos(vpos);
    object->setHeight(55);
    tlc->addChild(object.get());
    return object.get();
  }

  // A clip of a ten-second movie written once for the suite; null when FFmpeg could not
  // write it.
  MIObject* AddVideo(MIDivirizDocument* doc, MIObject* parent, VostTime start, MIVPos vpos) {
    static TestFolder folder{"mi-audio-process-menu-movie"};
    static const std::string movie = folder.Path() + "/blue.mov";
    static const bool written = WriteMovie(movie, 250);
    return written ? AddMovie(doc, parent, movie, start, vpos) : nullptr;
  }
  // A clip of a one-second movie, for the commands that render it.
  MIObject* AddShortVideo(MIDivirizDocument* doc, MIObject* parent, VostTime start, MIVPos vpos) {
    static TestFolder folder{"mi-audio-process-menu-short-movie"};
    static const std::string movie = folder.Path() + "/blue.mov";
    static const bool written = WriteMovie(movie, 25);
    return written ? AddMovie(doc, parent, movie, start, vpos) : nullptr;
  }
  static bool WriteMovie(const std::string& movie, int frames) {
    return std::system(("ffmpeg -nostdin -v error -y -f lavfi -i color=c=blue:size=32x24:rate=25 -frames:v " +
                        std::to_string(frames) + " -c:v png '" + movie + "' </dev/null >/dev/null 2>&1")
                           .c_str()) == 0;
  }
  MIObject* AddMovie(MIDivirizDocument* doc, MIObject* parent, const std::string& movie, VostTime start, MIVPos vpos) {
    TVostMediaEngine::RegisterMediaFileHandlers();
    VostErr err{};
    TVostWSObjPos pos{parent->WSObject(), 0, start, vpos};
    auto* ws = new TVideoClip("blue", movie, doc->vostDocument()->GetVideoDocument(),
                              static_cast<MIProgressBarDlgManager*>(nullptr), &err, pos);
    auto object = VostObjCPtr<MIObject>::Adopt(new MIObject(ws));
    object->setDivirizDoc(doc);
    object->setVerticalPos(vpos);
    object->setHeight(55);
    parent->addChild(object.get());
    return object.get();
  }

  // A still title `seconds` long (at the document's 25 frames a second).
  MIObject* AddText(MIDivirizDocument* doc, MIObject* parent, VostTime start, MIVPos vpos, double seconds) {
    auto* ws = new TVostTextClip(VostStyledText{"Title", {}}, "title", doc->vostDocument(),
                                 TVostWSObjPos{parent->WSObject(), 0, start, vpos}, seconds);
    auto object = VostObjCPtr<MIObject>::Adopt(new MIObject(ws));
    object->setDivirizDoc(doc);
    object->setVerticalPos(vpos);
    object->setHeight(55);
    parent->addChild(object.get());
    return object.get();
  }

  // An empty container in the top level from `start`, `length` long, at `vpos`.
  VostObjCPtr<MIObject> AddGroup(MIDivirizDocument* doc, VostTime start, VostTime length, MIVPos vpos, MIVPos height) {
    MIObject* tlc = doc->topLevelContainer();
    auto* ws = new TVostContainer("group", doc->vostDocument());
    ws->_SetPos(TVostWSObjPos{tlc->WSObject(), 0, start, vpos});
    ws->_SetLength(length);
    auto group = VostObjCPtr<MIObject>::Adopt(new MIObject(ws));
    group->setDivirizDoc(doc);
    group->setVerticalPos(vpos);
    group->setHeight(height);
    tlc->addChild(group.get());
    return group;
  }

  QAction* Item(const char* action) {
    QAction* item = fMenus.item(QString::fromLatin1(action));
    EXPECT_NE(item, nullptr) << action;
    return item;
  }
  bool Enabled(const char* action) {
    fMenus.validate();
    QAction* item = Item(action);
    return item != nullptr && item->isEnabled();
  }
  // The menus act on the document and its window, as the application's hooks make them.
  void Attach(MIDivirizDocument* doc) {
    fMenus.hooks().currentDocument = [doc] { return doc; };
    fMenus.hooks().mainViewController = [doc] { return doc->windowController(); };
  }
  // The document's window made and shown, the representations of what it holds made, and the
  // menus attached to it: its timeline view.
  MITopLevelContainerRep* ShowWindow(MIDivirizDocument* doc) {
    doc->makeWindowControllers();
    QCoreApplication::processEvents();
    auto* window = dynamic_cast<MITimelineWindow*>(doc->window());
    MITopLevelContainerRep* view = window != nullptr ? window->topLevelContainerView() : nullptr;
    if (view == nullptr) {
      ADD_FAILURE() << "the document shows no timeline window";
      return nullptr;
    }
    view->createChildrenRepresentationsRecursivelyInSelf();
    Attach(doc);
    return view;
  }

  MIActionRegistry fActions;
  MIMenuActions fMenus{fActions};
};

TEST_F(MIAudioProcessMenuTest, TheItemsFollowTheSelectionAndGainRunsOnTheSelectedClip) {
  MIDivirizDocument* doc = fController.newDocumentAtPath(fFolder.File("Song"), 0, false);
  ASSERT_NE(doc, nullptr);
  MIObject* clip = AddStereoClip(doc, 0, 100);
  MIObject* other = AddStereoClip(doc, 4410, 200);
  MITopLevelContainerRep* view = ShowWindow(doc);
  ASSERT_NE(view, nullptr);

  // Nothing selected: nothing to process.
  ASSERT_NE(fActions.menu(QString::fromLatin1(MIActionId::kProcessMenu)), nullptr);
  EXPECT_FALSE(Enabled("changeGain:"));
  EXPECT_FALSE(Enabled("renderClip:"));

  MIObjectRep* rep = view->representationOf(clip);
  ASSERT_NE(rep, nullptr);
  view->host()->addObjectToSelection(rep);
  EXPECT_TRUE(Enabled("changeGain:"));
  EXPECT_TRUE(Enabled("swapChannels:"));
  // Silence and Insert Silence are one Edit item that neither means for whole clips; the
  // Process menu's own pair stays hidden.
  EXPECT_FALSE(Enabled("insertSilence:"));
  EXPECT_FALSE(fActions.action(QStringLiteral("audio.silence"))->isVisible());
  // One clip: neither rendered nor merged.
  EXPECT_FALSE(Enabled("renderClip:"));
  EXPECT_FALSE(Enabled("merge:"));
  view->host()->addObjectToSelection(view->representationOf(other));
  EXPECT_TRUE(Enabled("merge:"));
  view->host()->clearSelection();
  view->host()->addObjectToSelection(rep);

  OfflineScriptedDialogs dialogs;
  dialogs.gain = -6.0f;
  const size_t undoBefore = doc->model()->undoStack().size();
  Item("changeGain:")->trigger();
  EXPECT_EQ(dialogs.runs, 1);
  ASSERT_EQ(doc->model()->undoStack().size(), undoBefore + 1);
  EXPECT_EQ(doc->model()->undoStack().back()->commandName(), "Gain");
  EXPECT_EQ(static_cast<MEAudioClip*>(clip->WSObject())->GetClipData()->GetFullList().GetNbChunks(), 1);
  EXPECT_TRUE(clip->hasBeenModified());

  // A gain the user cannot have meant is refused before anything is done.
  dialogs.gain = 500.0f;
  Item("changeGain:")->trigger();
  EXPECT_EQ(doc->model()->undoStack().size(), undoBefore + 1);
  ASSERT_FALSE(fAlerts.fAlerts.empty());
  EXPECT_EQ(fAlerts.fAlerts.back().message, kMIGainOutOfRange);

  // A container renders from the menu; closing the document then lets go of the rendered
  // clip and its source, which hold each other.
  MIObject* tlc = doc->topLevelContainer();
  auto group = AddGroup(doc, 20000, 8820, 400, 100);
  group->createAllRepresentations();
  view->createChildrenRepresentationsRecursivelyInSelf();
  {
    const auto inner = VostObjCPtr<MIObject>::Retain(AddStereoClip(doc, 0, 10));
    tlc->removeChild(inner.get());
    group->addChild(inner.get());
    inner->WSObject()->_SetPos(TVostWSObjPos{group->WSObject(), 0, 0, 10});
  }
  view->host()->clearSelection();
  MIObjectRep* groupRep = view->representationOf(group.get());
  ASSERT_NE(groupRep, nullptr);
  view->host()->addObjectToSelection(groupRep);
  EXPECT_TRUE(Enabled("renderClip:"));
  Item("renderClip:")->trigger();
  EXPECT_EQ(doc->model()->undoStack().back()->commandName(), "Render Clip");
  EXPECT_FALSE(group->isInHierarchy());
  ASSERT_NE(group->frozenObject(), nullptr);
  EXPECT_EQ(group->frozenObject()->freezeSource(), group.get());

  group.reset();
  fController.closeDocumentNow();
}

// Process > Simple Resample... processes the audio clips of the selection: it is offered
// when the selection holds one (alone or with other objects) and not when it holds none (a
// container, a title), where, like Resample..., it would have nothing to ask about and
// nothing to do. Chosen over a clip, it asks the clip's new length.
TEST_F(MIAudioProcessMenuTest, SimpleResampleIsOfferedOnlyForASelectionHoldingAnAudioClip) {
  MIDivirizDocument* doc = fController.newDocumentAtPath(fFolder.File("Song"), 0, false);
  ASSERT_NE(doc, nullptr);
  MIObject* tlc = doc->topLevelContainer();
  MIObject* clip = AddStereoClip(doc, 0, 100);
  MIObject* title = AddText(doc, tlc, 0, 200, 2.0);
  auto group = AddGroup(doc, 0, 8820, 400, 100);
  MITopLevelContainerRep* view = ShowWindow(doc);
  ASSERT_NE(view, nullptr);
  MITimelineHost* host = view->host();

  struct Case {
    const char* name;
    std::vector<MIObject*> selected;
    bool offered;
  };
  const Case cases[] = {
      {"a container", {group.get()}, false},
      {"a title", {title}, false},
      {"a container and a title", {group.get(), title}, false},
      {"an audio clip", {clip}, true},
      {"an audio clip and a title", {clip, title}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host->clearSelection();
    for (MIObject* object : c.selected) {
      MIObjectRep* rep = view->representationOf(object);
      ASSERT_NE(rep, nullptr);
      host->addObjectToSelection(rep);
    }
    EXPECT_EQ(Enabled("dirtyResampler:"), c.offered);
    // Resample... agrees where the selection holds no audio at all.
    if (!c.offered) {
      EXPECT_FALSE(Enabled("resample:"));
    }
  }
  // A slice of time over the clip holds it too.
  host->clearSelection();
  clip->setSelectionsFromTime(1000, 3000);
  EXPECT_TRUE(Enabled("dirtyResampler:"));

  host->clearSelection();
  host->addObjectToSelection(view->representationOf(clip));
  OfflineScriptedDialogs dialogs;
  dialogs.proceed = false;
  Item("dirtyResampler:")->trigger();
  EXPECT_EQ(dialogs.runs, 1);
  EXPECT_EQ(dialogs.lastTitle, "MIOfflineAudioDirtyResampler");
  EXPECT_EQ(dialogs.shownDuration, 4410);

  group.reset();
  fController.closeDocumentNow();
}

// Audio > Time Stretch... on one video clip asks for the new length, starting from the
// clip's duration or the slice's, and stretches in document time: a clip at the top level,
// a slice of a clip, and a clip inside a container that starts later than the document.
// Cancel changes nothing and leaves no undo step.
TEST_F(MIAudioProcessMenuTest, TimeStretchOnAVideoClipAsksTheNewLengthAndStretchesInDocumentTime) {
  MIDivirizDocument* doc = fController.newDocumentAtPath(fFolder.File("Film"), 0, false);
  ASSERT_NE(doc, nullptr);
  MIObject* tlc = doc->topLevelContainer();
  MIObject* top = AddVideo(doc, tlc, 0, 100);
  if (top == nullptr)
    GTEST_SKIP() << "FFmpeg could not write the test movie";
  MIObject* sliced = AddVideo(doc, tlc, 0, 300);
  // The container starts at C > 0; its clip at 0 inside it.
  const VostTime frame = doc->vostDocument()->GetVideoFrameVostDuration();
  const VostTime c = 75 * frame;
  auto group = AddGroup(doc, c, MIDuration(top), 500, 200);
  MIObject* inner = AddVideo(doc, group.get(), 0, 10);
  MITopLevelContainerRep* view = ShowWindow(doc);
  ASSERT_NE(view, nullptr);
  MITimelineHost* host = view->host();
  auto& undo = doc->model()->undoStack();
  const VostTime d0 = MIDuration(top);
  ASSERT_EQ(MIDuration(inner), d0);
  ASSERT_GT(d0, 200 * frame);

  OfflineScriptedDialogs dialogs;
  auto select = [&](MIObject* object) {
    host->clearSelection();
    MIObjectRep* rep = view->representationOf(object);
    ASSERT_NE(rep, nullptr);
    host->addObjectToSelection(rep);
  };
  // Runs the menu item once; answers whether it left one more undo step.
  auto stretch = [&](VostTime answer, bool proceed) {
    dialogs.runs = 0;
    dialogs.shownDuration = -1;
    dialogs.duration = answer;
    dialogs.proceed = proceed;
    const size_t before = undo.size();
    EXPECT_TRUE(Enabled("timeStretch:"));
    Item("timeStretch:")->trigger();
    EXPECT_EQ(dialogs.runs, 1);
    EXPECT_EQ(dialogs.lastTitle, "MIOfflineAudioTimeStretch");
    if (undo.size() != before) {
      EXPECT_EQ(undo.back()->commandName(), "Time Stretch");
    }
    return undo.size() == before + 1;
  };

  {
    SCOPED_TRACE("top-level clip");
    select(top);
    EXPECT_FALSE(stretch(2 * d0, false));
    EXPECT_EQ(dialogs.shownDuration, d0);
    EXPECT_EQ(MIDuration(top), d0);
    EXPECT_TRUE(stretch(2 * d0, true));
    EXPECT_EQ(dialogs.shownDuration, d0);
    EXPECT_EQ(MIAbsoluteStart(top), 0);
    EXPECT_NEAR(static_cast<double>(MIDuration(top)), static_cast<double>(2 * d0), static_cast<double>(frame));
    ASSERT_TRUE(doc->undo());
    EXPECT_EQ(MIDuration(top), d0);
  }
  {
    SCOPED_TRACE("slice of a clip");
    const VostTime from = 50 * frame;
    const VostTime to = 100 * frame;
    host->clearSelection();
    host->selectionSetTimeSliceType();
    host->addObjectToSelection(view->representationOf(sliced));
    host->setSelectionStartTime(from);
    host->setSelectionEndxTime(to);
    EXPECT_FALSE(stretch(2 * (to - from), false));
    EXPECT_EQ(MIDuration(sliced), d0);
    EXPECT_TRUE(stretch(2 * (to - from), true));
    EXPECT_EQ(dialogs.shownDuration, to - from);
    EXPECT_EQ(MIAbsoluteStart(sliced), 0);
    EXPECT_NEAR(static_cast<double>(MIDuration(sliced)), static_cast<double>(d0 + (to - from)),
                static_cast<double>(frame));
    ASSERT_TRUE(doc->undo());
    EXPECT_EQ(MIDuration(sliced), d0);
  }
  {
    SCOPED_TRACE("clip in a container");
    host->clearSelection();
    host->selectionSetObjectsType();
    select(inner);
    EXPECT_FALSE(stretch(d0 / 2, false));
    EXPECT_EQ(MIDuration(inner), d0);
    EXPECT_TRUE(stretch(d0 / 2, true));
    EXPECT_EQ(dialogs.shownDuration, d0);
    EXPECT_EQ(MIAbsoluteStart(inner), c);
    EXPECT_NEAR(static_cast<double>(MIDuration(inner)), static_cast<double>(d0 / 2), static_cast<double>(frame));
    ASSERT_TRUE(doc->undo());
    EXPECT_EQ(MIDuration(inner), d0);
  }
  // A length the command cannot make is refused with the alert, before anything is done.
  host->selectionSetObjectsType();
  select(top);
  fAlerts.fAlerts.clear();
  EXPECT_FALSE(stretch(0, true));
  ASSERT_FALSE(fAlerts.fAlerts.empty());
  EXPECT_EQ(fAlerts.fAlerts.back().message, kMILengthOutOfRange);
  EXPECT_EQ(MIDuration(top), d0);

  group.reset();
  fController.closeDocumentNow();
}

// Audio > Process > Fade In and Fade Out on a video clip, and Time Stretch..., leave the
// document edited: its window marked, Save offered, the work asked for before a close. The
// clip is a plain one and one made by a render, whose warning is answered with continue.
TEST_F(MIAudioProcessMenuTest, ProcessingAVideoClipLeavesTheDocumentEditedWithSaveOffered) {
  struct Case {
    const char* item;
    bool rendered;
  };
  const Case cases[] = {{"fadeIn:", false}, {"fadeIn:", true},      {"fadeOut:", false},
                        {"fadeOut:", true}, {"timeStretch:", false}, {"timeStretch:", true}};
  FakeUiServices ui;
  OfflineScriptedDialogs dialogs;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.item) + (c.rendered ? " on a rendered clip" : " on a clip"));
    MIDivirizDocument* doc = fController.newDocumentAtPath(fFolder.File("Film" + std::to_string(n++)), 0, false);
    ASSERT_NE(doc, nullptr);
    MIObject* tlc = doc->topLevelContainer();
    MIObject* clip = AddShortVideo(doc, tlc, 0, 100);
    if (clip == nullptr)
      GTEST_SKIP() << "FFmpeg could not write the test movie";
    MIObject* source = c.rendered ? AddShortVideo(doc, tlc, 0, 300) : nullptr;
    if (source != nullptr) {
      clip->setFreezeSource(source);
      clip->cleanModifiedFlag();
    }
    MITopLevelContainerRep* view = ShowWindow(doc);
    ASSERT_NE(view, nullptr);
    ASSERT_FALSE(doc->isDocumentEdited());
    ASSERT_FALSE(fController.canSaveDocument());
    view->host()->clearSelection();
    view->host()->addObjectToSelection(view->representationOf(clip));
    ui.fAlerts.clear();
    dialogs.duration = 2 * MIDuration(clip);
    dialogs.proceed = true;
    const size_t before = doc->model()->undoStack().size();
    ASSERT_TRUE(Enabled(c.item));
    Item(c.item)->trigger();
    EXPECT_EQ(ui.fAlerts.size(), c.rendered ? 1u : 0u);
    ASSERT_EQ(doc->model()->undoStack().size(), before + 1);
    EXPECT_TRUE(doc->isDocumentEdited());
    EXPECT_TRUE(fController.canSaveDocument());
    EXPECT_TRUE(doc->window()->isWindowModified());
    if (source != nullptr && source->isInHierarchy())
      clip->setFreezeSource(nullptr);
    fController.closeDocumentNow();
  }
}

// Audio > Time Stretch... on a time slice of a text clip gives the slice the new length and
// moves what followed it after it, as for a video clip: a title at the top level and one in
// a container that starts later than the document. Undo gives the title back its length.
TEST_F(MIAudioProcessMenuTest, TimeStretchOnASliceOfATextClipStretchesOnlyTheSlice) {
  MIDivirizDocument* doc = fController.newDocumentAtPath(fFolder.File("Titles"), 0, false);
  ASSERT_NE(doc, nullptr);
  const VostTime second = 25 * doc->vostDocument()->GetVideoFrameVostDuration();
  MIObject* tlc = doc->topLevelContainer();
  MIObject* top = AddText(doc, tlc, 0, 100, 10.0);
  const VostTime c = 3 * second;
  auto group = AddGroup(doc, c, 10 * second, 300, 200);
  MIObject* inner = AddText(doc, group.get(), 0, 10, 10.0);
  MITopLevelContainerRep* view = ShowWindow(doc);
  ASSERT_NE(view, nullptr);
  MITimelineHost* host = view->host();
  auto& undo = doc->model()->undoStack();
  ASSERT_EQ(MIDuration(top), 10 * second);
  ASSERT_EQ(MIDuration(inner), 10 * second);

  OfflineScriptedDialogs dialogs;
  struct Case {
    const char* what;
    MIObject* clip;
    VostTime start;
  };
  for (const Case& t : {Case{"top-level title", top, 0}, Case{"title in a container", inner, c}}) {
    SCOPED_TRACE(t.what);
    // The slice from 2 s to 4 s into the title becomes 4 s long.
    host->clearSelection();
    host->selectionSetTimeSliceType();
    host->addObjectToSelection(view->representationOf(t.clip));
    host->setSelectionStartTime(t.start + 2 * second);
    host->setSelectionEndxTime(t.start + 4 * second);
    dialogs.runs = 0;
    dialogs.duration = 4 * second;
    dialogs.proceed = true;
    const size_t before = undo.size();
    ASSERT_TRUE(Enabled("timeStretch:"));
    Item("timeStretch:")->trigger();
    EXPECT_EQ(dialogs.runs, 1);
    EXPECT_EQ(dialogs.shownDuration, 2 * second);
    ASSERT_EQ(undo.size(), before + 1);
    EXPECT_EQ(undo.back()->commandName(), "Time Stretch");
    EXPECT_EQ(MIAbsoluteStart(t.clip), t.start);
    EXPECT_EQ(MIDuration(t.clip), 12 * second);
    ASSERT_TRUE(doc->undo());
    EXPECT_EQ(MIDuration(t.clip), 10 * second);
  }

  group.reset();
  fController.closeDocumentNow();
}

}  // namespace
