// The DV capture road through the real shell, as a person walks it: File > DV Capture...
// with the DV replay source and the fake camera, takes recorded, one discarded and one left
// out between the kept ones, Import, Save, Close and Open again. Every kept take's clip then
// shows its pictures and plays its sound from the package, whether files outside a document
// are referred to or copied. An import that fails keeps the panel open with every take, and
// a second Import brings them in.

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "App/MIApplicationCamera.h"
#include "App/MIApplicationShell.h"
#include "App/MIStartup.h"
#include "App/MIStartupPreferencesStore.h"
#include "MIApplicationShellTestSupport.h"
#include "Platform/Capture/DvFrame.h"
#include "Platform/Capture/DvTakeSource.h"
#include "Platform/Capture/FakeDeck.h"
#include "Platform/Capture/QTDVFileSink.h"
#include "Platform/Capture/QTDVStreamEncoder.h"
#include "Source/MI/Dialogs/MICameraControlWidget.h"
#include "Source/MI/Dialogs/MIDVCaptureController.h"
#include "Source/MI/Dialogs/MISequenceGrabberView.h"
#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Model/MIPreferences.h"
#include "Source/MI/Shell/MIActionRegistry.h"
#include "Source/MI/Shell/MIDivirizDocument.h"
#include "Source/MI/Shell/MIMenuActions.h"
#include "tests/Zz/MIScriptedProgressPresenter.h"
#include "Source/Vost/TVideoClip.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/VostChunk.h"
#include "Source/Vost/VostDataFileRef.h"
#include "Source/Vost/_ME/MEAudioClip.h"
#include "Source/Vost/_ME/MEAudioClipData.h"

using namespace mi_app_test;

