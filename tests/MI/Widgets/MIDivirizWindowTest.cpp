// A real document's timeline window and the starting point over the real document
// controller: settings put back and written, the window's close going to the document,
// and a new document made from the starting point keeping its tempo and signature.

#include "Source/MI/Shell/MIDivirizWindow.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "MIDocumentTestSupport.h"
#include "Source/MI/Document/MIDocumentSettings.h"
#include "Source/MI/Model/MIDocumentModel.h"
#include "Source/MI/Model/MINotificationCenter.h"
#include "Source/MI/Model/MINotificationNames.h"
#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Model/MIPreferences.h"
#include "Source/MI/Model/MISnapper.h"
#include "Source/MI/Model/MITimelineGrid.h"
#include "Source/MI/Model/MIPlayerPort.h"
#include "Source/MI/Model/MIRepGeometry.h"
#include "Source/MI/Model/MIWSSelection.h"
#include "Source/MI/Model/MIWindowRules.h"
#include "Source/MI/Palettes/MIInspectorController.h"
#include "Source/MI/Palettes/MIPaletteController.h"
#include "Source/MI/Shell/MIActionRegistry.h"
#include "Source/MI/Shell/MINotificationHub.h"
#include "Source/MI/Shell/MIUserDefaults.h"
#include "Source/MI/Timeline/MIObjectRep.h"
#include "Source/MI/_Commands/MIEditSupport.h"
#include "Source/MI/Timeline/MITimelineHost.h"
#include "Source/MI/Timeline/MIMainScrollView.h"
#include "Source/MI/Timeline/MITimelineWindow.h"
#include "Source/MI/Timeline/MITopLevelContainerRep.h"
#include "Source/Vost/TVostContainer.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostTextClip.h"

using namespace mi_test;

namespace fs = std::filesystem;

