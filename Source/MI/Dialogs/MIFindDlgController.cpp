/*
 * Turns the dialog's text field, case box and kind boxes into search criteria and has fFind look
 * for matches in the view given to setTLC. Every search goes through prepare, which reads the
 * controls and hands over the view again, so neither can be out of date. The Find button starts a
 * fresh search, while findAgain carries on from the last result. Both buttons close the dialog
 * whether or not something was found.
 */
#include "Source/MI/Dialogs/MIFindDlgController.h"

#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Timeline/MIObjectRep.h"
#include "Source/MI/Timeline/MITopLevelContainerRep.h"

namespace {
// Becomes null by itself if the dialog is deleted, and the next sharedFindController call then
// makes a new one.
QPointer<MIFindDlgController> gSharedFind;

// Indexed by kind tag, the same number that readCriteria passes to setKind, so the order must
// follow the tags.
constexpr const char* kKindTitles[kMIFindKindCount] = {"Audio clips",      "Video clips",           "Text clips",
                                                       "Audio processors", "Video effects and transitions",
                                                       "Containers"};
} // namespace

MIFindDlgController* MIFindDlgController::sharedFindController() {
  if (gSharedFind == nullptr) gSharedFind = new MIFindDlgController;
  return gSharedFind;
}

MIFindDlgController::MIFindDlgController() : QDialog(nullptr), fFind([this] { beep(); }) {
  setObjectName(QStringLiteral("MIFindDlg"));
  setWindowTitle(QStringLiteral("Find"));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  fFindText = new QLineEdit(this);
  fFindText->setObjectName(QStringLiteral("fFindText"));
  form->addRow(QStringLiteral("Find:"), fFindText);
  layout->addLayout(form);
  fIgnoreCaseCheckBox = new QCheckBox(QStringLiteral("Ignore case"), this);
  fIgnoreCaseCheckBox->setObjectName(QStringLiteral("fIgnoreCaseCheckBox"));
  layout->addWidget(fIgnoreCaseCheckBox);
  auto* kinds = new QGroupBox(QStringLiteral("Look for"), this);
  auto* grid = new QGridLayout(kinds);
  for (int tag = 0; tag < kMIFindKindCount; ++tag) {
    auto* box = new QCheckBox(QString::fromLatin1(kKindTitles[tag]), kinds);
    box->setObjectName(QStringLiteral("kind%1").arg(tag));
    box->setChecked(true);
    // Two boxes a row: tag 3 lands in row 1, column 1.
    grid->addWidget(box, tag / 2, tag % 2);
    fObjectTypeMatrix[static_cast<size_t>(tag)] = box;
  }
  layout->addWidget(kinds);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* selectAll = new QPushButton(QStringLiteral("Select All"), this);
  selectAll->setObjectName(QStringLiteral("selectAll"));
  // Dialog buttons are auto-default in Qt, so a focused Select All would take the Enter key;
  // switching that off leaves Enter to Find.
  selectAll->setAutoDefault(false);
  auto* find = new QPushButton(QStringLiteral("Find"), this);
  find->setObjectName(QStringLiteral("find"));
  find->setDefault(true);
  buttons->addWidget(selectAll);
  buttons->addWidget(find);
  layout->addLayout(buttons);
  connect(find, &QPushButton::clicked, this, [this] { findBoxCliqued(); });
  connect(selectAll, &QPushButton::clicked, this, [this] { selectAllMatches(); });
}

// A tag outside the table gives null, so callers must check the result.
QCheckBox* MIFindDlgController::kindCheckBox(int tag) const {
  return tag >= 0 && tag < kMIFindKindCount ? fObjectTypeMatrix[static_cast<size_t>(tag)] : nullptr;
}

void MIFindDlgController::setTLC(MITopLevelContainerRep* view) { fTLC = view; }

void MIFindDlgController::beep() {
  ++fBeeps;
  QApplication::beep();
}

void MIFindDlgController::readCriteria() {
  MIFindCriteria& criteria = fFind.criteria();
  criteria.text = fFindText->text().toStdString();
  criteria.ignoreCase = fIgnoreCaseCheckBox->isChecked();
  for (int tag = 0; tag < kMIFindKindCount; ++tag) criteria.setKind(tag, fObjectTypeMatrix[static_cast<size_t>(tag)]->isChecked());
}

// Without a view, fFind is still given null, replacing any earlier view. The callers here ignore
// the result and go on to search.
bool MIFindDlgController::prepare() {
  readCriteria();
  MITopLevelContainerRep* view = fTLC.data();
  fFind.setView(view, view != nullptr ? view->representedObject() : nullptr);
  return view != nullptr;
}

// Forgetting the last result must come first, or findAgain would continue from the previous match.
void MIFindDlgController::findBoxCliqued() {
  fFind.forgetLastResult();
  findAgain();
  close();
}

bool MIFindDlgController::findAgain() {
  prepare();
  MIRepPort* rep = fFind.findAgain();
  if (rep == nullptr) return false;
  // A match that is not an MIObjectRep still counts as found; it is just not scrolled into view.
  if (auto* objectRep = dynamic_cast<MIObjectRep*>(rep); objectRep != nullptr && fTLC != nullptr)
    fTLC->scrollRectToVisible(objectRep->getTLCFrame());
  return true;
}

void MIFindDlgController::selectAllMatches() {
  prepare();
  fFind.selectAll();
  close();
}
