#pragma once
// The base of every floating palette: one controller object per palette that owns its
// window (a top-level Qt::Tool widget built in code on first use), remembers the window's
// frame and visibility in the user defaults, keeps a "Show X" / "Hide X" menu item and
// registers itself with the palette registry (MIPaletteController).
//
// Writing a palette:
//
//   class MIMyPalette final : public MIDivirizPalette {
//    public:
//     explicit MIMyPalette(MIPaletteController& c) : MIDivirizPalette(c) {}
//     std::string visibleDefaultName() const override { return "My Visible"; }
//     bool factoryVisibleDefault() const override { return true; }   // default false
//     std::string nibName() const override { return "MIMyPalette"; } // frame key, objectName
//     int menuTag() const override { return 70; }                    // 0: no menu item
//     QString menuName() const override { return "Mine"; }           // "Show Mine"
//    protected:
//     QWidget* buildWindow() override;  // the window's widgets; called once, lazily
//     void windowWasLoaded() override;  // after the frame was restored (optional)
//   };
//
//   auto* mine = controller.addPalette<MIMyPalette>();  // made, registered, item found
//
// Every hook may be left to the base. `init()` (run by addPalette after construction, so
// the hooks are the subclass's) registers the factory visibility, finds the menu item by
// tag among the registry's actions, titles it "Show <menuName>" and registers the palette
// (registerSelf) as visible after launch when its visibility key says so. The window is
// made by the first call of window(); until then the palette saves nothing at quit.
// Main thread only.

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>
#include <string>

#include "Source/MI/Model/MIPaletteRegistry.h"

class QAction;
class QWidget;
class MIPaletteController;

class MIDivirizPalette : public QObject, public MIPalettePort {
  Q_OBJECT

public:
  ~MIDivirizPalette() override;

  // ---- hooks
  // The user-default key of the visibility; empty: the palette has none.
  virtual std::string visibleDefaultName() const { return {}; }
  // The factory value of that key.
  virtual bool factoryVisibleDefault() const { return false; }
  // Whether the factory value is registered at all (a palette without one reads hidden
  // until its visibility was once saved).
  virtual bool registersFactoryDefault() const { return true; }
  std::string nibName() const override { return {}; }
  virtual int menuTag() const { return 0; }
  virtual QString menuName() const { return {}; }
  virtual bool ignoresUndoRedoActions() const { return false; }
  virtual bool ignoreArrowKeys() const { return false; }
  // The application quits (before the registry saves).
  virtual void applicationWillTerminate() {}

  // ---- window
  // The window, made (and its saved frame restored) on first use.
  QWidget* window();
  bool isWindowLoaded() const { return fWindow != nullptr; }
  // Shows the window and retitles the item "Hide ..."; `activate` also gives it the keyboard.
  virtual void show(bool activate);
  void show() override { show(false); }
  // Hides a loaded window; the item reads "Show ..." in any case.
  void hide() override;
  // The menu item's action: hide when visible, else show and activate.
  void toggleShowHide();
  bool isVisible() const override;
  // Titles the item "<verb> <menuName>".
  void updateMenu(const QString& verb);
  // Whether the item is enabled: only with a current document.
  virtual bool validateMenuItem(QAction* item);
  QAction* menuItem() const { return fMenuItem.data(); }

  // ---- MIPalettePort
  void saveUserDefaults(bool visible) override;
  NSRect windowFrame() override;
  void setWindowFrame(const NSRect& frame) override;

  MIPaletteController& paletteController() const { return fController; }
  // Run once by MIPaletteController::addPalette.
  void init();

protected:
  explicit MIDivirizPalette(MIPaletteController& controller);

  // The window's content, made once; a top-level widget the palette owns.
  virtual QWidget* buildWindow() = 0;
  virtual void windowWasLoaded() {}
  // The user closed the window with its close box (it is hidden, not destroyed).
  virtual void windowWillClose();
  // Registers with the registry; by default visible after launch as the key says.
  virtual void registerSelf();
  // The visibility key read as a BOOL (false without a key or a value).
  bool visibleDefault() const;

  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  MIPaletteController& fController;
  QWidget* fWindow = nullptr;
  QPointer<QAction> fMenuItem;
  bool fInitialised = false;
  // A frame set before the window was first shown: its borders were not known yet, so it
  // is set again once they are.
  std::optional<NSRect> fPendingFrame;
  bool fShownOnce = false;
};
