/*
 * Turns a flat table of rows into menu items and routes their clicks and their validation by an
 * action string stored on each QAction. The constructor makes the items; the registry's validation
 * prologue then takes a snapshot of document, selection and preferences into fContext, against
 * which the items are judged. A click goes to perform, which sends edits on as command keys and
 * leaves the other actions to runCustom. What belongs to the current document is reached through
 * fHooks, whose functions may be empty and are tested before use. Processor and virtual output
 * items are made at run time, outside the table, and are enabled as two groups by the prologue.
 */
#include "Source/MI/Shell/MIMenuActions.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

#include "Source/MI/Model/MIFileTypeLists.h"
#include "Source/MI/Model/MIImportRules.h"
#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Model/MIPreferences.h"
#include "Source/MI/Model/MISelectionLog.h"
#include "Source/MI/Model/MIWSSelection.h"
#include "Source/MI/Model/MIWindowRules.h"
#include "Source/MI/Shell/MIActionRegistry.h"
#include "Source/MI/Shell/MIAlertBox.h"
#include "Source/MI/Shell/MIDivirizDocument.h"
#include "Source/MI/Shell/MIDocumentAlerts.h"
#include "Source/MI/Timeline/MIMainViewController.h"
#include "Source/MI/Model/MIRedrawDeferral.h"
#include "Source/MI/Timeline/MIObjectRep.h"
#include "Source/MI/Timeline/MIRuler.h"
#include "Source/MI/Timeline/MITopLevelContainerRep.h"
#include "Source/MI/_Commands/MIArrangement.h"
#include "Source/MI/_Commands/MICreateFromFileCommands.h"
#include "Source/MI/_Commands/MIGroupingCommands.h"
#include "Source/MI/_Commands/MIMixerCommands.h"
#include "Source/MI/Model/MIRunUserAction.h"
#include "Source/QUEX/TQUEXHost.h"
#include "Source/QUEX/VQUEXPluginClass.h"
#include "Source/QUEX/VQUEXPluginSet.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostMediaEngine.h"
#include "Source/Vost/_ME/MEDocPlayer.h"
#include "Source/Vost/_ME/MEWSObjAudioPlayer.h"
#include "Zz/MIProgressBarDlgManager.h"
#include "Zz/ZzException.h"
#include "Zz/ZzUserCommandLog.h"

// Debug switches with external linkage, so drawing code in other translation units can read them.
// runCustom sets them from the Debug menu and resetDebugSwitches puts both back to false.
bool gDisableRulerDrawing = false;
bool gLazyOverviewUpdateOnSelChanged = false;

