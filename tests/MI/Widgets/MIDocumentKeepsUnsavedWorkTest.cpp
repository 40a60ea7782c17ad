// What a document package keeps against the roads that used to lose it: the takes and
// recordings of a run that ended before a save, a second process on the same package, and a
// Save To that would replace a package the document plays a file from. Real documents, real
// packages, real second processes.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "MIDocumentTestSupport.h"
#include "MIOtherProcessLock.h"
#include "Platform/Capture/DvFrame.h"
#include "Platform/Capture/DvTakeWriter.h"
#include "Platform/Capture/QTDVSink.h"
#include "Platform/Capture/QTDVStreamEncoder.h"
#include "Platform/Movie/MovieTestSupport.h"
#include "Source/MI/Document/MIPackageLock.h"
#include "Source/MI/Model/MIDVTake.h"
#include "Source/MI/Model/MIDocumentModel.h"
#include "Source/MI/Shell/MIDivirizDocument.h"
#include "Source/MI/Shell/MIDocumentController.h"
#include "Source/MI/Timeline/MIMainViewController.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostMediaEngine.h"
#include "Source/Vost/VostDataFileRef.h"
#include "Source/Vost/VostOriginsJournalRead.h"
#include "Source/Vost/_ME/MEAudioChunkFileManager.h"
#include "Source/Vost/_ME/MEMTGAAudioFile.h"
#include "Source/Vost/_ME/MESFPAudioFile.h"
#include "Platform/Capture/DvTakeRecovery.h"
#include "Source/Vost/_ME/MEMTGAWave.h"
#include "Zz/MIScriptedProgressPresenter.h"
#include "support/NoiseWave.h"
#include "support/PackageFolderAt.h"

using namespace mi_test;

namespace {

namespace fs = std::filesystem;

// The DV frames of the encoder, kept in memory.
class UnsavedTakeFrames : public QTDVSink {
public:
  QTStatus Open(bool) override { return kQTNoErr; }
  QTStatus WriteFrame(const uint8_t* data, size_t size) override {
    bytes.insert(bytes.end(), data, data + size);
    return kQTNoErr;
  }
  QTStatus Close() override { return kQTNoErr; }
  std::vector<uint8_t> bytes;
};

// A take of `frames` PAL frames written as the capture panel writes one.
// With `killed`, the file is left as a kill during the capture leaves it (no movie index),
// and `killed` receives the take as it is once closed whole.
bool WriteUnsavedTake(const std::string& path, int frames, std::string* killed = nullptr) {
  UnsavedTakeFrames sink;
  QTDVStreamEncoder encoder;
  if (encoder.Open(sink, true, 48000) != kQTNoErr)
    return false;
  for (int k = 0; k < frames; ++k) {
    std::vector<float> sound(size_t(encoder.SoundFramesForFrame(k)) * 2, 0.2f);
    if (encoder.WriteFrame(QTImage(32, 24, QTPixel{uint8_t(k * 30), 90, 40, 255}), sound.data()) != kQTNoErr)
      return false;
  }
  if (encoder.Close() != kQTNoErr)
    return false;
  DvTakeWriter writer;
  if (writer.Open(path, DvSystem::kPal, 48000) != kQTNoErr)
    return false;
  const size_t size = DvFrameSize(DvSystem::kPal);
  DvSound sound;
  for (size_t at = 0; at + size <= sink.bytes.size(); at += size)
    if (!DvDecodeSound(sink.bytes.data() + at, size, DvSystem::kPal, sound) ||
        !writer.WriteFrame(sink.bytes.data() + at, size, sound))
      return false;
  if (killed == nullptr)
    return writer.Close() == kQTNoErr;
  const std::string cut = ReadFile(path);
  if (writer.Close() != kQTNoErr)
    return false;
  *killed = ReadFile(path);
  std::filesystem::remove(path);
  std::ofstream(path, std::ios::binary) << cut;
  return true;
}

// A recorded sound: a new chunk file of the document, written as the recorder writes one.
// With `killed`, the header's frame count is left at 0, as a kill during the recording leaves it.
std::string RecordSound(TVostDoc* doc, long frames, bool killed = false) {
  const MEAudioChunk chunk = doc->GetAudioChunkFileManager()->AllocateNewZeroRefMTGAChunk();
  MEMTGAAudioFile file;
  if (!file.OpenSaveNewChunkFile(doc, chunk, 1).IsOK())
    return {};
  std::vector<float> samples(static_cast<size_t>(frames));
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = float(i % 97) / 97.0f - 0.5f;
  if (!file.WriteFloat32Frames(samples.data(), frames).IsOK() || !file.Close().IsOK())
    return {};
  const std::string path = doc->GetAudioChunkFileManager()->GetMTGAPath(chunk.GetFileIndex());
  if (killed) {
    std::fstream header(path, std::ios::binary | std::ios::in | std::ios::out);
    header.seekp(20);
    header.write("\0\0\0\0\0\0\0\0", 8);
  }
  return path;
}

// The samples RecordSound writes.
float RecordedSample(long i) { return float(i % 97) / 97.0f - 0.5f; }

// Copies a folder as it stands when the first alert comes up; answers every alert at once.
class SnapshotAtAlert : public ZzDialogPresenter {
public:
  SnapshotAtAlert(std::string folder, std::string copy)
      : fFolder(std::move(folder)), fCopy(std::move(copy)), fPrevious(ZzSetDialogPresenter(this)) {}
  ~SnapshotAtAlert() override { ZzSetDialogPresenter(fPrevious); }
  ZzAlertAnswer RunAlert(const std::string&, const std::string&, const std::string&, const std::string&,
                         const std::string&) override {
    if (!fTaken) fs::copy(fFolder, fCopy, fs::copy_options::recursive);
    fTaken = true;
    return ZzAlertAnswer::kDefault;
  }
  bool RunOpenPanel(const std::string&, const std::string&, std::string*) override { return false; }

