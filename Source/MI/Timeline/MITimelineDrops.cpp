// Files dropped on the timeline view: which drags it accepts, where the dropped files go,
// and the hand-over to the window's import road once the drag has ended.

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <algorithm>

#include "Source/MI/Model/MIDocumentModel.h"
#include "Source/MI/Model/MIImportRules.h"
#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Model/MIPreferences.h"
#include "Source/MI/Model/MIRunUserAction.h"
#include "Source/MI/Shell/MIFileTypes.h"
#include "Source/MI/Timeline/MITimelineHost.h"
#include "Source/MI/Timeline/MITopLevelContainerRep.h"
#include "Source/MI/_Commands/MICreateFromFileCommands.h"
#include "Source/MI/_Trackers/MIDragThingsFromOutsideTracker.h"
#include "Zz/MIProgressBarDlgManager.h"
#include "Zz/ZzUserCommandLog.h"

namespace {

// The library's drags.
const QString kLibraryElementsMimeType = QStringLiteral("application/x-mi-library-elements");

// The local files of a drag, in order; other addresses are not files of this machine.
std::vector<std::string> LocalFiles(const QMimeData* data) {
  std::vector<std::string> paths;
  if (data == nullptr || !data->hasUrls())
    return paths;
  for (const QUrl& url : data->urls())
    if (url.isLocalFile() && !url.toLocalFile().isEmpty())
      paths.push_back(url.toLocalFile().toStdString());
  return paths;
}

bool IsInTree(const MIObject* object, const MIObject* top) {
  for (const MIObject* o = object; o != nullptr; o = o->parentObject())
    if (o == top)
      return true;
  return false;
}

}  // namespace

void MITopLevelContainerRep::dragEnterEvent(QDragEnterEvent* event) {
  if (!fDropEnabled) {
    fLastDraggingAnswer = 0;
    event->ignore();
    return;
  }
  const QMimeData* data = event->mimeData();
  int answer = 0;
  if (data != nullptr && data->hasUrls()) {
    // Hovering must stay quick: the walk of dropped folders is bounded here and done in full
    // at the drop.
    const MIImportableFiles importable(MIApplicationFileTypes());
    answer = importable.canAnyFileBeImported(LocalFiles(data)) ? 1 : 0;
  } else if (data != nullptr && data->hasFormat(kLibraryElementsMimeType)) {
    answer = 1;
  }
  fLastDraggingAnswer = answer;
  // Whatever the answer, the drag is followed and the container under it outlined: the
  // entry is taken so that the moves and the exit come here, but a refused drag offers no
  // action and every move refuses the drop.
  cancelMouseTracker();
  const MIPixelPoint p = viewportToTimeline(event->position());
  fMouseTracker = std::make_unique<MIDragThingsFromOutsideTracker>(this, p, 0);
  fMouseTracker->start(p, 0);
  event->setDropAction(answer != 0 ? Qt::CopyAction : Qt::IgnoreAction);
  event->accept();
}

void MITopLevelContainerRep::dragMoveEvent(QDragMoveEvent* event) {
  const MIPixelPoint p = viewportToTimeline(event->position());
  if (fMouseTracker)
    fMouseTracker->mouseMoved(p, 0);
  if (fLastDraggingAnswer != 0 && fDropEnabled) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
  } else {
    event->setDropAction(Qt::IgnoreAction);
    event->ignore();
  }
}

void MITopLevelContainerRep::dragLeaveEvent(QDragLeaveEvent* /*event*/) {
  if (fMouseTracker) {
    std::unique_ptr<MIMouseTracker> tracker = std::move(fMouseTracker);
    tracker->stop(tracker->startPoint(), 0);
  }
  fLastDraggingAnswer = 0;
}

void MITopLevelContainerRep::dropEvent(QDropEvent* event) {
  std::unique_ptr<MIMouseTracker> tracker = std::move(fMouseTracker);
  const MIPixelPoint p = viewportToTimeline(event->position());
  if (!fDropEnabled || fLastDraggingAnswer == 0) {
    event->ignore();
    if (tracker)
      tracker->stop(p, 0);
    fLastDraggingAnswer = 0;
    return;
  }
  event->setDropAction(Qt::CopyAction);
  event->accept();
  fLastDraggingAnswer = 0;
  MIRepPort* destinationRep = tracker ? tracker->destination() : nullptr;
  MIObject* destination = destinationRep != nullptr ? destinationRep->representedObject() : nullptr;
  if (tracker)
    tracker->stop(p, 0);
  tracker.reset();

  const std::vector<std::string> paths = LocalFiles(event->mimeData());
  // The new objects' top edge at the drop point: one default clip height lower, in positions,
  // so that the clip lands at the pointer at every vertical zoom.
  MIPoint position = pixelPointToMIPoint(p);
  position.vpos -= kDefaultClipRepresentationHeight;
  if (destination != nullptr)
    position = destination->convertPointFromTLCCoords(position);
  importDroppedPaths(paths, position, destination);
}