namespace {

// The actions that name an edit by its command key.
struct KeyAction {
  // The text stored on the item, with its trailing colon; it is compared whole.
  const char* action;
  // What executeCommand is given.
  const char* key;
};

// The key is not always the action without its colon: "changeGain:" sends "gain", "renderClip:"
// sends "freezeSelection" and "allOn:" sends "all on", with a space. Two actions may share a key,
// as "paste:" and "tmppaste:" do. perform looks here before it calls runCustom, so a branch added
// there for an action of this table would not be reached.
constexpr KeyAction kKeyActions[] = {
    {"delete:", "del"},
    {"deleteContainer:", "deleteContainer"},
    {"rename:", "rename"},
    {"delQuorv:", "delQuorv"},
    {"cut:", "cut"},
    {"copy:", "copy"},
    {"paste:", "paste"},
    {"tmppaste:", "paste"},
    {"duplicate:", "duplicate"},
    {"duplicateMany:", "duplicateMany"},
    {"trim:", "trim"},
    {"crop:", "crop"},
    {"changeVirtualAudioOutput:", "changeVirtualAudioOutput"},
    {"dirtyResampler:", "dirtyResampler"},
    {"resample:", "resample"},
    {"reverse:", "reverse"},
    {"silence:", "silence"},
    {"normalize:", "normalize"},
    {"changeGain:", "gain"},
    {"timeStretch:", "timeStretch"},
    {"split:", "split"},
    {"swapChannels:", "swapChannels"},
    {"adjustDCOffset:", "adjustDCOffset"},
    {"invertPhase:", "invertPhase"},
    {"loopsmooth:", "loopsmooth"},
    {"insertSilence:", "insertSilence"},
    {"merge:", "merge"},
    {"clear:", "clear"},
    {"createVideoClip:", "createClipFromSelection"},
    {"createTextClip:", "createTextClip"},
    {"advancedFadeIn:", "advancedFadeIn"},
    {"advancedFadeOut:", "advancedFadeOut"},
    {"fadeIn:", "fadeIn"},
    {"fadeOut:", "fadeOut"},
    {"createVideoEffect:", "createVideoProc"},
    {"shrinkToFit:", "shrinkToFit"},
    {"collapse:", "collapse"},
    {"expand:", "expand"},
    {"lock:", "lock"},
    {"unlock:", "unlock"},
    {"pictFromMovieView:", "pictFromFrame"},
    {"allOn:", "all on"},
    {"solo:", "solo"},
    {"djSwitch:", "djSwitch"},
    {"configureTransition:", "configureTransition"},
    {"renderClip:", "freezeSelection"},
    {"unfreezeSelection:", "unfreezeSelection"},
};

// Searches the table from the top and compares the characters, not the pointers. Null means that
// the action is no keyed edit, which sends perform on to runCustom. The answer points at a string
// literal, so it stays valid for the whole run.
const char* KeyOfAction(const std::string& action) {
  for (const KeyAction& row : kKeyActions)
    if (action == row.action)
      return row.key;
  return nullptr;
}

// One item of the menus.
struct ItemRow {
  // The registry id. When the registry already has an item under it, makeItems gives that item
  // this row's action instead of adding a second one.
  const char* id;
  // The registry's id of the menu, not the title the user sees.
  const char* menu;
  const char* title;
  // Decides what a click does. It is copied to the item's kMIMenuActionProperty, where
  // validateItem may later put another action in its place.
  const char* action;
  // Null when the row has none; an item taken over from the registry then keeps the shortcut it
  // had.
  const char* shortcut = nullptr;  // portable text ("Ctrl+X")
};

// In menu order. Items of the Play, New, Open, Save, Undo and Debug dialogs are made by the
// registry itself; Delete and Delete Container are the registry's items given actions here.
constexpr ItemRow kItems[] = {
    // File
    {"file.createAudioClip", MIActionId::kFileMenu, "Add Media Files...", "createAudioClip:", "Ctrl+Shift+I"},
    {"file.makeSelfContained", MIActionId::kFileMenu, "Make Project Self-Contained", "makeDocumentSelfContained:"},
    {"file.exportClip", MIActionId::kFileMenu, "Export Clip...", "exportClip:", "Ctrl+E"},
    {"file.exportRawAudio", MIActionId::kFileMenu, "Export Raw Audio...", "exportRawAudio:"},
    {"file.audioRecording", MIActionId::kFileMenu, "Audio Recording...", "showAudioRecording:"},
    {"file.dvCapture", MIActionId::kFileMenu, "DV Capture...", "showDVCapture:"},
    // Edit
    {"edit.cut", MIActionId::kEditMenu, "Cut", "cut:", "Ctrl+X"},
    {"edit.copy", MIActionId::kEditMenu, "Copy", "copy:", "Ctrl+C"},
    {"edit.paste", MIActionId::kEditMenu, "Paste", "paste:", "Ctrl+V"},
    {"edit.clear", MIActionId::kEditMenu, "Clear", "clear:"},
    {"edit.selectAll", MIActionId::kEditMenu, "Select All", "selectAll:", "Ctrl+A"},
    {"edit.duplicate", MIActionId::kEditMenu, "Duplicate", "duplicate:", "Ctrl+D"},
    {"edit.duplicateMany", MIActionId::kEditMenu, "Duplicate Many...", "duplicateMany:", "Ctrl+Shift+D"},
    {"edit.rename", MIActionId::kEditMenu, "Rename", "rename:", "Ctrl+R"},
    {"edit.split", MIActionId::kEditMenu, "Split", "split:", "Ctrl+T"},
    {"edit.trim", MIActionId::kEditMenu, "Trim", "trim:"},
    {"edit.crop", MIActionId::kEditMenu, "Crop", "crop:"},
    {"edit.mute", MIActionId::kEditMenu, "Mute", "mute:", "Ctrl+M"},
    {"edit.solo", MIActionId::kEditMenu, "Solo", "solo:", "Ctrl+Shift+M"},
    {"edit.allOn", MIActionId::kEditMenu, "All On", "allOn:"},
    {"edit.lock", MIActionId::kEditMenu, "Lock", "lock:", "Ctrl+L"},
    {"edit.unlock", MIActionId::kEditMenu, "Unlock", "unlock:", "Ctrl+Shift+L"},
    {"edit.renderClip", MIActionId::kEditMenu, "Render Clip", "renderClip:"},
    {"edit.freezeSelection", MIActionId::kEditMenu, "Freeze Selection", "freezeSelection:"},
    {"edit.unfreezeSelection", MIActionId::kEditMenu, "Unfreeze Selection", "unfreezeSelection:"},
    {"edit.silencePair", MIActionId::kEditMenu, "Insert Silence\u2026", "insertSilence:"},
    {"edit.setLocators", MIActionId::kEditMenu, "Set Locators from Selection", "setLocatorsFromSelection:"},
    {"edit.find", MIActionId::kEditMenu, "Find...", "find:", "Ctrl+F"},
    {"edit.findAgain", MIActionId::kEditMenu, "Find Again", "findAgain:", "Ctrl+G"},
    {"edit.viewControls", MIActionId::kEditMenu, "Show Controls", "viewControls:"},
    {"edit.preferences", MIActionId::kEditMenu, "Preferences...", "showPreferences:", "Ctrl+,"},
    // Audio
    {"audio.toggleLoop", MIActionId::kAudioMenu, "Loop", "toggleLoop:"},
    // The arrows alone move the selection (Arrange): with Ctrl they move the play position.
    {"audio.stepBack", MIActionId::kAudioMenu, "Back One Frame", "nudgeLeft:", "Ctrl+Left"},
    {"audio.stepForward", MIActionId::kAudioMenu, "Forward One Frame", "nudgeRight:", "Ctrl+Right"},
    {"audio.changeVAO", MIActionId::kAudioMenu, "Change Internal Audio Routing...", "changeVirtualAudioOutput:"},
    {"audio.reverse", MIActionId::kAudioMenu, "Reverse", "reverse:"},
    {"audio.normalize", MIActionId::kAudioMenu, "Normalize...", "normalize:"},
    {"audio.gain", MIActionId::kAudioMenu, "Gain...", "changeGain:"},
    {"audio.fadeIn", MIActionId::kAudioMenu, "Fade In", "fadeIn:"},
    {"audio.fadeOut", MIActionId::kAudioMenu, "Fade Out", "fadeOut:"},
    {"audio.advancedFadeIn", MIActionId::kAudioMenu, "Advanced Fade In...", "advancedFadeIn:"},
    {"audio.advancedFadeOut", MIActionId::kAudioMenu, "Advanced Fade Out...", "advancedFadeOut:"},
    {"audio.swapChannels", MIActionId::kAudioMenu, "Swap Channels", "swapChannels:"},
    {"audio.adjustDCOffset", MIActionId::kAudioMenu, "Adjust DC Offset", "adjustDCOffset:"},
    {"audio.invertPhase", MIActionId::kAudioMenu, "Invert Phase", "invertPhase:"},
    {"audio.loopsmooth", MIActionId::kAudioMenu, "Loop Smooth", "loopsmooth:"},
    {"audio.resample", MIActionId::kAudioMenu, "Resample...", "resample:"},
    {"audio.dirtyResampler", MIActionId::kAudioMenu, "dirtyResampler", "dirtyResampler:"},
    {"audio.timeStretch", MIActionId::kAudioMenu, "Time Stretch...", "timeStretch:"},
    {"audio.merge", MIActionId::kAudioMenu, "Merge", "merge:"},
    {"audio.freezeSelection", MIActionId::kAudioMenu, "Render Clip", "renderClip:"},
    {"audio.djSwitch", MIActionId::kAudioMenu, "djSwitch", "djSwitch:"},
    {"audio.clipInspector", MIActionId::kAudioMenu, "Audio Clip Inspector", "audioClipInspector:"},
    // Video
    {"video.creationPair", MIActionId::kVideoMenu, "Create Clip from Selection", "createVideoClip:"},
    {"video.createVideoEffect", MIActionId::kVideoMenu, "Create Video Effect", "createVideoEffect:"},
    {"video.configureTransition", MIActionId::kVideoMenu, "Video Transitions...", "configureTransition:"},
    // Arrange
    {"arrange.newContainer", MIActionId::kArrangeMenu, "New Container", "createNewContainer:", "Ctrl+Shift+G"},
    {"arrange.collapse", MIActionId::kArrangeMenu, "Collapse", "collapse:"},
    {"arrange.expand", MIActionId::kArrangeMenu, "Expand", "expand:"},
    {"arrange.shrinkToFit", MIActionId::kArrangeMenu, "Shrink to Fit", "shrinkToFit:"},
    {"arrange.chain", MIActionId::kArrangeMenu, "Chain", "chain:"},
    {"arrange.stack", MIActionId::kArrangeMenu, "Stack", "stack:"},
    {"arrange.alignLeft", MIActionId::kArrangeMenu, "Align Left", "alignLeft:"},
    {"arrange.alignRight", MIActionId::kArrangeMenu, "Align Right", "alignRight:"},
    {"arrange.nudgeLeft", MIActionId::kArrangeMenu, "Nudge Left", "nudgeSelectionLeft:", "Left"},
    {"arrange.nudgeRight", MIActionId::kArrangeMenu, "Nudge Right", "nudgeSelectionRight:", "Right"},
    // View
    {"view.hZoomIn", MIActionId::kViewMenu, "Zoom In", "hZoomIn:", "Ctrl+="},
    {"view.hZoomOut", MIActionId::kViewMenu, "Zoom Out", "hZoomOut:", "Ctrl+-"},
    {"view.vZoomIn", MIActionId::kViewMenu, "Taller Tracks", "vZoomIn:", "Ctrl+Shift+="},
    {"view.vZoomOut", MIActionId::kViewMenu, "Shorter Tracks", "vZoomOut:", "Ctrl+Shift+-"},
    {"view.followPlaybar", MIActionId::kViewMenu, "Follow Playbar", "followPlaybar:"},
    {"view.snapToGeneralGrid", MIActionId::kViewMenu, "Snap to Grid", "snapToGeneralGrid:"},
    {"view.snapToObjectsGrid", MIActionId::kViewMenu, "Snap to Objects", "snapToObjectsGrid:"},
    {"grid.generalVertical", MIActionId::kGridMenu, "Show Vertical Lines", "showGeneralGridVerticalLines:"},
    {"grid.generalHorizontal", MIActionId::kGridMenu, "Show Horizontal Lines", "showGeneralGridHorizontalLines:"},
    {"grid.objectVertical", MIActionId::kGridMenu, "Show Vertical Lines", "showObjectGridVerticalLines:"},
    {"grid.objectHorizontal", MIActionId::kGridMenu, "Show Horizontal Lines", "showObjectGridHorizontalLines:"},
    // Help
    {"help.about", MIActionId::kHelpMenu, "About Strovane-AV", "showAboutPanel:"},
    {"help.help", MIActionId::kHelpMenu, "Strovane-AV Help", "showHelp:", "F1"},
    // Debug
    {"debug.cursorRects", MIActionId::kDebugMenu, "Disable Cursor Rects Update", "toggleCursorRectsUpdate:"},
    {"debug.titles", MIActionId::kDebugMenu, "Disable Object Titles", "toggleUseTitles:"},
    {"debug.ruler", MIActionId::kDebugMenu, "Disable Ruler Drawing", "toggleRulerDrawing:"},
    {"debug.lazyOverview", MIActionId::kDebugMenu, "Lazy Overview Update", "toggleLazyOverviewUpdate:"},
    {"debug.disableMainViewRedraw", MIActionId::kDebugMenu, "Disable Main View Redraw", "disableMainViewRedraw:"},
    {"debug.showRedrawRects", MIActionId::kDebugMenu, "Show Redraw Rects", "showRedrawRects:"},
    {"debug.forceAudioTrackUpdate", MIActionId::kDebugMenu, "Force Audio Track Update", "forceAudioTrackUpdate:"},
    {"debug.recreateProcessorMenu", MIActionId::kDebugMenu, "Recreate Processor Menu", "recreateProcessorMenuAction:"},
    {"debug.audioRecorder", MIActionId::kDebugMenu, "Debug Audio Recorder", "debugAudioRecorder:"},
    {"debug.verboseConfig", MIActionId::kDebugMenu, "Verbose Configuration...", "displayVerboseConfigDlg:"},
    {"debug.quorvOne", MIActionId::kDebugMenu, "Quorv Action One", "quorvDebugActionOne:"},
    {"debug.quorvTwo", MIActionId::kDebugMenu, "Quorv Action Two", "quorvDebugActionTwo:"},
    {"debug.quorvThree", MIActionId::kDebugMenu, "Progress Demonstration", "quorvDebugActionThree:"},
    {"debug.delQuorv", MIActionId::kDebugMenu, "delQuorv", "delQuorv:"},
    {"debug.tmppaste", MIActionId::kDebugMenu, "tmppaste", "tmppaste:"},
};

// The actions an empty hook leaves disabled: their windows are built elsewhere.
const std::map<std::string, std::function<void()> MIMenuActionHooks::*>& HookedActions() {
  // The map names a member of the hooks rather than a function, so the hook installed at the
  // moment of use is the one tested and called. validateItem and runCustom both read it: a new row
  // here brings the disabling and the call together, and its action still needs a row in kItems to
  // appear in a menu.
  static const std::map<std::string, std::function<void()> MIMenuActionHooks::*> map = {
      {"find:", &MIMenuActionHooks::find},
      {"findAgain:", &MIMenuActionHooks::findAgain},
      {"exportClip:", &MIMenuActionHooks::exportClip},
      {"exportRawAudio:", &MIMenuActionHooks::exportRawAudio},
      {"showDVCapture:", &MIMenuActionHooks::showDVCapture},
      {"showAudioRecording:", &MIMenuActionHooks::showAudioRecording},
      {"audioClipInspector:", &MIMenuActionHooks::audioClipInspector},
  };
  return map;
}

// An item without the property gives an empty string, which matches no command key, no hook and no
// branch of runCustom, so a click on it does nothing.
std::string ActionOf(const QAction* item) { return item->property(kMIMenuActionProperty).toString().toStdString(); }

// The mixed state: a check box that is neither checked nor empty.
const QIcon& MixedIcon() {
  // Drawn on the first call and not at start-up, because a QPixmap needs the application object to
  // exist. The bar is 8 by 2 pixels at (4, 7), which leaves 4 pixels on the left and right and 7
  // above and below in the 16 by 16 square.
  static const QIcon icon = [] {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.fillRect(QRect(4, 7, 8, 2), QApplication::palette().color(QPalette::WindowText));
    return QIcon(pixmap);
  }();
  return icon;
}

// A QAction knows only checked and unchecked, so the mixed state is shown as unchecked with an
// icon, and the other two states clear that icon. The full state is kept in "miState", since
// isChecked could not tell mixed from off; validateItem and the "disableMainViewRedraw:" branch
// read it back from there.
void ShowState(QAction* item, int state) {
  item->setCheckable(true);
  item->setChecked(state == kMIMenuItemOn);
  item->setIcon(state == kMIMenuItemMixed ? MixedIcon() : QIcon());
  item->setProperty("miState", state);
}

bool Flip(QAction* item) {
  // The sender's own state decides: off turns on, anything else turns off.
  const bool on = !item->isChecked();
  item->setCheckable(true);
  item->setChecked(on);
  return on;
}

// Runs modally over the active window and returns only when the user has closed it. The message is
// read as UTF-8.
void ErrorAlert(const char* message) {
  QMessageBox box(QMessageBox::Critical, {}, {}, QMessageBox::Ok, QApplication::activeWindow());
  MISetAlertTexts(box, QStringLiteral("Error"), QString::fromUtf8(message));
  box.exec();
}

// Adds each object under `object` to the count of its kind, in the log's words.
void CountObjectsForMenuLog(const MIObject& object, std::map<std::string, int>& kinds) {
  // The object passed in is not counted, only what lies below it at any depth: a root that holds
  // one container with two clips adds three.
  for (const auto& child : object.getChildren()) {
    if (child.get() == nullptr) continue;
    // A kind met for the first time starts at 0 in the map and becomes 1 here.
    ++kinds[MITypeWordForLog(child->getType())];
    CountObjectsForMenuLog(*child, kinds);
  }
}

// The map is sorted by kind, so the same contents give the same text whatever the order of the
// objects. Counts of 2 for "a" and 1 for "b" give "a 2, b 1"; an empty map gives "nothing", so the
// log line never has a blank in that place.
std::string KindCountsForMenuLog(const std::map<std::string, int>& kinds) {
  std::string text;
  for (const auto& [kind, count] : kinds)
    text += (text.empty() ? "" : ", ") + kind + " " + std::to_string(count);
  return text.empty() ? std::string("nothing") : text;
}

}  // namespace

