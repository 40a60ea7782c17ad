// The window's import road: the open panel of the Import action, the refusal of the open
// document and of unusable movies, the import panel for document packages, and the one
// undoable command that creates the objects.

#include <QWidget>

#include <algorithm>

#include "Source/MI/Dialogs/MIImportOpenPanel.h"
#include "Source/MI/Dialogs/MIImportPanelController.h"
#include "Source/MI/Model/MIDocumentModel.h"
#include "Source/MI/Model/MIFileTypeLists.h"
#include "Source/MI/Model/MIImportRules.h"
#include "Source/MI/Model/MIPreferences.h"
#include "Source/MI/Shell/MIDocumentAlerts.h"
#include "Source/MI/Shell/MIFileTypes.h"
#include "Source/MI/Timeline/MIMainViewController.h"
#include "Source/MI/Timeline/MITimelineHost.h"
#include "Source/MI/Timeline/MITimelineWindow.h"
#include "Source/MI/Timeline/MITopLevelContainerRep.h"
#include "Source/MI/_Commands/MICreateFromFileCommands.h"
#include "Source/Vost/MovieHelper.h"

// The literal extensions come ahead of the known ones in the list the panel is given. The panel's
// result goes straight to openPanelDidEnd, which takes an empty list as nothing to do.
void MIMainViewController::import() {
  std::vector<std::string> extensions = {"diviriz", "ZOK"};
  const std::vector<std::string>& known = MIApplicationFileTypes().fileTypesAndExtensions();
  extensions.insert(extensions.end(), known.begin(), known.end());
  openPanelDidEnd(MIRunImportOpenPanel(timelineWindow(), extensions));
}

// The selection is taken or refused as a whole: when unwantedFiles refuses it, none of the chosen
// files is imported.
void MIMainViewController::openPanelDidEnd(const std::vector<std::string>& paths) {
  if (paths.empty() || unwantedFiles(paths))
    return;
  MIImportRequest request;
  request.files = paths;
  // The request can outlive this call, held by the sheet of the import panel, so it keeps a
  // guarded pointer and does nothing once the controller is gone.
  QPointer<MIMainViewController> self(this);
  request.import = [self](const std::vector<std::string>& files) {
    if (!self.isNull())
      self->importFiles(files);
  };
  importFilesUsingImportPanelIfNeeded(std::move(request));
}

// The rule itself lives in MIFindUnwantedFiles, which gets the track counter as a function.
// Without a document both the package path and the name are empty. The alert is shown here, so a
// caller that gets true has only to stop.
bool MIMainViewController::unwantedFiles(const std::vector<std::string>& paths) {
  const std::string package = fDocument != nullptr ? fDocument->packagePath() : std::string();
  const std::string name = fDocument != nullptr ? fDocument->displayName() : std::string();
  const MIUnwantedFiles unwanted = MIFindUnwantedFiles(paths, package, name, [](const std::string& path) {
    return VostCountClippableTracksInFile(path);
  });
  if (!unwanted.refused)
    return false;
  MIRunDocumentAlert(unwanted.title, unwanted.message, "OK");
  return true;
}

bool MIMainViewController::importPanelShouldShowFilename(const std::string& path) const {
  return MIImportPanelShouldShowFile(path);
}

// Without document packages the import runs at once. With them it waits for the sheet, and the
// plain files wait along with it.
void MIMainViewController::importFilesUsingImportPanelIfNeeded(MIImportRequest request) {
  MIImportSplit split = MISplitImportPaths(request.files);
  // From here on the request holds just the plain files; the packages go to the panel, and what is
  // ticked there is added later.
  request.files = std::move(split.files);
  if (split.documents.empty()) {
    if (request.import)
      request.import(request.files);
    return;
  }
  MIImportPanelController* panel = MIImportPanelController::sharedImportPanelController();
  // One panel at a time: a second request while it is up is given up.
  if (panel->isVisible()) {
    if (request.cancelled)
      request.cancelled();
    return;
  }
  panel->setDelegate([this](const std::string& path) { return importPanelShouldShowFilename(path); });
  panel->setAllowsMultipleSelection(true);
  QPointer<MIMainViewController> self(this);
  QWidget* window = timelineWindow();
  // The handler is mutable because it moves the plain files out of the request it owns.
  panel->beginSheetForDocuments(split.documents, window,
                                [self, request = std::move(request)](MIImportPanelController* p, int code) mutable {
                                  // The window comes forward before the code is looked at, so this
                                  // happens after a cancel too.
                                  if (!self.isNull())
                                    if (MITimelineWindow* w = self->timelineWindow()) {
                                      w->raise();
                                      w->activateWindow();
                                    }
                                  // Any code but 1 is a cancel, and the plain files are then
                                  // dropped with the rest.
                                  if (code != 1) {
                                    if (request.cancelled)
                                      request.cancelled();
                                    return;
                                  }
                                  std::vector<std::string> files = std::move(request.files);
                                  // Ticked files follow the plain ones: 2 plain and 3 ticked give
                                  // one list of 5, hence one import call. No value here adds
                                  // nothing.
                                  if (const std::optional<std::vector<std::string>> ticked = p->fileNames())
                                    files.insert(files.end(), ticked->begin(), ticked->end());
                                  if (request.import)
                                    request.import(files);
                                });
}

// New objects go into the object the view shows, or into fTLC when the timeline is not a
// MITopLevelContainerRep.
void MIMainViewController::importFiles(const std::vector<std::string>& paths) {
  auto* view = dynamic_cast<MITopLevelContainerRep*>(timeline());
  MIObject* parent = view != nullptr ? view->representedObject() : fTLC;
  if (paths.empty() || parent == nullptr || fModel == nullptr || fDocument == nullptr)
    return;
  MIPoint position;
  if (view != nullptr) {
    position = view->newObjectLocation();
    // Before the play bar has a place (no player yet) it reads -1: new objects go to 0.
    position.time = std::max<VostTime>(position.time, 0);
  }
  auto command = VostObjCPtr<MICreateWSObjsFromFilesCommand>::Adopt(
      new MICreateWSObjsFromFilesCommand(paths, fModel->document()));
  // Place and parent have to be set before runCommand carries the command out.
  command->setFirstPosition(position);
  command->setParent(parent);
  fDocument->runCommand(command.get());
  // Either bit is enough: a mask of 5 gives 5 & 12 = 4 and redraws, a mask of 3 gives 0 and does
  // not.
  if ((MIPreferences::sharedPrefs().gridShowMask() & (4 | 8)) != 0)
    if (MIAppServices* services = MIAppServices::Get())
      services->redrawAllMainWindows();
  // This has to follow the command, since there is no new object to scroll to before it has run.
  if (view != nullptr)
    view->scrollToNewObject();
  fDocument->modelChanged();
}
