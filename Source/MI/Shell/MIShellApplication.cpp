#include "Source/MI/Shell/MIShellApplication.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <exception>
#include <new>

#include "Source/MI/Model/MIRunUserAction.h"
#include "Zz/ZzException.h"

uint32_t MIModifierFlags(Qt::KeyboardModifiers modifiers) {
  uint32_t flags = 0;
  if (modifiers.testFlag(Qt::ShiftModifier)) flags |= kMIShiftKeyMask;
  if (modifiers.testFlag(Qt::MetaModifier)) flags |= kMIControlKeyMask;
  if (modifiers.testFlag(Qt::AltModifier)) flags |= kMIOptionKeyMask;
  if (modifiers.testFlag(Qt::ControlModifier)) flags |= kMICommandKeyMask;
  return flags;
}

QString MICharactersIgnoringModifiers(int key, Qt::KeyboardModifiers modifiers, const QString& text) {
  switch (key) {
    case Qt::Key_Space: return QStringLiteral(" ");
    case Qt::Key_Return:
    case Qt::Key_Enter: return QStringLiteral("\r");
    case Qt::Key_Backspace:
    case Qt::Key_Delete: return QString(QChar(kMIDeleteCharacter));
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return QStringLiteral("\t");
    case Qt::Key_Escape: return QStringLiteral("\x1b");
    case Qt::Key_Up: return QString(QChar(kMIUpArrowCharacter));
    case Qt::Key_Down: return QString(QChar(kMIDownArrowCharacter));
    case Qt::Key_Left: return QString(QChar(kMILeftArrowCharacter));
    case Qt::Key_Right: return QString(QChar(kMIRightArrowCharacter));
    default: break;
  }
  if (key >= Qt::Key_F1 && key <= Qt::Key_F35) return QString(QChar(char16_t(0xF704 + (key - Qt::Key_F1))));
  if (key >= Qt::Key_A && key <= Qt::Key_Z) {
    const QChar letter{char16_t(key)};
    return QString(modifiers.testFlag(Qt::ShiftModifier) ? letter : letter.toLower());
  }
  // Digits and punctuation: Qt's key is the character the key types (Shift included).
  if (key > Qt::Key_Space && key <= Qt::Key_AsciiTilde) return QString(QChar(char16_t(key)));
  // Other keys that type something (accented letters, a compose result).
  if (!text.isEmpty() && text.at(0).isPrint()) return text;
  return {};
}

namespace {

// Fields in which typing goes to the field and never to the key commands.
bool IsTextField(const QWidget* w) {
  if (w == nullptr) return false;
  if (qobject_cast<const QLineEdit*>(w) != nullptr || qobject_cast<const QTextEdit*>(w) != nullptr ||
      qobject_cast<const QPlainTextEdit*>(w) != nullptr || qobject_cast<const QAbstractSpinBox*>(w) != nullptr)
    return true;
  const auto* combo = qobject_cast<const QComboBox*>(w);
  return combo != nullptr && combo->isEditable();
}

bool HasDefaultButton(const QWidget* window) {
  if (window == nullptr) return false;
  for (const QPushButton* button : window->findChildren<QPushButton*>())
    if (button->isDefault() && button->isVisible()) return true;
  return false;
}

bool IsArrowForMenus(const QString& characters) {
  return characters.size() == 1 &&
         (characters.at(0) == QChar(kMILeftArrowCharacter) || characters.at(0) == QChar(kMIRightArrowCharacter));
}

bool WindowProperty(const QWidget* window, const char* name) {
  return window != nullptr && window->property(name).toBool();
}

// The widget a key event is delivered to: the window system hands keys to a window (a
// QWindow), which passes them on to its focus widget.
QWidget* KeyReceiverWidget(QObject* receiver) {
  if (auto* widget = qobject_cast<QWidget*>(receiver)) return widget;
  if (auto* window = qobject_cast<QWindow*>(receiver)) {
    // A widget's native window is a private class; the top-level widget has it as handle.
    for (QWidget* topLevel : QApplication::topLevelWidgets())
      if (topLevel->windowHandle() == window) return topLevel;
  }
  return nullptr;
}

// Whether a modal window is up that the receiver's window is not part of: the modal
// window keeps the keyboard, and no shortcut of the windows below it may fire.
bool BlockedByModalWindow(QObject* receiver) {
  QWidget* modal = QApplication::activeModalWidget();
  if (modal == nullptr) return false;
  QWidget* widget = KeyReceiverWidget(receiver);
  if (widget == nullptr) return false;
  // Inside the modal window, or a window it opened (a combo box's list, a dialog of its own).
  for (const QWidget* w = widget; w != nullptr; w = w->parentWidget())
    if (w == modal) return false;
  if (modal->windowModality() == Qt::WindowModal) {
    // Only the windows the sheet sits on are blocked.
    for (const QWidget* w = modal->parentWidget(); w != nullptr; w = w->parentWidget())
      if (w->window() == widget->window()) return true;
    return false;
  }
  return true;
}

// Whether an open menu or another popup keeps a key: every key typed without Ctrl, Alt or
// Meta (those still reach the shortcuts of the items, as a menu bar's would).
bool PopupKeepsKey(const QKeyEvent& event) {
  if (QApplication::activePopupWidget() == nullptr) return false;
  const Qt::KeyboardModifiers commands = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
  return (event.modifiers() & commands) == 0;
}

} // namespace