  std::string fFolder, fCopy;
  bool fTaken = false;
  ZzDialogPresenter* fPrevious;
};

class MIDocumentKeepsUnsavedWorkTest : public DocumentTest {
protected:
  MIDocumentKeepsUnsavedWorkTest() {
    MIDivirizDocument* doc = fController.newDocumentAtPath(fFolder.File("Song"), 0);
    doc->saveDocument();
    fController.closeDocumentNow();
    fAlerts.fAlerts.clear();
  }
  bool AnotherProcessOpens(const std::string& package) { return fOthers.Hold(package); }
  void KillTheOtherProcess() { ASSERT_TRUE(fOthers.KillTheLast()); }
  static MIPackageLockResult WhatAnotherProcessFinds(const std::string& package) {
    return MIOtherProcesses::WhatAnotherFinds(package);
  }

  MIOtherProcesses fOthers;
};

// A run records a capture take that is listed when the document is saved, then another take
// and a sound after the save, and ends without saving again (killed: nothing is cleaned up).
// The next run opens the package, says where the recordings were put, and saves after an
// edit: each recording is still there, byte for byte, and a later save leaves them too.
TEST_F(MIDocumentKeepsUnsavedWorkTest, TheRecordingsOfARunThatEndedWithoutSavingSurviveTheNextSaveWhole) {
  std::vector<std::pair<std::string, std::string>> recorded;  // file name, bytes
  std::string sound;
  {
    std::unique_ptr<MIDivirizDocument> run = MIDivirizDocument::openDocument(Package());
    ASSERT_NE(run, nullptr);
    TVostDoc* vost = run->vostDocument();
    // The capture panel's list holds the take's reference while the document is saved.
    VostDataFileRef* listed = MIDVNewTakeFileRef(vost);
    ASSERT_TRUE(WriteUnsavedTake(listed->GetFilePath(), 3));
    ASSERT_TRUE(run->saveDocument());
    VostDataFileRef* later = MIDVNewTakeFileRef(vost);
    ASSERT_TRUE(WriteUnsavedTake(later->GetFilePath(), 5));
    sound = RecordSound(vost, 4800);
    ASSERT_FALSE(sound.empty());
    for (const std::string& path : {listed->GetFilePath(), later->GetFilePath()})
      recorded.emplace_back(fs::path(path).filename().string(), ReadFile(path));
  }
  ASSERT_EQ(recorded.size(), 2u);
  ASSERT_NE(recorded[0].first, recorded[1].first);

  MIDivirizDocument* doc = fController.openDocumentWithContentsOfFile(Package(), false);
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(fAlerts.fAlerts.size(), 1u);
  EXPECT_EQ(fAlerts.fAlerts[0].title, "Opening \"Song.ZOK\"");
  for (const auto& [name, bytes] : recorded)
    EXPECT_NE(fAlerts.fAlerts[0].message.find(std::string(kVostSetAsideFolder) + "/" + name), std::string::npos)
        << fAlerts.fAlerts[0].message;
  // The sound is kept as a WAVE file, its internal file gone.
  const std::string wave = std::string(kVostSetAsideFolder) + "/" + fs::path(sound).stem().string() + ".wav";
  EXPECT_NE(fAlerts.fAlerts[0].message.find(wave), std::string::npos) << fAlerts.fAlerts[0].message;
  EXPECT_FALSE(fs::exists(sound));
  const std::string waveBytes = ReadFile(In(wave));
  ASSERT_FALSE(waveBytes.empty());
  doc->model()->addMarkerAtTime(300);
  ASSERT_TRUE(doc->saveDocument());
  // A recording of this run that it lets go of is its own to clean up, as before.
  VostDataFileRef* discarded = MIDVNewTakeFileRef(doc->vostDocument());
  ASSERT_TRUE(WriteUnsavedTake(discarded->GetFilePath(), 2));
  const std::string discardedPath = discarded->GetFilePath();
  discarded->Release();
  ASSERT_TRUE(doc->saveDocument());
  fController.closeDocumentNow();
  for (const auto& [name, bytes] : recorded) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ReadFile(In(std::string(kVostSetAsideFolder) + "/" + name)), bytes);
  }
  EXPECT_EQ(ReadFile(In(wave)), waveBytes);
  EXPECT_TRUE(IsPlaceholderAt(discardedPath));

  // Opened again, nothing new is found.
  fAlerts.fAlerts.clear();
  ASSERT_NE(fController.openDocumentWithContentsOfFile(Package(), false), nullptr);
  EXPECT_TRUE(fAlerts.fAlerts.empty()) << fAlerts.fAlerts[0].message;
}

