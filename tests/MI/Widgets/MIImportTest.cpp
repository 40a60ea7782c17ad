// Importing into a real document window: the import panel over real packages, the window's
// import road (refusals, plain files at once, packages through the panel, one undo), and
// files dropped on the timeline view with hand-built drag events.

#include <QComboBox>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QTableView>
#include <QTest>
#include <QUrl>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "MIDocumentTestSupport.h"
#include "Platform/Movie/MovieTestSupport.h"
#include "Source/MI/Dialogs/MIImportPanelController.h"
#include "Source/MI/Dialogs/MIImportPreview.h"
#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Palettes/MIMovieView.h"
#include "Source/MI/Shell/MIActionRegistry.h"
#include "Source/MI/Shell/MIDivirizDocument.h"
#include "Source/MI/Shell/MIMenuActions.h"
#include "Source/MI/Timeline/MIMainViewController.h"
#include "Source/MI/Timeline/MIMouseTracker.h"
#include "Source/MI/Timeline/MIObjectRep.h"
#include "Source/MI/Timeline/MITimelineHost.h"
#include "Source/MI/Timeline/MITimelineWindow.h"
#include "Source/MI/Timeline/MITopLevelContainerRep.h"
#include "Source/Vost/TVostContainer.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostMediaEngine.h"
#include "Source/Vost/_ME/MEAudioMonitoring.h"
#include "support/NoiseWave.h"

using namespace mi_test;

namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// Missing parent folders are made first, so writing one file into a package is enough to create
// the package. The stream is a temporary, closed at the end of the statement, so the bytes are on
// disk before the caller goes on.
void Write(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Replaces the selection. It works on the selection model directly, so the view's own selection
// mode does not limit it, and the Rows flag takes in all columns, which selectedRows() needs to
// count a row.
void SelectRows(QTableView* table, const std::vector<int>& rows) {
  table->clearSelection();
  for (int row : rows)
    table->selectionModel()->select(table->model()->index(row, 0),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// Names come in child order, which depends on where an import placed its clips; a test that does
// not care about the order sorts them.
Strings Names(const MIObject* parent) {
  Strings names;
  for (const auto& child : parent->getChildren())
    names.push_back(child->WSObject()->GetName());
  return names;
}

// Gives each test a new document named Song in a real window. The import panel, by contrast, is
// one shared object that outlives the test, so whatever a test leaves open on it has to be closed
// in TearDown.
class MIImportTest : public DocumentTest {
protected:
  void SetUp() override {
    TVostMediaEngine::RegisterMediaFileHandlers();
    fDoc = fController.newDocumentAtPath(fFolder.File("Song"), 0, true);
    ASSERT_NE(fDoc, nullptr);
    // A fatal failure in SetUp keeps the test body from running, so the tests use these pointers
    // without checking them again.
    fWindow = fDoc->windowController()->timelineWindow();
    ASSERT_NE(fWindow, nullptr);
    // The size is fixed so that the point given by Inside() lies within the viewport, and the
    // events are run so that the layout has settled before the view is used.
    fWindow->resize(900, 600);
    QCoreApplication::processEvents();
    fView = fWindow->topLevelContainerView();
    // Even with no delay the drop tests wait for the import with qWaitFor instead of expecting it
    // on return from the drop. The folder test sets a longer delay to look at the time in between.
    fView->setDropImportDelay(0);
    fTop = fDoc->topLevelContainer();
  }
  void TearDown() override {
    // A test that stopped early may leave the sheet open on this document's window. It is
    // cancelled before the document closes, so its callback still finds the document there.
    MIImportPanelController* panel = MIImportPanelController::sharedImportPanelController();
    if (panel->isVisible())
      panel->cancel();
    fController.closeDocumentNow();
  }

  // The check is an EXPECT because gtest's ASSERT macros return without a value and so cannot be
  // used in a function that returns one.
  std::string Wave(const std::string& name) {
    const std::string path = fFolder.File(name);
    fs::create_directories(fs::path(path).parent_path());
    EXPECT_TRUE(WriteNoiseWaveFile(path, 4800, 3));
    return path;
  }
  // A package with a sound, a movie and the files the panel never offers.
  std::string OtherPackage(const std::string& name) {
    const std::string package = fFolder.File(name);
    fs::create_directories(package);
    // Of the five files written here this is the one the panel lists, so row 0 of this package is
    // take.wav in the tests that use it.
    EXPECT_TRUE(WriteNoiseWaveFile(package + "/take.wav", 4800, 5));
    Write(package + "/Settings.plist", "<plist/>");
    Write(package + "/project.zov", "archive");
    Write(package + "/chunk.mtga", "audio");
    Write(package + "/old.mov", "UNUSED");
    return package;
  }

  // The drag events a file manager sends, at a point of the viewport.
  bool Enter(const Strings& paths, QPointF at) {
    // The URLs live in the fData member because the events hold a mere pointer to it. Move and
    // Drop send the same data again, so an Enter has to come before them.
    SetUrls(paths);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &fData, Qt::LeftButton, Qt::NoModifier);
    // The event goes to the viewport, where a scroll area receives its drags. sendEvent returns
    // after the handlers have run, so the answer can be read from the event straight away.
    QCoreApplication::sendEvent(fView->viewport(), &enter);
    // A drag the view follows without offering to take it is accepted with no action.
    return enter.isAccepted() && enter.dropAction() != Qt::IgnoreAction;
  }
  void Leave() {
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(fView->viewport(), &leave);
  }
  // Unlike Enter, this looks at acceptance alone: for files that cannot be imported the view
  // leaves the move unaccepted.
  bool Move(QPointF at) {
    QDragMoveEvent move(at.toPoint(), Qt::CopyAction, &fData, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(fView->viewport(), &move);
    return move.isAccepted();
  }
  // The result tells whether the view took the drop, not that anything was imported. The import
  // may run later, wait for the panel or end in an alert.
  bool Drop(QPointF at) {
    QDropEvent drop(at, Qt::CopyAction, &fData, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(fView->viewport(), &drop);
    return drop.isAccepted();
  }
  // The paths need not exist: a test can offer a missing file just to see it refused.
  void SetUrls(const Strings& paths) {
    QList<QUrl> urls;
    for (const std::string& path : paths)
      urls << QUrl::fromLocalFile(QString::fromStdString(path));
    fData.setUrls(urls);
  }
  QPointF Inside() const { return {300, 300}; }

  // These pointers are borrowed from the controller and its document in SetUp. Nothing here
  // deletes them, and they must not be used once closeDocumentNow has run.
  MIDivirizDocument* fDoc = nullptr;
  MITimelineWindow* fWindow = nullptr;
  MITopLevelContainerRep* fView = nullptr;
  MIObject* fTop = nullptr;
  QMimeData fData;
};

// ---- the import panel

TEST_F(MIImportTest, ThePanelKeepsTheSelectionsOfEveryPackageAndReturnsThemInOrder) {
  // The three packages cover both package extensions, which the popup leaves off, and a package
  // whose one file is hidden and gives an empty table.
  const std::string one = fFolder.File("One.ZOK");
  const std::string two = fFolder.File("Two.diviriz");
  const std::string empty = fFolder.File("Empty.ZOK");
  for (const char* name : {"a.wav", "b.wav", "c.wav"})
    Write(one + "/" + name, "x");
  Write(two + "/d.wav", "x");
  Write(empty + "/.DS_Store", "x");
  MIImportPanelController* panel = MIImportPanelController::sharedImportPanelController();
  EXPECT_EQ(panel->prompt(), "Select the media files to import :");
  EXPECT_FALSE(panel->allowsMultipleSelection());
  // With no sheet open there is no list at all, which is different from an open sheet with nothing
  // chosen.
  EXPECT_EQ(panel->fileNames(), std::nullopt);
  panel->setAllowsMultipleSelection(true);
  std::optional<int> code;
  Strings returned;
  // The chosen names have to be read inside the callback: they are still there when it runs, but
  // fileNames() is back to nullopt once import() has returned.
  panel->beginSheetForDocuments({one, two, empty}, fWindow, [&](MIImportPanelController* p, int c) {
    code = c;
    returned = p->fileNames().value_or(Strings{});
  });
  // beginSheetForDocuments returns while the sheet is still up, and the test then works the panel
  // by calls.
  ASSERT_TRUE(panel->isVisible());
  EXPECT_EQ(panel->windowModality(), Qt::WindowModal);
  ASSERT_EQ(panel->documentPopup()->count(), 3);
  EXPECT_EQ(panel->documentPopup()->itemText(0), "One");
  EXPECT_EQ(panel->documentPopup()->itemText(1), "Two");
  EXPECT_EQ(panel->tableView()->model()->rowCount(), 3);

  // Rows 0 and 2 are a.wav and c.wav. Going to the other packages and back must bring both rows
  // back, although the table was filled with other files in between.
  SelectRows(panel->tableView(), {0, 2});
  panel->select(1);
  EXPECT_EQ(panel->tableView()->model()->rowCount(), 1);
  SelectRows(panel->tableView(), {0});
  panel->select(2);
  EXPECT_EQ(panel->tableView()->model()->rowCount(), 0);
  panel->select(0);
  EXPECT_EQ(panel->tableView()->selectionModel()->selectedRows().size(), 2);
  // The list covers all the packages, not just the one shown, in the order they were passed and
  // then in row order. The empty package adds nothing.
  EXPECT_EQ(panel->fileNames(), (Strings{one + "/a.wav", one + "/c.wav", two + "/d.wav"}));

  panel->import();
  // The callback gets 1 for an import and 0 for a cancel.
  EXPECT_EQ(code, 1);
  EXPECT_EQ(returned, (Strings{one + "/a.wav", one + "/c.wav", two + "/d.wav"}));
  EXPECT_FALSE(panel->isVisible());
  EXPECT_EQ(panel->fileNames(), std::nullopt);
}

// From the keyboard: Tab and Shift+Tab leave the file table for the other controls and keep
// the files chosen, instead of walking the table's cells and choosing the one reached.
TEST_F(MIImportTest, TabLeavesTheFileTableWithItsSelection) {
  const std::string package = fFolder.File("Keys.ZOK");
  for (const char* name : {"a.wav", "b.wav", "c.wav"})
    Write(package + "/" + name, "x");
  MIImportPanelController* panel = MIImportPanelController::sharedImportPanelController();
  panel->setAllowsMultipleSelection(true);
  panel->beginSheetForDocuments({package}, fWindow, [](MIImportPanelController*, int) {});
  // Qt delivers Shift+Tab as Key_Backtab with the Shift modifier, so both have to be sent. The two
  // rows are not neighbours, so a step to another cell would show as a changed list.
  for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab}) {
    SelectRows(panel->tableView(), {0, 2});
    QTest::keyClick(panel->tableView(), key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
    EXPECT_EQ(panel->fileNames(), (Strings{package + "/a.wav", package + "/c.wav"})) << "key " << key;
  }
  panel->cancel();
}

TEST_F(MIImportTest, OneSelectedMovieLoopsInThePreviewAndASecondSelectionRemovesIt) {
  const std::string package = fFolder.File("Movies.ZOK");
  fs::create_directories(package);
  ASSERT_TRUE(WriteColourMovie(package + "/a.mov", 5, 32, 24, 10, 1));
  ASSERT_TRUE(WriteColourMovie(package + "/b.mov", 5, 32, 24, 10, 1));
  MIImportPanelController* panel = MIImportPanelController::sharedImportPanelController();
  panel->setAllowsMultipleSelection(true);
  std::optional<int> code;
  panel->beginSheetForDocuments({package}, fWindow, [&](MIImportPanelController*, int c) { code = c; });
  SelectRows(panel->tableView(), {0});
  // The view exists just while one file is selected. The second selection below takes it away, so
  // this pointer is not used after that.
  MIMovieView* preview = panel->movieView();
  ASSERT_NE(preview, nullptr);
  ASSERT_NE(panel->preview(), nullptr);
  EXPECT_EQ(preview->parentWidget(), panel->movieSuperview());
  EXPECT_EQ(preview->geometry(), QRect(20, 20, 186, 138));
  // Decoded on the preview's own thread, the pictures arrive while the GUI thread runs on.
  EXPECT_TRUE(QTest::qWaitFor([&] { return preview->hasPicture(); }, 10000));
  // Half a second of movie, played in real time, starts again.
  EXPECT_TRUE(QTest::qWaitFor([&] { return panel->preview()->loops() >= 1; }, 10000));
  EXPECT_TRUE(panel->preview()->hasPictures());

  // Two rows leave no single file to show, so the preview and its view both go while the panel
  // itself stays open.
  SelectRows(panel->tableView(), {0, 1});
  EXPECT_EQ(panel->movieView(), nullptr);
  EXPECT_EQ(panel->preview(), nullptr);
  panel->cancel();
  EXPECT_EQ(code, 0);
}

// The preview is heard: a movie's sound and a sound file's go to the engine's output while
// they are selected, the sound file with a black picture; nothing is left playing after.
TEST_F(MIImportTest, ThePreviewPlaysTheSoundOfAMovieAndOfASoundFile) {
  // The output format is shared by the whole engine, so it is set before the preview opens its
  // sound and cleared again at the end of the test.
  TVostMediaEngine::SetOutputDeviceInfo({48000, 2, 512, "Null"});
  const std::string package = fFolder.File("Sounds.ZOK");
  fs::create_directories(package);
  // The names start with a and b so that the sound file is row 0 and the movie row 1, as the cases
  // below expect.
  ASSERT_TRUE(WriteNoiseWaveFile(package + "/a take.wav", 48000, 7));
  // Needs ffmpeg on the path: it makes one second of blue picture with a 440 Hz tone. The file
  // name holds a space, hence the quotes around the path, and input is shut off so that the tool
  // cannot wait on the terminal.
  ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -y -f lavfi -i color=c=blue:size=32x24:rate=25 -f lavfi "
                         "-i sine=frequency=440:sample_rate=48000 -t 1 -c:v png -c:a pcm_s16le '" +
                         package + "/b tone.mov' </dev/null >/dev/null 2>&1").c_str()),
            0);
  // The count before is also the index the preview's monitor gets when it is appended: with 0
  // monitors before, there is 1 after and it sits at index 0.
  const long monitorsBefore = TVostMediaEngine::AudioMonitorArrayCountItems();
  MIImportPanelController* panel = MIImportPanelController::sharedImportPanelController();
  panel->beginSheetForDocuments({package}, fWindow, [](MIImportPanelController*, int) {});
  struct Case {
    int row;
    bool pictures;
  };
  for (const Case& c : {Case{0, false}, Case{1, true}}) {
    SCOPED_TRACE(c.row);
    SelectRows(panel->tableView(), {c.row});
    const MIImportPreview* preview = panel->preview();
    ASSERT_NE(preview, nullptr);
    // Opening happens in the background, so sound and pictures are asked about only once it is
    // done.
    ASSERT_TRUE(QTest::qWaitFor([&] { return preview->isOpen(); }, 10000));
    EXPECT_TRUE(preview->hasSound());
    EXPECT_EQ(preview->hasPictures(), c.pictures);
    // This holds for the second case too, so choosing the movie must have taken away the sound
    // file's monitor and not just added another.
    ASSERT_EQ(TVostMediaEngine::AudioMonitorArrayCountItems(), monitorsBefore + 1);
    EXPECT_EQ(TVostMediaEngine::GetAudioMonitor(monitorsBefore), preview->monitor());
    // A tenth of a second ahead of what is shown, and more as it plays.
    EXPECT_TRUE(QTest::qWaitFor([&] { return preview->soundFramesWritten() > 9600; }, 10000));
    // At 48000 frames a second, 9600 frames are a fifth of a second, twice the lead that is
    // written ahead, so the count is reached only when playback really moves on.
    EXPECT_GE(preview->monitor()->GetWritePosition(), 9600u);
    if (c.pictures)
      EXPECT_TRUE(QTest::qWaitFor([&] { return panel->movieView()->hasPicture(); }, 10000));
    else
      EXPECT_FALSE(panel->movieView()->hasPicture());
  }
  // Cancelling with a row still selected has to end the preview and take its monitor off the
  // engine's list, which is back to its earlier length below.
  panel->cancel();
  EXPECT_EQ(panel->preview(), nullptr);
  EXPECT_EQ(TVostMediaEngine::AudioMonitorArrayCountItems(), monitorsBefore);
  TVostMediaEngine::SetOutputDeviceInfo({});
}