namespace {

class Preferences : public MINewDocumentPreferences {
public:
  bool askNewDocProperties() const override { return true; }
  void setAskNewDocProperties(bool) override {}
  int defaultRenderFormat() const override { return 1; }
  void setDefaultRenderFormat(int) override {}
  int defaultSignatureNum() const override { return 4; }
  int defaultSignatureDen() const override { return 4; }
  int defaultTempo() const override { return 120; }
};

class ScriptedStart : public MIStartingPoint {
public:
  using MIStartingPoint::MIStartingPoint;
  bool runPropertiesSheet(MINewDocumentSheet* sheet) override {
    *sheet = {4, 75, 3, 8, false};
    return true;
  }
  bool askPackageBase(std::string* path) override {
    *path = fPath;
    return true;
  }
  bool confirmReplace(const std::string& package) override {
    fReplaceQuestions.push_back(package);
    return true;
  }
  void showAlert(const std::string& title, const std::string&) override { fAlerts.push_back(title); }
  std::string fPath;
  std::vector<std::string> fAlerts;
  std::vector<std::string> fReplaceQuestions;
};

// A bare workspace object of the given kind.
class KindWS : public TVostWSObj {
public:
  KindWS(VostWSObjType type, TVostDoc* doc) : TVostWSObj("object", doc, nullptr), fType(type) {}
  VostWSObjType GetType() const override { return fType; }

private:
  VostWSObjType fType;
};

class MIDivirizWindowTest : public QtWidgetTest {
protected:
  DocumentEngine fEngine;
  TestFolder fFolder{"mi-diviriz-window"};
  ScriptedAlerts fAlerts;
  MIDocumentController fController;
};

// A group of the document's top level, as an import adds it.
MIObject* AddGroup(MIDivirizDocument* doc, VostTime start, MIVPos vpos) {
  MIObject* tlc = doc->topLevelContainer();
  auto* ws = new TVostContainer("group", doc->vostDocument());
  ws->_SetPos(TVostWSObjPos{tlc->WSObject(), 0, start, vpos});
  ws->_SetLength(4 * 44100);
  auto group = VostObjCPtr<MIObject>::Adopt(new MIObject(ws));
  group->setDivirizDoc(doc);
  group->setVerticalPos(vpos);
  group->setHeight(100);
  tlc->addChild(group.get());
  return group.get();
}

// A transition of the document's top level: moves leave transitions where they are.
MIObject* AddTransition(MIDivirizDocument* doc, VostTime start) {
  MIObject* tlc = doc->topLevelContainer();
  auto* ws = new KindWS(VostWSObjType::kTransition, doc->vostDocument());
  ws->_SetPos(TVostWSObjPos{tlc->WSObject(), 0, start, 300});
  ws->_SetLength(44100);
  auto transition = VostObjCPtr<MIObject>::Adopt(new MIObject(ws));
  transition->setDivirizDoc(doc);
  tlc->addChild(transition.get());
  return transition.get();
}

// The arrow-key nudge of a real window, as the Nudge Right item runs it: transitions alone
// are refused and leave the document as it was, with nothing to undo; a transition selected
// with a group stays put while the group moves ten frames, undoably.
TEST_F(MIDivirizWindowTest, TheNudgeMovesTheSelectedObjectsAndRefusesTransitionsAlone) {
  MIDivirizDocument* doc = fController.newDocumentAtPath(fFolder.File("Song"), 0, false);
  ASSERT_NE(doc, nullptr);
  MIObject* group = AddGroup(doc, 44100, 100);
  MIObject* transition = AddTransition(doc, 2 * 44100);
  MIDivirizWindow binding(doc);
  ASSERT_NE(binding.makeWindow(), nullptr);
  MIMainViewController* controller = binding.controller();
  const VostTime tenFrames = -*MINudgeOffset(kMILeftArrowKey, 0, MIWSSelection::kObjectsType,
                                             doc->vostDocument()->GetVideoFrameVostDuration());
  ASSERT_GT(tenFrames, 0);

  const struct {
    const char* what;
    std::vector<MIObject*> selected;
    VostTime groupMoves;
  } rows[] = {
      {"a transition alone", {transition}, 0},
      {"a group and a transition", {group, transition}, tenFrames},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    controller->selection()->clear();
    for (MIObject* object : row.selected)
      controller->selection()->addObject(object, 1);
    const VostTime groupBefore = MIAbsoluteStart(group);
    const VostTime transitionBefore = MIAbsoluteStart(transition);
    controller->nudgeSelection(kMIRightArrowKey, 0);
    EXPECT_EQ(MIAbsoluteStart(group), groupBefore + row.groupMoves);
    EXPECT_EQ(MIAbsoluteStart(transition), transitionBefore);
    EXPECT_EQ(doc->isDocumentEdited(), row.groupMoves != 0);
    EXPECT_EQ(doc->nameOfUndoCommand(), row.groupMoves != 0 ? "Undo Move" : "Can't Undo");
  }
  ASSERT_TRUE(doc->runner().undo());
  EXPECT_EQ(MIAbsoluteStart(group), 44100);
  EXPECT_FALSE(doc->isDocumentEdited());
  controller->selection()->clear();
}

// A zoom, Taller or Shorter Tracks, a nudge, its Undo and its Redo change the frame of every
// selected object of the shown window: each announces the change of the selection once,
// whatever the number of objects. The Info palette, hidden meanwhile as it is until asked
// for, shows where the objects are now once it is shown.
TEST_F(MIDivirizWindowTest, WorkOnManySelectedObjectsAnnouncesTheSelectionOnce) {
  MIDivirizDocument* doc = fController.newDocumentAtPath(fFolder.File("Song"), 0, false);
  ASSERT_NE(doc, nullptr);
  std::vector<MIObject*> groups;
  for (int i = 0; i < 40; ++i)
    groups.push_back(AddGroup(doc, (1 + (i % 8)) * 44100, static_cast<MIVPos>(100 + (i / 8) * 150)));
  MIDivirizWindow binding(doc);
  MITimelineWindow* window = binding.makeWindow();
  ASSERT_NE(window, nullptr);
  window->show();
  QCoreApplication::processEvents();
  MIMainViewController* controller = binding.controller();
  MITopLevelContainerRep* view = window->topLevelContainerView();

  MIUserDefaults defaults(QString::fromStdString(fFolder.File("defaults.conf")));
  MIActionRegistry actions;
  MIPaletteController palettes(defaults, &actions, [] { return true; });
  MINotificationHub hub(MINotificationCenter::Default());
  MIInspectorHost host;
  host.selection = [controller] { return controller->selection(); };
  host.documentModel = [doc]() -> const MIDocumentModel* { return doc->model(); };
  host.currentDocumentHasContent = [] { return true; };
  MIInspectorController* info = palettes.addPalette<MIInspectorController>(host, &hub);
  info->show(false);
  info->hide();

  controller->selectAll();
  ASSERT_EQ(controller->selection()->count(), static_cast<long>(groups.size()));
  int posts = 0;
  const uint64_t observer = MINotificationCenter::Default().addObserver(
      ZOVSelectionChangedNotification, [&posts](const std::string&, const void*) { ++posts; });
  MIObjectRep* first = view->representationOf(groups.front());
  ASSERT_NE(first, nullptr);
  const struct {
    const char* step;
    std::function<void()> run;
  } steps[] = {
      {"Zoom In", [view] { view->hZoomIn(); }},
      {"Zoom Out", [view] { view->hZoomOut(); }},
      {"Taller Tracks", [view] { view->vZoomIn(); }},
      {"Shorter Tracks", [view] { view->vZoomOut(); }},
      {"nudge", [controller] { controller->nudgeSelection(kMIRightArrowKey, 0); }},
      {"Undo", [doc] { ASSERT_TRUE(doc->runner().undo()); }},
      {"Redo", [doc] { ASSERT_TRUE(doc->runner().redo()); }},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.step);
    const MIPixelRect before = first->getTLCFrame();
    posts = 0;
    step.run();
    QCoreApplication::processEvents();
    ASSERT_NE(first->getTLCFrame(), before) << "the step left the first object's frame as it was";
    EXPECT_EQ(posts, 1) << "announcements of the selection's change";
  }
  MINotificationCenter::Default().removeObserver(observer);