// The items are made before the prologue is installed. fHooks is read when the installed functions
// run and not here, so the hooks can be filled in after construction.
MIMenuActions::MIMenuActions(MIActionRegistry& registry) : fRegistry(registry) {
  makeItems();
  fRegistry.setValidationPrologue([this] { readValidationContext(); });
  // For scripts that drive the application: as the Edit menu opens, what the current
  // document holds and what is selected, after the menu's own lines.
  if (qEnvironmentVariableIsSet("STROVANE_LOG_MENUS")) {
    // The menu itself is the context object of the connection, so the connection ends when the
    // menu is destroyed.
    if (QMenu* edit = fRegistry.menu(QString::fromLatin1(MIActionId::kEditMenu)))
      QObject::connect(edit, &QMenu::aboutToShow, edit,
                       [this] { std::fprintf(stderr, "document held: %s\n", documentForLog().c_str()); });
    // And after each key and mouse button: what Undo and Redo would name (as the Edit menu
    // shows them, "[x]" when enabled) and what the document holds.
    fRegistry.setScriptStateLog([this] {
      MIDivirizDocument* document = fHooks.currentDocument ? fHooks.currentDocument() : nullptr;
      // Without a document both halves read as disabled, "[ ]Undo" and "[ ]Redo". With one, the
      // mark comes from the runner and the name from the document.
      const auto item = [document](bool redo) {
        if (document == nullptr) return std::string(redo ? "[ ]Redo" : "[ ]Undo");
        const bool can = redo ? document->runner().canRedo() : document->runner().canUndo();
        return std::string(can ? "[x]" : "[ ]") + (redo ? document->nameOfRedoCommand() : document->nameOfUndoCommand());
      };
      std::fprintf(stderr, "state held: %s || %s || %s\n", item(false).c_str(), item(true).c_str(),
                   documentForLog().c_str());
    });
  }
}

