#include "Source/MI/Shell/MIDivirizWindow.h"

#include <QLayout>

#include "Source/MI/_Commands/MIMoveCommands.h"

#include "Source/MI/Document/MIDocumentSettings.h"
#include "Source/MI/Model/MIDocumentModel.h"
#include "Source/MI/Model/MIPreferences.h"
#include "Source/MI/Model/MITimelineGrid.h"
#include "Source/MI/Model/MITimelineScale.h"
#include "Source/MI/Shell/MIDivirizDocument.h"
#include "Source/MI/Shell/MIDocumentController.h"
#include "Source/MI/Timeline/MIAudioClipRep.h"
#include "Source/MI/Timeline/MIRuler.h"
#include "Source/MI/Timeline/MITimelineWindow.h"
#include "Source/MI/Timeline/MITopLevelContainerRep.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/_ME/MEAudioClip.h"

MIDivirizWindow::MIDivirizWindow(MIDivirizDocument* document)
    : fDocument(document), fController(std::make_unique<MIMainViewController>(document->model(), this)) {}

// The window goes before the controller it reports to, and the document stops reaching the
// snapping records before they go.
MIDivirizWindow::~MIDivirizWindow() {
  fConnections.disconnect();
  QObject::disconnect(fClipDataConnection);
  fController.reset();
}

MITimelineWindow* MIDivirizWindow::window() const { return fController->timelineWindow(); }

MITimelineWindow* MIDivirizWindow::makeWindow() {
  MITimelineWindow* window = fController->makeWindow();
  window->setWindowTitle(QString::fromStdString(fDocument->displayName()) + QStringLiteral("[*]"));
  const MIDocumentSettings& settings = fDocument->documentSettings();
  // A package may come from anyone: out-of-range values keep the defaults.
  fController->setZoomIndexes(settings.indexOr(kMISettingHZoomIndex, kMINbHZoomIndices, kMIDefaultHZoomIndex),
                              settings.indexOr(kMISettingVZoomIndex, kMINbVZoomIndices, kMIDefaultVZoomIndex));
  if (const std::optional<std::string> frame = settings.string(kMISettingWindowFrame))
    fController->restoreWindowFrame(*frame);
  fDocument->setShouldFollowPlaybar(settings.boolean(kMISettingFollowPlaybar).value_or(true));
  fController->setTLC(fDocument->topLevelContainer());
  fConnections.disconnect();
  fConnections = MIConnectTimelineToDocument(fDocument, &fSnapperDB);
  window->topLevelContainerView()->setSnapperDB(&fSnapperDB);
  QObject::disconnect(fClipDataConnection);
  fClipDataConnection = QObject::connect(fDocument, &MIDivirizDocument::audioClipDataChanged, window,
                                         [this](MIObject* object) {
                                           MIAudioClipDataChanged(
                                               fDocument->topLevelContainer(),
                                               dynamic_cast<const MEAudioClip*>(object->WSObject()));
                                         });
  // A command may add, move or remove markers.
  QObject::connect(fDocument, &MIDivirizDocument::snapDatabaseNeedsRefresh, window, [this] { updateViewSettings(); });
  updateViewSettings();
  placePlayPositionAndLocators();
  if (const std::optional<MISettingsPoint> origin = settings.point(kMISettingScrollPoint))
    window->topLevelContainerView()->scrollPoint({origin->x, origin->y});
  fController->updatePlayBar();
  fController->updateLocators();
  QPointer<MIDivirizDocument> document(fDocument);
  window->closeRequested = [document] {
    if (document.isNull())
      return false;
    emit document->windowCloseRequested();
    return true;
  };
  window->activated = [document] {
    if (!document.isNull())
      emit document->windowActivated();
  };
  return window;
}

// A document whose left locator was never set starts at 0, with its locators 5 pixels
// inside the edges of the timeline in view; any other goes back to the play position it was
// left at.
void MIDivirizWindow::placePlayPositionAndLocators() {
  TVostDoc* doc = fDocument->vostDocument();
  MITimelineWindow* window = fController->timelineWindow();
  if (doc == nullptr || window == nullptr)
    return;
  MIPlayerPort& player = fController->player();
  if (player.leftLocator() != -1) {
    const MIDocumentSettings& settings = fDocument->documentSettings();
    if (const std::optional<int64_t> position = settings.position(kMISettingPlayPos, doc->GetDuration()))
      player.seek(*position);
    return;
  }
  player.preroll(0);
  player.seek(0);
  // The view measures what it shows once the window's layout has given it its size.
  window->ensurePolished();
  if (QLayout* layout = window->layout())
    layout->activate();
  const MITopLevelContainerRep* view = window->topLevelContainerView();
  const MIPixelRect visible = view->visiblePixelRect();
  player.lockWrite();
  player.setLeftLocator(view->pixelToVostTime(visible.x + 5.0));
  player.setRightLocator(view->pixelToVostTime(visible.maxX() - 5.0));
  player.unlockWrite();
}

namespace {

// The time display is chosen by odd values of the preference, the musical display by even
// ones. A document without a root keeps the ruler's own rates.
MIRulerTimeFormat RulerTimeFormatOf(const MIDocumentModel* model, int32_t timeDisplay) {
  MIRulerTimeFormat format;
  if (const std::optional<MITime> time = MITime::initWithDocument(model)) {
    format.audioRate = time->getAudioFrameRate();
    format.videoRateIndex = time->getVideoFrameRate();
    format.tempo = time->getTempo();
    format.signatureNum = model->signatureNumerator();
    format.signatureDen = model->signatureDenominator();
  }
  format.musical = (timeDisplay & 1) == 0;
  return format;
}

}  // namespace

