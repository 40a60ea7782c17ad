/*
 * Keeps the overview palette in step with the current timeline and its saved views, both asked
 * from the host callbacks when they are needed. User choices go from the pop-ups and sliders to
 * the timeline's zoom and scroll calls, while its scroll bars and zoom observer call back to
 * repaint or rebuild the miniature. The controls exist only once buildWindow has run, so the
 * refresh methods return early before that. Saving and editing views go through window-modal
 * sheets, whose finished signal leads to sheetDidEnd or editSheetDidEnd; the document's list
 * changes only there.
 */
#include "Source/MI/Palettes/MIOverviewController.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QVBoxLayout>

#include "Source/MI/Shell/MIAlertBox.h"
#include "Source/MI/Shell/MIMenuActions.h"
#include "Source/MI/Timeline/MITopLevelContainerRep.h"

namespace {

MIOverviewController* gSharedOverviewController = nullptr;

// These titles double as keys: popUpActivated compares the chosen item's text with them, so the
// pop-up must be filled from the same constants.
const QString kSaveViewTitle = QStringLiteral("Save View…");
const QString kEditViewsTitle = QStringLiteral("Edit Views…");

bool AskWithAlert(QWidget* parent, const std::string& message, const std::string& confirmTitle) {
  QMessageBox box(QMessageBox::Question, {}, {}, QMessageBox::NoButton, parent);
  MISetAlertTexts(box, QStringLiteral("Confirmation"), QString::fromStdString(message));
  QPushButton* yes = box.addButton(QString::fromStdString(confirmTitle), QMessageBox::AcceptRole);
  box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
  box.setDefaultButton(yes);
  box.exec();
  // Escape or closing the box counts as the reject button, so only a click on the confirming
  // button, or Return on it as the default, gives true.
  return box.clickedButton() == yes;
}

}  // namespace

// --- the name sheet

MIOverviewNameSheet::MIOverviewNameSheet(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Save View"));
  setWindowModality(Qt::WindowModal);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("Name of the view:"), this));
  fNameField = new QLineEdit(this);
  layout->addWidget(fNameField);
  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(QStringLiteral("Save"), QDialogButtonBox::AcceptRole)->setDefault(true);
  buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

// --- the edit sheet

MIOverviewEditSheet::MIOverviewEditSheet(QWidget* parent, MISavedViewList copies,
                                         std::function<bool(const std::string&, const std::string&)> confirm)
    : QDialog(parent), fEdited(std::move(copies)), fConfirm(std::move(confirm)) {
  setWindowTitle(QStringLiteral("Edit Saved Views"));
  setWindowModality(Qt::WindowModal);
  auto* layout = new QVBoxLayout(this);
  fTable = new QListWidget(this);
  // Rows become editable only through Rename or a double click.
  fTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
  layout->addWidget(fTable);
  auto* row = new QHBoxLayout;
  fRename = new QPushButton(QStringLiteral("Rename"), this);
  fDelete = new QPushButton(QStringLiteral("Delete"), this);
  row->addWidget(fRename);
  row->addWidget(fDelete);
  row->addStretch();
  fCancel = new QPushButton(QStringLiteral("Cancel"), this);
  fSave = new QPushButton(QStringLiteral("Save"), this);
  fSave->setDefault(true);
  row->addWidget(fCancel);
  row->addWidget(fSave);
  layout->addLayout(row);
  connect(fRename, &QPushButton::clicked, this, [this] { renameSelection(); });
  connect(fDelete, &QPushButton::clicked, this, [this] { deleteSelection(); });
  connect(fSave, &QPushButton::clicked, this, &QDialog::accept);
  connect(fCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(fTable, &QListWidget::itemSelectionChanged, this, [this] { selectionDidChange(); });
  connect(fTable, &QListWidget::itemDoubleClicked, this, [this] { renameSelection(); });
  connect(fTable, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) { itemChanged(item); });
  // The rows are filled after the signals are connected; fReloading keeps itemChanged quiet
  // meanwhile. The call to selectionDidChange below is still needed for an empty list, where no
  // row gets selected and no signal would disable the buttons.
  reloadData();
  if (fTable->count() > 0)
    fTable->setCurrentRow(0);
  selectionDidChange();
}