// ---- the window's import road

TEST_F(MIImportTest, PlainFilesAreImportedAtOnceAndOneUndoRemovesThemAll) {
  // Counts are taken relative to this number, so the test does not depend on what a new document
  // already holds.
  const size_t before = fTop->getChildren().size();
  MIMainViewController* controller = fDoc->windowController();
  // The method is called as if the open panel had just closed with these files. With no package
  // among them the clips are there on return, and the single undo below shows that both came from
  // one command.
  controller->openPanelDidEnd({Wave("one.wav"), Wave("two.wav")});
  ASSERT_EQ(fTop->getChildren().size(), before + 2);
  EXPECT_TRUE(fDoc->undo());
  EXPECT_EQ(fTop->getChildren().size(), before);
  // A cancelled open panel imports nothing.
  controller->openPanelDidEnd({});
  EXPECT_EQ(fTop->getChildren().size(), before);
}

TEST_F(MIImportTest, ASoundWithAnUnusableMovieShowsOneNameAndImportsNothing) {
  const size_t before = fTop->getChildren().size();
  Write(fFolder.File("broken.mov"), "not a movie at all");
  // The good sound comes first, so the refusal must hold it back as well: one bad file stops the
  // whole choice, with a single alert that names the bad one.
  fDoc->windowController()->openPanelDidEnd({Wave("tone.wav"), fFolder.File("broken.mov")});
  ASSERT_EQ(fAlerts.fAlerts.size(), 1u);
  EXPECT_EQ(fAlerts.fAlerts[0].title, "Unable to open file \"broken.mov\".");
  EXPECT_EQ(fAlerts.fAlerts[0].message, "Unsupported file format.");
  EXPECT_EQ(fTop->getChildren().size(), before);

  // Where the file lies is checked before what it is: the alert speaks of the document and not of
  // an unsupported format.
  fDoc->windowController()->openPanelDidEnd({Wave("tone2.wav"), fDoc->fileName() + "/Settings.plist"});
  ASSERT_EQ(fAlerts.fAlerts.size(), 2u);
  EXPECT_EQ(fAlerts.fAlerts[1].title, "Unable to open file \"Settings.plist\".");
  EXPECT_EQ(fAlerts.fAlerts[1].message, "The file lies inside the document \"Song\", which cannot import its own files.");
  EXPECT_EQ(fTop->getChildren().size(), before);
}