// A run imports a sound that is converted into the package and saves, then imports another,
// captures a take and records a sound it lets go of, and closes with "Don't Save": what it
// wrote for the changes it threw away goes with them, and only that. The next run is told of
// nothing, finds no media file the saved document does not name, and plays the saved one.
TEST_F(MIDocumentKeepsUnsavedWorkTest, ClosingWithDontSaveRemovesWhatTheRunWroteSinceItsSaveAndNothingElse) {
  TVostMediaEngine::RegisterMediaFileHandlers();
  auto wave = [this](const std::string& name) {
    const std::string path = fFolder.File(name);
    EXPECT_TRUE(WriteNoiseWaveFile(path, 4800, 7, 44100));
    return path;
  };
  auto mediaFiles = [this] {
    std::vector<std::string> media;
    for (const fs::directory_entry& entry : fs::directory_iterator(Package())) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("MovieFile", 0) == 0 || name.rfind("mtgaudiochunk", 0) == 0)
        media.push_back(entry.path().string());
    }
    std::sort(media.begin(), media.end());
    return media;
  };
  MIDivirizDocument* doc = fController.openDocumentWithContentsOfFile(Package(), true);
  ASSERT_NE(doc, nullptr);
  TVostDoc* vost = doc->vostDocument();
  MEAudioChunkFileManager* chunks = vost->GetAudioChunkFileManager();
  doc->windowController()->openPanelDidEnd({wave("saved.wav")});
  ASSERT_TRUE(doc->saveDocument());
  const std::vector<std::string> saved = mediaFiles();
  ASSERT_EQ(saved.size(), 1u);
  const std::string savedBytes = ReadFile(saved[0]);

  doc->windowController()->openPanelDidEnd({wave("later.wav")});
  // The capture panel lists a take.
  VostDataFileRef* take = MIDVNewTakeFileRef(vost);
  ASSERT_TRUE(WriteUnsavedTake(take->GetFilePath(), 3));
  // Two recordings whose entries the recorder gave back, the first while the second was
  // still in the table; their files are still there.
  ASSERT_FALSE(RecordSound(vost, 2400).empty());
  ASSERT_FALSE(RecordSound(vost, 2400).empty());
  const auto last = static_cast<MEAudioChunkFileIndex>(chunks->GetNbChunkFileInfos() - 1);
  chunks->DiscardUnusedEntry(last - 1);
  chunks->DiscardUnusedEntry(last);
  ASSERT_EQ(mediaFiles().size(), 5u);
  ASSERT_TRUE(doc->isDocumentEdited());
  fAlerts.fAlerts.clear();
  fAlerts.fAnswers = {ZzAlertAnswer::kOther};  // "Don't Save"
  ASSERT_TRUE(fController.closeDocument());
  ASSERT_EQ(fAlerts.fAlerts.size(), 1u);
  EXPECT_EQ(mediaFiles(), saved);

  fAlerts.fAlerts.clear();
  doc = fController.openDocumentWithContentsOfFile(Package(), false);
  ASSERT_NE(doc, nullptr);
  EXPECT_TRUE(fAlerts.fAlerts.empty()) << fAlerts.fAlerts[0].message;
  EXPECT_FALSE(fs::exists(In(kVostSetAsideFolder)));
  EXPECT_EQ(mediaFiles(), saved);
  EXPECT_EQ(ReadFile(saved[0]), savedBytes);
  EXPECT_GT(doc->vostDocument()->GetAudioChunkFileManager()->GetRefCount(0), 0);
}

// Revert reads the saved package while the files this session wrote since its save are still
// there: a take it captured and a render it made are its own, not a lost session's
// recordings. They go as they go when the document is closed with "Don't Save"; nothing is
// set aside, the reverted document tells of nothing, and neither does the next open.
TEST_F(MIDocumentKeepsUnsavedWorkTest, RevertingSetsNoneOfTheSessionsOwnMoviesAside) {
  const auto movieFiles = [this] {
    std::vector<std::string> movies;
    for (const fs::directory_entry& entry : fs::directory_iterator(Package()))
      if (entry.path().filename().string().rfind("MovieFile", 0) == 0)
        movies.push_back(entry.path().filename().string());
    return movies;
  };
  MIDivirizDocument* doc = fController.openDocumentWithContentsOfFile(Package(), false);
  ASSERT_NE(doc, nullptr);
  TVostDoc* vost = doc->vostDocument();
  ASSERT_TRUE(WriteUnsavedTake(MIDVNewTakeFileRef(vost)->GetFilePath(), 3));
  VostDataFileRef* render = vost->GetNewVideoDataFileRef(nullptr, nullptr);
  VostNoteDocumentFileOrigin(vost, render->GetFilePath(), VostFileOrigin::kRender);
  std::ofstream(render->GetFilePath()) << "a render this session made";
  ASSERT_EQ(movieFiles().size(), 2u);
  doc->model()->addMarkerAtTime(300);
  doc->updateDocumentChangeCount(MIUndoRunner::kChangeDone);

  fAlerts.fAlerts.clear();
  fAlerts.fAnswers = {ZzAlertAnswer::kDefault};  // Revert
  ASSERT_TRUE(fController.revertDocumentToSaved());
  std::erase_if(fAlerts.fAlerts, [](const Alert& alert) { return alert.message == kMIRevertAlertMessage; });
  EXPECT_TRUE(fAlerts.fAlerts.empty()) << fAlerts.fAlerts[0].title << ": " << fAlerts.fAlerts[0].message;
  EXPECT_FALSE(fs::exists(In(kVostSetAsideFolder))) << "the session's own movies were set aside as recovered";
  EXPECT_TRUE(movieFiles().empty());
  ASSERT_NE(fController.document(), nullptr);
  EXPECT_FALSE(fController.document()->isDocumentEdited());

  ASSERT_TRUE(fController.closeDocument());
  fAlerts.fAlerts.clear();
  ASSERT_NE(fController.openDocumentWithContentsOfFile(Package(), false), nullptr);
  EXPECT_TRUE(fAlerts.fAlerts.empty()) << fAlerts.fAlerts[0].message;
  EXPECT_FALSE(fs::exists(In(kVostSetAsideFolder)));
}