// Rows are added in the order of fEdited, so a table row is also an index into it; renaming and
// deleting rely on that.
void MIOverviewEditSheet::reloadData() {
  fReloading = true;
  fTable->clear();
  for (const auto& view : fEdited) {
    auto* item = new QListWidgetItem(QString::fromStdString(view->name()), fTable);
    // The flag lets editItem open an editor at all. Setting it on an item already in the table
    // emits itemChanged, which is why fReloading is up here.
    item->setFlags(item->flags() | Qt::ItemIsEditable);
  }
  fReloading = false;
}

void MIOverviewEditSheet::selectionDidChange() {
  // A pending rename belongs to the row it was asked for. Changing the selection withdraws it, and
  // a text committed after that is put back by itemChanged.
  fEditedRow = -1;
  const bool selected = fTable->currentRow() >= 0 && !fTable->selectedItems().isEmpty();
  fRename->setEnabled(selected);
  fDelete->setEnabled(selected);
}

void MIOverviewEditSheet::renameSelection() {
  const int row = fTable->currentRow();
  if (row < 0)
    return;
  // Noted before the editor opens, because itemChanged accepts a new text only for this row.
  fEditedRow = row;
  fTable->editItem(fTable->item(row));
}

// Takes a committed text into the working copy, or puts the old name back. With fEditedRow at 2, a
// commit on row 2 resets it to -1 and tries the rename; a second commit on row 2 finds -1 and the
// row returns to the name the copy holds.
void MIOverviewEditSheet::itemChanged(QListWidgetItem* item) {
  if (fReloading)
    return;
  const int row = fTable->row(item);
  if (row < 0 || row >= static_cast<int>(fEdited.size()))
    return;
  // One rename per request: an editor that commits again later changes nothing.
  if (row == fEditedRow) {
    fEditedRow = -1;
    MIRenameSavedView(*fEdited[static_cast<size_t>(row)], item->text().toStdString());
  }
  // An empty or refused text shows the name the copy kept.
  const QString kept = QString::fromStdString(fEdited[static_cast<size_t>(row)]->name());
  if (item->text() != kept) {
    // setText emits itemChanged again, so the flag stops this method from calling itself.
    fReloading = true;
    item->setText(kept);
    fReloading = false;
  }
}

void MIOverviewEditSheet::deleteSelection() {
  const int row = fTable->currentRow();
  if (row < 0 || row >= static_cast<int>(fEdited.size()))
    return;
  const std::string message = "Delete saved view \"" + fEdited[static_cast<size_t>(row)]->name() + "\" ?";
  // Without a confirm function the row is deleted unasked. Only the working copies lose the view
  // here, so cancelling the sheet still keeps it in the document.
  if (fConfirm && !fConfirm(message, "Delete"))
    return;
  fEdited.erase(fEdited.begin() + row);
  reloadData();
  // The rebuild drops the selection along with the old items, so the buttons and the pending
  // rename are brought up to date explicitly.
  selectionDidChange();
}

// --- the controller

MIOverviewController::MIOverviewController(MIPaletteController& controller, MIOverviewHost host)
    : MIDivirizPalette(controller), fHost(std::move(host)) {
  // A host may supply its own question. The default reads the window when it is asked, not now,
  // because the controller is built before its window and must not create one just to show an
  // alert.
  if (!fHost.confirm)
    fHost.confirm = [this](const std::string& message, const std::string& title) {
      return AskWithAlert(isWindowLoaded() ? window() : nullptr, message, title);
    };
  fHItems = MIOverviewHZoomItems();
  fVItems = MIOverviewVZoomItems();
  gSharedOverviewController = this;
}

MIOverviewController::~MIOverviewController() {
  // The pointer is cleared only if it still names this object, so a controller made later stays
  // the shared one.
  if (gSharedOverviewController == this)
    gSharedOverviewController = nullptr;
}

MIOverviewController* MIOverviewController::sharedOverviewController() { return gSharedOverviewController; }

// Null both when the host gave no callback and when the callback has no list to give; callers
// check for it.
MISavedViewList* MIOverviewController::SavedViews() const { return fHost.savedViews ? fHost.savedViews() : nullptr; }

MITopLevelContainerRep* MIOverviewController::Timeline() const { return fHost.timeline ? fHost.timeline() : nullptr; }

