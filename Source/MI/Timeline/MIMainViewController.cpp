/*
 * Joins the three sides of a document window: the window through fWindow, the document through
 * fDocument and the engine through fPlayer. Requests from the timeline view arrive at the nested
 * Host, which passes them to the controller, the document or the settings; changes made by the
 * controller go out through fWindow. The selection lives twice, as entries in fSelection and as
 * marks on the representations, and the add, remove and clear methods change both together. A
 * window must be set before setTLC() and setZoomIndexes() for them to reach it, since a window set
 * later is not told of earlier values. The model, the document side and the window may each be
 * null.
 */
#include "Source/MI/Timeline/MIMainViewController.h"

#include <algorithm>
#include <cmath>

#include "Source/MI/Document/MIDocumentSettings.h"
#include "Source/MI/Model/MIDocumentModel.h"
#include "Source/MI/Model/MILocators.h"
#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Model/MIPorts.h"
#include "Source/MI/Model/MISelectionLog.h"
#include "Source/MI/Model/MIWSSelection.h"
#include "Source/MI/Model/MITimelineScale.h"
#include "Source/MI/Model/MIWindowRules.h"
#include "Source/MI/Model/MINotificationCenter.h"
#include "Source/MI/Model/MINotificationNames.h"
#include "Source/MI/Palettes/MIOverviewController.h"
#include "Source/MI/Palettes/MIPaletteController.h"
#include "Source/MI/Palettes/MITimePaletteController.h"
#include "Source/MI/Timeline/MITimelineHost.h"
#include "Source/MI/Timeline/MITimelineWindow.h"
#include "Source/MI/Timeline/MITopLevelContainerRep.h"
#include "Source/MI/_Commands/MICommand.h"
#include "Source/MI/_Commands/MICommandDispatch.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostTLC.h"
#include "Zz/ZzDialogs.h"
#include "Zz/ZzUserCommandLog.h"

// The window's side of the timeline view, ruler and zoom controls.
class MIMainViewController::Host : public MITimelineHost {
public:
  explicit Host(MIMainViewController* controller) : fController(controller), fDispatch(controller) {}

  // A representation's double click, or its properties button, runs the command on this
  // window's selection in this window's document.
  void executeCommand(const std::string& name) override { MIExecuteCommandKey(name, fDispatch); }
  // The selection did not change, but what the Info palette shows of it did. While posts
  // are held (a command, a zoom), the frames of many members announce it once.
  void selectedFrameChanged() override {
    if (MIWSSelection* selection = fController->selection())
      selection->membersChanged();
  }
  // While the zoom slider is held, the overview outlines what the zoom would show; none
  // clears both of its previews.
  void previewHZoom(std::optional<uint32_t> index) override {
    MIOverviewController* overview = MIOverviewController::sharedOverviewController();
    if (overview == nullptr)
      return;
    // An index of -1 means no preview. The horizontal preview is written on each call, while the
    // vertical one is only ever reset here, when the index is empty.
    overview->setFutureHZoomIndex(index ? static_cast<int32_t>(*index) : -1);
    if (!index)
      overview->setFutureVZoomIndex(-1);
  }