  // Moved ten frames right by the redone nudge: the palette shows it as soon as it shows.
  ASSERT_GT(MIAbsoluteStart(groups.front()), 44100);
  info->show(false);
  EXPECT_EQ(info->field("fNameField")->text(), QStringLiteral("%1 elements selected").arg(groups.size()));
  VostTime leftmost = MIAbsoluteStart(groups.front());
  for (MIObject* group : groups)
    leftmost = std::min(leftmost, MIAbsoluteStart(group));
  EXPECT_EQ(info->field("fAbsoluteSampleStartField")->text(), QString::number(leftmost));
  info->hide();
  controller->selection()->clear();
  window->setClosing(true);
  window->close();
}

// In a document that was played before (its left locator set), the stored play position is
// put back when the window is made, up to the document's very end; a value past the end or
// below zero leaves the document at its start. Closed at its end, a document opens there
// again.
TEST_F(MIDivirizWindowTest, TheStoredPlayPositionIsPutBackUpToTheDocumentsEnd) {
  MIDivirizDocument* doc = fController.newDocumentAtPath(fFolder.File("Song"), 0, false);
  ASSERT_NE(doc, nullptr);
  const VostTime end = doc->vostDocument()->GetDuration();
  ASSERT_GT(end, 0);
  MIEnginePlayer(doc->vostDocument()).setLeftLocator(0);
  const struct {
    double stored;
    VostTime expected;
  } rows[] = {
      {4800.0, 4800}, {4800.75, 4800}, {double(end), end}, {double(end) + 1, 0}, {-1.0, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.stored);
    doc->vostDocument()->Seek(0);
    doc->documentSettings().setReal(kMISettingPlayPos, row.stored);
    MIDivirizWindow binding(doc);
    MITimelineWindow* window = binding.makeWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(doc->playPosition(), row.expected);
    EXPECT_EQ(window->playBarPosition(), row.expected);
    window->setClosing(true);
    window->close();
  }

  doc->vostDocument()->Seek(end);
  ASSERT_EQ(doc->playPosition(), end);
  fController.closeDocumentNow();
  MIDivirizDocument* reopened = fController.openDocumentWithContentsOfFile(fFolder.File("Song.ZOK"), false);
  ASSERT_NE(reopened, nullptr);
  MIEnginePlayer(reopened->vostDocument()).setLeftLocator(0);
  reopened->makeWindowControllers();
  EXPECT_EQ(reopened->playPosition(), end);
  fController.closeDocumentNow();
}