// A run is killed while it captures a take and while it records a sound, after a render it
// did not save and during another render. The next open tells what it kept and where: the take
// with its movie index rebuilt (the same movie as the take closed whole would have been), the
// sound as a WAVE file, the unsaved render set aside as it was (the journal's word alone
// destroys nothing); the temporaries of the killed render and of a movie's copy are gone. Both recovered files are then
// imported into the document, and the sound plays what was recorded.
TEST_F(MIDocumentKeepsUnsavedWorkTest, AKilledCaptureAndRecordingComeBackAsMediaTheImportTakes) {
  TVostMediaEngine::RegisterMediaFileHandlers();
  std::string closedTake, takePath, soundPath, renderPath;
  const std::string temporary = In(".MovieFile_40.mov.exporting-0123456789abcdef");
  const std::string copying = In(".MovieFile_41.mov.copying-0123456789abcdef");
  const long soundFrames = 9600;
  {
    std::unique_ptr<MIDivirizDocument> run = MIDivirizDocument::openDocument(Package());
    ASSERT_NE(run, nullptr);
    TVostDoc* vost = run->vostDocument();
    takePath = MIDVNewTakeFileRef(vost)->GetFilePath();
    ASSERT_TRUE(WriteUnsavedTake(takePath, 8, &closedTake));
    soundPath = RecordSound(vost, soundFrames, true);
    ASSERT_FALSE(soundPath.empty());
    VostNoteDocumentFileOrigin(vost, soundPath, VostFileOrigin::kRecording);
    renderPath = vost->GetNewVideoDataFileRef(nullptr, nullptr)->GetFilePath();
    VostNoteDocumentFileOrigin(vost, renderPath, VostFileOrigin::kRender);
    std::ofstream(renderPath) << "a render nobody saved";
    std::ofstream(temporary) << "half a render";
    std::ofstream(copying) << "half a movie";
  }
  const std::string take = std::string(kVostSetAsideFolder) + "/" + fs::path(takePath).filename().string();
  const std::string wave = std::string(kVostSetAsideFolder) + "/" + fs::path(soundPath).stem().string() + ".wav";

  MIDivirizDocument* doc = fController.openDocumentWithContentsOfFile(Package(), true);
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(fAlerts.fAlerts.size(), 1u);
  const std::string& message = fAlerts.fAlerts[0].message;
  const size_t captures = message.find("DV captures:"), recordings = message.find("Sound recordings");
  ASSERT_NE(captures, std::string::npos) << message;
  ASSERT_NE(recordings, std::string::npos) << message;
  EXPECT_GT(message.find(take), captures) << message;
  EXPECT_GT(message.find(wave), recordings) << message;
  const std::string render = std::string(kVostSetAsideFolder) + "/" + fs::path(renderPath).filename().string();
  const size_t renders = message.find("Renders:");
  ASSERT_NE(renders, std::string::npos) << message;
  EXPECT_GT(message.find(render), renders) << message;
  EXPECT_EQ(message.find("Other media"), std::string::npos) << message;
  EXPECT_EQ(ReadFile(In(take)), closedTake);
  EXPECT_FALSE(fs::exists(soundPath));
  EXPECT_TRUE(IsPlaceholderAt(takePath));
  EXPECT_EQ(ReadFile(In(render)), "a render nobody saved");
  EXPECT_FALSE(fs::exists(renderPath));
  EXPECT_FALSE(fs::exists(temporary));
  EXPECT_FALSE(fs::exists(copying));
  // Nothing of the document itself changed.
  EXPECT_FALSE(doc->isDocumentEdited());

  TVostDoc* vost = doc->vostDocument();
  MEAudioChunkFileManager* chunks = vost->GetAudioChunkFileManager();
  const long chunksBefore = chunks->GetNbChunkFileInfos();
  const long refsBefore = vost->GetDataFileRefCount();
  fAlerts.fAlerts.clear();
  doc->windowController()->openPanelDidEnd({In(wave)});
  EXPECT_TRUE(fAlerts.fAlerts.empty()) << fAlerts.fAlerts[0].message;
  ASSERT_GT(chunks->GetNbChunkFileInfos(), chunksBefore);
  // The sound's clip: the new entry, read as the player reads it.
  const auto entry = static_cast<MEAudioChunkFileIndex>(chunks->GetNbChunkFileInfos() - 1);
  long channels = 0;
  std::vector<float> played;
  long long got = 0;
  if (chunks->IsChunkFileMTGA(entry)) {
    MEMTGAAudioFile file;
    ASSERT_TRUE(file.OpenReadMTGA(chunks->GetMTGAPath(entry).c_str()).IsOK());
    channels = long(file.GetNbChannels());
    got = soundFrames + 64;
    played.resize(size_t(got * channels));
    file.ReadFloat32Frames(played.data(), &got);
  } else {
    MESFPAudioFile file;
    ASSERT_TRUE(file.OpenRead(chunks->GetSFPPath(entry).c_str()).IsOK());
    channels = long(file.GetNbChannels());
    got = soundFrames + 64;
    played.resize(size_t(got * channels));
    file.ReadFloat32Frames(played.data(), &got);
  }
  ASSERT_EQ(got, soundFrames);
  ASSERT_GE(channels, 1);
  for (long i = 0; i < soundFrames; ++i)
    for (long c = 0; c < channels; ++c)
      ASSERT_NEAR(played[size_t(i * channels + c)], RecordedSample(i), 1e-6f) << i << " " << c;
  doc->windowController()->openPanelDidEnd({In(take)});
  EXPECT_TRUE(fAlerts.fAlerts.empty()) << fAlerts.fAlerts[0].message;
  EXPECT_GT(vost->GetDataFileRefCount(), refsBefore);
}

