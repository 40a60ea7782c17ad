// The document with real packages on disk: a new document, save and reopen, the fault
// table of a save, Save To, the refusals and the recovery of opening.

#include "Source/MI/Shell/MIDivirizDocument.h"

#include <QMainWindow>
#include <QSignalSpy>

#include <cstdlib>
#include <functional>
#include <map>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>

#include "MIDocumentTestSupport.h"
#include "Platform/Movie/QTMedia.h"
#include "Platform/Movie/QTMovie.h"
#include "Platform/Movie/QTMovieFile.h"
#include "Platform/Movie/QTTrack.h"
#include "Source/MI/Document/MIPackage.h"
#include "Source/MI/Model/MIDocumentModel.h"
#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Model/MIPreferences.h"
#include "Source/MI/Shell/MITransportActions.h"
#include "Source/MI/Timeline/MIMainViewController.h"
#include "Platform/Movie/QTMedia.h"
#include "Platform/Movie/QTTrack.h"
#include "Source/Vost/TVideoClip.h"
#include "Source/Vost/TVostDocVideoDocument.h"
#include "Source/Vost/TVostMasterMovie.h"
#include "Source/Vost/TVostMasterMovieParts.h"
#include "Source/MI/Document/MIDocumentSettings.h"
#include "Source/MI/Model/MIOverviewSavedView.h"
#include "Source/Vost/Archive/DivirizArchiveHandler.h"
#include "Source/Vost/Archive/VostFolderMove.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostTLC.h"
#include "Source/Vost/VostDataFileRef.h"
#include "Source/Vost/TVostContainer.h"
#include "Source/Vost/TVostMediaEngine.h"
#include "Source/Vost/_ME/MEApplicationServices.h"
#include "Source/Vost/_ME/MEAudioChunkFileManager.h"
#include "Source/Vost/_ME/MEAudioClip.h"
#include "Source/Vost/_ME/MEAudioClipData.h"
#include "Source/Vost/_ME/MESFPAudioFile.h"
#include "support/MIFaultyFileOps.h"
#include "support/NoiseWave.h"
#include "support/SmallDisk.h"
#include "Zz/MIScriptedProgressPresenter.h"

#include <sndfile.h>

using namespace mi_test;

namespace {

using MIDivirizDocumentTest = DocumentTest;

// The data references of a movie's tracks.
std::vector<std::string> MovieReferences(const std::string& path) {
  std::unique_ptr<QTMovie> movie;
  std::vector<std::string> references;
  if (QTMovieFile::Read(path, movie) != kQTNoErr || movie == nullptr)
    return references;
  for (size_t i = 1; i <= movie->GetTrackCount(); ++i)
    if (const QTMedia* media = movie->GetIndTrack(i)->GetMedia())
      for (const std::string& reference : media->GetDataRefs())
        if (!reference.empty())
          references.push_back(reference);
  return references;
}

bool HasBackups(const std::string& package) {
  return std::filesystem::exists(package + "/project~.zov") || std::filesystem::exists(package + "/Master~.mov");
}

TEST_F(MIDivirizDocumentTest, ANewDocumentIsASavedPackageWithAnEmptyTimeline) {
  MIDivirizDocument* doc = fController.newDocumentAtPath(fFolder.File("Song"), 0);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->fileName(), Package());
  EXPECT_EQ(doc->displayName(), "Song");
  EXPECT_EQ(doc->projectFilePath(), Package() + "/project.zov");
  EXPECT_EQ(std::string(doc->vostDocument()->GetProjectFolderPath()), Package());
  ASSERT_NE(doc->window(), nullptr);
  // The title holds Qt's place for the edited mark, which the window system never shows.
  EXPECT_EQ(doc->window()->windowTitle(), "Song[*]");
  EXPECT_FALSE(doc->isDocumentEdited());
  EXPECT_TRUE(doc->model()->undoStack().empty());
  EXPECT_EQ(doc->topLevelContainer()->getHeight(), 1000);
  EXPECT_EQ(doc->vostDocument()->GetTLC()->GetDuration(), 13'230'000);
  EXPECT_FALSE(doc->hasContent());
  EXPECT_TRUE(Has("project.zov"));
  EXPECT_EQ(ReadFile(In("Master.mov")), ReadFile(In("WorkingMaster.mov")));
  EXPECT_FALSE(HasBackups(Package()));
  // Built under another name, nothing of that is left.
  EXPECT_EQ(fFolder.ItemsBesideWorkingMovie(), std::vector<std::string>{"Song.ZOK"});
  EXPECT_EQ(fController.recentDocuments(), std::vector<std::string>{Package()});
}

TEST_F(MIDivirizDocumentTest, MarkerLookUpsAndNotificationsAnswerAsTheirTablesSay) {
  MIDivirizDocument* doc = fController.newDocumentAtPath(fFolder.File("Song"), 0);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->getMarkerAtTime(0), kMINoMarker);
  EXPECT_EQ(doc->getClosestMarkerForTime(0), kMINoMarker);
  doc->model()->addMarkerAtTime(1000);
  doc->model()->addMarkerAtTime(3000);
  doc->model()->addMarkerAtTime(1000);
  EXPECT_EQ(doc->getMarkerAtTime(1000), 0u);
  EXPECT_EQ(doc->getMarkerAtTime(1001), kMINoMarker);
  EXPECT_EQ(doc->getClosestMarkerForTime(2000), 0u);  // a tie: the lower index
  EXPECT_EQ(doc->getClosestMarkerForTime(2001), 1u);
  EXPECT_EQ(MIDivirizDocument::VostTimeWidth(5, 12), 7);

  QSignalSpy ended(doc, &MIDivirizDocument::endOfDocumentReached);
  QSignalSpy clipChanged(doc, &MIDivirizDocument::audioClipDataChanged);
  doc->notificationReceived(1976, nullptr);
  doc->notificationReceived(1990, nullptr);
  doc->notificationReceived(kMIAudioClipDataChanged, nullptr);  // no such object
  EXPECT_EQ(ended.count(), 0);
  EXPECT_EQ(clipChanged.count(), 0);
  doc->notificationReceived(kMIEndOfDocumentReached, nullptr);
  EXPECT_EQ(ended.count(), 1);
  doc->notificationReceived(kMIAudioClipDataChanged, doc->vostDocument()->GetTLC());
  EXPECT_EQ(clipChanged.count(), 1);

  const std::string dump = doc->description();
  EXPECT_EQ(dump.rfind("DivirizDocument:", 0), 0u);
  EXPECT_NE(dump.find("\nChildren:\n{\n  (MIObject:"), std::string::npos);
  EXPECT_EQ(dump.substr(dump.size() - 5), "  }\n}");
}

TEST_F(MIDivirizDocumentTest, SavingClearsTheEditedStateAndReopeningReadsWhatWasSaved) {
  MIDivirizDocument* doc = fController.newDocumentAtPath(fFolder.File("Song"), 0);
  ASSERT_NE(doc, nullptr);
  doc->model()->addMarkerAtTime(4410);
  doc->model()->setTempo(90);
  doc->updateDocumentChangeCount(MIUndoRunner::kChangeDone);
  EXPECT_TRUE(doc->isDocumentEdited());
  EXPECT_TRUE(doc->window()->isWindowModified());
  ASSERT_TRUE(fController.saveDocument());
  EXPECT_FALSE(doc->isDocumentEdited());
  EXPECT_FALSE(HasBackups(Package()));
  EXPECT_EQ(ReadFile(In("Master.mov")), ReadFile(In("WorkingMaster.mov")));
  fController.closeDocumentNow();

  doc = fController.openDocumentWithContentsOfFile(Package());
  ASSERT_NE(doc, nullptr);
  EXPECT_FALSE(doc->isDocumentEdited());
  EXPECT_EQ(doc->model()->getMarkerCount(), 1);
  EXPECT_EQ(doc->model()->tempo(), 90);
  EXPECT_EQ(doc->topLevelContainer()->divirizDoc(), doc);
  // The title holds Qt's place for the edited mark, which the window system never shows.
  EXPECT_EQ(doc->window()->windowTitle(), "Song[*]");
  EXPECT_TRUE(fAlerts.fAlerts.empty());
}

// An object taken out of the timeline after a save, held by nothing but what that save kept
// of it: the next save lets go of it while the document is being written, and comes back
// (the object's going takes the interface lock the save holds).
TEST_F(MIDivirizDocumentTest, ASaveAfterAnObjectWasTakenOutComesBack) {
  MIDivirizDocument* doc = fController.newDocumentAtPath(fFolder.File("Song"), 0);
  ASSERT_NE(doc, nullptr);
  TVostDoc* vost = doc->vostDocument();
  auto* groupWS = new TVostContainer("group", vost);
  groupWS->_SetPos({vost->GetTLC(), 0, 0, 0});
  auto group = VostObjCPtr<MIObject>::Adopt(new MIObject(groupWS));
  group->setDivirizDoc(doc);
  doc->topLevelContainer()->addChild(group.get());
  doc->updateDocumentChangeCount(MIUndoRunner::kChangeDone);
  ASSERT_TRUE(fController.saveDocument());
  vost->GetTLC()->_RemoveChild(groupWS);
  doc->topLevelContainer()->removeChild(group.get());
  group.reset();
  doc->updateDocumentChangeCount(MIUndoRunner::kChangeDone);
  ASSERT_TRUE(fController.saveDocument());
  EXPECT_FALSE(doc->isDocumentEdited());
  // The timeline's object went with the save; its engine object, out of the document, is ours.
  vost->LockWrite();
  delete groupWS;
  vost->UnlockWrite();
  fController.closeDocumentNow();
  doc = fController.openDocumentWithContentsOfFile(Package());
  ASSERT_NE(doc, nullptr);
  EXPECT_TRUE(doc->topLevelContainer()->getChildren().empty());
}