TEST_F(MIDivirizWindowTest, TheWindowPutsBackAndWritesTheDocumentsSettings) {
  MIDivirizDocument* doc = fController.newDocumentAtPath(fFolder.File("Song"), 0, false);
  ASSERT_NE(doc, nullptr);
  MIDocumentSettings& settings = doc->documentSettings();
  settings.setInteger(kMISettingHZoomIndex, 50);
  settings.setInteger(kMISettingVZoomIndex, 99);  // outside the table
  settings.setReal(kMISettingPlayPos, 4800);
  // A document that was played before: its locators are set.
  MIEnginePlayer player(doc->vostDocument());
  player.setLeftLocator(0);
  player.setRightLocator(44100);

  MIDivirizWindow binding(doc);
  MITimelineWindow* window = binding.makeWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->topLevelContainerView()->representedObject(), doc->topLevelContainer());
  EXPECT_EQ(binding.controller()->hZoomIndex(), 50u);
  EXPECT_EQ(binding.controller()->vZoomIndex(), 2u);
  EXPECT_EQ(window->topLevelContainerView()->hZoomIndex(), 50u);
  EXPECT_EQ(window->playBarPosition(), 4800);
  EXPECT_EQ(window->windowTitle(), "Song[*]");

  ASSERT_TRUE(window->topLevelContainerView()->setHZoom(52));
  EXPECT_EQ(settings.integer(kMISettingHZoomIndex), 52);
  window->show();
  window->move(window->pos() + QPoint(10, 10));
  QCoreApplication::processEvents();
  EXPECT_TRUE(settings.rect(kMISettingWindowFrame).has_value());

  binding.controller()->setLocatorsFromSelection();
  EXPECT_TRUE(doc->isDocumentEdited());

  QSignalSpy closeRequests(doc, &MIDivirizDocument::windowCloseRequested);
  window->close();
  EXPECT_EQ(closeRequests.count(), 1);
  EXPECT_TRUE(window->isVisible());
  window->setClosing(true);
  window->close();
  EXPECT_FALSE(window->isVisible());
}

// A document whose locators were never set opens at 0 with its locators just inside the
// part of the timeline in view, whatever play position its settings hold.
TEST_F(MIDivirizWindowTest, ANewDocumentsLocatorsArePlacedInsideTheView) {
  MIDivirizDocument* doc = fController.newDocumentAtPath(fFolder.File("Song"), 0, false);
  ASSERT_NE(doc, nullptr);
  doc->documentSettings().setReal(kMISettingPlayPos, 4800);
  MIEnginePlayer player(doc->vostDocument());
  ASSERT_EQ(player.leftLocator(), -1);

  MIDivirizWindow binding(doc);
  MITimelineWindow* window = binding.makeWindow();
  ASSERT_NE(window, nullptr);
  const MITopLevelContainerRep* view = window->topLevelContainerView();
  const MIPixelRect visible = view->visiblePixelRect();
  // The view as the window lays it out, not a widget's size before any layout.
  EXPECT_GT(visible.width, 300.0);
  EXPECT_EQ(player.playPos(), 0);
  EXPECT_EQ(window->playBarPosition(), 0);
  EXPECT_EQ(player.leftLocator(), view->pixelToVostTime(visible.x + 5.0));
  EXPECT_EQ(player.rightLocator(), view->pixelToVostTime(visible.maxX() - 5.0));
  EXPECT_GT(player.leftLocator(), 0);
  EXPECT_GT(player.rightLocator(), player.leftLocator());
  window->setClosing(true);
  window->close();
}

