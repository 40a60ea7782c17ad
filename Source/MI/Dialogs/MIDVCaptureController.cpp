#include "Source/MI/Dialogs/MIDVCaptureController.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/statvfs.h>
#include <unistd.h>

#include "Platform/Capture/AvcTransport.h"
#include "Platform/Capture/DvFileSource.h"
#include "Platform/Capture/DvTakeSource.h"
#include "Source/MI/Dialogs/MICameraControlWidget.h"
#include "Source/MI/Dialogs/MISequenceGrabberView.h"
#include "Source/MI/Shell/MIAlertBox.h"
#include "Source/MI/Timeline/MIImageController.h"
#include "Source/MI/Model/MIAudioRecorderRules.h"
#include "Source/MI/Model/MIDVCaptureRules.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/VostDataFileRef.h"

namespace {

// "Discard all takes ?" with what follows from it; true for Discard.
bool AskDiscard(QWidget* parent, const QString& consequence)
{
  QMessageBox box(QMessageBox::Question, {}, {}, QMessageBox::Cancel | QMessageBox::Discard, parent);
  MISetAlertTexts(box, QStringLiteral("Discard all takes ?"), consequence);
  box.setDefaultButton(QMessageBox::Cancel);
  box.setEscapeButton(QMessageBox::Cancel);
  return box.exec() == QMessageBox::Discard;
}

constexpr int kPreviewMode = 0;
constexpr int kRecordingMode = 1;
constexpr int kTakeMode = 2;
constexpr int kIdleMode = 3;

QString Text(const std::string& text)
{
  return QString::fromStdString(text);
}

// A button showing a play-bar image: "off", and "on" while it is checked.
QPushButton* MakeImageButton(QWidget* parent, const char* image, const char* name)
{
  auto* button = new QPushButton(parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setToolTip(QString::fromLatin1(name));
  button->setAccessibleName(QString::fromLatin1(name));
  const std::string base = std::string("playbar_button_") + image;
  QIcon icon;
  icon.addPixmap(QPixmap::fromImage(MIImageController::imageNamed(base + "_off")), QIcon::Normal, QIcon::Off);
  const QPixmap on = QPixmap::fromImage(MIImageController::imageNamed(base + "_on"));
  icon.addPixmap(on, QIcon::Normal, QIcon::On);
  // Record stays lit while it records, when it takes no clicks.
  icon.addPixmap(on, QIcon::Disabled, QIcon::On);
  button->setIcon(icon);
  button->setIconSize(QSize(32, 32));
  button->setFlat(true);
  return button;
}

} // namespace

int64_t MIDVFreeSpaceProbe(const std::string& path)
{
  struct statvfs info {};
  if (path.empty() || ::statvfs(path.c_str(), &info) != 0)
    return -1;
  return int64_t(info.f_bavail) * int64_t(info.f_frsize);
}

MIDVCaptureServices MIDVCaptureDefaultServices()
{
  MIDVCaptureServices services;
  services.freeSpace = &MIDVFreeSpaceProbe;
  services.makeSource = [] {
    const char* replay = std::getenv("STROVANE_DV_REPLAY");
    DvFileSource::Options options;
    options.loop = true;
    return replay && *replay ? std::unique_ptr<DvSource>(std::make_unique<DvFileSource>(replay, options))
                             : MakeDvSource();
  };
  return services;
}

void MIDVCaptureController::runModal(MIDVCaptureServices services, QWidget* parent)
{
  MIDVCaptureController panel(std::move(services), parent);
  panel.openAll();
  panel.exec();
}

MIDVCaptureController::MIDVCaptureController(MIDVCaptureServices services, QWidget* parent)
    : QDialog(parent), fServices(std::move(services))
{
  setWindowTitle(QStringLiteral("DV Capture"));
  fMovieContainer = new QStackedWidget(this);
  fView = new MISequenceGrabberView(fMovieContainer);
  fPlaybackView = new MISequenceGrabberView(fMovieContainer);
  fPlaybackView->setConnected(true);
  fMovieContainer->addWidget(fView);
  fMovieContainer->addWidget(fPlaybackView);
  fMovieContainer->setFixedSize(fView->size());
  fCamera = new MICameraControlWidget(this);
  fDeviceTextField = new QLabel(QStringLiteral("None"), this);
  fReasonField = new QLabel(this);
  fReasonField->setWordWrap(true);
  fReasonField->hide();
  fDurationField = new QLabel(QStringLiteral("--:--:--"), this);
  // Wide enough for a running time: the panel keeps its size while recording.
  fDurationField->setMinimumWidth(fDurationField->fontMetrics().horizontalAdvance(QStringLiteral("000:00:00")));
  fDurationField->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  fDiskFreeSpace = new QLabel(this);
  fRecordButton = MakeImageButton(this, "record", "Record");
  fPlayButton = MakeImageButton(this, "play", "Play");
  fPauseButton = MakeImageButton(this, "pause", "Pause");
  fStopButton = MakeImageButton(this, "stop", "Stop");
  fPlayButton->setCheckable(true);
  fRecordButton->setCheckable(true);
  fTakesPopup = new QComboBox(this);
  fKeepCheckbox = new QCheckBox(QStringLiteral("Keep"), this);
  fKeepAllButton = new QPushButton(QStringLiteral("Keep All"), this);
  fKeepNoneButton = new QPushButton(QStringLiteral("Keep None"), this);
  fDiscardButton = new QPushButton(QStringLiteral("Discard"), this);
  fImportButton = new QPushButton(QStringLiteral("Import"), this);
  fCancelButton = new QPushButton(QStringLiteral("Cancel"), this);
  fImportButton->setDefault(true);
  for (QPushButton* button : {fRecordButton, fPlayButton, fPauseButton, fStopButton, fKeepAllButton,
                              fKeepNoneButton, fDiscardButton, fCancelButton})
    button->setAutoDefault(false);

  auto* layout = new QVBoxLayout(this);
  auto* device = new QHBoxLayout;
  device->addWidget(new QLabel(QStringLiteral("Device:"), this));
  device->addWidget(fDeviceTextField, 1);
  layout->addLayout(device);
  layout->addWidget(fMovieContainer, 0, Qt::AlignHCenter);
  layout->addWidget(fCamera);
  layout->addWidget(fReasonField);
  auto* capture = new QHBoxLayout;
  capture->addWidget(fRecordButton);
  capture->addWidget(fPlayButton);
  capture->addWidget(fPauseButton);
  capture->addWidget(fStopButton);
  capture->addStretch(1);
  capture->addWidget(fDurationField);
  layout->addLayout(capture);
  auto* takes = new QHBoxLayout;
  takes->addWidget(fTakesPopup, 1);
  takes->addWidget(fKeepCheckbox);
  takes->addWidget(fDiscardButton);
  layout->addLayout(takes);
  auto* keep = new QHBoxLayout;
  keep->addStretch(1);
  keep->addWidget(fKeepAllButton);
  keep->addWidget(fKeepNoneButton);
  layout->addLayout(keep);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(new QLabel(QStringLiteral("Free disk space:"), this));
  bottom->addWidget(fDiskFreeSpace, 1);
  bottom->addWidget(fCancelButton);
  bottom->addWidget(fImportButton);
  layout->addLayout(bottom);

  // The images' "on" state shows what runs, not the click.
  connect(fRecordButton, &QPushButton::clicked, this, [this] {
    record();
    fRecordButton->setChecked(fMode == kRecordingMode);
  });
  connect(fPlayButton, &QPushButton::clicked, this, [this] {
    playTake();
    fPlayButton->setChecked(isPlayingTake());
  });
  connect(fPauseButton, &QPushButton::clicked, this, [this] { pauseTake(); });
  // Stop ends a recording, or a take's play-back.
  connect(fStopButton, &QPushButton::clicked, this, [this] {
    if (fMode == kRecordingMode)
      stopRecording();
    else
      stopTake();
  });
  connect(fTakesPopup, &QComboBox::activated, this, [this](int index) { takeSelected(index); });
  connect(fKeepCheckbox, &QCheckBox::clicked, this, [this] { keepTake(); });
  connect(fKeepAllButton, &QPushButton::clicked, this, [this] { keepAllTakes(); });
  connect(fKeepNoneButton, &QPushButton::clicked, this, [this] { keepNoTakes(); });
  connect(fDiscardButton, &QPushButton::clicked, this, [this] { discardTake(); });
  connect(fImportButton, &QPushButton::clicked, this, [this] { importAndClose(); });
  connect(fCancelButton, &QPushButton::clicked, this, [this] { cancelAndClose(); });

  connect(fCamera, &MICameraControlWidget::modeChanged, this, [this](int mode) { cameraModeChanged(mode); });
  connect(fCamera, &MICameraControlWidget::stopRecordingRequested, this, [this] { stopRecording(); });
  connect(fCamera, &MICameraControlWidget::blueScreenRequested, this, [this](bool show) { fView->setShowBlueScreen(show); });
  // A bus reset may have brought a camera or taken it away: the DV input is opened anew.
  connect(fCamera, &MICameraControlWidget::busReset, this, [this] {
    if (fMode == kRecordingMode)
      stopRecording();
    closeSource();
    openSource();
  });

  fTimeTimer = new QTimer(this);
  fTimeTimer->setInterval(1000);
  connect(fTimeTimer, &QTimer::timeout, this, [this] { timeTick(); });
  fFreeSpaceTimer = new QTimer(this);
  fFreeSpaceTimer->setInterval(5000);
  connect(fFreeSpaceTimer, &QTimer::timeout, this, [this] { updateFreeSpace(); });
  fFreeSpaceTimer->start();
  fPlayTimer = new QTimer(this);
  fPlayTimer->setInterval(500);
  connect(fPlayTimer, &QTimer::timeout, this, [this] { playTick(); });

  updateTakesPopup();
  updateFreeSpace();
  updateControls();
}

MIDVCaptureController::~MIDVCaptureController()
{
  // A recording still running keeps its take file whole.
  if (fMode == kRecordingMode)
    stopRecording();
  closeAll();
}

void MIDVCaptureController::openAll()
{
  closeAll();
  openSource();
  openCamera();
  updateControls();
}

void MIDVCaptureController::closeAll()
{
  stopTakePlayer();
  if (fMode != kTakeMode)
    setMode(kIdleMode);
  closeSource();
  closeCamera();
  if (fView)
    fView->stopPreviewing();
  if (fPlaybackView)
    fPlaybackView->stopPreviewing();
}

void MIDVCaptureController::openSource()
{
  fSource = fServices.makeSource ? fServices.makeSource() : nullptr;
  fDeviceTextField->setText(fSource ? Text(fSource->GetName()) : QStringLiteral("None"));
  if (fSource) {
    fView->setConnected(fSource->GetError() != DvSourceError::kNoDevice);
    if (fSource->Start([this](const DvSourceFrame& frame) { receive(frame); }) && fMode != kTakeMode)
      setMode(kPreviewMode);
  }
  updateRecordState();
}

void MIDVCaptureController::closeSource()
{
  if (fSource)
    fSource->Stop(); // no frame arrives after this
}

void MIDVCaptureController::openCamera()
{
  AvcBus* bus = fServices.cameraBus ? fServices.cameraBus() : nullptr;
  if (!bus)
    return;
  fTransport = std::make_unique<AvcTransport>(bus);
  fTransport->Open();
  fCamera->setTransport(fTransport.get());
  fCamera->poll();
}

void MIDVCaptureController::closeCamera()
{
  if (!fTransport)
    return;
  fCamera->setTransport(nullptr);
  fTransport->Close();
  fTransport.reset();
}

void MIDVCaptureController::receive(const DvSourceFrame& frame)
{
  fSystem.store(int(frame.system), std::memory_order_relaxed);
  fView->receiveFrame(frame);
  std::lock_guard<std::mutex> lock(fWriterLock);
  if (fWriter && frame.sound)
    fWriter->WriteFrame(frame.data, frame.size, *frame.sound);
}

void MIDVCaptureController::setReason(const QString& text)
{
  // An empty line takes no room.
  fReasonField->setText(text);
  fReasonField->setVisible(!text.isEmpty());
}

QWidget* MIDVCaptureController::shownView() const
{
  return fMovieContainer->currentWidget();
}

void MIDVCaptureController::showView(QWidget* view)
{
  fMovieContainer->setCurrentWidget(view);
}

void MIDVCaptureController::cameraModeChanged(int mode)
{
  if (mode == fMode)
    return;
  // Whatever takes the camera out of a recording ends it as Stop does: the take is kept.
  if (fMode == kRecordingMode)
    stopRecording();
  setMode(mode);
}

void MIDVCaptureController::setMode(int mode)
{
  if (fMode == kTakeMode && mode == kTakeMode) {
    pauseTake();
    return;
  }
  if (mode != fMode) {
    const int previous = fMode;
    if (previous == kPreviewMode && mode != kRecordingMode)
      fView->stopPreviewing();
    if (previous == kTakeMode) {
      // The take's picture and sound give way to the live ones.
      pauseTake();
      fPlaybackView->stopPreviewing();
    }
    fMode = mode;
    const bool running = fSource && fSource->GetState() == DvSourceState::kRunning;
    switch (mode) {
    case kPreviewMode:
    case kRecordingMode:
      showView(fView);
      if (running && !fView->previewing())
        fView->startPreviewing(2, 48000);
      break;
    case kTakeMode:
      showView(fPlaybackView);
      break;
    default:
      // Idle: the live picture's place, without a preview.
      showView(fView);
      fView->stopPreviewing();
      break;
    }
    fCamera->setMode(mode);
  }
  updateControls();
}

void MIDVCaptureController::updateControls()
{
  const bool recording = fMode == kRecordingMode;
  const bool any = !fTakes.empty();
  fImportButton->setEnabled(!recording);
  fCancelButton->setEnabled(!recording);
  for (QWidget* control : std::initializer_list<QWidget*>{fTakesPopup, fKeepCheckbox, fKeepAllButton, fKeepNoneButton,
                                                           fDiscardButton, fPlayButton, fPauseButton})
    control->setEnabled(!recording && any);
  fStopButton->setEnabled(recording || any);
  updateRecordState();
}

TVostDoc* MIDVCaptureController::document() const
{
  return fServices.document ? fServices.document() : nullptr;
}

std::string MIDVCaptureController::projectFolder() const
{
  TVostDoc* doc = document();
  if (doc == nullptr)
    return {};
  // Takes go into the folder the document holds, wherever it is now; once it is gone, nowhere.
  if (!doc->FollowProjectFolder())
    return {};
  return doc->GetProjectFolderPath();
}

void MIDVCaptureController::updateRecordState()
{
  const bool running = fSource && fSource->GetState() == DvSourceState::kRunning;
  const std::string folder = projectFolder();
  const std::string message = fSource ? fSource->GetMessage() : std::string();
  const std::string refusal = VostProjectFolderLost(document())
                                  ? std::string(kVostProjectFolderLostMessage)
                                  : MIDVRecordRefusal(running, !folder.empty(), message);
  fRecordButton->setEnabled(fMode != kRecordingMode && refusal.empty());
  if (fMode != kRecordingMode)
    setReason(Text(refusal));
}

void MIDVCaptureController::record()
{
  if (fMode == kRecordingMode) {
    QApplication::beep();
    return;
  }
  updateRecordState();
  if (!fRecordButton->isEnabled())
    return;
  // The first frame tells the system; a source that has sent none yet is taken as PAL.
  DvSystem system = DvSystem(fSystem.load());
  if (system == DvSystem::kUnknown)
    system = DvSystem::kPal;
  auto writer = std::make_unique<DvTakeWriter>();
  // Nothing is recorded, and no take without a file is added, when the file cannot be made.
  fMovieFileRef = openTakeFile(*writer, system);
  if (fMovieFileRef == nullptr)
    return;
  // The take starts with the frame that arrives now: the writer is handed to the source's
  // thread before the tape is started, which takes seconds on this thread while the frames
  // go on arriving on the other.
  {
    std::lock_guard<std::mutex> lock(fWriterLock);
    fWriter = std::move(writer);
  }
  // A camera whose tape does not move leaves no take (the camera control says so): the
  // frames written meanwhile go with the file.
  if (!fCamera->startTapeForRecording()) {
    {
      std::lock_guard<std::mutex> lock(fWriterLock);
      writer = std::move(fWriter);
    }
    writer->Close();
    dropTakeFile(true);
    return;
  }
  fCurrentTake = MIDVTake();
  fCurrentTake.fSelected = true;
  fCurrentTake.rateNum = DvRateNum(system);
  fCurrentTake.rateDen = DvRateDen(system);
  // The elapsed time counts the seconds already in the take (only this thread replaces the
  // writer; its count may be read while frames are written).
  fTime = fWriter->GetFramesWritten() * fCurrentTake.rateDen / fCurrentTake.rateNum;
  fDurationField->setText(Text(MIElapsedTimeText(fTime)));
  fTakesPopup->clear();
  fTakesPopup->addItem(Text(MITakeTitle(int(fTakes.size()) + 1, true)));
  fKeepCheckbox->setChecked(true);
  setReason(QString());
  setMode(kRecordingMode);
  fRecordButton->setChecked(true);
  fTimeTimer->start();
}

VostDataFileRef* MIDVCaptureController::openTakeFile(DvTakeWriter& writer, DvSystem system)
{
  TVostDoc* doc = document();
  const int rate = doc != nullptr ? int(doc->GetAudioFrameRate()) : 48000;
  // The document passes over numbers whose file is there; a file made there meanwhile by
  // somebody else is never replaced either (the writer refuses it), and the next number is
  // tried.
  for (int attempt = 0; attempt < 100; ++attempt) {
    VostDataFileRef* ref = MIDVNewTakeFileRef(doc);
    if (ref == nullptr)
      break;
    // Made through the folder the document holds, whatever it is called by now.
    const int file = doc->CreateOwnFile(ref->GetFilePath());
    const QTStatus status = file < 0 ? DvTakeWriter::OpenFailure(errno) : writer.Open(file, system, rate);
    if (status == kQTNoErr) {
      fMadeFiles.push_back({doc, ref->GetFileIndex()});
      return ref;
    }
    if (file >= 0)
      doc->RemoveOwnFile(ref->GetFilePath());
    ref->Release();
    MIDVForgetTakeFileRef(ref, false);
    if (status != kQTParamErr)
      break;
  }
  if (VostProjectFolderLost(doc))
    setReason(Text(kVostProjectFolderLostMessage));
  else
    setReason(QStringLiteral("The take file could not be made in \"%1\".").arg(Text(projectFolder())));
  return nullptr;
}

void MIDVCaptureController::dropTakeFile(bool removeFile)
{
  VostDataFileRef* ref = std::exchange(fMovieFileRef, nullptr);
  if (ref == nullptr)
    return;
  std::erase_if(fMadeFiles, [ref](const MadeFile& made) {
    return made.doc == ref->GetDoc() && made.index == ref->GetFileIndex();
  });
  ref->Release();
  MIDVForgetTakeFileRef(ref, removeFile);
}

void MIDVCaptureController::stopRecording()
{
  if (fMode != kRecordingMode)
    return;
  fTimeTimer->stop();
  fRecordButton->setChecked(false);
  std::unique_ptr<DvTakeWriter> writer;
  {
    std::lock_guard<std::mutex> lock(fWriterLock);
    writer = std::move(fWriter);
  }
  fCamera->stopTapeAfterRecording();
  fCurrentTake.frames = writer->GetFramesWritten();
  fCurrentTake.failure = writer->GetFailure();
  const bool finished = writer->Close() == kQTNoErr;
  // The take holds the file from now on; the controller lets go of it.
  fCurrentTake.setMovieFileRef(fMovieFileRef);
  std::exchange(fMovieFileRef, nullptr)->Release();
  if (finished) {
    fTakes.push_back(std::move(fCurrentTake));
    fCurrentTakeIndex = int(fTakes.size()) - 1;
  }
  // A take that could not be finished is not listed: its file goes when the panel closes.
  fCurrentTake = MIDVTake();
  // Out of the recording mode before anything else: a mode change asked for meanwhile (by
  // the camera) finds no recording left to stop.
  fMode = kIdleMode;
  fCamera->setMode(kIdleMode);
  updateTakesPopup();
  // The new take is loaded into the play-back view; the live picture stays shown.
  if (fCurrentTakeIndex >= 0)
    takeSelected(fCurrentTakeIndex);
  setMode(fSource && fSource->GetState() == DvSourceState::kRunning ? kPreviewMode : kIdleMode);
  if (!finished)
    setReason(QStringLiteral("The take could not be finished."));
}

void MIDVCaptureController::stopForReason(const QString& title, const QString& message)
{
  stopRecording();
  alert(title, message);
}

void MIDVCaptureController::timeTick()
{
  if (fMode != kRecordingMode)
    return;
  ++fTime;
  fDurationField->setText(Text(MIElapsedTimeText(fTime)));
  int failure = 0;
  int64_t written = 0;
  {
    std::lock_guard<std::mutex> lock(fWriterLock);
    if (fWriter) {
      failure = fWriter->GetFailure();
      written = fWriter->GetBytesWritten();
    }
  }
  const std::string path = fMovieFileRef != nullptr ? fMovieFileRef->GetFilePath() : projectFolder();
  if (failure != 0) {
    const int64_t free = fServices.freeSpace ? fServices.freeSpace(path) : -1;
    stopForReason(QStringLiteral("Recording has stopped."),
                  failure == ENOSPC || failure == EDQUOT || free >= 0
                      ? QStringLiteral("Free disk space is %1.").arg(Text(MIFreeDiskSpaceText(free < 0 ? 0 : free)))
                      : QString::fromLocal8Bit(std::strerror(failure)));
    return;
  }
  if (fSource && fSource->GetState() != DvSourceState::kRunning) {
    const QString message = Text(fSource->GetMessage());
    stopRecording();
    if (!message.isEmpty())
      setReason(message);
    return;
  }
  const int64_t free = fServices.freeSpace ? fServices.freeSpace(path) : -1;
  if (free >= 0)
    fDiskFreeSpace->setText(Text(MIFreeDiskSpaceText(free)));
  if (MIDVCaptureMustStop(free, double(written) / double(fTime)))
    stopForReason(QStringLiteral("Recording has stopped."),
                  QStringLiteral("Free disk space is %1.").arg(Text(MIFreeDiskSpaceText(free))));
}

void MIDVCaptureController::updateFreeSpace()
{
  if (fMode == kRecordingMode)
    return;
  const std::string folder = projectFolder();
  const int64_t free = fServices.freeSpace && !folder.empty() ? fServices.freeSpace(folder) : -1;
  fDiskFreeSpace->setText(free < 0 ? QStringLiteral("???") : Text(MIFreeDiskSpaceText(free)));
}

void MIDVCaptureController::updateTakesPopup()
{
  fTakesPopup->clear();
  for (size_t i = 0; i < fTakes.size(); ++i)
    fTakesPopup->addItem(Text(MITakeTitle(int(i) + 1, fTakes[i].fSelected)));
  const bool any = !fTakes.empty();
  if (!any)
    fTakesPopup->addItem(QStringLiteral("No Takes"));
  if (any)
    fTakesPopup->setCurrentIndex(std::clamp(fCurrentTakeIndex, 0, int(fTakes.size()) - 1));
  updateControls();
}

void MIDVCaptureController::takeSelected(int index)
{
  if (index < 0 || index >= int(fTakes.size())) {
    fDurationField->setText(QStringLiteral("--:--:--"));
    return;
  }
  // A take being played stops where it is before another one is loaded.
  if (isPlayingTake())
    pauseTake();
  fCurrentTakeIndex = index;
  const MIDVTake& take = fTakes[size_t(index)];
  fKeepCheckbox->setChecked(take.fSelected);
  fTakesPopup->setCurrentIndex(index);
  stopTakePlayer();
  fTakePlayer = std::make_unique<DvTakeSource>(take.path(), fServices.playbackSpeed);
  showTakeStill(0);
  fDurationField->setText(Text(MIElapsedTimeText(take.frames * take.rateDen / take.rateNum)));
  setMode(kTakeMode);
}

bool MIDVCaptureController::isPlayingTake() const
{
  return fPlayTimer->isActive();
}

void MIDVCaptureController::showTakeStill(int64_t frame)
{
  std::vector<uint8_t> data;
  DvSystem system = DvSystem::kUnknown;
  if (fCurrentTakeIndex >= 0 && fCurrentTakeIndex < int(fTakes.size()) &&
      DvTakeSource::ReadFrame(fTakes[size_t(fCurrentTakeIndex)].path(), frame, data, system))
    fPlaybackView->showStill(data.data(), data.size());
  else
    fPlaybackView->showStill(nullptr, 0);
}

void MIDVCaptureController::stopTakePlayer()
{
  fPlayTimer->stop();
  if (fTakePlayer)
    fTakePlayer->Stop(); // no frame arrives after this
  if (fPlayButton)
    fPlayButton->setChecked(false);
}

void MIDVCaptureController::playTake()
{
  if (fMode == kRecordingMode) {
    QApplication::beep();
    return;
  }
  if (isPlayingTake()) {
    pauseTake();
    return;
  }
  if (!fTakePlayer) {
    fPlayButton->setChecked(false);
    return;
  }
  if (fMode != kTakeMode)
    setMode(kTakeMode);
  // A take played to its end starts again from its beginning.
  if (fTakePlayer->GetState() == DvSourceState::kEnded)
    fTakePlayer->SetPosition(0);
  if (!fPlaybackView->previewing())
    fPlaybackView->startPreviewing(2, 48000);
  MISequenceGrabberView* view = fPlaybackView;
  if (!fTakePlayer->Start([view](const DvSourceFrame& frame) { view->receiveFrame(frame); })) {
    fPlayButton->setChecked(false);
    setReason(Text(fTakePlayer->GetMessage()));
    return;
  }
  fPlayTimer->start();
  fPlayButton->setChecked(true);
}

void MIDVCaptureController::playTick()
{
  if (fTakePlayer && fTakePlayer->GetState() != DvSourceState::kRunning)
    stopTake();
}

void MIDVCaptureController::stopTake()
{
  if (fMode != kTakeMode)
    return;
  stopTakePlayer();
  if (fTakePlayer) {
    fTakePlayer->SetPosition(0);
    showTakeStill(0);
  }
}

void MIDVCaptureController::pauseTake()
{
  if (fMode != kTakeMode)
    return;
  stopTakePlayer();
}

void MIDVCaptureController::keepTake()
{
  if (fCurrentTakeIndex < 0 || fCurrentTakeIndex >= int(fTakes.size()))
    return;
  MIDVTake& take = fTakes[size_t(fCurrentTakeIndex)];
  take.fSelected = !take.fSelected;
  fKeepCheckbox->setChecked(take.fSelected);
  updateTakesPopup();
}

void MIDVCaptureController::keepAllTakes()
{
  for (MIDVTake& take : fTakes)
    take.fSelected = true;
  fKeepCheckbox->setChecked(true);
  updateTakesPopup();
}

void MIDVCaptureController::keepNoTakes()
{
  for (MIDVTake& take : fTakes)
    take.fSelected = false;
  fKeepCheckbox->setChecked(false);
  updateTakesPopup();
}

void MIDVCaptureController::discardTake()
{
  if (fMode == kRecordingMode || fCurrentTakeIndex < 0 || fCurrentTakeIndex >= int(fTakes.size()))
    return;
  stopTake();
  stopTakePlayer();
  fTakePlayer.reset();
  // The take lets go of its file, which stays until the panel closes.
  fTakes.erase(fTakes.begin() + fCurrentTakeIndex);
  fCurrentTakeIndex = std::min(fCurrentTakeIndex, int(fTakes.size()) - 1);
  updateTakesPopup();
  takeSelected(fCurrentTakeIndex);
  if (fTakes.empty()) {
    // Nothing left to show back: the live picture again.
    fKeepCheckbox->setChecked(false);
    setMode(fSource && fSource->GetState() == DvSourceState::kRunning ? kPreviewMode : kIdleMode);
  }
}

void MIDVCaptureController::alert(const QString& title, const QString& message)
{
  if (fServices.alert) {
    fServices.alert(title, message);
    return;
  }
  QMessageBox box(QMessageBox::Warning, {}, {}, QMessageBox::Ok, this);
  MISetAlertTexts(box, title, message);
  box.exec();
}

void MIDVCaptureController::cleanup()
{
  // A tape still playing is stopped as the panel goes.
  if (fCamera->isCameraConnected() && fCamera->cameraState() == kAvcPlay)
    fTransport->Stop();
  stopTakePlayer();
  fTakePlayer.reset();
  setMode(kIdleMode);
  fFreeSpaceTimer->stop();
  closeAll();
}

void MIDVCaptureController::importAndClose()
{
  if (fMode == kRecordingMode)
    return;
  std::vector<MIDVTake> kept;
  for (size_t i = 0; i < fTakes.size(); ++i) {
    if (!fTakes[i].fSelected)
      continue;
    kept.push_back(fTakes[i]);
    kept.back().number = int(i) + 1;
  }
  if (kept.empty() && !fTakes.empty()) {
    const bool discard = fServices.confirmDiscard
                             ? fServices.confirmDiscard(QStringLiteral("No take will be imported."))
                             : AskDiscard(this, QStringLiteral("No take will be imported."));
    if (!discard)
      return;
  }
  if (!kept.empty() && fServices.importTakes) {
    // The live input rests while the takes go in.
    stopTakePlayer();
    setMode(kIdleMode);
    closeSource();
    // Cancelled (the stacking question) or failed: back to the panel, every take still there.
    if (!fServices.importTakes(kept)) {
      openSource();
      return;
    }
  }
  cleanup();
  finalCleanup();
  fClosed = true;
  accept();
}

void MIDVCaptureController::cancelAndClose()
{
  if (fMode == kRecordingMode)
    return;
  if (!fTakes.empty()) {
    const bool discard = fServices.confirmDiscard
                             ? fServices.confirmDiscard(QStringLiteral("All takes are about to be deleted."))
                             : AskDiscard(this, QStringLiteral("All takes are about to be deleted."));
    if (!discard)
      return;
  }
  cleanup();
  finalCleanup();
  fClosed = true;
  QDialog::reject();
}

void MIDVCaptureController::finalCleanup()
{
  fTakes.clear();
  fCurrentTakeIndex = -1;
  // The takes this panel made that nothing imported: only their own files go, never one
  // the document or its saved version may use.
  TVostDoc* doc = document();
  for (const MadeFile& made : fMadeFiles)
    if (made.doc == doc)
      MIDVDeleteUnusedTakeFile(doc, made.index);
  fMadeFiles.clear();
}

void MIDVCaptureController::reject()
{
  // Escape and the close box act as Cancel; not while recording.
  if (fClosed)
    QDialog::reject();
  else
    cancelAndClose();
}

void MIDVCaptureController::closeEvent(QCloseEvent* event)
{
  if (fClosed) {
    event->accept();
    return;
  }
  event->ignore();
  cancelAndClose();
}