TEST_F(MIImportTest, APackageGoesThroughThePanelAndItsTickedFilesFollowThePlainOnes) {
  const std::string package = OtherPackage("Other.ZOK");
  const size_t before = fTop->getChildren().size();
  MIImportPanelController* panel = MIImportPanelController::sharedImportPanelController();
  // One package in the choice is enough to make everything wait: the child count below is
  // unchanged while the panel is up, so the plain sound is held back too.
  fDoc->windowController()->openPanelDidEnd({Wave("plain.wav"), package});
  ASSERT_TRUE(panel->isVisible());
  EXPECT_TRUE(panel->allowsMultipleSelection());
  // The package's own files, its chunks and its unused movie are not offered.
  ASSERT_EQ(panel->tableView()->model()->rowCount(), 1);
  EXPECT_EQ(panel->tableView()->model()->index(0, 1).data().toString(), "take.wav");
  EXPECT_EQ(fTop->getChildren().size(), before);
  SelectRows(panel->tableView(), {0});
  panel->import();
  // One command for both (stacked by the stacking preference).
  Strings names = Names(fTop);
  // Sorted because the stacking preference decides which clip comes first. Comparing the full list
  // also shows that nothing else was brought in from the package.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (Strings{"plain.wav", "take.wav"}));
  EXPECT_TRUE(fDoc->undo());
  EXPECT_EQ(fTop->getChildren().size(), before);
  // The redo brings both clips back, which is why the count after the cancelled second round is
  // before + 2.
  EXPECT_TRUE(fDoc->redo());

  // Cancel imports nothing, not even the plain file.
  fDoc->windowController()->openPanelDidEnd({Wave("plain2.wav"), package});
  ASSERT_TRUE(panel->isVisible());
  panel->cancel();
  EXPECT_EQ(fTop->getChildren().size(), before + 2);
}