// The objects taken out during a command, for the transition pass after it: in the order of
// their last notes, an object put back gone from the list, however many come and go.
TEST_F(MIDivirizDocumentTest, ObjectsTakenOutAreListedInTheOrderOfTheirLastNote) {
  MIDivirizDocument* doc = fController.newDocumentAtPath(fFolder.File("Song"), 0);
  ASSERT_NE(doc, nullptr);
  std::vector<VostObjCPtr<MIObject>> objects;
  for (int i = 0; i < 200; ++i)
    objects.push_back(VostObjCPtr<MIObject>::Adopt(new MIObject));
  for (const VostObjCPtr<MIObject>& object : objects)
    doc->noteSetOuttaHierarchy(object.get(), true);
  std::vector<MIObject*> expected;
  for (size_t i = 0; i < objects.size(); ++i) {
    if (i % 2 == 0)
      doc->noteSetOuttaHierarchy(objects[i].get(), false);
    else if (i % 3 != 0)
      expected.push_back(objects[i].get());
  }
  for (size_t i = 3; i < objects.size(); i += 6) {
    doc->noteSetOuttaHierarchy(objects[i].get(), true);
    expected.push_back(objects[i].get());
  }
  EXPECT_EQ(doc->objectsSetOuttaHierarchyRecently(), expected);
  doc->clearObjectsSetOuttaHierarchyRecently();
  EXPECT_TRUE(doc->objectsSetOuttaHierarchyRecently().empty());
  doc->noteSetOuttaHierarchy(objects[0].get(), true);
  EXPECT_EQ(doc->objectsSetOuttaHierarchyRecently(), std::vector<MIObject*>{objects[0].get()});
  doc->clearObjectsSetOuttaHierarchyRecently();
  fController.closeDocumentNow();
}

TEST_F(MIDivirizDocumentTest, ClosingWritesTheSettingsAndKeepsTheirUnknownKeys) {
  MIDivirizDocument* doc = fController.newDocumentAtPath(fFolder.File("Song"), 0);
  ASSERT_NE(doc, nullptr);
  EXPECT_FALSE(Has("Settings.plist"));
  doc->documentSettings().setInteger(kMISettingHZoomIndex, 12);
  doc->documentSettings().setString("fromANewerVersion", "kept");
  doc->setShouldFollowPlaybar(false);
  fController.closeDocumentNow();
  MIDocumentSettings settings;
  ASSERT_TRUE(settings.load(In("Settings.plist")));
  EXPECT_EQ(settings.integer(kMISettingHZoomIndex), 12);
  EXPECT_EQ(settings.string("fromANewerVersion"), "kept");
  EXPECT_EQ(settings.boolean(kMISettingFollowPlaybar), false);
  EXPECT_EQ(settings.real(kMISettingPlayPos), 0.0);  // a new document's transport has not moved
  doc = fController.openDocumentWithContentsOfFile(Package());
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->documentSettings().integer(kMISettingHZoomIndex), 12);
}

// The View menu's Follow Playbar flips the transport's flag: closing keeps it in the
// settings, and opening the document puts it back.
TEST_F(MIDivirizDocumentTest, FollowPlaybarIsKeptWithTheDocumentAndPutBackWhenItOpens) {
  MITransportActions transport;
  MIDivirizDocument::setApplicationTransport(&transport.transport());
  ASSERT_NE(fController.newDocumentAtPath(fFolder.File("Song"), 0), nullptr);
  ASSERT_TRUE(transport.transport().shouldFollowPlaybar());
  transport.transport().followPlaybar();
  fController.closeDocumentNow();
  MIDocumentSettings settings;
  ASSERT_TRUE(settings.load(In("Settings.plist")));
  EXPECT_EQ(settings.boolean(kMISettingFollowPlaybar), false);

  transport.transport().setShouldFollowPlaybar(true);
  ASSERT_NE(fController.openDocumentWithContentsOfFile(Package()), nullptr);
  EXPECT_FALSE(transport.transport().shouldFollowPlaybar());
  transport.transport().followPlaybar();
  fController.closeDocumentNow();
  ASSERT_TRUE(settings.load(In("Settings.plist")));
  EXPECT_EQ(settings.boolean(kMISettingFollowPlaybar), true);
  MIDivirizDocument::setApplicationTransport(nullptr);
}

// The playback-quality switches of the preferences reach an open document's working movie
// as they are set, without reopening it.
TEST_F(MIDivirizDocumentTest, PlaybackQualitySwitchesReachTheOpenDocumentAtOnce) {
  const std::string movie = fFolder.File("red.mov");
  ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -y -f lavfi -i color=c=red:size=32x24:rate=25 -frames:v 25 "
                         "-c:v png '" + movie + "' </dev/null >/dev/null 2>&1").c_str()), 0);
  MIDivirizDocument* doc = fController.newDocumentAtPath(fFolder.File("Song"), 0, false);
  ASSERT_NE(doc, nullptr);
  TVostMediaEngine::RegisterMediaFileHandlers();
  TVostDoc* vost = doc->vostDocument();
  VostErr err{};
  TVostWSObjPos pos{vost->GetTLC(), 0, 0, 0};
  new TVideoClip("red", movie, vost->GetVideoDocument(), static_cast<MIProgressBarDlgManager*>(nullptr), &err, pos);
  vost->GetMasterMovie()->RebuildFromTree();
  ASSERT_GT(vost->GetMasterMovie()->GetHierarchyCount(), 0);
  auto hints = [&] { return vost->GetMasterMovie()->GetHierarchy(0)->GetTrack()->GetQTTrack()->GetMedia()->GetPlayHints(); };
  MIPreferences& preferences = MIPreferences::sharedPrefs();
  const bool high = preferences.isHighQuality();
  const bool single = preferences.isSingleField();
  preferences.setIsSingleField(false);
  preferences.setIsHighQuality(false);
  EXPECT_EQ(hints(), 0u);
  preferences.setIsHighQuality(true);
  EXPECT_EQ(hints(), kVostHighQualityPlayHint);
  preferences.setIsSingleField(true);
  EXPECT_EQ(hints(), kVostHighQualityPlayHint | 0x100000u);
  preferences.setIsHighQuality(false);
  EXPECT_EQ(hints(), 0x100000u);
  preferences.setIsSingleField(single);
  preferences.setIsHighQuality(high);
  fController.closeDocumentNow();
}

// Every step of a save of a real document made to fail or to stop: the package reopens
// with either the saved or the previous document, and its master matches.
TEST_F(MIDivirizDocumentTest, EveryStepOfASaveFailingOrStoppingReopensAWholeDocument) {
  ASSERT_NE(fController.newDocumentAtPath(fFolder.File("Song"), 0), nullptr);
  fController.document()->documentSettings().setString("mark", "kept");
  fController.closeDocumentNow();
  const std::string pristine = fFolder.File("pristine.ZOK");
  std::filesystem::copy(Package(), pristine);

  FaultyFileOps ops;
  // Opens the package, adds a marker and saves with the step made to fail or stop.
  auto editAndSave = [&](int failAt, FaultyFileOps::Mode mode, bool* stopped, int* steps = nullptr) {
    fController.setFileOps(&ops);
    ops.FailAt(0, mode);
    MIDivirizDocument* doc = fController.openDocumentWithContentsOfFile(Package(), false);
    bool saved = false;
    if (doc != nullptr) {
      doc->model()->addMarkerAtTime(100);
      doc->updateDocumentChangeCount(MIUndoRunner::kChangeDone);
      ops.FailAt(failAt, mode);
      try {
        saved = doc->saveDocument();
      } catch (const StopHere&) {
        *stopped = true;
      }
      if (steps != nullptr)
        *steps = ops.Steps();
      ops.FailAt(0, mode);
      fController.closeDocumentNow();
    }
    fController.setFileOps(nullptr);
    return saved;
  };
  bool stopped = false;
  int steps = 0;
  ASSERT_TRUE(editAndSave(0, FaultyFileOps::Mode::kFail, &stopped, &steps));
  EXPECT_GE(steps, 8);
  std::filesystem::remove_all(Package());
  std::filesystem::copy(pristine, Package());

  fController.setFileOps(nullptr);
  for (const FaultyFileOps::Mode mode : {FaultyFileOps::Mode::kFail, FaultyFileOps::Mode::kStop}) {
    for (int k = 1; k <= steps; ++k) {
      SCOPED_TRACE((mode == FaultyFileOps::Mode::kFail ? "failing at step " : "stopping at step ") +
                   std::to_string(k));
      std::filesystem::remove_all(Package());
      std::filesystem::copy(pristine, Package());
      stopped = false;
      const bool saved = editAndSave(k, mode, &stopped);
      fController.setFileOps(nullptr);
      // A failure that the alert says was put right has left the previous document in
      // place, read without the recovery question.
      const bool putRight = !saved && !stopped && !fAlerts.fAlerts.empty() &&
                            fAlerts.fAlerts.back().message.find("backup files") == std::string::npos;
      fAlerts.fAlerts.clear();
      MIDivirizDocument* doc = fController.openDocumentWithContentsOfFile(Package(), false);
      ASSERT_NE(doc, nullptr);
      const long markers = doc->model()->getMarkerCount();
      EXPECT_TRUE(markers == 0 || markers == 1);
      if (saved) {
        EXPECT_EQ(markers, 1);
      } else if (!stopped) {
        EXPECT_EQ(markers, 0);
      }
      if (putRight) {
        EXPECT_TRUE(fAlerts.fAlerts.empty()) << fAlerts.fAlerts.front().message;
        EXPECT_FALSE(HasBackups(Package()));
      }
      EXPECT_EQ(ReadFile(In("Master.mov")), ReadFile(In("WorkingMaster.mov")));
      EXPECT_EQ(doc->documentSettings().string("mark"), "kept");
      fController.closeDocumentNow();
    }
  }
}

