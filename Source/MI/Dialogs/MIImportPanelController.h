#pragma once
// The import panel: picks media files stored inside other documents. A pop-up lists the
// document packages, a table lists the files of the package chosen with their icons, and a
// small movie view plays the file in a loop, with its sound, while exactly one is selected. The selections
// made in each package are kept while the user switches between them; Import hands all of
// them back, package after package.
//
// There is one shared panel. It runs window-modal on a document window:
//   MIImportPanelController* panel = MIImportPanelController::sharedImportPanelController();
//   panel->setDelegate(filter);                 // optional: which files are offered
//   panel->setAllowsMultipleSelection(true);
//   panel->beginSheetForDocuments(packages, window, [](MIImportPanelController* p, int code) {
//     if (code == 1) use(*p->fileNames());
//   });
// The end is called once, when the panel closes (1 Import, 0 Cancel). Main thread only.

#include <QDialog>
#include <QFrame>
#include <QIcon>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class MIImportPreview;
class MIMovieView;
class QComboBox;
class QLabel;
class QPushButton;
class QStandardItemModel;
class QTableView;

class MIImportPanelController : public QDialog {
public:
  using Filter = std::function<bool(const std::string& fullPath)>;
  using DidEnd = std::function<void(MIImportPanelController* panel, int returnCode)>;

  // The frame of the preview in its box.
  static constexpr int kPreviewX = 20, kPreviewY = 20, kPreviewWidth = 186, kPreviewHeight = 138;

  // The shared panel, made on the first call; every call gives it no delegate, the prompt
  // "Select the media files to import :" and single selection.
  static MIImportPanelController* sharedImportPanelController();

  MIImportPanelController();
  ~MIImportPanelController() override;

  void setPrompt(const QString& prompt);
  QString prompt() const;
  // Offers only the files the filter answers true for; an empty filter offers all.
  void setDelegate(Filter filter) { fDelegate = std::move(filter); }
  void setAllowsMultipleSelection(bool allows);
  bool allowsMultipleSelection() const;

  // Shows the panel window-modal on `window` for the packages (item k of the pop-up is
  // package k); `didEnd` is called when it closes.
  void beginSheetForDocuments(const std::vector<std::string>& documents, QWidget* window, DidEnd didEnd);
  // Import (1) and Cancel (0): the panel closes and the end is called.
  void import();
  void cancel();

  // The full paths of the files selected in every package, package after package; none
  // while no packages are held.
  std::optional<std::vector<std::string>> fileNames() const;
  // The package chosen in the pop-up.
  void select(int index);

  // ---- what tests and screenshots look at
  QComboBox* documentPopup() const { return fDocumentPopupButton; }
  QTableView* tableView() const { return fTableView; }
  QPushButton* importButton() const { return fImportButton; }
  QWidget* movieSuperview() const { return fMovieSuperview; }
  // The preview, or null.
  MIMovieView* movieView() const { return fMovieView; }
  // What plays in the preview (its pictures and its sound), or null.
  const MIImportPreview* preview() const { return fPreview.get(); }

protected:
  void done(int code) override;

private:
  struct Entry {
    std::string path;
    QIcon icon;
    bool selected = false;
  };

  void buildPopupMenu();
  void cacheFileInformation();
  void reloadTable();
  void tableViewSelectionDidChange();
  void removePreview();
  void startPreview(const std::string& fullPath);
  void panelDidEnd(int code);
  std::vector<Entry>* currentEntries();

  QPushButton* fImportButton = nullptr;
  QPushButton* fCancelButton = nullptr;
  MIMovieView* fMovieView = nullptr;
  QFrame* fMovieSuperview = nullptr;
  QTableView* fTableView = nullptr;
  QStandardItemModel* fTableModel = nullptr;
  QLabel* fPromptTextField = nullptr;
  QComboBox* fDocumentPopupButton = nullptr;
  Filter fDelegate;
  DidEnd fDidEnd;
  bool fIgnoreNotification = false;
  bool fSheetUp = false;
  std::optional<std::vector<std::string>> fDocuments;
  std::map<std::string, std::vector<Entry>> fFileInfo;

  // The looping preview of the one file selected, decoded and played off the GUI thread.
  std::unique_ptr<MIImportPreview> fPreview;
};