// ---- drops on the timeline

TEST_F(MIImportTest, AFolderDropImportsItsDeepSoundBelowTheDropPointAfterTheDelay) {
  const std::string drop = fFolder.File("drop");
  Wave("drop/one/two/three/deep.wav");
  Write(drop + "/notes.qqz", "text");
  // The link leads from inside the folder back to its top, so a search that followed it without a
  // check would never end or would find deep.wav again and again.
  fs::create_directory_symlink(drop, drop + "/one/cycle");
  const size_t before = fTop->getChildren().size();
  // The delay opens a gap between the drop and the import in which the state in between can be
  // checked.
  fView->setDropImportDelay(200);

  // Only unsupported files: refused, though followed until it leaves.
  EXPECT_FALSE(Enter({drop + "/notes.qqz", fFolder.File("missing.wav")}, Inside()));
  // The answer is 0 for a drag the view will not take and 1 for one it will. The tracker runs in
  // both cases and ends when the drag leaves.
  EXPECT_EQ(fView->lastDraggingAnswer(), 0);
  EXPECT_NE(fView->mouseTracker(), nullptr);
  EXPECT_FALSE(Move(Inside()));
  Leave();
  EXPECT_EQ(fView->mouseTracker(), nullptr);

  // One usable entry is enough: the unsupported notes file does not spoil the drag, because the
  // folder beside it holds a sound.
  ASSERT_TRUE(Enter({drop + "/notes.qqz", drop}, Inside()));
  EXPECT_EQ(fView->lastDraggingAnswer(), 1);
  EXPECT_NE(fView->mouseTracker(), nullptr);
  EXPECT_TRUE(Move(Inside()));
  ASSERT_TRUE(Drop(Inside()));
  EXPECT_EQ(fView->mouseTracker(), nullptr);
  // Drops stay off from the drop until its import has run, so that a second one cannot start
  // meanwhile. Running the events below does not cut the delay short.
  EXPECT_FALSE(fView->dropEnabled());
  QCoreApplication::processEvents();
  EXPECT_EQ(fTop->getChildren().size(), before);
  // A second drag before the import has run is refused.
  EXPECT_FALSE(Enter({drop}, Inside()));

  ASSERT_TRUE(QTest::qWaitFor([&] { return fTop->getChildren().size() == before + 1; }, 3000));
  EXPECT_TRUE(fView->dropEnabled());
  const MIObject* clip = fTop->getChildren().back().get();
  EXPECT_EQ(clip->WSObject()->GetName(), std::string("deep.wav"));
  // The clip hangs from the pointer, and its position is its lower edge, so the new clip's height
  // of 55 is taken off y before the point is converted to time and vertical position.
  const MIPixelPoint at = fView->viewportToTimeline(Inside());
  const MIPoint expected = fView->pixelPointToMIPoint({at.x, at.y - 55});
  EXPECT_EQ(clip->getHorizontalPos(), expected.time);
  EXPECT_EQ(clip->getVerticalPos(), expected.vpos);
  EXPECT_TRUE(fDoc->undo());
  EXPECT_EQ(fTop->getChildren().size(), before);
}

