#pragma once
// The ports through which the interface model reaches what it does not own: the drawables
// of the timeline views, the views themselves, the application, the user and the document
// window side of a document. The widgets implement them; tests install recording fakes.
// What the model relies on has no default body, so the compiler names every class that
// does not answer it.
// Progress goes through the engine's MIProgressBarDlgManager. All calls are made on the GUI
// thread except MIAppServices::postToMain, which any thread may call.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Source/MI/Model/MIGeometry.h"
#include "Source/Vost/_ME/MEVAORouting.h"

class MIDocumentPort;
class MIObject;
class MITimelinePort;
class TVostDoc;

// One representation: the drawable of one interface object in one timeline view.
class MIRepPort {
public:
  virtual ~MIRepPort() = default;

  // The object the representation draws; set by MIObject::addRepresentation.
  virtual void setRepresentedObject(MIObject* object) = 0;
  virtual MIObject* representedObject() const = 0;
  // The view the representation lives in.
  virtual MITimelinePort* timeline() const = 0;

  virtual void recreateFrame() = 0;
  virtual void refreshTrackingRect() = 0;
  virtual void invalidate() = 0;
  virtual void invalidateCachedImage() = 0;
  virtual void refreshCachedTitleStringImage() = 0;
  virtual void setNeedsDisplay() = 0;
  // Redraws colours and cached title, body and automation images after a mute change.
  virtual void refreshLook() = 0;
  virtual void setSelected(bool selected) = 0;
  // The frame in the coordinates of the parent's representation (y up).
  virtual NSRect frame() const = 0;
  // A point of the parent's coordinates in the representation's own.
  virtual NSPoint convertPointFromParent(NSPoint p) const = 0;
};

// One timeline view of a document window.
class MITimelinePort {
public:
  virtual ~MITimelinePort() = default;

  // A number naming the view for as long as it exists; selections hold it.
  virtual int32_t viewId() const = 0;
  virtual NSRect MIRectToNSRect(const MIRect& r) const = 0;
  virtual float MIVPosToPixel(MIVPos v) const = 0;
  virtual NSRect visibleRect() const = 0;
  virtual void setNeedsDisplayInRect(const NSRect& r) = 0;
  // Makes the representation of a kind fitting the object's type with the given frame, or
  // null for types that have none; the view owns it.
  virtual MIRepPort* createRepresentation(MIObject* object, const NSRect& frame) = 0;
  // Drops a representation of an object leaving the hierarchy: out of the view's selection
  // and tracking, then discarded.
  virtual void removeRepresentation(MIRepPort* rep) = 0;
  // The view's selection, kept by its main view controller.
  virtual void addObjectToSelection(MIRepPort* rep) = 0;
  virtual void clearSelection() = 0;
  virtual void selectionSetTimeSliceType() = 0;
  virtual void setSelectionStartTime(VostTime t) = 0;
  virtual void setSelectionEndxTime(VostTime t) = 0;
};

// The application: clipboard, current document, redrawing, temporaries and the GUI queue.
class MIAppServices {
public:
  virtual ~MIAppServices() = default;

  virtual void clearAllSelections() = 0;
  virtual void redrawAllMainWindows() = 0;
  // The private folder for temporary files of this run.
  virtual std::string tempDirectory() = 0;
  // Queues a call to run on the GUI thread; callable from any thread but an audio one.
  virtual void postToMain(std::function<void()> call) = 0;
  // The main-thread bridge: hands an engine notification for a registered receiver (see
  // MINotificationReceivers) to the GUI thread, which delivers it later, in order. Any
  // thread may call it, the audio threads included: it neither blocks nor allocates.
  virtual void sendNotification(unsigned long code, uint64_t receiverId, void* param) = 0;
  // The application's clipboard: an interface container of no document, made at start-up.
  virtual MIObject* clipBoard() = 0;
  // The grid display mask of the preferences: bit 4 shows the object grid's vertical lines,
  // bit 8 its horizontal lines.
  virtual int32_t gridShowMask() = 0;

  // The installed services (not owned; null for none) and the ones installed before.
  static MIAppServices* Install(MIAppServices* services);
  static MIAppServices* Get();
};

