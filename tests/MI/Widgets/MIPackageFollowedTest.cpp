// A package renamed, moved or removed while its document is open, with real documents, real
// sounds and the real processing: a destructive edit writes its sound into the folder the
// document holds whatever stands at the old name, Revert reads that folder again, and once
// the folder is gone (moved to another disk: copied, then removed) Save To still makes a
// whole copy of the document from the files it holds. A copy is the document as it stands,
// without the sounds only its undo or redo holds. Movie files (an import's copy, a render of
// a video effect, a clip's fade, a still clip) go where sounds go.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "MIDocumentTestSupport.h"
#include "OfflineProcessing/OfflineAudioProcessorReverse.h"
#include "Platform/Files/PackageFolder.h"
#include "Source/MI/Document/MIPackage.h"
#include "Source/MI/Document/MIPackageLock.h"
#include "Source/MI/Model/MIDocumentModel.h"
#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Model/MIWSSelection.h"
#include "Source/MI/Shell/MIDivirizDocument.h"
#include "Source/MI/Timeline/MIMainViewController.h"
#include "Source/MI/_Commands/MIAudioProcessingCommand.h"
#include "Source/MI/_Commands/MICommand.h"
#include "Source/MI/_Commands/MICreateFromFileCommands.h"
#include "Source/MI/_Commands/MIFreezeRender.h"
#include "Source/MI/_Commands/MIStillClipCommand.h"
#include "Source/MI/_Commands/MIVideoEffectCommands.h"
#include "Source/MI/_Commands/MIVideoProcessingCommands.h"
#include "Source/Vost/Archive/ZzArchPtrArray.h"
#include "Zz/ZzException.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostMediaEngine.h"
#include "Source/Vost/VostDataFileRef.h"
#include "Source/Vost/VostEffectParameterDialog.h"
#include "Source/Vost/_ME/MEAudioChunkFileManager.h"
#include "Source/Vost/_ME/MEAudioClip.h"
#include "Source/Vost/_ME/MEAudioClipData.h"
#include "Source/Vost/_ME/MEMTGAAudioFile.h"
#include "support/NoiseWave.h"
#include "support/ScriptedEffectDialog.h"

using namespace mi_test;

namespace {

namespace fs = std::filesystem;

// The sound files of a package, by name.
std::set<std::string> SoundFilesIn(const std::string& package) {
  std::set<std::string> names;
  if (!fs::exists(package))
    return names;
  for (const auto& entry : fs::directory_iterator(package))
    if (entry.path().extension() == ".mtga")
      names.insert(entry.path().filename().string());
  return names;
}

// The entries of a folder tree by their paths in it: each file by its size, a hash of its
// bytes, its inode and its time of change, each link by where it leads and its inode: what
// Snapshot compares, and a file written again with the same bytes or a link replaced too,
// short enough to read when a comparison fails.
std::map<std::string, std::string> Digest(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = entry.path().lexically_relative(folder).string();
    struct stat info {};
    if (::lstat(entry.path().c_str(), &info) != 0 || S_ISDIR(info.st_mode))
      continue;
    const std::string identity = " inode " + std::to_string(info.st_ino) + " changed " +
                                 std::to_string(info.st_ctim.tv_sec) + "." + std::to_string(info.st_ctim.tv_nsec);
    if (S_ISLNK(info.st_mode)) {
      files[name] = "link to " + fs::read_symlink(entry.path()).string() + identity;
      continue;
    }
    const std::string bytes = ReadFile(entry.path().string());
    files[name] = std::to_string(bytes.size()) + ":" + std::to_string(std::hash<std::string>{}(bytes)) + identity;
  }
  return files;
}

// The movie files the document made in a package, by name.
std::set<std::string> MovieFilesIn(const std::string& package) {
  std::set<std::string> names;
  if (!fs::exists(package))
    return names;
  for (const auto& entry : fs::directory_iterator(package))
    if (entry.path().filename().string().rfind("MovieFile_", 0) == 0)
      names.insert(entry.path().filename().string());
  return names;
}

// The top-level objects of the document: kind and start, in their order.
std::vector<std::pair<int, VostTime>> TopLevelOf(MIDivirizDocument* doc) {
  std::vector<std::pair<int, VostTime>> objects;
  for (const auto& child : doc->topLevelContainer()->getChildren())
    objects.emplace_back(child->getType(), child->WSObject()->GetAbsoluteStartTime());
  return objects;
}

