#pragma once
// The controller of a document window: the zoom indexes and grid flags of the window, its
// selection and the locators set from it, the play bar and locators kept in step with the
// document's player, the window's placement and saved frame, and the arrow-key nudges. It
// is a plain object over its window (MIMainWindowPort), so that it runs against a stand-in
// window in tests; MITimelineWindow is the real one.
//
// A document makes its window with
//   auto* controller = new MIMainViewController(model, documentSide, parent);
//   MITimelineWindow* window = controller->makeWindow();  // placed, not shown
//   controller->setZoomIndexes(savedH, savedV);            // optional, clamped
//   controller->restoreWindowFrame(savedFrame);            // optional, checked
//   controller->setTLC(model->topLevelContainer());        // the view builds its reps
//   window->show();
// Main thread only.

#include <QMenu>
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Source/MI/Model/MIGeometry.h"
#include "Source/MI/Model/MIPlayerPort.h"
#include "Source/MI/Model/MITransport.h"
#include "Source/Vost/Archive/VostObjCArchivable.h"

class MICommand;
class MIDocumentModel;
class MIObject;
class MIRepPort;
class MITimelinePort;
class MITimelineWindow;
class MIWSSelection;

// What the controller asks of its window. Frames are y-up screen rectangles; visible
// rectangles and scroll points are in the timeline view's own (y-up) coordinates.
class MIMainWindowPort {
public:
  virtual ~MIMainWindowPort() = default;
  virtual NSRect windowFrame() const = 0;
  virtual void setWindowFrame(const NSRect& frame) = 0;
  // The visible frame of the screen the window is (or will be) on, and of every screen.
  virtual NSRect screenVisibleFrame() const = 0;
  virtual std::vector<NSRect> allScreenVisibleFrames() const { return {screenVisibleFrame()}; }
  virtual bool isMiniaturized() const = 0;
  virtual void setPlayBarPosition(VostTime t) = 0;
  virtual void setLocatorPositions(VostTime left, VostTime right) = 0;
  virtual void moveVisibleRectToPlayBar() = 0;
  virtual NSRect visibleRect() const = 0;
  virtual void scrollToPoint(NSPoint p) = 0;
  virtual void rulerNeedsDisplay() = 0;
  virtual void timelineNeedsDisplay() = 0;
  virtual void resetCursorZones() = 0;
  // The window's timeline view; null while it has none.
  virtual MITimelinePort* timeline() const = 0;
  // The zoom controls and the view follow the controller's indexes.
  virtual void zoomIndexesChanged() {}
  // The view shows this top-level container (and makes the representations below it).
  virtual void setTopLevelContainer(MIObject* /*tlc*/) {}
};

// The document side the controller reports to; every call may be left to the default.
class MIMainViewDocument {
public:
  virtual ~MIMainViewDocument() = default;
  // One change done (the document becomes edited).
  virtual void updateDocumentChangeCount() {}
  // A value of the document's settings file ("windowFrame").
  virtual void setWindowSetting(const std::string& /*key*/, const std::string& /*value*/) {}
  // Moves the selection by the offset through an undoable move command.
  virtual void runNudge(const MIWSSelection& /*selection*/, VostTime /*offset*/) {}
  // The time palette reloads its values from the main view.
  virtual void timePaletteReload() {}
  // Runs an undoable command through the document; true when it ran.
  virtual bool runCommand(MICommand* /*command*/) { return false; }
  // The document's marker list changed outside a command (a marker dragged).
  virtual void markersChanged() {}
  // The document's package and its name, for the refusal of the open document.
  virtual std::string packagePath() const { return {}; }
  virtual std::string displayName() const { return {}; }
  // The document's objects changed (the overview follows).
  virtual void modelChanged() {}
};

class MITimelineHost;
struct MIImportRequest;

class MIMainViewController : public QObject, public MIPlayBarClient {
public:
  // Over the model's engine document; `document` (not owned, may be null) hears the edits.
  MIMainViewController(MIDocumentModel* model, MIMainViewDocument* document = nullptr, QObject* parent = nullptr);
  ~MIMainViewController() override;

  // Makes the timeline window (owned by the controller) and places it on the primary
  // screen by the placement rule; it is not shown.
  MITimelineWindow* makeWindow();
  // A window the controller does not own (a stand-in in tests); null for none.
  void setWindow(MIMainWindowPort* window);
  MIMainWindowPort* window() const { return fWindow; }
  MITimelineWindow* timelineWindow() const { return fOwnedWindow.get(); }

  MIDocumentModel* documentModel() const { return fModel; }
  MIMainViewDocument* document() const { return fDocument; }
  MIPlayerPort& player() { return *fPlayer; }
  // What the timeline view, its ruler and its zoom controls ask of this window.
  MITimelineHost* timelineHost() const;
  void setPlayer(std::unique_ptr<MIPlayerPort> player) { fPlayer = std::move(player); }
  // The contextual Edit menu the view shows on a right click (not owned); null for none.
  void setLocalEditMenu(QMenu* menu) { fLocalEditMenu = menu; }

