// The overview palette on a real timeline view: the miniature's mapping, the trackers a
// press starts and what they do to the timeline and the selection, drops, and the palette's
// saved views and zoom controls.

#include "Source/MI/Palettes/MIOverviewController.h"

#include <QComboBox>
#include <QDragEnterEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QUrl>

#include <optional>

#include "MIDocumentTestSupport.h"
#include "MITimelineInteractionSupport.h"
#include "Source/MI/Model/MIDocumentModel.h"
#include "Source/MI/Shell/MIDivirizDocument.h"
#include "Source/MI/Model/MIModifierFlags.h"
#include "Source/MI/Model/MIPlayerPort.h"
#include "Source/MI/Model/MIWSSelection.h"
#include "Source/MI/Palettes/MIOverview.h"
#include "Source/MI/Palettes/MIPaletteController.h"
#include "Source/MI/Shell/MIActionRegistry.h"
#include "Source/MI/Shell/MIMenuActions.h"
#include "Source/MI/Shell/MIUserDefaults.h"
#include "Source/MI/_Commands/MICommand.h"
#include "Source/MI/_Trackers/MIOverviewTrackers.h"
#include "support/TestFolder.h"

using namespace mi_test;

namespace {

// The transport: what was asked of it.
class CountingPlayer : public MIPlayerPort {
public:
  bool isPlaying() const override { return false; }
  bool isLooping() const override { return false; }
  VostTime playPos() const override { return fPos; }
  VostTime leftLocator() const override { return fLeft; }
  VostTime rightLocator() const override { return fRight; }
  void lockRead() override {}
  void unlockRead() override {}
  // No real lock is taken: the flag just marks the span between lockWrite and unlockWrite, so the
  // locator setters can tell whether they were called inside it. It is a bool and not a depth, so
  // one unlockWrite ends the span however many lockWrite calls came before.
  void lockWrite() override { fLocked = true; }
  void unlockWrite() override { fLocked = false; }
  void setLeftLocator(VostTime t) override {
    // A write outside the lock is counted and still stored, so a test reads the resulting locator
    // and the locking mistake separately. The option-drag test expects this count to stay 0.
    fUnlocked += fLocked ? 0 : 1;
    fLeft = t;
  }
  void setRightLocator(VostTime t) override {
    fUnlocked += fLocked ? 0 : 1;
    fRight = t;
  }
  void play() override {}
  void stop() override {}
  void toggleLoop() override {}
  void seek(VostTime t) override { fPos = t; }
  void seekToStart() override {}
  void seekToEnd() override {}
  void preroll(VostTime) override { ++fPrerolls; }
  int32_t audioFrameRate() const override { return 48000; }
  int32_t movieTimeScale() const override { return 600; }
  int32_t movieFrameDuration() const override { return 20; }
  // The values are kept in order of call, since a drag has to hold the position first and let it
  // go afterwards: {false, true} passes where {true, false} would not.
  void setPositionAdvance(bool on) override { fAdvances.push_back(on); }

  VostTime fPos = 0, fLeft = 0, fRight = 0;
  bool fLocked = false;
  int fUnlocked = 0;
  int fPrerolls = 0;
  std::vector<bool> fAdvances;
};

// The window side of the timeline with a document: commands counted, edits counted.
class DocumentHost : public SelectingHost {
public:
  // Records the command's name and reports success without running it or keeping the pointer. A
  // test using this host can therefore check that a gesture pushed "Move", but not that the object
  // moved.
  bool runCommand(MICommand* command) override {
    fCommands.push_back(command->commandName());
    return true;
  }
  MIPlayerPort* player() override { return &fPlayer; }
  void documentEdited() override { ++fEdits; }

  std::vector<std::string> fCommands;
  int fEdits = 0;
  CountingPlayer fPlayer;
};

// Add the objects before calling SetUpViews, because the overview's ratios are worked out there
// from the size of the finished timeline. fOverview is declared last, so it is destroyed before
// fHost and before the view held by the base fixture.
class MIOverviewTest : public InteractionTest {
protected:
  // A 600 x 400 timeline at 2048 frames per pixel, seen in a 300 x 100 overview.
  void SetUpViews(int overviewWidth = 300, int overviewHeight = 100) {
    fView.reset();
    auto view = std::make_unique<InteractionTimeline>();
    // A borrowed pointer with the concrete type; fView takes the ownership two lines down, so it
    // stays good until fView is reset or replaced.
    fTimeline = view.get();
    fTimeline->fLoggingReps = false;
    fView = std::move(view);
    fView->setHost(&fHost);
    fView->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(fView.get()));
    // The widget is larger than its viewport by its frame and scroll bars, and the tests need the
    // viewport itself to be 600 x 400. With a widget of 640 x 480 and a viewport of 620 x 460,
    // chrome is 20 x 20 and the widget is resized to 620 x 420.
    const QSize chrome = fView->size() - fView->viewport()->size();
    fView->resize(600 + chrome.width(), 400 + chrome.height());
    // The resize has to be delivered before the container is set, and the events that setting it
    // posts before the overview measures the timeline.
    QApplication::processEvents();
    fView->setTopLevelContainer(fRoot.get());
    QApplication::processEvents();
    fOverview = std::make_unique<MIOverview>();
    // The source is a function that reads fTimeline at the time of the call, so the overview holds
    // no timeline pointer of its own from here.
    fOverview->setTimelineSource([this] { return static_cast<MITopLevelContainerRep*>(fTimeline); });
    fOverview->resize(overviewWidth, overviewHeight);
    // The ratios come from the overview's size and the timeline's frame together, so they are
    // refreshed once both are final.
    fOverview->refreshRatios();
  }

