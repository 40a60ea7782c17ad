// Video > Create Text Clip... through the real shell: the new clip goes where new objects go,
// at the play bar's time and half way down the visible part of the timeline, not into a
// corner of the view.

#include <gtest/gtest.h>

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

class MITextClipPlacementTest : public MIApplicationWindowTest {};

TEST_F(MITextClipPlacementTest, ANewTextClipGoesToThePlayBarHalfWayDownTheView) {
  const VostTime playBar = 3 * VostTime(fDocument->vostDocument()->GetAudioFrameRate());
  fView->setCurrentPlayBarPosition(playBar);
  const MIPixelRect visible = fView->visiblePixelRect();
  const MIVPos middle = fView->pixelToMIVPos(visible.y + 0.5 * visible.height);

  TypedTitle editor;
  MIVideoUiServices* previous = MIVideoUiServices::Install(&editor);
  MIObject* top = fDocument->topLevelContainer();
  const size_t before = top->getChildren().size();
  fShell->actions().validate();
  fShell->actions().action(MIActionId::kTextClip)->trigger();
  MIVideoUiServices::Install(previous);
  ASSERT_EQ(top->getChildren().size(), before + 1);
  MIObject* clip = top->getChildren().back().get();
  // A picture starts on a video frame: the one nearest the play bar.
  VostTime frame = playBar;
  fDocument->vostDocument()->RoundVostTimeToNearestVideoFrame(frame);
  EXPECT_EQ(clip->WSObject()->GetStartTime(), frame);
  EXPECT_EQ(clip->getVerticalPos(), middle);
}

}  // namespace