// A save of a real document that fails at any step, then the next save while the document
// stays open: made whole it keeps the newer document, stopped at any step as by a crash the
// package still opens with the last good one. Neither ever leaves the package without a
// document to open.
TEST_F(MIDivirizDocumentTest, AFailedSaveThenTheNextSaveOrACrashInItKeepsTheLastGoodDocument) {
  ASSERT_NE(fController.newDocumentAtPath(fFolder.File("Song"), 0), nullptr);
  fController.closeDocumentNow();
  const std::string pristine = fFolder.File("pristine.ZOK");
  std::filesystem::copy(Package(), pristine);
  FaultyFileOps ops;
  auto fresh = [&] {
    fController.setFileOps(nullptr);
    std::filesystem::remove_all(Package());
    std::filesystem::copy(pristine, Package());
  };
  // Opens, adds a marker, saves with step k failing; adds a second marker and saves again
  // with step j stopping (0: never). The markers of the last save that the alerts reported
  // as done or as leaving its version: 0, 1 or 2.
  struct Outcome {
    bool firstMayStand = false;
    bool secondSaved = false;
    bool stopped = false;
    int steps = 0;
  };
  auto failThenSave = [&](int k, int j) {
    Outcome outcome;
    fController.setFileOps(&ops);
    ops.FailAt(0, FaultyFileOps::Mode::kFail);
    fAlerts.fAlerts.clear();
    MIDivirizDocument* doc = fController.openDocumentWithContentsOfFile(Package(), false);
    if (doc == nullptr) {
      ADD_FAILURE() << "the package did not open";
      return outcome;
    }
    doc->model()->addMarkerAtTime(100);
    doc->updateDocumentChangeCount(MIUndoRunner::kChangeDone);
    ops.FailAt(k, FaultyFileOps::Mode::kFail);
    const bool firstSaved = doc->saveDocument();
    outcome.firstMayStand = firstSaved || (!fAlerts.fAlerts.empty() &&
                                           fAlerts.fAlerts.back().message.find("backup files") != std::string::npos);
    doc->model()->addMarkerAtTime(200);
    doc->updateDocumentChangeCount(MIUndoRunner::kChangeDone);
    ops.FailAt(j, FaultyFileOps::Mode::kStop);
    try {
      outcome.secondSaved = doc->saveDocument();
    } catch (const StopHere&) {
      outcome.stopped = true;
    }
    outcome.steps = ops.Steps();
    ops.FailAt(0, FaultyFileOps::Mode::kFail);
    fController.closeDocumentNow();
    fController.setFileOps(nullptr);
    return outcome;
  };
  // The steps of the first save, counted on a save that fails at none.
  fController.setFileOps(&ops);
  MIDivirizDocument* doc = fController.openDocumentWithContentsOfFile(Package(), false);
  ASSERT_NE(doc, nullptr);
  doc->updateDocumentChangeCount(MIUndoRunner::kChangeDone);
  ops.FailAt(0, FaultyFileOps::Mode::kFail);
  ASSERT_TRUE(doc->saveDocument());
  const int steps = ops.Steps();
  fController.closeDocumentNow();

  for (int k = 1; k <= steps; ++k) {
    SCOPED_TRACE("failing at step " + std::to_string(k));
    fresh();
    const Outcome whole = failThenSave(k, 0);
    ASSERT_TRUE(whole.secondSaved);
    fAlerts.fAlerts.clear();
    doc = fController.openDocumentWithContentsOfFile(Package(), false);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->model()->getMarkerCount(), 2);
    EXPECT_TRUE(fAlerts.fAlerts.empty());
    EXPECT_FALSE(HasBackups(Package()));
    fController.closeDocumentNow();

    for (int j = 1; j <= whole.steps; ++j) {
      SCOPED_TRACE("then stopping at step " + std::to_string(j) + " of the next save");
      fresh();
      const Outcome crashed = failThenSave(k, j);
      if (!crashed.stopped)
        continue;
      fAlerts.fAlerts.clear();
      doc = fController.openDocumentWithContentsOfFile(Package(), false);
      ASSERT_NE(doc, nullptr);
      const long markers = doc->model()->getMarkerCount();
      EXPECT_TRUE(markers == 0 || markers == 2 || (crashed.firstMayStand && markers == 1)) << markers;
      EXPECT_EQ(ReadFile(In("Master.mov")), ReadFile(In("WorkingMaster.mov")));
      fController.closeDocumentNow();
    }
  }
}

// Saves killed part way left their temporaries: the next whole save removes them, but not a
// temporary that may still be written, nor any copy the user made of the archive or the master
// beside them (whole archives under names a save's temporary once had), nor a recovery's
// ".corrupted" master whose twin the user renamed.
TEST_F(MIDivirizDocumentTest, AWholeSaveRemovesWhatKilledSavesLeft) {
  MIDivirizDocument* doc = fController.newDocumentAtPath(fFolder.File("Song"), 0);
  ASSERT_NE(doc, nullptr);
  // An earlier version's copy killed part way left its temporary empty and of mkstemp's mode.
  const std::string earlier = ".Master.mov.Ab12Cd";
  const std::vector<std::string> stale = {".project.zov.saving-Ab12Cd", ".Master.mov.saving-Xy34Zw",
                                          ".WorkingMaster.mov.writing-00112233445566ff", earlier};
  const std::vector<std::string> users = {"project.zov.backup", "project.zov.before", "project.zov.keep01",
                                          ".Master.mov.keep01", "Master 2.corrupted"};
  const timespec old[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
  for (const std::string& name : stale) {
    std::ofstream(In(name)) << (name == earlier ? "" : "part of it");
    if (name == earlier)
      ::chmod(In(name).c_str(), 0600);
    ::utimensat(AT_FDCWD, In(name).c_str(), old, 0);
  }
  // The earlier archive writer's name: what it left cannot be told from a person's empty file.
  std::ofstream(In("project.zov.Ab12Cd")) << "";
  ::utimensat(AT_FDCWD, In("project.zov.Ab12Cd").c_str(), old, 0);
  const std::string archive = ReadFile(In("project.zov"));
  ASSERT_FALSE(archive.empty());
  for (const std::string& name : users) {
    std::filesystem::copy_file(In(name.find("Master") != std::string::npos ? "Master.mov" : "project.zov"), In(name));
    ::utimensat(AT_FDCWD, In(name).c_str(), old, 0);
  }
  const std::map<std::string, std::string> before = Snapshot(Package());
  std::ofstream(In(".project.zov.saving-Nw56Rt")) << "";
  doc->model()->addMarkerAtTime(4410);
  doc->updateDocumentChangeCount(MIUndoRunner::kChangeDone);
  ASSERT_TRUE(doc->saveDocument());
  for (const std::string& name : stale)
    EXPECT_FALSE(Has(name)) << name;
  for (const std::string& name : users) {
    ASSERT_TRUE(Has(name)) << name;
    EXPECT_EQ(ReadFile(In(name)), before.at(name)) << name;
  }
  EXPECT_EQ(ReadFile(In("project.zov.backup")), archive);
  EXPECT_TRUE(Has(".project.zov.saving-Nw56Rt"));
  EXPECT_TRUE(Has("project.zov.Ab12Cd"));
  fController.closeDocumentNow();
  MIDivirizDocument* reopened = fController.openDocumentWithContentsOfFile(Package());
  ASSERT_NE(reopened, nullptr);
  EXPECT_EQ(reopened->model()->getMarkerCount(), 1);
  for (const std::string& name : users)
    EXPECT_TRUE(Has(name)) << name;
}

TEST_F(MIDivirizDocumentTest, SaveToCopiesTheDocumentAsItStandsAndLeavesTheSourceAsItWas) {
  MIDivirizDocument* doc = fController.newDocumentAtPath(fFolder.File("Song"), 0);
  ASSERT_NE(doc, nullptr);
  doc->saveDocumentSettings();
  std::ofstream(In(".DS_Store")) << "finder";
  std::ofstream(In("0x7.mtga")) << "media";
  doc->model()->addMarkerAtTime(100);
  doc->updateDocumentChangeCount(MIUndoRunner::kChangeDone);
  const auto before = Snapshot(Package());

  fDialogs.fSaveTo = fFolder.File("Copy");
  ASSERT_TRUE(fController.saveDocumentTo());
  EXPECT_EQ(fDialogs.fProposed, "Song copy");
  EXPECT_EQ(Snapshot(Package()), before);
  EXPECT_TRUE(doc->isDocumentEdited());
  const std::string copy = Package("Copy");
  EXPECT_FALSE(Has(".DS_Store", copy));
  EXPECT_EQ(ReadFile(In("0x7.mtga", copy)), "media");
  // The working movie, naming the copy's files where it names the package's.
  std::vector<std::string> moved;
  for (const std::string& reference : MovieReferences(In("WorkingMaster.mov")))
    moved.push_back(VostPathInMovedFolder(reference, Package(), copy));
  EXPECT_FALSE(moved.empty());
  EXPECT_EQ(MovieReferences(In("Master.mov", copy)), moved);
  EXPECT_TRUE(Has("Settings.plist", copy));
  EXPECT_FALSE(HasBackups(copy));
  EXPECT_EQ(fController.recentDocuments().front(), copy);
  // Nothing but the two packages is left in the folder.
  EXPECT_EQ(fFolder.ItemsBesideWorkingMovie(), (std::vector<std::string>{"Copy.ZOK", "Song.ZOK"}));

  fController.closeDocumentNow();
  doc = fController.openDocumentWithContentsOfFile(copy);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->model()->getMarkerCount(), 1);
}

TEST_F(MIDivirizDocumentTest, SaveToRefusesTheOpenPackageAndAsksBeforeReplacing) {
  MIDivirizDocument* doc = fController.newDocumentAtPath(fFolder.File("Song"), 0);
  ASSERT_NE(doc, nullptr);
  const auto before = Snapshot(Package());
  for (const std::string& chosen : {fFolder.File("Song"), Package() + "/Inner", fFolder.Path() + "/./Song"}) {
    fAlerts.fAlerts.clear();
    EXPECT_FALSE(doc->saveDocumentTo(chosen)) << chosen;
    ASSERT_EQ(fAlerts.fAlerts.size(), 1u) << chosen;
    EXPECT_EQ(fAlerts.fAlerts[0].title, "Save To");
  }
  EXPECT_EQ(Snapshot(Package()), before);

  std::filesystem::create_directory(Package("Other"));
  std::ofstream(Package("Other") + "/precious") << "x";
  fAlerts.fAlerts.clear();
  fAlerts.fAnswers = {ZzAlertAnswer::kAlternate};
  EXPECT_FALSE(doc->saveDocumentTo(fFolder.File("Other")));
  ASSERT_EQ(fAlerts.fAlerts.size(), 1u);
  EXPECT_EQ(fAlerts.fAlerts[0].message, "A file named \"Other.ZOK\" already exists in " + fFolder.Path() +
                                            ". Do you want to replace it ?");
  EXPECT_EQ(ReadFile(Package("Other") + "/precious"), "x");
  fAlerts.fAnswers = {ZzAlertAnswer::kDefault};
  EXPECT_TRUE(doc->saveDocumentTo(fFolder.File("Other")));
  EXPECT_FALSE(std::filesystem::exists(Package("Other") + "/precious"));
  EXPECT_TRUE(Has("project.zov", Package("Other")));
  EXPECT_EQ(Snapshot(Package()), before);
}

