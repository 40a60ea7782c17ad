#pragma once
// The layout every alert of the application shares: its message text (the question or the
// fact, shown bold) as the box's main text, its informative text (what follows from it)
// below, and the application's name as the window title, which a window manager may cut.

#include <QString>

class QMessageBox;
class QWidget;

void MISetAlertTexts(QMessageBox& box, const QString& messageText, const QString& informativeText = {});

// Whether a window shown other than `leaving` has the keyboard. A window just hidden may still
// count as active until the window system says otherwise: it counts as none.
bool MIKeyboardTakenElsewhere(const QWidget* leaving);
