#include "App/MIQtDialogPresenter.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include "Source/MI/Shell/MIAlertBox.h"

namespace {

QString FromUtf8(const std::string& text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

}  // namespace

ZzAlertAnswer MIQtDialogPresenter::RunAlert(const std::string& title, const std::string& message,
                                            const std::string& defaultButton,
                                            const std::string& alternateButton,
                                            const std::string& otherButton) {
  if (QApplication::instance() == nullptr)
    return ZzAlertAnswer::kFailed;

  QWidget* over = QApplication::activeWindow();
  QMessageBox box(over);
  box.setIcon(QMessageBox::Warning);
  // The caller's title is the alert's message text; its message the informative text. An
  // alert without a title shows its message as the message text.
  if (title.empty())
    MISetAlertTexts(box, FromUtf8(message));
  else
    MISetAlertTexts(box, FromUtf8(title), FromUtf8(message));

  // The default button reads "OK" when the caller names none; the others exist only when named.
  QPushButton* defaultChoice =
      box.addButton(defaultButton.empty() ? QStringLiteral("OK") : FromUtf8(defaultButton), QMessageBox::AcceptRole);
  QPushButton* alternateChoice =
      alternateButton.empty() ? nullptr : box.addButton(FromUtf8(alternateButton), QMessageBox::RejectRole);
  QPushButton* otherChoice =
      otherButton.empty() ? nullptr : box.addButton(FromUtf8(otherButton), QMessageBox::ActionRole);
  box.setDefaultButton(defaultChoice);
  // Escape and the window manager's close answer the way out: the button titled "Cancel"
  // wherever it stands (a question such as "Discard all takes ?" puts it first, its
  // alternate being the destructive answer), else the alternate button; an alert with only
  // a default button has nothing else to answer.
  QPushButton* wayOut = alternateChoice != nullptr ? alternateChoice : defaultChoice;
  for (QPushButton* choice : {defaultChoice, alternateChoice, otherChoice})
    if (choice != nullptr && choice->text() == QStringLiteral("Cancel")) wayOut = choice;
  box.setEscapeButton(wayOut);
  box.exec();
  box.hide();
  // The keyboard goes back to the window the alert was shown over, unless another window
  // took it meanwhile (a window the answer opened).
  if (over != nullptr && over->isVisible() && QApplication::activeModalWidget() == nullptr &&
      !MIKeyboardTakenElsewhere(&box))
    over->activateWindow();

  const QAbstractButton* clicked = box.clickedButton();
  if (clicked == nullptr) clicked = wayOut;
  if (clicked == defaultChoice)
    return ZzAlertAnswer::kDefault;
  if (alternateChoice != nullptr && clicked == alternateChoice)
    return ZzAlertAnswer::kAlternate;
  return ZzAlertAnswer::kOther;
}

bool MIQtDialogPresenter::RunOpenPanel(const std::string& title, const std::string& startFolder,
                                       std::string* path) {
  if (QApplication::instance() == nullptr || path == nullptr)
    return false;
  const QString chosen = QFileDialog::getOpenFileName(QApplication::activeWindow(),
                                                      title.empty() ? QStringLiteral("Open") : FromUtf8(title),
                                                      FromUtf8(startFolder));
  if (chosen.isEmpty())
    return false;
  *path = chosen.toStdString();
  return true;
}