TEST_F(MIDivirizDocumentTest, AFailedSaveToLeavesNoCopyAndTheSourceAsItWas) {
  FaultyFileOps ops;
  fController.setFileOps(&ops);
  MIDivirizDocument* doc = fController.newDocumentAtPath(fFolder.File("Song"), 0);
  ASSERT_NE(doc, nullptr);
  std::ofstream(In("0x7.mtga")) << "media";
  const auto before = Snapshot(Package());
  ops.FailAt(3, FaultyFileOps::Mode::kFail);
  EXPECT_FALSE(doc->saveDocumentTo(fFolder.File("Copy")));
  EXPECT_EQ(fAlerts.fAlerts.back().title, "An error has occured");
  EXPECT_EQ(fAlerts.fAlerts.back().message, "Couldn't copy file \"Song.ZOK\"");
  EXPECT_EQ(Snapshot(Package()), before);
  EXPECT_EQ(fFolder.ItemsBesideWorkingMovie(), std::vector<std::string>{"Song.ZOK"});
}

// Save To onto a disk that fills up says that the disk is full, at whichever step the system
// answers so (ENOSPC, or EDQUOT for a user's quota), and leaves nothing of the copy; any other
// failure says only that the copy failed. On a real small disk where one can be mounted: the
// package's sound does not fit, and the system's own answer is told.
TEST_F(MIDivirizDocumentTest, SaveToOntoAFullDiskSaysTheDiskIsFull) {
  FaultyFileOps ops;
  fController.setFileOps(&ops);
  MIDivirizDocument* doc = fController.newDocumentAtPath(fFolder.File("Song"), 0);
  ASSERT_NE(doc, nullptr);
  TestFolder::WriteBytes(In("0x7.mtga"), std::vector<uint8_t>(1 << 20, 7));
  const auto before = Snapshot(Package());
  const std::string plain = "Couldn't copy file \"Song.ZOK\"";
  const std::string full = plain + ": there is not enough disk space in " + fFolder.Path() + ".";
  for (const int error : {ENOSPC, EDQUOT, EIO}) {
    bool failedOnce = false;
    for (int step = 1;; ++step) {
      SCOPED_TRACE("error " + std::to_string(error) + " at step " + std::to_string(step));
      fAlerts.fAlerts.clear();
      ops.fFailError = error;
      ops.FailAt(step, FaultyFileOps::Mode::kFail);
      const bool saved = doc->saveDocumentTo(fFolder.File("Copy"));
      const int steps = ops.Steps();
      const std::string failedStep = step <= steps ? ops.Log()[size_t(step) - 1] : std::string();
      ops.FailAt(0, FaultyFileOps::Mode::kFail);
      if (saved) {
        std::filesystem::remove_all(Package("Copy"));
        if (step > steps)
          break;
        continue;
      }
      failedOnce = true;
      ASSERT_FALSE(fAlerts.fAlerts.empty());
      EXPECT_EQ(fAlerts.fAlerts.back().title, "An error has occured");
      EXPECT_EQ(fAlerts.fAlerts.back().message, error == EIO ? plain : full) << failedStep;
      EXPECT_EQ(Snapshot(Package()), before);
      EXPECT_EQ(fFolder.ItemsBesideWorkingMovie(), std::vector<std::string>{"Song.ZOK"});
    }
    EXPECT_TRUE(failedOnce);
  }

  const SmallDisk disk(fFolder.File("disk"), 256 * 1024);
  if (!disk.Mounted()) {
    std::printf("no tmpfs can be mounted here: the real full disk is not tried\n");
    return;
  }
  fAlerts.fAlerts.clear();
  EXPECT_FALSE(doc->saveDocumentTo(fFolder.File("disk") + "/Copy"));
  ASSERT_FALSE(fAlerts.fAlerts.empty());
  EXPECT_EQ(fAlerts.fAlerts.back().message, plain + ": there is not enough disk space in " + fFolder.File("disk") + ".");
  EXPECT_TRUE(std::filesystem::is_empty(fFolder.File("disk")));
  EXPECT_EQ(Snapshot(Package()), before);
}

// Every step of a Save To and of a new document over a package the user agreed to replace,
// made to fail: the package there is either replaced whole or left under its name as it was,
// never hidden under the name it was moved aside with. What a failed removal left beside it
// is only what the next clean-up of that folder removes.
TEST_F(MIDivirizDocumentTest, EveryStepOfAReplaceFailingLeavesThePackageThereUnderItsName) {
  FaultyFileOps ops;
  fController.setFileOps(&ops);
  ASSERT_NE(fController.newDocumentAtPath(fFolder.File("Song"), 0), nullptr);
  const std::string other = Package("Other");
  auto putTheUsersPackage = [&] {
    std::filesystem::remove_all(other);
    std::filesystem::create_directory(other);
    std::ofstream(other + "/precious") << "the user's";
  };
  const struct {
    const char* what;
    std::function<bool(std::string*)> replace;
  } roads[] = {
      {"Save To",
       [&](std::string*) {
         fAlerts.fAnswers = {ZzAlertAnswer::kDefault};
         return fController.document()->saveDocumentTo(fFolder.File("Other"));
       }},
      {"new document",
       [&](std::string* failure) {
         return MIDivirizDocument::newDocument(fFolder.File("Other"), 0, failure, &ops) != nullptr;
       }},
  };
  for (const auto& road : roads) {
    putTheUsersPackage();
    ops.FailAt(0, FaultyFileOps::Mode::kFail);
    std::string failure;
    ASSERT_TRUE(road.replace(&failure)) << road.what << ": " << failure;
    const std::vector<std::string> steps = ops.Log();
    ASSERT_TRUE(Has("project.zov", other)) << road.what;
    for (int k = 1; k <= int(steps.size()); ++k) {
      SCOPED_TRACE(std::string(road.what) + " failing at step " + std::to_string(k) + " (" + steps[k - 1] + ")");
      putTheUsersPackage();
      fAlerts.fAlerts.clear();
      failure.clear();
      ops.FailAt(k, FaultyFileOps::Mode::kFail);
      const bool replaced = road.replace(&failure);
      ops.FailAt(0, FaultyFileOps::Mode::kFail);
      // Looked at before anything else runs in the folder: its clean-up puts a package left
      // aside back, which would hide that the failure did not.
      if (replaced) {
        EXPECT_TRUE(Has("project.zov", other));
        EXPECT_FALSE(Has("precious", other));
      } else {
        ASSERT_TRUE(std::filesystem::exists(other)) << "the replaced package is not back under its name";
        EXPECT_EQ(ReadFile(other + "/precious"), "the user's");
        // The lock file a lock on the package made stays, empty, as in any package once locked.
        std::map<std::string, std::string> kept = Snapshot(other);
        kept.erase(kMIPackageLockFile);
        EXPECT_EQ(kept, (std::map<std::string, std::string>{{"precious", "the user's"}}));
        EXPECT_TRUE(!failure.empty() || !fAlerts.fAlerts.empty()) << "the failure was not told";
      }
      MIPosixFileOps files;
      MIRemoveAbandonedPackageBuilds(files, fFolder.Path());
      EXPECT_EQ(Has("precious", other), !replaced);
      // A removal of the replaced package that failed at its last step leaves its emptied
      // folder: nothing of the user's is hidden beside the packages.
      for (const std::string& name : fFolder.ItemsBesideWorkingMovie()) {
        if (name == "Other.ZOK" || name == "Song.ZOK")
          continue;
        std::filesystem::remove(fFolder.File(name) + "/" + kMIPackageLockFile);
        EXPECT_TRUE(std::filesystem::is_empty(fFolder.File(name))) << name << " is left beside the packages";
        std::filesystem::remove_all(fFolder.File(name));
      }
    }
  }
  fController.closeDocumentNow();
  fController.setFileOps(nullptr);
}

TEST_F(MIDivirizDocumentTest, CancellingSaveToLeavesNoCopyAndShowsNothing) {
  MIDivirizDocument* doc = fController.newDocumentAtPath(fFolder.File("Song"), 0);
  ASSERT_NE(doc, nullptr);
  std::ofstream(In("0x7.mtga")) << "media";
  const auto before = Snapshot(Package());
  MIScriptedProgressPresenter presenter;
  presenter.AnswerAtRun(1);
  fAlerts.fAlerts.clear();
  EXPECT_FALSE(doc->saveDocumentTo(fFolder.File("Copy")));
  EXPECT_EQ(presenter.title, "Saving Document");
  EXPECT_TRUE(fAlerts.fAlerts.empty());
  EXPECT_EQ(presenter.openSessions, 0);
  EXPECT_EQ(Snapshot(Package()), before);
  EXPECT_EQ(fFolder.ItemsBesideWorkingMovie(), std::vector<std::string>{"Song.ZOK"});
}

TEST_F(MIDivirizDocumentTest, SaveAsIsRefused) {
  ASSERT_NE(fController.newDocumentAtPath(fFolder.File("Song"), 0), nullptr);
  const auto before = Snapshot(Package());
  fController.saveDocumentAs();
  ASSERT_EQ(fAlerts.Titles(), std::vector<std::string>{"NOT IMPLEMENTED"});
  EXPECT_EQ(Snapshot(Package()), before);
}

class MIDocumentOpenTest : public DocumentTest {
protected:
  MIDocumentOpenTest() {
    MIDivirizDocument* doc = fController.newDocumentAtPath(fFolder.File("Song"), 0);
    doc->model()->addMarkerAtTime(100);
    doc->saveDocument();
    fController.closeDocumentNow();
    fAlerts.fAlerts.clear();
  }