TEST_F(MIImportTest, ADroppedFilesTopEdgeLandsAtThePointerAtEveryVerticalZoom) {
  const std::string wave = Wave("zoomed.wav");
  fView->setDropImportDelay(0);
  // The lowest and the highest vertical zoom index, where an offset taken in pixels would be
  // furthest from the clip's height.
  for (const uint32_t zoom : {0u, kMINbVZoomIndices - 1}) {
    ASSERT_TRUE(fView->setVZoom(zoom)) << zoom;
    QCoreApplication::processEvents();
    const size_t before = fTop->getChildren().size();
    ASSERT_TRUE(Enter({wave}, Inside())) << zoom;
    ASSERT_TRUE(Drop(Inside())) << zoom;
    ASSERT_TRUE(QTest::qWaitFor([&] { return fTop->getChildren().size() == before + 1; }, 3000)) << zoom;
    MIObject* clip = fTop->getChildren().back().get();
    // Here the 55 is taken off after the conversion, because it is a height in document units and
    // covers a different number of pixels at each zoom. Position plus height then has to give the
    // pointer's own place, for example 400 - 55 + 55 = 400.
    const MIPoint pointer = fView->pixelPointToMIPoint(fView->viewportToTimeline(Inside()));
    EXPECT_EQ(clip->getHorizontalPos(), pointer.time) << zoom;
    EXPECT_EQ(clip->getVerticalPos(), pointer.vpos - 55) << zoom;
    EXPECT_EQ(clip->getVerticalPos() + clip->getHeight(), pointer.vpos) << zoom;
  }
}

TEST_F(MIImportTest, APackageDropWaitsForThePanelAndCancellingGivesDropsBack) {
  // The ending is in small letters here, and the package must still go to the panel.
  const std::string package = OtherPackage("x.zok");
  const size_t before = fTop->getChildren().size();
  MIImportPanelController* panel = MIImportPanelController::sharedImportPanelController();
  ASSERT_TRUE(Enter({package}, Inside()));
  ASSERT_TRUE(Drop(Inside()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return panel->isVisible(); }, 3000));
  // The drop is not finished while the panel is up, so drops stay off and a second drag is
  // refused. Both ways out, the cancel here and the import further down, have to turn them on
  // again.
  EXPECT_FALSE(fView->dropEnabled());
  EXPECT_FALSE(Enter({Wave("later.wav")}, Inside()));
  panel->cancel();
  EXPECT_TRUE(fView->dropEnabled());
  EXPECT_EQ(fTop->getChildren().size(), before);

  ASSERT_TRUE(Enter({package}, Inside()));
  ASSERT_TRUE(Drop(Inside()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return panel->isVisible(); }, 3000));
  SelectRows(panel->tableView(), {0});
  panel->import();
  EXPECT_TRUE(fView->dropEnabled());
  EXPECT_EQ(Names(fTop).back(), "take.wav");
}

