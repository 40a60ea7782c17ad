#pragma once
// Every menu item of the application, made once: each QAction carries a stable id in
// objectName() and its tag in data(), so code finds items by id or tag and never by title
// (titles change: Undo names its command, Play becomes Pause). The menus are built once too
// and shared by every window's menu bar. An item is disabled until something handles it;
// handlers run through MIRunUserAction, so their exceptions stop there.

#include <QKeySequence>
#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;
class QObject;

// Ids of the items and menus other code reaches.
namespace MIActionId {
inline constexpr char kFileMenu[] = "menu.file";
inline constexpr char kEditMenu[] = "menu.edit";
inline constexpr char kAudioMenu[] = "menu.audio";
inline constexpr char kVideoMenu[] = "menu.video";
inline constexpr char kProcessorMenu[] = "menu.processors";
inline constexpr char kVideoProcessorMenu[] = "menu.videoProcessors";
inline constexpr char kVirtualOutputMenu1[] = "menu.virtualOutputs";
inline constexpr char kVirtualOutputMenu2[] = "menu.localVirtualOutputs";
inline constexpr char kArrangeMenu[] = "menu.arrange";
inline constexpr char kViewMenu[] = "menu.view";
inline constexpr char kGridMenu[] = "menu.grid";
inline constexpr char kHelpMenu[] = "menu.help";

inline constexpr char kNewDocument[] = "file.new";
inline constexpr char kOpen[] = "file.open";
inline constexpr char kClose[] = "file.close";
inline constexpr char kSave[] = "file.save";
inline constexpr char kSaveAs[] = "file.saveAs";
inline constexpr char kSaveTo[] = "file.saveTo";
inline constexpr char kRevert[] = "file.revert";
inline constexpr char kStartingPoint[] = "file.startingPoint";
inline constexpr char kQuit[] = "file.quit";
inline constexpr char kUndo[] = "edit.undo";
inline constexpr char kRedo[] = "edit.redo";
inline constexpr char kDelete[] = "edit.delete";
inline constexpr char kDeleteContainer[] = "edit.deleteContainer";
inline constexpr char kShowInfo[] = "edit.showInfo";
inline constexpr char kPlay[] = "transport.play";
inline constexpr char kImport[] = "file.import";
// Dialogs nothing else opens yet, reachable from the Debug menu.
inline constexpr char kDebugMenu[] = "menu.debug";
inline constexpr char kDebugErrorPanel[] = "debug.errorPanel";
inline constexpr char kDebugDuplicateMany[] = "debug.duplicateMany";
inline constexpr char kDebugStacking[] = "debug.stacking";
inline constexpr char kDebugRouting[] = "debug.routing";
inline constexpr char kDebugRename[] = "debug.rename";
inline constexpr char kDebugInsertSilence[] = "debug.insertSilence";
inline constexpr char kDebugDockBar[] = "debug.dockBar";
// The destructive audio edits, render and merge: "audio.<command key>".
inline constexpr char kProcessMenu[] = "menu.audioProcess";
inline constexpr char kRenderClip[] = "audio.freezeSelection";
inline constexpr char kMerge[] = "audio.merge";
// Opens the text-clip editor: a new text clip, or the one selected text clip.
inline constexpr char kTextClip[] = "video.textClip";
} // namespace MIActionId

// The items of the Audio > Process menu: id, the command key of the dispatcher, title.
struct MIProcessingActionItem {
  const char* id;
  const char* key;
  const char* title;
};
inline constexpr MIProcessingActionItem kMIProcessingActionItems[] = {
    {"audio.gain", "gain", "Gain..."},
    {"audio.normalize", "normalize", "Normalize..."},
    {"audio.adjustDCOffset", "adjustDCOffset", "DC Adjust"},
    {"audio.invertPhase", "invertPhase", "Invert Phase"},
    {"audio.loopsmooth", "loopsmooth", "Loop Smoothing"},
    {"audio.swapChannels", "swapChannels", "Swap Channels"},
    {"audio.reverse", "reverse", "Reverse"},
    {"audio.fadeIn", "fadeIn", "Fade In"},
    {"audio.fadeOut", "fadeOut", "Fade Out"},
    {"audio.advancedFadeIn", "advancedFadeIn", "Advanced Fade In..."},
    {"audio.advancedFadeOut", "advancedFadeOut", "Advanced Fade Out..."},
    {"audio.silence", "silence", "Silence"},
    {"audio.insertSilence", "insertSilence", "Insert Silence..."},
    {"audio.resample", "resample", "Resample..."},
    {"audio.dirtyResampler", "dirtyResampler", "Simple Resample..."},
    {"audio.timeStretch", "timeStretch", "Time Stretch..."},
};
// The Window menu: one item per palette (found by the palettes through their tags), the
// viewer's sizes, and the palettes' arrangement.
namespace MIActionId {
inline constexpr char kWindowMenu[] = "menu.window";
inline constexpr char kViewerHalfSize[] = "window.viewerHalfSize";
inline constexpr char kViewerNormalSize[] = "window.viewerNormalSize";
inline constexpr char kViewerDoubleSize[] = "window.viewerDoubleSize";
inline constexpr char kViewerFullScreen[] = "window.viewerFullScreen";
inline constexpr char kHideViewer[] = "window.hideViewer";
inline constexpr char kShowPlayback[] = "window.playback";
inline constexpr char kShowOverview[] = "window.overview";
inline constexpr char kShowTime[] = "window.time";
inline constexpr char kShowInfoPalette[] = "window.info";
inline constexpr char kShowMixer[] = "window.mixer";
inline constexpr char kShowPerformanceMeter[] = "window.performanceMeter";
inline constexpr char kArrangePalettes[] = "window.arrangePalettes";
} // namespace MIActionId