MIShellApplication::MIShellApplication(int& argc, char** argv) : QApplication(argc, argv) {
  fKeyCommands.reserve(10);
  installEventFilter(this);
  // A menu bar takes the keyboard while its menus are walked from the keyboard; the widget
  // that had it is remembered, to get it back once they are done.
  // A window that gets the keyboard back (a dialog opened from a menu has closed) with the
  // menu bar as its focus returns it the same way.
  QObject::connect(this, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
    if (qobject_cast<QMenuBar*>(now) == nullptr) return;
    if (old != nullptr && old->window() == now->window()) {
      if (qobject_cast<QMenuBar*>(old) == nullptr && qobject_cast<QMenu*>(old) == nullptr) fFocusBeforeMenuBar = old;
    } else {
      QTimer::singleShot(0, this, &MIShellApplication::returnFocusFromMenuBar);
    }
  });
  // Quitting lasts until the event loop has ended; a later loop (a test's) starts afresh.
  QObject::connect(this, &QCoreApplication::aboutToQuit, this, [this] { fQuitting = false; });
}

MIShellApplication::~MIShellApplication() { removeEventFilter(this); }

MIShellApplication* MIShellApplication::instance() {
  return dynamic_cast<MIShellApplication*>(QCoreApplication::instance());
}

bool MIShellApplication::notify(QObject* receiver, QEvent* event) {
  // The last line of defence: handlers are meant to catch at their own boundary
  // (MIRunUserAction); an exception that still gets here must not unwind through Qt.
  try {
    return QApplication::notify(receiver, event);
  } catch (ZzException* e) {
    e->DefaultCatcher();
    delete e;
  } catch (const std::bad_alloc&) {
    ZzExceptionOutOfMemory e(__FILE__, __LINE__);
    e.DefaultCatcher();
  } catch (const std::exception& e) {
    MIReportForeignException(e.what(), __FILE__, __LINE__);
  } catch (...) {
    MIReportForeignException(nullptr, __FILE__, __LINE__);
  }
  return false;
}

void MIShellApplication::registerKeyCommand(const QString& key, uint32_t modifiers, const void* target,
                                            std::function<void(const QString&, uint32_t)> handler) {
  fKeyCommands.push_back(MIKeyCommand{key, modifiers, target, std::move(handler)});
}

void MIShellApplication::unregisterKeyCommand(const QString& key, uint32_t modifiers, const void* target) {
  std::erase_if(fKeyCommands, [&](const MIKeyCommand& c) {
    return c.target == target && c.key == key && c.modifiers == modifiers;
  });
}

void MIShellApplication::unregisterKeyCommandsForTarget(const void* target) {
  std::erase_if(fKeyCommands, [&](const MIKeyCommand& c) { return c.target == target; });
}

int MIShellApplication::matchingKeyCommand(const QString& characters, uint32_t flags) const {
  const uint32_t masked = flags & kMIKeyCommandModifierMask;
  for (size_t i = 0; i < fKeyCommands.size(); ++i) {
    const MIKeyCommand& c = fKeyCommands[i];
    if (!c.key.isEmpty() && characters.contains(c.key) && c.modifiers == masked) return int(i);
  }
  return -1;
}

bool MIShellApplication::doKeyCommand(const QString& characters, uint32_t flags) {
  const int index = matchingKeyCommand(characters, flags);
  if (index < 0) return false;
  // The handler may change the table; it runs from a copy of its entry.
  const MIKeyCommand entry = fKeyCommands[size_t(index)];
  const uint32_t masked = flags & kMIKeyCommandModifierMask;
  // For scripts that drive the application (as the menu items are logged).
  static const bool logKeyCommands = qEnvironmentVariableIsSet("STROVANE_LOG_MENUS");
  if (logKeyCommands) std::fprintf(stderr, "action key command %d begins\n", index);
  MIRunUserAction([&] {
    if (entry.handler) entry.handler(entry.key, masked);
  });
  if (logKeyCommands) std::fprintf(stderr, "action key command %d returned\n", index);
  return true;
}

