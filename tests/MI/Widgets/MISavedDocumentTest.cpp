// Documents edited with the real commands, saved and opened again: every interface object
// stands for an object of the document's tree, and what was saved is what opens, overlapping
// movies and their transitions included.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "MIDocumentTestSupport.h"
#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Model/MIWSSelection.h"
#include "Source/MI/Shell/MIDivirizDocument.h"
#include "Source/MI/_Commands/MIClipboardCommands.h"
#include "Source/MI/_Commands/MICreateFromFileCommands.h"
#include "Source/MI/_Commands/MIDeleteCommands.h"
#include "Source/MI/_Commands/MIEditSupport.h"
#include "Source/MI/_Commands/MIFreezeRender.h"
#include "Source/MI/_Commands/MIGroupingCommands.h"
#include "Source/MI/_Commands/MISplitCommands.h"
#include "Source/MI/_Commands/MIUpdateVideoTransitionsCommand.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/_ME/MEDocPlayer.h"
#include "Source/Vost/_ME/MEWSObjAudioPlayer.h"
#include "Source/Vost/VostDataFileRef.h"
#include "Source/Vost/TVostMediaEngine.h"
#include "Source/Vost/TVideoXFadeEffect.h"
#include "Source/Vost/TVostContainer.h"
#include "Source/Vost/TVostWSObj.h"
#include "Source/Vost/_ME/MEApplicationServices.h"
#include "support/MIPortFakes.h"
#include "support/PackageFolderAt.h"

using namespace mi_test;

namespace {

struct TreeCount {
  int clips = 0;
  int transitions = 0;
  // Interface objects whose workspace object is not in the document's tree.
  std::vector<std::string> strays;
};

void CountTree(MIObject* object, const TVostWSObj* tlc, TreeCount* count) {
  const TVostWSObj* ws = object->WSObject();
  if (ws != nullptr && ws != tlc && !ws->IsDescendantOf(tlc))
    count->strays.push_back(ws->GetName());
  if (ws != nullptr && ws->GetType() == VostWSObjType::kTransition)
    ++count->transitions;
  if (ws != nullptr && (ws->GetType() == VostWSObjType::kVideoClip || ws->GetType() == VostWSObjType::kAudioClip))
    ++count->clips;
  for (const auto& child : object->getChildren())
    CountTree(child.get(), tlc, count);
}

TreeCount Count(MIDivirizDocument* doc) {
  TreeCount count;
  CountTree(doc->topLevelContainer(), doc->vostDocument()->GetTLC(), &count);
  return count;
}

// The interface tree as a user would compare it: each object's kind, name, times and place,
// children in their order.
void Describe(MIObject* object, int depth, std::string* out) {
  const TVostWSObj* ws = object->WSObject();
  *out += std::string(static_cast<size_t>(2 * depth), ' ');
  if (ws != nullptr)
    *out += std::to_string(static_cast<int>(ws->GetType())) + " \"" + ws->GetName() + "\" at " +
            std::to_string(ws->GetAbsoluteStartTime()) + " for " + std::to_string(ws->GetDuration());
  *out += " v" + std::to_string(object->getVerticalPos()) + "+" + std::to_string(object->getHeight()) + "\n";
  for (const auto& child : object->getChildren())
    Describe(child.get(), depth + 1, out);
}

std::string Describe(MIDivirizDocument* doc) {
  std::string out;
  Describe(doc->topLevelContainer(), 0, &out);
  return out;
}

// The application's clipboard, answered by its services: an interface container of no
// document whose copies of a document go when that document starts closing, since they share
// its audio data and files. Copies are made in a temporary folder of their own.
class ApplicationClipboard {
public:
  ApplicationClipboard(MIDocumentController* controller, const std::string& temporary)
      : fClipboard(VostObjCPtr<MIObject>::Adopt(new MIObject(new TVostContainer("clipboard")))) {
    std::filesystem::create_directories(temporary);
    fServices.fTempDirectory = temporary;
    fServices.fClipBoard = fClipboard.get();
    fClosing = QObject::connect(controller, &MIDocumentController::documentClosing, [this](MIDivirizDocument* closed) {
      for (const VostObjCPtr<MIObject>& copy : std::vector<VostObjCPtr<MIObject>>(fClipboard->getChildren())) {
        if (MIDocumentOf(copy.get()) != closed->vostDocument())
          continue;
        fClipboard->removeChild(copy.get());
        MIDestroyDetachedObject(copy.get());
      }
    });
  }
  ~ApplicationClipboard() {
    QObject::disconnect(fClosing);
    MIDestroyDetachedObject(fClipboard.get());
  }
  ApplicationClipboard(const ApplicationClipboard&) = delete;
  ApplicationClipboard& operator=(const ApplicationClipboard&) = delete;

private:
  FakeAppServices fServices;
  VostObjCPtr<MIObject> fClipboard;
  QMetaObject::Connection fClosing;
};

class MISavedDocumentTest : public DocumentTest {
protected:
  void SetUp() override { TVostMediaEngine::RegisterMediaFileHandlers(); }