TEST_F(MIImportTest, ADropOfTheOpenDocumentIsRefusedAndDropsStayOn) {
  const size_t before = fTop->getChildren().size();
  // The drag is taken, since the view offers to accept a package. The refusal comes with the drop,
  // and its alert is already there when Drop returns.
  ASSERT_TRUE(Enter({fDoc->fileName()}, Inside()));
  ASSERT_TRUE(Drop(Inside()));
  ASSERT_EQ(fAlerts.fAlerts.size(), 1u);
  EXPECT_EQ(fAlerts.fAlerts[0].message, "The document is already open.");
  EXPECT_TRUE(fView->dropEnabled());
  // Gives an import that was wrongly put off the time to run, so that the unchanged count means
  // something.
  QTest::qWait(10);
  EXPECT_EQ(fTop->getChildren().size(), before);
}

// File > Add Media Files... is an import road too: a choice naming the package or a file in
// it (its master movie changes at every save) is refused whole, as the import refuses it.
TEST_F(MIImportTest, AddMediaFilesRefusesTheOpenPackagesFilesAndImportsOthers) {
  // The actions are built on the registry, so it is declared first and destroyed last.
  MIActionRegistry registry;
  MIMenuActions actions(registry);
  Strings chosen;
  actions.hooks().currentDocument = [this] { return fDoc; };
  actions.hooks().mainViewController = [this] { return fDoc->windowController(); };
  Strings offered;
  // Stands in for the file dialog: it notes the extensions it is given and returns whatever the
  // test last put in chosen, which is captured by reference and can change between calls.
  actions.hooks().chooseMediaFiles = [&chosen, &offered](const Strings& extensions) {
    offered = extensions;
    return chosen;
  };
  QAction* item = actions.item(QStringLiteral("createAudioClip:"));
  ASSERT_NE(item, nullptr);
  const size_t before = fTop->getChildren().size();
  // The panel's filter names each kind of file once, however many handlers read it and
  // whatever type codes they list beside it ("wav " by "wav"): the filter takes any case,
  // and a pattern ends at a space.
  actions.perform(item);
  for (const char* kind : {"wav", "aif", "aiff", "sd2", "txt"})
    EXPECT_NE(std::find(offered.begin(), offered.end(), kind), offered.end()) << "*." << kind << " is not offered";
  std::map<std::string, int> patterns;
  for (const std::string& extension : offered) {
    EXPECT_EQ(extension.find(' '), std::string::npos) << "\"" << extension << "\" is no extension";
    const QString pattern = QString::fromStdString(extension).trimmed().toLower();
    // Each pattern is counted after trimming and lowering its case, so "wav" and "WAV" would meet
    // in one entry and the second would give 2.
    EXPECT_EQ(++patterns[pattern.toStdString()], 1) << "*." << pattern.toStdString() << " is offered twice";
  }
  const std::string inside = fDoc->fileName() + "/Master.mov";
  const std::string kInside = "The file lies inside the document \"Song\", which cannot import its own files.";
  // The first choice puts a good sound ahead of the bad file, and neither may be imported. The
  // third leaves the package through \"..\" and comes back, and must still count as inside it.
  const struct {
    Strings paths;
    std::string title;
    std::string message;
  } refusals[] = {
      {{Wave("first.wav"), inside}, "Unable to open file \"Master.mov\".", kInside},
      {{fDoc->fileName()}, "Unable to open file \"Song\".", "The document is already open."},
      {{fDoc->fileName() + "/../Song.ZOK/WorkingMaster.mov"}, "Unable to open file \"WorkingMaster.mov\".", kInside},
  };
  for (const auto& refusal : refusals) {
    SCOPED_TRACE(refusal.paths.back());
    chosen = refusal.paths;
    // Alerts pile up over the loop, so the test looks for one more than before this choice and
    // reads the last.
    const size_t alerts = fAlerts.fAlerts.size();
    actions.perform(item);
    ASSERT_EQ(fAlerts.fAlerts.size(), alerts + 1);
    EXPECT_EQ(fAlerts.fAlerts.back().title, refusal.title);
    EXPECT_EQ(fAlerts.fAlerts.back().message, refusal.message);
    EXPECT_EQ(fTop->getChildren().size(), before);
  }
  // A refusal leaves nothing behind that blocks the next choice: the same action now imports a
  // file from outside.
  chosen = {Wave("second.wav")};
  actions.perform(item);
  EXPECT_EQ(fTop->getChildren().size(), before + 1);
}