  std::optional<VostTime> readPlayPosition() override {
    if (!fController->HasDocument())
      return std::nullopt;
    // The player object exists even without an engine document, so the test above, not a null
    // player, decides whether there is a position to read. The value is copied out under the read
    // lock and the lock is released before the caller uses it.
    MIPlayerPort& player = *fController->fPlayer;
    player.lockRead();
    const VostTime position = player.playPos();
    player.unlockRead();
    return position;
  }
  void hZoomChanged(uint32_t index) override {
    // The field is written directly and not through setZoomIndexes(), which would call
    // zoomIndexesChanged() and send the change back to the window it came from. The vertical index
    // below follows the same rule.
    fController->fHZoomIndex = index;
    Setting("hZoomIndex", std::to_string(index));
  }
  void vZoomChanged(uint32_t index) override {
    fController->fVZoomIndex = index;
    Setting("vZoomIndex", std::to_string(index));
  }
  // The controller keeps no copy of the scroll point; it goes only to the document's settings.
  void scrollPointChanged(MIPixelPoint origin) override { Setting("scrollPoint", MIStringFromPixelPoint(origin)); }
  void positionsChanged() override {
    if (fController->fDocument != nullptr)
      fController->fDocument->timePaletteReload();
  }
  const MIWSSelection* selection() const override { return fController->selection(); }
  void addObjectToSelection(MIRepPort* rep) override { fController->addObjectToSelection(rep); }
  void removeObjectFromSelection(MIRepPort* rep) override { fController->removeObjectFromSelection(rep); }
  void clearSelection() override { fController->clearSelection(); }
  void selectionSetTimeSliceType() override { fController->selectionSetTimeSliceType(); }
  void setSelectionStartTime(VostTime t) override { fController->setSelectionStartTime(t); }
  void setSelectionEndxTime(VostTime t) override { fController->setSelectionEndxTime(t); }
  void selectionSetObjectsType() override { fController->selectionSetObjectsType(); }
  void reloadTimePalette() override { positionsChanged(); }
  void setTimePaletteFeedback(int type, const MIMouseTracker* tracker) override {
    if (MITimePaletteController* palette = MITimePaletteController::sharedTimePaletteController())
      palette->setFeedback(type, tracker);
  }
  // The menu is held by a QPointer, so once the menu is deleted elsewhere this gives null, the
  // same as when none was set.
  QMenu* localEditMenu() override { return fController->fLocalEditMenu.data(); }
  std::optional<std::pair<double, double>> selectionGuides() override { return fController->selectionGuides(); }
  bool isDocumentPlaying() const override { return fController->isDocumentPlaying(); }
  bool runCommand(MICommand* command) override {
    return fController->fDocument != nullptr && fController->fDocument->runCommand(command);
  }
  MIDocumentModel* documentModel() override { return fController->fModel; }
  // Callers get null when there is no engine document, although fPlayer itself is set, so they
  // need only this one test before using the player.
  MIPlayerPort* player() override { return fController->HasDocument() ? fController->fPlayer.get() : nullptr; }
  void documentEdited() override {
    if (fController->fDocument != nullptr)
      fController->fDocument->updateDocumentChangeCount();
  }
  void markersChanged() override {
    if (fController->fDocument != nullptr)
      fController->fDocument->markersChanged();
  }
  bool unwantedFiles(const std::vector<std::string>& files) override { return fController->unwantedFiles(files); }
  void importFilesUsingImportPanelIfNeeded(MIImportRequest request) override {
    fController->importFilesUsingImportPanelIfNeeded(std::move(request));
  }
  void modelChanged() override {
    if (fController->fDocument != nullptr)
      fController->fDocument->modelChanged();
  }

private:
  // The commands a representation asks for run on the window's selection in its document.
  class Dispatch final : public MICommandDispatchContext {
  public:
    explicit Dispatch(MIMainViewController* controller) : fController(controller) {}
    MIWSSelection* selection() override { return fController->selection(); }
    MIDocumentPort* documentPort() override {
      return fController->documentModel() != nullptr ? fController->documentModel()->document() : nullptr;
    }
    long doCmd(MICommand* command) override {
      MIMainViewDocument* document = fController->document();
      // A window without a document side reports the same failure as a command that did not run,
      // so the caller cannot tell the two apart.
      return document != nullptr && document->runCommand(command) ? kMICommandDone : kMICommandFailed;
    }

  private:
    MIMainViewController* fController;
  };

  // Without a document side the value is dropped, and the zoom indexes then live only in the
  // controller's fields.
  void Setting(const char* key, const std::string& value) {
    if (fController->fDocument != nullptr)
      fController->fDocument->setWindowSetting(key, value);
  }

  MIMainViewController* fController;
  Dispatch fDispatch;
};

// The Host receives this pointer while later members, the selection among them, are not yet built.
// That works because the Host's constructor only stores the pointer; it must not call the
// controller there. With a null model the player is made over a null document.
MIMainViewController::MIMainViewController(MIDocumentModel* model, MIMainViewDocument* document, QObject* parent)
    : QObject(parent),
      fModel(model),
      fDocument(document),
      fPlayer(std::make_unique<MIEnginePlayer>(model == nullptr ? nullptr : model->vostDocument())),
      fHost(std::make_unique<Host>(this)),
      fSelection(VostObjCPtr<MIWSSelection>::Adopt(new MIWSSelection)),
      fVZoomIndex(kMIDefaultVZoomIndex),
      fHZoomIndex(kMIDefaultHZoomIndex),
      fGridFlags(kMIDefaultGridFlags) {}