// What the duplicate-many dialog answers.
struct MIDuplicateManyAnswers {
  int numberOfDuplications = 1;
  bool shouldKeepInsideContainer = true;
  bool horizontalEvery = false;
  bool horizontalImmediately = true;
  // The time step typed, in audio frames of the document.
  VostTime time = 0;
  bool verticalImmediately = false;
  bool verticalNone = true;
};

// Stacking methods of several new clips (preference and dialog answer share the numbers).
inline constexpr int kMIStackingVertical = 0;
inline constexpr int kMIStackingHorizontal = 1;
inline constexpr int kMIStackingAsk = 2;
inline constexpr int kMIStackingCancelled = 3;

// What the interface asks the user.
class MIUiServices {
public:
  virtual ~MIUiServices() = default;

  // An alert without title; true when the default button was pressed.
  virtual bool runAlert(const std::string& message, const std::string& defaultButton,
                        const std::string& alternateButton) = 0;
  // The error panel: a headline and a plain reason, with the error number and the technical
  // reason behind a disclosure button; returns when the user closed it.
  virtual void runErrorPanel(const std::string& title, const std::string& nonTechnicalReason,
                             const std::string& errorNumber, const std::string& technicalReason) = 0;
  // The duplicate-many dialog, its placement choices enabled or not; false when cancelled.
  virtual bool runDuplicateManyDialog(bool enable, MIDocumentPort* document, MIDuplicateManyAnswers* answers) = 0;

  // How several new clips are laid out: the preference (kMIStacking…; ask by default), and
  // the stacking dialog, which answers vertical, horizontal or cancelled and makes the
  // choice the preference when its box is on.
  virtual int stackingMethodPreference() = 0;
  virtual int chooseStackingMethod() = 0;

  // The routing dialog over the document's mixing model: the chosen virtual output, or
  // index -2 when cancelled.
  virtual MEVAORouting runChangeVAODialog(TVostDoc* document) = 0;
  // The rename dialog showing `currentName`; false when cancelled, else the new name.
  virtual bool runRenameDialog(const std::string& currentName, std::string* newName) = 0;

  static MIUiServices* Install(MIUiServices* services);
  static MIUiServices* Get();
};

// The document side an interface object needs: the engine document, the top-level
// container, the interface lock guarding representation and child lists against drawing,
// the snapping database and the open views.
class MIDocumentPort {
public:
  virtual ~MIDocumentPort() = default;

  virtual TVostDoc* vostDocument() const = 0;
  virtual MIObject* topLevelContainer() const = 0;
  virtual void lockWrite() = 0;
  virtual void unlockWrite() = 0;
  virtual void refreshSnapDB(MIObject* object) = 0;
  virtual void deleteFromSnapDB(MIObject* object) = 0;
  // Keeps the list of objects recently taken out of the hierarchy: added when `out`,
  // removed otherwise.
  virtual void noteSetOuttaHierarchy(MIObject* object, bool out) = 0;
  // That list as it stands, oldest first, and emptying it (the transition pass does both;
  // emptying lets go of the objects).
  virtual std::vector<MIObject*> objectsSetOuttaHierarchyRecently() const = 0;
  virtual void clearObjectsSetOuttaHierarchyRecently() = 0;
  // The top-level container views of the document's windows.
  virtual std::vector<MITimelinePort*> timelines() const = 0;
};

class TVostTextClip;

// The video side of the user's dialogs: the text-clip editor, which builds a new text clip
// or rewrites an existing one, and the viewer palette, whose movie is let go while an
// effect dialog shows its own previews.
class MIVideoUiServices {
public:
  virtual ~MIVideoUiServices() = default;

  // The editor over an empty text: a new text clip of the document at its zero position,
  // or null when the user cancelled.
  virtual TVostTextClip* runNewTextClipEditor(TVostDoc* document) = 0;
  // The editor over the clip's text; true when the user confirmed and the clip took the
  // new text and settings.
  virtual bool runTextClipEditor(TVostTextClip* clip) = 0;
  // Around an effect dialog: the viewer's movie detached before, the viewer shown (made
  // visible again if the user had hidden it) after.
  virtual void detachViewerMovie() = 0;
  virtual void showViewer() = 0;

  static MIVideoUiServices* Install(MIVideoUiServices* services);
  static MIVideoUiServices* Get();
};
