#include "Source/MI/Shell/MIAlertBox.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>

namespace {

// Plain text as rich text: every character shown as typed, line breaks kept.
QString AsRichText(const QString& text) { return text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")); }

}  // namespace

void MISetAlertTexts(QMessageBox& box, const QString& messageText, const QString& informativeText) {
  const QString name = QCoreApplication::applicationName();
  box.setWindowTitle(name.isEmpty() ? QStringLiteral("Strovane-AV") : name);
  box.setTextFormat(Qt::RichText);
  box.setText(QStringLiteral("<b>") + AsRichText(messageText) + QStringLiteral("</b>"));
  // The informative label guesses its format: rich text always, so that a "<" shows as one.
  box.setInformativeText(informativeText.isEmpty() ? QString()
                                                   : QStringLiteral("<p>") + AsRichText(informativeText) +
                                                         QStringLiteral("</p>"));
}

bool MIKeyboardTakenElsewhere(const QWidget* leaving) {
  const QWidget* active = QApplication::activeWindow();
  return active != nullptr && active != leaving && active->isVisible();
}
