/*
 * Runs the panel shown while no document is open and carries a new document from the button to a
 * package on disk. newDocClicked collects a sheet and then a path, and CreateDocument builds the
 * package with steps the host supplies and tells the host once it exists. Recent documents travel
 * the other way: the host's paths fill the pop-up, and the chosen one goes back to the host to be
 * opened. The host and the preferences are borrowed, so both must be non-null and outlive the
 * starting point.
 */
#include "Source/MI/Shell/MIStartingPoint.h"

#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <filesystem>

#include "Source/MI/Shell/MIAlertBox.h"
#include "Zz/ZzUserCommandLog.h"

namespace fs = std::filesystem;

namespace {

// The recent pop-up refreshes its list each time the user opens it.
class RecentPopup : public QComboBox {
public:
  // The callback runs before the base class opens the list, so it may clear and refill the items;
  // done afterwards, the open list would change under the user.
  explicit RecentPopup(std::function<void()> willPopUp, QWidget* parent)
      : QComboBox(parent), fWillPopUp(std::move(willPopUp)) {}
  void showPopup() override {
    if (fWillPopUp)
      fWillPopUp();
    QComboBox::showPopup();
  }

private:
  std::function<void()> fWillPopUp;
};

// The position in this array is the pop-up index, which is also used to get the format code and to
// read MIVideoFormatTable(), so the three orders must agree.
const char* const kVideoFormatTitles[kMIVideoFormatCount] = {"PAL DV", "PAL DV (16:9)", "NTSC DV", "NTSC DV (16:9)",
                                                        "Small (24 fps)", "Web (30 fps)"};

}  // namespace

// ---- properties dialog

MINewDocumentPropertiesDialog::MINewDocumentPropertiesDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("fNewDocumentPropertiesView"));
  setWindowTitle(QStringLiteral("New Document Properties"));
  fFormat = new QComboBox(this);
  fFormat->setObjectName(QStringLiteral("fRenderFormatMenu"));
  for (int item = 0; item < kMIVideoFormatCount; ++item)
    fFormat->addItem(QString::fromUtf8(kVideoFormatTitles[item]), MIFormatCodeForPopupItem(item));
  fSize = new QLabel(this);
  fSize->setObjectName(QStringLiteral("fRenderImageSizeTextField"));
  fRate = new QLabel(this);
  fRate->setObjectName(QStringLiteral("fRenderFrameRateTextField"));
  // Integer fields in bounds: a tempo or a signature of 0 has no meaning.
  fTempo = new QSpinBox(this);
  fTempo->setObjectName(QStringLiteral("fTempo"));
  fTempo->setRange(1, 999);
  fTempo->setValue(120);
  fNum = new QSpinBox(this);
  fNum->setObjectName(QStringLiteral("fSignatureNum"));
  fNum->setRange(1, 99);
  fNum->setValue(4);
  fDen = new QSpinBox(this);
  fDen->setObjectName(QStringLiteral("fSignatureDen"));
  fDen->setRange(1, 64);
  fDen->setValue(4);
  fDontAsk = new QCheckBox(QStringLiteral("Don't ask again"), this);
  fDontAsk->setObjectName(QStringLiteral("fShouldNotAskAgainCheckbox"));
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(QStringLiteral("closeNewDocProperties"));
  ok->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setObjectName(QStringLiteral("cancelNewDocProperties"));
  QObject::connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // Connected after the items were added: the first addItem moves the index from -1 to 0 unheard,
  // which is why the constructor ends by filling the texts itself.
  QObject::connect(fFormat, &QComboBox::currentIndexChanged, this, [this] { formatPopupSelectedItemChanged(); });

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Video format:"), fFormat);
  form->addRow(QStringLiteral("Image size:"), fSize);
  form->addRow(QStringLiteral("Frame rate:"), fRate);
  form->addRow(QStringLiteral("Tempo:"), fTempo);
  auto* signature = new QHBoxLayout;
  signature->addWidget(fNum);
  signature->addWidget(new QLabel(QStringLiteral("/"), this));
  signature->addWidget(fDen);
  form->addRow(QStringLiteral("Signature:"), signature);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(fDontAsk);
  buttons->addStretch();
  buttons->addWidget(cancel);
  buttons->addWidget(ok);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(buttons);
  formatPopupSelectedItemChanged();
}