QWidget* MIOverviewController::buildWindow() {
  auto* window = new QWidget;
  window->setWindowTitle(QStringLiteral("Overview"));
  window->setAttribute(Qt::WA_ShowWithoutActivating);
  auto* layout = new QVBoxLayout(window);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->setSpacing(4);

  fPopupButton = new QComboBox(window);
  fPopupButton->setObjectName(QStringLiteral("savedViews"));
  // The title is item 0, and the separator, Save and Edit follow it. Saved views are later
  // inserted from position 1, between the title and the separator.
  fPopupButton->addItem(QStringLiteral("Saved Views"));
  fPopupButton->insertSeparator(1);
  fPopupButton->addItem(kSaveViewTitle);
  fPopupButton->addItem(kEditViewsTitle);
  // activated fires for the user's choices only, so the setCurrentIndex calls elsewhere in the
  // controller do not come back here as commands.
  QObject::connect(fPopupButton, &QComboBox::activated, window, [this](int index) { popUpActivated(index); });
  layout->addWidget(fPopupButton);

  fView = new MIOverview(window);
  fView->setTimelineSource([this] { return Timeline(); });
  // An index of -1 in the pair means that no preview is running in that direction.
  fView->setFutureIndexSource([this] { return std::make_pair(fFutureHZoomIndex, fFutureVZoomIndex); });
  fView->setDropRules(fHost.drops);
  fView->setModelChangedHandler([this] { refreshCachedImage(); });
  fView->setMinimumSize(220, 90);
  layout->addWidget(fView, 1);

  auto* zoomRow = new QHBoxLayout;
  fHZoomButton = new QComboBox(window);
  fHZoomButton->setObjectName(QStringLiteral("hZoom"));
  for (const MIZoomMenuItem& item : fHItems)
    fHZoomButton->addItem(QString::fromStdString(item.title), item.tag);
  fHZoomSlider = new QSlider(Qt::Horizontal, window);
  // The slider value is the zoom index itself, so the top of the range is one less than the number
  // of indexes.
  fHZoomSlider->setRange(0, static_cast<int>(kMINbHZoomIndices) - 1);
  fVZoomButton = new QComboBox(window);
  fVZoomButton->setObjectName(QStringLiteral("vZoom"));
  for (const MIZoomMenuItem& item : fVItems)
    fVZoomButton->addItem(QString::fromStdString(item.title), item.tag);
  fVZoomSlider = new QSlider(Qt::Horizontal, window);
  fVZoomSlider->setRange(0, static_cast<int>(kMINbVZoomIndices) - 1);
  fVZoomSlider->setMaximumWidth(60);
  zoomRow->addWidget(new QLabel(QStringLiteral("H"), window));
  zoomRow->addWidget(fHZoomButton);
  zoomRow->addWidget(fHZoomSlider, 1);
  zoomRow->addWidget(new QLabel(QStringLiteral("V"), window));
  zoomRow->addWidget(fVZoomButton);
  zoomRow->addWidget(fVZoomSlider);
  layout->addLayout(zoomRow);

  QObject::connect(fHZoomButton, &QComboBox::activated, window, [this] { hZoomButtonPressed(); });
  QObject::connect(fVZoomButton, &QComboBox::activated, window, [this] { vZoomButtonPressed(); });
  // Moving previews; the release applies and ends the preview.
  QObject::connect(fHZoomSlider, &QSlider::sliderMoved, window, [this](int value) { setFutureHZoomIndex(value); });
  QObject::connect(fVZoomSlider, &QSlider::sliderMoved, window, [this](int value) { setFutureVZoomIndex(value); });
  // The preview is cleared before the zoom is applied, so redraws caused by setHZoom no longer see
  // a future index. The final refresh sets the slider to the zoom the timeline really has, even if
  // it did not take the value.
  QObject::connect(fHZoomSlider, &QSlider::sliderReleased, window, [this] {
    const int index = fHZoomSlider->value();
    fFutureHZoomIndex = fFutureVZoomIndex = -1;
    if (MITopLevelContainerRep* view = Timeline())
      view->setHZoom(static_cast<uint32_t>(index));
    refreshCachedImage();
  });
  QObject::connect(fVZoomSlider, &QSlider::sliderReleased, window, [this] {
    const int index = fVZoomSlider->value();
    fFutureHZoomIndex = fFutureVZoomIndex = -1;
    if (MITopLevelContainerRep* view = Timeline())
      view->setVZoom(static_cast<uint32_t>(index));
    refreshCachedImage();
  });
  window->resize(360, 220);
  return window;
}

