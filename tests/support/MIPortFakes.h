/*
 * Lets interface model code run without windows, dialogs or a running application, while tests
 * read what happened from public counters and lists. A FakeTimeline makes and owns its FakeReps,
 * which point back to it, and a FakeDocument hands out whichever timelines and objects a test puts
 * in its fields. The service fakes install themselves on construction and reinstall what they
 * replaced on destruction, so overlapping ones of a kind must end in reverse order of creation.
 * Work posted to FakeAppServices waits in a queue until the test calls RunPosted.
 */
#pragma once
// Recording stand-ins for the ports of the interface model: representations and timeline
// views that keep what they were asked, a document side with a counting interface lock,
// application and user services that record calls and answer as scripted.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Source/MI/Model/MIObjCProxyListener.h"
#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Model/MIPorts.h"

namespace mi_test {

class FakeTimeline;

// A representation whose frame is the object's frame at 1000 audio frames per pixel.
class FakeRep : public MIRepPort {
public:
  FakeRep(FakeTimeline* view, const NSRect& frame) : fView(view), fFrame(frame) {}

  void setRepresentedObject(MIObject* object) override { fObject = object; }
  MIObject* representedObject() const override { return fObject; }
  MITimelinePort* timeline() const override;
  // Counts the request only: fFrame stays as given to the constructor, so a test that wants a new
  // frame has to set fFrame itself.
  void recreateFrame() override { ++fRecreated; }
  void refreshTrackingRect() override { ++fTrackingRefreshed; }
  void invalidate() override { ++fInvalidated; }
  void invalidateCachedImage() override { ++fCachedImageInvalidated; }
  void refreshCachedTitleStringImage() override { ++fTitleRefreshed; }
  void setNeedsDisplay() override { ++fNeedsDisplay; }
  void refreshLook() override { ++fLookRefreshed; }
  void setSelected(bool selected) override { fSelected = selected; }
  NSRect frame() const override { return fFrame; }
  // Shifts by the frame's origin without scaling or flipping: with a frame at (10, 20), the point
  // (15, 50) becomes (5, 30).
  NSPoint convertPointFromParent(NSPoint p) const override { return {p.x - fFrame.x, p.y - fFrame.y}; }

  FakeTimeline* fView;
  NSRect fFrame;
  MIObject* fObject = nullptr;
  bool fSelected = false;
  int fRecreated = 0;
  int fTrackingRefreshed = 0;
  int fInvalidated = 0;
  int fCachedImageInvalidated = 0;
  int fTitleRefreshed = 0;
  int fNeedsDisplay = 0;
  int fLookRefreshed = 0;
};

class FakeTimeline : public MITimelinePort {
public:
  explicit FakeTimeline(int32_t id = 1) : fId(id) {}

  int32_t viewId() const override { return fId; }
  // Casting before dividing keeps fractions of a pixel: a time of 1500 gives x 1.5. A float holds
  // whole numbers exactly only up to 16777216, so much later times may come out slightly rounded.
  // Vertical values pass through unscaled, in step with MIVPosToPixel.
  NSRect MIRectToNSRect(const MIRect& r) const override {
    return {static_cast<float>(r.origin.time) / 1000.0f, static_cast<float>(r.origin.vpos),
            static_cast<float>(r.size.duration) / 1000.0f, static_cast<float>(r.size.height)};
  }
  float MIVPosToPixel(MIVPos v) const override { return static_cast<float>(v); }
  NSRect visibleRect() const override { return {0, 0, 1000, 1000}; }
  void setNeedsDisplayInRect(const NSRect& r) override { fDirty.push_back(r); }
  // The object is ignored, so the new rep represents null until setRepresentedObject is called on
  // it. Holding reps by unique_ptr keeps the returned address valid when fReps grows.
  MIRepPort* createRepresentation(MIObject*, const NSRect& frame) override {
    fReps.push_back(std::make_unique<FakeRep>(this, frame));
    return fReps.back().get();
  }
  // Only notes the removal. The rep stays alive in fReps, so its counters can still be read until
  // the timeline itself goes.
  void removeRepresentation(MIRepPort* rep) override { fRemoved.push_back(rep); }
  void addObjectToSelection(MIRepPort* rep) override {
    fCalls.push_back("add");
    fSelected.push_back(rep);
  }
  // Leaves fSelected as it is: that list holds the reps added so far, repeats included, not the
  // current selection. The order of adds and clears is in fCalls.
  void clearSelection() override { fCalls.push_back("clear"); }
  void selectionSetTimeSliceType() override { fCalls.push_back("slice"); }
  void setSelectionStartTime(VostTime t) override { fCalls.push_back("start " + std::to_string(t)); }
  void setSelectionEndxTime(VostTime t) override { fCalls.push_back("end " + std::to_string(t)); }