// A take killed with a bad stretch in one of its frames: the rebuilt take holds every whole
// frame on either side of it, the notice says how many frames were left out, and the file as
// it was found is kept beside the rebuilt one, byte for byte.
TEST_F(MIDocumentKeepsUnsavedWorkTest, ATakeWithADamagedFrameComesBackWithEveryWholeFrameAndItsOriginal) {
  std::string closedTake, takePath;
  {
    std::unique_ptr<MIDivirizDocument> run = MIDivirizDocument::openDocument(Package());
    ASSERT_NE(run, nullptr);
    takePath = MIDVNewTakeFileRef(run->vostDocument())->GetFilePath();
    ASSERT_TRUE(WriteUnsavedTake(takePath, 12, &closedTake));
  }
  std::string damaged = ReadFile(takePath);
  const size_t data = damaged.find("mdat");
  ASSERT_NE(data, std::string::npos);
  // PAL frames at 48 kHz: 144000 bytes of picture, then 1920 sample frames of 8 bytes.
  const size_t frame4 = data + 4 + 4 * (144000 + 1920 * 8);
  ASSERT_LT(frame4 + 6000, damaged.size());
  damaged.replace(frame4 + 2000, 4096, std::string(4096, '\0'));
  fs::remove(takePath);
  std::ofstream(takePath, std::ios::binary) << damaged;

  ASSERT_NE(fController.openDocumentWithContentsOfFile(Package(), false), nullptr);
  ASSERT_EQ(fAlerts.fAlerts.size(), 1u);
  const std::string& message = fAlerts.fAlerts[0].message;
  const std::string name = fs::path(takePath).filename().string();
  const std::string rebuilt = std::string(kVostSetAsideFolder) + "/" + name;
  const std::string original =
      std::string(kVostSetAsideFolder) + "/" + fs::path(takePath).stem().string() + " 2.mov";
  EXPECT_NE(message.find(rebuilt + " (its movie index was rebuilt from its 11 frames; 1 damaged frame was left out"),
            std::string::npos)
      << message;
  EXPECT_NE(message.find("kept as " + original), std::string::npos) << message;
  EXPECT_EQ(ReadFile(In(original)), damaged);
  EXPECT_GT(ReadFile(In(rebuilt)).size(), 11u * 144000u);
}

// A recording or a take the journal calls a render (a line edited by hand) is kept as any
// unsaved recording: the sound as a WAVE file, the take rebuilt, each named in the notice.
TEST_F(MIDocumentKeepsUnsavedWorkTest, AJournalLineAloneDestroysNoRecording) {
  std::string soundPath, takePath, closedTake;
  const long soundFrames = 4800;
  {
    std::unique_ptr<MIDivirizDocument> run = MIDivirizDocument::openDocument(Package());
    ASSERT_NE(run, nullptr);
    TVostDoc* vost = run->vostDocument();
    soundPath = RecordSound(vost, soundFrames, true);
    ASSERT_FALSE(soundPath.empty());
    takePath = MIDVNewTakeFileRef(vost)->GetFilePath();
    ASSERT_TRUE(WriteUnsavedTake(takePath, 4, &closedTake));
  }
  std::ofstream(In(kVostOriginsJournal), std::ios::app)
      << "render " << fs::path(soundPath).filename().string() << "\nrender " << fs::path(takePath).filename().string()
      << "\n";
  ASSERT_NE(fController.openDocumentWithContentsOfFile(Package(), false), nullptr);
  ASSERT_EQ(fAlerts.fAlerts.size(), 1u);
  const std::string& message = fAlerts.fAlerts[0].message;
  const std::string wave = std::string(kVostSetAsideFolder) + "/" + fs::path(soundPath).stem().string() + ".wav";
  const std::string take = std::string(kVostSetAsideFolder) + "/" + fs::path(takePath).filename().string();
  EXPECT_NE(message.find(wave), std::string::npos) << message;
  EXPECT_NE(message.find(take), std::string::npos) << message;
  EXPECT_EQ(MESFPAudioFile().OpenRead(In(wave).c_str()).IsOK(), true);
  EXPECT_EQ(ReadFile(In(take)), closedTake);
}

// The journal of what the program made is read back after an open rewrote it: the entries of
// files that still lie in the package stay, those of files gone are dropped. So also for a
// journal larger than any the program writes: read a block at a time, none of its newest
// entries is lost.
TEST_F(MIDocumentKeepsUnsavedWorkTest, AnOpenKeepsTheJournalEntriesOfFilesThatAreThereAndOnlyThose) {
  for (const size_t padding : {size_t(0), size_t(17) << 20}) {
    SCOPED_TRACE(padding);
    std::ofstream(In("kept.wav")) << "a copy an import made";
    std::string journal;
    // Entries of a file that is gone, as many as make the journal that large.
    while (journal.size() < padding) journal += "import gone.wav\n";
    journal += "capture MovieFile_999.mov\nimport kept.wav\nrecording mtgaudiochunk0x7777.mtga\n";
    fs::remove(In(kVostOriginsJournal));
    std::ofstream(In(kVostOriginsJournal), std::ios::binary) << journal;
    MIDivirizDocument* doc = fController.openDocumentWithContentsOfFile(Package(), false);
    ASSERT_NE(doc, nullptr);
    fController.closeDocumentNow();
    const std::map<std::string, VostFileOrigin> origins = VostReadFileOrigins(FolderAt(Package()).get());
    EXPECT_EQ(origins.size(), 1u);
    ASSERT_EQ(origins.count("kept.wav"), 1u);
    EXPECT_EQ(origins.at("kept.wav"), VostFileOrigin::kImport);
    EXPECT_EQ(ReadFile(In(kVostOriginsJournal)), "import kept.wav\n");
  }
}

