#pragma once
// The application object. On top of Qt's own dispatch it keeps the table of key commands,
// single keys and key-plus-modifier combinations that reach the application before any menu
// shortcut or widget; it routes Undo and Redo to the current document unless a text field
// of an ordinary window wants them; it keeps the arrow keys away from menu shortcuts where
// the front window does not want them there; it knows the front timeline window's
// controller; and it is the last place an exception is caught before it would reach Qt.
//
// Key commands are matched in an application-wide event filter on ShortcutOverride, the
// only hook Qt offers before menu shortcuts, and run on the key press that follows. No key
// command runs while a modal window or a popup menu is up.

#include <QApplication>
#include <QPointer>
#include <QString>

#include <cstdint>

#include "Source/MI/Model/MIModifierFlags.h"
#include <functional>
#include <vector>

class QKeyEvent;
class QWidget;

// Modifier flags of key commands. Ctrl is Command, Alt is Option, Meta is Control; Help has
// no key. Caps Lock, the keypad and the function-key flag never take part in matching.
inline constexpr uint32_t kMIKeyCommandModifierMask = 0x5E0000;

// Characters of the keys that type none.
inline constexpr char16_t kMIUpArrowCharacter = 0xF700;
inline constexpr char16_t kMIDownArrowCharacter = 0xF701;
inline constexpr char16_t kMILeftArrowCharacter = 0xF702;
inline constexpr char16_t kMIRightArrowCharacter = 0xF703;
// Backspace and Delete both send the delete character.
inline constexpr char16_t kMIDeleteCharacter = 0x7F;

// A key event's modifiers as key-command flags (all of them, unmasked).
uint32_t MIModifierFlags(Qt::KeyboardModifiers modifiers);
// The characters of a key ignoring every modifier but Shift: one character for the keys the
// table can name, empty for keys that give none (a bare modifier).
QString MICharactersIgnoringModifiers(int key, Qt::KeyboardModifiers modifiers, const QString& text);

// What the key commands and the routed actions reach. Each hook is filled by the part of the
// application that does the work (the transport, the timeline, the document controller, the
// starting point); an empty hook does nothing.
struct MIActionRoutes {
  // Play or pause; stop.
  std::function<void()> startPlaying;
  std::function<void()> stopPlaying;
  // The timeline's delete: action.
  std::function<void()> deleteSelection;
  // Moves the front timeline's selection; key is the arrow character, flags the row's.
  std::function<void(uint32_t key, uint32_t flags)> nudgeSelection;
  // The current document's own undo and redo; false when there is no current document.
  std::function<bool()> undoDocument;
  std::function<bool()> redoDocument;
  // Whether a document is open; the main view controller's cache is emptied when none is.
  std::function<bool()> hasCurrentDocument;
  // Asks every open document whether it may close (it may save, or the user may cancel);
  // false when quitting was cancelled.
  std::function<bool()> closeAllDocumentsForQuit;
  // Whether closing the last document brings the starting-point window up.
  std::function<void(bool)> setShouldDisplayStartingPoint;
};

// One entry of the key-command table.
struct MIKeyCommand {
  QString key;
  uint32_t modifiers = 0;
  // Whoever registered the entry, to remove its entries by; never dereferenced.
  const void* target = nullptr;
  std::function<void(const QString& key, uint32_t modifiers)> handler;
};

// Window properties read by the routing (set on a top-level widget by its controller):
// a palette answers Undo and Redo with the document's, not with its own fields'...
inline constexpr char kMIIgnoresUndoRedoActionsProperty[] = "ignoresUndoRedoActions";
// ...a timeline window and the palettes that move the selection let menu shortcuts on the
// arrow keys take them...
inline constexpr char kMIIgnoreArrowKeysProperty[] = "ignoreArrowKeys";
// ...and a timeline window names its controller (a QObject) here.
inline constexpr char kMIMainViewControllerProperty[] = "mainViewController";

class MIShellApplication : public QApplication {
 public:
  MIShellApplication(int& argc, char** argv);
  ~MIShellApplication() override;

  // The running application object, or null when the application is a plain QApplication.
  static MIShellApplication* instance();

  // Delivers like QApplication, catching any exception a receiver let through.
  bool notify(QObject* receiver, QEvent* event) override;

  MIActionRoutes& routes() { return fRoutes; }

  // Appends an entry; several entries may share a key and flags, the earliest runs.
  void registerKeyCommand(const QString& key, uint32_t modifiers, const void* target,
                          std::function<void(const QString&, uint32_t)> handler);
  // Removes every entry of the target with that key and flags.
  void unregisterKeyCommand(const QString& key, uint32_t modifiers, const void* target);
  void unregisterKeyCommandsForTarget(const void* target);
  const std::vector<MIKeyCommand>& keyCommands() const { return fKeyCommands; }

  // Runs the first entry whose key occurs in the characters and whose flags equal the
  // event's flags masked with kMIKeyCommandModifierMask; true when one ran.
  bool doKeyCommand(const QString& characters, uint32_t flags);

  // Whether a key typed with this focus goes to the key-command table before its widget.
  // `keyWindow` is the window that has the keyboard, `focus` its focus widget or null.
  static bool keyCommandsTried(const QString& characters, uint32_t flags, const QWidget* keyWindow,
                               const QWidget* focus);

  // The Edit menu's Undo and Redo: a text field of an ordinary window undoes its own
  // typing; from anywhere else, palettes included, the current document undoes.
  void sendUndo() { sendUndoRedo(false); }
  void sendRedo() { sendUndoRedo(true); }

  // The front timeline window's controller, or null.
  QObject* mainViewController();
  void resetMainViewController() { fMainViewController.clear(); }

  // Quitting: the starting point stays away while documents close and comes back when the
  // user cancels. True when the application is quitting: its event loop then ends with 0.
  bool terminate();
  bool isQuitting() const { return fQuitting; }

  // The keys registered at start-up, in this order: space (play or pause), return (stop),
  // delete, then the six nudges of the timeline selection.
  void registerApplicationKeyCommands(const void* target);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The entry a key event runs (as characters and flags), or -1.
  int matchingKeyCommand(const QString& characters, uint32_t flags) const;
  bool keyCommandsTriedFor(QObject* receiver, const QKeyEvent& event, QString* characters,
                           uint32_t* flags) const;
  bool filterShortcutOverride(QObject* receiver, QKeyEvent& event);
  void sendUndoRedo(bool redo);
  // Once a menu has closed: a menu bar left holding the keyboard with nothing highlighted
  // gives it back to the widget that had it before the menus were opened from the keyboard.
  void returnFocusFromMenuBar();

  std::vector<MIKeyCommand> fKeyCommands;
  // The key last offered to an open popup (its ShortcutOverride), 0 for none: a popup that
  // closes on that key (a combo box's list on Return) leaves its press to the window below,
  // where it must not run the key table.
  int fKeyOfferedToPopup = 0;
  QPointer<QWidget> fFocusBeforeMenuBar;
  MIActionRoutes fRoutes;
  QPointer<QObject> fMainViewController;
  bool fQuitting = false;
};
