/*
 * Lets the user pick files inside several document packages and hands the result to a callback
 * when the window closes. Opening the sheet scans each package into a cache, whose selected flags
 * are the lasting record of the choice; the table shows one package of it at a time. Selection
 * changes flow from the table into the flags and restart the preview, except while
 * fIgnoreNotification mutes them. On closing, the callback runs before the state is cleared, so
 * the chosen names have to be read inside it.
 */
#include "Source/MI/Dialogs/MIImportPanelController.h"

#include <QCoreApplication>
#include <QComboBox>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "Source/MI/Dialogs/MIImportPreview.h"
#include "Source/MI/Palettes/MIMovieView.h"

namespace {

// The columns of the file table, named by the entries' keys.
enum Column { kIconColumn = 0, kPathColumn = 1 };

// Trailing slashes go first so that the last component is not empty: "/a/Trip.diviriz/" gives
// "Trip". Without a slash, npos + 1 wraps to 0 and the whole string is the name. A dot at the very
// start is no extension, so ".hidden" stays whole.
QString BaseNameWithoutExtension(const std::string& path) {
  std::string name = path;
  while (name.size() > 1 && name.back() == '/')
    name.pop_back();
  name = name.substr(name.find_last_of('/') + 1);
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && dot != 0)
    name.resize(dot);
  return QString::fromStdString(name);
}

std::string InPackage(const std::string& package, const std::string& name) {
  return (!package.empty() && package.back() == '/') ? package + name : package + "/" + name;
}

// The QPointer turns null when the panel is deleted, so the next request makes a new one and
// deleting through it again does nothing.
QPointer<MIImportPanelController>& Shared() {
  static QPointer<MIImportPanelController> shared;
  return shared;
}

// The shared panel goes with the application, before the widget library is taken down.
void DeleteSharedImportPanel() { delete Shared().data(); }

}  // namespace

MIImportPanelController* MIImportPanelController::sharedImportPanelController() {
  QPointer<MIImportPanelController>& shared = Shared();
  if (shared.isNull()) {
    shared = new MIImportPanelController;
    qAddPostRoutine(DeleteSharedImportPanel);
  }
  // This wipes what the previous caller set, so options are set after fetching the panel. The
  // filter must be in place before the sheet begins, because it is applied during the scan.
  shared->setDelegate({});
  shared->setPrompt(QStringLiteral("Select the media files to import :"));
  shared->setAllowsMultipleSelection(false);
  return shared.data();
}

MIImportPanelController::MIImportPanelController() {
  setObjectName(QStringLiteral("Import"));
  setWindowTitle(QStringLiteral("Import"));

  fPromptTextField = new QLabel(this);
  fPromptTextField->setObjectName(QStringLiteral("fPromptTextField"));
  fDocumentPopupButton = new QComboBox(this);
  fDocumentPopupButton->setObjectName(QStringLiteral("fDocumentPopupButton"));
  // The activated signal comes from the user's choice, not from setCurrentIndex, so select() can
  // move the pop-up without calling itself.
  connect(fDocumentPopupButton, qOverload<int>(&QComboBox::activated), this, [this](int index) { select(index); });

  fTableModel = new QStandardItemModel(0, 2, this);
  fTableModel->setHorizontalHeaderLabels({QString(), QStringLiteral("Name")});
  fTableModel->horizontalHeaderItem(kIconColumn)->setData(QStringLiteral("icon"), Qt::UserRole);
  fTableModel->horizontalHeaderItem(kPathColumn)->setData(QStringLiteral("path"), Qt::UserRole);
  fTableView = new QTableView(this);
  fTableView->setObjectName(QStringLiteral("fTableView"));
  fTableView->setModel(fTableModel);
  fTableView->setSelectionBehavior(QAbstractItemView::SelectRows);
  fTableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  fTableView->setShowGrid(false);
  // Tab goes on to the panel's other controls: walking the cells would choose the file reached
  // and drop the others chosen.
  fTableView->setTabKeyNavigation(false);
  fTableView->verticalHeader()->hide();
  fTableView->horizontalHeader()->setSectionResizeMode(kIconColumn, QHeaderView::Fixed);
  fTableView->horizontalHeader()->resizeSection(kIconColumn, 24);
  fTableView->horizontalHeader()->setStretchLastSection(true);
  fTableView->setIconSize(QSize(16, 16));
  // setModel creates the selection model, so this connection has to come after it; another
  // setModel would bring a new selection model without the connection.
  connect(fTableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { tableViewSelectionDidChange(); });

  fMovieSuperview = new QFrame(this);
  fMovieSuperview->setObjectName(QStringLiteral("fMovieSuperview"));
  fMovieSuperview->setFrameShape(QFrame::StyledPanel);
  // A 20 pixel margin all round makes the box 226 by 178.
  fMovieSuperview->setFixedSize(kPreviewX * 2 + kPreviewWidth, kPreviewY * 2 + kPreviewHeight);

  fCancelButton = new QPushButton(QStringLiteral("Cancel"), this);
  fCancelButton->setObjectName(QStringLiteral("fCancelButton"));
  fImportButton = new QPushButton(QStringLiteral("Import"), this);
  fImportButton->setObjectName(QStringLiteral("fImportButton"));
  fImportButton->setDefault(true);
  connect(fCancelButton, &QPushButton::clicked, this, [this] { cancel(); });
  connect(fImportButton, &QPushButton::clicked, this, [this] { import(); });

  auto* middle = new QHBoxLayout;
  middle->addWidget(fTableView, 1);
  auto* previewColumn = new QVBoxLayout;
  previewColumn->addWidget(fMovieSuperview);
  previewColumn->addStretch(1);
  middle->addLayout(previewColumn);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(fCancelButton);
  buttons->addWidget(fImportButton);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(fPromptTextField);
  layout->addWidget(fDocumentPopupButton);
  layout->addLayout(middle, 1);
  layout->addLayout(buttons);
  resize(560, 340);
}