// The performance switches of the preferences reach the view of the window made after them:
// bit 2 the shadows around objects, bit 4 the workspace colour alone as the background,
// bit 8 titles that follow scrolling; 14 is the factory setting.
TEST_F(MIDivirizWindowTest, ThePerformanceSwitchesOfThePreferencesReachTheView) {
  MIDivirizDocument* doc = fController.newDocumentAtPath(fFolder.File("Song"), 0, false);
  ASSERT_NE(doc, nullptr);
  MIPreferences& prefs = MIPreferences::sharedPrefs();
  const uint32_t saved = prefs.perfOptionsMask();
  const struct {
    uint32_t mask;
    bool shadows;
    bool uniformBackground;
    bool movingTitles;
  } rows[] = {
      {14, true, true, true}, {0, false, false, false}, {2, true, false, false},
      {4, false, true, false}, {8, false, false, true}, {16 | 1, false, false, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.mask);
    prefs.setPerfOptionsMask(row.mask);
    MIDivirizWindow binding(doc);
    MITimelineWindow* window = binding.makeWindow();
    const MITopLevelContainerRep* view = window->topLevelContainerView();
    EXPECT_EQ(view->shadowsAroundObjects(), row.shadows);
    EXPECT_EQ(view->preferences().uniformBackground, row.uniformBackground);
    EXPECT_EQ(view->movingTitles(), row.movingTitles);
    window->setClosing(true);
    window->close();
  }
  prefs.setPerfOptionsMask(saved);
}

// While the document plays, the play bar as drawn lags the player: snapping pulls toward the
// player's own position, read when the drag asks.
TEST_F(MIDivirizWindowTest, SnappingPullsTowardThePlayersPositionNotThePlayBarAsDrawn) {
  MIDivirizDocument* doc = fController.newDocumentAtPath(fFolder.File("Song"), 0, false);
  ASSERT_NE(doc, nullptr);
  MIDivirizWindow binding(doc);
  MITimelineWindow* window = binding.makeWindow();
  MITopLevelContainerRep* view = window->topLevelContainerView();
  MITimelinePreferences preferences = view->preferences();
  preferences.snapOptionsMask = kMISnapPositions;
  view->setPreferences(preferences);
  ASSERT_EQ(view->getCurrentPlayBarTime(), 0);
  const VostTime played = view->pixelToVostTime(200.0);
  binding.controller()->player().seek(played);
  ASSERT_EQ(view->getCurrentPlayBarTime(), 0);  // not drawn yet
  float distance = 0.0f;
  EXPECT_EQ(view->snapper().snapTime(view->pixelToVostTime(205.0), &distance, 0), played);
  EXPECT_NEAR(distance, 5.0f, 0.01f);
  EXPECT_EQ(view->snapper().snapTime(view->pixelToVostTime(100.0), &distance, 0), view->pixelToVostTime(100.0));
  window->setClosing(true);
  window->close();
}

