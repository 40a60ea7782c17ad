#pragma once
// The application's menu items and what they do. Each item is made once in the action
// registry from one table (id, menu, title, action, shortcut); its action names what it
// does: most send a command key to the dispatcher, a few call the front timeline window,
// flip a preference or a debugging switch, build an arrangement, a processor or a container
// themselves, or open a window. Validation reads the application's state once per pass and
// decides every item by its action, setting the titles and check marks that follow the
// selection. The processor menu and both virtual-output menus are filled at run time.
//
// The menus are validated when a menu is about to show and after every command, selection
// change, document change and focus change. Main thread only.

#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Source/MI/_Commands/MICommandDispatch.h"
#include "Source/MI/_Commands/MIMenuValidation.h"

class MIActionRegistry;
class MIDivirizDocument;
class MIMainViewController;
class MIObject;
class MIPreferences;
class MITopLevelContainerRep;
class QAction;
class QMenu;
class TQUEXHost;

// The property of a QAction that holds its action ("cut:"); validation may change it.
inline constexpr char kMIMenuActionProperty[] = "miAction";

// What the menu actions reach; filled by the application, each may stay empty.
struct MIMenuActionHooks {
  std::function<MIDivirizDocument*()> currentDocument;
  // The front document's timeline window controller; null without one.
  std::function<MIMainViewController*()> mainViewController;
  // The main window is the document's timeline window (true with neither).
  std::function<bool()> documentWindowInFront;
  // The key window's controller lets the arrow keys reach the menus.
  std::function<bool()> keyWindowIgnoresArrowKeys;
  std::function<bool()> isLooping;
  std::function<void()> toggleLoop;
  // The play position one video frame later (true) or earlier.
  std::function<void(bool later)> stepPlayPosition;
  std::function<bool()> followPlaybar;
  std::function<void()> toggleFollowPlaybar;
  std::function<void()> redrawAllMainWindows;
  // The overview refreshes after a creation.
  std::function<void()> modelChanged;
  // The media files a new clip is made from (an open panel); empty when cancelled.
  std::function<std::vector<std::string>(const std::vector<std::string>& extensions)> chooseMediaFiles;
  // Windows built elsewhere; an empty hook leaves its item disabled.
  // The preferences window runs modally; the preferences are saved after it, changed or not.
  std::function<void()> showPreferences;
  std::function<void()> savePreferences;
  std::function<void()> showAboutPanel;
  std::function<void()> find;
  std::function<void()> findAgain;
  std::function<void()> exportClip;
  std::function<void()> exportRawAudio;
  std::function<void()> showDVCapture;
  std::function<void()> showAudioRecording;
  std::function<void()> audioClipInspector;
  // Saves the document (the self-contained sequence); false when it was not saved.
  std::function<bool()> saveDocument;
  // The help file opened by Help; empty: none.
  std::function<std::string()> helpFilePath;
  // The plug-in host whose sets fill the processor menu.
  std::function<TQUEXHost*()> pluginHost;
};

class MIMenuActions final : public MICommandDispatchContext {
public:
  // Makes the items in the registry's menus; they run once hooks are set.
  explicit MIMenuActions(MIActionRegistry& registry);
  ~MIMenuActions() override;
  MIMenuActions(const MIMenuActions&) = delete;
  MIMenuActions& operator=(const MIMenuActions&) = delete;

  MIMenuActionHooks& hooks() { return fHooks; }
  MIActionRegistry& registry() { return fRegistry; }

  // The item of the action (its first item when several share it), or null.
  QAction* item(const QString& action) const;
  // Runs what the item's current action does, as choosing it would.
  void perform(QAction* item);
  // Sends the command key to the dispatcher of the front window.
  bool executeCommand(const std::string& key);

  // Adds one item per effect class of each plug-in set of the host to the processor menu,
  // after the items it holds.
  void recreateProcessorMenu();
  // Puts the 32 stereo pair items then the 64 mono items before the items of both
  // virtual-output menus.
  void recreateVirtualOutputMenus();
  // Both, as start-up does once.
  void addStuffToMenus();

  // Decides every item now (what a menu about to show does).
  void validate();

  // ---- MICommandDispatchContext ----
  MIWSSelection* selection() override;
  MIDocumentPort* documentPort() override;
  long doCmd(MICommand* command) override;
  MIPoint newObjectLocation() override;
  void scrollToNewObject() override;

  // The process-wide debugging switches the debug menu flips.
  static void resetDebugSwitches();

private:
  void makeItems();
  void wireItem(QAction* item);
  bool validateItem(QAction* item);
  void readValidationContext();
  MITopLevelContainerRep* timelineView() const;
  void runCustom(const std::string& action, QAction* item);
  void selectVAO(int tag);
  void createProcessor(QAction* item);
  void createNewContainer();
  void createAudioClip();
  void makeSelfContainedAndFreeze();
  void toggleGrid(uint32_t bit);
  void toggleSnap(uint32_t bits);
  void afterCreation(MIObject* created, bool scroll);
  // For the log: "<kind> <count>, ... | selection: <none, objects or slice> ...", or "none"
  // without a document.
  std::string documentForLog();
  // Runs an item of a menu made at run time (effects, virtual outputs).
  void performRunTimeItem(QAction* item);

  MIActionRegistry& fRegistry;
  MIMenuActionHooks fHooks;
  MIMenuValidationContext fContext;
  std::map<std::string, QAction*> fByAction;
  // Run-time items, owned by their menus.
  std::vector<QAction*> fProcessorItems;
  std::vector<QAction*> fVirtualOutputItems;
};

// The four debugging switches of the Debug menu.
extern bool gDisableRulerDrawing;
extern bool gLazyOverviewUpdateOnSelChanged;