  // A press, optional moves and a release at overview points.
  void Gesture(MIPixelPoint press, std::vector<MIPixelPoint> moves, MIPixelPoint release, uint32_t flags = 0) {
    // Press, moves and release share the same flags, as if the modifier keys were held throughout.
    // With no moves this is a plain click, which several trackers treat differently from a drag.
    fOverview->pressAt(press, flags);
    for (const MIPixelPoint& p : moves)
      fOverview->dragTo(p, flags);
    fOverview->releaseAt(release, flags);
  }

  DocumentHost fHost;
  InteractionTimeline* fTimeline = nullptr;
  std::unique_ptr<MIOverview> fOverview;
};

// At 2048 frames per pixel the group of 20,000,000 frames is about 9766 pixels wide, against a
// viewport of 600, so the visible rectangle covers just a part of the miniature's width.
TEST_F(MIOverviewTest, TheOverviewScalesTheWholeTimelineAndShowsItsVisiblePart) {
  AddGroup(fRoot.get(), 0, 0, 20'000'000, 300);
  SetUpViews();
  const MIPixelRect frame = fTimeline->pixelFrame();
  const MIOverviewRatios r = fOverview->getRatios();
  EXPECT_FLOAT_EQ(r.h, static_cast<float>(300.0 / frame.width));
  EXPECT_FLOAT_EQ(r.v, static_cast<float>(100.0 / frame.height));
  const MIPixelRect visible = fOverview->getVisibleRect();
  const MIPixelRect t = fTimeline->visiblePixelRect();
  EXPECT_NEAR(visible.width, t.width * r.h, 1e-3);
  EXPECT_NEAR(visible.height, t.height * r.v, 1e-3);
  // The resize handle is a 6 x 6 square flush with the visible rectangle's right edge and starting
  // at its y. Pressing 3 pixels in from both edges, as the resize test does, hits its middle.
  EXPECT_EQ(fOverview->getHandleRect(), (MIPixelRect{visible.maxX() - 6, visible.y, 6, 6}));
  const MIPixelPoint q = fOverview->convertPointToTLCCoords({30, 40});
  // Converting divides by the ratios: x 30 of 300 is a tenth of the timeline's width, and y 40 of
  // 100 is four tenths of its height.
  EXPECT_NEAR(q.x, 30 / r.h, 1e-3);
  EXPECT_NEAR(q.y, 40 / r.v, 1e-3);
  // The miniature has the view's size and draws the group's box.
  QImage shot(300, 100, QImage::Format_RGB32);
  QPainter qp(&shot);
  fOverview->drawAll(qp);
  EXPECT_EQ(fOverview->cachedImage().size(), QSize(300, 100));
  fOverview->resize(200, 80);
  // Marking the image stale and refreshing it by hand rebuilds it at the new widget size without
  // waiting for a paint.
  fOverview->setCachedImageNeedsRefreshing();
  fOverview->refreshCachedImage();
  EXPECT_EQ(fOverview->cachedImage().size(), QSize(200, 80));
}

// The group is about 19531 pixels wide and 800 high, larger than the viewport both ways, so the
// timeline has room to bring the clicked spot to its centre without being stopped at an edge.
TEST_F(MIOverviewTest, APlainClickCentresTheTimelinesVisibleAreaOnTheSpot) {
  AddGroup(fRoot.get(), 0, 0, 40'000'000, 800);
  SetUpViews();
  const MIOverviewRatios r = fOverview->getRatios();
  Gesture({150, 50}, {}, {150, 50});
  const MIPixelRect t = fTimeline->visiblePixelRect();
  EXPECT_NEAR(t.x + t.width / 2, 150 / r.h, 1.0);
  EXPECT_NEAR(t.y + t.height / 2, 50 / r.v, 1.0);
  // Moving the visible area is not a change to the document, so no command may reach the host.
  EXPECT_TRUE(fHost.fCommands.empty());
}