bool MIShellApplication::keyCommandsTried(const QString& characters, uint32_t flags, const QWidget* keyWindow,
                                          const QWidget* focus) {
  if (characters.isEmpty()) return false;
  // Nothing typed into a modal window, nor a menu being browsed, reaches the timeline.
  if (QApplication::activeModalWidget() != nullptr || QApplication::activePopupWidget() != nullptr) return false;
  // Combinations are matched before the focus is looked at: Option-Left nudges even from a
  // text field.
  if ((flags & kMIKeyCommandModifierMask) != 0) return true;
  if (characters == QStringLiteral("\r") && HasDefaultButton(keyWindow)) return false;
  if (focus == nullptr) return true;
  return !IsTextField(focus);
}

bool MIShellApplication::keyCommandsTriedFor(QObject* receiver, const QKeyEvent& event, QString* characters,
                                             uint32_t* flags) const {
  auto* widget = qobject_cast<QWidget*>(receiver);
  if (widget == nullptr) return false;
  QWidget* window = widget->window();
  QWidget* focus = window->focusWidget();
  // A key event climbs from the focus widget to its parents, each step passing through
  // this filter again; only the first step decides.
  if (widget != (focus != nullptr ? focus : window)) return false;
  *characters = MICharactersIgnoringModifiers(event.key(), event.modifiers(), event.text());
  *flags = MIModifierFlags(event.modifiers());
  return keyCommandsTried(*characters, *flags, window, focus);
}

bool MIShellApplication::filterShortcutOverride(QObject* receiver, QKeyEvent& event) {
  if (BlockedByModalWindow(receiver)) {
    // Taken, so that no menu shortcut fires under the modal window; the blocked window
    // then gets no key press either.
    event.accept();
    return true;
  }
  if (PopupKeepsKey(event)) {
    // Taken, so that no menu shortcut of the window behind fires (the arrows' Nudge items,
    // Backspace's Delete); the key press that follows goes to the open menu, where Left
    // and Right move between the menus of the bar. The offer itself still reaches the popup:
    // a pop-up list chooses its item on Return's offer.
    event.accept();
    return false;
  }
  // The window system hands the key to a window, which passes it on to its focus widget:
  // the decision is taken there, where the focus rules can be read.
  if (qobject_cast<QWidget*>(receiver) == nullptr) return false;
  QString characters;
  uint32_t flags = 0;
  if (keyCommandsTriedFor(receiver, event, &characters, &flags) && matchingKeyCommand(characters, flags) >= 0) {
    // Claimed: no menu shortcut takes the key; the key press that follows runs the entry.
    event.accept();
    return true;
  }
  auto* widget = qobject_cast<QWidget*>(receiver);
  const QWidget* window = widget != nullptr ? widget->window() : nullptr;
  if (characters.isEmpty())
    characters = MICharactersIgnoringModifiers(event.key(), event.modifiers(), event.text());
  if (IsArrowForMenus(characters) && !WindowProperty(window, kMIIgnoreArrowKeysProperty)) {
    // No menu item takes an arrow from a window that does not want it: the window gets it.
    event.accept();
    return true;
  }
  if ((event.matches(QKeySequence::Undo) || event.matches(QKeySequence::Redo)) &&
      WindowProperty(window, kMIIgnoresUndoRedoActionsProperty)) {
    // A palette's field must not keep Undo to itself: left unclaimed, the menu's shortcut
    // runs and reaches the document.
    event.ignore();
    return true;
  }
  return false;
}

void MIShellApplication::returnFocusFromMenuBar() {
  auto* bar = qobject_cast<QMenuBar*>(focusWidget());
  // Qt's menu bar keeps the keyboard after an item was chosen from a menu reopened while the
  // bar was still being walked; the arrows and the key table then never reach the window.
  if (bar == nullptr || bar->activeAction() != nullptr || activePopupWidget() != nullptr) return;
  QWidget* before = fFocusBeforeMenuBar.data();
  if (before == nullptr || before->window() != bar->window() || !before->isVisible()) return;
  before->setFocus(Qt::MenuBarFocusReason);
}

