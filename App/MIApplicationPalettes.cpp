/*
 * Builds the palettes in lay-out order and gives each a host: a set of callbacks through which it
 * reaches the current document, its timeline, the player or the transport. The callbacks look
 * things up when they are called, so a change of document needs no new hosts. Once the palettes
 * exist, wire() sends news the other way, from the documents, the notification hub and the
 * transport to the palettes. Opening a document lets the palettes show, and removing it hides and
 * blocks them. On destruction the connections and the transport's callbacks are cut, because the
 * shell these point from lives on.
 */
#include "App/MIApplicationPalettes.h"

#include <QApplication>
#include <QTimer>

#include <cstring>

#include "App/MIApplicationShell.h"
#include "Source/MI/Model/MIDocumentModel.h"
#include "Source/MI/Model/MIImportRules.h"
#include "Source/MI/Model/MIPreferences.h"
#include "Source/MI/Model/MIWSSelection.h"
#include "Source/MI/Palettes/MIInspectorController.h"
#include "Source/MI/Palettes/MIMixerController.h"
#include "Source/MI/Palettes/MIOverviewController.h"
#include "Source/MI/Palettes/MIPaletteController.h"
#include "Source/MI/Palettes/MIPerfMeter.h"
#include "Source/MI/Palettes/MIPlayStopPauseController.h"
#include "Source/MI/Palettes/MIScreenGeometry.h"
#include "Source/MI/Palettes/MITimePaletteController.h"
#include "Source/MI/Palettes/MIViewerController.h"
#include "Source/MI/Shell/MIActionRegistry.h"
#include "Source/MI/Shell/MIDivirizDocument.h"
#include "Source/MI/Shell/MIDocumentController.h"
#include "Source/MI/Shell/MIFileTypes.h"
#include "Source/MI/Shell/MIModalRun.h"
#include "Source/MI/Shell/MINotificationHub.h"
#include "Source/MI/Shell/MITransportActions.h"
#include "Source/MI/Timeline/MIMainViewController.h"
#include "Source/MI/Timeline/MIRuler.h"
#include "Source/MI/Timeline/MITimelineWindow.h"
#include "Source/MI/Timeline/MITopLevelContainerRep.h"
#include "Source/MI/_Commands/MIMoveCommands.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostMasterMovie.h"
#include "Source/Vost/TVostMediaEngine.h"
#include "Source/Vost/_ME/MECoreAudioPlayer.h"

namespace {

// Gives null as soon as one link from document to timeline is absent, which happens while a
// document has no window yet. Callers therefore need a single null test.
MITopLevelContainerRep* TimelineView(MIDivirizDocument* document) {
  MIMainViewController* controller = document != nullptr ? document->windowController() : nullptr;
  MITimelineWindow* window = controller != nullptr ? controller->timelineWindow() : nullptr;
  return window != nullptr ? window->topLevelContainerView() : nullptr;
}

MITimelineWindow* DocumentWindow(MIDivirizDocument* document) {
  MIMainViewController* controller = document != nullptr ? document->windowController() : nullptr;
  return controller != nullptr ? controller->timelineWindow() : nullptr;
}

// The document window's menu bar and ruler, y-up: from the top of its frame to the bottom
// of its ruler.
std::optional<NSRect> DocumentHead(MIDivirizDocument* document) {
  // A hidden window or one without a ruler gives no head at all, rather than a rectangle from
  // stale geometry.
  MITimelineWindow* window = DocumentWindow(document);
  if (window == nullptr || !window->isVisible() || window->ruler() == nullptr) return std::nullopt;
  const QRect frame = window->frameGeometry();
  // Worked out in Qt's global coordinates, where y grows downward: a ruler whose top is at 100 and
  // whose height is 20 gives 120. The flip to y-up comes last, on the whole rectangle.
  const int rulerBottom = window->ruler()->mapToGlobal(QPoint(0, window->ruler()->height())).y();
  return MIScreenGeometry::toYUp(QRect(frame.topLeft(), QPoint(frame.right(), rulerBottom)));
}

// A null result covers both no document and no movie; a movie that is not null proves that the
// document was there too.
TVostMasterMovie* MasterMovie(MIDivirizDocument* document) {
  TVostDoc* doc = document != nullptr ? document->vostDocument() : nullptr;
  return doc != nullptr ? doc->GetMasterMovie() : nullptr;
}

} // namespace