// Asks for the window first, because buildWindow is what sets this pointer; the other control
// getters do the same.
MIOverview* MIOverviewController::overview() {
  (void)window();
  return fView;
}
QComboBox* MIOverviewController::savedViewsPopUp() {
  (void)window();
  return fPopupButton;
}
QComboBox* MIOverviewController::hZoomPopUp() {
  (void)window();
  return fHZoomButton;
}
QComboBox* MIOverviewController::vZoomPopUp() {
  (void)window();
  return fVZoomButton;
}
QSlider* MIOverviewController::hZoomSlider() {
  (void)window();
  return fHZoomSlider;
}
QSlider* MIOverviewController::vZoomSlider() {
  (void)window();
  return fVZoomSlider;
}

// --- refreshes

void MIOverviewController::refreshCachedImage() {
  if (!isWindowLoaded())
    return;
  // Comes first so that a timeline that has just become current is watched from its first refresh
  // on.
  watchTimeline();
  updatePopupButton();
  fView->setCachedImageNeedsRefreshing();
  updateZoomTexts();
}

// Repaints over the existing miniature without marking its cached image stale, which makes it the
// cheaper call for previews and moving marks.
void MIOverviewController::setViewNeedsDisplay() {
  if (!isWindowLoaded())
    return;
  fView->update();
  updateZoomTexts();
}

void MIOverviewController::reflectScrolling() {
  if (!isWindowLoaded())
    return;
  // Scrolling away from a chosen saved view must take its name off the pop-up. The zoom is
  // untouched by scrolling, so the zoom controls are left alone.
  updatePopupButton();
  fView->update();
}

void MIOverviewController::currentDocumentChanged() {
  if (!isWindowLoaded())
    return;
  // The pop-up is refilled, not just checked, because the list of views belongs to the document.
  buildPopupButton();
  refreshCachedImage();
}

void MIOverviewController::selectionChanged() {
  if (!gLazyOverviewUpdateOnSelChanged)
    refreshCachedImage();
}

void MIOverviewController::setFutureHZoomIndex(int32_t index) {
  fFutureHZoomIndex = index;
  setViewNeedsDisplay();
}

void MIOverviewController::setFutureVZoomIndex(int32_t index) {
  fFutureVZoomIndex = index;
  setViewNeedsDisplay();
}

// Scrolling and resizing the timeline move the visible rectangle; a zoom rebuilds.
void MIOverviewController::watchTimeline() {
  MITopLevelContainerRep* view = Timeline();
  // The guarded pointer becomes null when its timeline is destroyed, so a new timeline that
  // happens to get the same address is still watched.
  if (view == nullptr || fWatchedTimeline.data() == view)
    return;
  fWatchedTimeline = view;
  QWidget* context = window();
  for (QScrollBar* bar : {view->horizontalScrollBar(), view->verticalScrollBar()}) {
    // Connections to earlier timelines stay in place when the document changes, so the handlers
    // first check that their view is still the current one.
    QObject::connect(bar, &QScrollBar::valueChanged, context, [this, view] {
      if (Timeline() == view)
        reflectScrolling();
    });
    QObject::connect(bar, &QScrollBar::rangeChanged, context, [this, view] {
      if (Timeline() == view)
        setViewNeedsDisplay();
    });
  }
  // The mark is kept on the timeline itself, so switching between documents does not add a second
  // zoom observer to the same view. The observer is not bound to this window's lifetime; it
  // therefore looks up the shared controller and does nothing when there is none.
  if (!view->property("miOverviewWatched").toBool()) {
    view->setProperty("miOverviewWatched", true);
    view->addZoomObserver([view] {
      MIOverviewController* shared = sharedOverviewController();
      if (shared != nullptr && shared->Timeline() == view)
        shared->refreshCachedImage();
    });
  }
}

