#pragma once
// The timeline window of an open document and the starting point's side of the document
// controller. MIDivirizWindow makes the window's controller over the document's model, puts
// back the saved zoom, window frame, scroll point and play position, writes the settings
// the window changes, and passes the window's close and activation to the document.
//
// A document shows its window with
//   fWindowBinding = std::make_unique<MIDivirizWindow>(this);
//   QMainWindow* window = fWindowBinding->makeWindow();   // then show it
// and closes it with fWindowBinding->window()->setClosing(true) before close().

#include <memory>
#include <string>
#include <vector>

#include <QMetaObject>

#include "Source/MI/Model/MISnapper.h"
#include "Source/MI/Shell/MIStartingPoint.h"
#include "Source/MI/Timeline/MIMainViewController.h"
#include "Source/MI/Timeline/MITimelineDocumentHooks.h"

class MIDivirizDocument;
class MIDocumentController;
class MITimelineWindow;

class MIDivirizWindow : public MIMainViewDocument {
public:
  explicit MIDivirizWindow(MIDivirizDocument* document);
  ~MIDivirizWindow() override;

  MIMainViewController* controller() const { return fController.get(); }
  MITimelineWindow* window() const;
  // Makes the window, titled with the document's name, with its settings put back; it is
  // not shown.
  MITimelineWindow* makeWindow();
  // The document's snapping records, rebuilt after each command, undo and redo.
  const MISnapperDB& snapperDB() const { return fSnapperDB; }
  // The grid, snapping and colour settings and the markers go to the view and its ruler.
  void updateViewSettings();

  // ---- MIMainViewDocument
  void updateDocumentChangeCount() override;
  void setWindowSetting(const std::string& key, const std::string& value) override;
  void timePaletteReload() override;
  void runNudge(const MIWSSelection& selection, VostTime offset) override;
  bool runCommand(MICommand* command) override;
  void markersChanged() override { updateViewSettings(); }
  std::string packagePath() const override;
  std::string displayName() const override;
  void modelChanged() override;

private:
  void placePlayPositionAndLocators();

  MIDivirizDocument* fDocument;
  MISnapperDB fSnapperDB;
  MITimelineDocumentConnections fConnections;
  QMetaObject::Connection fClipDataConnection;
  std::unique_ptr<MIMainViewController> fController;
};

// The starting point over the application's document controller.
class MIDocumentControllerStartingPointHost : public MIStartingPointHost {
public:
  explicit MIDocumentControllerStartingPointHost(MIDocumentController* controller) : fController(controller) {}

  std::vector<std::string> recentDocumentPaths() override;
  void updateRecentDocuments() override;
  // The controller shows its own alerts for a package that does not open.
  bool openDocument(const std::string& path) override;
  int documentCount() override;
  // The controller makes, saves, registers and shows the document, and reports a failure.
  MINewDocumentSteps newDocumentSteps(const MINewDocumentProperties& properties) override;
  void documentCreated(const MINewDocumentProperties& properties) override;

private:
  MIDocumentController* fController;
};

// The panel follows the controller's documents: it goes when one comes and comes back when
// the last one goes.
void MIConnectStartingPoint(MIStartingPoint* startingPoint, MIDocumentController* controller);