  timespec ModificationTime() const {
    struct stat info {};
    ::stat(Package().c_str(), &info);
    return info.st_mtim;
  }
  void SetOldTimes() const {
    const timespec old[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
    ::utimensat(AT_FDCWD, Package().c_str(), old, 0);
  }
};

TEST_F(MIDocumentOpenTest, OpeningLeavesThePackageFolderTimeAndFilesAlone) {
  SetOldTimes();
  std::ofstream(In("project~.zov")) << "an old backup";
  std::ofstream(In("0x9.mtga")) << "not used by anything";
  SetOldTimes();
  const auto before = Snapshot(Package(), false);
  MIDivirizDocument* doc = fController.openDocumentWithContentsOfFile(Package());
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(ModificationTime().tv_sec, 1'000'000'000);
  EXPECT_EQ(Snapshot(Package(), false), before);
}

TEST_F(MIDocumentOpenTest, AReadOnlyVolumeAndAProtectedArchiveGiveTheirMessagesAndChangeNothing) {
  FaultyFileOps ops;
  fController.setFileOps(&ops);
  SetOldTimes();
  const auto before = Snapshot(Package());
  ::chmod(Package().c_str(), 0555);
  ops.fReadOnlyVolume = true;
  EXPECT_EQ(fController.openDocumentWithContentsOfFile(Package()), nullptr);
  ::chmod(Package().c_str(), 0755);
  ops.fReadOnlyVolume = false;
  ::chmod(In("project.zov").c_str(), 0444);
  SetOldTimes();
  EXPECT_EQ(fController.openDocumentWithContentsOfFile(Package()), nullptr);
  ASSERT_EQ(fAlerts.fAlerts.size(), 2u);
  EXPECT_EQ(fAlerts.fAlerts[0].title, "Unable to open document file.");
  EXPECT_EQ(fAlerts.fAlerts[0].message, "The file \"" + Package() + "\" is located on a read-only volume.");
  EXPECT_EQ(fAlerts.fAlerts[1].title, "Unable to open document file.");
  EXPECT_EQ(fAlerts.fAlerts[1].message,
            "The file \"" + Package() + "\" can't be modified. Please check the file permissions.");
  EXPECT_EQ(Snapshot(Package()), before);
  EXPECT_EQ(ModificationTime().tv_sec, 1'000'000'000);
  EXPECT_FALSE(fController.hasDocument());
}

TEST_F(MIDocumentOpenTest, ACorruptArchiveWithAGoodBackupOpensFromTheBackupAfterOK) {
  std::filesystem::copy_file(In("project.zov"), In("project~.zov"));
  std::filesystem::copy_file(In("Master.mov"), In("Master~.mov"));
  std::ofstream(In("project.zov"), std::ios::trunc) << "damaged";

  fAlerts.fAnswers = {ZzAlertAnswer::kAlternate};
  EXPECT_EQ(fController.openDocumentWithContentsOfFile(Package()), nullptr);
  EXPECT_EQ(ReadFile(In("project.zov")), "damaged");
  EXPECT_TRUE(Has("project~.zov"));

  fAlerts.fAlerts.clear();
  MIDivirizDocument* doc = fController.openDocumentWithContentsOfFile(Package());
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(fAlerts.fAlerts.size(), 1u);
  EXPECT_EQ(fAlerts.fAlerts[0].title, "Unable to open document \"Song.ZOK\"");
  EXPECT_EQ(fAlerts.fAlerts[0].message, "Read from backup files ?");
  EXPECT_EQ(doc->model()->getMarkerCount(), 1);
  EXPECT_EQ(ReadFile(In("project.corrupted")), "damaged");
  EXPECT_TRUE(Has("Master.corrupted"));
  EXPECT_FALSE(HasBackups(Package()));
}

TEST_F(MIDocumentOpenTest, BothArchivesCorruptShowBothMessagesAndPutTheOriginalsBack) {
  std::ofstream(In("project~.zov")) << "damaged too";
  std::ofstream(In("project.zov"), std::ios::trunc) << "damaged";
  const auto before = Snapshot(Package(), false);
  EXPECT_EQ(fController.openDocumentWithContentsOfFile(Package()), nullptr);
  ASSERT_EQ(fAlerts.fAlerts.size(), 2u);
  EXPECT_EQ(fAlerts.fAlerts[0].message, "Read from backup files ?");
  EXPECT_EQ(fAlerts.fAlerts[1].message, "Unable to read from backup files.");
  EXPECT_EQ(Snapshot(Package(), false), before);
}

// The user answers OK, then a rename of the recovery fails: the open says why rather than
// ending in silence, and the package keeps its files.
TEST_F(MIDocumentOpenTest, ARecoveryWhoseRenameFailsSaysWhyAfterOK) {
  class RefusedRename : public FaultyFileOps {
  public:
    bool rename(const std::string& from, const std::string& to) override {
      if (to.size() >= 18 && to.compare(to.size() - 18, 18, "/project.corrupted") == 0)
        return false;
      return FaultyFileOps::rename(from, to);
    }
  } ops;
  fController.setFileOps(&ops);
  std::filesystem::copy_file(In("project.zov"), In("project~.zov"));
  std::filesystem::copy_file(In("Master.mov"), In("Master~.mov"));
  std::ofstream(In("project.zov"), std::ios::trunc) << "damaged";
  const auto before = Snapshot(Package(), false);
  EXPECT_EQ(fController.openDocumentWithContentsOfFile(Package()), nullptr);
  ASSERT_EQ(fAlerts.fAlerts.size(), 2u);
  EXPECT_EQ(fAlerts.fAlerts[0].message, "Read from backup files ?");
  EXPECT_EQ(fAlerts.fAlerts[1].title, "Unable to open document \"Song.ZOK\"");
  EXPECT_EQ(fAlerts.fAlerts[1].message,
            "The backup files could not be put in place: \"project.zov\" could not be renamed "
            "\"project.corrupted\". The package is as it was.");
  EXPECT_EQ(Snapshot(Package(), false), before);
  EXPECT_FALSE(fController.hasDocument());
}

// A package someone sent may hold pipes where its files should be: the open neither waits
// on them nor fails for a settings file it cannot use.
TEST_F(MIDocumentOpenTest, PipesInPlaceOfThePackagesFilesNeverHangTheOpen) {
  std::filesystem::rename(In("project.zov"), fFolder.File("project.zov"));
  ASSERT_EQ(::mkfifo(In("project.zov").c_str(), 0644), 0);
  EXPECT_EQ(fController.openDocumentWithContentsOfFile(Package()), nullptr);
  ASSERT_EQ(fAlerts.fAlerts.size(), 1u);
  EXPECT_NE(fAlerts.fAlerts[0].message.find("could not be opened"), std::string::npos);

  std::filesystem::remove(In("project.zov"));
  std::filesystem::rename(fFolder.File("project.zov"), In("project.zov"));
  std::filesystem::remove(In("Settings.plist"));
  ASSERT_EQ(::mkfifo(In("Settings.plist").c_str(), 0644), 0);
  fAlerts.fAlerts.clear();
  MIDivirizDocument* doc = fController.openDocumentWithContentsOfFile(Package());
  ASSERT_NE(doc, nullptr);
  EXPECT_TRUE(fAlerts.fAlerts.empty());
  EXPECT_EQ(doc->model()->getMarkerCount(), 1);
}

TEST_F(MIDocumentOpenTest, AnArchiveWhoseRootIsNotTheDocumentModelIsRefused) {
  auto marker = VostObjCPtr<MIMarker>::Adopt(new MIMarker(5));
  DivirizArchiveHandler handler;
  ASSERT_EQ(handler.WriteArchiveWithObjCHead(In("project.zov").c_str(), marker.get()), 0);
  EXPECT_EQ(DivirizArchiveHandler::GetApplicationClassID("MIDocumentModel"), 0x1014u);
  EXPECT_EQ(fController.openDocumentWithContentsOfFile(Package()), nullptr);
  ASSERT_EQ(fAlerts.fAlerts.size(), 1u);
  EXPECT_EQ(fAlerts.fAlerts[0].title, "Unable to open document \"Song.ZOK\"");
  EXPECT_EQ(fAlerts.fAlerts[0].message.rfind("The document \"Song.ZOK\" could not be opened: its archive ", 0), 0u)
      << fAlerts.fAlerts[0].message;
  EXPECT_FALSE(fController.hasDocument());
}

// Without a backup to offer, an archive that cannot be read still tells the user which
// package and why, and the package is left as it was.
TEST_F(MIDocumentOpenTest, AnUnreadableArchiveWithoutBackupIsNamedWithItsReason) {
  const std::map<std::string, std::string> cases = {
      {"damaged", "its archive is damaged ("},
      {"", "its archive \"project.zov\" is missing"},
  };
  for (const auto& [bytes, reason] : cases) {
    if (bytes.empty())
      std::filesystem::remove(In("project.zov"));
    else
      std::ofstream(In("project.zov"), std::ios::trunc) << bytes;
    const auto before = Snapshot(Package(), false);
    fAlerts.fAlerts.clear();
    EXPECT_EQ(fController.openDocumentWithContentsOfFile(Package()), nullptr);
    ASSERT_EQ(fAlerts.fAlerts.size(), 1u) << reason;
    EXPECT_EQ(fAlerts.fAlerts[0].title, "Unable to open document \"Song.ZOK\"");
    EXPECT_NE(fAlerts.fAlerts[0].message.find("\"Song.ZOK\" could not be opened: " + reason), std::string::npos)
        << fAlerts.fAlerts[0].message;
    EXPECT_EQ(Snapshot(Package(), false), before);
  }
}

TEST_F(MIDocumentOpenTest, RevertReadsTheSavedPackageAndKeepsTheDocumentWhenItCannot) {
  MIDivirizDocument* doc = fController.openDocumentWithContentsOfFile(Package());
  ASSERT_NE(doc, nullptr);
  doc->model()->addMarkerAtTime(200);
  doc->updateDocumentChangeCount(MIUndoRunner::kChangeDone);
  ASSERT_TRUE(fController.revertDocumentToSaved());
  doc = fController.document();
  EXPECT_EQ(doc->model()->getMarkerCount(), 1);
  EXPECT_FALSE(doc->isDocumentEdited());
  EXPECT_EQ(fController.currentDocument(), doc);

  doc->model()->addMarkerAtTime(300);
  std::ofstream(In("project.zov"), std::ios::trunc) << "damaged";
  EXPECT_FALSE(fController.revertDocumentToSaved());
  EXPECT_EQ(fController.document(), doc);
  EXPECT_EQ(doc->model()->getMarkerCount(), 2);
}

// Revert throws the unsaved changes away only when the user agrees: Cancel keeps the
// document, its changes and the package as they are; Revert reads the saved package.
TEST_F(MIDocumentOpenTest, RevertAsksFirstAndCancelKeepsTheDocumentWithItsChanges) {
  MIDivirizDocument* doc = fController.openDocumentWithContentsOfFile(Package());
  ASSERT_NE(doc, nullptr);
  doc->model()->addMarkerAtTime(200);
  doc->updateDocumentChangeCount(MIUndoRunner::kChangeDone);
  const std::map<std::string, std::string> saved = Snapshot(Package(), false);

  fAlerts.fAnswers = {ZzAlertAnswer::kAlternate};  // Cancel
  EXPECT_FALSE(fController.revertDocumentToSaved());
  ASSERT_EQ(fAlerts.fAlerts.size(), 1u);
  EXPECT_EQ(fAlerts.fAlerts[0].title,
            "Do you want to revert to the most recently saved version of the document \"" + doc->displayName() + "\"?");
  EXPECT_EQ(fAlerts.fAlerts[0].message, "Your current changes will be lost.");
  EXPECT_EQ(fController.document(), doc);
  EXPECT_EQ(fController.currentDocument(), doc);
  EXPECT_EQ(doc->model()->getMarkerCount(), 2);
  EXPECT_TRUE(doc->isDocumentEdited());
  EXPECT_EQ(Snapshot(Package(), false), saved);

  fAlerts.fAnswers = {ZzAlertAnswer::kDefault};  // Revert
  ASSERT_TRUE(fController.revertDocumentToSaved());
  EXPECT_EQ(fAlerts.fAlerts.size(), 2u);
  doc = fController.document();
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->model()->getMarkerCount(), 1);
  EXPECT_FALSE(doc->isDocumentEdited());
}

// A revert is no session that ended before saving: the sound of an import undone since the
// save goes as it goes when the document is closed without saving, and the reopened package
// tells of nothing set aside.
TEST_F(MIDocumentOpenTest, RevertingAfterAnUndoneImportRemovesItsSoundWithoutANotice) {
  TVostMediaEngine::RegisterMediaFileHandlers();
  MIDivirizDocument* doc = fController.openDocumentWithContentsOfFile(Package());
  ASSERT_NE(doc, nullptr);
  // At another rate than the document's, the sound is converted into a file of the package.
  const std::string wave = fFolder.File("take.wav");
  ASSERT_TRUE(WriteNoiseWaveFile(wave, 4800, 3, 44100));
  const auto names = [this] {
    std::set<std::string> out;
    for (const auto& [name, bytes] : Snapshot(Package(), false)) out.insert(name);
    return out;
  };
  const std::set<std::string> before = names();
  doc->windowController()->openPanelDidEnd({wave});
  const std::set<std::string> imported = names();
  std::vector<std::string> made;
  std::set_difference(imported.begin(), imported.end(), before.begin(), before.end(), std::back_inserter(made));
  std::erase_if(made, [](const std::string& name) { return !name.ends_with(".mtga") && !name.ends_with(".mov"); });
  ASSERT_EQ(made.size(), 1u);
  ASSERT_TRUE(doc->undo());

  fAlerts.fAlerts.clear();
  fAlerts.fAnswers = {ZzAlertAnswer::kDefault};  // Revert, should the question come
  ASSERT_TRUE(fController.revertDocumentToSaved());
  std::erase_if(fAlerts.fAlerts, [](const Alert& alert) { return alert.message == kMIRevertAlertMessage; });
  EXPECT_TRUE(fAlerts.fAlerts.empty()) << fAlerts.fAlerts[0].title << ": " << fAlerts.fAlerts[0].message;
  EXPECT_FALSE(std::filesystem::exists(In(kVostSetAsideFolder)));
  EXPECT_FALSE(std::filesystem::exists(In(made[0])));
  // Nor does the next open find anything of it.
  ASSERT_TRUE(fController.closeDocument());
  fAlerts.fAlerts.clear();
  ASSERT_NE(fController.openDocumentWithContentsOfFile(Package()), nullptr);
  EXPECT_TRUE(fAlerts.fAlerts.empty()) << fAlerts.fAlerts[0].message;
  EXPECT_FALSE(std::filesystem::exists(In(kVostSetAsideFolder)));
}

void WriteWave(const std::string& path, int frames) {
  SF_INFO info{};
  info.samplerate = 48000;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  std::vector<short> samples(static_cast<size_t>(2 * frames), 1000);
  sf_write_short(file, samples.data(), static_cast<sf_count_t>(samples.size()));
  sf_close(file);
}

// A track of clips, each playing 100 frames of one of the sound files (as they are).
// Only the document keeps the interface objects made here.
void AddClipsOf(MIDivirizDocument* doc, const std::vector<std::string>& files) {
  TVostDoc* vost = doc->vostDocument();
  auto* trackWS = new TVostContainer("Track", vost);
  trackWS->_SetPos({vost->GetTLC(), 0, 0, 0});
  auto track = VostObjCPtr<MIObject>::Adopt(new MIObject(trackWS));
  doc->topLevelContainer()->addChild(track.get());
  for (const std::string& file : files) {
    MEAudioChunkFileManager* manager = vost->GetAudioChunkFileManager();
    const MEAudioChunkFileIndex index = manager->AllocateNewZeroRefMTGAChunkIndex();
    manager->SetChunkFileExternalSFP(index, file.c_str());
    auto* data = new MEAudioClipData(vost);
    data->SetNbChannels(2);
    data->AdoptNewChunkList(MEAudioChunkList(MEAudioChunk(vost, index, 0, 100)));
    auto* clipWS = new MEAudioClip(vost, data);
    data->Release(nullptr);
    clipWS->_SetPos({trackWS, 0, 0, 0});
    auto clip = VostObjCPtr<MIObject>::Adopt(new MIObject(clipWS));
    track->addChild(clip.get());
  }
}

// A track of clips, each playing 100 frames of its own outside sound file of 200 frames.
void AddOutsideClips(MIDivirizDocument* doc, const std::vector<std::string>& files) {
  for (const std::string& file : files)
    WriteWave(file, 200);
  AddClipsOf(doc, files);
}

// A track with a video clip of `movie`, which the import copies into the package, and the
// working movie made of it. Only the document keeps the interface objects made here.
void AddMovieClip(MIDivirizDocument* doc, const std::string& movie) {
  TVostMediaEngine::RegisterMediaFileHandlers();
  TVostDoc* vost = doc->vostDocument();
  auto* trackWS = new TVostContainer("Pictures", vost);
  trackWS->_SetPos({vost->GetTLC(), 0, 0, 0});
  auto track = VostObjCPtr<MIObject>::Adopt(new MIObject(trackWS));
  doc->topLevelContainer()->addChild(track.get());
  VostErr err{};
  TVostWSObjPos pos{trackWS, 0, 0, 0};
  auto* clipWS = new TVideoClip("red", movie, vost->GetVideoDocument(), static_cast<MIProgressBarDlgManager*>(nullptr),
                                &err, pos);
  EXPECT_TRUE(err.IsOK());
  auto clip = VostObjCPtr<MIObject>::Adopt(new MIObject(clipWS));
  track->addChild(clip.get());
  vost->GetMasterMovie()->RebuildFromTree();
}


// Save To makes a copy that stands on its own, whether the package is open by its own path
// or through a link to the folder it lies in (its files are named by the path it was saved
// under): the clips imported by reference, whose links lie in the original package, the
// files of its sub-folders and the movie of its video clip are read from the copy once the
// original is gone, and a sound in a folder beside it whose name begins with the package's
// is still read where it lies.
TEST_F(MIDocumentOpenTest, ASaveToCopyOpensOnItsOwnWithEveryMediumOfTheOriginal) {
  const std::string movie = fFolder.File("red.mov");
  ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -y -f lavfi -i color=c=red:size=32x24:rate=25 -frames:v 25 "
                         "-c:v png '" + movie + "' </dev/null >/dev/null 2>&1").c_str()), 0);
  std::filesystem::create_directory_symlink(fFolder.Path(), fFolder.File("via"));
  const std::string pristine = fFolder.File("pristine");
  std::filesystem::copy(Package(), pristine, std::filesystem::copy_options::recursive);

  for (const bool throughLink : {false, true}) {
    SCOPED_TRACE(throughLink ? "opened through a link to its folder" : "opened by its own path");
    for (const char* made : {"Song.ZOK", "Copy.ZOK", "media", "elsewhere", "Song.ZOK 2"})
      std::filesystem::remove_all(fFolder.File(made));
    std::filesystem::copy(pristine, Package(), std::filesystem::copy_options::recursive);
    MIDivirizDocument* doc = fController.openDocumentWithContentsOfFile(Package(), false);
    ASSERT_NE(doc, nullptr);
    std::filesystem::create_directory(fFolder.File("media"));
    WriteWave(fFolder.File("media/referenced.wav"), 200);
    WriteWave(fFolder.File("media/other.wav"), 200);
    std::filesystem::create_directory(fFolder.File("Song.ZOK 2"));
    WriteWave(fFolder.File("Song.ZOK 2/beside.wav"), 200);
    // What an import by reference leaves: a link in the package, which the document names.
    std::filesystem::create_symlink(fFolder.File("media/referenced.wav"), In("referenced.wav"));
    std::filesystem::create_directory(In("Takes"));
    std::filesystem::copy_file(fFolder.File("media/other.wav"), In("Takes/kept.wav"));
    AddClipsOf(doc, {In("referenced.wav"), In("Takes/kept.wav"), fFolder.File("media/other.wav"),
                     fFolder.File("Song.ZOK 2/beside.wav")});
    AddMovieClip(doc, movie);
    ASSERT_TRUE(doc->saveDocument());
    // The files of the package the master names (the video clip's movie among them).
    std::set<std::string> packageMovies;
    for (const std::string& reference : MovieReferences(In("Master.mov")))
      if (reference.rfind(Package() + "/", 0) == 0 && std::filesystem::exists(reference))
        packageMovies.insert(std::filesystem::path(reference).filename().string());
    ASSERT_FALSE(packageMovies.empty());
    fController.closeDocumentNow();

    doc = fController.openDocumentWithContentsOfFile(throughLink ? fFolder.File("via/Song.ZOK") : Package(), false);
    ASSERT_NE(doc, nullptr);
    fDialogs.fSaveTo = fFolder.File("Copy");
    ASSERT_TRUE(fController.saveDocumentTo());
    fController.closeDocumentNow();
    // The copy's archive names the files it holds relative to itself: never by a path of the
    // original under either of its names, nor by the copy's own absolute path.
    const std::string archive = ReadFile(In("project.zov", Package("Copy")));
    for (const std::string& named : {Package() + "/", fFolder.File("via/Song.ZOK/"),
                                     std::filesystem::canonical(Package()).string() + "/", Package("Copy") + "/",
                                     std::filesystem::canonical(Package("Copy")).string() + "/"})
      EXPECT_EQ(archive.find(named), std::string::npos) << "the copy's archive names " << named;

    // The original goes away, and so does what its link pointed at.
    std::filesystem::create_directory(fFolder.File("elsewhere"));
    std::filesystem::rename(Package(), fFolder.File("elsewhere/Song.ZOK"));
    std::filesystem::rename(fFolder.File("media/referenced.wav"), fFolder.File("elsewhere/referenced.wav"));
    const std::string copy = Package("Copy");
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(In("referenced.wav", copy))));
    fAlerts.fAlerts.clear();
    doc = fController.openDocumentWithContentsOfFile(copy, false);
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(fAlerts.fAlerts.empty()) << fAlerts.fAlerts.front().message;
    EXPECT_FALSE(doc->isDocumentEdited());
    TVostDoc* vost = doc->vostDocument();
    EXPECT_TRUE(vost->GetOpenProblems().empty());
    MEAudioChunkFileManager* files = vost->GetAudioChunkFileManager();
    std::vector<std::string> read;
    for (long i = 0; i < files->GetNbChunkFileInfos(); ++i) {
      const std::string path = files->GetSFPPath(static_cast<MEAudioChunkFileIndex>(i));
      if (path.empty())
        continue;
      read.push_back(path);
      EXPECT_EQ(path.find(fFolder.File("elsewhere")), std::string::npos) << path;
      MESFPAudioFile file;
      ASSERT_TRUE(file.OpenRead(path.c_str()).IsOK()) << path;
      EXPECT_EQ(file.GetNbFrames(), 200) << path;
    }
    EXPECT_EQ(read.size(), 4u);
    EXPECT_TRUE(files->CheckFilesInUse().empty());
    // Its master names the copy's own movie files, never the original's under any of its
    // names; so do its video references.
    const std::string inCopy = std::filesystem::canonical(copy).string() + "/";
    std::vector<std::string> named;
    std::set<std::string> copiedMovies;
    for (const std::string& reference : MovieReferences(In("Master.mov", copy))) {
      // Each is there: the copy's own files, and the movie and sounds outside every package.
      EXPECT_TRUE(std::filesystem::exists(reference)) << reference;
      EXPECT_NE(reference.rfind(Package() + "/", 0), 0u) << reference;
      EXPECT_NE(reference.rfind(fFolder.File("via/"), 0), 0u) << reference;
      const std::string name = std::filesystem::path(reference).filename().string();
      if (packageMovies.count(name) != 0) {
        named.push_back(reference);
        copiedMovies.insert(name);
      }
    }
    EXPECT_EQ(copiedMovies, packageMovies);
    for (long i = 0; i < vost->GetDataFileRefCount(); ++i)
      if (const VostDataFileRef* ref = vost->GetDataFileRef(i))
        named.push_back(ref->GetFilePath());
    for (const std::string& path : named) {
      ASSERT_TRUE(std::filesystem::exists(path)) << path;
      EXPECT_EQ(std::filesystem::canonical(path).string().rfind(inCopy, 0), 0u) << path;
    }
    fController.closeDocumentNow();
  }
}

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The files this process has open.
std::vector<std::string> OpenFilesOfThisProcess() {
  std::vector<std::string> files;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
    const std::filesystem::path target = std::filesystem::read_symlink(entry.path(), error);
    if (!error)
      files.push_back(target.string());
  }
  return files;
}