// Defined here because unique_ptr needs the complete MIImportPreview to delete it. Members are
// destroyed before the base class deletes the child widgets, so the preview stops before its view
// goes.
MIImportPanelController::~MIImportPanelController() = default;

void MIImportPanelController::setPrompt(const QString& prompt) { fPromptTextField->setText(prompt); }
QString MIImportPanelController::prompt() const { return fPromptTextField->text(); }

void MIImportPanelController::setAllowsMultipleSelection(bool allows) {
  fTableView->setSelectionMode(allows ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

bool MIImportPanelController::allowsMultipleSelection() const {
  return fTableView->selectionMode() == QAbstractItemView::ExtendedSelection;
}

void MIImportPanelController::beginSheetForDocuments(const std::vector<std::string>& documents, QWidget* window,
                                                     DidEnd didEnd) {
  fDocuments = documents;
  fDidEnd = std::move(didEnd);
  // The order matters: the table is filled from the package at the pop-up's index and from the
  // cached entries.
  buildPopupMenu();
  cacheFileInformation();
  reloadTable();
  // A sheet: modal to the document window only.
  if (window != nullptr)
    setParent(window->window(), Qt::Dialog);
  setWindowModality(window != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
  fSheetUp = true;
  open();
}

void MIImportPanelController::import() { done(1); }
void MIImportPanelController::cancel() { done(0); }

// Escape and the window's close button arrive here through QDialog's reject with code 0, so they
// count as Cancel. The flag is cleared before the end is reported, so a second call cannot report
// it again.
void MIImportPanelController::done(int code) {
  QDialog::done(code);
  if (fSheetUp) {
    fSheetUp = false;
    panelDidEnd(code);
  }
}

void MIImportPanelController::panelDidEnd(int code) {
  // The callback runs from a local, so nothing it does to fDidEnd can destroy it while it is
  // running.
  DidEnd didEnd = std::move(fDidEnd);
  fDidEnd = nullptr;
  if (didEnd)
    didEnd(this, code);
  // The packages go before the rows: removing rows can signal a selection change, and the handler
  // then finds no current entries and stops.
  fDocuments.reset();
  fFileInfo.clear();
  removePreview();
  fTableModel->removeRows(0, fTableModel->rowCount());
  fDocumentPopupButton->clear();
  // The panel outlives the window it ran on.
  setParent(nullptr, Qt::Dialog);
}

// Without packages the answer is nullopt; with packages but nothing selected it is an empty list.
// The order is that of the packages as given, not the map's sorted order.
std::optional<std::vector<std::string>> MIImportPanelController::fileNames() const {
  if (!fDocuments)
    return std::nullopt;
  std::vector<std::string> names;
  for (const std::string& package : *fDocuments) {
    const auto found = fFileInfo.find(package);
    if (found == fFileInfo.end())
      continue;
    for (const Entry& entry : found->second)
      if (entry.selected)
        names.push_back(InPackage(package, entry.path));
  }
  return names;
}

void MIImportPanelController::buildPopupMenu() {
  fDocumentPopupButton->clear();
  for (const std::string& package : *fDocuments)
    fDocumentPopupButton->addItem(BaseNameWithoutExtension(package));
  // With no packages the index stays -1, which currentEntries answers with null.
  fDocumentPopupButton->setCurrentIndex(0);
}

// Lists the top level of each package only, folders included. Switching packages later uses this
// cache, which is what keeps the selections.
void MIImportPanelController::cacheFileInformation() {
  fFileInfo.clear();
  QFileIconProvider icons;
  for (const std::string& package : *fDocuments) {
    std::vector<Entry>& entries = fFileInfo[package];
    // Names in order, hidden files too; the folder's own "." and ".." are not contents.
    const QStringList names =
        QDir(QString::fromStdString(package))
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names) {
      if (name == QLatin1String(".DS_Store"))
        continue;
      const std::string full = InPackage(package, name.toStdString());
      // The filter sees the full path, while the entry keeps the bare name that fileNames joins to
      // its package again.
      if (fDelegate && !fDelegate(full))
        continue;
      entries.push_back({name.toStdString(), icons.icon(QFileInfo(QString::fromStdString(full))), false});
    }
  }
}

// The pointer leads into fFileInfo and is good only until that map is cleared, by the next scan or
// when the panel ends.
std::vector<MIImportPanelController::Entry>* MIImportPanelController::currentEntries() {
  const int index = fDocumentPopupButton->currentIndex();
  if (!fDocuments || index < 0 || index >= static_cast<int>(fDocuments->size()))
    return nullptr;
  return &fFileInfo[(*fDocuments)[static_cast<size_t>(index)]];
}

// Row k of the table is entry k of the current package, and the selection code relies on it. The
// pop-up may already stand on the new package here, so an unmuted removal of the old rows would
// write their lost selection into the new package's flags.
void MIImportPanelController::reloadTable() {
  fIgnoreNotification = true;
  fTableModel->removeRows(0, fTableModel->rowCount());
  if (std::vector<Entry>* entries = currentEntries())
    for (const Entry& entry : *entries) {
      auto* icon = new QStandardItem(entry.icon, QString());
      auto* path = new QStandardItem(QString::fromStdString(entry.path));
      fTableModel->appendRow({icon, path});
    }
  fIgnoreNotification = false;
}

void MIImportPanelController::select(int index) {
  if (index != fDocumentPopupButton->currentIndex())
    fDocumentPopupButton->setCurrentIndex(index);
  reloadTable();
  // Muted again, since reloadTable ended its own muting. With entries 0 and 2 flagged, selecting
  // row 0 would otherwise run the handler at once and clear the flag of 2 before the loop got
  // there.
  fIgnoreNotification = true;
  fTableView->clearSelection();
  if (std::vector<Entry>* entries = currentEntries())
    for (size_t row = 0; row < entries->size(); ++row)
      if ((*entries)[row].selected)
        fTableView->selectionModel()->select(fTableModel->index(static_cast<int>(row), 0),
                                             QItemSelectionModel::Select | QItemSelectionModel::Rows);
  fIgnoreNotification = false;
  // One call with the whole selection restored stands in for the muted ones and brings the preview
  // up to date.
  tableViewSelectionDidChange();
}

void MIImportPanelController::tableViewSelectionDidChange() {
  if (fIgnoreNotification)
    return;
  std::vector<Entry>* entries = currentEntries();
  if (entries == nullptr)
    return;
  const QModelIndexList rows = fTableView->selectionModel()->selectedRows();
  // Each flag of the current package is rewritten from the table; those of the other packages stay
  // as they were.
  for (size_t row = 0; row < entries->size(); ++row)
    (*entries)[row].selected = fTableView->selectionModel()->isRowSelected(static_cast<int>(row), QModelIndex());
  // The old preview goes on every change, and a new one starts only for a single selected row;
  // with none or several the box stays empty.
  removePreview();
  if (rows.size() == 1) {
    const size_t row = static_cast<size_t>(rows.front().row());
    const std::string& package = (*fDocuments)[static_cast<size_t>(fDocumentPopupButton->currentIndex())];
    if (row < entries->size())
      startPreview(InPackage(package, (*entries)[row].path));
  }
}

void MIImportPanelController::removePreview() {
  // The preview stops (and falls silent) before its view goes.
  fPreview.reset();
  if (fMovieView != nullptr) {
    delete fMovieView;
    fMovieView = nullptr;
    fMovieSuperview->update();
  }
}

// Expects removePreview to have run, as fMovieView is simply overwritten. The view is made first
// because the preview starts delivering pictures to it from its constructor on.
void MIImportPanelController::startPreview(const std::string& fullPath) {
  fMovieView = new MIMovieView(fMovieSuperview);
  fMovieView->setObjectName(QStringLiteral("fMovieView"));
  fMovieView->setGeometry(kPreviewX, kPreviewY, kPreviewWidth, kPreviewHeight);
  // A child added to a parent already on screen stays hidden until it is shown explicitly.
  fMovieView->show();
  fPreview = std::make_unique<MIImportPreview>(fullPath, fMovieView);
}