TEST_F(MIOverviewTest, AResizeZoomsAndKeepsTheTopLeftDocumentPoint) {
  AddGroup(fRoot.get(), 0, 0, 40'000'000, 800);
  SetUpViews();
  fTimeline->scrollPoint({3000, 100});
  const MIPixelRect before = fTimeline->visiblePixelRect();
  // The corner is compared as a document point, not in pixels, because the zoom changes what a
  // pixel stands for. The same corner, x and maxY, is read again after the gesture.
  const MIPoint topLeft = fTimeline->scale().pixelsToPoint({before.x, before.maxY()});
  const MIPixelRect v = fOverview->getVisibleRect();
  // Half as wide: the closest level still covering is 1024 frames per pixel.
  const MIPixelPoint handle{v.maxX() - 3, v.y + 3};
  // The drag halves the width and leaves the height alone. 600 pixels at 2048 frames show
  // 1,228,800 frames; half of that is 614,400, which is exactly 600 pixels at 1024 frames, so the
  // index goes from 44 to 48.
  Gesture(handle, {{v.x + v.width / 2, v.y}}, {v.x + v.width / 2, v.y});
  EXPECT_EQ(fTimeline->hZoomIndex(), 48u);
  const MIPixelRect after = fTimeline->visiblePixelRect();
  const MIPoint now = fTimeline->scale().pixelsToPoint({after.x, after.maxY()});
  // The time may be off by up to 1024 frames, one pixel at the new zoom, while the vertical
  // position has to match exactly.
  EXPECT_NEAR(static_cast<double>(now.time), static_cast<double>(topLeft.time), 1024.0);
  EXPECT_EQ(now.vpos, topLeft.vpos);
  // A resize that lands on the current levels neither zooms nor scrolls.
  const MIPixelRect v2 = fOverview->getVisibleRect();
  // The release is on the rectangle's own corner and so asks for the size it already has.
  Gesture({v2.maxX() - 3, v2.y + 3}, {}, {v2.maxX(), v2.y});
  EXPECT_EQ(fTimeline->hZoomIndex(), 48u);
  EXPECT_EQ(fTimeline->visiblePixelRect(), after);
}

TEST_F(MIOverviewTest, TheBandTakesTopLevelObjectsOnlyAndAClickEmptiesTheSelection) {
  MIObject* group = AddGroup(fRoot.get(), 0, 0, 4'000'000, 300);
  MIObject* nested = AddGroup(group, 0, 20, 1'000'000, 60);
  MIObject* other = AddGroup(fRoot.get(), 5'000'000, 0, 1'000'000, 100);
  SetUpViews();
  // The nested object is selected beforehand to show two things at once: the band replaces the old
  // selection, and it passes over an object inside a group even though it covers it.
  fHost.addObjectToSelection(fTimeline->representationOf(nested));
  // A band over everything, Command and Shift held.
  const uint32_t flags = kMICommandKeyMask | kMIShiftKeyMask;
  // From (0.5, 99) to (299, 0.5) the band spans nearly the whole 300 x 100 miniature, dragged
  // against the y direction, so it also has to work when the end point is above or below the
  // start.
  Gesture({0.5, 99}, {{299, 0.5}}, {299, 0.5}, flags);
  const std::vector<MIObject*> selected = fHost.Selected();
  EXPECT_EQ(selected.size(), 2u);
  EXPECT_NE(std::find(selected.begin(), selected.end(), group), selected.end());
  EXPECT_NE(std::find(selected.begin(), selected.end(), other), selected.end());
  EXPECT_EQ(std::find(selected.begin(), selected.end(), nested), selected.end());
  EXPECT_TRUE(fHost.fCommands.empty());
  // Press and release without a drag: nothing is caught.
  Gesture({10, 10}, {}, {10, 10}, flags);
  EXPECT_TRUE(fHost.Selected().empty());
}

TEST_F(MIOverviewTest, ShiftDragMovesTheSelectionButAShiftClickPushesNothing) {
  MIObject* clip = AddGroup(fRoot.get(), 1'000'000, 0, 1'000'000, 100);
  SetUpViews();
  // Shift with an empty selection starts nothing.
  fOverview->pressAt({20, 50}, kMIShiftKeyMask);
  // With no tracker made, the release that follows has nothing to end and must still be accepted.
  EXPECT_EQ(fOverview->mouseTracker(), nullptr);
  fOverview->releaseAt({20, 50}, kMIShiftKeyMask);

  fHost.addObjectToSelection(fTimeline->representationOf(clip));
  // Now there is a selection to move, but without a drag the release has no distance to apply, so
  // no command is expected.
  Gesture({20, 50}, {}, {20, 50}, kMIShiftKeyMask);
  EXPECT_TRUE(fHost.fCommands.empty());

  fOverview->pressAt({20, 50}, kMIShiftKeyMask);
  // The tracker belongs to the overview, so the pointer is used up to releaseAt and not after it.
  auto* tracker = dynamic_cast<MIOverviewMoveSelectionTracker*>(fOverview->mouseTracker());
  ASSERT_NE(tracker, nullptr);
  EXPECT_FALSE(tracker->dragImage().isNull());
  fOverview->dragTo({60, 50}, kMIShiftKeyMask);
  EXPECT_FALSE(tracker->lastRect().isEmpty());
  fOverview->releaseAt({60, 50}, kMIShiftKeyMask);
  // The whole list is compared, so this also proves that the earlier click pushed nothing and that
  // the drag gave one command, not one for the move and another for the release.
  EXPECT_EQ(fHost.fCommands, std::vector<std::string>{"Move"});
}