// A package that is moved, renamed or copied (its original kept, or deleted) opens without a
// word and uses only its own files: the sounds imported in place (a link to a file outside
// and a link to a recording kept in the package), the movie of its video clip, and its
// master. That holds for a package saved now, whose archive, master and links name the
// package's files relative to it, and for one saved before with absolute paths (its archive
// and master written in that form, its link absolute): a copy never opens the original's
// files even while the original is there, and the old link is made relative.
TEST_F(MIDocumentOpenTest, AMovedRenamedOrCopiedPackageUsesOnlyItsOwnFiles) {
  const std::string movie = fFolder.File("red.mov");
  ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -y -f lavfi -i color=c=red:size=32x24:rate=25 -frames:v 25 "
                         "-c:v png '" + movie + "' </dev/null >/dev/null 2>&1").c_str()), 0);
  std::filesystem::create_directory(fFolder.File("media"));
  const std::string outside = fFolder.File("media/tone10.wav");
  WriteWave(outside, 200);
  MIDivirizDocument* doc = fController.openDocumentWithContentsOfFile(Package(), false);
  ASSERT_NE(doc, nullptr);
  std::filesystem::create_directory(In("Recovered Recordings"));
  WriteWave(In("Recovered Recordings/take.wav"), 300);
  MEApplicationServices services;
  std::vector<std::string> links;
  for (const std::string& target : {outside, In("Recovered Recordings/take.wav")}) {
    ZzString link;
    const ZzString targetPath(target.c_str());
    services.CreateAliasFileInProjectPackage(&link, &targetPath, Package());
    links.push_back(link.getStdString());
  }
  ASSERT_EQ(links, (std::vector<std::string>{In("tone10.wav"), In("take.wav")}));
  AddClipsOf(doc, links);
  AddMovieClip(doc, movie);
  ASSERT_TRUE(doc->saveDocument());
  const std::string saved = fFolder.File("saved"), old = fFolder.File("old");
  std::filesystem::copy(Package(), saved, std::filesystem::copy_options::recursive |
                                              std::filesystem::copy_options::copy_symlinks);
  // The same package as an earlier save left it: every path absolute.
  {
    DivirizArchiveHandler handler;
    ASSERT_EQ(handler.WriteArchiveWithObjCHead(In("project.zov").c_str(), doc->model()), 0);
    const std::vector<uint8_t> master = QTMovieFile::Flatten(*doc->vostDocument()->GetMasterMovie()->GetMovie());
    for (const char* name : {"Master.mov", "WorkingMaster.mov"})
      std::ofstream(In(name), std::ios::binary).write(reinterpret_cast<const char*>(master.data()),
                                                      static_cast<std::streamsize>(master.size()));
    std::filesystem::remove(In("take.wav"));
    std::filesystem::create_symlink(In("Recovered Recordings/take.wav"), In("take.wav"));
  }
  fController.closeDocumentNow();
  ASSERT_NE(FileBytes(In("project.zov")).find(In("take.wav")), std::string::npos);
  ASSERT_NE(FileBytes(In("Master.mov")).find(Package() + "/"), std::string::npos);
  std::filesystem::rename(Package(), old);

  const std::string elsewhere = fFolder.File("elsewhere/Song.ZOK"), renamed = Package("Renamed"),
                    copy = Package("Copy");
  std::filesystem::create_directory(fFolder.File("elsewhere"));
  const struct {
    const char* what;
    std::string opened;
    bool copied, originalKept;
  } cases[] = {
      {"moved", elsewhere, false, false},
      {"renamed", renamed, false, false},
      {"copied, the original deleted", copy, true, false},
      {"copied, the original kept", copy, true, true},
  };
  for (const std::string& form : {saved, old}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (form == old ? ", saved with absolute paths" : ""));
      for (const std::string& made : {Package(), elsewhere, renamed, copy})
        std::filesystem::remove_all(made);
      std::filesystem::copy(form, Package(), std::filesystem::copy_options::recursive |
                                                 std::filesystem::copy_options::copy_symlinks);
      if (c.copied)
        std::filesystem::copy(Package(), c.opened, std::filesystem::copy_options::recursive |
                                                       std::filesystem::copy_options::copy_symlinks);
      else
        std::filesystem::rename(Package(), c.opened);
      if (c.copied && !c.originalKept)
        std::filesystem::remove_all(Package());
      const std::string original = Package() + "/";
      const std::string mine = std::filesystem::canonical(c.opened).string() + "/";

      fAlerts.fAlerts.clear();
      doc = fController.openDocumentWithContentsOfFile(c.opened, false);
      ASSERT_NE(doc, nullptr);
      EXPECT_TRUE(fAlerts.fAlerts.empty()) << fAlerts.fAlerts.front().message;
      TVostDoc* vost = doc->vostDocument();
      EXPECT_TRUE(vost->GetOpenProblems().empty());
      // Each sound is read from the opened package's link, and each link leads where it
      // should: the recording kept in the package to the package's own.
      MEAudioChunkFileManager* files = vost->GetAudioChunkFileManager();
      std::map<std::string, long long> frames;
      for (long i = 0; i < files->GetNbChunkFileInfos(); ++i) {
        const auto index = static_cast<MEAudioChunkFileIndex>(i);
        const std::string path = files->GetPath(index);
        if (files->IsChunkFileMTGA(index))
          continue;
        EXPECT_EQ(path.rfind(c.opened + "/", 0), 0u) << path;
        MESFPAudioFile file;
        ASSERT_TRUE(file.OpenRead(files->GetSFPPath(index).c_str()).IsOK()) << path;
        frames[std::filesystem::path(path).filename().string()] = file.GetNbFrames();
      }
      EXPECT_EQ(frames, (std::map<std::string, long long>{{"take.wav", 300}, {"tone10.wav", 200}}));
      EXPECT_EQ(std::filesystem::read_symlink(In("take.wav", c.opened)).string(), "Recovered Recordings/take.wav");
      EXPECT_EQ(std::filesystem::read_symlink(In("tone10.wav", c.opened)).string(), outside);
      EXPECT_TRUE(files->CheckFilesInUse().empty());
      // The working movie and the video references name the opened package's files, or the
      // movie outside every package.
      std::vector<std::string> named;
      for (size_t i = 1; i <= vost->GetMasterMovie()->GetMovie()->GetTrackCount(); ++i)
        if (const QTMedia* media = vost->GetMasterMovie()->GetMovie()->GetIndTrack(i)->GetMedia())
          for (const std::string& reference : media->GetDataRefs())
            if (!reference.empty() && reference != movie)
              named.push_back(reference);
      for (long i = 0; i < vost->GetDataFileRefCount(); ++i)
        if (const VostDataFileRef* ref = vost->GetDataFileRef(i))
          named.push_back(ref->GetFilePath());
      EXPECT_FALSE(named.empty());
      for (const std::string& path : named) {
        ASSERT_TRUE(std::filesystem::exists(path)) << path;
        EXPECT_EQ(std::filesystem::canonical(path).string().rfind(mine, 0), 0u) << path;
      }
      for (const std::string& open : OpenFilesOfThisProcess())
        EXPECT_NE(open.rfind(original, 0), 0u) << open;
      // Saved where it is now, it stores no absolute path of a file of its own.
      ASSERT_TRUE(doc->saveDocument());
      for (const char* name : {"project.zov", "Master.mov", "WorkingMaster.mov"}) {
        const std::string bytes = FileBytes(In(name, c.opened));
        for (const std::string& folder : {c.opened, mine.substr(0, mine.size() - 1), Package()})
          EXPECT_EQ(bytes.find(folder + "/"), std::string::npos) << name << " names " << folder;
      }
      fController.closeDocumentNow();
    }
  }
}