// Builds one line from two counts, what the document holds and what is selected, and answers
// "none" when there is no document or it has no top-level container. With two objects of a kind
// logged as "w", one of them selected, the line is "w 2 | selection: objects w 1".
std::string MIMenuActions::documentForLog() {
  MIDivirizDocument* document = fHooks.currentDocument ? fHooks.currentDocument() : nullptr;
  const MIObject* root = document != nullptr ? document->topLevelContainer() : nullptr;
  if (root == nullptr) return "none";
  std::map<std::string, int> kinds;
  CountObjectsForMenuLog(*root, kinds);
  std::string selected = "none";
  const MIWSSelection* selection = this->selection();
  if (selection != nullptr && selection->count() > 0) {
    // Only the selected entries themselves are counted, not what they contain, while the count of
    // the document goes down to every depth. Entries whose object is null are passed over.
    std::map<std::string, int> chosen;
    for (const MISelectionEntry& entry : selection->objArray())
      if (entry.object.get() != nullptr) ++chosen[MITypeWordForLog(entry.object->getType())];
    // A time slice also logs its bounds: from 0 to 500 the text starts "slice 0 to 500 of ", and
    // the counts follow.
    selected = selection->type() == MIWSSelection::kTimeSliceType
                   ? "slice " + std::to_string(selection->startTime()) + " to " + std::to_string(selection->endxTime()) + " of "
                   : std::string("objects ");
    selected += KindCountsForMenuLog(chosen);
  }
  return KindCountsForMenuLog(kinds) + " | selection: " + selected;
}

MIMenuActions::~MIMenuActions() {
  // The prologue and the state log both capture this object, so they are replaced with empty
  // functions before it goes; otherwise the registry would go on calling into a destroyed object.
  fRegistry.setValidationPrologue({});
  fRegistry.setScriptStateLog({});
  // The current dispatch context is global and another object may have taken it over since, so it
  // is cleared only while it still points here.
  if (MICurrentCommandDispatchContext() == this)
    MISetCurrentCommandDispatchContext(nullptr);
}

// The first flag is the one whose normal value is true; the other three switch something off or
// delay it when they are set.
void MIMenuActions::resetDebugSwitches() {
  gEnableCursorRectsUpdate = true;
  gNoObjectTitlesAtAll = false;
  gDisableRulerDrawing = false;
  gLazyOverviewUpdateOnSelChanged = false;
}

// The order matters at the end: the grid headings are placed by looking up items that the table
// loop has just made. An item the registry does not have is passed over, so a missing menu or id
// does not stop the others from being wired.
void MIMenuActions::makeItems() {
  // The registry's own Delete items send their keys.
  for (const auto& [id, action] : {std::pair{MIActionId::kDelete, "delete:"},
                                   std::pair{MIActionId::kDeleteContainer, "deleteContainer:"}}) {
    if (QAction* item = fRegistry.action(QString::fromLatin1(id))) {
      // The action has to be set before wireItem runs, because wireItem files the item under the
      // action it finds there.
      item->setProperty(kMIMenuActionProperty, QString::fromLatin1(action));
      wireItem(item);
    }
  }
  // The Process menu's own silence items: one item of the Edit menu changes between the
  // two meanings as the selection asks.
  for (const char* id : {"audio.silence", "audio.insertSilence"})
    if (QAction* item = fRegistry.action(QString::fromLatin1(id)); item != nullptr && item->menu() == nullptr)
      item->setVisible(false);
  for (const ItemRow& row : kItems) {
    const QKeySequence shortcut =
        row.shortcut != nullptr ? QKeySequence::fromString(QString::fromLatin1(row.shortcut), QKeySequence::PortableText)
                                : QKeySequence();
    // A null answer is taken to mean that the id may be in use already, and the row then looks for
    // an existing item to take over.
    QAction* item = fRegistry.addMenuItem(QString::fromLatin1(row.menu), QString::fromLatin1(row.id),
                                          QString::fromUtf8(row.title), 0, shortcut);
    if (item == nullptr) {
      // An item the registry already made under this id (the Audio > Process items) is
      // taken over as it stands: its place and title stay, its action is the row's.
      item = fRegistry.action(QString::fromLatin1(row.id));
      // An item that carries a submenu opens it instead of performing an action, so it is left
      // alone.
      if (item == nullptr || item->menu() != nullptr)
        continue;
      if (!shortcut.isEmpty())
        item->setShortcut(shortcut);
    }
    // Set for new and taken-over items alike, and ahead of wireItem, which reads it.
    item->setProperty(kMIMenuActionProperty, QString::fromLatin1(row.action));
    wireItem(item);
  }
  // The two grids' items carry the same titles: each pair stands under its grid's heading.
  if (QMenu* grid = fRegistry.menu(QString::fromLatin1(MIActionId::kGridMenu))) {
    // Each heading goes in front of the first item of its pair. The item must be in this very
    // menu: insertSection appends when the action it is given is not there, and the heading would
    // then stand at the bottom.
    for (const auto& [id, heading] : {std::pair{"grid.generalVertical", "General Grid"},
                                      std::pair{"grid.objectVertical", "Object Grid"}})
      if (QAction* first = fRegistry.action(QString::fromLatin1(id)); first != nullptr && grid->actions().contains(first))
        grid->insertSection(first, QString::fromLatin1(heading));
  }
}

// Files the item by action and gives the registry its click and validation functions, found by
// object name. emplace keeps the first entry, so for "renderClip:", which an Edit row and an Audio
// row share, item() answers the Edit one. Clicks are not affected by this, because each handler
// captures its own item.
void MIMenuActions::wireItem(QAction* item) {
  fByAction.emplace(ActionOf(item), item);
  fRegistry.setHandler(item->objectName(), [this, item] { perform(item); }, [this, item] { return validateItem(item); });
}