void MINewDocumentPropertiesDialog::formatPopupSelectedItemChanged() {
  const int item = fFormat->currentIndex();
  // A combo box without a selection reports -1, which must not reach the table as a size_t.
  if (item < 0 || item >= kMIVideoFormatCount)
    return;
  fSize->setText(QString::fromUtf8(MIVideoFormatTable()[static_cast<size_t>(item)].sizeText));
  fRate->setText(QString::fromUtf8(MIVideoFormatTable()[static_cast<size_t>(item)].rateText));
}

// The format leaves as the pop-up index, not as the format code stored in the item. The braces
// fill the sheet by position, so their order has to match MINewDocumentSheet. A dialog nobody has
// touched gives {0, 120, 4, 4, false}.
MINewDocumentSheet MINewDocumentPropertiesDialog::sheet() const {
  return {fFormat->currentIndex(), fTempo->value(), fNum->value(), fDen->value(), fDontAsk->isChecked()};
}

// ---- starting point

MIStartingPoint::MIStartingPoint(MIStartingPointHost* host, MINewDocumentPreferences* preferences, QObject* parent)
    : QObject(parent), fHost(host), fPreferences(preferences) {
  fPanel = new QWidget;
  fPanel->setObjectName(QStringLiteral("fStartingPointPanel"));
  fPanel->setWindowTitle(QStringLiteral("Strovane-AV"));
  fRecent = new RecentPopup(
      [this] {
        // The host prunes its list first, so the paths read straight afterwards no longer hold the
        // dropped files.
        fHost->updateRecentDocuments();
        updatePopupButton();
      },
      fPanel.data());
  fRecent->setObjectName(QStringLiteral("fRecentPopupButton"));
  fRecent->addItem(QString::fromStdString(fRecentTitle));
  fNewButton = new QPushButton(QStringLiteral("New Document..."), fPanel.data());
  fNewButton->setObjectName(QStringLiteral("newDocClicked"));
  auto* layout = new QVBoxLayout(fPanel.data());
  layout->addWidget(new QLabel(QStringLiteral("Create a new document or open a recent one."), fPanel.data()));
  layout->addWidget(fNewButton);
  layout->addWidget(fRecent);
  fPanel->resize(360, 140);
  QObject::connect(fNewButton, &QPushButton::clicked, this, [this] { newDocClicked(); });
  // activated comes only from the user's choice, not from setCurrentIndex, so putting the pop-up
  // back on its title does not call the handler again.
  QObject::connect(fRecent, &QComboBox::activated, this, [this](int index) { popupMenuSelectedItemChanged(index); });
  fProperties = std::make_unique<MINewDocumentPropertiesDialog>();
}

// A panel placed in a window belongs to it; one of its own is the starting point's.
MIStartingPoint::~MIStartingPoint() {
  // The QPointer turns null by itself when a window has already destroyed the panel, so it is
  // tested before the parent is read.
  if (!fPanel.isNull() && fPanel->parentWidget() == nullptr)
    delete fPanel.data();
}

void MIStartingPoint::placePanelIn(QMainWindow* window) {
  // This reparents the panel, and from here on PanelWindow() answers the main window; showing and
  // hiding then act on that whole window.
  window->setCentralWidget(fPanel.data());
  window->setWindowTitle(fPanel->windowTitle());
}

QWidget* MIStartingPoint::PanelWindow() const { return fPanel->window(); }

void MIStartingPoint::documentAdded() {
  PanelWindow()->hide();
  fHost->setPalettesShown(true);
  fHost->setRecentMenuItemEnabled(false);
}

void MIStartingPoint::documentRemoved(int count) {
  // The closing document is still counted: one means none is left.
  if (count > 1)
    return;
  fHost->setPalettesShown(false);
  // With the display switched off the panel stays hidden, but the palettes and the menu item still
  // change.
  if (fShouldDisplay)
    showPanel();
  fHost->setRecentMenuItemEnabled(true);
}