  // A Motion JPEG movie of three seconds unless asked otherwise, with a sound track when
  // asked. A render's time goes with the length: the render cases take short movies.
  std::string Movie(const std::string& name, bool sound, int seconds = 3) {
    const std::string path = fFolder.File(name);
    const std::string d = std::to_string(seconds);
    const std::string command = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=d=" + d + ":s=160x120:r=25 " +
                                std::string(sound ? "-f lavfi -i sine=d=" + d + " -c:a pcm_s16le " : "") +
                                "-c:v mjpeg '" + path + "' </dev/null >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return path;
  }

  long Import(MIDivirizDocument* doc, const std::string& file, MIPoint at) {
    auto command = VostObjCPtr<MICreateWSObjsFromFilesCommand>::Adopt(new MICreateWSObjsFromFilesCommand({file}, doc));
    command->setFirstPosition(at);
    command->setParent(doc->topLevelContainer());
    return doc->doCmd(command.get());
  }

  // Runs a command as the application does: its dialog first, when it has one.
  static bool Run(MIDivirizDocument* doc, MICommand* command) {
    return command->displaySetupDialog() && doc->doCmd(command) == kMICommandDone;
  }
  static VostObjCPtr<MIWSSelection> SelectionOf(const std::vector<MIObject*>& objects) {
    auto selection = VostObjCPtr<MIWSSelection>::Adopt(new MIWSSelection);
    for (MIObject* object : objects)
      selection->addObject(object, 1);
    return selection;
  }
  // A group of the objects, made by the group command at the vertical place given; null when
  // the command failed. The command goes with the document's undo stack.
  static MIObject* Group(MIDivirizDocument* doc, const std::vector<MIObject*>& objects, MIVPos vpos = 400) {
    const VostObjCPtr<MIWSSelection> selection = SelectionOf(objects);
    auto command = VostObjCPtr<MICreateContainerCommand>::Adopt(new MICreateContainerCommand(selection.get()));
    command->setDocument(doc);
    command->setPosition(MIPoint{0, vpos});
    return Run(doc, command.get()) ? command->getCreatedObject() : nullptr;
  }
  // Renders the object, or restores it when it is a render's result.
  static bool Render(MIDivirizDocument* doc, MIObject* object) {
    const VostObjCPtr<MIWSSelection> selection = SelectionOf({object});
    auto command = VostObjCPtr<MIFreezeCommand>::Adopt(new MIFreezeCommand(selection.get()));
    return Run(doc, command.get());
  }
  static std::vector<MIObject*> TopLevel(MIDivirizDocument* doc) {
    std::vector<MIObject*> objects;
    for (const auto& child : doc->topLevelContainer()->getChildren())
      objects.push_back(child.get());
    return objects;
  }
  // Two one-second silent movies imported at one place: their video clips overlap, and a
  // transition joins them.
  void ImportOverlappingPair(MIDivirizDocument* doc) {
    const MIPoint at{0, 526};
    for (const char* name : {"a.mov", "b.mov"}) {
      const std::string path = fFolder.File(name);
      ASSERT_EQ(Import(doc, std::filesystem::exists(path) ? path : Movie(name, false, 1), at), kMICommandDone);
    }
    ASSERT_EQ(Count(doc).transitions, 1);
  }