void MIDivirizWindow::updateViewSettings() {
  MITimelineWindow* window = fController->timelineWindow();
  if (window == nullptr)
    return;
  const MIPreferences& prefs = MIPreferences::sharedPrefs();
  MITimelinePreferences settings;
  settings.gridShowMask = prefs.gridShowMask();
  settings.horizontalGridSpacing = static_cast<int32_t>(prefs.getHorizontalGridSpacing());
  settings.gridVSpacingIndex = static_cast<int32_t>(prefs.gridVSpacingIndex());
  settings.snapOptionsMask = prefs.snapOptionsMask();
  settings.uniformBackground = MIPreferences::uniformBackground();
  MITopLevelContainerRep* view = window->topLevelContainerView();
  const MIRGBAColor& colour = prefs.workspaceBGColor();
  view->setBackgroundColor(QColor::fromRgbF(colour.red, colour.green, colour.blue, colour.alpha));
  view->setShadowsAroundObjects(MIPreferences::shadowsAroundObject());
  view->setMovingTitles(MIPreferences::movingTitles());
  // The ruler counts in the document's rates, tempo and signature, before the view asks it
  // for the grid's unit.
  if (MIRuler* ruler = window->ruler())
    ruler->setTimeFormat(RulerTimeFormatOf(fDocument->model(), prefs.timeDisplay()));
  view->setPreferences(settings);
  std::vector<VostTime> markers;
  if (MIDocumentModel* model = fDocument->model())
    for (long i = 0; i < model->getMarkerCount(); ++i)
      markers.push_back(model->getMarker(i));
  if (MIRuler* ruler = window->ruler())
    ruler->setMarkers(markers);
  view->setMarkers(std::move(markers));
}

void MIDivirizWindow::updateDocumentChangeCount() { fDocument->updateDocumentChangeCount(0); }

void MIDivirizWindow::setWindowSetting(const std::string& key, const std::string& value) {
  MIDocumentSettings& settings = fDocument->documentSettings();
  if (key == kMISettingHZoomIndex || key == kMISettingVZoomIndex)
    settings.setInteger(key, std::stoll(value));
  else
    settings.setString(key, value);
}

void MIDivirizWindow::timePaletteReload() { emit fDocument->timeValuesNeedReload(); }

// An arrow-key nudge is an ordinary move of the selection along the time axis, undoable.
void MIDivirizWindow::runNudge(const MIWSSelection& selection, VostTime offset) {
  if (!MIMoveCommand::supportsSelection(&selection))
    return;
  auto move = VostObjCPtr<MIMoveCommand>::Adopt(new MIMoveCommand(&selection));
  move->setOffset(MIPoint{offset, 0});
  fDocument->doCmd(move.get());
}

bool MIDivirizWindow::runCommand(MICommand* command) {
  return command != nullptr && fDocument->doCmd(command) != kMICommandFailed;
}

std::string MIDivirizWindow::packagePath() const { return fDocument->fileName(); }

std::string MIDivirizWindow::displayName() const { return fDocument->displayName(); }

void MIDivirizWindow::modelChanged() { emit fDocument->overviewNeedsUpdate(); }

// ---- starting point

std::vector<std::string> MIDocumentControllerStartingPointHost::recentDocumentPaths() {
  return fController->recentDocuments();
}

void MIDocumentControllerStartingPointHost::updateRecentDocuments() { fController->updateRecentDocuments(); }

bool MIDocumentControllerStartingPointHost::openDocument(const std::string& path) {
  fController->openDocumentWithContentsOfFile(path, true);
  return true;
}

int MIDocumentControllerStartingPointHost::documentCount() { return fController->hasDocument() ? 1 : 0; }

MINewDocumentSteps MIDocumentControllerStartingPointHost::newDocumentSteps(const MINewDocumentProperties& properties) {
  MINewDocumentSteps steps;
  // The controller's document is built beside the package and saved before it takes the
  // package's place; the starting point has already asked whether to replace one there.
  steps.create = [this, properties](const std::string& base, std::string* reason) {
    if (fController->newDocumentAtPath(base, properties.formatCode, true, true) != nullptr)
      return true;
    *reason = "The document could not be made.";
    return false;
  };
  steps.reportFailures = true;
  return steps;
}

void MIDocumentControllerStartingPointHost::documentCreated(const MINewDocumentProperties& properties) {
  MIDivirizDocument* document = fController->document();
  if (document == nullptr || document->model() == nullptr)
    return;
  document->model()->setSignatureNumerator(properties.signatureNum);
  document->model()->setSignatureDenominator(properties.signatureDen);
  document->model()->setTempo(properties.tempo);
  // The package was written as it was made: write it again so that these stay, without
  // counting them as an edit.
  document->saveDocument();
}

void MIConnectStartingPoint(MIStartingPoint* startingPoint, MIDocumentController* controller) {
  QObject::connect(controller, &MIDocumentController::documentAdded, startingPoint,
                   [startingPoint](MIDivirizDocument*) { startingPoint->documentAdded(); });
  // Emitted while the closing document is still held: one counted means none is left.
  QObject::connect(controller, &MIDocumentController::documentRemoved, startingPoint,
                   [startingPoint, controller](MIDivirizDocument*) {
                     startingPoint->documentRemoved(controller->hasDocument() ? 1 : 0);
                   });
}