MIMainViewController::~MIMainViewController() {
  // The window goes first: its view may still reach the controller while it closes.
  fWindow = nullptr;
  // The reset is explicit because members are destroyed in reverse order of declaration: left to
  // that, fSelection would be gone before the window. Here the selection, the Host and the player
  // all still exist while the view is torn down, and since fWindow is already null, timeline()
  // gives null to code that calls back.
  fOwnedWindow.reset();
}

MITimelineWindow* MIMainViewController::makeWindow() {
  // The controller keeps ownership; the returned pointer is valid until the controller is
  // destroyed, another window is made or setWindow() is given a different one.
  fOwnedWindow = std::make_unique<MITimelineWindow>(this);
  fWindow = fOwnedWindow.get();
  // Placing works through fWindow, so it has to come after the assignment above.
  placeWindow();
  return fOwnedWindow.get();
}

void MIMainViewController::setWindow(MIMainWindowPort* window) {
  // Any window other than the owned one, null included, destroys the owned window. Passing the
  // owned window itself keeps it.
  if (fOwnedWindow && window != fOwnedWindow.get())
    fOwnedWindow.reset();
  fWindow = window;
}

void MIMainViewController::setZoomIndexes(int64_t h, int64_t v) {
  // Both values are stored before the window is told, because the window follows the controller's
  // indexes. With the ranges 0 to 82 and 0 to 4, a call with 100 and -1 stores 82 and 0.
  fHZoomIndex = MIClampHZoomIndex(h);
  fVZoomIndex = MIClampVZoomIndex(v);
  if (fWindow != nullptr)
    fWindow->zoomIndexesChanged();
}

void MIMainViewController::setGridFlags(uint32_t flags) {
  // The exclusive or leaves only the bits that differ, so the timeline is redrawn only when bit
  // 0x100 changes. Going from 0x001 to 0x101 gives 0x100 and redraws; going from 0x101 to 0x103
  // gives 0x002 and does not.
  if (((fGridFlags ^ flags) & 0x100) != 0 && fWindow != nullptr)
    fWindow->timelineNeedsDisplay();
  fGridFlags = flags;
}

void MIMainViewController::setTLC(MIObject* object) {
  // Null is ignored, so a container once set can be replaced but not taken away.
  if (object == nullptr)
    return;
  // This is a plain pointer that holds no reference, so the container must outlive its use here.
  fTLC = object;
  // The object learns its document before the window gets it, because the window builds the
  // representations from the object in the call below.
  if (fModel != nullptr && fModel->document() != nullptr)
    object->setDivirizDoc(fModel->document());
  if (fWindow != nullptr)
    fWindow->setTopLevelContainer(object);
}

MITimelineHost* MIMainViewController::timelineHost() const { return fHost.get(); }

bool MIMainViewController::HasDocument() const { return fModel != nullptr && fModel->vostDocument() != nullptr; }

std::optional<std::pair<double, double>> MIMainViewController::selectionGuides() const {
  const MITimelinePort* view = timeline();
  if (view == nullptr || fSelection->count() == 0)
    return std::nullopt;
  // The canvas converts in double precision; another view only through its float rectangles.
  const auto* canvas = dynamic_cast<const MITopLevelContainerRep*>(view);
  // Turns a time into a view column. For a view other than the canvas, a rectangle of no size at
  // that time is converted and only its x is used.
  auto column = [view, canvas](VostTime t) {
    return canvas != nullptr ? canvas->vostTimeToPixel(t)
                             : static_cast<double>(view->MIRectToNSRect(MIMakeRect(t, 0, 0, 0)).x);
  };
  // A time slice has one pair of edges for the whole selection, so the frames of the members play
  // no part.
  if (fSelection->type() == MIWSSelection::kTimeSliceType)
    return std::pair{column(fSelection->startTime()), column(fSelection->endxTime())};
  // The span stays empty until the first entry with an object, so a selection whose entries all
  // lack one gives no guides.
  std::optional<std::pair<double, double>> span;
  for (const MISelectionEntry& entry : fSelection->objArray()) {
    if (!entry.object)
      continue;
    const MIRect frame = entry.object->absoluteModelFrame();
    const double left = column(MIMinX(frame));
    const double right = column(MIMaxX(frame));
    // The span grows to cover each member: columns 10 to 40 and then 30 to 90 give 10 to 90, gaps
    // between members included.
    span = span ? std::pair{std::min(span->first, left), std::max(span->second, right)} : std::pair{left, right};
  }
  return span;
}

MITimelinePort* MIMainViewController::timeline() const { return fWindow == nullptr ? nullptr : fWindow->timeline(); }