MIApplicationPalettes::MIApplicationPalettes(MIApplicationShell& shell, MIUserDefaultsPort& defaults)
    : fShell(shell), fConnections(std::make_unique<QObject>()) {
  MIDocumentController* documents = &shell.documents();
  // Copied into the host callbacks below. It holds the controller and not a document, so a closed
  // document is not kept by a palette.
  auto current = [documents] { return documents->currentDocument(); };
  fController = std::make_unique<MIPaletteController>(defaults, &shell.actions(),
                                                      [current] { return current() != nullptr; });
  MINotificationHub* hub = MINotificationHub::instance();
  // Uses the open document and not the current one, so the head is known even before the
  // document's window becomes current.
  fController->setDocumentHead([shown = documents] { return DocumentHead(shown->document()); });
  // The progress window shows over the middle of the document's window.
  shell.progressWindow().setAnchorWindow([documents]() -> QWidget* { return DocumentWindow(documents->document()); });

  // In the order the registry lays them out.
  MIViewerHost viewer;
  // The viewer takes its size from a document as soon as it is added, before its window
  // becomes the current one, so that the first lay-out knows that size.
  auto shown = [documents]() -> MIDivirizDocument* {
    return documents->currentDocument() != nullptr ? documents->currentDocument() : documents->document();
  };
  viewer.currentDocument = [current = shown]() -> QObject* { return current(); };
  viewer.settings = [current = shown]() -> MIDocumentSettings* {
    MIDivirizDocument* document = current();
    return document != nullptr ? &document->documentSettings() : nullptr;
  };
  viewer.workingCodecType = [current = shown] {
    TVostMasterMovie* movie = MasterMovie(current());
    // Without a movie the codec is reported as -1, so the viewer can tell this from a real type.
    return movie != nullptr ? static_cast<int>(movie->GetWorkingCodecType()) : -1;
  };
  viewer.currentPicture = [current = shown] {
    MIDivirizDocument* document = current();
    TVostMasterMovie* movie = MasterMovie(document);
    // The document is used only when the movie was found, and that implies a document. Otherwise
    // the viewer gets an empty picture.
    return movie != nullptr ? movie->GetMoviePicture(document->playPosition()) : QTImage();
  };
  viewer.setPosterOnSeek = [current = shown] {
    if (MIDivirizDocument* document = current(); document != nullptr && document->vostDocument() != nullptr)
      document->vostDocument()->SetPosterOnSeek(true);
  };
  // The host is moved into the palette, so its callbacks capture by value and do not depend on
  // this constructor's locals.
  fViewer = fController->addPalette<MIViewerController>(std::move(viewer));

  // The playback callbacks keep a reference to this transport, which belongs to the shell; the
  // shell must therefore outlive the palettes.
  MITransportController& transport = shell.transport().transport();
  MIPlaybackActions playback;
  playback.gotoDocStart = [&transport] { transport.gotoDocStart(); };
  playback.gotoDocEnd = [&transport] { transport.gotoDocEnd(); };
  playback.startPlaying = [&transport] { transport.startPlaying(); };
  playback.pausePlaying = [&transport] { transport.pausePlaying(); };
  playback.stopPlaying = [&transport] { transport.stopPlaying(); };
  playback.toggleLoop = [&transport] { transport.toggleLoop(); };
  playback.currentDocumentLoops = [&transport] { return transport.isLooping(); };
  playback.beep = [] { QApplication::beep(); };
  // The hub goes to the palette here and may be null. wire() then calls the palette directly for
  // starts and stops.
  fPlayback = fController->addPalette<MIPlayStopPauseController>(hub, std::move(playback));

  // Third, between the playback and the time palettes: its place in the lay-out's column.
  MIOverviewHost overview;
  overview.timeline = [current] { return TimelineView(current()); };
  overview.savedViews = [current]() -> MISavedViewList* {
    MIDivirizDocument* document = current();
    // Points into the document's own model, so the result is good only while that document lives;
    // ask again instead of keeping it.
    return document != nullptr && document->model() != nullptr ? &document->model()->savedViews() : nullptr;
  };
  overview.documentEdited = [current] {
    // Counts as a change done, so the document shows as edited although no command ran through its
    // undo.
    if (MIDivirizDocument* document = current()) document->updateDocumentChangeCount(MIUndoRunner::kChangeDone);
  };
  // The timeline's own rules: what a drag may bring, when drops are off, and the import.
  overview.drops.canImport = [](const std::vector<std::string>& paths) {
    return MIImportableFiles(MIApplicationFileTypes()).canAnyFileBeImported(paths);
  };
  overview.drops.dropEnabled = [current] {
    MITopLevelContainerRep* view = TimelineView(current());
    // With no timeline to receive them, drops are refused.
    return view != nullptr && view->dropEnabled();
  };
  overview.drops.import = [current](const std::vector<std::string>& paths, MIPoint position) {
    if (MITopLevelContainerRep* view = TimelineView(current())) view->importDroppedPaths(paths, position, nullptr);
  };
  fOverview = fController->addPalette<MIOverviewController>(std::move(overview));

  MITimePaletteHost time;
  time.documentModel = [current]() -> const MIDocumentModel* {
    MIDivirizDocument* document = current();
    return document != nullptr ? document->model() : nullptr;
  };
  time.selection = [current]() -> MIWSSelection* {
    MIDivirizDocument* document = current();
    MIMainViewController* controller = document != nullptr ? document->windowController() : nullptr;
    return controller != nullptr ? controller->selection() : nullptr;
  };
  time.playBarTime = [current] {
    MITopLevelContainerRep* view = TimelineView(current());
    return view != nullptr ? view->getCurrentPlayBarTime() : VostTime{0};
  };
  // Unlike playBarTime, which reads the timeline view, this asks the player itself. The position
  // is copied between lockRead and unlockRead; keep an early return out of that stretch, or the
  // lock stays held.
  time.realPlayPosition = [current] {
    MIDivirizDocument* document = current();
    MIMainViewController* controller = document != nullptr ? document->windowController() : nullptr;
    if (controller == nullptr) return VostTime{0};
    MIPlayerPort& player = controller->player();
    player.lockRead();
    const VostTime position = player.playPos();
    player.unlockRead();
    return position;
  };
  time.setLeftLocator = [current](VostTime t) {
    if (MITopLevelContainerRep* view = TimelineView(current())) view->setLeftLocatorPosition(t);
  };
  time.setRightLocator = [current](VostTime t) {
    if (MITopLevelContainerRep* view = TimelineView(current())) view->setRightLocatorPosition(t);
  };
  time.setPlayBar = [current](VostTime t) {
    if (MITopLevelContainerRep* view = TimelineView(current())) view->setCurrentPlayBarPosition(t);
  };
  time.moveSelection = [current](MIWSSelection* selection, VostTime offset) {
    MIDivirizDocument* document = current();
    // Refused before a command is made, so an unsupported selection leaves no empty entry in the
    // undo list.
    if (document == nullptr || selection == nullptr || !MIMoveCommand::supportsSelection(selection)) return;
    auto move = VostObjCPtr<MIMoveCommand>::Adopt(new MIMoveCommand(selection));
    // The offset fills the point's first member and the second stays 0: an offset of -500 gives
    // {-500, 0}, a shift in time alone.
    move->setOffset(MIPoint{offset, 0});
    move->setNewParent(nullptr);
    // Runs through the document, so a move typed into the palette can be undone like other
    // commands.
    document->doCmd(move.get());
  };
  time.selectionEdgesChanged = [current](MIWSSelection*) {
    // Only asks Qt for a repaint, so several edge changes in one turn of the event loop can share
    // one paint.
    if (MITopLevelContainerRep* view = TimelineView(current())) view->viewport()->update();
  };
  // Only the lowest bit counts: 1 and 3 give true, 0 and 2 give false. The preference is read at
  // each call, so a change takes effect without new wiring.
  time.smpteMode = [] { return (MIPreferences::sharedPrefs().timeDisplay() & 1) != 0; };
  fTime = fController->addPalette<MITimePaletteController>(std::move(time));

  MIInspectorHost info;
  info.selection = [current]() -> MIWSSelection* {
    MIDivirizDocument* document = current();
    MIMainViewController* controller = document != nullptr ? document->windowController() : nullptr;
    return controller != nullptr ? controller->selection() : nullptr;
  };
  info.documentModel = [current]() -> const MIDocumentModel* {
    MIDivirizDocument* document = current();
    return document != nullptr ? document->model() : nullptr;
  };
  info.currentDocumentHasContent = [current] {
    MIDivirizDocument* document = current();
    return document != nullptr && document->hasContent();
  };
  fInspector = fController->addPalette<MIInspectorController>(std::move(info), hub);

  // Between the Info palette and the meter: the order of the Window menu and of the lay-out.
  fMixer = fController->addPalette<MIMixerController>();

  fPerf = fController->addPalette<MIPerfMeter>([]() -> std::optional<float> {
    MECoreAudioPlayer* player = TVostMediaEngine::CoreAudioPlayer();
    // No player gives no value, which differs from a load of 0 reported by a player that is idle.
    if (player == nullptr) return std::nullopt;
    return player->GetLoadLevel();
  });

  // Comes last because the callbacks it installs use the palette pointers without a null test.
  wire();
}

