#include "Source/MI/Dialogs/MIExportActions.h"

#include <QDir>

#include "Source/MI/Dialogs/MIExportPanels.h"
#include "Source/MI/Dialogs/MIExportRAWAudioController.h"
#include "Source/MI/Dialogs/MIMovieExport.h"
#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Model/MIWSSelection.h"
#include "Source/MI/Shell/MIDivirizDocument.h"
#include "Source/MI/Timeline/MIMainViewController.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostTLC.h"

namespace {

const MIWSSelection* SelectionOf(MIDivirizDocument* document) {
  const MIMainViewController* controller = document->windowController();
  return controller != nullptr ? controller->selection() : nullptr;
}

}  // namespace

void MIExportClip(MIDivirizDocument* document) {
  if (document == nullptr || document->vostDocument() == nullptr) return;
  TVostDoc* doc = document->vostDocument();
  const MIWSSelection* selection = SelectionOf(document);
  const long count = selection != nullptr ? selection->count() : 0;

  MIExportSetting setting = count > 0 ? kMIExportSelection : kMIExportWholeDocument;
  MIExportCodec codec = kMIExportWorkingCodec;
  MIMovieExportJob job;
  bool toCamera = job.isCameraConnected && job.isCameraConnected();
  const MIExportContent documentContent =
      doc->GetTLC()->ContainsVideo(false, true) ? kMIExportContainsVideo : kMIExportDocumentAudioOnly;
  const MIExportContent selectionContent =
      MISelectionExportContent(count, count > 0 && selection->containsOnlyAudio());
  if (!MIRunExportPanel(&setting, &codec, &toCamera, selectionContent, documentContent)) return;

  MIMovieExportRequest request;
  request.doc = doc;
  request.setting = setting;
  request.codec = codec;
  request.toCamera = toCamera;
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
  job.chooseFormat = [rate](bool withVideo) -> std::optional<QTExportFormat> {
    MIExportSettingsController* settings = MIExportSettingsController::sharedExportSettingsController();
    if (!settings->requestSettings()) return std::nullopt;
    return settings->format(withVideo, static_cast<int>(rate));
  };
  job.run(request);
}

void MIExportRawAudio(MIDivirizDocument* document, MIUserDefaultsPort& defaults) {
  if (document == nullptr || document->vostDocument() == nullptr) return;
  MIExportRAWAudioController::Context context;
  context.doc = document->vostDocument();
  context.selection = SelectionOf(document);
  context.defaults = &defaults;
  context.homeDirectory = QDir::homePath().toStdString();
  MIExportRAWAudioController::exportRawAudio(context);
}
