#pragma once
// The starting point: the panel that stands on screen while no document is open, with the
// recent documents and the button that makes a new one; the properties dialog (format,
// tempo, signature) and the name dialog of a new document; and the making, first save and
// registration of the new document, which the document side performs through
// MIStartingPointHost. One per process.

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QMainWindow>
#include <QObject>
#include <QPointer>
#include <QSpinBox>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "Source/MI/Model/MINewDocument.h"

class QPushButton;

// What the starting point asks of the application and the document side.
class MIStartingPointHost {
public:
  virtual ~MIStartingPointHost() = default;
  // Newest first.
  virtual std::vector<std::string> recentDocumentPaths() = 0;
  // Drops entries whose files are gone.
  virtual void updateRecentDocuments() = 0;
  // Opens a document; false when the user cancelled locating its missing audio files.
  virtual bool openDocument(const std::string& path) = 0;
  virtual int documentCount() = 0;
  // The steps that make the document with the format code, save it and give it its
  // properties; the starting point runs them so that a failure keeps what was there.
  virtual MINewDocumentSteps newDocumentSteps(const MINewDocumentProperties& properties) = 0;
  // After a successful creation: registered, its window made and shown, the viewer told.
  virtual void documentCreated(const MINewDocumentProperties& properties) = 0;
  // True: a document came, the palettes come back. False: none is left (or launching ended
  // with none), the palettes hide. The application answers this through the document
  // controller's own signals (its palettes must be laid out before they first show), so it
  // leaves this empty.
  virtual void setPalettesShown(bool /*shown*/) {}
  virtual void setRecentMenuItemEnabled(bool /*enabled*/) {}
  virtual void beep() {}
};

// The new-document properties dialog.
class MINewDocumentPropertiesDialog : public QDialog {
public:
  explicit MINewDocumentPropertiesDialog(QWidget* parent = nullptr);
  QComboBox* formatPopup() const { return fFormat; }
  QLabel* sizeText() const { return fSize; }
  QLabel* rateText() const { return fRate; }
  QSpinBox* tempoField() const { return fTempo; }
  QSpinBox* signatureNumField() const { return fNum; }
  QSpinBox* signatureDenField() const { return fDen; }
  QCheckBox* dontAskAgainCheckbox() const { return fDontAsk; }
  // Sets the size and rate texts from the selected item; an index outside 0..5 changes
  // nothing.
  void formatPopupSelectedItemChanged();
  MINewDocumentSheet sheet() const;

private:
  QComboBox* fFormat;
  QLabel* fSize;
  QLabel* fRate;
  QSpinBox* fTempo;
  QSpinBox* fNum;
  QSpinBox* fDen;
  QCheckBox* fDontAsk;
};

class MIStartingPoint : public QObject {
public:
  MIStartingPoint(MIStartingPointHost* host, MINewDocumentPreferences* preferences, QObject* parent = nullptr);
  ~MIStartingPoint() override;

  QWidget* panel() const { return fPanel.data(); }
  // Shows the panel as the content of `window` (which then owns it): the panel comes and
  // goes with that window, which lends it its menu bar.
  void placePanelIn(QMainWindow* window);
  QComboBox* recentPopup() const { return fRecent; }
  MINewDocumentPropertiesDialog* propertiesDialog() const { return fProperties.get(); }

  void setShouldDisplayStartingPoint(bool display) { fShouldDisplay = display; }
  bool shouldDisplayStartingPoint() const { return fShouldDisplay; }

  // A document came: the panel goes, the palettes come back.
  void documentAdded();
  // A document is closing; `count` still counts it.
  void documentRemoved(int count);
  // Brings the panel up, made key, with the recent documents read again (File > Starting
  // Point, and the last document closing).
  void showPanel();
  void updatePopupButton();
  void popupMenuSelectedItemChanged(int index);
  // The New Document button and menu item.
  void newDocClicked();
  // The New Document menu item is enabled only while no document is open.
  bool newDocumentItemEnabled() const;

  // The questions of the road, each a dialog by default; tests answer them directly.
  // The properties dialog: false when cancelled.
  virtual bool runPropertiesSheet(MINewDocumentSheet* sheet);
  // The name dialog ("Create", "New Document", "Untitled"): false when cancelled.
  virtual bool askPackageBase(std::string* path);
  // "Replace" (true) or "Cancel" for something already at the path.
  virtual bool confirmReplace(const std::string& packagePath);
  virtual void showAlert(const std::string& title, const std::string& message);

  // The package being created, with its extension; empty outside creation.
  const std::string& pendingPackage() const { return fPendingPackage; }

private:
  void CreateDocument(const std::string& chosenPath, const MINewDocumentSheet& sheet);

  MIStartingPointHost* fHost;
  MINewDocumentPreferences* fPreferences;
  // The window the panel stands for: the panel itself, or the window it was placed in.
  QWidget* PanelWindow() const;

  QPointer<QWidget> fPanel;
  QComboBox* fRecent = nullptr;
  QPushButton* fNewButton = nullptr;
  std::unique_ptr<MINewDocumentPropertiesDialog> fProperties;
  std::vector<MIRecentEntry> fEntries;
  std::string fRecentTitle = "Open Recent";
  std::string fPendingPackage;
  bool fShouldDisplay = true;
};

inline constexpr const char* kMICantOpenTitle = "Can't open selected document ";
