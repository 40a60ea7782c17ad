/*
 * Carries the two export commands from the document to the code that does the work, and supplies
 * the dialogs and callbacks that work needs. For a clip it gives the job its camera functions,
 * asks the user what to export, packs the answers and the selection into a request and runs the
 * job, which calls back for a file or a format. Playing to the camera adds a progress window and
 * an echo of the pictures in the viewer. The echo is fed from another thread, so its state sits
 * behind a lock in a block that can outlive it.
 */
#include "Source/MI/Dialogs/MIExportActions.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>

#include <memory>
#include <mutex>
#include <string>

#include "Platform/Capture/AvcTransport.h"
#include "Platform/Capture/QTVideoOutput.h"

#include "Source/MI/Dialogs/MIExportPanels.h"
#include "Source/MI/Dialogs/MIExportRAWAudioController.h"
#include "Source/MI/Dialogs/MIMovieExport.h"
#include "Source/MI/Model/MICameraExport.h"
#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Model/MIWSSelection.h"
#include "Source/MI/Document/MIPackage.h"
#include "Source/MI/Shell/MIDivirizDocument.h"
#include "Source/MI/Shell/MIPackageLeafProxyModel.h"
#include "Source/MI/Palettes/MIViewerController.h"
#include "Source/MI/Timeline/MIMainViewController.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostTLC.h"
#include "Zz/MIProgressBarDlgManager.h"
#include "Zz/ZzException.h"

namespace {

// Gives null when the document has no window controller; the callers take that as no selection.
// The document itself must not be null.
const MIWSSelection* SelectionOf(MIDivirizDocument* document) {
  const MIMainViewController* controller = document->windowController();
  return controller != nullptr ? controller->selection() : nullptr;
}

// One progress window per stage of the camera road, each with its own title and Cancel.
// A report answers false once the user cancelled (or the window's session was ended).
class StageProgress {
public:
  bool report(const char* stage, double fraction) {
    try {
      // The stage is compared by its text, so the same title from another pointer keeps the
      // window. A new title closes the old window before the next one opens.
      if (!fProgress || fStage != stage) {
        close();
        fStage = stage;
        fProgress = std::make_unique<MIProgressBarDlgManager>(stage, false);
        fProgress->SetNbSubTasks(1);
        fProgress->EnterSubTask();
      }
      fProgress->Update(static_cast<float>(fraction));
      return true;
    } catch (ZzException* stop) {
      // The exception is thrown as a pointer, so whoever catches it must delete it. Turning it
      // into false lets the exporter stop in its own way instead of being unwound.
      delete stop;
      return false;
    }
  }
  void close() {
    if (fProgress) fProgress->Delete();
    fProgress.reset();
  }

private:
  std::string fStage;
  std::unique_ptr<MIProgressBarDlgManager> fProgress;
};

// Shows the pictures the output sends in the viewer. The output's thread hands over the
// latest picture; the interface takes it in its next pass, the pictures between dropped.
class ViewerEcho : public QTGraphicsPort {
public:
  // The view is chosen once, the full-screen one if there is one. Without a viewer it stays null
  // and isShown() answers false.
  ViewerEcho() : fShared(std::make_shared<Shared>()) {
    if (MIViewerController* viewer = MIViewerController::sharedViewerController())
      fShared->view = viewer->fullScreenMovieView() != nullptr ? viewer->fullScreenMovieView() : viewer->movieView();
  }
  // Later pictures are dropped and the viewer shows the document again.
  ~ViewerEcho() override {
    {
      // A call already queued may run after this object has gone. It holds its own share of the
      // block, finds closed set and leaves the view alone.
      const std::lock_guard<std::mutex> lock(fShared->lock);
      fShared->closed = true;
    }
    if (MIViewerController* viewer = MIViewerController::sharedViewerController()) viewer->refreshPicture();
  }

  bool isShown() const { return fShared->view != nullptr; }

  void ShowPicture(const QTImage& picture) override {
    {
      const std::lock_guard<std::mutex> lock(fShared->lock);
      if (fShared->closed) return;
      fShared->latest = picture;
      // At most one call waits in the queue. If pictures 1, 2 and 3 arrive before the interface
      // gets its turn, 1 posts the call, 2 and 3 only replace latest, and 3 is shown.
      if (fShared->posted) return;
      fShared->posted = true;
    }
    // The application object as context makes the call run on its thread. The lambda captures the
    // shared block and not this object, whose life may be over by then.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [shared = fShared] {
          QTImage picture;
          {
            // Clearing posted and copying the picture happen under one lock, so a picture arriving
            // later posts a new call and is not lost. Drawing comes after the lock is released, to
            // avoid holding up the output's thread.
            const std::lock_guard<std::mutex> lock(shared->lock);
            shared->posted = false;
            if (shared->closed) return;
            picture = shared->latest;
          }
          if (shared->view != nullptr) shared->view->setPicture(picture);
        },
        Qt::QueuedConnection);
  }

private:
  // The lock guards latest, posted and closed, which both threads touch.
  struct Shared {
    std::mutex lock;
    QTImage latest;
    bool posted = false;
    bool closed = false;
    QPointer<MIMovieView> view;  // read on the interface's thread only
  };
  std::shared_ptr<Shared> fShared;
};

}  // namespace