  int32_t fId;
  std::vector<std::unique_ptr<FakeRep>> fReps;
  std::vector<MIRepPort*> fRemoved;
  std::vector<MIRepPort*> fSelected;
  std::vector<NSRect> fDirty;
  std::vector<std::string> fCalls;
};

// Defined down here because converting fView to its MITimelinePort base needs the complete
// FakeTimeline, which is only declared when FakeRep is defined.
inline MITimelinePort* FakeRep::timeline() const { return fView; }

class FakeDocument : public MIDocumentPort {
public:
  TVostDoc* vostDocument() const override { return fVostDoc; }
  MIObject* topLevelContainer() const override { return fTLC; }
  // Counts without excluding other threads. fNested stays set once a lock is taken inside another:
  // lock, lock, unlock, unlock ends with fLocks 2, fDepth 0 and fNested true. A test can check
  // that fDepth is back to 0 to see that locks and unlocks balance.
  void lockWrite() override {
    ++fLocks;
    ++fDepth;
    if (fDepth > 1)
      fNested = true;
  }
  void unlockWrite() override { --fDepth; }
  void refreshSnapDB(MIObject*) override { ++fSnapRefreshes; }
  void deleteFromSnapDB(MIObject*) override { ++fSnapDeletes; }
  // Setting an object out twice lists it twice, while one call with false erases all its entries.
  void noteSetOuttaHierarchy(MIObject* object, bool out) override {
    if (out)
      fOuttaHierarchy.push_back(object);
    else
      std::erase(fOuttaHierarchy, object);
  }
  std::vector<MITimelinePort*> timelines() const override { return fTimelines; }
  // Returns a copy, so a caller can go through it while the document's own list is cleared or
  // changed.
  std::vector<MIObject*> objectsSetOuttaHierarchyRecently() const override { return fOuttaHierarchy; }
  void clearObjectsSetOuttaHierarchyRecently() override { fOuttaHierarchy.clear(); }

  TVostDoc* fVostDoc = nullptr;
  MIObject* fTLC = nullptr;
  std::vector<MITimelinePort*> fTimelines;
  std::vector<MIObject*> fOuttaHierarchy;
  int fLocks = 0;
  int fDepth = 0;
  bool fNested = false;
  int fSnapRefreshes = 0;
  int fSnapDeletes = 0;
};

class FakeAppServices : public MIAppServices {
public:
  FakeAppServices() { fPrevious = MIAppServices::Install(this); }
  ~FakeAppServices() override { MIAppServices::Install(fPrevious); }

  void clearAllSelections() override { ++fClearAllSelections; }
  void redrawAllMainWindows() override { ++fRedraws; }
  std::string tempDirectory() override { return fTempDirectory; }
  void postToMain(std::function<void()> call) override {
    std::lock_guard<std::mutex> lock(fMutex);
    fPosted.push_back(std::move(call));
  }
  // A locked queue stands in for the real bridge's lock-free ring.
  void sendNotification(unsigned long code, uint64_t receiverId, void* param) override {
    std::lock_guard<std::mutex> lock(fMutex);
    // Captures by value, but for param that copies the pointer alone: what it points to must still
    // be there when RunPosted delivers.
    fPosted.push_back([=] { MINotificationReceivers::Deliver(code, receiverId, param); });
  }

  MIObject* clipBoard() override { return fClipBoard; }
  int32_t gridShowMask() override { return fGridShowMask; }

  // Runs what was posted, in order, as the GUI thread would.
  void RunPosted() {
    std::vector<std::function<void()>> calls;
    {
      std::lock_guard<std::mutex> lock(fMutex);
      // Swapping under the lock and running outside it lets a call post again without deadlocking
      // on fMutex. Such a call waits for the next run: if the first of two posts a third, this run
      // makes two calls and leaves one queued.
      calls.swap(fPosted);
    }
    for (auto& call : calls)
      call();
  }

  MIAppServices* fPrevious = nullptr;
  int fClearAllSelections = 0;
  int fRedraws = 0;
  std::string fTempDirectory = "/tmp";
  MIObject* fClipBoard = nullptr;
  int32_t fGridShowMask = 0;
  std::mutex fMutex;
  std::vector<std::function<void()>> fPosted;
};

class FakeUiServices : public MIUiServices {
public:
  FakeUiServices() { fPrevious = MIUiServices::Install(this); }
  ~FakeUiServices() override { MIUiServices::Install(fPrevious); }

