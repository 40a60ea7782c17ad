/*
 * Asks how new clips are to be placed and hands the answer back as a number. The static function
 * runs the dialog until a button or the window's closing ends it, then reads the answer from the
 * field the buttons wrote.
 */
#include "Source/MI/Dialogs/MIChooseStackingDlgController.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "Source/MI/Model/MIPorts.h"

MIChooseStackingDlgController::MIChooseStackingDlgController(QWidget* parent, std::function<void(int)> setPreference)
    : QDialog(parent), fSetPreference(std::move(setPreference)) {
  setWindowModality(Qt::WindowModal);
  setWindowTitle(QStringLiteral("Stacking"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("How should the new clips be placed?"), this));
  fDoNotAskAgainCheckBox = new QCheckBox(QStringLiteral("Do not ask again"), this);
  layout->addWidget(fDoNotAskAgainCheckBox);
  auto* buttons = new QHBoxLayout;
  fCancel = new QPushButton(QStringLiteral("Cancel"), this);
  fVertical = new QPushButton(QStringLiteral("Vertically"), this);
  fHorizontal = new QPushButton(QStringLiteral("Horizontally"), this);
  // Return picks the horizontal placing.
  fHorizontal->setDefault(true);
  buttons->addWidget(fCancel);
  buttons->addStretch();
  buttons->addWidget(fVertical);
  buttons->addWidget(fHorizontal);
  layout->addLayout(buttons);
  connect(fVertical, &QPushButton::clicked, this, [this] { verticallyPressed(); });
  connect(fHorizontal, &QPushButton::clicked, this, [this] { horizontallyPressed(); });
  connect(fCancel, &QPushButton::clicked, this, [this] { cancelPressed(); });
}

// Both placing buttons end here. The preference is stored only with the box checked and a callback
// given; with an empty callback the choice counts for this one time.
void MIChooseStackingDlgController::choose(int method) {
  if (fDoNotAskAgainCheckBox->isChecked() && fSetPreference)
    fSetPreference(method);
  fChosenStackingMethod = method;
  accept();
}

void MIChooseStackingDlgController::horizontallyPressed() { choose(kMIStackingHorizontal); }

void MIChooseStackingDlgController::verticallyPressed() { choose(kMIStackingVertical); }

void MIChooseStackingDlgController::cancelPressed() {
  fChosenStackingMethod = kMIStackingCancelled;
  reject();
}

// The result of exec is not needed, since the answer is in the dialog's field: Vertically gives 0,
// Horizontally 1, and closing the window runs no button handler and leaves the initial 3.
int MIChooseStackingDlgController::displayChooseStackingMethod(QWidget* window, std::function<void(int)> setPreference) {
  MIChooseStackingDlgController dialog(window, std::move(setPreference));
  dialog.exec();
  return dialog.getChosenStackingMethod();
}