  // Saves, closes and opens the package again; the reopened tree must show what was saved,
  // with no alert (a repaired archive says so in one).
  MIDivirizDocument* SaveAndReopen(MIDivirizDocument* doc) {
    EXPECT_TRUE(fController.saveDocument());
    // What is saved has no interface object whose workspace object left the tree.
    const TreeCount saved = Count(doc);
    EXPECT_TRUE(saved.strays.empty()) << saved.strays.front();
    const std::string savedTree = Describe(doc);
    fController.closeDocumentNow();
    fAlerts.fAlerts.clear();
    MIDivirizDocument* reopened = fController.openDocumentWithContentsOfFile(Package());
    EXPECT_NE(reopened, nullptr) << (fAlerts.fAlerts.empty() ? "" : fAlerts.fAlerts.back().message);
    if (reopened == nullptr)
      return nullptr;
    EXPECT_TRUE(fAlerts.fAlerts.empty()) << fAlerts.fAlerts.front().message;
    const TreeCount read = Count(reopened);
    EXPECT_TRUE(read.strays.empty());
    EXPECT_EQ(read.clips, saved.clips);
    EXPECT_EQ(read.transitions, saved.transitions);
    EXPECT_EQ(Describe(reopened), savedTree);
    return reopened;
  }
};

// The video clip of a movie with sound lands below its sound clip, so the import moves it
// after it was laid out: here from under the lower silent clip to above the higher one.
// Three layers are joined in the order of their places, so the move changes which pairs
// the transitions join, and the layout must follow it for what is saved to open as it was.
TEST_F(MISavedDocumentTest, AMovieWithSoundImportedUnderSilentOnesReopensWithItsTransitions) {
  const std::string silent = Movie("silent.mov", false);
  const std::string sound = Movie("sound.mov", true);
  MIDivirizDocument* doc = fController.newDocumentAtPath(fFolder.File("Song"), 0);
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(Import(doc, silent, MIPoint{0, 330}), kMICommandDone);
  ASSERT_EQ(Import(doc, silent, MIPoint{0, 300}), kMICommandDone);
  ASSERT_EQ(Import(doc, sound, MIPoint{0, 300}), kMICommandDone);
  // One transition joins the two lower layers, one joins that to the top layer.
  EXPECT_EQ(Count(doc).transitions, 2);
  doc = SaveAndReopen(doc);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(Count(doc).transitions, 2);
}

// Movies with a sound track imported at one place overlap: their video clips get cross fades,
// which every import lays out again.
TEST_F(MISavedDocumentTest, OverlappingMoviesWithSoundReopenWithEveryClip) {
  const std::string a = Movie("a.mov", true);
  const std::string b = Movie("b.mov", true);
  const std::string c = Movie("c.mov", true);
  MIDivirizDocument* doc = fController.newDocumentAtPath(fFolder.File("Song"), 0);
  ASSERT_NE(doc, nullptr);
  const MIPoint at{0, 526};
  ASSERT_EQ(Import(doc, a, at), kMICommandDone);
  ASSERT_EQ(Import(doc, b, at), kMICommandDone);
  EXPECT_EQ(Count(doc).transitions, 1);
  doc = SaveAndReopen(doc);
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(Import(doc, c, at), kMICommandDone);
  EXPECT_TRUE(Count(doc).strays.empty());
  doc = SaveAndReopen(doc);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(Count(doc).clips, 6);
}

// A group of two overlapping video clips, undone, deleted and brought back by an undo, or
// rendered and the render undone, then saved: one transition and a document that closes and
// opens again. The group's record holds the detached container with the mirror of the
// transition made inside it, and destroys both when the record goes at close: every
// transition is deleted once.
TEST_F(MISavedDocumentTest, AGroupOfClipsWithATransitionUndoneOrDeletedAndBroughtBackSavesOneTransition) {
  struct Road {
    const char* name;
    bool transitionGrouped;
    bool deleteContainer;
    bool render;
  };
  for (const Road& road : {Road{"group with the transition, undo", true, false, false},
                           Road{"group, delete container, undo", false, true, false},
                           Road{"group with the transition, render, undo", true, false, true}}) {
    SCOPED_TRACE(road.name);
    std::filesystem::remove_all(Package());
    MIDivirizDocument* doc = fController.newDocumentAtPath(fFolder.File("Song"), 0);
    ASSERT_NE(doc, nullptr);
    ImportOverlappingPair(doc);
    if (HasFatalFailure())
      return;
    std::vector<MIObject*> grouped;
    for (MIObject* object : TopLevel(doc))
      if (object->WSObject()->GetType() == VostWSObjType::kVideoClip || road.transitionGrouped)
        grouped.push_back(object);
    MIObject* group = Group(doc, grouped);
    ASSERT_NE(group, nullptr);
    if (road.deleteContainer) {
      auto remove = VostObjCPtr<MIDeleteContainerCommand>::Adopt(new MIDeleteContainerCommand(group));
      ASSERT_EQ(doc->doCmd(remove.get()), kMICommandDone);
    }
    if (road.render) {
      ASSERT_TRUE(MIFreezeCommand::isRenderCommand(SelectionOf({group}).get()));
      ASSERT_TRUE(Render(doc, group));
      EXPECT_FALSE(group->isInHierarchy());
    }
    ASSERT_TRUE(doc->undo());
    EXPECT_TRUE(Count(doc).strays.empty());
    EXPECT_EQ(Count(doc).transitions, 1);
    doc = SaveAndReopen(doc);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(Count(doc).transitions, 1);
    fController.closeDocumentNow();
  }
}

// A render's source leaves the tree and is reached only through its result. A result deleted
// (its container taken apart, or the whole of it) and saved: when the delete's record goes at
// close, the source goes with the result, and with it the source's hold on the package's
// copy of the movie's sound, which the saved document no longer uses. The next open finds
// nothing to set aside.
TEST_F(MISavedDocumentTest, ARenderedGroupWhoseResultIsDeletedLeavesNothingBehindAtTheNextOpen) {
  const std::string movie = Movie("sound.mov", true, 1);
  for (const bool wholeResult : {false, true}) {
    SCOPED_TRACE(wholeResult ? "delete the result" : "delete the result's container");
    std::filesystem::remove_all(Package());
    MIDivirizDocument* doc = fController.newDocumentAtPath(fFolder.File("Song"), 0);
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(Import(doc, movie, MIPoint{0, 526}), kMICommandDone);
    MIObject* group = Group(doc, TopLevel(doc));
    ASSERT_NE(group, nullptr);
    ASSERT_TRUE(Render(doc, group));
    MIObject* result = group->frozenObject();
    ASSERT_NE(result, nullptr);
    // Sound and picture rendered: a container of both.
    ASSERT_EQ(result->WSObject()->GetType(), VostWSObjType::kContainer);
    {
      // The delete's record goes with the document's undo stack, as in the application.
      const auto remove = wholeResult ? VostObjCPtr<MICommand>::Adopt(new MIDeleteCommand(SelectionOf({result}).get()))
                                      : VostObjCPtr<MICommand>::Adopt(new MIDeleteContainerCommand(result));
      ASSERT_EQ(doc->doCmd(remove.get()), kMICommandDone);
    }
    const int clipsLeft = wholeResult ? 0 : 2;
    EXPECT_EQ(Count(doc).clips, clipsLeft);
    doc = SaveAndReopen(doc);
    ASSERT_NE(doc, nullptr);
    EXPECT_FALSE(std::filesystem::exists(Package() + "/Recovered Recordings"));
    EXPECT_EQ(Count(doc).clips, clipsLeft);
    fController.closeDocumentNow();
  }
}

// A group of two overlapping video clips rendered, the document saved and opened again, and
// the group restored from its result: it comes back with its clips and one transition
// between them. The group read as the result's source is the document's like every object of
// its tree, so a restore undone takes it out of the tree again as the document's, and the
// transition its return made leaves with its mirror: the group holds no transition, and the
// next restore gives it one again, which the document reopens with.
TEST_F(MISavedDocumentTest, ARenderedGroupOfClipsRestoredAfterAReopenKeepsOneTransitionThroughUndo) {
  MIDivirizDocument* doc = fController.newDocumentAtPath(fFolder.File("Song"), 0);
  ASSERT_NE(doc, nullptr);
  ImportOverlappingPair(doc);
  if (HasFatalFailure())
    return;
  std::vector<MIObject*> clips;
  for (MIObject* object : TopLevel(doc))
    if (object->WSObject()->GetType() == VostWSObjType::kVideoClip)
      clips.push_back(object);
  MIObject* group = Group(doc, clips);
  ASSERT_NE(group, nullptr);
  ASSERT_TRUE(Render(doc, group));
  EXPECT_EQ(Count(doc).transitions, 0);
  doc = SaveAndReopen(doc);
  ASSERT_NE(doc, nullptr);

  // The result, the one top-level object, gives its source back.
  const auto restore = [&doc] {
    EXPECT_EQ(doc->topLevelContainer()->getChildren().size(), 1u);
    if (doc->topLevelContainer()->getChildren().size() != 1u)
      return false;
    MIObject* result = doc->topLevelContainer()->getChildren().front().get();
    EXPECT_TRUE(MIFreezeCommand::isUnRenderCommand(SelectionOf({result}).get()));
    return Render(doc, result);
  };
  ASSERT_TRUE(restore());
  EXPECT_EQ(Count(doc).transitions, 1);
  ASSERT_TRUE(doc->undo());
  MIObject* source = doc->topLevelContainer()->getChildren().front()->freezeSource();
  ASSERT_NE(source, nullptr);
  TreeCount held;
  CountTree(source, source->WSObject(), &held);
  EXPECT_EQ(held.clips, 2);
  EXPECT_EQ(held.transitions, 0);

  ASSERT_TRUE(restore());
  const TreeCount restored = Count(doc);
  EXPECT_TRUE(restored.strays.empty()) << restored.strays.front();
  EXPECT_EQ(restored.transitions, 1);
  doc = SaveAndReopen(doc);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(Count(doc).transitions, 1);
}

// A movie with sound copied, or cut, from the timeline and pasted at the play position: the
// clipboard holds copies out of any tree, and the paste copies each of them, its video clip
// as well as its sound clip, into the document, which reopens with both. A cut whose paste
// is undone leaves the movie's sound to the clipboard and the undo records only: both let go
// of it as the document closes, and the next open finds nothing to set aside.
TEST_F(MISavedDocumentTest, AMovieCopiedOrCutAndPastedComesBackWithPictureAndSound) {
  struct Road {
    const char* name;
    bool cut;
    bool undoPaste;
    int clips;
  };
  const std::string movie = Movie("sound.mov", true);
  ApplicationClipboard clipboard(&fController, fFolder.File("temporary"));
  for (const Road& road : {Road{"copy, paste", false, false, 4}, Road{"cut, paste", true, false, 2},
                           Road{"cut, paste, undo", true, true, 0}}) {
    SCOPED_TRACE(road.name);
    std::filesystem::remove_all(Package());
    MIDivirizDocument* doc = fController.newDocumentAtPath(fFolder.File("Song"), 0);
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(Import(doc, movie, MIPoint{0, 526}), kMICommandDone);
    auto both = VostObjCPtr<MIWSSelection>::Adopt(new MIWSSelection);
    for (const auto& child : doc->topLevelContainer()->getChildren())
      both->addObject(child.get(), 1);
    ASSERT_EQ(both->count(), 2);
    VostObjCPtr<MICommand> take = road.cut ? VostObjCPtr<MICommand>::Adopt(new MICutCommand(both.get()))
                                           : VostObjCPtr<MICommand>::Adopt(new MICopyCommand(both.get(), nullptr));
    ASSERT_EQ(doc->doCmd(take.get()), kMICommandDone);
    const VostTime later = 3 * doc->vostDocument()->GetAudioFrameRate();
    doc->vostDocument()->GetDocPlayer()->GetPlayer(0)->Seek(later);
    auto paste = VostObjCPtr<MIPasteCommand>::Adopt(new MIPasteCommand(nullptr, doc));
    ASSERT_EQ(doc->doCmd(paste.get()), kMICommandDone);
    both.reset();
    take.reset();
    paste.reset();
    int pastedVideo = 0;
    int pastedAudio = 0;
    for (const auto& child : doc->topLevelContainer()->getChildren())
      if (child->WSObject()->GetAbsoluteStartTime() == later) {
        pastedVideo += child->WSObject()->GetType() == VostWSObjType::kVideoClip ? 1 : 0;
        pastedAudio += child->WSObject()->GetType() == VostWSObjType::kAudioClip ? 1 : 0;
      }
    EXPECT_EQ(pastedVideo, 1);
    EXPECT_EQ(pastedAudio, 1);
    if (road.undoPaste)
      ASSERT_TRUE(doc->undo());
    doc = SaveAndReopen(doc);
    ASSERT_NE(doc, nullptr);
    EXPECT_FALSE(std::filesystem::exists(Package() + "/Recovered Recordings"));
    EXPECT_EQ(Count(doc).clips, road.clips);
    fController.closeDocumentNow();
  }
}

// Three overlapping layers are joined by a transition of the lower two and one of that
// transition and the top layer. An archive whose tree holds the upper transition while the
// lower one stands outside the tree (with a mirror on the timeline) opens repaired: both
// leave, since the upper one joins an object that is no layer, and the repaired document
// saves and opens again as it was. With two layers the one transition outside the tree is
// the whole repair. Either way the repaired document is edited: the alert asks for a save,
// and Save must be there to do it.
TEST_F(MISavedDocumentTest, AnArchiveWithATransitionJoinedToOneOutsideTheTreeOpensRepaired) {
  const std::string silent = Movie("silent.mov", false);
  for (const int layers : {3, 2}) {
    SCOPED_TRACE(std::to_string(layers) + " layers");
    std::filesystem::remove_all(Package());
    MIDivirizDocument* doc = fController.newDocumentAtPath(fFolder.File("Song"), 0);
    ASSERT_NE(doc, nullptr);
    for (const MIVPos at : {400, 330, 260})
      if (at >= 400 - 70 * (layers - 1))
        ASSERT_EQ(Import(doc, silent, MIPoint{0, at}), kMICommandDone);
    TVostWSObj* tlc = doc->vostDocument()->GetTLC();
    TVideoXFadeEffect* upper = nullptr;
    TVideoXFadeEffect* lower = nullptr;
    for (long i = 0; i < tlc->GetChildrenCount() && lower == nullptr; ++i) {
      auto* transition = dynamic_cast<TVideoXFadeEffect*>(tlc->GetChild(i));
      if (transition == nullptr)
        continue;
      if (layers == 2) {
        lower = transition;
      } else {
        upper = transition;
        lower = dynamic_cast<TVideoXFadeEffect*>(upper->GetSecondObject());
      }
    }
    ASSERT_NE(lower, nullptr);
    ASSERT_EQ(upper != nullptr, layers == 3);
    // The archive: the lower transition out of the tree, the upper one in it, and a working
    // movie laid out afresh, which shows neither. A use held here keeps both from leaving
    // while the movie is laid out again.
    if (upper != nullptr)
      upper->AddRef();
    lower->AddRef();
    TVostWSObjPos outside = lower->GetPos();
    outside.fParent = nullptr;
    tlc->_RemoveChild(lower);
    lower->__SetPos(outside);
    doc->vostDocument()->GetMasterMovie()->RebuildFromTree();
    if (upper != nullptr)
      ASSERT_EQ(upper->GetParent(), tlc);
    ASSERT_TRUE(fController.saveDocument());
    // Released, both leave the session as any dropped transition does.
    lower->Release();
    if (upper != nullptr)
      upper->Release();
    MIRunVideoTransitionsPass(doc);
    EXPECT_TRUE(Count(doc).strays.empty());
    fController.closeDocumentNow();
    fAlerts.fAlerts.clear();

    doc = fController.openDocumentWithContentsOfFile(Package());
    ASSERT_NE(doc, nullptr) << (fAlerts.fAlerts.empty() ? "" : fAlerts.fAlerts.back().message);
    ASSERT_EQ(fAlerts.fAlerts.size(), 1u);
    // Both transitions are left out: the lower one was outside the tree, and the upper one
    // joins it, so no layout shows it.
    const std::string repaired =
        "The document was repaired: its archive showed " + std::to_string(layers - 1) + " transition(s)";
    EXPECT_NE(fAlerts.fAlerts.front().message.find(repaired), std::string::npos) << fAlerts.fAlerts.front().message;
    EXPECT_TRUE(doc->isDocumentEdited());
    const TreeCount read = Count(doc);
    EXPECT_TRUE(read.strays.empty());
    EXPECT_EQ(read.clips, layers);
    // No transition left in the tree names one that is not in it.
    const TVostWSObj* readTLC = doc->vostDocument()->GetTLC();
    for (long i = 0; i < readTLC->GetChildrenCount(); ++i)
      if (const auto* transition = dynamic_cast<const TVideoXFadeEffect*>(readTLC->GetChild(i)))
        for (const TVideoObject* joined : {transition->GetFirstObject(), transition->GetSecondObject()})
          EXPECT_TRUE(joined != nullptr && joined->IsDescendantOf(readTLC));
    doc = SaveAndReopen(doc);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(Count(doc).transitions, layers - 1);
    EXPECT_FALSE(doc->isDocumentEdited());
    fController.closeDocumentNow();
  }
}

// A seeded run of edits on the real document and its commands, saved and opened again
// after each: imports of movies with and without sound at overlapping places, imports undone
// and redone, groups made and undone, groups deleted and brought back, clips split and the
// splits undone, renders of groups (or restores of rendered objects) done and undone, and
// objects copied or cut and pasted at a seeded play position, the paste done or undone. A
// render finding nothing to render groups the top-level video clips, their transitions
// with them or not, and renders that group. An undone object is held by its undo record
// while the document is saved; the reopened tree is the saved one, and the next open finds
// no file the saved document does not use. The clipboard is the application's kind, emptied
// of a document's copies as the document starts closing. STROVANE_SAVED_DOCUMENT_STEPS sets
// the length (a longer run goes with the fuzzers), STROVANE_SAVED_DOCUMENT_SEED the seed;
// with STROVANE_SAVED_DOCUMENT_TRACE set, each step is written to the standard error as it
// is saved.
TEST_F(MISavedDocumentTest, ASeededRunOfImportsReopensAsSavedAfterEveryStep) {
  const char* stepsText = std::getenv("STROVANE_SAVED_DOCUMENT_STEPS");
  const char* seedText = std::getenv("STROVANE_SAVED_DOCUMENT_SEED");
  const int steps = stepsText != nullptr ? std::atoi(stepsText) : 10;
  const unsigned seed = seedText != nullptr ? static_cast<unsigned>(std::strtoul(seedText, nullptr, 10)) : 20261228u;
  const bool trace = std::getenv("STROVANE_SAVED_DOCUMENT_TRACE") != nullptr;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  const auto pick = [&random](int count) { return static_cast<int>(random() % static_cast<unsigned>(count)); };
  const std::string movies[] = {Movie("sound.mov", true), Movie("silent.mov", false)};
  ApplicationClipboard clipboard(&fController, fFolder.File("temporary"));
  MIDivirizDocument* doc = fController.newDocumentAtPath(fFolder.File("Song"), 0);
  ASSERT_NE(doc, nullptr);
  const VostTime second = doc->vostDocument()->GetAudioFrameRate();
  const auto seek = [&doc](VostTime at) { doc->vostDocument()->GetDocPlayer()->GetPlayer(0)->Seek(at); };

  // Movies land over each other, so transitions come and go; a movie whose import was undone
  // before a save is imported again.
  const auto import = [&](std::string* what) {
    const std::string movie = movies[pick(2)];
    const MIPoint at{second * pick(3), static_cast<MIVPos>(300 + 65 * pick(4))};
    *what += "import " + movie + " at " + std::to_string(at.time) + ", " + std::to_string(at.vpos);
    return Import(doc, movie, at) == kMICommandDone;
  };
  const auto topLevel = [&doc](VostWSObjType type) {
    std::vector<MIObject*> found;
    for (MIObject* object : TopLevel(doc))
      if (object->WSObject() != nullptr && (object->WSObject()->GetType() == type))
        found.push_back(object);
    return found;
  };
  // A group at a seeded vertical place.
  const auto makeGroup = [&](const std::vector<MIObject*>& objects) {
    return Group(doc, objects, static_cast<MIVPos>(200 + 65 * pick(4)));
  };
  // A group of a seeded choice of the top-level clips (an empty one when there are none).
  const auto group = [&](std::string* what) {
    std::vector<MIObject*> chosen;
    for (VostWSObjType type : {VostWSObjType::kVideoClip, VostWSObjType::kAudioClip, VostWSObjType::kContainer})
      for (MIObject* object : topLevel(type))
        if (pick(2) == 0)
          chosen.push_back(object);
    *what += "group " + std::to_string(chosen.size()) + " objects";
    return makeGroup(chosen) != nullptr;
  };
  // Deletes a seeded one of the top-level groups, its objects going to the top level.
  const auto ungroup = [&](std::string* what) {
    const std::vector<MIObject*> groups = topLevel(VostWSObjType::kContainer);
    if (groups.empty())
      return group(what);
    MIObject* chosen = groups[static_cast<size_t>(pick(static_cast<int>(groups.size())))];
    *what += "delete container \"" + std::string(chosen->WSObject()->GetName()) + "\"";
    auto command = VostObjCPtr<MIDeleteContainerCommand>::Adopt(new MIDeleteContainerCommand(chosen));
    return doc->doCmd(command.get()) == kMICommandDone;
  };
  // Splits a seeded one of the top-level clips at the play position, put in its middle (an
  // import when there is no clip).
  const auto split = [&](std::string* what) {
    std::vector<MIObject*> clips = topLevel(VostWSObjType::kVideoClip);
    for (MIObject* audio : topLevel(VostWSObjType::kAudioClip))
      clips.push_back(audio);
    if (clips.empty())
      return import(what);
    MIObject* chosen = clips[static_cast<size_t>(pick(static_cast<int>(clips.size())))];
    const TVostWSObj* ws = chosen->WSObject();
    seek(ws->GetAbsoluteStartTime() + ws->GetDuration() / 2);
    auto selection = VostObjCPtr<MIWSSelection>::Adopt(new MIWSSelection);
    selection->addObject(chosen, 1);
    *what += "split \"" + std::string(ws->GetName()) + "\"";
    auto command = VostObjCPtr<MISplitCommand>::Adopt(new MISplitCommand(selection.get()));
    return doc->doCmd(command.get()) == kMICommandDone;
  };
  // Renders a seeded one of the top-level objects the render command takes: a group, or a
  // rendered object, which it restores. With none, the top-level video clips are grouped,
  // their transitions with them or not, and that group is rendered (an import when there is
  // no video clip).
  const auto render = [&](std::string* what) {
    std::vector<MIObject*> offered;
    for (MIObject* object : TopLevel(doc))
      if (MIFreezeCommand::supportsSelection(SelectionOf({object}).get()))
        offered.push_back(object);
    MIObject* chosen = nullptr;
    if (offered.empty()) {
      const std::vector<MIObject*> clips = topLevel(VostWSObjType::kVideoClip);
      if (clips.empty())
        return import(what);
      std::vector<MIObject*> grouped = clips;
      const bool withTransitions = pick(2) == 0;
      if (withTransitions)
        for (MIObject* transition : topLevel(VostWSObjType::kTransition))
          grouped.push_back(transition);
      *what += "group " + std::to_string(clips.size()) + " video clips" +
               (withTransitions ? " with their transitions" : "") + ", ";
      if ((chosen = makeGroup(grouped)) == nullptr)
        return false;
    } else {
      chosen = offered[static_cast<size_t>(pick(static_cast<int>(offered.size())))];
    }
    auto selection = VostObjCPtr<MIWSSelection>::Adopt(new MIWSSelection);
    selection->addObject(chosen, 1);
    auto command = VostObjCPtr<MIFreezeCommand>::Adopt(new MIFreezeCommand(selection.get()));
    *what += command->commandName() + " \"" + std::string(chosen->WSObject()->GetName()) + "\"";
    return Run(doc, command.get());
  };
  // Copies or cuts a seeded choice of the top-level objects (one at least) and pastes them at
  // a seeded play position (an import when there is nothing to copy).
  const auto paste = [&](std::string* what) {
    std::vector<MIObject*> objects;
    for (VostWSObjType type : {VostWSObjType::kVideoClip, VostWSObjType::kAudioClip, VostWSObjType::kContainer})
      for (MIObject* object : topLevel(type))
        objects.push_back(object);
    if (objects.empty())
      return import(what);
    auto chosen = VostObjCPtr<MIWSSelection>::Adopt(new MIWSSelection);
    std::string names;
    const auto choose = [&](MIObject* object) {
      chosen->addObject(object, 1);
      names += std::string(names.empty() ? " \"" : ", \"") + object->WSObject()->GetName() + "\"";
    };
    for (MIObject* object : objects)
      if (pick(2) == 0)
        choose(object);
    if (names.empty())
      choose(objects[static_cast<size_t>(pick(static_cast<int>(objects.size())))]);
    const bool cut = pick(3) == 0;
    *what += std::string(cut ? "cut" : "copy") + names;
    VostObjCPtr<MICommand> take = cut ? VostObjCPtr<MICommand>::Adopt(new MICutCommand(chosen.get()))
                                      : VostObjCPtr<MICommand>::Adopt(new MICopyCommand(chosen.get(), nullptr));
    if (!Run(doc, take.get()))
      return (*what += " refused", false);
    const VostTime at = second * pick(4);
    seek(at);
    *what += ", paste at " + std::to_string(at);
    if (!MIPasteCommand::supportsSelection(nullptr))
      return (*what += " with an empty clipboard", false);
    auto command = VostObjCPtr<MIPasteCommand>::Adopt(new MIPasteCommand(nullptr, doc));
    return Run(doc, command.get());
  };
  const auto undo = [&doc](std::string* what) {
    *what += ", undo";
    return doc->undo();
  };
  const auto redo = [&doc](std::string* what) {
    *what += ", redo";
    return doc->redo();
  };

  for (int step = 0; step < steps; ++step) {
    std::string what;
    bool done = false;
    switch (pick(14)) {
      case 0: done = import(&what) && undo(&what); break;
      case 1: done = import(&what) && undo(&what) && redo(&what); break;
      case 2: done = group(&what); break;
      case 3: done = group(&what) && undo(&what); break;
      case 4: done = ungroup(&what); break;
      case 5: done = ungroup(&what) && undo(&what); break;
      case 6: done = split(&what); break;
      case 7: done = split(&what) && undo(&what); break;
      case 8: done = render(&what); break;
      case 9: done = render(&what) && undo(&what); break;
      case 10: done = paste(&what); break;
      case 11: done = paste(&what) && undo(&what); break;
      default: done = import(&what); break;
    }
    ASSERT_TRUE(done) << what;
    SCOPED_TRACE("step " + std::to_string(step) + ": " + what);
    if (trace)
      std::fprintf(stderr, "step %d: %s\n", step, what.c_str());
    ASSERT_TRUE(fController.saveDocument());
    const std::string saved = Describe(doc);
    EXPECT_TRUE(Count(doc).strays.empty());
    fController.closeDocumentNow();
    fAlerts.fAlerts.clear();
    doc = fController.openDocumentWithContentsOfFile(Package());
    ASSERT_NE(doc, nullptr) << (fAlerts.fAlerts.empty() ? "" : fAlerts.fAlerts.back().message);
    EXPECT_TRUE(fAlerts.fAlerts.empty()) << fAlerts.fAlerts.front().message;
    EXPECT_TRUE(Count(doc).strays.empty());
    ASSERT_EQ(Describe(doc), saved);
  }
}

// An import undone before the save: the package's copies of its sound and picture are held
// by the undo record until the document closes, and go with it, so the next open finds
// nothing to set aside and tells nothing. The undone sound starts at the play position and
// the kept one later: the player's feeder read the undone one last and keeps its file open.
TEST_F(MISavedDocumentTest, AnImportUndoneBeforeTheSaveLeavesNothingBehindAtTheNextOpen) {
  const std::string kept = Movie("kept.mov", true);
  const std::string undone = Movie("undone.mov", true);
  MIDivirizDocument* doc = fController.newDocumentAtPath(fFolder.File("Song"), 0);
  ASSERT_NE(doc, nullptr);
  const VostTime second = doc->vostDocument()->GetAudioFrameRate();
  ASSERT_EQ(Import(doc, kept, MIPoint{2 * second, 526}), kMICommandDone);
  ASSERT_EQ(Import(doc, undone, MIPoint{0, 300}), kMICommandDone);
  ASSERT_TRUE(doc->undo());
  doc = SaveAndReopen(doc);
  ASSERT_NE(doc, nullptr);
  EXPECT_FALSE(std::filesystem::exists(Package() + "/Recovered Recordings"));
  EXPECT_EQ(Count(doc).clips, 2);
}

// An import undone, the document saved, and the import redone or made again: the clip
// shows its movie, in the session and once the document is saved and opened again.
TEST_F(MISavedDocumentTest, AnImportUndoneThenSavedComesBackWholeByRedoOrByImportingAgain) {
  const std::string movie = Movie("sound.mov", true);
  for (const bool redo : {true, false}) {
    SCOPED_TRACE(redo ? "redo" : "import again");
    std::filesystem::remove_all(Package());
    MIDivirizDocument* doc = fController.newDocumentAtPath(fFolder.File("Song"), 0);
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(Import(doc, movie, MIPoint{0, 526}), kMICommandDone);
    ASSERT_TRUE(doc->undo());
    ASSERT_TRUE(fController.saveDocument());
    if (redo) {
      ASSERT_TRUE(doc->redo());
    } else {
      fController.closeDocumentNow();
      doc = fController.openDocumentWithContentsOfFile(Package());
      ASSERT_NE(doc, nullptr);
      ASSERT_EQ(Import(doc, movie, MIPoint{0, 526}), kMICommandDone);
    }
    ASSERT_EQ(Count(doc).clips, 2);
    doc = SaveAndReopen(doc);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(Count(doc).clips, 2);
    // Every movie the document uses is the copy of the file, not a placeholder.
    const TVostDoc* vost = doc->vostDocument();
    int used = 0;
    for (long i = 0; i < vost->GetDataFileRefCount(); ++i)
      if (const VostDataFileRef* ref = vost->GetDataFileRef(i); ref != nullptr && ref->GetRefCount() != 0) {
        ++used;
        EXPECT_FALSE(IsPlaceholderAt(VostVideoDataFileRef::GetFilePathForIndex(vost, ref->GetFileIndex())));
      }
    EXPECT_EQ(used, 1);
    fController.closeDocumentNow();
  }
}

// A movie used in place (imported from outside the package, the default) that is gone when
// the document opens again: the open says so, naming the file, and the clip is still there.
TEST_F(MISavedDocumentTest, AMovieUsedInPlaceThatIsMissingAtOpenIsToldAndItsClipStays) {
  // The application's choice of using imported files where they lie.
  MEApplicationServices services;
  MEApplicationPreferences preferences;
  preferences.referenceExternalFiles = true;
  services.SetPreferences(preferences);
  struct Installed {
    MEApplicationServices* before = TVostMediaEngine::ApplicationServices();
    ~Installed() { TVostMediaEngine::SetApplicationServices(before); }
  } installed;
  TVostMediaEngine::SetApplicationServices(&services);
  const std::string movie = Movie("outside.mov", false);
  MIDivirizDocument* doc = fController.newDocumentAtPath(fFolder.File("Song"), 0);
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(Import(doc, movie, MIPoint{0, 526}), kMICommandDone);
  ASSERT_EQ(Count(doc).clips, 1);
  // Used where it lies, not copied into the package.
  ASSERT_TRUE(doc->vostDocument()->UsesFile(movie));
  const std::string saved = Describe(doc);
  ASSERT_TRUE(fController.saveDocument());
  fController.closeDocumentNow();

  std::filesystem::remove(movie);
  fAlerts.fAlerts.clear();
  doc = fController.openDocumentWithContentsOfFile(Package());
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(fAlerts.fAlerts.size(), 1u);
  EXPECT_EQ(fAlerts.fAlerts[0].title, "Opening \"Song.ZOK\"");
  EXPECT_NE(fAlerts.fAlerts[0].message.find("could not be found or read"), std::string::npos)
      << fAlerts.fAlerts[0].message;
  EXPECT_NE(fAlerts.fAlerts[0].message.find("outside.mov"), std::string::npos) << fAlerts.fAlerts[0].message;
  EXPECT_EQ(Count(doc).clips, 1);
  EXPECT_EQ(Describe(doc), saved);
  // The working movie is laid out without the picture, and the document still saves.
  EXPECT_TRUE(fController.saveDocument());
  fController.closeDocumentNow();
}

}  // namespace