// The package renamed while its document is open, as a person does in a file manager; with
// a backup of it put back at the old name (`cp -a`) when asked.
void RenameWhileOpen(const std::string& from, const std::string& to, bool backupAtOldName) {
  fs::rename(from, to);
  if (backupAtOldName)
    fs::copy(to, from, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
}

// The real file operations; at the call numbered `fAt` (from 1, reads counted too) the package
// `fFrom` is renamed `fTo` and a backup of it put at the old name, as a person may do at any
// moment of a save or a copy. The backup is told from the package: its "notes.txt" says so and
// it holds one more file.
class RenamedAtACall : public MIPosixFileOps {
public:
  void Arm(int at, const std::string& from, const std::string& to) {
    fAt = at;
    fCalls = 0;
    fFrom = from;
    fTo = to;
  }
  int Calls() const { return fCalls; }
  // The backup as it was made, and the package renamed then.
  const std::map<std::string, std::string>& Backup() const { return fBackup; }
  const std::map<std::string, std::string>& Renamed() const { return fRenamed; }

  bool remove(const std::string& path) override { return Call() && MIPosixFileOps::remove(path); }
  bool rename(const std::string& from, const std::string& to) override {
    return Call() && MIPosixFileOps::rename(from, to);
  }
  bool copy(const std::string& from, const std::string& to) override { return Call() && MIPosixFileOps::copy(from, to); }
  bool mkdir(const std::string& path, uint32_t mode) override { return Call() && MIPosixFileOps::mkdir(path, mode); }
  MIFileInfo stat(const std::string& path) override { return Call(), MIPosixFileOps::stat(path); }
  bool fsync(const std::string& folder) override { return Call() && MIPosixFileOps::fsync(folder); }
  std::vector<std::string> list(const std::string& folder) override { return Call(), MIPosixFileOps::list(folder); }

private:
  bool Call() {
    if (++fCalls == fAt) {
      RenameWhileOpen(fFrom, fTo, true);
      std::ofstream(fFrom + "/notes.txt") << "the backup's";
      std::ofstream(fFrom + "/stranger.txt") << "only in the backup";
      // What a save killed long ago left, which a clean-up of the backup would remove.
      const std::string leftover = fFrom + "/.Master.mov.saving-Ab12Cd";
      std::ofstream(leftover) << "a stale temporary";
      const timespec old[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
      ::utimensat(AT_FDCWD, leftover.c_str(), old, 0);
      fBackup = Digest(fFrom);
      fRenamed = Digest(fTo);
    }
    return true;
  }
  std::map<std::string, std::string> fBackup;
  std::map<std::string, std::string> fRenamed;
  int fAt = 0;
  int fCalls = 0;
  std::string fFrom;
  std::string fTo;
};

std::vector<float> FramesOf(MIObject* clip) {
  MEAudioClipData* data = static_cast<MEAudioClip*>(clip->WSObject())->GetClipData();
  const VostTime frames = data->GetDuration() * data->GetNbChannels();
  std::vector<float> out(static_cast<size_t>(frames));
  EXPECT_TRUE(data->ReadFloatFramesToFlatBuffer(out.data(), 0, data->GetDuration(), kMEMainThread).IsOK());
  return out;
}

class MIPackageFollowedTest : public DocumentTest {
protected:
  MIPackageFollowedTest() {
    TVostMediaEngine::RegisterMediaFileHandlers();
    MEApplicationPreferences preferences = fEngine.fServices.GetPreferences();
    preferences.referenceExternalFiles = false;
    fEngine.fServices.SetPreferences(preferences);
    EXPECT_TRUE(WriteNoiseWaveFile(fSound, 44100, 7, 22050));
  }

  // A new document "NAME.ZOK" holding the sound, saved; its window open.
  MIDivirizDocument* DocumentWithTheSound(const std::string& name) {
    MIDivirizDocument* doc = fController.newDocumentAtPath(fFolder.File(name), 0, true);
    if (doc == nullptr)
      return nullptr;
    doc->windowController()->openPanelDidEnd({fSound});
    EXPECT_EQ(doc->topLevelContainer()->getChildren().size(), 1u);
    EXPECT_TRUE(fController.saveDocument()) << AlertText();
    return doc;
  }

  static MIObject* TheClip(MIDivirizDocument* doc) { return doc->topLevelContainer()->getChildren().at(0).get(); }

  // A one-second Motion JPEG movie without sound, beside the packages.
  std::string Movie(const std::string& name) {
    const std::string path = fFolder.File(name);
    if (fs::exists(path))
      return path;
    const std::string command = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=d=1:s=160x120:r=25 -c:v mjpeg '" +
                                path + "' </dev/null >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return path;
  }

  // File > Import of the movie at the time, below the sound (copied into the package).
  static long Import(MIDivirizDocument* doc, const std::string& movie, VostTime at) {
    auto command = VostObjCPtr<MICreateWSObjsFromFilesCommand>::Adopt(new MICreateWSObjsFromFilesCommand({movie}, doc));
    command->setFirstPosition(MIPoint{at, 400});
    command->setParent(doc->topLevelContainer());
    return doc->doCmd(command.get());
  }

  // Two movies imported into the document one after the other, the first enclosed in a
  // video effect (a wipe); saved.
  void AddMovies(MIDivirizDocument* doc) {
    ASSERT_EQ(Import(doc, Movie("a.mov"), 0), kMICommandDone) << AlertText();
    ASSERT_EQ(Import(doc, Movie("b.mov"), 3 * 44100), kMICommandDone) << AlertText();
    vost_test::ScriptedEffectDialog dialog({kVostEffectDialogConfirmed});
    VostSetEffectParameterDialog(&dialog);
    auto selection = VostObjCPtr<MIWSSelection>::Adopt(new MIWSSelection);
    selection->addObject(TopLevel(doc, kMITypeVideoClip), 1);
    auto effect = VostObjCPtr<MICreateVideoProcessorCommand>::Adopt(new MICreateVideoProcessorCommand(doc, selection.get()));
    const bool confirmed = effect->displaySetupDialog();
    VostSetEffectParameterDialog(nullptr);
    ASSERT_TRUE(confirmed);
    ASSERT_EQ(doc->doCmd(effect.get()), kMICommandDone) << AlertText();
    ASSERT_NE(TopLevel(doc, kMITypeVideoEffect), nullptr);
    ASSERT_TRUE(fController.saveDocument()) << AlertText();
  }

  // The first top-level object of that kind, or null.
  static MIObject* TopLevel(MIDivirizDocument* doc, int type) {
    for (const auto& child : doc->topLevelContainer()->getChildren())
      if (child->getType() == type)
        return child.get();
    return nullptr;
  }

  // Render of the video effect, as the Render command makes it.
  static long RenderTheEffect(MIDivirizDocument* doc) {
    auto selection = VostObjCPtr<MIWSSelection>::Adopt(new MIWSSelection);
    selection->addObject(TopLevel(doc, kMITypeVideoEffect), 1);
    auto command = VostObjCPtr<MIFreezeCommand>::Adopt(new MIFreezeCommand(selection.get()));
    return command->displaySetupDialog() ? doc->doCmd(command.get()) : kMICommandFailed;
  }

  // Fade In of the whole video clip standing alone.
  static long FadeTheClip(MIDivirizDocument* doc) {
    auto command = VostObjCPtr<MIFadeVideoCommand>::Adopt(
        new MIFadeVideoCommand(TopLevel(doc, kMITypeVideoClip), kVostUndefinedTime, kVostUndefinedTime, 0));
    return doc->doCmd(command.get());
  }

  // Create Still Clip from Frame with nothing selected: the picture at the play position.
  static long CreateStillClip(MIDivirizDocument* doc) {
    auto command = VostObjCPtr<MICreatePictFromFrameCommand>::Adopt(new MICreatePictFromFrameCommand(nullptr, doc));
    return doc->doCmd(command.get());
  }

  // The files of the movie references the document uses.
  static std::vector<std::string> UsedMovieFiles(MIDivirizDocument* doc) {
    std::vector<std::string> used;
    const TVostDoc* vost = doc->vostDocument();
    for (long i = 0; i < vost->GetDataFileRefCount(); ++i)
      if (const VostDataFileRef* ref = vost->GetDataFileRef(i); ref != nullptr && ref->GetRefCount() > 0)
        used.push_back(ref->GetFilePath());
    return used;
  }

  // Audio > Process > Reverse on the document's clip.
  static long Reverse(MIDivirizDocument* doc) {
    auto selection = VostObjCPtr<MIWSSelection>::Adopt(new MIWSSelection);
    selection->addObject(TheClip(doc), 1);
    auto command = VostObjCPtr<MIAudioProcessingCommand>::Adopt(
        new MIAudioProcessingCommand(selection.get(), OfflineAudioProcessorReverse::GetInstance()));
    return doc->doCmd(command.get());
  }

  // The paths of the sound files the clip of the document plays.
  static std::vector<std::string> PlayedFiles(MIDivirizDocument* doc) {
    std::vector<std::string> played;
    const MEAudioChunkFileManager* files = doc->vostDocument()->GetAudioChunkFileManager();
    for (long i = 0; i < files->GetNbChunkFileInfos(); ++i)
      if (files->GetRefCount(static_cast<MEAudioChunkFileIndex>(i)) > 0)
        played.push_back(files->GetPath(static_cast<MEAudioChunkFileIndex>(i)));
    return played;
  }

  std::string AlertText() const {
    std::string text;
    for (const Alert& alert : fAlerts.fAlerts)
      text += alert.title + ": " + alert.message + "\n";
    return text;
  }

  const std::string fSound = fFolder.File("tone.wav");
};

// Renamed while open, with a backup of it put at the old name or nothing there: Reverse
// writes its sound into the package under its new name (before, into the backup, or it failed
// for want of a folder), the save says where it saved, and the package reopened plays the
// reversed sound from its own files. The backup is not touched.
TEST_F(MIPackageFollowedTest, AnEditAfterARenameWritesIntoTheFolderTheDocumentHolds) {
  const struct {
    const char* name;
    bool backupAtOldName;
  } cases[] = {{"Backup", true}, {"Nothing", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MIDivirizDocument* doc = DocumentWithTheSound(c.name);
    ASSERT_NE(doc, nullptr) << AlertText();
    const std::string old = doc->fileName();
    const std::string renamed = fFolder.File(std::string(c.name) + "-renamed.ZOK");
    const std::vector<float> before = FramesOf(TheClip(doc));
    RenameWhileOpen(old, renamed, c.backupAtOldName);
    const auto backup = c.backupAtOldName ? Snapshot(old) : std::map<std::string, std::string>{};
    const auto atOldName = [&] { return fs::exists(old) ? Snapshot(old) : std::map<std::string, std::string>{}; };
    const std::set<std::string> sounds = SoundFilesIn(renamed);

    fAlerts.fAlerts.clear();
    ASSERT_EQ(Reverse(doc), kMICommandDone) << AlertText();
    EXPECT_TRUE(fAlerts.fAlerts.empty()) << AlertText();
    EXPECT_EQ(atOldName(), backup) << "the edit wrote into the folder at the old name";
    EXPECT_EQ(SoundFilesIn(renamed).size(), sounds.size() + 1) << "the edit wrote no sound into the held folder";
    ASSERT_TRUE(fController.saveDocument()) << AlertText();
    ASSERT_EQ(fAlerts.fAlerts.size(), 1u) << AlertText();
    EXPECT_NE(fAlerts.fAlerts[0].message.find("now \"" + renamed + "\""), std::string::npos) << AlertText();
    EXPECT_EQ(atOldName(), backup);
    fController.closeDocumentNow();

    fAlerts.fAlerts.clear();
    MIDivirizDocument* reopened = fController.openDocumentWithContentsOfFile(renamed, false);
    ASSERT_NE(reopened, nullptr) << AlertText();
    EXPECT_TRUE(fAlerts.fAlerts.empty()) << AlertText();
    std::vector<float> reversed = FramesOf(TheClip(reopened));
    ASSERT_EQ(reversed.size(), before.size());
    for (const std::string& played : PlayedFiles(reopened))
      EXPECT_EQ(fs::canonical(played).parent_path(), fs::canonical(renamed)) << played;
    // Frame by frame (the channels of each frame stay in their order).
    const size_t channels = static_cast<MEAudioClip*>(TheClip(reopened)->WSObject())->GetClipData()->GetNbChannels();
    const size_t frames = before.size() / channels;
    size_t differing = 0;
    for (size_t f = 0; f < frames; ++f)
      for (size_t ch = 0; ch < channels; ++ch)
        differing += std::abs(reversed[f * channels + ch] - before[(frames - 1 - f) * channels + ch]) > 1e-4f ? 1 : 0;
    EXPECT_EQ(differing, 0u) << "the reopened document does not play the reversed sound";
    fController.closeDocumentNow();
  }
}

// Renamed while open, with a backup at the old name or nothing there: an import's copy, a
// render of a video effect, a clip's fade and a still clip each write their movie into the package under
// its new name, never into the backup, and the package reopened plays them from its own files.
TEST_F(MIPackageFollowedTest, AMovieMadeAfterARenameGoesIntoTheFolderTheDocumentHolds) {
  const struct {
    const char* name;
    bool backupAtOldName;
  } cases[] = {{"MovieBackup", true}, {"MovieNothing", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MIDivirizDocument* doc = DocumentWithTheSound(c.name);
    ASSERT_NE(doc, nullptr) << AlertText();
    AddMovies(doc);
    if (HasFatalFailure())
      return;
    const std::string old = doc->fileName();
    const std::string renamed = fFolder.File(std::string(c.name) + "-renamed.ZOK");
    RenameWhileOpen(old, renamed, c.backupAtOldName);
    const auto backup = c.backupAtOldName ? Digest(old) : std::map<std::string, std::string>{};
    const auto atOldName = [&] { return fs::exists(old) ? Digest(old) : std::map<std::string, std::string>{}; };

    const struct {
      const char* name;
      std::function<long()> write;
    } writers[] = {{"render of the video effect", [&] { return RenderTheEffect(doc); }},
                   {"fade of the clip", [&] { return FadeTheClip(doc); }},
                 {"still clip", [&] { return CreateStillClip(doc); }},
                   {"still clip", [&] { return CreateStillClip(doc); }},
                   {"import", [&] { return Import(doc, Movie("c.mov"), 6 * 44100); }}};
    for (const auto& writer : writers) {
      SCOPED_TRACE(writer.name);
      const std::set<std::string> movies = MovieFilesIn(renamed);
      fAlerts.fAlerts.clear();
      ASSERT_EQ(writer.write(), kMICommandDone) << AlertText();
      EXPECT_TRUE(fAlerts.fAlerts.empty()) << AlertText();
      EXPECT_EQ(atOldName(), backup) << "the " << writer.name << " wrote into the folder at the old name";
      EXPECT_EQ(MovieFilesIn(renamed).size(), movies.size() + 1)
          << "the " << writer.name << " wrote no movie into the held folder";
    }
    const auto topLevel = TopLevelOf(doc);
    ASSERT_TRUE(fController.saveDocument()) << AlertText();
    EXPECT_EQ(atOldName(), backup);
    fController.closeDocumentNow();

    fAlerts.fAlerts.clear();
    MIDivirizDocument* reopened = fController.openDocumentWithContentsOfFile(renamed, false);
    ASSERT_NE(reopened, nullptr) << AlertText();
    EXPECT_TRUE(fAlerts.fAlerts.empty()) << AlertText();
    EXPECT_EQ(TopLevelOf(reopened), topLevel);
    const std::vector<std::string> used = UsedMovieFiles(reopened);
    EXPECT_GE(used.size(), 4u) << "the reopened document does not use the movies the writers made";
    for (const std::string& movie : used)
      EXPECT_EQ(fs::canonical(movie).parent_path(), fs::canonical(renamed)) << movie;
    fController.closeDocumentNow();
  }
}

// Renamed while open with a backup at the old name: Revert reads the package the document
// holds (its saved version, not the backup's), and the document goes on in it. With its
// folder gone, Revert refuses and the edits stay.
TEST_F(MIPackageFollowedTest, RevertReadsTheFolderTheDocumentHolds) {
  MIDivirizDocument* doc = DocumentWithTheSound("Revert");
  ASSERT_NE(doc, nullptr) << AlertText();
  const std::string old = doc->fileName();
  const std::string renamed = fFolder.File("Revert-renamed.ZOK");
  RenameWhileOpen(old, renamed, true);
  const auto backup = Snapshot(old);
  // Saved with two markers under its new name; the backup has none.
  doc->model()->addMarkerAtTime(4410);
  doc->model()->addMarkerAtTime(8820);
  doc->updateDocumentChangeCount(MIUndoRunner::kChangeDone);
  ASSERT_TRUE(fController.saveDocument()) << AlertText();
  // Reopened, its sound edited and saved: the package's sound table has numbers this
  // session did not give.
  fController.closeDocumentNow();
  doc = fController.openDocumentWithContentsOfFile(renamed, false);
  ASSERT_NE(doc, nullptr) << AlertText();
  ASSERT_EQ(Reverse(doc), kMICommandDone) << AlertText();
  ASSERT_TRUE(fController.saveDocument()) << AlertText();
  // Renamed again (its backup at the name before), then edited: the marker and the sound
  // the edit made are what Revert throws away.
  const std::string again = fFolder.File("Revert-again.ZOK");
  RenameWhileOpen(renamed, again, true);
  const auto secondBackup = Snapshot(renamed);
  const std::set<std::string> savedSounds = SoundFilesIn(again);
  ASSERT_EQ(savedSounds.size(), 2u) << "the undo of the saved edit holds no sound";
  doc->model()->addMarkerAtTime(13230);
  doc->updateDocumentChangeCount(MIUndoRunner::kChangeDone);
  ASSERT_EQ(Reverse(doc), kMICommandDone) << AlertText();
  ASSERT_EQ(SoundFilesIn(again).size(), savedSounds.size() + 1) << "the edit wrote no sound into the held folder";

  fAlerts.fAlerts.clear();
  ASSERT_TRUE(fController.revertDocumentToSaved()) << AlertText();
  MIDivirizDocument* reverted = fController.document();
  ASSERT_NE(reverted, nullptr);
  EXPECT_EQ(reverted->fileName(), again);
  // The sound of the edit thrown away, and the sound from before the saved edit that only
  // the undo held, are this session's, not a lost session's: they go without a word, and
  // nothing is set aside. The package keeps the sound the saved document plays.
  for (const Alert& alert : fAlerts.fAlerts)
    EXPECT_EQ(alert.title.rfind("Opening", 0), std::string::npos) << AlertText();
  std::set<std::string> played;
  for (const std::string& path : PlayedFiles(reverted))
    played.insert(fs::path(path).filename().string());
  EXPECT_EQ(played.size(), 1u);
  EXPECT_EQ(SoundFilesIn(again), played);
  EXPECT_FALSE(fs::exists(again + "/Recovered Recordings")) << "the reverted package set a sound aside";
  EXPECT_EQ(Snapshot(renamed), secondBackup) << "Revert changed the backup at the name before";
  EXPECT_EQ(reverted->model()->getMarkerCount(), 2);
  EXPECT_FALSE(reverted->isDocumentEdited());
  ASSERT_EQ(Reverse(reverted), kMICommandDone) << AlertText();
  ASSERT_TRUE(fController.saveDocument()) << AlertText();
  EXPECT_EQ(Snapshot(old), backup) << "the reverted document wrote into the backup at the old name";
  EXPECT_EQ(Snapshot(renamed), secondBackup) << "the reverted document wrote into the backup at the old name";

  // The held folder gone (the backups still at the old names): nothing to go back to.
  reverted->model()->addMarkerAtTime(17640);
  reverted->updateDocumentChangeCount(MIUndoRunner::kChangeDone);
  fs::remove_all(again);
  fAlerts.fAlerts.clear();
  EXPECT_FALSE(fController.revertDocumentToSaved());
  EXPECT_EQ(fController.document(), reverted);
  EXPECT_EQ(reverted->model()->getMarkerCount(), 3);
  EXPECT_TRUE(reverted->isDocumentEdited());
  ASSERT_FALSE(fAlerts.fAlerts.empty());
  EXPECT_EQ(fAlerts.fAlerts.back().title, "The document could not be reverted") << AlertText();
  EXPECT_EQ(Snapshot(old), backup);
}

// A sound and a movie played in place (the sound through a link in the package, the movie by
// its path), saved; the package renamed while open, with a backup at the old name or nothing
// there. Make Project Self-Contained copies both into the package under its new name (the
// link replaced by the sound), the backup is not touched, the save says where it saved, and
// with the originals moved away the package reopened plays its own copies without a question.
// With the held folder gone, nothing is copied anywhere and the user is told why.
TEST_F(MIPackageFollowedTest, MakingTheProjectSelfContainedAfterARenameCopiesIntoTheFolderTheDocumentHolds) {
  MEApplicationPreferences preferences = fEngine.fServices.GetPreferences();
  preferences.referenceExternalFiles = true;
  fEngine.fServices.SetPreferences(preferences);
  const struct {
    const char* name;
    bool backupAtOldName;
    bool heldFolderGone;
  } cases[] = {{"SelfBackup", true, false}, {"SelfNothing", false, false}, {"SelfGone", true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string sound = fFolder.File(std::string(c.name) + ".wav");
    ASSERT_TRUE(WriteNoiseWaveFile(sound, 48000, 5, 48000));
    MIDivirizDocument* doc = fController.newDocumentAtPath(fFolder.File(c.name), 0, true);
    ASSERT_NE(doc, nullptr) << AlertText();
    doc->windowController()->openPanelDidEnd({sound});
    const std::string movie = Movie(std::string(c.name) + ".mov");
    ASSERT_EQ(Import(doc, movie, 3 * 44100), kMICommandDone) << AlertText();
    ASSERT_TRUE(fController.saveDocument()) << AlertText();
    const std::string old = doc->fileName();
    const std::string link = "/" + std::string(c.name) + ".wav";
    ASSERT_TRUE(fs::is_symlink(old + link)) << "the sound is not played through a link";
    const std::string renamed = fFolder.File(std::string(c.name) + "-renamed.ZOK");
    RenameWhileOpen(old, renamed, c.backupAtOldName);
    if (c.heldFolderGone)
      fs::remove_all(renamed);
    const auto backup = c.backupAtOldName ? Digest(old) : std::map<std::string, std::string>{};
    const auto atOldName = [&] { return fs::exists(old) ? Digest(old) : std::map<std::string, std::string>{}; };

    fAlerts.fAlerts.clear();
    const bool copied = doc->makeProjectSelfContained(nullptr);
    EXPECT_EQ(atOldName(), backup) << "the copy wrote into the folder at the old name";
    if (c.heldFolderGone) {
      EXPECT_FALSE(copied);
      EXPECT_NE(AlertText().find(kVostProjectFolderLostMessage), std::string::npos) << AlertText();
      EXPECT_FALSE(fs::exists(renamed));
      fController.closeDocumentNow();
      EXPECT_EQ(atOldName(), backup);
      continue;
    }
    ASSERT_TRUE(copied) << AlertText();
    EXPECT_TRUE(fAlerts.fAlerts.empty()) << AlertText();
    EXPECT_FALSE(fs::is_symlink(renamed + link)) << "the link in the held folder was not replaced by the sound";
    EXPECT_EQ(ReadFile(renamed + link), ReadFile(sound));
    EXPECT_FALSE(MovieFilesIn(renamed).empty()) << "the movie was not copied into the held folder";
    doc->updateDocumentChangeCount(MIUndoRunner::kChangeDone);
    ASSERT_TRUE(fController.saveDocument()) << AlertText();
    EXPECT_NE(AlertText().find("now \"" + renamed + "\""), std::string::npos) << AlertText();
    EXPECT_EQ(atOldName(), backup);
    fController.closeDocumentNow();

    fs::rename(sound, sound + ".away");
    fs::rename(movie, movie + ".away");
    fAlerts.fAlerts.clear();
    MIDivirizDocument* reopened = fController.openDocumentWithContentsOfFile(renamed, false);
    ASSERT_NE(reopened, nullptr) << AlertText();
    EXPECT_TRUE(fAlerts.fAlerts.empty()) << AlertText();
    for (const std::string& played : PlayedFiles(reopened))
      EXPECT_EQ(fs::canonical(played).parent_path(), fs::canonical(renamed)) << played;
    for (const std::string& used : UsedMovieFiles(reopened))
      EXPECT_EQ(fs::canonical(used).parent_path(), fs::canonical(renamed)) << used;
    fController.closeDocumentNow();
    EXPECT_EQ(atOldName(), backup);
  }
}

// The folder the document holds removed (moved to another disk: copied, then removed here) and
// another folder put at its old name (the copy brought back): a destructive edit, a render and
// a recorder's take have nowhere to go and say so; nothing is written into the folder at the
// old name, and the document keeps playing its sound.
TEST_F(MIPackageFollowedTest, NothingIsWrittenIntoAnotherFolderAtTheOldNameOnceTheHeldOneIsGone) {
  MIDivirizDocument* doc = DocumentWithTheSound("Gone");
  ASSERT_NE(doc, nullptr) << AlertText();
  AddMovies(doc);
  if (HasFatalFailure())
    return;
  const std::string package = doc->fileName();
  const std::string elsewhere = fFolder.File("elsewhere.ZOK");
  fs::copy(package, elsewhere, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  fs::remove_all(package);
  fs::copy(elsewhere, package, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  const auto other = Digest(package);
  const std::vector<float> before = FramesOf(TheClip(doc));
  const std::string lost = kVostProjectFolderLostMessage;

  // First of all, before anything else finds the folder gone: a copy kept elsewhere writes
  // nothing into the folder at the old name (its working movie is the document's).
  fAlerts.fAlerts.clear();
  EXPECT_TRUE(doc->saveDocumentTo(fFolder.File("Kept"))) << AlertText();
  EXPECT_EQ(Digest(package), other) << "Save To wrote into the folder at the old name";

  fAlerts.fAlerts.clear();
  EXPECT_NE(Reverse(doc), kMICommandDone);
  ASSERT_FALSE(fAlerts.fAlerts.empty()) << "Reverse said nothing";
  EXPECT_NE(fAlerts.fAlerts.back().message.find(lost), std::string::npos) << AlertText();
  EXPECT_EQ(Digest(package), other) << "Reverse wrote into the folder at the old name";

  // A render of the clip, as Freeze Selection makes one.
  TVostDoc* vost = doc->vostDocument();
  {
    ZzArchPtrArray list;
    list.AddItem(TheClip(doc)->WSObject());
    std::string said;
    try {
      delete new MEAudioClip(vost, &list, nullptr);
    } catch (ZzException* e) {
      said = e->ErrorMessage() != nullptr ? e->ErrorMessage() : "";
      delete e;
    }
    EXPECT_NE(said.find(lost), std::string::npos) << "the render said: " << said;
  }
  EXPECT_EQ(Digest(package), other) << "the render wrote into the folder at the old name";

  // A take's file, made as the recorder makes it: the entry has no file to open.
  MEAudioChunkFileManager* files = vost->GetAudioChunkFileManager();
  const MEAudioChunkFileIndex take = files->AllocateNewZeroRefMTGAChunkIndex();
  {
    MEMTGAAudioFile file;
    EXPECT_FALSE(file.OpenSaveNewChunkFile(vost, MEAudioChunk(vost, take, 0, 0), 2).IsOK());
  }
  EXPECT_TRUE(files->GetPath(take).empty()) << files->GetPath(take);
  files->DiscardUnusedEntry(take);
  EXPECT_EQ(files->DeleteUnusedFiles(), 0);
  EXPECT_EQ(Digest(package), other) << "a take was written into the folder at the old name";

  // The movie writers: each says the folder is gone, and the document stays as it was.
  const auto topLevel = TopLevelOf(doc);
  const long references = vost->GetDataFileRefCount();
  const struct {
    const char* name;
    std::function<long()> write;
  } writers[] = {{"render of the video effect", [&] { return RenderTheEffect(doc); }},
                 {"fade of the clip", [&] { return FadeTheClip(doc); }},
                 {"still clip", [&] { return CreateStillClip(doc); }},
                 {"import", [&] { return Import(doc, Movie("c.mov"), 6 * 44100); }}};
  for (const auto& writer : writers) {
    SCOPED_TRACE(writer.name);
    fAlerts.fAlerts.clear();
    EXPECT_NE(writer.write(), kMICommandDone);
    EXPECT_NE(AlertText().find(lost), std::string::npos) << "the " << writer.name << " said: " << AlertText();
    EXPECT_EQ(Digest(package), other) << "the " << writer.name << " wrote into the folder at the old name";
    EXPECT_EQ(TopLevelOf(doc), topLevel) << "the " << writer.name << " changed the document";
    EXPECT_EQ(vost->GetDataFileRefCount(), references) << "the " << writer.name << " left a movie reference";
  }

  EXPECT_TRUE(FramesOf(TheClip(doc)) == before);
  fController.closeDocumentNow();
  EXPECT_EQ(Digest(package), other) << "the close changed the folder at the old name";
}

// Moved to another disk while open (copied there, then removed here) after an edit that made
// a sound: the save is refused, and Save To makes a copy that opens without a question and
// plays the edit, its files read from those the document held.
TEST_F(MIPackageFollowedTest, SaveToOfAPackageRemovedWhileOpenCopiesTheFilesTheDocumentHolds) {
  MIDivirizDocument* doc = DocumentWithTheSound("Moved");
  ASSERT_NE(doc, nullptr) << AlertText();
  const std::string package = doc->fileName();
  ASSERT_EQ(Reverse(doc), kMICommandDone) << AlertText();
  doc->model()->addMarkerAtTime(4410);
  const std::vector<float> edited = FramesOf(TheClip(doc));
  fs::copy(package, fFolder.File("elsewhere.ZOK"), fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  fs::remove_all(package);

  fAlerts.fAlerts.clear();
  EXPECT_FALSE(fController.saveDocument());
  ASSERT_EQ(fAlerts.fAlerts.size(), 1u) << AlertText();
  fAlerts.fAlerts.clear();
  ASSERT_TRUE(doc->saveDocumentTo(fFolder.File("Rescued"))) << AlertText();
  EXPECT_TRUE(fAlerts.fAlerts.empty()) << AlertText();
  EXPECT_FALSE(fs::exists(package));
  fController.closeDocumentNow();

  const std::string copy = fFolder.File("Rescued.ZOK");
  MIDivirizDocument* opened = fController.openDocumentWithContentsOfFile(copy, false);
  ASSERT_NE(opened, nullptr) << AlertText();
  // No file is asked for.
  EXPECT_EQ(AlertText().find("cannot be opened"), std::string::npos) << AlertText();
  EXPECT_EQ(opened->model()->getMarkerCount(), 1);
  EXPECT_TRUE(FramesOf(TheClip(opened)) == edited) << "the copy does not play the edited sound";
  for (const std::string& played : PlayedFiles(opened))
    EXPECT_EQ(fs::canonical(played).parent_path(), fs::canonical(copy)) << played;
}

// A movie imported into the package plays through a proxy: the clip's movie is the proxy of a
// high-resolution original, another movie file of the package. Removed while open, the
// package is copied with Save To from the files the document holds: the copy keeps the
// original (the clip uses it through its proxy) and opens without a question.
TEST_F(MIPackageFollowedTest, SaveToOfAPackageRemovedWhileOpenKeepsTheOriginalOfAProxy) {
  MIDivirizDocument* doc = DocumentWithTheSound("Proxied");
  ASSERT_NE(doc, nullptr) << AlertText();
  ASSERT_EQ(Import(doc, Movie("a.mov"), 0), kMICommandDone) << AlertText();
  TVostDoc* vost = doc->vostDocument();
  const std::vector<std::string> used = UsedMovieFiles(doc);
  ASSERT_EQ(used.size(), 1u);
  VostDataFileRef* proxy = nullptr;
  for (long i = 0; i < vost->GetDataFileRefCount(); ++i)
    if (VostDataFileRef* ref = vost->GetDataFileRef(i); ref != nullptr && ref->GetFilePath() == used[0])
      proxy = ref;
  ASSERT_NE(proxy, nullptr);
  VostDataFileRef* original = vost->GetNewVideoDataFileRef(nullptr, nullptr);
  fs::copy_file(Movie("b.mov"), original->GetFilePath());
  const std::string originalName = fs::path(original->GetFilePath()).filename().string();
  proxy->SetHighResSourceFile(original);
  doc->updateDocumentChangeCount(MIUndoRunner::kChangeDone);
  ASSERT_TRUE(fController.saveDocument()) << AlertText();
  const std::string package = doc->fileName();
  fs::remove_all(package);

  fAlerts.fAlerts.clear();
  ASSERT_TRUE(doc->saveDocumentTo(fFolder.File("ProxiedCopy"))) << AlertText();
  EXPECT_TRUE(fAlerts.fAlerts.empty()) << AlertText();
  fController.closeDocumentNow();
  const std::string copy = fFolder.File("ProxiedCopy.ZOK");
  ASSERT_TRUE(fs::exists(copy + "/" + originalName)) << "the copy lacks the proxy's original";
  EXPECT_EQ(ReadFile(copy + "/" + originalName), ReadFile(Movie("b.mov")));

  MIDivirizDocument* opened = fController.openDocumentWithContentsOfFile(copy, false);
  ASSERT_NE(opened, nullptr) << AlertText();
  EXPECT_TRUE(fAlerts.fAlerts.empty()) << AlertText();
  const TVostDoc* reopened = opened->vostDocument();
  bool proxied = false;
  for (long i = 0; i < reopened->GetDataFileRefCount(); ++i)
    if (const VostDataFileRef* ref = reopened->GetDataFileRef(i); ref != nullptr && ref->GetHighResRef() != nullptr) {
      proxied = true;
      EXPECT_EQ(fs::canonical(ref->GetHighResSourceFile()), fs::canonical(copy + "/" + originalName));
    }
  EXPECT_TRUE(proxied) << "the copy's clip lost its proxy's original";
  fController.closeDocumentNow();
}

// Saved with a sound, then Reverse not saved (the undo holds the saved sound) or Reverse and
// Undo (the redo holds the reversed one): Save To, with the package where it is or removed
// while open, makes a copy of the document as it stands. It plays what the document played,
// holds no sound file only the undo or redo held, names none in its archive, and opens
// without a word and with nothing set aside. The original package is left as it was.
TEST_F(MIPackageFollowedTest, ACopyHoldsNoSoundOnlyTheUndoOrRedoHolds) {
  const struct {
    const char* name;
    bool undone;
    bool folderRemoved;
  } cases[] = {
      {"Reversed", false, false},
      {"ReversedRemoved", false, true},
      {"Undone", true, false},
      {"UndoneRemoved", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MIDivirizDocument* doc = DocumentWithTheSound(c.name);
    ASSERT_NE(doc, nullptr) << AlertText();
    const std::string package = doc->fileName();
    const std::set<std::string> saved = SoundFilesIn(package);
    ASSERT_EQ(saved.size(), 1u);
    const std::vector<float> savedFrames = FramesOf(TheClip(doc));
    ASSERT_EQ(Reverse(doc), kMICommandDone) << AlertText();
    std::set<std::string> reversed;
    std::ranges::set_difference(SoundFilesIn(package), saved, std::inserter(reversed, reversed.end()));
    ASSERT_EQ(reversed.size(), 1u) << "Reverse wrote no sound into the package";
    const std::vector<float> reversedFrames = FramesOf(TheClip(doc));
    ASSERT_FALSE(reversedFrames == savedFrames);
    if (c.undone)
      ASSERT_TRUE(doc->undo());
    // The sound the copy plays and the one only the undo or redo holds.
    const std::set<std::string>& played = c.undone ? saved : reversed;
    const std::set<std::string>& history = c.undone ? reversed : saved;
    const std::vector<float>& playedFrames = c.undone ? savedFrames : reversedFrames;
    std::map<std::string, std::string> before;
    if (c.folderRemoved)
      fs::remove_all(package);
    else
      before = Snapshot(package);

    fAlerts.fAlerts.clear();
    ASSERT_TRUE(doc->saveDocumentTo(fFolder.File(std::string(c.name) + "-copy"))) << AlertText();
    const std::string copy = fFolder.File(std::string(c.name) + "-copy.ZOK");
    EXPECT_TRUE(fAlerts.fAlerts.empty()) << AlertText();
    if (!c.folderRemoved)
      EXPECT_EQ(Snapshot(package), before) << "Save To changed the original package";
    fController.closeDocumentNow();
    EXPECT_EQ(SoundFilesIn(copy), played) << "the copy holds " << *history.begin() << ", which only the "
                                          << (c.undone ? "redo" : "undo") << " held";

    MIDivirizDocument* opened = fController.openDocumentWithContentsOfFile(copy, false);
    ASSERT_NE(opened, nullptr) << AlertText();
    EXPECT_TRUE(fAlerts.fAlerts.empty()) << "the copy's open: " << AlertText();
    EXPECT_FALSE(fs::exists(copy + "/" + kVostSetAsideFolder)) << "the copy's open set a file aside";
    EXPECT_TRUE(FramesOf(TheClip(opened)) == playedFrames) << "the copy does not play what the document played";
    // Every entry of the copy's table that names a file names one the copy holds.
    const MEAudioChunkFileManager* files = opened->vostDocument()->GetAudioChunkFileManager();
    for (long i = 0; i < files->GetNbChunkFileInfos(); ++i) {
      const MEChunkFileInfo* info = files->GetChunkFileInfo(static_cast<MEAudioChunkFileIndex>(i));
      if (info != nullptr && info->HasPath())
        EXPECT_TRUE(fs::exists(info->fPath)) << "the copy's archive names " << info->fPath;
    }
    fController.closeDocumentNow();
  }
}

// A save, and a Save To, during which the package is renamed and a backup of it put at the old
// name, at each call they make to the file system in turn: every file the save writes goes
// into the package under its new name, which then opens as saved; the copy holds the files of
// the package the document holds, none of the backup's; the backup is not touched.
TEST_F(MIPackageFollowedTest, ARenameAtAnyStepOfASaveOrASaveToChangesNothingOfWhereItWritesOrReads) {
  RenamedAtACall ops;
  fController.setFileOps(&ops);
  MIDivirizDocument* doc = DocumentWithTheSound("Song");
  ASSERT_NE(doc, nullptr) << AlertText();
  std::ofstream(doc->fileName() + "/notes.txt") << "the package's";
  const std::vector<float> played = FramesOf(TheClip(doc));
  // A file by its size and a hash of its bytes.
  const auto FileDigest = [](const std::string& path) {
    const std::string bytes = ReadFile(path);
    return std::to_string(bytes.size()) + ":" + std::to_string(std::hash<std::string>{}(bytes));
  };
  // What a copy writes anew or leaves out, by name.
  const auto IsWrittenAnew = [](const std::string& name) {
    return name == "project.zov" || name == "Master.mov" || name == "Settings.plist" || name[0] == '.';
  };
  const struct {
    const char* what;
    std::function<bool(int k)> run;
    // Looks at what the road made of the package the document holds (`package`).
    std::function<void(const std::string& package, int k)> check;
  } roads[] = {
      {"save",
       [&](int) {
         doc->model()->addMarkerAtTime(4410 * (doc->model()->getMarkerCount() + 1));
         doc->updateDocumentChangeCount(MIUndoRunner::kChangeDone);
         return fController.saveDocument();
       },
       [&](const std::string& package, int) {
         const long markers = doc->model()->getMarkerCount();
         fController.closeDocumentNow();
         MIDivirizDocument* reopened = fController.openDocumentWithContentsOfFile(package, true);
         ASSERT_NE(reopened, nullptr) << AlertText();
         EXPECT_EQ(reopened->model()->getMarkerCount(), markers);
         EXPECT_TRUE(FramesOf(TheClip(reopened)) == played);
         doc = reopened;
       }},
      {"Save To",
       [&](int k) { return doc->saveDocumentTo(fFolder.File("Copy " + std::to_string(k))); },
       [&](const std::string& package, int k) {
         // The copy holds each file of the package it copied (its archive and master are
         // written anew), and only those.
         const std::string copy = fFolder.File("Copy " + std::to_string(k) + ".ZOK");
         std::map<std::string, std::string> copied;
         for (const auto& entry : fs::directory_iterator(copy))
           if (entry.is_regular_file() && !IsWrittenAnew(entry.path().filename().string()))
             copied[entry.path().filename().string()] = FileDigest(entry.path().string());
         std::map<std::string, std::string> held;
         for (const auto& entry : fs::directory_iterator(package))
           if (entry.is_regular_file() && !IsWrittenAnew(entry.path().filename().string()))
             held[entry.path().filename().string()] = FileDigest(entry.path().string());
         EXPECT_EQ(copied, held);
         EXPECT_EQ(ReadFile(copy + "/notes.txt"), "the package's");
         EXPECT_TRUE(fs::exists(copy + "/project.zov"));
         EXPECT_TRUE(fs::exists(copy + "/Master.mov"));
         fs::remove_all(copy);
       }},
  };
  int renames = 0;
  for (const auto& road : roads) {
    // The calls the road makes with nothing renamed.
    ops.Arm(0, {}, {});
    ASSERT_TRUE(road.run(0)) << road.what << AlertText();
    const int calls = ops.Calls();
    road.check(std::string(doc->fileName()), 0);
    ASSERT_GT(calls, 3) << road.what;
    for (int k = 1; k <= calls; ++k) {
      SCOPED_TRACE(std::string(road.what) + " with the package renamed at call " + std::to_string(k));
      // Where the package is now: Save To reads the folder the document holds without
      // taking up its new name.
      const std::string before = doc->heldPackagePath();
      const std::string renamed = fFolder.File("Song " + std::to_string(++renames) + ".ZOK");
      ops.Arm(k, before, renamed);
      fAlerts.fAlerts.clear();
      ASSERT_TRUE(road.run(k)) << AlertText();
      ops.Arm(0, {}, {});
      ASSERT_TRUE(fs::exists(renamed)) << "the call was not made";
      road.check(renamed, k);
      EXPECT_EQ(ReadFile(renamed + "/notes.txt"), "the package's");
      EXPECT_EQ(Digest(before), ops.Backup()) << "the backup at the old name was changed";
      fs::remove_all(before);
      if (HasFailure())
        break;
    }
  }
  fController.closeDocumentNow();
  fController.setFileOps(nullptr);
}

// An open during which the package is renamed and a backup of it put at the old name, at each
// call it makes to the file system in turn: the document opened holds the one folder it
// locked, through every road to its files (by name and by its door), or it is not opened and
// the user is told.
TEST_F(MIPackageFollowedTest, ARenameAtAnyStepOfAnOpenLeavesTheDocumentHoldingOneFolder) {
  RenamedAtACall ops;
  fController.setFileOps(&ops);
  ASSERT_NE(DocumentWithTheSound("Song"), nullptr) << AlertText();
  std::string package = fController.document()->fileName();
  fController.closeDocumentNow();
  ops.Arm(0, {}, {});
  ASSERT_NE(fController.openDocumentWithContentsOfFile(package, true), nullptr) << AlertText();
  fController.closeDocumentNow();
  const int calls = ops.Calls();
  for (int k = 1; k <= calls; ++k) {
    SCOPED_TRACE("renamed at call " + std::to_string(k));
    const std::string renamed = fFolder.File("Song " + std::to_string(k) + ".ZOK");
    ops.Arm(k, package, renamed);
    fAlerts.fAlerts.clear();
    MIDivirizDocument* doc = fController.openDocumentWithContentsOfFile(package, true);
    ops.Arm(0, {}, {});
    ASSERT_TRUE(fs::exists(renamed)) << "the call was not made";
    if (doc != nullptr) {
      // Before anything follows the package: the door the document opened with is the folder
      // it locked.
      const PlatformPackageFolder* door = doc->vostDocument()->Package();
      ASSERT_NE(door, nullptr);
      EXPECT_TRUE(MIPackageLock::isHeld(door->CurrentPath())) << door->CurrentPath() << " is not the folder locked";
      const std::string held = doc->heldPackagePath();
      EXPECT_EQ(door->CurrentPath(), held);
      EXPECT_EQ(doc->vostDocument()->GetProjectFolderPath(), held);
      // The package not opened (the backup, unless it was at the name when the open locked
      // it) is as it was.
      const bool backupOpened = held == package;
      fController.closeDocumentNow();
      EXPECT_EQ(Digest(backupOpened ? renamed : package), backupOpened ? ops.Renamed() : ops.Backup());
    } else {
      EXPECT_FALSE(fAlerts.fAlerts.empty()) << "the open failed without a word";
      EXPECT_EQ(Digest(package), ops.Backup());
    }
    // What the next open starts from: the renamed package, alone.
    fs::remove_all(package);
    package = renamed;
  }
  fController.setFileOps(nullptr);
}

}  // namespace