int32_t MIMainViewController::ViewId() const {
  const MITimelinePort* view = timeline();
  // Without a view the id is 0, which keeps adding, removing and looking up consistent for a
  // representation that has no timeline.
  return view == nullptr ? 0 : view->viewId();
}

MIRepPort* MIMainViewController::findRepresentationOfObject(MIObject* object) const {
  const MITimelinePort* view = timeline();
  return object == nullptr || view == nullptr ? nullptr : object->findRepresentationInTLC(view);
}

void MIMainViewController::updateObjectRepresentations() {
  if (fTLC == nullptr)
    return;
  // The container's own representation is handled apart, since the recursion below starts at its
  // children. It may be missing, and the children are still updated.
  if (MIRepPort* rep = findRepresentationOfObject(fTLC))
    rep->recreateFrame();
  for (const auto& child : fTLC->getChildren())
    child->recursivelyRecreateFrame();
}

// ---- play bar and locators

void MIMainViewController::updatePlayBar() {
  if (fWindow == nullptr || fModel == nullptr || fModel->vostDocument() == nullptr)
    return;
  // The lock covers only the read and is released before the window is called, so no window code
  // runs while the player is locked.
  fPlayer->lockRead();
  const VostTime position = fPlayer->playPos();
  fPlayer->unlockRead();
  fWindow->setPlayBarPosition(position);
}

void MIMainViewController::updateLocators() {
  if (fWindow == nullptr || fModel == nullptr || fModel->vostDocument() == nullptr)
    return;
  const MILocatorRange range = MIReadLocators(*fPlayer);
  fWindow->setLocatorPositions(range.left, range.right);
}

void MIMainViewController::moveVisibleRectToPlayBar() {
  if (fWindow != nullptr)
    fWindow->moveVisibleRectToPlayBar();
}

bool MIMainViewController::isWindowMiniaturized() const { return fWindow != nullptr && fWindow->isMiniaturized(); }

bool MIMainViewController::isDocumentPlaying() const {
  // The player is asked only when there is an engine document; otherwise the answer is false.
  return fModel != nullptr && fModel->vostDocument() != nullptr && fPlayer->isPlaying();
}

// ---- selection

void MIMainViewController::Redraw(const MISelectionEntry& entry) const {
  if (MIRepPort* rep = entry.representation())
    rep->setNeedsDisplay();
}

void MIMainViewController::clearSelection() {
  // A copy: unmarking may reach code that reads the selection.
  const std::vector<MISelectionEntry> members = fSelection->objArray();
  for (const MISelectionEntry& entry : members) {
    if (MIRepPort* rep = entry.representation()) {
      rep->setSelected(false);
      rep->setNeedsDisplay();
    }
  }
  // The entries go only after the loop has taken the marks off, since the representations to
  // unmark are found through them.
  fSelection->clear();
  // Clearing also ends a time slice: the type returns to objects, so a caller that wants a slice
  // has to set that type after this call.
  fSelection->setObjectsType();
}

bool MIMainViewController::addObjectToSelection(MIRepPort* rep) {
  if (rep == nullptr || rep->representedObject() == nullptr)
    return false;
  // An entry is named by its object and view id together. The representation's own timeline gives
  // the id, and this window's view only when it has none. The remove and lookup methods must
  // derive the id in the same way, or they would miss entries added here.
  const int32_t viewId = rep->timeline() != nullptr ? rep->timeline()->viewId() : ViewId();
  // The test keeps an object from being entered twice. The mark below is set in either case, so a
  // new representation of an object already selected is shown as selected too.
  if (!fSelection->containsObject({VostObjCPtr<MIObject>::Retain(rep->representedObject()), viewId}))
    fSelection->addObject(rep->representedObject(), viewId);
  rep->setSelected(true);
  rep->setNeedsDisplay();
  return true;
}

bool MIMainViewController::removeObjectFromSelection(MIRepPort* rep) {
  if (rep == nullptr || rep->representedObject() == nullptr)
    return false;
  const int32_t viewId = rep->timeline() != nullptr ? rep->timeline()->viewId() : ViewId();
  // True means that the representation had an object, not that the object was selected before.
  fSelection->removeObject(rep->representedObject(), viewId);
  rep->setSelected(false);
  rep->setNeedsDisplay();
  return true;
}