// A drop over a clip inside a container goes into the container, in its coordinates, even
// when no drag update came between the entry and the drop.
TEST_F(MIImportTest, ADropBeforeAnyMoveGoesIntoTheContainerUnderTheClip) {
  // The group is put together by hand: it needs its place and length, then the document, then its
  // parent, before its representations are made and can be looked up below.
  auto* ws = new TVostContainer("group", fDoc->vostDocument());
  ws->_SetPos(TVostWSObjPos{fTop->WSObject(), 0, 0, 100});
  ws->_SetLength(40 * 44100);
  auto group = VostObjCPtr<MIObject>::Adopt(new MIObject(ws));
  group->setDivirizDoc(fDoc);
  group->setVerticalPos(100);
  group->setHeight(300);
  fTop->addChild(group.get());
  group->createAllRepresentations();
  QCoreApplication::processEvents();
  MIObjectRep* groupRep = fView->representationOf(group.get());
  ASSERT_NE(groupRep, nullptr);
  const MIPixelRect frame = groupRep->getTLCFrame();
  // Half way up a group 300 high, a clip of 55 hanging from the pointer still fits inside.
  const QPointF at = fView->timelineToViewport({frame.x + 40, frame.y + frame.height / 2});

  const std::string wave = Wave("inside.wav");
  ASSERT_TRUE(Enter({wave}, at));
  ASSERT_NE(fView->mouseTracker(), nullptr);
  // No move has been sent, so the destination must already have been worked out from the point of
  // the entry.
  EXPECT_EQ(fView->mouseTracker()->destination(), static_cast<MIRepPort*>(groupRep));
  ASSERT_TRUE(Drop(at));
  ASSERT_TRUE(QTest::qWaitFor([&] { return group->getChildren().size() == 1; }, 3000));
  const MIObject* clip = group->getChildren().front().get();
  const MIPixelPoint p = fView->viewportToTimeline(at);
  // The same 55 below the pointer as for a drop on the top level, but the result is then converted
  // to the group's coordinates, because a child's position is relative to its container.
  const MIPoint expected = group->convertPointFromTLCCoords(fView->pixelPointToMIPoint({p.x, p.y - 55}));
  EXPECT_EQ(clip->getHorizontalPos(), expected.time);
  EXPECT_EQ(clip->getVerticalPos(), expected.vpos);

  // Over the new clip the destination is still its container.
  QCoreApplication::processEvents();
  const MIPixelRect clipFrame = fView->representationOf(clip)->getTLCFrame();
  const QPointF overClip = fView->timelineToViewport({clipFrame.x + 2, clipFrame.y + clipFrame.height / 2});
  // The pointer is over the clip just dropped, which is not a destination itself, so the search
  // has to go on to the container around it.
  ASSERT_TRUE(Enter({wave}, overClip));
  EXPECT_EQ(fView->mouseTracker()->destination(), static_cast<MIRepPort*>(groupRep));
  // Leaving ends the tracking.
  Leave();
  EXPECT_EQ(fView->mouseTracker(), nullptr);
  // The entry before had been accepted, so this also shows that leaving resets the answer.
  EXPECT_EQ(fView->lastDraggingAnswer(), 0);

  // A file that cannot be imported is refused, yet the container under it is outlined as
  // for any drag; its drop imports nothing.
  const std::string notes = fFolder.File("notes.qqz");
  Write(notes, "text");
  // The refusal and the tracking are separate: the entry is turned down, yet a tracker exists and
  // follows the container through the move that comes next.
  EXPECT_FALSE(Enter({notes}, overClip));
  ASSERT_NE(fView->mouseTracker(), nullptr);
  EXPECT_EQ(fView->mouseTracker()->destination(), static_cast<MIRepPort*>(groupRep));
  EXPECT_FALSE(Move(at));
  EXPECT_EQ(fView->mouseTracker()->destination(), static_cast<MIRepPort*>(groupRep));
  // A refused drop must end the tracking as well, or the outline would stay. Drops remain on,
  // since no import was started that could turn them back on later.
  EXPECT_FALSE(Drop(at));
  EXPECT_EQ(fView->mouseTracker(), nullptr);
  QTest::qWait(10);
  EXPECT_EQ(group->getChildren().size(), 1u);
  EXPECT_TRUE(fView->dropEnabled());
}

}  // namespace