// The grid's seconds are the document's: time-code seconds in a drop-frame document, where
// the 10-second grid is 300 video frames of 1/29.97 s, not 480,000 frames.
TEST_F(MIDivirizWindowTest, TheGridOfADropFrameDocumentCountsTimeCodeSeconds) {
  struct Case {
    const char* name;
    int videoFormat;
    double tenSeconds;
  };
  for (const Case& c : {Case{"Pal", 0, 480000.0}, Case{"Ntsc", 1, 48000.0 * 300 / 29.97}}) {
    SCOPED_TRACE(c.name);
    MIDivirizDocument* doc = fController.newDocumentAtPath(fFolder.File(c.name), c.videoFormat, false);
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(doc->vostDocument()->GetAudioFrameRate(), 48000);
    {
      MIDivirizWindow binding(doc);
      MITimelineWindow* window = binding.makeWindow();
      MITopLevelContainerRep* view = window->topLevelContainerView();
      MITimelinePreferences preferences = view->preferences();
      preferences.horizontalGridSpacing = 2;
      view->setPreferences(preferences);
      EXPECT_NEAR(view->baseGridTimeUnit(), c.tenSeconds, 0.01);
      ASSERT_TRUE(view->gridTimeUnit().has_value());
      EXPECT_NEAR(*view->gridTimeUnit(), c.tenSeconds, 0.01);
      window->setClosing(true);
      window->close();
    }
    fController.closeDocumentNow();
  }
}

// The window's view reaches the controller's selection through its host, and snaps against
// the document's records, rebuilt for the document as made.
TEST_F(MIDivirizWindowTest, TheViewSelectsThroughTheControllerAndSnapsAgainstTheDocumentsRecords) {
  MIDivirizDocument* doc = fController.newDocumentAtPath(fFolder.File("Song"), 0, false);
  ASSERT_NE(doc, nullptr);
  MIObject* tlc = doc->topLevelContainer();
  auto* ws = new TVostContainer("group", doc->vostDocument());
  ws->_SetPos(TVostWSObjPos{tlc->WSObject(), 0, 0, 100});
  ws->_SetLength(4 * 44100);
  auto group = VostObjCPtr<MIObject>::Adopt(new MIObject(ws));
  group->setDivirizDoc(doc);
  group->setVerticalPos(100);
  group->setHeight(100);
  tlc->addChild(group.get());

  MIDivirizWindow binding(doc);
  MITimelineWindow* window = binding.makeWindow();
  window->resize(900, 600);
  window->show();
  QCoreApplication::processEvents();
  MITopLevelContainerRep* view = window->topLevelContainerView();
  EXPECT_EQ(view->snapperDB(), &binding.snapperDB());
  ASSERT_EQ(binding.snapperDB().records().size(), 1u);
  MIObjectRep* rep = view->representationOf(group.get());
  ASSERT_NE(rep, nullptr);
  ASSERT_NE(view->host(), nullptr);
  EXPECT_EQ(view->host()->selection(), binding.controller()->selection());
  view->host()->addObjectToSelection(rep);
  EXPECT_EQ(binding.controller()->selection()->count(), 1);
  view->host()->clearSelection();
  EXPECT_EQ(binding.controller()->selection()->count(), 0);

  window->setClosing(true);
  window->close();
}

// Clicks on a group of a real document's window, as a person clicks: through the window's
// event routing, at the group's place on the screen. Its title cap selects it; its empty
// body starts a rubber band, which leaves nothing selected; so does empty space.
TEST_F(MIDivirizWindowTest, AClickOnAGroupsTitleInTheWindowSelectsIt) {
  MIDivirizDocument* doc = fController.newDocumentAtPath(fFolder.File("Song"), 0, false);
  ASSERT_NE(doc, nullptr);
  doc->makeWindowControllers();
  auto* window = dynamic_cast<MITimelineWindow*>(doc->window());
  ASSERT_NE(window, nullptr);
  window->resize(900, 600);
  QCoreApplication::processEvents();

  // Added once the window shows, as an import or a paste adds it: the view learns of it
  // through the document.
  MIObject* tlc = doc->topLevelContainer();
  auto* ws = new TVostContainer("group", doc->vostDocument());
  ws->_SetPos(TVostWSObjPos{tlc->WSObject(), 0, 0, 100});
  ws->_SetLength(4 * 44100);
  auto group = VostObjCPtr<MIObject>::Adopt(new MIObject(ws));
  group->setDivirizDoc(doc);
  group->setVerticalPos(100);
  group->setHeight(100);
  tlc->addChild(group.get());
  group->createAllRepresentations();
  MITopLevelContainerRep* view = window->topLevelContainerView();
  MIObjectRep* rep = view->representationOf(group.get());
  ASSERT_NE(rep, nullptr);
  const MIPixelRect frame = rep->getTLCFrame();
  view->scrollRectToVisible(frame);
  const auto click = [view](MIPixelPoint p) {
    const QPoint at = view->timelineToViewport(p).toPoint();
    ASSERT_TRUE(view->viewport()->rect().contains(at)) << at.x() << "," << at.y();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  };
  const MIWSSelection* selection = doc->windowController()->selection();

  click({frame.x + frame.width / 2, frame.maxY() - 5.0});
  ASSERT_EQ(selection->count(), 1);
  EXPECT_EQ(selection->objectAtIndex(0).object.get(), group.get());
  click({frame.x + frame.width / 2, frame.y + frame.height / 2});
  EXPECT_EQ(selection->count(), 0);
  click({frame.x + frame.width / 2, frame.maxY() - 5.0});
  ASSERT_EQ(selection->count(), 1);
  click({frame.maxX() + 50.0, frame.y + frame.height / 2});
  EXPECT_EQ(selection->count(), 0);

  // The document's tree holds the group from here: it goes with the document.
  group.reset();
  fController.closeDocumentNow();
}