// A journal whose reading fails part way, as a failing disk makes it, is left as it is by the
// open: it is never rewritten from the part that was read. A read the system interrupts is
// only made again, and the journal is pruned as usual.
TEST_F(MIDocumentKeepsUnsavedWorkTest, AJournalThatCannotBeReadToItsEndIsNeverRewrittenFromWhatWasRead) {
  const std::string journal = "import gone.wav\nimport kept.wav\ncapture MovieFile_999.mov\n";
  // The journal's first `bytes` bytes are read, then every read fails.
  const auto failingAfter = [](off_t bytes) {
    return [bytes](int file, void* data, size_t size) {
      const off_t at = ::lseek(file, 0, SEEK_CUR);
      if (at >= bytes) {
        errno = EIO;
        return ssize_t(-1);
      }
      return ::read(file, data, std::min(size, size_t(bytes - at)));
    };
  };
  const struct {
    const char* what;
    VostOriginsReadFunction read;
    std::string after;
  } cases[] = {
      {"the first read fails", failingAfter(0), journal},
      {"a read fails after the first entry and a half", failingAfter(24), journal},
      {"every other read is interrupted",
       [interrupted = false](int file, void* data, size_t size) mutable {
         interrupted = !interrupted;
         if (interrupted) {
           errno = EINTR;
           return ssize_t(-1);
         }
         return ::read(file, data, size);
       },
       "import kept.wav\n"},
  };
  std::ofstream(In("kept.wav")) << "a copy an import made";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(In(kVostOriginsJournal));
    std::ofstream(In(kVostOriginsJournal), std::ios::binary) << journal;
    const VostOriginsReadFunction before = VostSetOriginsReadFunction(c.read);
    MIDivirizDocument* doc = fController.openDocumentWithContentsOfFile(Package(), false);
    VostSetOriginsReadFunction(before);
    ASSERT_NE(doc, nullptr);
    fController.closeDocumentNow();
    EXPECT_EQ(ReadFile(In(kVostOriginsJournal)), c.after);
  }
}

// The journal has a bound whatever wrote it: a note that makes a journal grow past a power of
// two from 1 MiB up prunes it first (the entries of files that are there stay, the new one is
// added), and of a journal
// larger than 16 MiB only the last 16 MiB, where the newest entries lie, are read.
TEST_F(MIDocumentKeepsUnsavedWorkTest, TheJournalStaysAboutAsLargeAsTheEntriesOfItsFiles) {
  const auto entriesOfGoneFiles = [](size_t bytes) {
    std::string text;
    for (size_t n = 0; text.size() < bytes; ++n) text += "import gone-" + std::to_string(n) + ".wav\n";
    return text;
  };
  for (const char* name : {"early.wav", "late.mov", "new.wav"}) std::ofstream(In(name)) << name;

  fs::remove(In(kVostOriginsJournal));
  std::ofstream(In(kVostOriginsJournal), std::ios::binary)
      << "import early.wav\n" + entriesOfGoneFiles((size_t(4) << 20) - 200) + "capture late.mov\n";
  VostNoteFileOrigin(FolderAt(Package()).get(), "new.wav", VostFileOrigin::kRender);
  EXPECT_LT(fs::file_size(In(kVostOriginsJournal)), 64u * 1024) << "the journal grows without bound";
  std::map<std::string, VostFileOrigin> origins = VostReadFileOrigins(FolderAt(Package()).get());
  EXPECT_EQ(origins, (std::map<std::string, VostFileOrigin>{{"early.wav", VostFileOrigin::kImport},
                                                           {"late.mov", VostFileOrigin::kCapture},
                                                           {"new.wav", VostFileOrigin::kRender}}));

  fs::remove(In(kVostOriginsJournal));
  const std::string head = "import early.wav\n" + entriesOfGoneFiles(size_t(20) << 20);
  std::ofstream(In(kVostOriginsJournal), std::ios::binary) << head + "capture late.mov\n";
  origins = VostReadFileOrigins(FolderAt(Package()).get());
  EXPECT_EQ(origins.count("late.mov"), 1u);
  EXPECT_EQ(origins.count("early.wav"), 0u) << "a journal larger than the bound was read whole";
  EXPECT_LE(origins.size(), (size_t(16) << 20) / std::string("import gone-0.wav\n").size());
}

// A recording kept in the program's own form while the disk was full is converted at a later
// open, once there is room, under the shared progress window with its name; the notices head
// each truthfully.
TEST_F(MIDocumentKeepsUnsavedWorkTest, ARecordingKeptWhileTheDiskWasFullIsConvertedAtALaterOpen) {
  std::string soundPath;
  const long soundFrames = 4800;
  {
    std::unique_ptr<MIDivirizDocument> run = MIDivirizDocument::openDocument(Package());
    ASSERT_NE(run, nullptr);
    soundPath = RecordSound(run->vostDocument(), soundFrames, true);
    ASSERT_FALSE(soundPath.empty());
    VostNoteDocumentFileOrigin(run->vostDocument(), soundPath, VostFileOrigin::kRecording);
  }
  const std::string name = fs::path(soundPath).filename().string();
  const std::string kept = std::string(kVostSetAsideFolder) + "/" + name;
  const std::string wave = std::string(kVostSetAsideFolder) + "/" + fs::path(soundPath).stem().string() + ".wav";
  {
    // No room: every write past the first kilobyte fails.
    MEWaveWriteFunction before = MESetWaveWriteFunction([](int file, const void* data, size_t size, off_t at) {
      if (at + off_t(size) > 1024) {
        errno = ENOSPC;
        return ssize_t(-1);
      }
      return ::pwrite(file, data, size, at);
    });
    MIDivirizDocument* doc = fController.openDocumentWithContentsOfFile(Package(), false);
    MESetWaveWriteFunction(before);
    ASSERT_NE(doc, nullptr);
    fController.closeDocumentNow();
  }
  ASSERT_EQ(fAlerts.fAlerts.size(), 1u);
  std::string message = fAlerts.fAlerts[0].message;
  EXPECT_EQ(message.find("kept as WAVE files"), std::string::npos) << message;
  EXPECT_NE(message.find("Sound recordings:\n" + kept + " (kept as it was found"), std::string::npos) << message;
  EXPECT_TRUE(fs::exists(In(kept)));
  EXPECT_FALSE(fs::exists(In(wave)));

  fAlerts.fAlerts.clear();
  MIScriptedProgressPresenter presenter;
  presenter.AnswerAtRun(0);
  ASSERT_NE(fController.openDocumentWithContentsOfFile(Package(), false), nullptr);
  ASSERT_EQ(fAlerts.fAlerts.size(), 1u);
  message = fAlerts.fAlerts[0].message;
  EXPECT_NE(message.find("Sound recordings, kept as WAVE files:\n" + wave), std::string::npos) << message;
  EXPECT_FALSE(fs::exists(In(kept)));
  MESFPAudioFile file;
  ASSERT_TRUE(file.OpenRead(In(wave).c_str()).IsOK());
  EXPECT_EQ(file.GetNbFrames(), soundFrames);
  EXPECT_NE(presenter.title.find(name), std::string::npos) << presenter.title;
  EXPECT_GE(presenter.sessionsBegun, 1);
  EXPECT_EQ(presenter.openSessions, 0);
  EXPECT_FALSE(presenter.visible);
}