TEST_F(MIOverviewTest, OptionDragsALocatorWithoutSnappingAndMarksTheDocumentEdited) {
  AddGroup(fRoot.get(), 0, 0, 20'000'000, 300);
  SetUpViews();
  fTimeline->setLeftLocatorPosition(4'000'000);
  fTimeline->setRightLocatorPosition(16'000'000);
  const MIOverviewRatios r = fOverview->getRatios();
  // The locator's position is in timeline pixels; multiplied by the horizontal ratio it becomes an
  // x in the overview. The press 10 pixels to the right of it has to pick the left locator rather
  // than the right one.
  const double leftX = fTimeline->getLeftLocatorPosition() * r.h;
  fOverview->pressAt({leftX + 10, 50}, kMIAlternateKeyMask);
  auto* tracker = dynamic_cast<MIOverviewMoveLocatorTracker*>(fOverview->mouseTracker());
  ASSERT_NE(tracker, nullptr);
  EXPECT_EQ(tracker->locator(), MIOverviewLocator::kLeft);
  fOverview->dragTo({-50, 50}, kMIAlternateKeyMask);  // pinned at the left end
  fOverview->releaseAt({-50, 50}, kMIAlternateKeyMask);
  EXPECT_EQ(fTimeline->getLeftLocatorTime(), 0);
  EXPECT_EQ(fHost.fPlayer.fLeft, 0);
  // Both the timeline and the player have the new time by now, and the player must have received
  // it inside its write lock.
  EXPECT_EQ(fHost.fPlayer.fUnlocked, 0);
  // One edit for the whole drag, however many moves it had.
  EXPECT_EQ(fHost.fEdits, 1);
  EXPECT_TRUE(fHost.fCommands.empty());

  // The play bar: playback holds during the drag and advances again after it.
  fTimeline->setCurrentPlayBarPosition(0);
  // The first drag left the left locator at 0 as well, so it and the play bar stand at the same
  // place here. The press has to take the play bar, which the held playback and the unchanged edit
  // count below confirm.
  fOverview->pressAt({2, 50}, kMIAlternateKeyMask);
  fOverview->dragTo({1000, 50}, kMIAlternateKeyMask);  // pinned at the right end
  fOverview->releaseAt({1000, 50}, kMIAlternateKeyMask);
  EXPECT_EQ(fHost.fPlayer.fAdvances, (std::vector<bool>{false, true}));
  // x 1000 is pinned to the overview's width of 300, and the result must be exactly the time at
  // that pixel, with no snapping.
  EXPECT_EQ(fTimeline->getCurrentPlayBarTime(), fTimeline->pixelToVostTime(300 / r.h));
  // Still the one edit from the locator: moving the play bar does not mark the document edited.
  EXPECT_EQ(fHost.fEdits, 1);
}

// A release lost mid-drag (the palettes hidden with Tab, the mouse taken away, the next
// press): the play bar lets the play position go on, a locator goes back where it was, and
// the document is not marked edited.
TEST_F(MIOverviewTest, ADragWhoseReleaseNeverComesIsCancelled) {
  AddGroup(fRoot.get(), 0, 0, 20'000'000, 300);
  SetUpViews();
  fOverview->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(fOverview.get()));
  fTimeline->setLeftLocatorPosition(4'000'000);
  fTimeline->setRightLocatorPosition(16'000'000);
  const MIOverviewRatios r = fOverview->getRatios();
  // An x within the whole timeline, not within its visible part, so it stays right when the plain
  // click of the kNextPress case scrolls the view.
  const double leftX = fTimeline->getLeftLocatorPosition() * r.h;
  enum class Loss { kHidden, kUngrab, kNextPress };
  for (Loss loss : {Loss::kHidden, Loss::kUngrab, Loss::kNextPress}) {
    SCOPED_TRACE(int(loss));
    // The kHidden case leaves the overview hidden, so it is shown again before a new drag, here
    // and before the locator's.
    fOverview->show();
    const auto lose = [&] {
      if (loss == Loss::kHidden) {
        fOverview->hide();
      } else if (loss == Loss::kUngrab) {
        QEvent ungrab(QEvent::UngrabMouse);
        QApplication::sendEvent(fOverview.get(), &ungrab);
      } else {
        // The new press must itself cancel the drag still under way. Its own release then ends the
        // click it started, so the check below finds no tracker.
        fOverview->pressAt({1, 1}, 0);
        fOverview->releaseAt({1, 1}, 0);
      }
      EXPECT_EQ(fOverview->mouseTracker(), nullptr);
    };
    // The recorded calls add up over the loop, so they are emptied for the comparison to cover
    // just this pass.
    fHost.fPlayer.fAdvances.clear();
    fTimeline->setCurrentPlayBarPosition(0);
    fOverview->pressAt({2, 50}, kMIAlternateKeyMask);
    ASSERT_NE(dynamic_cast<MIOverviewMoveLocatorTracker*>(fOverview->mouseTracker()), nullptr);
    fOverview->dragTo({200, 50}, kMIAlternateKeyMask);
    lose();
    EXPECT_EQ(fHost.fPlayer.fAdvances, (std::vector<bool>{false, true}));

    fOverview->show();
    // The edit count carries over from pass to pass, so the cancelled drag is checked against the
    // count just before it rather than against 0.
    const int edits = fHost.fEdits;
    fOverview->pressAt({leftX + 10, 50}, kMIAlternateKeyMask);
    ASSERT_NE(dynamic_cast<MIOverviewMoveLocatorTracker*>(fOverview->mouseTracker()), nullptr);
    fOverview->dragTo({-50, 50}, kMIAlternateKeyMask);
    // The drag moves the locator at once, before the release, which is why a cancel has to put
    // back the old time in the timeline and in the player.
    EXPECT_EQ(fTimeline->getLeftLocatorTime(), 0);
    lose();
    EXPECT_EQ(fTimeline->getLeftLocatorTime(), 4'000'000);
    EXPECT_EQ(fHost.fPlayer.fLeft, 4'000'000);
    EXPECT_EQ(fHost.fEdits, edits);
  }
}

