#pragma once
// What the timeline view, its ruler and its scroll view ask of the window that holds them
// (the document window's main view controller implements it). A view works without a host
// (none installed); a host answers every call, so the compiler names any that does not.
// Only the ruler's press, drag and release, which the ruler handles itself, have a default.

#include <Qt>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Source/MI/Model/MIGeometry.h"
#include "Source/MI/Model/MIRulerUnits.h"
#include "Source/MI/Model/MITimelineScale.h"

class MICommand;
class MIDocumentModel;
class MIPlayerPort;
class MIMouseTracker;
class MIRepPort;
class MIWSSelection;
class QMenu;

// Files on their way into a document: the list so far, what imports the final list (the
// plain files first, then the files picked in the import panel), and what is told when the
// user cancels the import panel (nothing is imported then).
struct MIImportRequest {
  std::vector<std::string> files;
  std::function<void(const std::vector<std::string>& files)> import;
  std::function<void()> cancelled;
};

class MITimelineHost {
public:
  virtual ~MITimelineHost() = default;

  // The player's play position, read under the document's read lock; none keeps the view's
  // own play-bar time.
  virtual std::optional<VostTime> readPlayPosition() = 0;
  // A zoom index changed through a zoom step: the document setting and the overview follow.
  virtual void hZoomChanged(uint32_t index) = 0;
  virtual void vZoomChanged(uint32_t index) = 0;
  // The horizontal slider moves without applying yet: the overview previews that index;
  // none clears the preview.
  virtual void previewHZoom(std::optional<uint32_t> index) = 0;
  // The visible origin moved (the document's "scrollPoint" setting).
  virtual void scrollPointChanged(MIPixelPoint origin) = 0;
  // The play bar or a locator moved: the time palette rereads its values.
  virtual void positionsChanged() = 0;
  // A selected representation changed its frame ("Selection Changed").
  virtual void selectedFrameChanged() = 0;

  // The selection, kept by the controller; none draws every selected object as selected
  // among objects.
  virtual const MIWSSelection* selection() const = 0;
  virtual void addObjectToSelection(MIRepPort* rep) = 0;
  virtual void removeObjectFromSelection(MIRepPort* rep) = 0;
  virtual void clearSelection() = 0;
  virtual void selectionSetTimeSliceType() = 0;
  virtual void setSelectionStartTime(VostTime t) = 0;
  virtual void setSelectionEndxTime(VostTime t) = 0;
  virtual void selectionSetObjectsType() = 0;
  // The time palette: what it shows (0 the play position, 3 the same after a press in the
  // ruler, 5 the selection's span, 6 the times of `tracker`, a drag under way), and a reread.
  virtual void setTimePaletteFeedback(int type, const MIMouseTracker* tracker = nullptr) = 0;
  virtual void reloadTimePalette() = 0;
  // The edit menu a right-click on a title bar shows; none shows nothing.
  virtual QMenu* localEditMenu() = 0;
  // The pixel extent of the selection for the ruler's guides (time slice: its times
  // converted; objects: the union of their frames); none draws no guides.
  virtual std::optional<std::pair<double, double>> selectionGuides() = 0;

  // A press in the ruler, classified; `p` in ruler coordinates, `modifiers` as Qt gives
  // them. The ruler's own locator tracker takes it from here, so a window has nothing to do
  // (these only let a window watch the drag).
  virtual void rulerPressed(const MIRulerPress& /*press*/, MIPixelPoint /*p*/, Qt::KeyboardModifiers /*modifiers*/) {}
  virtual void rulerDragged(MIPixelPoint /*p*/, Qt::KeyboardModifiers /*modifiers*/) {}
  virtual void rulerReleased(MIPixelPoint /*p*/, Qt::KeyboardModifiers /*modifiers*/) {}

  // Runs an edit command of the window by its name ("editTextClip", "configureTransition",
  // "configureVideoEffect") on its selection; a window without that command ignores it.
  virtual void executeCommand(const std::string& name) = 0;
  // The document is playing: video thumbnails then wait unless the preferences allow them.
  virtual bool isDocumentPlaying() const = 0;

  // ---- what the edit trackers ask
  // Runs an undoable command through the document (the command's setup dialog is the
  // caller's); true when it ran. Without a document nothing runs.
  virtual bool runCommand(MICommand* command) = 0;
  // The document's interface model (markers); null without a document.
  virtual MIDocumentModel* documentModel() = 0;
  // The document's transport; null without one.
  virtual MIPlayerPort* player() = 0;
  // A change made without a command (a locator moved): the document becomes edited.
  virtual void documentEdited() = 0;
  // The document's marker list changed during a drag: the view and ruler show it.
  virtual void markersChanged() = 0;

  // ---- what drops of files ask
  // Refuses a list that holds the open document or movies that cannot be used, after
  // telling the user why (true); false lets the import go on.
  virtual bool unwantedFiles(const std::vector<std::string>& files) = 0;
  // Imports plain files at once and lets the user pick the media of document packages in
  // the import panel first.
  virtual void importFilesUsingImportPanelIfNeeded(MIImportRequest request) = 0;
  // The document's objects changed (the overview follows).
  virtual void modelChanged() = 0;
};