void MIStartingPoint::showPanel() {
  updatePopupButton();
  PanelWindow()->show();
  PanelWindow()->raise();
  PanelWindow()->activateWindow();
}

void MIStartingPoint::updatePopupButton() {
  const std::vector<std::string> paths = fHost->recentDocumentPaths();
  if (paths.empty()) {
    fRecent->setEnabled(false);
    fEntries.clear();
    return;
  }
  // The title takes item 0, so fEntries[k] sits at item k + 1: with three entries the pop-up has
  // four items, and index 2 is the second document.
  fRecent->clear();
  fRecent->setEnabled(true);
  fEntries = MIRecentDocumentEntries(paths);
  fRecent->addItem(QString::fromStdString(fRecentTitle));
  for (const MIRecentEntry& entry : fEntries)
    fRecent->addItem(QString::fromStdString(entry.title), QString::fromStdString(entry.path));
  fRecent->setCurrentIndex(0);
}

void MIStartingPoint::popupMenuSelectedItemChanged(int index) {
  // Index 0 is the title, not a document, so choosing it only restores the display.
  if (index <= 0 || index >= fRecent->count()) {
    fRecent->setCurrentIndex(0);
    return;
  }
  // The path travels with the item, so entries with equal titles open their own files.
  const std::string path = fRecent->itemData(index).toString().toStdString();
  // With an error code exists() does not throw; a path that cannot be examined counts as not
  // found.
  std::error_code ec;
  if (path.empty() || !fs::exists(path, ec)) {
    // The rebuild clears the items, but path is a copy of its own, so the alert below can still
    // name the file.
    fHost->updateRecentDocuments();
    updatePopupButton();
    showAlert(kMICantOpenTitle,
              "The document \"" + fs::path(path).filename().string() + "\" can't be found.");
    fRecent->setCurrentIndex(0);
    return;
  }
  if (!fHost->openDocument(path))
    showAlert(kMICantOpenTitle,
              "Sorry, this document cannot be opened because of missing audio files. Please try to reopen it and "
              "locate the missing files.");
  // The pop-up works as a menu: whether the document opened or not, it shows its title again.
  fRecent->setCurrentIndex(0);
}

bool MIStartingPoint::newDocumentItemEnabled() const { return fHost->documentCount() == 0; }

void MIStartingPoint::newDocClicked() {
  MINewDocumentSheet sheet;
  // When the preference turns the question off, the dialog is skipped and the sheet goes on as
  // constructed. Cancelling either dialog ends here, before anything on disk or on screen has
  // changed.
  if (fPreferences->askNewDocProperties() && !runPropertiesSheet(&sheet))
    return;
  std::string path;
  if (!askPackageBase(&path))
    return;
  CreateDocument(path, sheet);
}

// One dialog serves each run. The format and the checkbox are set anew here, while tempo and
// signature keep what the previous run left: a tempo of 140 typed once is there the next time.
bool MIStartingPoint::runPropertiesSheet(MINewDocumentSheet* sheet) {
  const int item = MIPopupItemForFormatCode(fPreferences->defaultRenderFormat());
  // A negative item means the preferred format has no place in the pop-up; the earlier selection
  // then stays.
  if (item >= 0)
    fProperties->formatPopup()->setCurrentIndex(item);
  // setCurrentIndex signals only a real change, so the texts are refreshed directly.
  fProperties->formatPopupSelectedItemChanged();
  fProperties->dontAskAgainCheckbox()->setChecked(false);
  const bool onPanel = PanelWindow()->isVisible();
  // setParent replaces the window flags, and Qt::Dialog keeps this a window of its own instead of
  // a child drawn inside the panel. It also hides the dialog, which Qt needs before a new modality
  // takes effect. Over a visible panel only that window is blocked; without one the whole
  // application is.
  fProperties->setParent(onPanel ? PanelWindow() : nullptr, Qt::Dialog);
  fProperties->setWindowModality(onPanel ? Qt::WindowModal : Qt::ApplicationModal);
  const bool accepted = fProperties->exec() == QDialog::Accepted;
  fProperties->hide();
  // The caller's sheet is written only on acceptance and is untouched after a cancel.
  if (accepted)
    *sheet = fProperties->sheet();
  return accepted;
}