void MITopLevelContainerRep::importDroppedPaths(const std::vector<std::string>& paths, MIPoint position,
                                                MIObject* destination) {
  // Library elements alone create nothing here.
  if (paths.empty() || representedObject() == nullptr || !fDropEnabled)
    return;

  // The folders are walked in full now, under the progress window (Cancel drops nothing).
  std::vector<std::string> files;
  const bool walked = MIRunUserAction([&] {
    MIProgressBarDlgManager progress("Looking for media files", false);
    progress.SetNbSubTasks(1);
    progress.EnterSubTask();
    const MIImportableFiles importable(MIApplicationFileTypes());
    files = importable.discardUnsupportedFiles(paths, [&progress](size_t visited) {
      progress.Update(static_cast<float>(visited) / static_cast<float>(visited + 20000));
    });
    progress.LeaveSubTask();
  });
  if (!walked || files.empty())
    return;
  if (fHost != nullptr && fHost->unwantedFiles(files))
    return;

  DropImport drop;
  drop.files = std::move(files);
  drop.position = position;
  drop.parent = VostObjCPtr<MIObject>::Retain(destination != nullptr ? destination : representedObject());
  LogUserCommandF("Drop of %zu files on the timeline", drop.files.size());
  // No other drop until this one is imported; the import starts once the drag has ended.
  fDropEnabled = false;
  QPointer<MITopLevelContainerRep> self(this);
  QTimer::singleShot(fDropImportDelay, this, [self, drop = std::move(drop)]() mutable {
    if (!self.isNull())
      MIRunUserAction([&] { self->importWithObjectsFromDictionary(std::move(drop)); });
  });
}

void MITopLevelContainerRep::importWithObjectsFromDictionary(DropImport drop) {
  MIImportRequest request;
  request.files = std::move(drop.files);
  drop.files.clear();
  QPointer<MITopLevelContainerRep> self(this);
  auto shared = std::make_shared<DropImport>(std::move(drop));
  request.import = [self, shared](const std::vector<std::string>& files) {
    if (self.isNull())
      return;
    self->importSelectedFiles(files, *shared);
  };
  request.cancelled = [self] {
    if (!self.isNull())
      self->fDropEnabled = true;
  };
  if (fHost != nullptr) {
    // A failure on the way gives drops back too.
    if (!MIRunUserAction([&] { fHost->importFilesUsingImportPanelIfNeeded(std::move(request)); }))
      fDropEnabled = true;
  } else {
    importSelectedFiles(request.files, *shared);
  }
}

void MITopLevelContainerRep::importSelectedFiles(const std::vector<std::string>& files, const DropImport& drop) {
  struct EnableDrops {
    MITopLevelContainerRep* view;
    ~EnableDrops() { view->fDropEnabled = true; }
  } enableDrops{this};
  MIDocumentModel* model = fHost != nullptr ? fHost->documentModel() : nullptr;
  MIObject* top = representedObject();
  if (files.empty() || model == nullptr || top == nullptr)
    return;
  // The container may have left the tree while the import panel was up (an undo): the top
  // level takes the files then, at the same place.
  MIObject* parent = drop.parent.get();
  if (parent == nullptr || !IsInTree(parent, top))
    parent = top;
  const MIPoint position = drop.position;
  auto command = VostObjCPtr<MICreateWSObjsFromFilesCommand>::Adopt(new MICreateWSObjsFromFilesCommand(files, model->document()));
  command->setFirstPosition(position);
  command->setParent(parent);
  fHost->runCommand(command.get());
  if ((MIPreferences::sharedPrefs().gridShowMask() & (4 | 8)) != 0)
    if (MIAppServices* services = MIAppServices::Get())
      services->redrawAllMainWindows();
  fHost->modelChanged();
}