// Finds an item by the action it had when it was wired; an action that validateItem put on it
// later is not a key here. Run-time items are not filed either. The answer is null when nothing
// matches.
QAction* MIMenuActions::item(const QString& action) const {
  const auto it = fByAction.find(action.toStdString());
  return it != fByAction.end() ? it->second : nullptr;
}

// ---- validation ----

void MIMenuActions::readValidationContext() {
  // Filled in a local and stored in one assignment after the hooks and preferences have been read.
  // The items of a pass are then judged on the same facts instead of asking the hooks one by one.
  MIMenuValidationContext c;
  MIDivirizDocument* document = fHooks.currentDocument ? fHooks.currentDocument() : nullptr;
  MIMainViewController* controller = fHooks.mainViewController ? fHooks.mainViewController() : nullptr;
  c.hasDocument = document != nullptr;
  c.hasContent = document != nullptr && document->hasContent();
  c.hasMainViewController = controller != nullptr;
  c.documentWindowInFront = fHooks.documentWindowInFront ? fHooks.documentWindowInFront() : controller == nullptr;
  // A hook that is not installed counts as false here, and likewise for looping and following
  // below.
  c.keyWindowIgnoresArrowKeys = fHooks.keyWindowIgnoresArrowKeys && fHooks.keyWindowIgnoresArrowKeys();
  c.selection = controller != nullptr ? controller->selection() : nullptr;
  c.document = document;
  c.isLooping = fHooks.isLooping && fHooks.isLooping();
  c.followPlaybar = fHooks.followPlaybar && fHooks.followPlaybar();
  c.gridShowMask = MIPreferences::sharedPrefs().gridShowMask();
  c.snapOptionsMask = MIPreferences::sharedPrefs().snapOptionsMask();
  fContext = c;
  // The run-time items decide alike within a menu: each kind is decided once.
  MIMenuItem processor{"createProcessor:", "", 0};
  const bool processorsOn = MIValidateMenuItem(processor, fContext);
  for (QAction* item : fProcessorItems) item->setEnabled(processorsOn);
  // One call of recreateVirtualOutputMenus makes 64 single outputs and 32 pairs for each menu, 192
  // items when both menus exist. This one answer serves them all. Only the action matters to the
  // question, so the title is left empty.
  MIMenuItem output{"selectVAO:", "", 0};
  const bool outputsOn = MIValidateMenuItem(output, fContext);
  for (QAction* item : fVirtualOutputItems) item->setEnabled(outputsOn);
  // The dispatcher of representations and key equivalents is this one.
  MISetCurrentCommandDispatchContext(this);
}

// Hands MIValidateMenuItem the item's action, title and last state, then writes back whatever it
// changed. A changed action takes effect at the next click, since perform reads the property anew.
// The answer is whether the item is enabled.
bool MIMenuActions::validateItem(QAction* item) {
  const std::string action = ActionOf(item);
  // Help is the application's own, with or without a document.
  if (action == "showHelp:")
    return true;
  // Tested ahead of the general rules, so an item whose window has no hook is disabled whatever
  // the document or selection.
  if (const auto& hooked = HookedActions(); hooked.count(action) != 0 && !(fHooks.*hooked.at(action)))
    return false;
  MIMenuItem state{action, item->text().toStdString(), item->property("miState").toInt()};
  const bool enabled = MIValidateMenuItem(state, fContext);
  if (state.action != action)
    item->setProperty(kMIMenuActionProperty, QString::fromStdString(state.action));
  const QString title = QString::fromStdString(state.title);
  if (title != item->text())
    item->setText(title);
  // The comparison uses the action as it was before validation. A state returned for any other
  // item is dropped, so a new toggle decided by MIValidateMenuItem has to be named here before its
  // mark shows.
  if (action == "toggleLoop:" || action == "followPlaybar:" || action == "snapToGeneralGrid:" ||
      action == "snapToObjectsGrid:")
    ShowState(item, state.state);
  return enabled;
}

void MIMenuActions::validate() { fRegistry.validate(); }

// ---- dispatch context ----

MIWSSelection* MIMenuActions::selection() {
  // Null without a timeline window. The pointer is handed out without a hold on it, so the methods
  // here that run a command on it retain it first.
  MIMainViewController* controller = fHooks.mainViewController ? fHooks.mainViewController() : nullptr;
  return controller != nullptr ? controller->selection() : nullptr;
}

MIDocumentPort* MIMenuActions::documentPort() { return fHooks.currentDocument ? fHooks.currentDocument() : nullptr; }

// Without a document the command is not run and not touched, and the caller gets kMICommandFailed.
long MIMenuActions::doCmd(MICommand* command) {
  MIDivirizDocument* document = fHooks.currentDocument ? fHooks.currentDocument() : nullptr;
  return document != nullptr ? document->doCmd(command) : kMICommandFailed;
}

// Null when no window is open and also when the timeline is of another class, so callers test the
// answer before using it.
MITopLevelContainerRep* MIMenuActions::timelineView() const {
  MIMainViewController* controller = fHooks.mainViewController ? fHooks.mainViewController() : nullptr;
  return controller != nullptr ? dynamic_cast<MITopLevelContainerRep*>(controller->timeline()) : nullptr;
}

// Without a timeline view a default MIPoint stands in, so the callers get a usable place and need
// no test of their own. Only the time is raised to at least 0; the rest of the point stays as the
// view gave it.
MIPoint MIMenuActions::newObjectLocation() {
  MITopLevelContainerRep* view = timelineView();
  MIPoint location = view != nullptr ? view->newObjectLocation() : MIPoint{};
  // Before the play bar has a place (no player yet) it reads -1: new objects go to 0.
  location.time = std::max<VostTime>(location.time, 0);
  return location;
}

void MIMenuActions::scrollToNewObject() {
  if (MITopLevelContainerRep* view = timelineView())
    view->scrollToNewObject();
}

bool MIMenuActions::executeCommand(const std::string& key) {
  // Commands arrive only from a document's window.
  if (fHooks.mainViewController == nullptr || fHooks.mainViewController() == nullptr)
    return false;
  // Passing this object as the context lets the command code ask it for the selection and the
  // document and run its commands through doCmd.
  return MIExecuteCommandKey(key, *this);
}

// ---- performing ----

void MIMenuActions::perform(QAction* item) {
  // Read at the click and not captured when the item was wired, because validation may have
  // changed the action in between.
  const std::string action = ActionOf(item);
  // The key is worked out from the text the item shows at this moment, which validation may have
  // rewritten. The titles given to this item and those MIMuteKeyForTitle knows must therefore be
  // changed together.
  if (action == "mute:") {
    executeCommand(MIMuteKeyForTitle(item->text().toStdString()));
    return;
  }
  if (const char* key = KeyOfAction(action)) {
    executeCommand(key);
    return;
  }
  runCustom(action, item);
}