MIApplicationPalettes::~MIApplicationPalettes() {
  // Deleting the context object cuts the Qt connections made with it in one step, before the
  // palettes they call go away.
  fConnections.reset();
  MITransportActions& transport = fShell.transport();
  // These four are plain callbacks that hold this object and that Qt does not cut. The transport
  // belongs to the shell and would otherwise call into a destroyed object. A callback added in
  // wire() has to be cleared here as well.
  transport.onNotification = nullptr;
  transport.onLoopButton = nullptr;
  transport.onOverviewNeedsDisplay = nullptr;
  transport.onTimePaletteContinualUpdate = nullptr;
}

void MIApplicationPalettes::wire() {
  MIDocumentController* documents = &fShell.documents();
  MITransportActions& transport = fShell.transport();
  QObject* context = fConnections.get();
  // Names are compared by their text, and those that match neither constant are ignored. With a
  // hub the news goes out as a signal; without one the playback palette is called directly. Only
  // one of the two routes runs for a notification, so the palette is not told twice.
  transport.onNotification = [this, documents](const char* name) {
    MINotificationHub* hub = MINotificationHub::instance();
    const bool started = std::strcmp(name, kZOVMovieStartedPlayingNotification) == 0;
    const bool stopped = std::strcmp(name, kZOVMovieStoppedPlayingNotification) == 0;
    if (hub != nullptr && started) emit hub->movieStartedPlaying(documents->currentDocument());
    if (hub != nullptr && stopped) emit hub->movieStoppedPlaying(documents->currentDocument());
    if (hub == nullptr && started) fPlayback->movieStartedPlaying();
    if (hub == nullptr && stopped) fPlayback->movieStoppedPlaying();
  };
  transport.onLoopButton = [this](bool looping) { fPlayback->updateLoopButton(looping); };
  transport.onOverviewNeedsDisplay = [this] { fOverview->setViewNeedsDisplay(); };
  if (MINotificationHub* hub = MINotificationHub::instance())
    QObject::connect(hub, &MINotificationHub::selectionChanged, context, [this] { fOverview->selectionChanged(); });
  // The overview draws from a cached image, so it is made anew when the application comes back to
  // the front.
  QObject::connect(qApp, &QGuiApplication::applicationStateChanged, context, [this](Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive) fOverview->refreshCachedImage();
  });
  transport.onTimePaletteContinualUpdate = [this](bool on) {
    if (on)
      fTime->startContinualUpdate();
    else
      fTime->stopContinualUpdate();
  };

  // Also runs with a null document, when none is current any more. The hub's listeners hear of the
  // change before the palettes here are brought up to date.
  QObject::connect(documents, &MIDocumentController::currentDocumentChanged, context, [this](MIDivirizDocument* document) {
    if (MINotificationHub* hub = MINotificationHub::instance()) emit hub->currentDocumentChanged(document);
    fViewer->currentDocumentChanged(document);
    fTime->getValuesFromMainView();
    fInspector->selectionChanged();
    fOverview->currentDocumentChanged();
    // A document can become current many times. The mark on the document keeps these connections
    // from being made again, which would run each refresh several times; Qt's unique connections
    // do not work with lambdas. A new document starts without the mark.
    if (document != nullptr && !document->property("miPalettesWired").toBool()) {
      document->setProperty("miPalettesWired", true);
      // The context object ends this connection if the palettes go first, and Qt ends it if the
      // document does.
      QObject::connect(document, &MIDivirizDocument::overviewNeedsUpdate, fConnections.get(),
                       [this] { fOverview->refreshCachedImage(); });
      QObject::connect(document, &MIDivirizDocument::timeValuesNeedReload, fConnections.get(),
                       [this] {
                         // Sent after edits as well, so the time fields are read again even when
                         // the play position has not moved.
                         fTime->getValuesFromMainView();
                         // An edit may change the picture at the same position.
                         if (fViewer->isVisible()) fViewer->refreshPicture();
                       });
    }
  });
  QObject::connect(documents, &MIDocumentController::documentAdded, context, [this](MIDivirizDocument* document) {
    // The viewer learns of the document before the palettes are shown, because its size comes from
    // the document and the lay-out needs it.
    fViewer->currentDocumentChanged(document);
    // Lifts the block set by launchFinished or by the last removal; it has to go before the call
    // that shows the palettes.
    fController->setDontShowPalettes(false);
    fController->showAllPalettes();
  });
  QObject::connect(documents, &MIDocumentController::documentRemoved, context, [this](MIDivirizDocument*) {
    // The palettes that follow the document let go of it first; then they are hidden, and stay
    // blocked until the next document is added.
    fTime->documentRemoved();
    fViewer->documentRemoved();
    fController->hideAllPalettes();
    fController->setDontShowPalettes(true);
  });
  // The viewer follows the play position on the play-bar tick, fetching a picture only
  // when the position moved.
  if (QTimer* tick = transport.playBarTimer()) {
    // The last position lives in the lambda from tick to tick. It starts at -1, so a document
    // standing at 0 still gets its first picture: ticks at 0, 0 and 40 fetch, skip and fetch.
    QObject::connect(tick, &QTimer::timeout, context, [this, documents, last = VostTime{-1}]() mutable {
      MIDivirizDocument* document = documents->currentDocument();
      // Leaves the last position as it was, so a viewer shown again after the play bar moved
      // fetches its picture on the next tick.
      if (document == nullptr || !fViewer->isVisible() || !fViewer->showsMovie()) return;
      const VostTime position = document->playPosition();
      if (position == last) return;
      last = position;
      fViewer->refreshPicture();
    });
  }
}

void MIApplicationPalettes::launchFinished() {
  // The block is set before the show call, so with no document open the palettes wait until one is
  // added.
  if (!fShell.documents().hasDocument()) fController->setDontShowPalettes(true);
  fController->showAllPalettes();
}

void MIApplicationPalettes::applicationWillTerminate() { fController->applicationWillTerminate(); }
