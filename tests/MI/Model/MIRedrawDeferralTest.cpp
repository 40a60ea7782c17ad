// Redraws gathered while a command runs reach the timeline once, after it, whether the
// command returned or failed.
#include "Source/MI/Model/MIRedrawDeferral.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

class MIRedrawDeferralTest : public ::testing::Test {
protected:
  void SetUp() override {
    fPrevious = MIRedrawDeferral::setConsumer([this](const NSRect& r) { fFlushed.push_back(r); });
  }
  void TearDown() override {
    MIRedrawDeferral::flushAllDeferedRedrawRects();
    MIRedrawDeferral::setConsumer(fPrevious);
  }

  MIRedrawDeferral::Consumer fPrevious;
  std::vector<NSRect> fFlushed;
};

// A command that touches many objects: each view's request is gathered, none marks its
// view, and the union reaches the timeline once.
TEST_F(MIRedrawDeferralTest, ACommandChangingManyObjectsRedrawsOnceAfterIt) {
  {
    const MIRedrawDeferral::Scope command;
    for (int i = 0; i < 1000; ++i)
      EXPECT_TRUE(MIRedrawDeferral::deferRect({float(i), 10.0f, 5.0f, 20.0f}));
    EXPECT_TRUE(MIRedrawDeferral::deferRect({-3.0f, 200.0f, 1.0f, 1.0f}));
    // Empty requests are taken and add nothing.
    EXPECT_TRUE(MIRedrawDeferral::deferRect({5000.0f, 5000.0f, 0.0f, 10.0f}));
    EXPECT_TRUE(fFlushed.empty());
  }
  ASSERT_EQ(fFlushed.size(), 1u);
  EXPECT_EQ(fFlushed[0], (NSRect{-3.0f, 10.0f, 1007.0f, 191.0f}));
  EXPECT_FALSE(MIRedrawDeferral::isDeferring());
  EXPECT_EQ(MIRedrawDeferral::pendingRect(), NSRect{});
  // Outside a command a view marks itself.
  EXPECT_FALSE(MIRedrawDeferral::deferRect({0, 0, 10, 10}));
}

TEST_F(MIRedrawDeferralTest, AFailingCommandStillEndsTheDeferral) {
  try {
    const MIRedrawDeferral::Scope command;
    MIRedrawDeferral::deferRect({1, 2, 3, 4});
    throw std::runtime_error("the command failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(MIRedrawDeferral::isDeferring());
  ASSERT_EQ(fFlushed.size(), 1u);
  EXPECT_EQ(fFlushed[0], (NSRect{1, 2, 3, 4}));
}

// The pairs do not nest: an inner flush ends the deferral, and a flush with nothing
// gathered draws nothing.
TEST_F(MIRedrawDeferralTest, DeferralsDoNotNestAndAnEmptyFlushDrawsNothing) {
  MIRedrawDeferral::deferAllRedraws();
  MIRedrawDeferral::deferAllRedraws();
  MIRedrawDeferral::deferRect({0, 0, 1, 1});
  MIRedrawDeferral::flushAllDeferedRedrawRects();
  EXPECT_FALSE(MIRedrawDeferral::isDeferring());
  EXPECT_FALSE(MIRedrawDeferral::deferRect({0, 0, 2, 2}));
  MIRedrawDeferral::flushAllDeferedRedrawRects();
  MIRedrawDeferral::deferAllRedraws();
  MIRedrawDeferral::flushAllDeferedRedrawRects();
  EXPECT_EQ(fFlushed.size(), 1u);
}

TEST_F(MIRedrawDeferralTest, TheDebuggingSwitchesFollowTheMenuItemsState) {
  struct Step {
    int senderState;
    int newState;
    bool disabled;
  } const steps[] = {{0, 1, true}, {-1, -1, true}, {1, 0, false}, {-1, -1, false}, {0, 1, true}, {1, 0, false}};
  for (const Step& s : steps) {
    EXPECT_EQ(MIRedrawDeferral::disableMainViewRedraw(s.senderState), s.newState);
    EXPECT_EQ(MIRedrawDeferral::mainViewRedrawDisabled(), s.disabled);
  }
  const bool before = MIRedrawDeferral::drawRedrawRects();
  EXPECT_EQ(MIRedrawDeferral::toggleDrawRedrawRects(), !before);
  EXPECT_EQ(MIRedrawDeferral::toggleDrawRedrawRects(), before);
}

// The document's deferral and the views' pixels are one: what a view adds while a command
// runs reaches the consumer, or, without one, waits for the views to take it.
TEST_F(MIRedrawDeferralTest, TheViewsAndTheDocumentShareOnePendingRectangle) {
  MIRedrawDeferral::deferAllRedraws();
  EXPECT_TRUE(MIRedrawDeferral::accumulate({0.25, 1.0, 10.0, 10.0}));
  EXPECT_TRUE(MIRedrawDeferral::deferRect({100.0f, 50.0f, 10.0f, 10.0f}));
  EXPECT_EQ(MIRedrawDeferral::pending(), (MIPixelRect{0.25, 1.0, 109.75, 59.0}));
  MIRedrawDeferral::flushAllDeferedRedrawRects();
  ASSERT_EQ(fFlushed.size(), 1u);
  EXPECT_EQ(fFlushed[0], (NSRect{0.25f, 1.0f, 109.75f, 59.0f}));

  MIRedrawDeferral::setConsumer(nullptr);
  MIRedrawDeferral::deferAllRedraws();
  EXPECT_TRUE(MIRedrawDeferral::accumulate({1.0, 2.0, 3.0, 4.0}));
  MIRedrawDeferral::flushAllDeferedRedrawRects();
  EXPECT_FALSE(MIRedrawDeferral::isDeferring());
  EXPECT_FALSE(MIRedrawDeferral::accumulate({5.0, 5.0, 5.0, 5.0}));
  EXPECT_EQ(MIRedrawDeferral::take(), (MIPixelRect{1.0, 2.0, 3.0, 4.0}));
  EXPECT_FALSE(MIRedrawDeferral::take().has_value());
}

}  // namespace