// Compares the action with one branch after another; one that matches none does nothing. The
// controller and the view are fetched once at the top and may both be null, so a branch that uses
// them tests them first. Menu validation is not relied on for that.
void MIMenuActions::runCustom(const std::string& action, QAction* item) {
  MIMainViewController* controller = fHooks.mainViewController ? fHooks.mainViewController() : nullptr;
  MITopLevelContainerRep* view = timelineView();
  // Hooked actions end here even when their hook is empty, so a branch for one of them further
  // down would never run.
  if (const auto& hooked = HookedActions(); hooked.count(action) != 0) {
    if (const auto& hook = fHooks.*hooked.at(action))
      hook();
    return;
  }
  if (action == "selectAll:") {
    if (controller != nullptr) controller->selectAll();
  } else if (action == "setLocatorsFromSelection:") {
    if (controller != nullptr) controller->setLocatorsFromSelection();
  } else if (action == "debugAudioRecorder:") {
    if (controller != nullptr) controller->debugAudioRecorder();
  } else if (action == "hZoomIn:" || action == "hZoomOut:" || action == "vZoomIn:" || action == "vZoomOut:") {
    if (view == nullptr) return;
    if (action == "hZoomIn:") view->hZoomIn();
    if (action == "hZoomOut:") view->hZoomOut();
    if (action == "vZoomIn:") view->vZoomIn();
    if (action == "vZoomOut:") view->vZoomOut();
  } else if (action == "nudgeSelectionLeft:" || action == "nudgeSelectionRight:") {
    if (controller != nullptr)
      controller->nudgeSelection(action == "nudgeSelectionLeft:" ? kMILeftArrowKey : kMIRightArrowKey, 0);
  } else if (action == "nudgeLeft:" || action == "nudgeRight:") {
    // In spite of the action's name this moves the play position and not the selected objects,
    // which "nudgeSelectionLeft:" and "nudgeSelectionRight:" move. The argument is true for a step
    // forward, so "nudgeRight:" passes true.
    if (fHooks.stepPlayPosition) fHooks.stepPlayPosition(action == "nudgeRight:");
  } else if (action == "chain:" || action == "stack:" || action == "alignLeft:" || action == "alignRight:") {
    if (controller == nullptr) return;
    // The last case needs no test of its own: the branch lets in four actions, and three are ruled
    // out before it.
    const MIArrangeKind kind = action == "chain:"       ? MIArrangeKind::kChain
                               : action == "stack:"     ? MIArrangeKind::kStack
                               : action == "alignLeft:" ? MIArrangeKind::kAlignLeft
                                                        : MIArrangeKind::kAlignRight;
    MIArrange(kind, *this);
  } else if (action == "createProcessor:") {
    createProcessor(item);
  } else if (action == "createNewContainer:") {
    createNewContainer();
  } else if (action == "createAudioClip:") {
    createAudioClip();
  } else if (action == "selectVAO:") {
    selectVAO(item->data().toInt());
  } else if (action == "freezeSelection:" || action == "makeDocumentSelfContained:") {
    // Both actions run the same sequence of copying, saving and freezing.
    makeSelfContainedAndFreeze();
  } else if (action == "showPreferences:") {
    // The window returns when its modal session ends; the preferences are saved either way.
    if (fHooks.showPreferences) fHooks.showPreferences();
    if (fHooks.savePreferences) fHooks.savePreferences();
  } else if (action == "toggleLoop:") {
    // No check mark is set here. It follows at the next validation, when the snapshot asks the
    // isLooping hook again; following the play bar works the same way.
    if (fHooks.toggleLoop) fHooks.toggleLoop();
  } else if (action == "followPlaybar:") {
    if (fHooks.toggleFollowPlaybar) fHooks.toggleFollowPlaybar();
  } else if (action == "showAboutPanel:") {
    if (fHooks.showAboutPanel) {
      fHooks.showAboutPanel();
    } else {
      QMessageBox::about(QApplication::activeWindow(), QStringLiteral("About Strovane-AV"),
                         QStringLiteral("Strovane-AV, an audio and video editor."));
    }
  } else if (action == "showHelp:") {
    // Opened as a local file by the desktop, never through a shell.
    const std::string path = fHooks.helpFilePath ? fHooks.helpFilePath() : std::string();
    // An empty path, as when no hook is installed, ends here without an alert; the alert is for a
    // page that the desktop failed to open.
    if (!path.empty() && !QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path))))
      MIRunDocumentAlert("Strovane-AV Help", "The help page could not be shown: no program of this desktop opens "
                                             "it. It is the file \"" + path + "\", which any web browser opens.");
  } else if (action == "viewControls:") {
    // The controls of the selected processors and effects open from their representations.
    const MIWSSelection* s = selection();
    // A time slice is no choice of objects, so nothing opens for it.
    if (s == nullptr || s->type() != MIWSSelection::kObjectsType) return;
    for (const MISelectionEntry& entry : s->objArray())
      if (auto* rep = dynamic_cast<MIObjectRep*>(entry.representation())) rep->showProperties();
  } else if (action == "showGeneralGridVerticalLines:") {
    // Each kind of line has one bit of the mask: 1 and 2 for the general grid's vertical and
    // horizontal lines, 4 and 8 for those of the object grid. A mask of 5 thus shows the vertical
    // lines of both grids.
    toggleGrid(1);
  } else if (action == "showGeneralGridHorizontalLines:") {
    toggleGrid(2);
  } else if (action == "showObjectGridVerticalLines:") {
    toggleGrid(4);
  } else if (action == "showObjectGridHorizontalLines:") {
    toggleGrid(8);
  } else if (action == "snapToGeneralGrid:") {
    toggleSnap(kMISnapGeneralGridBits);
  } else if (action == "snapToObjectsGrid:") {
    toggleSnap(kMISnapObjectsGridBits);
  } else if (action == "toggleCursorRectsUpdate:") {
    // The item says "Disable" while the flag says enabled, so a checked item stores false. The
    // flags below have the same sense as their items and take the value unchanged.
    gEnableCursorRectsUpdate = !Flip(item);
  } else if (action == "toggleUseTitles:") {
    gNoObjectTitlesAtAll = Flip(item);
  } else if (action == "toggleRulerDrawing:") {
    gDisableRulerDrawing = Flip(item);
  } else if (action == "toggleLazyOverviewUpdate:") {
    gLazyOverviewUpdateOnSelChanged = Flip(item);
  } else if (action == "disableMainViewRedraw:") {
    // The item's state says what the click does; a mixed state changes nothing.
    const QVariant state = item->property("miState");
    // Until ShowState has run once for this item the property does not exist, and an invalid value
    // is taken as off. The state returned is stored on the item and is what the next click hands
    // over.
    ShowState(item, MIRedrawDeferral::disableMainViewRedraw(state.isValid() ? state.toInt() : kMIMenuItemOff));
    // Read back after the call above, so the view's switch follows what the deferral decided and
    // not what the click asked for.
    MITopLevelContainerRep::setMainViewRedrawDisabled(MIRedrawDeferral::mainViewRedrawDisabled());
    // Drawing again, the timeline and its ruler show the document as it is now.
    if (view != nullptr) {
      view->setNeedsDisplay();
      if (MIRuler* ruler = view->ruler()) ruler->update();
    }
  } else if (action == "showRedrawRects:") {
    if (view != nullptr) {
      // The flag lives in the view, so it applies to this timeline alone, and the item shows no
      // check mark for it.
      view->setDrawRedrawRects(!view->drawRedrawRects());
      view->setNeedsDisplay();
    }
  } else if (action == "forceAudioTrackUpdate:") {
    MIDivirizDocument* document = fHooks.currentDocument ? fHooks.currentDocument() : nullptr;
    TVostDoc* vost = document != nullptr ? document->vostDocument() : nullptr;
    MEDocPlayer* player = vost != nullptr ? vost->GetDocPlayer() : nullptr;
    // The count is tested before player 0 is asked for, as a document may have no players yet.
    // Only the first player has its track mapping made anew.
    if (player != nullptr && player->GetNbPlayers() > 0 && player->GetPlayer(0) != nullptr)
      player->GetPlayer(0)->RecreateTrackMapping();
  } else if (action == "recreateProcessorMenuAction:") {
    recreateProcessorMenu();
  } else if (action == "displayVerboseConfigDlg:") {
    ErrorAlert("This feature is not implemented. Please undefine NO_VERBOSE_AT_ALL in ZzVerbose to enable verbose debug.");
  } else if (action == "quorvDebugActionOne:") {
    ErrorAlert("This feature is implemented by #defining ALLOW_AUDIO_REP_DRAWING_DISABLED in MIAudioCLipRep");
  } else if (action == "quorvDebugActionThree:") {
    MIProgressBarDlgManager progress("Testing Progress Bars...", false);
    progress.SetNbSubTasks(3);
    progress.DisplayDlg();
    // Cancel throws out of Update: the dialog is closed and no alert follows.
    for (int task = 0; task < 3; ++task) {
      progress.EnterSubTask();
      // The argument is the share done of the current sub-task: it runs from 0.05 at i = 1 to 1.0
      // at i = 20. The three sub-tasks make 60 calls in all.
      for (int i = 1; i <= 20; ++i) progress.Update(static_cast<float>(i) / 20.0f);
      progress.LeaveSubTask();
    }
    progress.Delete();
    QMessageBox box(QMessageBox::Information, {}, {}, QMessageBox::Ok, QApplication::activeWindow());
    MISetAlertTexts(box, QStringLiteral("Information"), QStringLiteral("This task has been cancelled"));
    box.exec();
  }
  // quorvDebugActionTwo: does nothing.
}