// Sounds of another package imported in place (a link made in this package to that
// package's file) stay that package's files through a save and a reopen, twice: the link
// never comes to lead to itself, nothing asks for a file, and this package's own take of the
// same number never stands in for the other package's.
TEST_F(MIDocumentOpenTest, ASoundImportedFromAnotherPackageStaysThatPackagesFile) {
  const std::string other = fFolder.File("Other.ZOK");
  std::filesystem::create_directories(other + "/Recovered Recordings");
  std::filesystem::create_directories(In("Recovered Recordings"));
  const std::string foo = other + "/foo.wav", take = other + "/Recovered Recordings/mtgaudiochunk0x00000001.wav";
  WriteWave(foo, 300);
  WriteWave(take, 400);
  WriteWave(In("Recovered Recordings/mtgaudiochunk0x00000001.wav"), 500);
  MIDivirizDocument* doc = fController.openDocumentWithContentsOfFile(Package(), false);
  ASSERT_NE(doc, nullptr);
  MEApplicationServices services;
  std::vector<std::string> links;
  for (const std::string& target : {foo, take}) {
    ZzString link;
    const ZzString targetPath(target.c_str());
    services.CreateAliasFileInProjectPackage(&link, &targetPath, Package());
    links.push_back(link.getStdString());
  }
  AddClipsOf(doc, links);
  ASSERT_TRUE(doc->saveDocument());
  fController.closeDocumentNow();
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE("reopened " + std::to_string(round) + " times");
    fAlerts.fAlerts.clear();
    doc = fController.openDocumentWithContentsOfFile(Package(), false);
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(fAlerts.fAlerts.empty()) << fAlerts.fAlerts.front().message;
    EXPECT_EQ(std::filesystem::read_symlink(links[0]).string(), foo);
    EXPECT_EQ(std::filesystem::read_symlink(links[1]).string(), take);
    MEAudioChunkFileManager* files = doc->vostDocument()->GetAudioChunkFileManager();
    std::map<std::string, long long> frames;
    for (long i = 0; i < files->GetNbChunkFileInfos(); ++i) {
      const auto index = static_cast<MEAudioChunkFileIndex>(i);
      if (files->IsChunkFileMTGA(index))
        continue;
      MESFPAudioFile file;
      ASSERT_TRUE(file.OpenRead(files->GetSFPPath(index).c_str()).IsOK()) << files->GetPath(index);
      frames[files->GetPath(index)] = file.GetNbFrames();
    }
    EXPECT_EQ(frames, (std::map<std::string, long long>{{links[0], 300}, {links[1], 400}}));
    EXPECT_TRUE(files->CheckFilesInUse().empty());
    ASSERT_TRUE(doc->saveDocument());
    fController.closeDocumentNow();
  }
}