void MIOverviewController::updateZoomTexts() {
  if (!isWindowLoaded())
    return;
  MITopLevelContainerRep* view = Timeline();
  const int32_t h = view != nullptr ? static_cast<int32_t>(view->hZoomIndex()) : -1;
  const int32_t v = view != nullptr ? static_cast<int32_t>(view->vZoomIndex()) : -1;
  const auto hPos = MIZoomMenuPosition(fHItems, h);
  const auto vPos = MIZoomMenuPosition(fVItems, v);
  // Without a timeline, or at a zoom that has no menu item, the pop-up gets -1 and shows no
  // choice.
  fHZoomButton->setCurrentIndex(hPos ? static_cast<int>(*hPos) : -1);
  fVZoomButton->setCurrentIndex(vPos ? static_cast<int>(*vPos) : -1);
  if (view != nullptr) {
    // A slider being dragged is left alone. Dragging to 7 with the timeline still at 3 calls
    // setFutureHZoomIndex(7), which ends up here; without this check the handle would jump back to
    // 3 during the drag.
    if (!fHZoomSlider->isSliderDown()) {
      const QSignalBlocker block(fHZoomSlider);
      fHZoomSlider->setValue(h);
    }
    if (!fVZoomSlider->isSliderDown()) {
      const QSignalBlocker block(fVZoomSlider);
      fVZoomSlider->setValue(v);
    }
  }
}

void MIOverviewController::hZoomButtonPressed() {
  // The item's tag carries the zoom index, which need not equal the item's position in the menu.
  const QVariant tag = fHZoomButton->currentData();
  if (MITopLevelContainerRep* view = Timeline(); view != nullptr && tag.isValid())
    view->setHZoom(static_cast<uint32_t>(tag.toInt()));
  // Puts the pop-up back on the timeline's real zoom if the choice could not be applied.
  updateZoomTexts();
}

void MIOverviewController::vZoomButtonPressed() {
  const QVariant tag = fVZoomButton->currentData();
  if (MITopLevelContainerRep* view = Timeline(); view != nullptr && tag.isValid())
    view->setVZoom(static_cast<uint32_t>(tag.toInt()));
  updateZoomTexts();
}

// --- the saved-views pop-up

void MIOverviewController::buildPopupButton() {
  if (!isWindowLoaded())
    return;
  // Strips the old views and keeps the title and the three fixed items. With two views the count
  // is 6, so item 1 is removed twice and 4 remain.
  while (fPopupButton->count() > 1 + kFixedItemsAfterViews)
    fPopupButton->removeItem(1);
  if (MISavedViewList* views = SavedViews()) {
    // Inserting at 1 from last to first gives the list's own order: for A, B, first B goes to 1,
    // then A pushes it to 2. Pop-up position p therefore stands for list index p - 1.
    for (auto it = views->rbegin(); it != views->rend(); ++it)
      fPopupButton->insertItem(1, QString::fromStdString((*it)->name()));
  }
  fPopupButton->setCurrentIndex(0);
}

// Returns the pop-up to its title once the timeline no longer shows the chosen view. It does not
// select a view that happens to match.
void MIOverviewController::updatePopupButton() {
  if (!isWindowLoaded())
    return;
  const int p = fPopupButton->currentIndex();
  MISavedViewList* views = SavedViews();
  MITopLevelContainerRep* view = Timeline();
  if (p <= 0 || views == nullptr || view == nullptr || p > static_cast<int>(views->size()))
    return;
  if (!MISavedViewIsShown(*(*views)[static_cast<size_t>(p - 1)], view->hZoomIndex(), view->vZoomIndex(),
                          view->visiblePixelRect()))
    fPopupButton->setCurrentIndex(0);
}

// Positions are tested before titles, so a view named like a command is still opened as a view.
// With two views, 1 and 2 are views, 3 is the separator, 4 saves and 5 edits.
void MIOverviewController::popUpActivated(int index) {
  MISavedViewList* views = SavedViews();
  const int count = views != nullptr ? static_cast<int>(views->size()) : 0;
  if (index >= 1 && index <= count) {
    savedViewSelected(index);
    return;
  }
  const QString title = fPopupButton->itemText(index);
  // A command must not stay displayed as the current choice, so the title is restored before a
  // sheet opens.
  fPopupButton->setCurrentIndex(0);
  if (title == kSaveViewTitle)
    saveView();
  else if (title == kEditViewsTitle)
    editView();
}