  bool runAlert(const std::string& message, const std::string&, const std::string&) override {
    fAlerts.push_back(message);
    return fAnswer;
  }
  void runErrorPanel(const std::string& title, const std::string& nonTechnicalReason, const std::string& errorNumber,
                     const std::string& technicalReason) override {
    fErrorPanels.push_back({title, nonTechnicalReason, errorNumber, technicalReason});
  }
  // With no scripted answers it returns false and leaves the caller's answers untouched; the
  // enable flag is recorded either way.
  bool runDuplicateManyDialog(bool enable, MIDocumentPort*, MIDuplicateManyAnswers* answers) override {
    fDuplicateManyEnabled.push_back(enable);
    if (fDuplicateManyAnswers.has_value())
      *answers = *fDuplicateManyAnswers;
    return fDuplicateManyAnswers.has_value();
  }

  MEVAORouting runChangeVAODialog(TVostDoc*) override {
    ++fChangeVAODialogs;
    return fChangeVAOAnswer;
  }
  // An empty scripted name still counts as confirmed; only an unset fRenameAnswer returns false,
  // leaving newName untouched.
  bool runRenameDialog(const std::string& currentName, std::string* newName) override {
    fRenameShown.push_back(currentName);
    if (fRenameAnswer.has_value())
      *newName = *fRenameAnswer;
    return fRenameAnswer.has_value();
  }

  MIUiServices* fPrevious = nullptr;
  std::vector<std::string> fAlerts;
  // The routing dialog's answer (index -2 stands for Cancel) and how often it was shown.
  MEVAORouting fChangeVAOAnswer{-2, false};
  int fChangeVAODialogs = 0;
  // The rename dialog's answer, none for Cancel, and the names it was shown with.
  std::optional<std::string> fRenameAnswer;
  std::vector<std::string> fRenameShown;
  bool fAnswer = true;
  // Reading the preference is not counted; only chooseStackingMethod raises fStackingDialogs, so a
  // test can tell whether the user was asked.
  int stackingMethodPreference() override { return fStackingPreference; }
  int chooseStackingMethod() override {
    ++fStackingDialogs;
    return fStackingAnswer;
  }
  int fStackingPreference = kMIStackingAsk;
  int fStackingAnswer = kMIStackingCancelled;
  int fStackingDialogs = 0;
  // One row per panel, in the order of runErrorPanel's arguments: fErrorPanels[0][2] is the first
  // panel's error number.
  std::vector<std::vector<std::string>> fErrorPanels;
  // The dialog's answers; none stands for Cancel.
  std::optional<MIDuplicateManyAnswers> fDuplicateManyAnswers;
  std::vector<bool> fDuplicateManyEnabled;
};

}  // namespace mi_test

#include "Zz/ZzDialogs.h"

namespace mi_test {

// Records the foundation's alerts (the exception catcher's among them) and answers each
// with its default button.
class AlertRecorder : public ZzDialogPresenter {
public:
  AlertRecorder() : fPrevious(ZzSetDialogPresenter(this)) {}
  ~AlertRecorder() override { ZzSetDialogPresenter(fPrevious); }

  ZzAlertAnswer RunAlert(const std::string&, const std::string& message, const std::string&, const std::string&,
                         const std::string&) override {
    fMessages.push_back(message);
    return ZzAlertAnswer::kDefault;
  }
  // Answers as if nothing was chosen, leaving the output string untouched and recording nothing.
  bool RunOpenPanel(const std::string&, const std::string&, std::string*) override { return false; }

  ZzDialogPresenter* fPrevious;
  std::vector<std::string> fMessages;
};

}  // namespace mi_test

namespace mi_test {

// The text-clip editor and the viewer hook as a script: the editor answers with what the
// test's functions make of its input (none: cancelled), and every call is counted.
class FakeVideoUiServices : public MIVideoUiServices {
public:
  FakeVideoUiServices() { fPrevious = MIVideoUiServices::Install(this); }
  ~FakeVideoUiServices() override { MIVideoUiServices::Install(fPrevious); }

  TVostTextClip* runNewTextClipEditor(TVostDoc* document) override {
    ++fNewEditorRuns;
    // Checked first because calling an empty std::function throws; the run is counted even when no
    // script is set.
    return fNewClip ? fNewClip(document) : nullptr;
  }
  bool runTextClipEditor(TVostTextClip* clip) override {
    ++fEditorRuns;
    return fEdit ? fEdit(clip) : false;
  }
  void detachViewerMovie() override { fViewerCalls.push_back("detach"); }
  void showViewer() override { fViewerCalls.push_back("show"); }

  MIVideoUiServices* fPrevious = nullptr;
  std::function<TVostTextClip*(TVostDoc*)> fNewClip;
  std::function<bool(TVostTextClip*)> fEdit;
  int fNewEditorRuns = 0;
  int fEditorRuns = 0;
  // Both viewer calls share one list so that a test can check their order.
  std::vector<std::string> fViewerCalls;
};

}  // namespace mi_test