// A kill during an open that set files aside: after the rebuilt take and the WAVE file were
// in place but before what they were made from went, and after that but before the notice.
// The next open names every one of them, and makes no second copy of any.
TEST_F(MIDocumentKeepsUnsavedWorkTest, AnOpenKilledWhileSettingAsideLeavesNoUnnamedFileAndNoSecondCopy) {
  for (const bool beforeTheNotice : {false, true}) {
    SCOPED_TRACE(beforeTheNotice);
    std::string soundPath, takePath, closedTake;
    {
      std::unique_ptr<MIDivirizDocument> run = MIDivirizDocument::openDocument(Package());
      ASSERT_NE(run, nullptr);
      soundPath = RecordSound(run->vostDocument(), 2400, true);
      ASSERT_FALSE(soundPath.empty());
      takePath = MIDVNewTakeFileRef(run->vostDocument())->GetFilePath();
      ASSERT_TRUE(WriteUnsavedTake(takePath, 3, &closedTake));
    }
    fAlerts.fAlerts.clear();
    const std::string wave = std::string(kVostSetAsideFolder) + "/" + fs::path(soundPath).stem().string() + ".wav";
    const std::string take = std::string(kVostSetAsideFolder) + "/" + fs::path(takePath).filename().string();
    if (beforeTheNotice) {
      // The open does its work and is killed while its notice is on the screen: what it
      // leaves is the set-aside folder as it is at that moment.
      const std::string atTheNotice = fFolder.File("at-the-notice");
      SnapshotAtAlert snapshot(In(kVostSetAsideFolder), atTheNotice);
      ASSERT_NE(fController.openDocumentWithContentsOfFile(Package(), false), nullptr);
      fController.closeDocumentNow();
      ASSERT_TRUE(snapshot.fTaken);
      fs::remove_all(In(kVostSetAsideFolder));
      fs::copy(atTheNotice, In(kVostSetAsideFolder), fs::copy_options::recursive);
      fs::remove_all(atTheNotice);
    } else {
      // The files were made in the set-aside folder; the originals are still there.
      fs::create_directory(In(kVostSetAsideFolder));
      ASSERT_TRUE(MEWriteMTGAAsWave(soundPath, In(wave)).ok);
      ASSERT_EQ(DvRebuildTake(takePath, In(take), 48000).status, kQTNoErr);
    }
    ASSERT_NE(fController.openDocumentWithContentsOfFile(Package(), false), nullptr);
    fController.closeDocumentNow();
    ASSERT_EQ(fAlerts.fAlerts.size(), 1u);
    const std::string& message = fAlerts.fAlerts[0].message;
    EXPECT_NE(message.find(wave), std::string::npos) << message;
    EXPECT_NE(message.find(take), std::string::npos) << message;
    EXPECT_EQ(message.find(" 2."), std::string::npos) << message;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(In(kVostSetAsideFolder)))
      if (entry.path().filename().string()[0] != '.') names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{fs::path(take).filename().string(), fs::path(wave).filename().string()}));
    EXPECT_EQ(ReadFile(In(take)), closedTake);
    EXPECT_FALSE(fs::exists(soundPath));
    // Told once: the next open names nothing.
    fAlerts.fAlerts.clear();
    ASSERT_NE(fController.openDocumentWithContentsOfFile(Package(), false), nullptr);
    fController.closeDocumentNow();
    EXPECT_TRUE(fAlerts.fAlerts.empty()) << fAlerts.fAlerts[0].message;
    fs::remove_all(In(kVostSetAsideFolder));
  }
}