void MIOverviewController::savedViewSelected(int position) {
  MISavedViewList* views = SavedViews();
  MITopLevelContainerRep* view = Timeline();
  if (views == nullptr || view == nullptr || position < 1 || position > static_cast<int>(views->size()))
    return;
  const MIOverviewSavedView& saved = *(*views)[static_cast<size_t>(position - 1)];
  // The zoom tables refuse indexes outside them.
  if (view->vZoomIndex() != saved.vZoomLevel())
    view->setVZoom(saved.vZoomLevel());
  if (view->hZoomIndex() != saved.hZoomLevel())
    view->setHZoom(saved.hZoomLevel());
  view->scrollPoint(MISavedViewScrollPoint(saved));
  // Zooming and scrolling can reach updatePopupButton before the view is fully in place, which
  // resets the pop-up to its title; the position is therefore set after the scroll.
  fPopupButton->setCurrentIndex(position);
  fView->update();
  updateZoomTexts();
}

void MIOverviewController::saveView() {
  MISavedViewList* views = SavedViews();
  if (views == nullptr || Timeline() == nullptr)
    return;
  if (fNamePanel)
    fNamePanel->deleteLater();
  fNamePanel = new MIOverviewNameSheet(window());
  fNamePanel->nameField()->setText(QString::fromStdString(MINewSavedViewName(static_cast<long>(views->size()))));
  fNamePanel->nameField()->selectAll();
  QObject::connect(fNamePanel, &QDialog::finished, window(), [this](int code) { sheetDidEnd(code); });
  fNamePanel->open();
}

// Ends the name sheet for both buttons. The name is read and the panel released first, so a
// cancelled sheet or a document gone meanwhile leaves nothing open.
void MIOverviewController::sheetDidEnd(int returnCode) {
  if (!fNamePanel)
    return;
  const std::string name = fNamePanel->nameField()->text().toStdString();
  fNamePanel->hide();
  fNamePanel->deleteLater();
  fNamePanel = nullptr;
  MISavedViewList* views = SavedViews();
  MITopLevelContainerRep* view = Timeline();
  if (returnCode != QDialog::Accepted || views == nullptr || view == nullptr)
    return;
  // The zoom and visible rectangle are taken before the replace question, so they describe the
  // timeline as it was when the sheet ended.
  auto saved = MISavedViewOfWindow(name, view->hZoomIndex(), view->vZoomIndex(), view->visiblePixelRect());
  const long existing = MIFindSavedViewNamed(*views, name);
  if (existing >= 0 &&
      !fHost.confirm("A saved view \"" + name + "\" already exists. Do you want to replace it ?", "Replace"))
    return;
  MIInsertSavedView(*views, std::move(saved));
  buildPopupButton();
  // Selects the view just saved, which relies on the list keeping the newest first.
  fPopupButton->setCurrentIndex(1);
  if (fHost.documentEdited)
    fHost.documentEdited();
}

void MIOverviewController::editView() {
  MISavedViewList* views = SavedViews();
  if (views == nullptr)
    return;
  if (fEditPanel)
    fEditPanel->deleteLater();
  // The sheet gets copies, so its renames and deletions reach the document only through
  // editSheetDidEnd. It also asks its questions through the same confirm function as the
  // controller.
  fEditPanel = new MIOverviewEditSheet(window(), MICopySavedViews(*views), fHost.confirm);
  QObject::connect(fEditPanel, &QDialog::finished, window(), [this](int code) { editSheetDidEnd(code); });
  fEditPanel->open();
}

void MIOverviewController::editSheetDidEnd(int returnCode) {
  if (!fEditPanel)
    return;
  // The list is copied out before the panel is let go, so applying the edits does not depend on
  // the sheet.
  const MISavedViewList edited = fEditPanel->workingCopies();
  fEditPanel->hide();
  fEditPanel->deleteLater();
  fEditPanel = nullptr;
  MISavedViewList* views = SavedViews();
  if (returnCode == QDialog::Accepted && views != nullptr) {
    // Renames and deletions are saved with the document like a new view is.
    if (MIApplySavedViewEdits(*views, edited) && fHost.documentEdited)
      fHost.documentEdited();
    buildPopupButton();
  }
  fPopupButton->setCurrentIndex(0);
}
