// Video > Create Text Clip... through the real shell: the new clip goes where new objects go,
// at the play bar's time and half way down the visible part of the timeline, not into a
// corner of the view.

#include <QDialog>

#include <gtest/gtest.h>

#include "App/MIApplicationShell.h"
#include "App/MIStartup.h"
#include "App/MIStartupPreferencesStore.h"
#include "MIApplicationShellTestSupport.h"
#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Model/MIPorts.h"
#include "Source/MI/Shell/MIActionRegistry.h"
#include "Source/MI/Shell/MIDivirizDocument.h"
#include "Source/MI/Timeline/MIMainViewController.h"
#include "Source/MI/Timeline/MITopLevelContainerRep.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostTextClip.h"

using namespace mi_app_test;

namespace {

// The editor answered at once with a title, as a user who typed one and pressed OK.
class TypedTitle final : public MIVideoUiServices {
 public:
  TVostTextClip* runNewTextClipEditor(TVostDoc* document) override {
    return new TVostTextClip(std::string("Title"), "", document, document->GetZeroPos());
  }
  bool runTextClipEditor(TVostTextClip*) override { return false; }
  void detachViewerMovie() override {}
  void showViewer() override {}
};

TEST_F(MIApplicationShellTest, ANewTextClipGoesToThePlayBarHalfWayDownTheView) {
  MIRealEngineFacade engine;
  MIStartupPreferencesStore preferences;
  MIApplicationShell shell(*MIShellApplication::instance(), engine, preferences);
  shell.startUp(fFolder.File("Strovane-AV.txt"));
  ScriptedNewDocument dialogs;
  dialogs.path = fFolder.File("Song");
  shell.documents().setFileDialogs(&dialogs);
  WhenModalShows<QDialog>([](QDialog& properties) { properties.accept(); });
  shell.actions().action(MIActionId::kNewDocument)->trigger();
  MIDivirizDocument* document = shell.documents().currentDocument();
  ASSERT_NE(document, nullptr);
  ASSERT_NE(document->windowController(), nullptr);
  auto* view = dynamic_cast<MITopLevelContainerRep*>(document->windowController()->timeline());
  ASSERT_NE(view, nullptr);
  const VostTime playBar = 3 * VostTime(document->vostDocument()->GetAudioFrameRate());
  view->setCurrentPlayBarPosition(playBar);
  const MIPixelRect visible = view->visiblePixelRect();
  const MIVPos middle = view->pixelToMIVPos(visible.y + 0.5 * visible.height);

  TypedTitle editor;
  MIVideoUiServices* previous = MIVideoUiServices::Install(&editor);
  MIObject* top = document->topLevelContainer();
  const size_t before = top->getChildren().size();
  shell.actions().validate();
  shell.actions().action(MIActionId::kTextClip)->trigger();
  MIVideoUiServices::Install(previous);
  ASSERT_EQ(top->getChildren().size(), before + 1);
  MIObject* clip = top->getChildren().back().get();
  // A picture starts on a video frame: the one nearest the play bar.
  VostTime frame = playBar;
  document->vostDocument()->RoundVostTimeToNearestVideoFrame(frame);
  EXPECT_EQ(clip->WSObject()->GetStartTime(), frame);
  EXPECT_EQ(clip->getVerticalPos(), middle);
  shell.shutDown();
}

}  // namespace