namespace {

namespace fs = std::filesystem;

// A PAL DV file of `frames` frames with a steady sound at 0.1, written as a camera sends it.
bool WriteDvFile(const std::string& path, int frames)
{
  QTDVFileSink sink(path);
  QTDVStreamEncoder encoder;
  if (sink.Open(true) != kQTNoErr || encoder.Open(sink, true, 48000) != kQTNoErr)
    return false;
  for (int k = 0; k < frames; ++k) {
    std::vector<float> sound(size_t(encoder.SoundFramesForFrame(k)) * 2, 0.1f);
    if (encoder.WriteFrame(QTImage(32, 24, QTPixel{uint8_t(k * 20), 200, 0, 255}), sound.data()) != kQTNoErr)
      return false;
  }
  return encoder.Close() == kQTNoErr && sink.Close() == kQTNoErr;
}

// Lets the source deliver until the panel showed `frames` more live frames.
void Capture(MIDVCaptureController& panel, int64_t frames)
{
  const int64_t until = panel.grabberView()->framesShown() + frames;
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (panel.grabberView()->framesShown() < until && std::chrono::steady_clock::now() < limit) {
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// Answers every modal window but `keep` that shows before `stop` is set: the error panel of
// a failed import, say. Their titles are collected.
void DismissOtherModals(QWidget* keep, std::shared_ptr<bool> stop, std::shared_ptr<std::vector<QString>> titles)
{
  if (*stop)
    return;
  QWidget* modal = QApplication::activeModalWidget();
  if (modal != nullptr && modal != keep) {
    titles->push_back(modal->windowTitle());
    if (auto* dialog = qobject_cast<QDialog*>(modal))
      dialog->reject();
    else
      modal->close();
  }
  QTimer::singleShot(10, [keep, stop, titles] { DismissOtherModals(keep, stop, titles); });
}

// The picture clip and the sound clip a take became.
struct TakeClips {
  const TVideoClip* video = nullptr;
  MEAudioClip* sound = nullptr;
};

TakeClips ClipsNamed(MIDivirizDocument* document, const std::string& name)
{
  TakeClips clips;
  for (const auto& child : document->topLevelContainer()->getChildren()) {
    TVostWSObj* object = child->WSObject();
    if (object->GetName() != name)
      continue;
    if (auto* video = dynamic_cast<const TVideoClip*>(object))
      clips.video = video;
    if (auto* sound = dynamic_cast<MEAudioClip*>(object))
      clips.sound = sound;
  }
  return clips;
}

class MIApplicationDVCaptureTest : public MIApplicationShellTest {
protected:
  void SetUp() override
  {
    fReplay = fFolder.File("replay.dv");
    ASSERT_TRUE(WriteDvFile(fReplay, 12));
    setenv("STROVANE_DV_REPLAY", fReplay.c_str(), 1);
    setenv("STROVANE_CAMERA", "fake", 1);
    fStacking = MIPreferences::sharedPrefs().stackingMethod();
    fReferencing = MIPreferences::sharedPrefs().referenceExternalFiles();
    MIPreferences::sharedPrefs().setStackingMethod(0);
  }
  void TearDown() override
  {
    unsetenv("STROVANE_DV_REPLAY");
    unsetenv("STROVANE_CAMERA");
    MIPreferences::sharedPrefs().setStackingMethod(fStacking);
    MIPreferences::sharedPrefs().setReferenceExternalFiles(fReferencing);
    MIApplicationShellTest::TearDown();
  }

  // One recording of the panel: the tape starts at once in camera mode.
  static void RecordTake(MIDVCaptureController& panel)
  {
    if (auto* deck = dynamic_cast<FakeDeck*>(MIApplicationCameraBus()))
      deck->SetCameraMode(true);
    panel.cameraControl()->poll();
    Capture(panel, 1);
    panel.record();
    ASSERT_EQ(panel.mode(), 1);
    Capture(panel, 8);
    panel.stopRecording();
  }

  std::string fReplay;
  int32_t fStacking = 2;
  bool fReferencing = true;
};

// Both ways of treating outside files. Four takes: the first discarded, the third left out;
// the second and fourth, "Take 1" and "Take 3" of the list, imported. In the second road
// the first Import fails (the third take's file is away): the panel stays with every take,
// and Import again, with the file back, brings them in.
TEST_F(MIApplicationDVCaptureTest, KeptTakesShowTheirPicturesAndPlayTheirSoundAfterSaveAndReopen)
{
  MIRealEngineFacade engine;
  MIStartupPreferencesStore preferences;
  MIApplicationShell shell(*MIShellApplication::instance(), engine, preferences);
  shell.startUp(fFolder.File("Strovane-AV.txt"));

  for (const bool referencing : {true, false}) {
    SCOPED_TRACE(referencing ? "outside files referred to" : "outside files copied");
    MIPreferences::sharedPrefs().setReferenceExternalFiles(referencing);
    ScriptedNewDocument dialogs;
    dialogs.path = fFolder.File(referencing ? "Referring" : "Copying");
    shell.documents().setFileDialogs(&dialogs);
    WhenModalShows<QDialog>([](QDialog& properties) { properties.accept(); });
    shell.actions().action(MIActionId::kNewDocument)->trigger();
    MIDivirizDocument* document = shell.documents().currentDocument();
    ASSERT_NE(document, nullptr);
    const std::string package = dialogs.path + ".ZOK";

    std::vector<int64_t> frames;
    std::vector<QString> failedImport;
    bool panelStayed = false;
    size_t takesAfterFailure = 0;
    WhenModalShows<QDialog>([&](QDialog& dialog) {
      auto* panel = dynamic_cast<MIDVCaptureController*>(&dialog);
      ASSERT_NE(panel, nullptr);
      for (int take = 0; take < 4; ++take)
        RecordTake(*panel);
      ASSERT_EQ(panel->takes().size(), 4u);
      panel->takeSelected(0);
      panel->discardTake();
      ASSERT_EQ(panel->takes().size(), 3u);
      panel->takeSelected(1);
      panel->keepTake();
      ASSERT_FALSE(panel->takes()[1].fSelected);
      frames = {panel->takes()[0].frames, panel->takes()[2].frames};
      const std::string away = panel->takes()[2].path() + ".away";
      if (!referencing) {
        fs::rename(panel->takes()[2].path(), away);
        auto stop = std::make_shared<bool>(false);
        auto titles = std::make_shared<std::vector<QString>>();
        DismissOtherModals(panel, stop, titles);
        panel->importAndClose();
        *stop = true;
        failedImport = *titles;
        panelStayed = panel->isVisible();
        takesAfterFailure = panel->takes().size();
        fs::rename(away, panel->takes()[2].path());
      }
      panel->importAndClose();
    });
    shell.menuActions().hooks().showDVCapture();
    if (!referencing) {
      EXPECT_FALSE(failedImport.empty());
      EXPECT_TRUE(panelStayed);
      EXPECT_EQ(takesAfterFailure, 3u);
    }
    ASSERT_EQ(frames.size(), 2u);
    ASSERT_NE(ClipsNamed(document, "Take_1").video, nullptr);
    ASSERT_NE(ClipsNamed(document, "Take_3").video, nullptr);
    EXPECT_EQ(ClipsNamed(document, "Take_2").video, nullptr);

    shell.actions().validate();
    shell.actions().action(MIActionId::kSave)->trigger();
    EXPECT_FALSE(document->isDocumentEdited());
    shell.actions().action(MIActionId::kClose)->trigger();
    ASSERT_FALSE(shell.documents().hasDocument());

    shell.openCommandLineDocuments({package});
    document = shell.documents().currentDocument();
    ASSERT_NE(document, nullptr);
    const double rate = document->vostDocument()->GetAudioFrameRate();
    const std::string folder = fs::canonical(package).string();
    int taken = 0;
    for (const char* name : {"Take_1", "Take_3"}) {
      SCOPED_TRACE(name);
      const int64_t count = frames[size_t(taken++)];
      const TakeClips clips = ClipsNamed(document, name);
      ASSERT_NE(clips.video, nullptr);
      ASSERT_NE(clips.sound, nullptr);
      // The picture: the take's own movie inside the package, every frame of it there.
      VostTime within = 0;
      const TVideoChunk* chunk = clips.video->GetChunkAtClipTime(0, within);
      ASSERT_NE(chunk, nullptr);
      const std::string movie = chunk->GetFile()->GetFilePath();
      EXPECT_EQ(fs::canonical(movie).parent_path().string(), folder);
      std::vector<uint8_t> frame;
      DvSystem system = DvSystem::kUnknown;
      EXPECT_TRUE(DvTakeSource::ReadFrame(movie, count - 1, frame, system)) << movie;
      EXPECT_EQ(system, DvSystem::kPal);
      EXPECT_FALSE(DvTakeSource::ReadFrame(movie, count, frame, system));
      const VostTime length = VostTime(std::llround(double(count) * rate / 25));
      EXPECT_NEAR(double(clips.video->GetDuration()), double(length), rate / 25);
      for (const VostTime at : {VostTime(0), length / 2, length - VostTime(rate / 25)})
        EXPECT_FALSE(clips.video->GetPict(at).IsNull()) << at;
      // The sound: as long, at the level it was recorded with.
      EXPECT_NEAR(double(clips.sound->GetDuration()), double(length), rate / 25);
      const long channels = clips.sound->GetClipData()->GetNbChannels();
      ASSERT_GT(channels, 0);
      std::vector<float> samples(size_t(length / 2) * size_t(channels));
      ASSERT_TRUE(clips.sound->GetClipData()
                      ->ReadFloatFramesToFlatBuffer(samples.data(), 0, length / 2, kMEMainThread)
                      .IsOK());
      EXPECT_NEAR(samples[samples.size() / 2], 0.1f, 0.01f);
    }
    shell.actions().action(MIActionId::kClose)->trigger();
  }
  shell.shutDown();
}

// A Cancel in the progress window at each point of the import of a take, with outside files
// copied: each time the panel stays with the take and the document holds no clip of it,
// nothing of the cancelled import stays in the working movie (the clip's picture went in
// before its sound), and the import that finally runs through brings it in and saves.
TEST_F(MIApplicationDVCaptureTest, ACancelAtAnyPointOfATakeImportLeavesTheDocumentWholeForTheNextImport)
{
  MIRealEngineFacade engine;
  MIStartupPreferencesStore preferences;
  MIApplicationShell shell(*MIShellApplication::instance(), engine, preferences);
  shell.startUp(fFolder.File("Strovane-AV.txt"));
  MIPreferences::sharedPrefs().setReferenceExternalFiles(false);
  ScriptedNewDocument dialogs;
  dialogs.path = fFolder.File("Cancelled");
  shell.documents().setFileDialogs(&dialogs);
  WhenModalShows<QDialog>([](QDialog& properties) { properties.accept(); });
  shell.actions().action(MIActionId::kNewDocument)->trigger();
  MIDivirizDocument* document = shell.documents().currentDocument();
  ASSERT_NE(document, nullptr);

  int cancels = 0;
  bool completed = false;
  WhenModalShows<QDialog>([&](QDialog& dialog) {
    auto* panel = dynamic_cast<MIDVCaptureController*>(&dialog);
    ASSERT_NE(panel, nullptr);
    RecordTake(*panel);
    ASSERT_EQ(panel->takes().size(), 1u);
    for (int run = 1; run < 100 && !completed; ++run) {
      SCOPED_TRACE(run);
      MIScriptedProgressPresenter presenter;
      presenter.AnswerAtRun(run);
      panel->importAndClose();
      completed = presenter.runs < run;
      if (completed)
        break;
      ++cancels;
      ASSERT_TRUE(panel->isVisible());
      ASSERT_EQ(panel->takes().size(), 1u);
      EXPECT_EQ(ClipsNamed(document, "Take_1").video, nullptr);
      EXPECT_EQ(ClipsNamed(document, "Take_1").sound, nullptr);
      // The working movie is laid out again over the whole document: it must hold nothing
      // of the clips the cancel took away.
      document->vostDocument()->SetVideoSoloObject(nullptr);
    }
  });
  shell.menuActions().hooks().showDVCapture();
  EXPECT_TRUE(completed);
  EXPECT_GT(cancels, 1);
  EXPECT_NE(ClipsNamed(document, "Take_1").video, nullptr);
  EXPECT_NE(ClipsNamed(document, "Take_1").sound, nullptr);
  shell.actions().validate();
  shell.actions().action(MIActionId::kSave)->trigger();
  EXPECT_FALSE(document->isDocumentEdited());
  shell.actions().action(MIActionId::kClose)->trigger();
  shell.shutDown();
}

} // namespace