bool MIMainViewController::isObjectInSelection(MIRepPort* rep) const {
  if (rep == nullptr || rep->representedObject() == nullptr)
    return false;
  const int32_t viewId = rep->timeline() != nullptr ? rep->timeline()->viewId() : ViewId();
  return fSelection->containsObject({VostObjCPtr<MIObject>::Retain(rep->representedObject()), viewId});
}

// What this does depends on the selection type. With objects it selects the container's direct
// children; with a time slice it keeps the members and widens the slice to the first member's full
// length.
void MIMainViewController::selectAll() {
  if (fSelection->type() == MIWSSelection::kObjectsType) {
    // Announced once, with every object in it.
    MIWSSelection::PostsHeld posts;
    clearSelection();
    if (fTLC != nullptr) {
      // A copy: adding never changes the children, but the list is not ours.
      const std::vector<VostObjCPtr<MIObject>> children = fTLC->getChildren();
      // A child without a representation in this view yields null, which addObjectToSelection()
      // refuses, so only children shown in the view are selected.
      for (const auto& child : children)
        addObjectToSelection(findRepresentationOfObject(child.get()));
    }
    if (fWindow != nullptr)
      fWindow->timelineNeedsDisplay();
    return;
  }
  if (fSelection->count() == 0)
    return;
  // Only the first entry sets the slice. If its frame runs from 1000 to 5000, the slice becomes
  // 1000 to 5000 whatever the lengths of the other members.
  MIObject* object = fSelection->objectAtIndex(0).object.get();
  if (object == nullptr)
    return;
  const MIRect frame = object->absoluteModelFrame();
  fSelection->setStartTime(MIMinX(frame));
  fSelection->setEndxTime(MIMaxX(frame));
  object->setRepresentationsNeedDisplay();
}

void MIMainViewController::setSelectionStartTime(VostTime t) {
  fSelection->setStartTime(t);
  // One slice time applies to every member, so each one's representation is redrawn, not only that
  // of the object under the mouse.
  for (const MISelectionEntry& entry : fSelection->objArray())
    Redraw(entry);
}

void MIMainViewController::setSelectionEndxTime(VostTime t) {
  fSelection->setEndxTime(t);
  for (const MISelectionEntry& entry : fSelection->objArray())
    Redraw(entry);
}

void MIMainViewController::selectionSetTimeSliceType() {
  // Changing the type drops the members, while a call in the same type keeps them. The type is set
  // after the clear because clearSelection() leaves the objects type behind.
  if (fSelection->type() != MIWSSelection::kTimeSliceType)
    clearSelection();
  fSelection->setTimeSliceType();
}

void MIMainViewController::selectionSetObjectsType() {
  if (fSelection->type() != MIWSSelection::kObjectsType)
    clearSelection();
  fSelection->setObjectsType();
}

void MIMainViewController::setLocatorsFromSelection() {
  TVostDoc* doc = fModel == nullptr ? nullptr : fModel->vostDocument();
  if (doc == nullptr)
    return;
  // The top-level container this window shows is the document's.
  const TVostWSObj* topLevel = fTLC != nullptr && fTLC->WSObject() != nullptr ? fTLC->WSObject() : doc->GetTLC();
  // The locators are written straight to the player and not by a command, so the document's change
  // count has to be raised separately below.
  MISetLocators(*fPlayer, MILocatorsFromSelection(fSelection.get(), topLevel));
  if (fDocument != nullptr)
    fDocument->updateDocumentChangeCount();
  // This reads the locators back from the player, so it must follow the write above. The ruler and
  // the time palette are refreshed after it.
  updateLocators();
  if (fWindow != nullptr)
    fWindow->rulerNeedsDisplay();
  if (fDocument != nullptr)
    fDocument->timePaletteReload();
}

// ---- window

void MIMainViewController::placeWindow() {
  if (fWindow == nullptr)
    return;
  // Beside the column of the palettes that show with it, when they float on this screen.
  const NSRect visible = fWindow->screenVisibleFrame();
  // Stays empty when there is no palette controller, and the placement rule then works from the
  // screen's visible frame alone.
  std::optional<float> column;
  if (MIPaletteController* palettes = MIPaletteController::sharedPaletteController())
    column = MIPaletteColumnLeft(palettes->registry().framesShownWithDocument(), visible);
  fWindow->setWindowFrame(MIMainWindowFrameBesidePalettes(visible, column));
}