// A new package is built under a temporary name and then takes its own: its master (as
// first saved, as saved again in the same session, and after a reopen) and its archive name
// only files of the package as it is named now.
TEST_F(MIDocumentOpenTest, ANewDocumentNamesOnlyFilesOfItsOwnPackage) {
  const std::string inPackage = std::filesystem::canonical(Package()).string() + "/";
  auto expectOwnFiles = [&](MIDivirizDocument* doc, const char* when) {
    SCOPED_TRACE(when);
    const std::vector<std::string> references = MovieReferences(In("Master.mov"));
    EXPECT_FALSE(references.empty());
    std::vector<std::string> named = references;
    if (doc != nullptr) {
      TVostDoc* vost = doc->vostDocument();
      for (long i = 0; i < vost->GetDataFileRefCount(); ++i)
        if (const VostDataFileRef* ref = vost->GetDataFileRef(i))
          named.push_back(ref->GetFilePath());
      for (long i = 0; i < vost->GetAudioChunkFileManager()->GetNbChunkFileInfos(); ++i)
        named.push_back(vost->GetAudioChunkFileManager()->GetPath(static_cast<MEAudioChunkFileIndex>(i)));
    }
    for (const std::string& path : named) {
      ASSERT_TRUE(std::filesystem::exists(path)) << path;
      EXPECT_EQ(std::filesystem::canonical(path).string().rfind(inPackage, 0), 0u) << path;
    }
  };
  // The fixture made the document, saved it once more and closed it.
  expectOwnFiles(nullptr, "made and saved in one session");
  MIDivirizDocument* doc = fController.openDocumentWithContentsOfFile(Package(), false);
  ASSERT_NE(doc, nullptr);
  EXPECT_TRUE(fAlerts.fAlerts.empty());
  EXPECT_TRUE(doc->vostDocument()->GetOpenProblems().empty());
  expectOwnFiles(doc, "reopened");
  doc->model()->addMarkerAtTime(200);
  ASSERT_TRUE(doc->saveDocument());
  expectOwnFiles(doc, "reopened and saved");
  fController.closeDocumentNow();

  // The master exactly as the making of a new document saves it.
  doc = fController.newDocumentAtPath(fFolder.File("Fresh"), 0);
  ASSERT_NE(doc, nullptr);
  const std::string fresh = std::filesystem::canonical(Package("Fresh")).string() + "/";
  for (const std::string& reference : MovieReferences(In("Master.mov", Package("Fresh")))) {
    ASSERT_TRUE(std::filesystem::exists(reference)) << reference;
    EXPECT_EQ(std::filesystem::canonical(reference).string().rfind(fresh, 0), 0u) << reference;
  }
  fController.closeDocumentNow();
}

TEST_F(MIDocumentOpenTest, FilesTheDocumentCannotUseAreNamedInOneAlert) {
  // Two clips playing 100 frames of two outside sound files.
  MIDivirizDocument* doc = fController.openDocumentWithContentsOfFile(Package(), false);
  ASSERT_NE(doc, nullptr);
  AddOutsideClips(doc, {fFolder.File("first.wav"), fFolder.File("second.wav")});
  ASSERT_TRUE(doc->saveDocument());
  fController.closeDocumentNow();
  // Both files are cut short behind the document's back.
  WriteWave(fFolder.File("first.wav"), 50);
  WriteWave(fFolder.File("second.wav"), 50);
  fAlerts.fAlerts.clear();
  doc = fController.openDocumentWithContentsOfFile(Package(), false);
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(fAlerts.fAlerts.size(), 1u);
  EXPECT_EQ(fAlerts.fAlerts[0].title, "Opening \"Song.ZOK\"");
  EXPECT_NE(fAlerts.fAlerts[0].message.find("first.wav"), std::string::npos);
  EXPECT_NE(fAlerts.fAlerts[0].message.find("second.wav"), std::string::npos);
}

// Answers the missing-file question with a path chosen by the test.
class RelocatingServices : public MEApplicationServices {
public:
  void ComplainAboutMissingAudioPlugin(VQUEXPluginClassSig) override {}
  void ShowWarning(const std::string&) override {}
  std::string LocateMissingFile(const std::string&) override { return fAnswer; }
  std::string fAnswer;
};

TEST_F(MIDocumentOpenTest, ADocumentThatReadingChangedOpensEdited) {
  MIDivirizDocument* doc = fController.openDocumentWithContentsOfFile(Package(), false);
  ASSERT_NE(doc, nullptr);
  AddOutsideClips(doc, {fFolder.File("gone.wav")});
  ASSERT_TRUE(doc->saveDocument());
  fController.closeDocumentNow();
  std::filesystem::rename(fFolder.File("gone.wav"), fFolder.File("found.wav"));
  RelocatingServices services;
  services.fAnswer = fFolder.File("found.wav");
  TVostMediaEngine::SetApplicationServices(&services);
  doc = fController.openDocumentWithContentsOfFile(Package(), false);
  TVostMediaEngine::SetApplicationServices(&fEngine.fServices);
  ASSERT_NE(doc, nullptr);
  EXPECT_TRUE(doc->isDocumentEdited());
  EXPECT_TRUE(doc->model()->undoStack().empty());
}

// Saves packages with every kind of record and setting, and keeps their archives and settings
// as the seeds of the package readers' fuzzers: in the corpus folder that
// STROVANE_WRITE_FUZZ_SEEDS names (tests/fuzz/corpus), or else in the test's own folder.
TEST_F(MIDocumentOpenTest, SavedPackagesGiveThePackageReadersTheirSeeds) {
  const char* named = std::getenv("STROVANE_WRITE_FUZZ_SEEDS");
  const std::string corpus = named != nullptr ? std::string(named) : fFolder.File("corpus");
  const std::string archives = std::string(corpus) + "/PackageArchiveReader";
  const std::string settings = std::string(corpus) + "/PackageSettingsReader";
  std::filesystem::create_directories(archives);
  std::filesystem::create_directories(settings);
  auto keep = [&](const std::string& from, const std::string& to) {
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
  };
  keep(In("project.zov"), archives + "/package-marker");

  MIDivirizDocument* doc = fController.openDocumentWithContentsOfFile(Package(), false);
  ASSERT_NE(doc, nullptr);
  WriteWave(fFolder.File("outside.wav"), 200);
  std::filesystem::create_symlink(fFolder.File("outside.wav"), In("outside.wav"));
  AddClipsOf(doc, {In("outside.wav"), fFolder.File("outside.wav")});
  doc->model()->addMarkerAtTime(44100);
  doc->model()->setTempo(96);
  doc->model()->savedViews().push_back(
      VostObjCPtr<MIOverviewSavedView>::Adopt(new MIOverviewSavedView("Chorus", 1, 2, 44100, 10)));
  MIDocumentSettings& values = doc->documentSettings();
  values.setInteger(kMISettingHZoomIndex, 7);
  values.setInteger(kMISettingVZoomIndex, 3);
  values.setPoint(kMISettingScrollPoint, {12.5, 300});
  values.setRect(kMISettingWindowFrame, {20, 40, 1024, 700});
  values.setPoint(kMISettingViewerTopLeftLocation, {600, 80});
  values.setReal(kMISettingViewerMagnification, 1.5);
  values.setString("fromANewerVersion", "kept");
  ASSERT_TRUE(doc->saveDocument());
  ASSERT_TRUE(doc->saveDocumentSettings());
  keep(In("project.zov"), archives + "/package-clips-views");
  keep(In("Settings.plist"), settings + "/settings-every-key.xml");
  fController.closeDocumentNow();
  MIDocumentSettings closed;
  closed.setReal(kMISettingPlayPos, 0);
  closed.setBoolean(kMISettingFollowPlaybar, true);
  ASSERT_TRUE(closed.save(settings + "/settings-new-document.xml"));
  for (const auto& folder : {archives, settings})
    for (const auto& seed : std::filesystem::directory_iterator(folder))
      EXPECT_GT(std::filesystem::file_size(seed.path()), 0u) << seed.path();
}

}  // namespace
