#pragma once
// The overview palette: the miniature of the current document's timeline (MIOverview), a
// pop-up of the document's saved views with the items that save a new one and edit the
// list, two zoom pop-ups and two zoom sliders. One shared controller lives for the whole
// run; the rest of the application tells it when the overview must be redrawn
// (setViewNeedsDisplay, reflectScrolling) or rebuilt (refreshCachedImage).
//
// The zoom sliders' value is the zoom index itself (0 the widest view), as the timeline
// window's own slider: moving one previews the index in the overview, releasing it applies
// it. Main thread only.

#include <QDialog>
#include <QPointer>

#include <functional>
#include <optional>
#include <string>

#include "Source/MI/Model/MIOverviewRules.h"
#include "Source/MI/Palettes/MIDivirizPalette.h"
#include "Source/MI/Palettes/MIOverview.h"

class QComboBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QSlider;
class MITopLevelContainerRep;

// What the palette reads and tells of the current document.
struct MIOverviewHost {
  // The current document's timeline view; null without a document.
  std::function<MITopLevelContainerRep*()> timeline;
  // The current document's saved views (newest first); null without a document.
  std::function<MISavedViewList*()> savedViews;
  // One change done: the document becomes edited.
  std::function<void()> documentEdited;
  MIOverviewDropRules drops;
  // Asks a yes-or-no question titled "Confirmation"; true for the confirming button. The
  // default shows an alert panel.
  std::function<bool(const std::string& message, const std::string& confirmTitle)> confirm;
};

// The sheet that asks for a new view's name.
class MIOverviewNameSheet final : public QDialog {
public:
  explicit MIOverviewNameSheet(QWidget* parent);
  QLineEdit* nameField() const { return fNameField; }

private:
  QLineEdit* fNameField;
};

// The sheet that renames and deletes saved views, on working copies until it is applied.
class MIOverviewEditSheet final : public QDialog {
public:
  MIOverviewEditSheet(QWidget* parent, MISavedViewList copies,
                      std::function<bool(const std::string&, const std::string&)> confirm);
  const MISavedViewList& workingCopies() const { return fEdited; }
  QListWidget* table() const { return fTable; }
  QPushButton* renameButton() const { return fRename; }
  QPushButton* deleteButton() const { return fDelete; }
  QPushButton* saveButton() const { return fSave; }
  QPushButton* cancelButton() const { return fCancel; }
  int editedRow() const { return fEditedRow; }

  void renameSelection();
  void deleteSelection();

private:
  void reloadData();
  void selectionDidChange();
  void itemChanged(QListWidgetItem* item);

  MISavedViewList fEdited;
  std::function<bool(const std::string&, const std::string&)> fConfirm;
  QListWidget* fTable;
  QPushButton* fRename;
  QPushButton* fDelete;
  QPushButton* fSave;
  QPushButton* fCancel;
  int fEditedRow = -1;
  bool fReloading = false;
};

class MIOverviewController final : public MIDivirizPalette {
public:
  // The fixed items of the saved-views pop-up after the views.
  static constexpr int kFixedItemsAfterViews = 3;

  MIOverviewController(MIPaletteController& controller, MIOverviewHost host);
  ~MIOverviewController() override;

  // The controller made at start-up; null before and after.
  static MIOverviewController* sharedOverviewController();

  std::string visibleDefaultName() const override { return "OverviewVisible"; }
  bool factoryVisibleDefault() const override { return true; }
  std::string nibName() const override { return "MIOverview"; }
  int menuTag() const override { return 64; }
  QString menuName() const override { return QStringLiteral("Overview"); }
  bool ignoresUndoRedoActions() const override { return true; }
  bool ignoreArrowKeys() const override { return true; }

  // ---- what the application tells
  // The document's objects, the selection, the zoom or the palette size changed.
  void refreshCachedImage();
  // Something drawn over the miniature moved (play bar, locators, visible rectangle).
  void setViewNeedsDisplay();
  void reflectScrolling();
  void currentDocumentChanged();
  // The selection changed: a rebuild unless the Debug menu made the updates lazy.
  void selectionChanged();
  void setFutureHZoomIndex(int32_t index);
  void setFutureVZoomIndex(int32_t index);
  int32_t futureHZoomIndex() const { return fFutureHZoomIndex; }
  int32_t futureVZoomIndex() const { return fFutureVZoomIndex; }

  // ---- the palette's controls (made with the window)
  MIOverview* overview();
  QComboBox* savedViewsPopUp();
  QComboBox* hZoomPopUp();
  QComboBox* vZoomPopUp();
  QSlider* hZoomSlider();
  QSlider* vZoomSlider();
  MIOverviewNameSheet* nameSheet() const { return fNamePanel.data(); }
  MIOverviewEditSheet* editSheet() const { return fEditPanel.data(); }

  void buildPopupButton();
  void updatePopupButton();
  void updateZoomTexts();
  // The saved view at a pop-up position (1 to n).
  void savedViewSelected(int position);
  // Opens the name sheet with "New Position n"; its end saves the view.
  void saveView();
  void sheetDidEnd(int returnCode);
  // Opens the edit sheet on copies of the saved views; its end applies or drops them.
  void editView();
  void editSheetDidEnd(int returnCode);
  void hZoomButtonPressed();
  void vZoomButtonPressed();

protected:
  QWidget* buildWindow() override;

private:
  void popUpActivated(int index);
  void watchTimeline();
  MISavedViewList* SavedViews() const;
  MITopLevelContainerRep* Timeline() const;

  MIOverviewHost fHost;
  MIOverview* fView = nullptr;
  QComboBox* fPopupButton = nullptr;
  QComboBox* fHZoomButton = nullptr;
  QComboBox* fVZoomButton = nullptr;
  QSlider* fHZoomSlider = nullptr;
  QSlider* fVZoomSlider = nullptr;
  QPointer<MIOverviewNameSheet> fNamePanel;
  QPointer<MIOverviewEditSheet> fEditPanel;
  int32_t fFutureHZoomIndex = -1;
  int32_t fFutureVZoomIndex = -1;
  QPointer<QObject> fWatchedTimeline;
  std::vector<MIZoomMenuItem> fHItems;
  std::vector<MIZoomMenuItem> fVItems;
};