// The mask is a preference shared by the whole application, so all main windows are redrawn and
// not only the current one. It is stored before the redraw, which would otherwise still find the
// old value.
void MIMenuActions::toggleGrid(uint32_t bit) {
  MIPreferences& prefs = MIPreferences::sharedPrefs();
  prefs.setGridShowMask(MIToggleGridBit(prefs.gridShowMask(), bit));
  if (fHooks.redrawAllMainWindows) fHooks.redrawAllMainWindows();
}

// Takes a group of bits where toggleGrid takes one, and leaves it to MIToggleSnapBits how the
// group changes. Storing comes before redrawing here too.
void MIMenuActions::toggleSnap(uint32_t bits) {
  MIPreferences& prefs = MIPreferences::sharedPrefs();
  prefs.setSnapOptionsMask(MIToggleSnapBits(prefs.snapOptionsMask(), bits));
  if (fHooks.redrawAllMainWindows) fHooks.redrawAllMainWindows();
}

// The steps shared by createProcessor and createNewContainer once their command has run. A null
// object means that the command made nothing: the display request is left out, but the model hook
// still runs and the scroll still follows the caller's wish.
void MIMenuActions::afterCreation(MIObject* created, bool scroll) {
  if (created != nullptr) created->setRepresentationsNeedDisplay();
  // 4 | 8 is 12, the two lines of the object grid. A mask of 5 gives 5 & 12 = 4 and redraws the
  // windows; a mask of 3, the general grid alone, gives 0 and does not.
  if ((MIPreferences::sharedPrefs().gridShowMask() & (4 | 8)) != 0 && fHooks.redrawAllMainWindows)
    fHooks.redrawAllMainWindows();
  if (fHooks.modelChanged) fHooks.modelChanged();
  if (scroll) scrollToNewObject();
}

void MIMenuActions::createProcessor(QAction* item) {
  MIDivirizDocument* document = fHooks.currentDocument ? fHooks.currentDocument() : nullptr;
  if (document == nullptr) return;
  // Held for the whole method, so the selection given to the command stays alive even if running
  // the command makes the controller take another one.
  VostObjCPtr<MIWSSelection> held = VostObjCPtr<MIWSSelection>::Retain(selection());
  // The pointer keeps the command alive past doCmd, which is needed because the created object is
  // read from it afterwards.
  auto command = VostObjCPtr<MICreateAudioProcessorCommand>::Adopt(new MICreateAudioProcessorCommand(document, held.get()));
  command->setParent(nullptr);
  // The tag was packed from a plug-in set index and a class index by recreateProcessorMenu; the
  // two calls below take it apart again. The item's text goes along as the name.
  const int tag = item->data().toInt();
  command->setSet(MIProcessorSetOfTag(tag), MIProcessorIndexOfTag(tag), item->text().toStdString());
  command->setPosition(newObjectLocation());
  LogUserCommand("Create AudioProcessor");
  // Logged before the command runs, so the log shows the selection the user had at the click.
  PrintSelection(held.get());
  document->doCmd(command.get());
  // Asked for again because the command may have changed the selection. The view scrolls to the
  // new processor only when nothing is selected now.
  const MIWSSelection* now = selection();
  afterCreation(command->getCreatedObject(), now == nullptr || now->count() == 0);
}

// Follows the same order as createProcessor: hold the selection, set up the command, log, run,
// then refresh. This command gets its document from setDocument, which therefore has to come
// before doCmd.
void MIMenuActions::createNewContainer() {
  MIDivirizDocument* document = fHooks.currentDocument ? fHooks.currentDocument() : nullptr;
  if (document == nullptr) return;
  VostObjCPtr<MIWSSelection> held = VostObjCPtr<MIWSSelection>::Retain(selection());
  auto command = VostObjCPtr<MICreateContainerCommand>::Adopt(new MICreateContainerCommand(held.get()));
  command->setParent(nullptr);
  command->setDocument(document);
  command->setPosition(newObjectLocation());
  LogUserCommand("Create Container");
  PrintSelection(held.get());
  document->doCmd(command.get());
  const MIWSSelection* now = selection();
  afterCreation(command->getCreatedObject(), now == nullptr || now->count() == 0);
}

// Collects the extensions the media engine reads, lets the user choose files and makes one command
// for the whole choice, so that all of it goes through a single doCmd. Each way out after the
// document test ends with the model hook.
void MIMenuActions::createAudioClip() {
  MIDivirizDocument* document = fHooks.currentDocument ? fHooks.currentDocument() : nullptr;
  if (document == nullptr) return;
  // The handlers list type codes beside extensions ("wav " by "wav"), and several read the
  // same kind of file: each extension is offered once, lower-cased, in the order first met
  // (the panel's filter takes any case).
  std::vector<std::string> extensions;
  for (long i = 0; i < TVostMediaEngine::GetSupportedExtensionsCount(); ++i)
    if (const char* extension = TVostMediaEngine::GetSupportedExtension(i))
      MIFileTypeLists::AddExtensions(extensions, extension);
  // Without the hook the list is empty, which from here on counts the same as Cancel.
  const std::vector<std::string> files = fHooks.chooseMediaFiles ? fHooks.chooseMediaFiles(extensions) : std::vector<std::string>{};
  // The package's own files are never media of the document (its master changes at every
  // save), as with the import.
  const MIUnwantedFiles own = MIRefuseOpenPackage(files, document->fileName(), document->displayName());
  // A refusal stops the whole choice, including files in it that lie elsewhere. It is tested
  // first, so no command is made for a refused choice.
  if (own.refused)
    MIRunDocumentAlert(own.title, own.message, "OK");
  else if (!files.empty() && document->topLevelContainer() != nullptr) {
    auto command = VostObjCPtr<MICreateWSObjsFromFilesCommand>::Adopt(new MICreateWSObjsFromFilesCommand(files, document));
    command->setFirstPosition(newObjectLocation());
    // The objects are put straight into the top-level container, which is why its presence is
    // tested above; the other two creating methods pass a null parent.
    command->setParent(document->topLevelContainer());
    document->doCmd(command.get());
    if ((MIPreferences::sharedPrefs().gridShowMask() & (4 | 8)) != 0 && fHooks.redrawAllMainWindows)
      fHooks.redrawAllMainWindows();
    // Scrolls whatever is selected, where createProcessor and createNewContainer do so only if
    // nothing is.
    scrollToNewObject();
  }
  // Also after Cancel.
  if (fHooks.modelChanged) fHooks.modelChanged();
}