// Packs the paths as local file URLs, the form in which a file manager offers dragged files. The
// caller owns the result and has to keep it alive while drag events point to it.
std::unique_ptr<QMimeData> Files(const std::vector<std::string>& paths) {
  auto data = std::make_unique<QMimeData>();
  QList<QUrl> urls;
  for (const std::string& p : paths)
    urls.push_back(QUrl::fromLocalFile(QString::fromStdString(p)));
  data->setUrls(urls);
  return data;
}

TEST_F(MIOverviewTest, DropsAskTheTimelinesRulesAndAreGatedUntilTheImportRan) {
  AddGroup(fRoot.get(), 0, 0, 20'000'000, 300);
  SetUpViews();
  std::vector<std::vector<std::string>> imported;
  std::vector<MIPoint> positions;
  bool enabled = true;
  MIOverviewDropRules rules;
  rules.canImport = [](const std::vector<std::string>& paths) {
    return std::any_of(paths.begin(), paths.end(), [](const std::string& p) { return p.ends_with(".wav"); });
  };
  // The flag is captured by reference, so changing it between two drags changes the next answer
  // without setting the rules again.
  rules.dropEnabled = [&] { return enabled; };
  rules.import = [&](const std::vector<std::string>& paths, MIPoint at) {
    imported.push_back(paths);
    positions.push_back(at);
  };
  fOverview->setDropRules(rules);
  // Even with a delay of 0 the import does not run inside the drop but later from the event loop,
  // which leaves a moment for testing a drop that is still pending.
  fOverview->setDropImportDelay(0);
  auto drag = [&](const std::vector<std::string>& paths, QPoint at) {
    // Qt's drag events do not own their mime data, so it lives here until both events have been
    // handled.
    auto data = Files(paths);
    QDragEnterEvent enter(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(fOverview.get(), &enter);
    // Read between the two events, so it is the answer to the entering drag and not to the drop.
    // The drop is sent even after a refusal, so the refused ones also have to import nothing.
    const uint32_t answer = fOverview->lastDraggingAnswer();
    QDropEvent drop(QPointF(at), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(fOverview.get(), &drop);
    return answer;
  };
  EXPECT_EQ(drag({"/tmp/notes.txt"}, {100, 50}), 0u);
  enabled = false;
  EXPECT_EQ(drag({"/tmp/a.wav"}, {100, 50}), 0u);  // the timeline's gate is closed
  enabled = true;
  // One importable file is enough to accept the drag, and the import then gets the full list, the
  // text file included.
  EXPECT_EQ(drag({"/tmp/notes.txt", "/tmp/a.wav"}, {100, 50}), 1u);
  // A second drop before the first one's import has run is refused.
  EXPECT_TRUE(fOverview->dropPending());
  EXPECT_EQ(drag({"/tmp/b.wav"}, {100, 50}), 0u);
  QTest::qWait(5);
  QApplication::processEvents();
  // Four drags were made and one import ran: the unsuitable file, the closed gate and the pending
  // drop were each refused.
  ASSERT_EQ(imported.size(), 1u);
  EXPECT_EQ(imported[0], (std::vector<std::string>{"/tmp/notes.txt", "/tmp/a.wav"}));
  // One default clip height below the drop point, in positions (not pixels).
  const MIOverviewRatios r = fOverview->getRatios();
  const MIPixelPoint q = fOverview->convertPointToTLCCoords({100, 50});
  const MIPoint pointer = fTimeline->pixelPointToMIPoint(q);
  // The 55 is taken off after converting to document positions: a pointer at position 200 gives
  // 145 at any vertical zoom. Taking off 55 pixels first would pass at one zoom and fail at
  // another.
  EXPECT_EQ(positions[0], (MIPoint{pointer.time, pointer.vpos - 55}));
  EXPECT_GT(r.h, 0.0f);
  EXPECT_FALSE(fOverview->dropPending());
  // At another vertical zoom the same: 55 positions, whatever their height in pixels.
  ASSERT_TRUE(fTimeline->setVZoom(0));
  QApplication::processEvents();
  EXPECT_EQ(drag({"/tmp/c.wav"}, {100, 50}), 1u);
  QTest::qWait(5);
  QApplication::processEvents();
  ASSERT_EQ(positions.size(), 2u);
  const MIPoint zoomed = fTimeline->pixelPointToMIPoint(fOverview->convertPointToTLCCoords({100, 50}));
  EXPECT_EQ(positions[1], (MIPoint{zoomed.time, zoomed.vpos - 55}));
}

TEST_F(MIOverviewTest, ADragOverANestedObjectReportsItsContainerAndOverTheTopLevelNothing) {
  MIObject* group = AddGroup(fRoot.get(), 0, 0, 10'000'000, 600);
  AddGroup(fRoot.get(), 12'000'000, 0, 2'000'000, 200);
  SetUpViews();
  MIObjectRep* groupRep = fTimeline->representationOf(group);
  const MIPixelRect inside = groupRep->getTLCFrame();
  // The group's frame is in timeline pixels, so the point inside it, halfway along and 10 pixels
  // in from its y, is converted back to the overview's coordinates for the tracker.
  const MIPixelPoint p = fOverview->convertPointFromTLCCoords({inside.x + inside.width / 2, inside.y + 10});
  // The tracker is driven directly instead of through drag events, because its destination is what
  // is being checked.
  MIDragThingsFromOutsideInOverviewTracker tracker(fOverview.get(), p, 0);
  tracker.start(p, 0);
  EXPECT_EQ(tracker.destination(), group);  // the group is a container
  tracker.moved({299, 99}, 0);
  EXPECT_EQ(tracker.destination(), nullptr);
}

// ---- the palette

class MIOverviewPaletteTest : public MIOverviewTest {
protected:
  // Call SetUpViews first, as the palette gets its timeline from fTimeline. The callbacks work on
  // this fixture's own members, so a test reads the saved views, edit count and questions straight
  // from them.
  MIOverviewController* MakePalette() {
    MIOverviewHost host;
    host.timeline = [this] { return static_cast<MITopLevelContainerRep*>(fTimeline); };
    host.savedViews = [this] { return &fViews; };
    host.documentEdited = [this] { ++fDocumentEdits; };
    // Stands in for the confirmation dialog: it keeps the question as "message / title" and
    // returns fAnswer, so a test chooses the reply before the action that asks.
    host.confirm = [this](const std::string& message, const std::string& title) {
      fQuestions.push_back(message + " / " + title);
      return fAnswer;
    };
    fController = std::make_unique<MIPaletteController>(fDefaults, &fActions, [] { return true; });
    MIOverviewController* palette = fController->addPalette<MIOverviewController>(std::move(host));
    palette->window()->resize(360, 220);
    palette->currentDocumentChanged();
    return palette;
  }

  // Follows the user's road to a saved view: saveView opens the sheet, and accepting it stores the
  // view under the typed name. If the name is taken, the confirm callback is asked as well.
  static void SaveNamed(MIOverviewController* palette, const QString& name) {
    palette->saveView();
    ASSERT_NE(palette->nameSheet(), nullptr);
    palette->nameSheet()->nameField()->setText(name);
    palette->nameSheet()->accept();
  }

  // Members are built in this order: the defaults need the folder for their file's path, and the
  // palette controller is later given the defaults and the actions, so it is declared after them
  // and destroyed before them.
  TestFolder fFolder{"overview-palette"};
  MIUserDefaults fDefaults{QString::fromStdString(fFolder.File("defaults.conf"))};
  MIActionRegistry fActions;
  std::unique_ptr<MIPaletteController> fController;
  MISavedViewList fViews;
  int fDocumentEdits = 0;
  bool fAnswer = true;
  std::vector<std::string> fQuestions;
};

TEST_F(MIOverviewPaletteTest, TheZoomPopUpsListTheLevelsAndFollowTheWindow) {
  AddGroup(fRoot.get(), 0, 0, 20'000'000, 300);
  SetUpViews();
  MIOverviewController* palette = MakePalette();
  EXPECT_EQ(palette->visibleDefaultName(), "OverviewVisible");
  EXPECT_EQ(palette->menuTag(), 64);
  QComboBox* h = palette->hZoomPopUp();
  ASSERT_EQ(h->count(), 14);
  // Each item carries its zoom index as its data, so the list has gaps: 48 is followed by 44, and
  // 45 to 47 have no item.
  const int tags[] = {71, 67, 63, 59, 55, 52, 48, 44, 40, 36, 32, 28, 24, 20};
  for (int i = 0; i < 14; ++i)
    EXPECT_EQ(h->itemData(i).toInt(), tags[i]);
  EXPECT_EQ(h->itemText(0), "12800%");
  EXPECT_EQ(h->itemText(13), "1%");
  QComboBox* v = palette->vZoomPopUp();
  ASSERT_EQ(v->count(), 5);
  EXPECT_EQ(v->itemText(0), "500%");
  EXPECT_EQ(v->itemText(4), "33%");
  palette->updateZoomTexts();
  EXPECT_EQ(h->currentText(), "100%");
  EXPECT_EQ(v->currentText(), "100%");
  // An index without an item leaves the pop-up with none selected.
  fTimeline->setHZoom(45);
  palette->updateZoomTexts();
  EXPECT_EQ(h->currentIndex(), -1);
  // Choosing an item zooms the window.
  h->setCurrentIndex(0);
  palette->hZoomButtonPressed();
  EXPECT_EQ(fTimeline->hZoomIndex(), 71u);
}

TEST_F(MIOverviewPaletteTest, TheSliderPreviewsItsIndexAndAppliesItOnRelease) {
  AddGroup(fRoot.get(), 0, 0, 20'000'000, 300);
  SetUpViews();
  MIOverviewController* palette = MakePalette();
  QSlider* slider = palette->hZoomSlider();
  palette->updateZoomTexts();
  EXPECT_EQ(slider->value(), 44);  // the value is the index
  // Holding the slider down separates moving from applying: position 48 shows as the future index
  // while the timeline stays at 44, until the slider is let go.
  slider->setSliderDown(true);
  slider->setSliderPosition(48);  // moving previews
  EXPECT_EQ(palette->futureHZoomIndex(), 48);
  EXPECT_EQ(fTimeline->hZoomIndex(), 44u);
  slider->setSliderDown(false);  // the release applies and ends the preview
  EXPECT_EQ(fTimeline->hZoomIndex(), 48u);
  // -1 means that no preview is running.
  EXPECT_EQ(palette->futureHZoomIndex(), -1);
  EXPECT_EQ(palette->hZoomPopUp()->currentText(), "200%");
}

TEST_F(MIOverviewPaletteTest, SavingAViewProposesANameAndAClashAsksBeforeReplacing) {
  AddGroup(fRoot.get(), 0, 0, 40'000'000, 800);
  SetUpViews();
  MIOverviewController* palette = MakePalette();
  QComboBox* popUp = palette->savedViewsPopUp();
  EXPECT_EQ(popUp->count(), 4);  // item 0 and the three fixed items
  palette->saveView();
  ASSERT_NE(palette->nameSheet(), nullptr);
  EXPECT_EQ(palette->nameSheet()->nameField()->text(), "New Position 1");
  // Rejecting the sheet stores nothing and marks nothing, although a name had been proposed.
  palette->nameSheet()->reject();
  EXPECT_TRUE(fViews.empty());
  EXPECT_EQ(fDocumentEdits, 0);

  SaveNamed(palette, "Verse");
  fTimeline->scrollPoint({5000, 200});
  SaveNamed(palette, "Chorus");
  ASSERT_EQ(fViews.size(), 2u);
  // New views go to the front of the list, and in the pop-up they follow item 0, so the newest is
  // item 1 and the count is 4 + 2 = 6.
  EXPECT_EQ(fViews[0]->name(), "Chorus");
  EXPECT_EQ(popUp->count(), 6);
  EXPECT_EQ(popUp->currentIndex(), 1);
  EXPECT_EQ(fDocumentEdits, 2);

  // A clash declined keeps the old view; accepted, one view of that name stays, in front.
  fAnswer = false;
  // The zoom is changed so that the two versions of "Verse" can be told apart: 44 in the old one,
  // 40 in the one that would replace it.
  fTimeline->setHZoom(40);
  SaveNamed(palette, "Verse");
  EXPECT_EQ(fViews[1]->hZoomLevel(), 44u);
  ASSERT_EQ(fQuestions.size(), 1u);
  EXPECT_EQ(fQuestions[0], "A saved view \"Verse\" already exists. Do you want to replace it ? / Replace");
  fAnswer = true;
  SaveNamed(palette, "Verse");
  ASSERT_EQ(fViews.size(), 2u);
  EXPECT_EQ(fViews[0]->name(), "Verse");
  EXPECT_EQ(fViews[0]->hZoomLevel(), 40u);
  EXPECT_EQ(popUp->itemText(1), "Verse");
  EXPECT_EQ(popUp->currentIndex(), 1);
}

TEST_F(MIOverviewPaletteTest, ChoosingAViewAppliesItsZoomAndOriginUntilTheWindowMovesAway) {
  AddGroup(fRoot.get(), 0, 0, 40'000'000, 800);
  SetUpViews();
  MIOverviewController* palette = MakePalette();
  fTimeline->setHZoom(48);
  fTimeline->scrollPoint({4000, 100});
  SaveNamed(palette, "Here");
  // Taken after saving, while the timeline still stands where the view was saved, to compare with
  // what choosing the view brings back.
  const MIPixelRect here = fTimeline->visiblePixelRect();
  fTimeline->setHZoom(40);
  fTimeline->scrollPoint({10, 10});
  palette->reflectScrolling();
  EXPECT_EQ(palette->savedViewsPopUp()->currentIndex(), 0);
  palette->savedViewSelected(1);
  EXPECT_EQ(fTimeline->hZoomIndex(), 48u);
  EXPECT_EQ(fTimeline->visiblePixelRect(), here);
  EXPECT_EQ(palette->savedViewsPopUp()->currentIndex(), 1);
  // With the timeline still at the view's place, reporting a scroll must not drop the selection
  // that choosing the view has just made.
  palette->reflectScrolling();
  EXPECT_EQ(palette->savedViewsPopUp()->currentIndex(), 1);
  // Scrolling away selects item 0; coming back does not select the view again.
  fTimeline->scrollPoint({here.x + 50, here.y});
  palette->reflectScrolling();
  EXPECT_EQ(palette->savedViewsPopUp()->currentIndex(), 0);
  fTimeline->scrollPoint({here.x, here.y});
  palette->reflectScrolling();
  EXPECT_EQ(palette->savedViewsPopUp()->currentIndex(), 0);
}

TEST_F(MIOverviewPaletteTest, TheEditSheetRenamesAndDeletesAndOnlyApplyingChangesTheDocument) {
  AddGroup(fRoot.get(), 0, 0, 40'000'000, 800);
  SetUpViews();
  MIOverviewController* palette = MakePalette();
  SaveNamed(palette, "A");
  SaveNamed(palette, "B");
  SaveNamed(palette, "C");  // list: C, B, A
  fDocumentEdits = 0;

  // Makes the same edits twice, ending first with Cancel and then with Save. The first run has to
  // leave the three views as they were, or the second would not find its three rows.
  auto editAndEnd = [&](bool apply) {
    palette->editView();
    MIOverviewEditSheet* sheet = palette->editSheet();
    EXPECT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->table()->count(), 3);
    EXPECT_TRUE(sheet->renameButton()->isEnabled());
    // A row becomes editable only through Rename.
    sheet->table()->item(0)->setText("Ignored");
    sheet->table()->setCurrentRow(0);
    sheet->renameSelection();
    sheet->table()->item(0)->setText("Coda");
    sheet->table()->setCurrentRow(1);
    sheet->renameSelection();
    sheet->table()->item(1)->setText("");  // an empty name keeps the old one
    sheet->table()->setCurrentRow(2);
    sheet->deleteSelection();
    // The deletion shows in the sheet's working copies right away; the document's own list waits
    // for Save.
    EXPECT_EQ(sheet->workingCopies().size(), 2u);
    apply ? sheet->saveButton()->click() : sheet->cancelButton()->click();
  };
  editAndEnd(false);
  ASSERT_EQ(fViews.size(), 3u);
  EXPECT_EQ(fViews[0]->name(), "C");
  EXPECT_EQ(fDocumentEdits, 0);
  // The question comes when deleting in the sheet, so it was asked even though the sheet was then
  // cancelled.
  EXPECT_EQ(fQuestions.back(), "Delete saved view \"A\" ? / Delete");

  editAndEnd(true);
  ASSERT_EQ(fViews.size(), 2u);
  EXPECT_EQ(fViews[0]->name(), "Coda");
  EXPECT_EQ(fViews[1]->name(), "B");
  EXPECT_EQ(fDocumentEdits, 1);  // applying with a change marks the document
  EXPECT_EQ(palette->savedViewsPopUp()->count(), 6);
  EXPECT_EQ(palette->savedViewsPopUp()->itemText(1), "Coda");
  // Applying rebuilds the pop-up with its 4 fixed items and 2 views, and selects item 0.
  EXPECT_EQ(palette->savedViewsPopUp()->currentIndex(), 0);

  // Applied without a change: nothing to save.
  palette->editView();
  palette->editSheet()->saveButton()->click();
  EXPECT_EQ(fDocumentEdits, 1);
}

TEST_F(MIOverviewPaletteTest, TheSelectionRebuildsTheMiniatureUnlessUpdatesAreLazy) {
  AddGroup(fRoot.get(), 0, 0, 20'000'000, 300);
  SetUpViews();
  MIOverviewController* palette = MakePalette();
  MIOverview* overview = palette->overview();
  // The image is built first, so that its presence afterwards shows it was kept and not that it
  // was made again.
  overview->refreshCachedImage();
  // A global and not a member of the palette, so its value outlasts this test; the test leaves it
  // false.
  gLazyOverviewUpdateOnSelChanged = true;
  palette->selectionChanged();
  EXPECT_TRUE(overview->hasCachedImage());
  gLazyOverviewUpdateOnSelChanged = false;
  palette->selectionChanged();
  EXPECT_FALSE(overview->hasCachedImage());
}

}  // namespace