// Tags other code looks items up by.
inline constexpr int kMINewDocumentTag = 11;
inline constexpr int kMIStartingPointTag = 13;
inline constexpr int kMIShowInfoTag = 14;
inline constexpr int kMIPlayTag = 32;
inline constexpr int kMIDeleteTag = 144;
inline constexpr int kMIDeleteContainerTag = 145;
// The item of the menu bar that start-up removes; it is never made.
inline constexpr int kMIRemovedAtStartUpTag = 999;

class MIActionRegistry {
 public:
  MIActionRegistry();
  ~MIActionRegistry();
  MIActionRegistry(const MIActionRegistry&) = delete;
  MIActionRegistry& operator=(const MIActionRegistry&) = delete;

  // The item or menu item (a menu's own action) of that id, or null.
  QAction* action(const QString& id) const;
  // The menu of that id, or null.
  QMenu* menu(const QString& id) const;
  // Every item, menus' own actions included, in the order they were made.
  const std::vector<QAction*>& actions() const { return fActions; }
  // The contextual Edit menu; it is in no menu bar.
  QMenu* localEditMenu() const;

  // Adds an item at the end of the named menu (the Window menu "menu.window", kEditMenu, ...)
  // from outside the registry, as a palette adds its Show/Hide item:
  //   registry.addMenuItem("menu.window", "window.mixer", "Show Mixer", 0, QKeySequence());
  //   registry.setHandler("window.mixer", [] { ... }, [] { return ...; });
  // The id must be new; the item starts disabled until setHandler. Null when the menu does
  // not exist or the id is taken.
  QAction* addMenuItem(const QString& menuId, const QString& id, const QString& title, int tag = 0,
                       const QKeySequence& shortcut = {});
  // Adds a submenu at the end of the named menu; null when the parent does not exist or the
  // id is taken.
  QMenu* addSubmenu(const QString& parentMenuId, const QString& id, const QString& title);
  // Runs before the enable checks of each validation pass (a pass reads the application's
  // state once, then each item's check reads it).
  void setValidationPrologue(std::function<void()> prologue) { fPrologue = std::move(prologue); }
  // Under STROVANE_LOG_MENUS: what logs the application's state after each key and each
  // release of a mouse button (nothing otherwise).
  void setScriptStateLog(std::function<void()> log);
  // Runs an item's work as a user action and validates the menus after it (logged for
  // scripts under STROVANE_LOG_MENUS, by the item's id). Validations asked for while the
  // work runs wait for its end: an edit announces itself several times (the document
  // edited, its times, its selection), and each pass asks every item about the whole
  // selection. A window the work runs in an event loop of its own is validated as usual.
  void runItem(const QString& id, const std::function<void()>& run);

  // Makes the item run `handler` when chosen and enables it; `enabled`, when given, decides
  // whether it stays enabled each time a menu is about to show. An empty handler disables
  // the item again.
  void setHandler(const QString& id, std::function<void()> handler, std::function<bool()> enabled = {});
  // Runs the enable checks of every handled item, or leaves them to the end of the item
  // being run (see runItem).
  void validate();
  // How many validation passes have run: a pass asked for later need not run when one ran
  // since it was asked for.
  uint64_t validationCount() const { return fValidations; }

  // Puts the application's menus in a window's menu bar.
  void fillMenuBar(QMenuBar& bar) const;

  // The item with the tag: first among the bar's own items, then in each menu of the bar, then
  // in each submenu of those; deeper menus are not searched. Null when none.
  static QAction* searchForMenuItemWithTag(const QMenuBar& bar, int tag);

 private:
  struct Handled {
    std::function<void()> handler;
    std::function<bool()> enabled;
  };

  QMenu* addMenu(QMenu* parent, const char* id, const QString& title);
  void validateNow();
  QAction* addItem(QMenu* menu, const char* id, const QString& title, int tag, const QKeySequence& shortcut);

  std::vector<std::unique_ptr<QMenu>> fTopMenus;
  std::unique_ptr<QMenu> fLocalEditMenu;
  std::vector<QAction*> fActions;
  std::map<QString, QAction*> fById;
  std::map<QString, QMenu*> fMenusById;
  std::map<QAction*, Handled> fHandled;
  std::function<void()> fPrologue;
  uint64_t fValidations = 0;
  // Items running, and the event loop level the innermost one runs at.
  int fItemsRunning = 0;
  int fItemLoopLevel = 0;
  // STROVANE_LOG_MENUS: the menus, the focus, the items run, the windows and the keys go to
  // the standard error for scripts that drive the application.
  const bool fLogMenus;
  QMetaObject::Connection fFocusLog;
  std::unique_ptr<QObject> fScriptEventLog;
};