// Objects added as the create commands add them (their kind's own height, placed by vertical
// position only), clicked in a real document window: on the title bar's cap, on the name row
// under it, and, for a text clip, whose body starts nothing of its own, on the body. Each
// click leaves the object alone in the selection.
TEST_F(MIDivirizWindowTest, AClickOnAnObjectsTitleOrATextClipsBodySelectsIt) {
  MIDivirizDocument* doc = fController.newDocumentAtPath(fFolder.File("Song"), 0, false);
  ASSERT_NE(doc, nullptr);
  doc->makeWindowControllers();
  auto* window = dynamic_cast<MITimelineWindow*>(doc->window());
  ASSERT_NE(window, nullptr);
  window->resize(900, 600);
  QCoreApplication::processEvents();
  MIObject* tlc = doc->topLevelContainer();
  MITopLevelContainerRep* view = window->topLevelContainerView();
  const MIWSSelection* selection = doc->windowController()->selection();

  struct Case {
    const char* kind;
    std::function<TVostWSObj*(const TVostWSObjPos&)> make;
    std::vector<int> zones;
  };
  const auto ofType = [doc](VostWSObjType type) {
    return [doc, type](const TVostWSObjPos& pos) -> TVostWSObj* {
      auto* ws = new KindWS(type, doc->vostDocument());
      ws->_SetPos(pos);
      ws->_SetLength(4 * 44100);
      return ws;
    };
  };
  const Case cases[] = {
      {"text clip",
       [doc](const TVostWSObjPos& pos) {
         return new TVostTextClip(VostStyledText{"Title", {}}, "text", doc->vostDocument(), pos);
       },
       {kMIZoneTitleBar, kMIZoneTitle, kMIZoneBodyWithoutEdges}},
      {"video clip", ofType(VostWSObjType::kVideoClip), {kMIZoneTitleBar, kMIZoneTitle}},
      {"group",
       [doc](const TVostWSObjPos& pos) -> TVostWSObj* {
         auto* ws = new TVostContainer("group", doc->vostDocument());
         ws->_SetPos(pos);
         ws->_SetLength(4 * 44100);
         return ws;
       },
       {kMIZoneTitleBar, kMIZoneTitle}},
  };
  MIVPos vpos = 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // One row each, so that no kind lies over another.
    vpos += 160;
    TVostWSObj* ws = c.make(TVostWSObjPos{tlc->WSObject(), 0, 44100, vpos});
    auto object = VostObjCPtr<MIObject>::Adopt(new MIObject(ws));
    object->setDivirizDoc(doc);
    tlc->addChild(object.get());
    object->setVerticalPos(vpos);
    object->createAllRepresentations();
    MIObjectRep* rep = view->representationOf(object.get());
    ASSERT_NE(rep, nullptr);
    view->scrollRectToVisible(rep->getTLCFrame());
    const MIPixelRect frame = rep->getTLCFrame();
    const auto click = [view](MIPixelPoint p) {
      const QPoint at = view->timelineToViewport(p).toPoint();
      ASSERT_TRUE(view->viewport()->rect().contains(at)) << at.x() << "," << at.y();
      QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    };
    for (int zone : c.zones) {
      SCOPED_TRACE("zone " + std::to_string(zone));
      const MIPixelRect r = rep->rectForZone(zone, {frame.x, frame.y});
      ASSERT_FALSE(r.isEmpty());
      click({r.x + r.width / 2, r.y + r.height / 2});
      ASSERT_EQ(selection->count(), 1);
      EXPECT_EQ(selection->objectAtIndex(0).object.get(), object.get());
      click({frame.maxX() + 50.0, frame.y + frame.height / 2});
      EXPECT_EQ(selection->count(), 0);
    }
  }
  // The document's tree holds the objects: they go with the document.
  fController.closeDocumentNow();
}