// The list of files set aside and not yet told is a file of the package anyone may edit: a
// line that leads out of the set-aside folder (up to the package or beyond it, or to the list
// itself) names nothing in the open's notice, and its file is left alone. A line of the list's
// own form next to them is told as usual.
TEST_F(MIDocumentKeepsUnsavedWorkTest, AnEditedListOfFilesNotYetToldNamesNothingOutsideTheSetAsideFolder) {
  fs::create_directory(In(kVostSetAsideFolder));
  ASSERT_TRUE(WriteNoiseWaveFile(In(std::string(kVostSetAsideFolder) + "/take.wav"), 2400, 7));
  std::ofstream(fFolder.File("outside.wav")) << "a person's file";
  fs::create_directory(In(std::string(kVostSetAsideFolder) + "/inner"));
  std::ofstream(In(std::string(kVostSetAsideFolder) + "/inner/deeper.wav")) << "not set aside there";
  const char* hostile[] = {
      "recording playable ../project.zov",
      "import playable ../../outside.wav",
      "capture kept /../../outside.wav",
      "render playable ./../Master.mov",
      "recording playable inner/deeper.wav",
      "other kept .not-yet-told",
  };
  std::string list = "recording playable take.wav\n";
  for (const char* line : hostile) list += std::string(line) + "\n";
  std::ofstream(In(std::string(kVostSetAsideFolder) + "/" + kVostUntoldList), std::ios::binary) << list;
  const auto before = Snapshot(fFolder.Path());

  ASSERT_NE(fController.openDocumentWithContentsOfFile(Package(), false), nullptr);
  fController.closeDocumentNow();
  ASSERT_EQ(fAlerts.fAlerts.size(), 1u);
  const std::string& message = fAlerts.fAlerts[0].message;
  EXPECT_NE(message.find(std::string(kVostSetAsideFolder) + "/take.wav"), std::string::npos) << message;
  for (const std::string line : hostile) {
    const std::string named = line.substr(line.find(' ', line.find(' ') + 1) + 1);
    EXPECT_EQ(message.find(std::string(kVostSetAsideFolder) + "/" + named), std::string::npos)
        << "the notice names \"" << named << "\", out of the set-aside folder:\n" << message;
  }
  EXPECT_EQ(ReadFile(fFolder.File("outside.wav")), "a person's file");
  for (const char* kept : {"project.zov", "Master.mov"})
    EXPECT_EQ(ReadFile(In(kept)), before.at("Song.ZOK/" + std::string(kept))) << kept;
  EXPECT_EQ(ReadFile(In(std::string(kVostSetAsideFolder) + "/inner/deeper.wav")), "not set aside there");
}

// While one process has the package open, another that opens it is told so and opens
// nothing; the lock goes with the first process, even when it is killed, and with a close.
TEST_F(MIDocumentKeepsUnsavedWorkTest, ASecondProcessOnAnOpenPackageOpensNothingUntilTheFirstEnds) {
  ASSERT_TRUE(AnotherProcessOpens(Package()));
  const auto before = Snapshot(Package());
  EXPECT_EQ(fController.openDocumentWithContentsOfFile(Package(), false), nullptr);
  ASSERT_EQ(fAlerts.fAlerts.size(), 1u);
  EXPECT_EQ(fAlerts.fAlerts[0].title, "Unable to open document \"Song.ZOK\"");
  EXPECT_NE(fAlerts.fAlerts[0].message.find("is open in another copy of Strovane-AV"), std::string::npos);
  EXPECT_EQ(Snapshot(Package()), before);
  // Neither a Save To nor a new document replaces the package the other process has open.
  fAlerts.fAlerts.clear();
  MIDivirizDocument* other = fController.newDocumentAtPath(fFolder.File("Other"), 0);
  ASSERT_NE(other, nullptr);
  EXPECT_FALSE(other->saveDocumentTo(fFolder.File("Song")));
  ASSERT_EQ(fAlerts.fAlerts.size(), 1u);
  EXPECT_NE(fAlerts.fAlerts[0].message.find("is open"), std::string::npos) << fAlerts.fAlerts[0].message;
  fController.closeDocumentNow();
  std::string failure;
  EXPECT_EQ(MIDivirizDocument::newDocument(fFolder.File("Song"), 0, &failure), nullptr);
  EXPECT_NE(failure.find("is open"), std::string::npos) << failure;
  EXPECT_EQ(Snapshot(Package()), before);

  // Killed, the other process leaves its lock behind it.
  KillTheOtherProcess();
  fAlerts.fAlerts.clear();
  ASSERT_NE(fController.openDocumentWithContentsOfFile(Package(), false), nullptr);
  EXPECT_TRUE(fAlerts.fAlerts.empty()) << fAlerts.fAlerts[0].message;
  EXPECT_EQ(WhatAnotherProcessFinds(Package()), MIPackageLockResult::kHeldElsewhere);
  fController.closeDocumentNow();
  EXPECT_EQ(WhatAnotherProcessFinds(Package()), MIPackageLockResult::kLocked);
}

// A document that plays a file of another package in place (a movie, a sound) cannot Save To
// over that package: the copy would not hold the file, and replacing removes it.
TEST_F(MIDocumentKeepsUnsavedWorkTest, SaveToRefusesToReplaceAPackageTheDocumentPlaysAFileFrom) {
  MIDivirizDocument* other = fController.newDocumentAtPath(fFolder.File("Other"), 0);
  ASSERT_NE(other, nullptr);
  fController.closeDocumentNow();
  const std::string otherPackage = Package("Other");
  ASSERT_TRUE(WriteColourMovie(otherPackage + "/clip.mov", 10, 64, 48, 25, 1));
  const std::string movieBytes = ReadFile(otherPackage + "/clip.mov");

  MIDivirizDocument* doc = fController.openDocumentWithContentsOfFile(Package(), false);
  ASSERT_NE(doc, nullptr);
  // The reference an import by reference makes, held as a clip holds it.
  VostDataFileRef* ref = doc->vostDocument()->GetNewVideoDataFileRef((otherPackage + "/clip.mov").c_str(), nullptr);
  ref->SetReferenceToExternalFile();
  ref->AddRef();
  ASSERT_TRUE(doc->vostDocument()->UsesFile(otherPackage + "/clip.mov"));
  fAlerts.fAlerts.clear();
  EXPECT_FALSE(doc->saveDocumentTo(fFolder.File("Other")));
  ASSERT_EQ(fAlerts.fAlerts.size(), 1u);
  EXPECT_EQ(fAlerts.fAlerts[0].title, "Save To");
  EXPECT_NE(fAlerts.fAlerts[0].message.find("uses files from it"), std::string::npos) << fAlerts.fAlerts[0].message;
  EXPECT_EQ(ReadFile(otherPackage + "/clip.mov"), movieBytes);
  // Another name is copied as before.
  fAlerts.fAlerts.clear();
  EXPECT_TRUE(doc->saveDocumentTo(fFolder.File("Copy")));
  EXPECT_TRUE(fAlerts.fAlerts.empty());
}

}  // namespace