bool MIShellApplication::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Hide && qobject_cast<QMenu*>(watched) != nullptr)
    QTimer::singleShot(0, this, &MIShellApplication::returnFocusFromMenuBar);
  if (event->type() == QEvent::ShortcutOverride) {
    // The offer climbs from the focus widget to its parents: a popup closed on the way does
    // not make the key the window's.
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (activePopupWidget() != nullptr) fKeyOfferedToPopup = key;
    else if (key != fKeyOfferedToPopup) fKeyOfferedToPopup = 0;
    return filterShortcutOverride(watched, *static_cast<QKeyEvent*>(event));
  }
  if (event->type() != QEvent::KeyPress) return QApplication::eventFilter(watched, event);
  // The press reaches the window (a QWindow) before its widgets; only widgets decide.
  if (fKeyOfferedToPopup != 0 && qobject_cast<QWidget*>(watched) != nullptr) {
    // The press of a key the popup took is not the window's: the popup has acted on it.
    const bool taken = static_cast<QKeyEvent*>(event)->key() == fKeyOfferedToPopup;
    fKeyOfferedToPopup = 0;
    if (taken && activePopupWidget() == nullptr) return false;
  }
  QString characters;
  uint32_t flags = 0;
  if (!keyCommandsTriedFor(watched, *static_cast<QKeyEvent*>(event), &characters, &flags)) return false;
  return doKeyCommand(characters, flags);
}

void MIShellApplication::sendUndoRedo(bool redo) {
  const QWidget* keyWindow = QApplication::activeWindow();
  QWidget* focus = QApplication::focusWidget();
  if (!WindowProperty(keyWindow, kMIIgnoresUndoRedoActionsProperty)) {
    if (auto* line = qobject_cast<QLineEdit*>(focus); line != nullptr && !line->isReadOnly()) {
      redo ? line->redo() : line->undo();
      return;
    }
    if (auto* text = qobject_cast<QTextEdit*>(focus); text != nullptr && !text->isReadOnly()) {
      redo ? text->redo() : text->undo();
      return;
    }
    if (auto* plain = qobject_cast<QPlainTextEdit*>(focus); plain != nullptr && !plain->isReadOnly()) {
      redo ? plain->redo() : plain->undo();
      return;
    }
  }
  const auto& hook = redo ? fRoutes.redoDocument : fRoutes.undoDocument;
  if (hook) MIRunUserAction([&] { hook(); });
}

QObject* MIShellApplication::mainViewController() {
  const QWidget* window = QApplication::activeWindow();
  if (window != nullptr) {
    if (auto* controller = window->property(kMIMainViewControllerProperty).value<QObject*>())
      fMainViewController = controller;
  } else if (!fRoutes.hasCurrentDocument || !fRoutes.hasCurrentDocument()) {
    fMainViewController.clear();
  }
  return fMainViewController.data();
}

bool MIShellApplication::terminate() {
  // An alert or another modal window keeps the application until it is answered: quitting
  // under it would close documents behind it.
  if (QApplication::activeModalWidget() != nullptr) return false;
  if (fRoutes.setShouldDisplayStartingPoint) fRoutes.setShouldDisplayStartingPoint(false);
  bool closed = true;
  if (fRoutes.closeAllDocumentsForQuit)
    closed = MIRunUserAction([&] { closed = fRoutes.closeAllDocumentsForQuit(); }) && closed;
  if (!closed) {
    if (fRoutes.setShouldDisplayStartingPoint) fRoutes.setShouldDisplayStartingPoint(true);
    return false;
  }
  fQuitting = true;
  // Not quit(): that asks every window to close once more, and a window that stands for
  // the application answers a close with a quit.
  QCoreApplication::exit(0);
  return true;
}

void MIShellApplication::registerApplicationKeyCommands(const void* target) {
  auto route = [this](std::function<void()> MIActionRoutes::*hook) {
    return [this, hook](const QString&, uint32_t) {
      if (fRoutes.*hook) (fRoutes.*hook)();
    };
  };
  // The nudge of a row always carries the row's own key and flags.
  auto nudge = [this](char16_t key, uint32_t flags) {
    return [this, key, flags](const QString&, uint32_t) {
      if (fRoutes.nudgeSelection) fRoutes.nudgeSelection(key, flags);
    };
  };
  const QString left{QChar(kMILeftArrowCharacter)};
  const QString right{QChar(kMIRightArrowCharacter)};
  registerKeyCommand(QStringLiteral(" "), 0, target, route(&MIActionRoutes::startPlaying));
  registerKeyCommand(QStringLiteral("\r"), 0, target, route(&MIActionRoutes::stopPlaying));
  registerKeyCommand(QString(QChar(kMIDeleteCharacter)), 0, target, route(&MIActionRoutes::deleteSelection));
  const uint32_t small = kMIOptionKeyMask;
  const uint32_t medium = kMIOptionKeyMask | kMIShiftKeyMask;
  const uint32_t large = kMIOptionKeyMask | kMIControlKeyMask;
  for (const uint32_t flags : {small, medium, large}) {
    registerKeyCommand(left, flags, target, nudge(kMILeftArrowCharacter, flags));
    registerKeyCommand(right, flags, target, nudge(kMIRightArrowCharacter, flags));
  }
}