TEST_F(MIDivirizWindowTest, TheStartingPointMakesADocumentThatKeepsItsProperties) {
  MIDocumentControllerStartingPointHost host(&fController);
  Preferences preferences;
  ScriptedStart start(&host, &preferences);
  MIConnectStartingPoint(&start, &fController);
  start.documentRemoved(0);
  EXPECT_TRUE(start.panel()->isVisible());

  start.fPath = fFolder.File("Song");
  start.newDocClicked();
  ASSERT_TRUE(fController.hasDocument());
  EXPECT_FALSE(start.panel()->isVisible());
  MIDivirizDocument* doc = fController.document();
  EXPECT_EQ(doc->model()->tempo(), 75);
  EXPECT_FALSE(doc->isDocumentEdited());
  EXPECT_EQ(doc->topLevelContainer()->getHeight(), 1000);
  EXPECT_EQ(doc->vostDocument()->GetDuration(), 13'230'000);

  fController.closeDocumentNow();
  EXPECT_TRUE(start.panel()->isVisible());
  MIDivirizDocument* reopened = fController.openDocumentWithContentsOfFile(fFolder.File("Song.ZOK"), false);
  ASSERT_NE(reopened, nullptr);
  EXPECT_EQ(reopened->model()->tempo(), 75);
  EXPECT_EQ(reopened->model()->signatureNumerator(), 3);
  EXPECT_EQ(reopened->model()->signatureDenominator(), 8);
  EXPECT_TRUE(start.fAlerts.empty());
  fController.closeDocumentNow();
}

// Replacing a package asks once, whether its name was typed with the extension or without,
// and the new document takes the old one's place.
TEST_F(MIDivirizWindowTest, ReplacingAPackageFromTheStartingPointAsksOnce) {
  MIDocumentControllerStartingPointHost host(&fController);
  Preferences preferences;
  ScriptedStart start(&host, &preferences);
  MIConnectStartingPoint(&start, &fController);
  const std::string package = fFolder.File("Song.ZOK");
  for (const std::string& typed : {fFolder.File("Song"), package}) {
    SCOPED_TRACE(typed);
    fs::create_directories(package);
    std::ofstream(package + "/old") << "old";
    start.fReplaceQuestions.clear();
    fAlerts.fAlerts.clear();
    start.fPath = typed;
    start.newDocClicked();
    ASSERT_TRUE(fController.hasDocument());
    EXPECT_EQ(start.fReplaceQuestions, std::vector<std::string>{package});
    EXPECT_TRUE(fAlerts.Titles().empty());
    EXPECT_EQ(fController.document()->fileName(), package);
    EXPECT_FALSE(fs::exists(package + "/old"));
    EXPECT_FALSE(fs::exists(package + ".ZOK"));
    fController.closeDocumentNow();
  }
}

}  // namespace
