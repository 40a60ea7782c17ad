#pragma once
// The stacking question asked when several clips are created at once and the preference
// says to ask: one above the other (vertically) or one after the other (horizontally), or
// cancel. With its box on, the choice becomes the preference; Cancel never touches it. It
// is modal to the window it is shown over.

#include <QDialog>

#include <functional>

class QCheckBox;
class QPushButton;

class MIChooseStackingDlgController : public QDialog {
public:
  // `setPreference` stores a choice made permanent (0 vertical, 1 horizontal).
  MIChooseStackingDlgController(QWidget* parent, std::function<void(int)> setPreference);

  void horizontallyPressed();
  void verticallyPressed();
  void cancelPressed();
  // 0 vertical, 1 horizontal, 3 cancelled (also when the window was closed).
  int getChosenStackingMethod() const { return fChosenStackingMethod; }

  QCheckBox* doNotAskAgainCheckBox() const { return fDoNotAskAgainCheckBox; }
  QPushButton* verticalButton() const { return fVertical; }
  QPushButton* horizontalButton() const { return fHorizontal; }
  QPushButton* cancelButton() const { return fCancel; }

  // Shows the question over `window` and answers 0, 1 or 3.
  static int displayChooseStackingMethod(QWidget* window, std::function<void(int)> setPreference);

private:
  void choose(int method);

  QCheckBox* fDoNotAskAgainCheckBox = nullptr;
  QPushButton* fVertical = nullptr;
  QPushButton* fHorizontal = nullptr;
  QPushButton* fCancel = nullptr;
  // Closing the window leaves the answer at cancelled.
  int fChosenStackingMethod = 3;
  std::function<void(int)> fSetPreference;
};