bool MIStartingPoint::askPackageBase(std::string* path) {
  QFileDialog dialog(PanelWindow()->isVisible() ? PanelWindow() : nullptr, QStringLiteral("New Document"));
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Create"));
  // The dialog sees the name before the extension is added: it would check "Untitled" while the
  // package is "Untitled.ZOK". The replace question is therefore left to CreateDocument.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
  dialog.selectFile(QStringLiteral("Untitled"));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
    return false;
  *path = dialog.selectedFiles().first().toStdString();
  return true;
}

bool MIStartingPoint::confirmReplace(const std::string& packagePath) {
  const fs::path package(packagePath);
  QMessageBox box(QMessageBox::Warning, {}, {}, QMessageBox::NoButton,
                  PanelWindow()->isVisible() ? PanelWindow() : nullptr);
  MISetAlertTexts(box, QStringLiteral("Save"),
                  QString::fromStdString("A file named \"" + package.filename().string() + "\" already exists in " +
                                         package.parent_path().string() + ". Do you want to replace it ?"));
  QPushButton* replace = box.addButton(QStringLiteral("Replace"), QMessageBox::AcceptRole);
  box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
  // Return answers Replace. Escape or closing the box picks the button with the reject role, so
  // the comparison below gives false.
  box.setDefaultButton(replace);
  box.exec();
  return box.clickedButton() == replace;
}

void MIStartingPoint::showAlert(const std::string& title, const std::string& message) {
  QMessageBox box(QMessageBox::Warning, {}, {}, QMessageBox::Ok, PanelWindow()->isVisible() ? PanelWindow() : nullptr);
  MISetAlertTexts(box, QString::fromStdString(title), QString::fromStdString(message));
  box.exec();
}

void MIStartingPoint::CreateDocument(const std::string& chosenPath, const MINewDocumentSheet& sheet) {
  // A name typed with the extension names the same package as one typed without it, and
  // meets the same single replace question.
  const bool typedWithExtension = fs::path(chosenPath).extension() == ".ZOK";
  // The extension test minds case: "Song" and "Song.ZOK" both give "Song.ZOK", while "Song.zok"
  // becomes "Song.zok.ZOK".
  const std::string package = typedWithExtension ? chosenPath : chosenPath + ".ZOK";
  std::error_code ec;
  // symlink_status does not follow links, so a link whose target is gone still counts as something
  // to replace.
  const bool replacing = fs::exists(fs::symlink_status(package, ec));
  if (replacing && !confirmReplace(package))
    return;
  // Read before hiding, so that a failure brings back only a panel that was up.
  const bool panelWasVisible = PanelWindow()->isVisible();
  PanelWindow()->hide();
  // Set before the host is asked for its steps, so pendingPackage() answers the full path while
  // they are made and run, and during documentCreated. Both ways out clear it.
  fPendingPackage = package;
  const MINewDocumentProperties properties = MIGatherNewDocumentProperties(*fPreferences, sheet);
  MINewDocumentSteps steps = fHost->newDocumentSteps(properties);
  const std::string reason = MICreateNewDocumentPackage(package, steps);
  // An empty reason means success; other text is shown to the user as it stands.
  if (!reason.empty()) {
    fPendingPackage.clear();
    std::string message = "The document \"" + fs::path(package).filename().string() + "\" could not be created. " + reason;
    if (replacing)
      message += " The existing document was kept.";
    // The panel is still hidden here, so the alert comes up without a parent; the panel returns
    // only after it is dismissed.
    if (!steps.reportFailures)
      showAlert("New Document", message);
    if (panelWasVisible)
      PanelWindow()->show();
    return;
  }
  fHost->documentCreated(properties);
  LogUserCommandF("Creating new doc %s with format %d", package.c_str(), properties.formatCode);
  fPendingPackage.clear();
}