bool MIMainViewController::restoreWindowFrame(const std::string& saved) {
  if (fWindow == nullptr)
    return false;
  const std::optional<MISettingsRect> read = MIRectFromString(saved);
  // Beyond a million pixels no screen exists; such values come from a damaged file.
  constexpr double kLimit = 1e6;
  // The sizes are tested as not greater than zero, and not as zero or less, so that a NaN is
  // refused as well: every ordered comparison with NaN is false.
  if (!read || !(read->width > 0) || !(read->height > 0) || std::fabs(read->x) > kLimit ||
      std::fabs(read->y) > kLimit || read->width > kLimit || read->height > kLimit)
    return false;
  // The narrowing to float comes after the range test, so the test sees the values as they were
  // read.
  const NSRect frame{static_cast<float>(read->x), static_cast<float>(read->y), static_cast<float>(read->width),
                     static_cast<float>(read->height)};
  // A frame from a screen that is no longer attached ends here, before anything has been moved,
  // and false tells the caller that the window kept its place.
  if (!MIFrameIsOnScreens(frame, fWindow->allScreenVisibleFrames()))
    return false;
  fWindow->setWindowFrame(frame);
  return true;
}

void MIMainViewController::windowWillResize(float currentHeight, float proposedHeight) {
  if (fWindow != nullptr)
    fWindow->scrollToPoint(MIScrollPointForWindowResize(fWindow->visibleRect(), currentHeight, proposedHeight));
}

void MIMainViewController::windowDidResize() {
  SaveWindowFrame();
}

void MIMainViewController::windowDidMove() {
  SaveWindowFrame();
}

void MIMainViewController::SaveWindowFrame() {
  // Both sides are needed: the window gives the frame and the document stores it. Each move or
  // resize replaces the stored value, which restoreWindowFrame() can read back.
  if (fWindow == nullptr || fDocument == nullptr)
    return;
  const NSRect frame = fWindow->windowFrame();
  fDocument->setWindowSetting(kMISettingWindowFrame, MIStringFromRect(MISettingsRect{frame.x, frame.y, frame.width,
                                                                                       frame.height}));
}

void MIMainViewController::flagsChanged(uint32_t modifierFlags) {
  // The modifier watch stands first in the condition so that it is told of each change even while
  // there is no window.
  if (MIModifierWatch::flagsChanged(modifierFlags) && fWindow != nullptr)
    fWindow->resetCursorZones();
}

void MIMainViewController::nudgeSelection(uint16_t key, uint32_t modifierFlags) {
  TVostDoc* doc = fModel == nullptr ? nullptr : fModel->vostDocument();
  if (doc == nullptr)
    return;
  // The step is the length of one video frame, worked out from the player's audio rate and movie
  // timing, so the same key moves by a different amount when either differs.
  const VostTime frame =
      MIOneVideoFrame(fPlayer->audioFrameRate(),
                      MIVideoRateIndexForTiming(fPlayer->movieTimeScale(), fPlayer->movieFrameDuration()));
  // No offset means that this key or selection type does not nudge, and the method ends before
  // anything is logged. With one frame equal to 1920, a nudge is 1920 or, for ten frames, 19200 in
  // size.
  const std::optional<VostTime> offset = MINudgeOffset(key, modifierFlags, fSelection->type(), frame);
  if (!offset)
    return;
  // The log and the printed selection come before the move, so they show the members where they
  // were when the key was pressed.
  LogUserCommandF("Nudge (offset = %lld)", static_cast<long long>(*offset));
  PrintSelection(fSelection.get());
  if (fDocument != nullptr) {
    fDocument->runNudge(*fSelection, *offset);
    // The palette reloads after the nudge, so that it reads the moved times.
    fDocument->timePaletteReload();
  }
}

namespace {
// One hook serves all controllers. As a static inside a function it is built on first use, so it
// can be set even during static initialisation elsewhere.
std::function<void(MIMainViewController&)>& DebugAudioRecorderHook() {
  static std::function<void(MIMainViewController&)> hook;
  return hook;
}
}  // namespace

void MIMainViewController::setDebugAudioRecorderHook(std::function<void(MIMainViewController&)> hook) {
  DebugAudioRecorderHook() = std::move(hook);
}

void MIMainViewController::debugAudioRecorder() {
  // A hook that was never set, or was set to an empty function, tests false and leads to the
  // message below.
  if (const auto& hook = DebugAudioRecorderHook()) {
    hook(*this);
    return;
  }
  ZzWarningMessageBox("This command is obsolete. Use the Record panel instead.");
}
