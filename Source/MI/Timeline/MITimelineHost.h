#pragma once
// What the timeline view, its ruler and its scroll view ask of the window that holds them
// (the document window's main view controller implements it). Every call has a harmless
// default, so a view works, and is tested, without a window.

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
  virtual std::optional<VostTime> readPlayPosition() { return std::nullopt; }
  // A zoom index changed through a zoom step: the document setting and the overview follow.
  virtual void hZoomChanged(uint32_t /*index*/) {}
  virtual void vZoomChanged(uint32_t /*index*/) {}
  // The horizontal slider moves without applying yet: the overview previews that index;
  // none clears the preview.
  virtual void previewHZoom(std::optional<uint32_t> /*index*/) {}
  // The visible origin moved (the document's "scrollPoint" setting).
  virtual void scrollPointChanged(MIPixelPoint /*origin*/) {}
  // The play bar or a locator moved: the time palette rereads its values.
  virtual void positionsChanged() {}
  // A selected representation changed its frame ("Selection Changed").
  virtual void selectedFrameChanged() {}

  // The selection, kept by the controller; none draws every selected object as selected
  // among objects.
  virtual const MIWSSelection* selection() const { return nullptr; }
  virtual void addObjectToSelection(MIRepPort* /*rep*/) {}
  virtual void removeObjectFromSelection(MIRepPort* /*rep*/) {}
  virtual void clearSelection() {}
  virtual void selectionSetTimeSliceType() {}
  virtual void setSelectionStartTime(VostTime /*t*/) {}
  virtual void setSelectionEndxTime(VostTime /*t*/) {}
  virtual void selectionSetObjectsType() {}
  // The time palette: what it shows (0 the play position, 3 the same after a press in the
  // ruler, 5 the selection's span, 6 the times of `tracker`, a drag under way), and a reread.
  virtual void setTimePaletteFeedback(int /*type*/, const MIMouseTracker* /*tracker*/ = nullptr) {}
  virtual void reloadTimePalette() {}
  // The edit menu a right-click on a title bar shows; none shows nothing.
  virtual QMenu* localEditMenu() { return nullptr; }
  // The pixel extent of the selection for the ruler's guides (time slice: its times
  // converted; objects: the union of their frames); none draws no guides.
  virtual std::optional<std::pair<double, double>> selectionGuides() { return std::nullopt; }

  // A press in the ruler, classified; `p` in ruler coordinates, `modifiers` as Qt gives
  // them. The locator tracker takes it from here.
  virtual void rulerPressed(const MIRulerPress& /*press*/, MIPixelPoint /*p*/, Qt::KeyboardModifiers /*modifiers*/) {}
  virtual void rulerDragged(MIPixelPoint /*p*/, Qt::KeyboardModifiers /*modifiers*/) {}
  virtual void rulerReleased(MIPixelPoint /*p*/, Qt::KeyboardModifiers /*modifiers*/) {}

  // Runs an edit command of the window by its name ("editTextClip", "configureTransition",
  // "configureVideoEffect") on its selection; a window without that command ignores it.
  virtual void executeCommand(const std::string& /*name*/) {}
  // The document is playing: video thumbnails then wait unless the preferences allow them.
  virtual bool isDocumentPlaying() const { return false; }

  // ---- what the edit trackers ask
  // Runs an undoable command through the document (the command's setup dialog is the
  // caller's); true when it ran. Without a document nothing runs.
  virtual bool runCommand(MICommand* /*command*/) { return false; }
  // The document's interface model (markers); null without a document.
  virtual MIDocumentModel* documentModel() { return nullptr; }
  // The document's transport; null without one.
  virtual MIPlayerPort* player() { return nullptr; }
  // A change made without a command (a locator moved): the document becomes edited.
  virtual void documentEdited() {}
  // The document's marker list changed during a drag: the view and ruler show it.
  virtual void markersChanged() {}

  // ---- what drops of files ask
  // Refuses a list that holds the open document or movies that cannot be used, after
  // telling the user why (true); false lets the import go on.
  virtual bool unwantedFiles(const std::vector<std::string>& /*files*/) { return false; }
  // Imports plain files at once and lets the user pick the media of document packages in
  // the import panel first.
  virtual void importFilesUsingImportPanelIfNeeded(MIImportRequest request) {
    if (request.import)
      request.import(request.files);
  }
  // The document's objects changed (the overview follows).
  virtual void modelChanged() {}
};
