// The application's Audio menu items for processing, render and merge over a real document
// and its window: each is enabled only for a selection its command accepts, and choosing
// Gain with a clip selected asks for the gain, processes the clip under the document's
// progress window and leaves the command on the undo stack under its name.

#include "Source/MI/Shell/MIMenuActions.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <gtest/gtest.h>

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
#include "Source/MI/_Commands/MIProcessingFamily.h"
#include "Source/Vost/TVostContainer.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/_ME/MEAudioClip.h"
#include "Source/Vost/_ME/MEAudioClipData.h"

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

  MIActionRegistry fActions;
  MIMenuActions fMenus{fActions};
};

TEST_F(MIAudioProcessMenuTest, TheItemsFollowTheSelectionAndGainRunsOnTheSelectedClip) {
  MIDivirizDocument* doc = fController.newDocumentAtPath(fFolder.File("Song"), 0, false);
  ASSERT_NE(doc, nullptr);
  MIObject* clip = AddStereoClip(doc, 0, 100);
  MIObject* other = AddStereoClip(doc, 4410, 200);
  doc->makeWindowControllers();
  QCoreApplication::processEvents();
  auto* window = dynamic_cast<MITimelineWindow*>(doc->window());
  ASSERT_NE(window, nullptr);
  MITopLevelContainerRep* view = window->topLevelContainerView();
  ASSERT_NE(view, nullptr);
  Attach(doc);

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
  auto* groupWS = new TVostContainer("group", doc->vostDocument());
  groupWS->_SetPos(TVostWSObjPos{tlc->WSObject(), 0, 20000, 400});
  groupWS->_SetLength(8820);
  auto group = VostObjCPtr<MIObject>::Adopt(new MIObject(groupWS));
  group->setDivirizDoc(doc);
  group->setVerticalPos(400);
  group->setHeight(100);
  tlc->addChild(group.get());
  group->createAllRepresentations();
  view->createChildrenRepresentationsRecursivelyInSelf();
  {
    const auto inner = VostObjCPtr<MIObject>::Retain(AddStereoClip(doc, 0, 10));
    tlc->removeChild(inner.get());
    group->addChild(inner.get());
    inner->WSObject()->_SetPos(TVostWSObjPos{groupWS, 0, 0, 10});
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

}  // namespace