// The two functions keep the bus pointer, so the bus must live as long as the job may call them.
void MISetCameraRoad(MIMovieExportJob& job, AvcBus* cameraBus) {
  job.isCameraConnected = [cameraBus] { return AvcTransport::IsCameraConnected(cameraBus); };
  job.playToCamera = [cameraBus](QTMovie& movie, int32_t workingCodecType, const std::string& projectFolder) {
    MIWaitForCamera(cameraBus);
    const bool pal = MIChooseCameraStandard(workingCodecType);
    // The hooks refer to these two locals, which therefore have to outlast the export call below.
    StageProgress progress;
    ViewerEcho echo;
    MICameraExportHooks hooks;
    hooks.progress = [&progress](const char* stage, double fraction) { return progress.report(stage, fraction); };
    // Without an application there is no event loop to take the posted pictures, and without a
    // view nowhere to show them, so the hook is then left unset.
    if (QCoreApplication::instance() != nullptr && echo.isShown()) hooks.echoPort = &echo;
    MIExportMovieToCamera(movie, projectFolder, pal, cameraBus, hooks);
  };
}

void MIExportClip(MIDivirizDocument* document, AvcBus* cameraBus) {
  if (document == nullptr || document->vostDocument() == nullptr) return;
  TVostDoc* doc = document->vostDocument();
  const MIWSSelection* selection = SelectionOf(document);
  const long count = selection != nullptr ? selection->count() : 0;

  // The starting offers: the selection if there is one, and the camera if one is connected now.
  // The panel may change all three values.
  MIExportSetting setting = count > 0 ? kMIExportSelection : kMIExportWholeDocument;
  MIExportCodec codec = kMIExportWorkingCodec;
  MIMovieExportJob job;
  MISetCameraRoad(job, cameraBus);
  bool toCamera = job.isCameraConnected();
  const MIExportContent documentContent =
      doc->GetTLC()->ContainsVideo(false, true) ? kMIExportContainsVideo : kMIExportDocumentAudioOnly;
  // A null selection always comes with a count of 0, so the test on count also protects the call
  // through the pointer.
  const MIExportContent selectionContent =
      MISelectionExportContent(count, count > 0 && selection->containsOnlyAudio());
  if (!MIRunExportPanel(&setting, &codec, &toCamera, selectionContent, documentContent)) return;

  MIMovieExportRequest request;
  request.doc = doc;
  request.setting = setting;
  request.codec = codec;
  request.toCamera = toCamera;
  // The selection is described even if the user chose the whole document; request.setting tells
  // which is meant.
  if (selection != nullptr && count > 0) {
    for (const MISelectionEntry& entry : selection->putRepsInArrayAndRemoveDescendants())
      request.selected.push_back(entry.object->WSObject());
    request.timeSlice = selection->type() == MIWSSelection::kTimeSliceType;
    request.sliceStart = selection->startTime();
    request.sliceEnd = selection->endxTime();
    request.selectionHasAudio = selection->containsAudio();
    request.selectionHasVideo = selection->containsVideo(false, true);
    request.selectionForLog = selection;
  }
  const unsigned long rate = doc->GetAudioFrameRate();
  // Both choosers are only installed here and run when the job calls them. The rate is captured by
  // value.
  job.chooseTarget = [](const std::string& proposed) { return MIChooseExportTarget(proposed); };
  job.chooseFormat = [rate](bool withVideo, const QTExportFormat& documentFormat) -> std::optional<QTExportFormat> {
    MIExportSettingsController* settings = MIExportSettingsController::sharedExportSettingsController();
    // The document's format is loaded before the dialog opens, so the user starts from it. The
    // sound rate is not asked for and comes from the document.
    settings->useFormat(documentFormat);
    if (!settings->requestSettings()) return std::nullopt;
    return settings->format(withVideo, static_cast<int>(rate));
  };
  job.run(request);
}

std::optional<std::string> MIChooseExportTarget(const std::string& proposed) {
  // The proposal is split for the dialog: "/films/clip.mov" opens the folder "/films" with
  // "clip.mov" as the name.
  const QFileInfo target(QString::fromStdString(proposed));
  QFileDialog panel(QApplication::activeWindow(), QStringLiteral("Export Clip"));
  panel.setObjectName(QStringLiteral("MIExportTargetPanel"));
  // The proxy model set below works only in Qt's own dialog, not in the platform's.
  panel.setOption(QFileDialog::DontUseNativeDialog, true);
  // The job asks before it replaces a file, and refuses the document's own.
  panel.setOption(QFileDialog::DontConfirmOverwrite, true);
  panel.setProxyModel(
      new MIPackageLeafProxyModel([](const QString& path) { return MIIsPackagePath(path.toStdString()); }, &panel));
  panel.setAcceptMode(QFileDialog::AcceptSave);
  panel.setFileMode(QFileDialog::AnyFile);
  panel.setLabelText(QFileDialog::Accept, QStringLiteral("Export"));
  panel.setNameFilter(QStringLiteral("Movies (*.mov)"));
  // A name typed without an extension gets this one: "holiday" becomes "holiday.mov".
  panel.setDefaultSuffix(QStringLiteral("mov"));
  panel.setDirectory(target.absolutePath());
  panel.selectFile(target.fileName());
  if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty()) return std::nullopt;
  return panel.selectedFiles().front().toStdString();
}

// The context borrows its pointers, and its selection may be null.
void MIExportRawAudio(MIDivirizDocument* document, MIUserDefaultsPort& defaults) {
  if (document == nullptr || document->vostDocument() == nullptr) return;
  MIExportRAWAudioController::Context context;
  context.doc = document->vostDocument();
  context.selection = SelectionOf(document);
  context.defaults = &defaults;
  context.homeDirectory = QDir::homePath().toStdString();
  MIExportRAWAudioController::exportRawAudio(context);
}