namespace {

using MIOverviewDocumentTest = DocumentTest;

TEST_F(MIOverviewDocumentTest, ADocumentWithSavedViewsSavesAndReopensWithThem) {
  MIDivirizDocument* doc = fController.newDocumentAtPath(fFolder.File("Song"), 0);
  ASSERT_NE(doc, nullptr);
  MISavedViewList& views = doc->model()->savedViews();
  // Adopt takes over the new object's reference, so nothing has to release it here. Inserting puts
  // a view in front, which is why "Solo", inserted second, is read back first.
  MIInsertSavedView(views, VostObjCPtr<MIOverviewSavedView>::Adopt(new MIOverviewSavedView("Intro", 2, 44, 0, 0)));
  MIInsertSavedView(views, VostObjCPtr<MIOverviewSavedView>::Adopt(new MIOverviewSavedView("Solo", 4, 71, 88200, -30)));
  // The views were put straight into the model without a command, so the document is told of the
  // change by hand.
  doc->updateDocumentChangeCount(MIUndoRunner::kChangeDone);
  ASSERT_TRUE(fController.saveDocument());
  fController.closeDocumentNow();

  doc = fController.openDocumentWithContentsOfFile(Package());
  ASSERT_NE(doc, nullptr);
  // Reading the views back must not count as an edit. The values checked below include a negative
  // vertical origin, which has to keep its sign through the file.
  EXPECT_FALSE(doc->isDocumentEdited());
  const MISavedViewList& read = doc->model()->savedViews();
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0]->name(), "Solo");
  EXPECT_EQ(read[0]->hZoomLevel(), 71u);
  EXPECT_EQ(read[0]->hOrigin(), 88200);
  EXPECT_EQ(read[0]->vOrigin(), -30);
  EXPECT_EQ(read[1]->name(), "Intro");
}

}  // namespace