  // ---- zoom and grid
  uint32_t hZoomIndex() const { return fHZoomIndex; }
  uint32_t vZoomIndex() const { return fVZoomIndex; }
  // Indexes are clamped to the tables (0 to 82 and 0 to 4); a value read from a settings
  // file is outside input.
  void setZoomIndexes(int64_t h, int64_t v);
  uint32_t gridFlags() const { return fGridFlags; }
  void setGridFlags(uint32_t flags);

  // ---- the top-level container shown
  MIObject* getTLC() const { return fTLC; }
  void setTLC(MIObject* object);
  MITimelinePort* timeline() const;
  MIRepPort* findRepresentationOfObject(MIObject* object) const;
  void updateObjectRepresentations();

  // ---- play bar and locators (MIPlayBarClient)
  void updatePlayBar() override;
  void updateLocators() override;
  void moveVisibleRectToPlayBar() override;
  bool isWindowMiniaturized() const override;
  bool isDocumentPlaying() const override;

  // ---- selection
  MIWSSelection* selection() const { return fSelection.get(); }
  void clearSelection();
  bool addObjectToSelection(MIRepPort* rep);
  bool removeObjectFromSelection(MIRepPort* rep);
  bool isObjectInSelection(MIRepPort* rep) const;
  void selectAll();
  void setSelectionStartTime(VostTime t);
  void setSelectionEndxTime(VostTime t);
  void selectionSetTimeSliceType();
  void selectionSetObjectsType();
  void setLocatorsFromSelection();

  // ---- window
  // The frame a new window gets on the screen whose visible frame is given.
  void placeWindow();
  // Puts back a frame saved in the settings file ("windowFrame"); text that is no frame, or
  // a frame no screen shows (a file from another machine), leaves the window where it is.
  bool restoreWindowFrame(const std::string& saved);
  // Before the window's height changes: the timeline scrolls so that its top stays put.
  void windowWillResize(float currentHeight, float proposedHeight);
  void windowDidResize();
  void windowDidMove();
  // The modifier keys changed: the cursor zones are rebuilt when a cursor modifier did.
  void flagsChanged(uint32_t modifierFlags);
  // Arrow keys: nudges an objects selection by one or ten video frames.
  void nudgeSelection(uint16_t key, uint32_t modifierFlags);
  // The arrow keys of this window reach the menu's nudge items.
  bool ignoreArrowKeys() const { return true; }
  // The window has no dock bar.
  QObject* mainDockBar() const { return nullptr; }
  // Opens the debug recording panel through the hook the application set; without one,
  // warns that the command is obsolete.
  void debugAudioRecorder();
  static void setDebugAudioRecorderHook(std::function<void(MIMainViewController&)> hook);

  // ---- importing files
  // The Import menu action: the open panel on the window, then the import road.
  void import();
  // The end of the open panel: nothing when it was cancelled (no paths) or when the choice
  // is refused; otherwise the chosen files are imported where new objects go.
  void openPanelDidEnd(const std::vector<std::string>& paths);
  // Refuses a choice holding the open document (or a path inside it) or movies without a
  // track that can be cut into clips, after an alert (true).
  bool unwantedFiles(const std::vector<std::string>& paths);
  // Imports the plain files at once; with document packages among them, the import panel
  // offers their media first and the files ticked there follow the plain files. Cancelling
  // the panel imports nothing and tells the request.
  void importFilesUsingImportPanelIfNeeded(MIImportRequest request);
  // The files of a package the import panel offers.
  bool importPanelShouldShowFilename(const std::string& path) const;
  // Creates the objects of the files with one undoable command at the play bar, at the
  // vertical middle of the view, in the top-level container, and scrolls to them.
  void importFiles(const std::vector<std::string>& paths);

  // The span of the selection in view pixels, for the ruler's guides.
  std::optional<std::pair<double, double>> selectionGuides() const;

private:
  class Host;
  friend class Host;
  void Redraw(const struct MISelectionEntry& entry) const;
  bool HasDocument() const;
  void SaveWindowFrame();
  int32_t ViewId() const;

  MIDocumentModel* fModel;
  MIMainViewDocument* fDocument;
  std::unique_ptr<MIPlayerPort> fPlayer;
  std::unique_ptr<Host> fHost;
  MIMainWindowPort* fWindow = nullptr;
  std::unique_ptr<MITimelineWindow> fOwnedWindow;
  MIObject* fTLC = nullptr;
  VostObjCPtr<MIWSSelection> fSelection;
  uint32_t fVZoomIndex;
  uint32_t fHZoomIndex;
  uint32_t fGridFlags;
  QPointer<QMenu> fLocalEditMenu;
};
