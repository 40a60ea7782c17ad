// A representation's frame: what a change announces and rebuilds, the rectangles derived
// from it, and coordinates through nested containers.
#include "Source/MI/Timeline/MIObjectRep.h"

#include <gtest/gtest.h>

#include "MI/Widgets/MITimelineTestSupport.h"
#include "Source/MI/Timeline/MIImageController.h"

namespace {

using mi_test::TimelineTest;

// Records the order in which the cached pictures are rebuilt.
class RecordingRep : public MIObjectRep {
public:
  using MIObjectRep::MIObjectRep;
  // The three overrides draw nothing and do not call the base class; each just logs its label, so
  // the list shows which rebuilds ran and in what order.
  void refreshCachedTitleImage(bool) override { fRefreshes.push_back("title"); }
  void refreshCachedAutomationImage(bool) override { fRefreshes.push_back("automation"); }
  void refreshCachedBodyImage(bool) override { fRefreshes.push_back("body"); }
  std::vector<std::string> fRefreshes;
};

// A timeline whose factory hands out RecordingRep for every object, which is what makes the
// downcast in MakeRepOf valid.
class RecordingRepView : public mi_test::RecordingTimeline {
protected:
  std::unique_ptr<MIObjectRep> makeRepresentation(MIObject*, const MIPixelRect& frame) override {
    return std::make_unique<RecordingRep>(frame, this);
  }
};

class MIObjectRepTest : public TimelineTest {
protected:
  // Builds a new view on each call, replacing the previous one, so representations from an earlier
  // call must not be used afterwards. Host and size are set before the container is shown.
  RecordingRep* MakeRepOf(MIObject* object) {
    fView = std::make_unique<RecordingRepView>();
    fView->setHost(&fHost);
    fView->resize(600, 400);
    fView->setTopLevelContainer(fRoot.get());
    return static_cast<RecordingRep*>(fView->representationOf(object));
  }
};

// Objects are placed in time units, 2048 to a pixel at the zoom used here, so 2048 * 10 and 2048 *
// 20 give x 10 and width 20.
TEST_F(MIObjectRepTest, AFrameChangeAnnouncesItselfOnlyForASelectedObjectOncePerPart) {
  MIObject* clip = AddGroup(fRoot.get(), 2048 * 10, 100, 2048 * 20, 55);
  RecordingRep* rep = MakeRepOf(clip);
  ASSERT_NE(rep, nullptr);
  // Building the view may already have counted invalidations, so the checks compare against this
  // starting value.
  const long zones = fView->cursorRectsInvalidations();
  const MIPixelRect frame = rep->pixelFrame();
  // Setting the frame it already has must count as no change.
  rep->setFrame(frame);
  EXPECT_EQ(fView->cursorRectsInvalidations(), zones);
  // Origin and size both differ, and each counts as one part, hence two invalidations. The object
  // is not selected, so the host hears nothing.
  rep->setFrame({frame.x + 5, frame.y, frame.width + 1, frame.height});
  EXPECT_EQ(fHost.fSelectionNotifications, 0);
  EXPECT_EQ(fView->cursorRectsInvalidations(), zones + 2);

  rep->setSelected(true);
  // Against the last frame x goes from +5 to +7 and the width from +1 to +2, so origin and size
  // announce once each. The origin-only move that follows adds one, making 3.
  rep->setFrame({frame.x + 7, frame.y + 1, frame.width + 2, frame.height});
  EXPECT_EQ(fHost.fSelectionNotifications, 2);
  rep->setFrameOrigin({frame.x + 8, frame.y + 1});
  EXPECT_EQ(fHost.fSelectionNotifications, 3);
  rep->setFrame(rep->pixelFrame());
  EXPECT_EQ(fHost.fSelectionNotifications, 3);

  // With the switch off the frame still changes, but the window's zones are left alone.
  gEnableCursorRectsUpdate = false;
  const long before = fView->cursorRectsInvalidations();
  rep->setFrameOrigin({0.0, 0.0});
  // The switch is a global, so it has to be back on before other tests run.
  gEnableCursorRectsUpdate = true;
  EXPECT_EQ(rep->pixelFrame().x, 0.0);
  EXPECT_EQ(fView->cursorRectsInvalidations(), before);
}

TEST_F(MIObjectRepTest, AMoveKeepsTheCachedPicturesAndAResizeRebuildsThemInOrder) {
  MIObject* clip = AddGroup(fRoot.get(), 2048 * 10, 100, 2048 * 20, 55);
  RecordingRep* rep = MakeRepOf(clip);
  // Drops whatever was logged while the view was being built.
  rep->fRefreshes.clear();
  rep->setFrameOrigin({50.0, 60.0});
  EXPECT_TRUE(rep->fRefreshes.empty());
  // Only the width changes, 20 to 30, yet all three pictures are rebuilt.
  rep->setFrameSize(30.0, 55.0);
  EXPECT_EQ(rep->fRefreshes, (std::vector<std::string>{"title", "automation", "body"}));
  // A temporary frame rebuilds nothing; the next recreation ends it.
  rep->fRefreshes.clear();
  rep->setTempFrameWithoutRegeneratingImages({1.0, 2.0, 3.0, 4.0});
  EXPECT_TRUE(rep->isBeingTimeStretched());
  EXPECT_TRUE(rep->fRefreshes.empty());
  rep->recreateFrame();
  EXPECT_FALSE(rep->isBeingTimeStretched());
  // recreateFrame() computes the frame from the object again, so neither the temporary frame nor
  // the earlier move to 50, 60 survives.
  EXPECT_EQ(rep->pixelFrame(), (MIPixelRect{10.0, 100.0, 20.0, 55.0}));
  // A null view keeps the current one.
  rep->setTopLevelContainerRep(nullptr);
  EXPECT_EQ(rep->getTopLevelContainerRep(), fView.get());
}

TEST_F(MIObjectRepTest, CoordinatesRoundTripThroughThreeLevels) {
  MIObject* outer = AddGroup(fRoot.get(), 2048 * 100, 300, 2048 * 400, 400);
  MIObject* middle = AddGroup(outer, 2048 * 30, 40, 2048 * 200, 200);
  MIObject* clip = AddGroup(middle, 2048 * 5, 7, 2048 * 20, 55);
  MakeRepOf(clip);
  MIObjectRep* rep = fView->representationOf(clip);
  // The fractions are exact in binary, so the sums 138.5 and 351.25 can be compared without a
  // tolerance.
  const MIPixelPoint p{3.5, 4.25};
  const MIPixelPoint tlc = rep->convertPointToTLCCoords(p);
  EXPECT_EQ(tlc, (MIPixelPoint{100 + 30 + 5 + 3.5, 300 + 40 + 7 + 4.25}));
  EXPECT_EQ(rep->convertPointFromTLCCoords(tlc), p);
  // The origins of all three levels add up: 100 + 30 + 5 = 135 and 300 + 40 + 7 = 347. The size
  // stays the clip's own.
  EXPECT_EQ(rep->getTLCFrame(), (MIPixelRect{135.0, 347.0, 20.0, 55.0}));
  EXPECT_EQ(rep->convertRectFromTLCCoords(rep->getTLCFrame()), (MIPixelRect{0.0, 0.0, 20.0, 55.0}));
  EXPECT_EQ(rep->convertPointToParentCoords(rep->convertPointFromParentCoords({9, 9})), (MIPixelPoint{9, 9}));
}

TEST_F(MIObjectRepTest, TitleBodyAndShadowRectangles) {
  MIObject* top = AddGroup(fRoot.get(), 2048 * 10, 100, 2048 * 20, 100);
  MIObject* nested = AddGroup(top, 0, 10, 2048 * 5, 55);
  MakeRepOf(top);
  MIObjectRep* topRep = fView->representationOf(top);
  MIObjectRep* nestedRep = fView->representationOf(nested);
  // The title band is the top 25 positions, the body below it.
  EXPECT_EQ(topRep->getTitleRect(), (MIPixelRect{10.0, 175.0, 20.0, 25.0}));
  EXPECT_EQ(topRep->getBodyRect(), (MIPixelRect{10.0, 100.0, 20.0, 75.0}));
  const MIShadowExtent shadow = MIMainImageController().shadowExtent();
  // With an empty shadow the next comparison would hold without proving anything.
  ASSERT_GT(shadow.left, 0.0);
  // The shadow adds nothing at the top: y drops by shadow.bottom and the height grows by as much,
  // so the upper edge stays at 200.
  EXPECT_EQ(topRep->frameIncludingShadow(),
            (MIPixelRect{10.0 - shadow.left, 100.0 - shadow.bottom, 20.0 + shadow.left + shadow.right,
                         100.0 + shadow.bottom}));
  // A nested object gets no shadow.
  EXPECT_EQ(nestedRep->frameIncludingShadow(), nestedRep->pixelFrame());
  {
    // Left and right pieces of different widths (the art has both 6 wide): each side takes
    // its own piece's width, the bottom the bottom-centre piece's height.
    MIImageController& images = MIMainImageController();
    // The image controller is shared, so the original pieces are kept and put back below.
    const QImage left = images.fClipExternalShadowLeft;
    const QImage bottom = images.fClipExternalShadowBottomCenter;
    images.fClipExternalShadowLeft = QImage(9, left.height() > 0 ? left.height() : 4, QImage::Format_ARGB32);
    images.fClipExternalShadowBottomCenter = QImage(bottom.width() > 0 ? bottom.width() : 4, 3, QImage::Format_ARGB32);
    const double right = images.fClipExternalShadowRight.width();
    const MIPixelRect got = topRep->frameIncludingShadow();
    // Restored before the assertion, because a failing ASSERT leaves the test at once.
    images.fClipExternalShadowLeft = left;
    images.fClipExternalShadowBottomCenter = bottom;
    // If both sides were 9 wide, mixing up left and right would go unnoticed.
    ASSERT_NE(right, 9.0);
    EXPECT_EQ(got, (MIPixelRect{10.0 - 9.0, 100.0 - 3.0, 20.0 + 9.0 + right, 100.0 + 3.0}));
  }
  fView->setShadowsAroundObjects(false);
  EXPECT_EQ(topRep->frameIncludingShadow(), topRep->pixelFrame());
  // The title keeps its height in positions: five pixels each at the closest vertical zoom.
  fView->setVZoom(4);
  // 25 positions at 5 pixels each make 125.
  EXPECT_EQ(topRep->getTitleRect().height, 125.0);
}

// Asking for a redraw covers the frame and a pixel more: with the shadow, the shadow and one
// pixel above; without, one pixel on every side.
TEST_F(MIObjectRepTest, ARedrawCoversTheFrameWithAOnePixelMargin) {
  MIObject* top = AddGroup(fRoot.get(), 2048 * 10, 100, 2048 * 20, 100);
  MIObject* nested = AddGroup(top, 0, 10, 2048 * 5, 55);
  MakeRepOf(top);
  // fDirty, the log of requested redraws, belongs to the recording class, which RecordingRepView
  // derives from.
  auto* view = static_cast<mi_test::RecordingTimeline*>(fView.get());
  MIObjectRep* topRep = fView->representationOf(top);
  MIObjectRep* nestedRep = fView->representationOf(nested);
  const MIShadowExtent shadow = MIMainImageController().shadowExtent();
  struct Case {
    const char* name;
    MIObjectRep* rep;
    bool shadows;
  };
  for (const Case& c : {Case{"shadowed", topRep, true}, Case{"nested", nestedRep, true}, Case{"no shadows", topRep, false}}) {
    SCOPED_TRACE(c.name);
    fView->setShadowsAroundObjects(c.shadows);
    // Cleared after the shadow switch, so that a redraw requested by the switch itself is not
    // mistaken for the one under test.
    view->fDirty.clear();
    c.rep->setNeedsDisplay();
    ASSERT_FALSE(view->fDirty.empty());
    const MIPixelRect f = c.rep->getTLCFrame();
    // The nested object sits at 10, 110 with size 5 by 55, so it expects 9, 109, 7, 57; the top
    // one without shadows expects 9, 99, 22, 102.
    const MIPixelRect expected = c.rep == topRep && c.shadows
                                     ? MIPixelRect{f.x - shadow.left, f.y - shadow.bottom,
                                                   f.width + shadow.left + shadow.right, f.height + shadow.bottom + 1.0}
                                     : MIPixelRect{f.x - 1.0, f.y - 1.0, f.width + 2.0, f.height + 2.0};
    EXPECT_EQ(view->fDirty.back(), expected);
  }
}

}  // namespace