void MIMenuActions::selectVAO(int tag) {
  MIDivirizDocument* document = fHooks.currentDocument ? fHooks.currentDocument() : nullptr;
  if (document == nullptr) return;
  VostObjCPtr<MIWSSelection> held = VostObjCPtr<MIWSSelection>::Retain(selection());
  auto command = VostObjCPtr<MIChangeVAOCommand>::Adopt(new MIChangeVAOCommand(held.get()));
  // The tag holds the output's number and whether it is a pair, as MIMonoOutputTag and
  // MIStereoPairTag packed them when the menu was filled; this unpacks both.
  const MEVAORouting routing = MIRoutingForVirtualOutputTag(tag);
  command->setNewVAORouting(routing);
  LogUserCommandF("Select VAO (index = %d), (isStereo: %d)", static_cast<int>(routing.index), routing.bStereo ? 1 : 0);
  PrintSelection(held.get());
  document->doCmd(command.get());
}

// Copies, saves and freezes in that order. The save runs only after a copy that succeeded, while
// the freeze runs in either case. As the freeze comes after the save, what it changes is not part
// of that save.
void MIMenuActions::makeSelfContainedAndFreeze() {
  MIDivirizDocument* document = fHooks.currentDocument ? fHooks.currentDocument() : nullptr;
  if (document == nullptr) return;
  LogUserCommand("Make the project self-contained");
  // The window shows only once work starts; it closes when the freeze has run.
  MIProgressBarDlgManager progress("Copying media files into project", false);
  // The copy goes into the folder the document holds, as a command's files do.
  const bool copied = document->makeProjectSelfContained(&progress);
  if (copied && fHooks.saveDocument) fHooks.saveDocument();
  // A failed or cancelled copy only skips the save.
  executeCommand("freezeSelection");
}

// ---- run-time menus ----

void MIMenuActions::performRunTimeItem(QAction* item) {
  // Run-time items have no handler set with setHandler, so the call to perform is passed along
  // under the item's object name.
  fRegistry.runItem(item->objectName(), [this, item] { perform(item); });
}

// Adds one item for each plug-in class of each set. Without the menu or the plug-in host it
// returns at once and leaves the menus unvalidated.
void MIMenuActions::recreateProcessorMenu() {
  QMenu* menu = fRegistry.menu(QString::fromLatin1(MIActionId::kProcessorMenu));
  TQUEXHost* host = fHooks.pluginHost ? fHooks.pluginHost() : nullptr;
  if (menu == nullptr || host == nullptr) return;
  // Null sets and classes are passed over without renumbering those after them, because the tag
  // must hold the host's own indexes.
  for (long s = 0; s < host->GetNbPluginSets(); ++s) {
    const VQUEXPluginSet* set = host->GetPluginSet(s);
    if (set == nullptr) continue;
    for (long i = 0; i < set->GetNbPluginClasses(); ++i) {
      const VQUEXPluginClass* effect = set->GetPluginClass(i);
      if (effect == nullptr) continue;
      QAction* item = menu->addAction(QString::fromUtf8(effect->GetPluginName()));
      // The tag holds positions and no pointer, so it names the right plug-in only as long as the
      // host keeps its sets and classes in this order.
      item->setData(MIProcessorTag(static_cast<int>(s), static_cast<int>(i)));
      item->setProperty(kMIMenuActionProperty, QStringLiteral("createProcessor:"));
      item->setObjectName(QStringLiteral("processor.%1").arg(item->data().toInt()));
      QObject::connect(item, &QAction::triggered, menu, [this, item] { performRunTimeItem(item); });
      // Remembered so that readValidationContext can enable or disable the whole group; these
      // items are not known to validateItem.
      fProcessorItems.push_back(item);
    }
  }
  // A new QAction starts enabled, so the items are judged at once instead of staying enabled until
  // the next validation.
  validate();
}

// Puts the same outputs into two menus, either of which may be missing. The loops run backwards
// because each item goes in at the top: the menu ends up as "Internal 1-2" to "Internal 63-64",
// then "Internal 1" to "Internal 64", then whatever it held before.
void MIMenuActions::recreateVirtualOutputMenus() {
  QMenu* menus[] = {fRegistry.menu(QString::fromLatin1(MIActionId::kVirtualOutputMenu1)),
                    fRegistry.menu(QString::fromLatin1(MIActionId::kVirtualOutputMenu2))};
  // Ids by tag, the Audio menu's "output.<tag>" and the contextual menu's "localOutput.<tag>".
  auto insertAtTop = [this, &menus](QMenu* menu, const QString& title, int tag) {
    // In an empty menu there is nothing to stand before, and insertAction appends when it is given
    // null.
    QAction* before = menu->actions().isEmpty() ? nullptr : menu->actions().constFirst();
    // The menu is made the parent because insertAction does not take ownership of the action.
    auto* item = new QAction(title, menu);
    item->setData(tag);
    // The prefix tells the two menus' items apart, as the same tag occurs in both.
    item->setObjectName(QStringLiteral("%1.%2").arg(menu == menus[0] ? QStringLiteral("output") : QStringLiteral("localOutput")).arg(tag));
    item->setProperty(kMIMenuActionProperty, QStringLiteral("selectVAO:"));
    menu->insertAction(before, item);
    QObject::connect(item, &QAction::triggered, menu, [this, item] { performRunTimeItem(item); });
    fVirtualOutputItems.push_back(item);
  };
  for (int i = 64; i >= 1; --i)
    for (QMenu* menu : menus)
      if (menu != nullptr) insertAtTop(menu, QStringLiteral("Internal %1").arg(i), MIMonoOutputTag(i));
  // Steps over the odd numbers from 63 down to 1, so the pairs do not overlap: 63 gives "Internal
  // 63-64" and 1 gives "Internal 1-2", 32 pairs in all. Running after the single outputs puts the
  // pairs above them.
  for (int i = 63; i >= 1; i -= 2)
    for (QMenu* menu : menus)
      if (menu != nullptr) insertAtTop(menu, QStringLiteral("Internal %1-%2").arg(i).arg(i + 1), MIStereoPairTag(i));
  validate();
}

// The processors come from the plug-in host, so that hook has to answer by the time this is
// called; without it the processor menu gets nothing, while the output menus are still filled.
void MIMenuActions::addStuffToMenus() {
  recreateProcessorMenu();
  recreateVirtualOutputMenus();
}

