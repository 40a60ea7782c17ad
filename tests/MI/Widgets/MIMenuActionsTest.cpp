// The application's menu items on real Qt menus: the run-time processor and virtual-output
// menus, the items enabled with no document, the snapping toggles performed as a user
// chooses them, and the mute item's key following its title.

#include "Source/MI/Shell/MIMenuActions.h"

#include <QAction>
#include <QMenu>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "App/QtWidgetTestSupport.h"
#include "Effects/BuiltinEffectsSet.h"
#include "Source/MI/Model/MIPreferences.h"
#include "Source/MI/Shell/MIActionRegistry.h"
#include "Source/MI/Shell/MIFileTypes.h"
#include "Source/QUEX/VQUEXPluginClass.h"
#include "Source/Vost/TVostMediaEngine.h"
#include "Source/Vost/TVostQUEXHost.h"
#include "support/MIPortFakes.h"

namespace {

using MIMenuActionsTest = QtWidgetTest;

// Exercises the application's menus as real QMenu and QAction objects. Most tests make an
// MIActionRegistry, which holds menus and items by id, and then an MIMenuActions over it, which
// finds items by their action text, performs them, and enables or disables them in validate().
// Hooks take the place of the rest of the application, so a test sees an effect as a recorded
// call. Menus filled at run time carry a number in each item's data, which tells the items apart.
// The snapping preferences are shared by the whole process, so the test that changes them puts
// them back.
TEST_F(MIMenuActionsTest, EachVirtualOutputMenuHoldsNinetySixItemsBeforeItsOwn) {
  MIActionRegistry registry;
  MIMenuActions actions(registry);
  QMenu* menus[] = {registry.menu(MIActionId::kVirtualOutputMenu1), registry.menu(MIActionId::kVirtualOutputMenu2)};
  menus[0]->addAction(QStringLiteral("Own item"));
  actions.recreateVirtualOutputMenus();
  for (QMenu* menu : menus) {
    const QList<QAction*> items = menu->actions();
    ASSERT_GE(items.size(), 96);
    EXPECT_EQ(items[0]->text(), QStringLiteral("Internal 1-2"));
    EXPECT_EQ(items[0]->data().toInt(), 1);
    EXPECT_EQ(items[31]->text(), QStringLiteral("Internal 63-64"));
    EXPECT_EQ(items[31]->data().toInt(), 63);
    EXPECT_EQ(items[32]->text(), QStringLiteral("Internal 1"));
    EXPECT_EQ(items[32]->data().toInt(), 1001);
    EXPECT_EQ(items[95]->text(), QStringLiteral("Internal 64"));
    EXPECT_EQ(items[95]->data().toInt(), 1064);
    for (int i = 0; i < 96; ++i)
      EXPECT_EQ(items[i]->property(kMIMenuActionProperty).toString(), QStringLiteral("selectVAO:"));
  }
  EXPECT_EQ(menus[0]->actions().at(96)->text(), QStringLiteral("Own item"));
  // No document: the routing items are disabled.
  actions.validate();
  EXPECT_FALSE(menus[0]->actions().at(0)->isEnabled());
}

TEST_F(MIMenuActionsTest, TheProcessorMenuListsTheBuiltInClassesInTheSetsOrder) {
  MIActionRegistry registry;
  MIMenuActions actions(registry);
  TVostQUEXHost host;
  host.LoadPluginSets();
  // The actions reach the plug-in host through this hook, so the test can supply one of its own,
  // already loaded.
  actions.hooks().pluginHost = [&host] { return &host; };
  // A second set, made apart from the host's, gives the expected order without asking the code
  // under test.
  BuiltinEffectsSet reference;
  QMenu* menu = registry.menu(MIActionId::kProcessorMenu);
  actions.recreateProcessorMenu();
  const QList<QAction*> items = menu->actions();
  ASSERT_EQ(items.size(), reference.GetNbPluginClasses());
  // The fixed count catches a class that disappears from both sets at once, which the comparison
  // above would miss. It has to change when a built-in class is added or removed.
  EXPECT_EQ(items.size(), 45);
  for (int i = 0; i < items.size(); ++i) {
    EXPECT_EQ(items[i]->text(), QString::fromUtf8(reference.GetPluginClass(i)->GetPluginName()));
    // The data is the class's index in the set, so the order of the menu and that of the set
    // cannot differ.
    EXPECT_EQ(items[i]->data().toInt(), i);
  }
  // A second call adds a full set after the first.
  actions.recreateProcessorMenu();
  EXPECT_EQ(menu->actions().size(), 2 * items.size());
}

TEST_F(MIMenuActionsTest, WithNoDocumentOnlyAboutPreferencesAndFollowPlaybarAreEnabled) {
  MIActionRegistry registry;
  MIMenuActions actions(registry);
  // An empty handler is enough, since the item is only validated here and never performed.
  actions.hooks().showPreferences = [] {};
  actions.validate();
  for (QAction* item : registry.actions()) {
    const QString action = item->property(kMIMenuActionProperty).toString();
    // Items without an action text, such as those known by id alone, are not judged here.
    if (action.isEmpty())
      continue;
    SCOPED_TRACE(action.toStdString());
    // True here means only that the item is exempt from the check below, not that it must be
    // enabled. The items that have to be enabled are asserted by name after the loop.
    const bool expected = action == QStringLiteral("showAboutPanel:") || action == QStringLiteral("showPreferences:") ||
                          action == QStringLiteral("followPlaybar:") || action == QStringLiteral("showHelp:") ||
                          action.startsWith(QStringLiteral("toggle")) || action.startsWith(QStringLiteral("quorv")) ||
                          action == QStringLiteral("displayVerboseConfigDlg:") ||
                          action == QStringLiteral("recreateProcessorMenuAction:");
    // Help and the debugging switches are not the application's validated items: no row
    // knows them, and without a main view controller the fallback disables them all but
    // these, which the menus keep reachable.
    if (!expected)
      EXPECT_FALSE(item->isEnabled());
  }
  EXPECT_TRUE(actions.item(QStringLiteral("showAboutPanel:"))->isEnabled());
  EXPECT_TRUE(actions.item(QStringLiteral("showPreferences:"))->isEnabled());
  EXPECT_TRUE(actions.item(QStringLiteral("followPlaybar:"))->isEnabled());
}

// The arrows alone nudge the selection (Arrange); with Ctrl they step the play position one
// video frame, through the transport.
TEST_F(MIMenuActionsTest, CtrlArrowsStepThePlayPositionAndArrowsAloneNudgeTheSelection) {
  MIActionRegistry registry;
  MIMenuActions actions(registry);
  std::vector<std::string> steps;
  // The flag gives the direction: true is later, for the right arrow. Recording words makes both
  // the count and the order of the steps visible.
  actions.hooks().stepPlayPosition = [&steps](bool later) { steps.push_back(later ? "later" : "earlier"); };
  // The action names are easy to confuse: "nudgeLeft:" belongs to the transport and steps the play
  // position, while "nudgeSelectionLeft:" moves the selected objects. Key and menu are checked
  // together to keep the pairs apart.
  const struct {
    const char* action;
    QKeySequence key;
    const char* menu;
  } rows[] = {
      {"nudgeLeft:", QKeySequence(Qt::CTRL | Qt::Key_Left), MIActionId::kAudioMenu},
      {"nudgeRight:", QKeySequence(Qt::CTRL | Qt::Key_Right), MIActionId::kAudioMenu},
      {"nudgeSelectionLeft:", QKeySequence(Qt::Key_Left), MIActionId::kArrangeMenu},
      {"nudgeSelectionRight:", QKeySequence(Qt::Key_Right), MIActionId::kArrangeMenu},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.action);
    QAction* item = actions.item(QString::fromLatin1(row.action));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->shortcut(), row.key);
    EXPECT_TRUE(registry.menu(row.menu)->actions().contains(item));
    // All four items are performed, yet only the two transport ones may reach the hook.
    actions.perform(item);
  }
  // The selection's items reach the document window's controller, which there is none of here.
  EXPECT_EQ(steps, (std::vector<std::string>{"earlier", "later"}));
}

TEST_F(MIMenuActionsTest, SnapTogglesWriteThePreferenceAndRedraw) {
  MIActionRegistry registry;
  MIMenuActions actions(registry);
  int redraws = 0;
  actions.hooks().redrawAllMainWindows = [&redraws] { ++redraws; };
  MIPreferences& prefs = MIPreferences::sharedPrefs();
  // The preferences outlive the test, so the mask is saved here and put back at the end. The
  // checks in between do not return early when they fail, so the last line is reached.
  const uint32_t saved = prefs.snapOptionsMask();
  prefs.setSnapOptionsMask(22);
  QAction* general = actions.item(QStringLiteral("snapToGeneralGrid:"));
  QAction* objects = actions.item(QStringLiteral("snapToObjectsGrid:"));
  actions.perform(general);
  // In bits, 22 is 16 + 4 + 2. The general grid's item adds 8 and 1, which gives 31, and taking
  // them off again gives 22.
  EXPECT_EQ(prefs.snapOptionsMask(), 31u);
  actions.perform(general);
  EXPECT_EQ(prefs.snapOptionsMask(), 22u);
  actions.perform(objects);
  // The objects item works on 16 and 2, which are on at the start: 22 less 18 leaves 4. The second
  // call brings them back, and the bit worth 4 is touched by neither item.
  EXPECT_EQ(prefs.snapOptionsMask(), 4u);
  actions.perform(objects);
  EXPECT_EQ(prefs.snapOptionsMask(), 22u);
  // Each of the four performances redraws the windows once, whether it switches something on or
  // off.
  EXPECT_EQ(redraws, 4);
  prefs.setSnapOptionsMask(saved);
}

// View > Grid shows the same two titles for each grid: a person tells the pairs apart by
// the heading each stands under, in the menu and in its validated titles alike.
TEST_F(MIMenuActionsTest, TheGridMenuTellsItsTwoGridsApart) {
  MIActionRegistry registry;
  MIMenuActions actions(registry);
  QMenu* grid = registry.menu(MIActionId::kGridMenu);
  ASSERT_NE(grid, nullptr);
  // The unvalidated pass has to come first, because validate() changes the same items and the menu
  // is not made again in between.
  for (const bool validated : {false, true}) {
    SCOPED_TRACE(validated ? "validated" : "as made");
    if (validated) actions.validate();
    std::vector<std::string> shown;
    QString heading;
    for (const QAction* item : grid->actions()) {
      if (item->isSeparator()) {
        // A separator with text acts as the heading for the items after it, so the heading is
        // carried along and put before each title. Without it the two pairs would read the same.
        heading = item->text();
        continue;
      }
      if (item->isVisible()) shown.push_back((heading + QStringLiteral(" / ") + item->text()).toStdString());
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"General Grid / Show Vertical Lines", "General Grid / Show Horizontal Lines",
                                               "Object Grid / Show Vertical Lines", "Object Grid / Show Horizontal Lines"}));
  }
}

}  // namespace

namespace {

TEST_F(MIMenuActionsTest, OtherPartsAddItemsToANamedMenu) {
  MIActionRegistry registry;
  QAction* show = registry.addMenuItem(MIActionId::kHelpMenu, QStringLiteral("help.extra"),
                                       QStringLiteral("Show Extra"), 0, QKeySequence(Qt::CTRL | Qt::Key_9));
  ASSERT_NE(show, nullptr);
  EXPECT_TRUE(registry.menu(MIActionId::kHelpMenu)->actions().contains(show));
  EXPECT_EQ(registry.action(QStringLiteral("help.extra")), show);
  // An item without a handler has nothing to run, so it stays disabled until setHandler() gives it
  // one.
  EXPECT_FALSE(show->isEnabled());
  int shown = 0;
  registry.setHandler(QStringLiteral("help.extra"), [&shown] { ++shown; });
  EXPECT_TRUE(show->isEnabled());
  show->trigger();
  EXPECT_EQ(shown, 1);
  // A taken id or a missing menu adds nothing.
  EXPECT_EQ(registry.addMenuItem(MIActionId::kHelpMenu, QStringLiteral("help.extra"), QStringLiteral("Again")),
            nullptr);
  EXPECT_EQ(registry.addMenuItem(QStringLiteral("menu.none"), QStringLiteral("help.other"), QStringLiteral("X")),
            nullptr);
  // A submenu is registered under its own id, so items can be added to it by name just as to the
  // menus that were there from the start.
  QMenu* palettes = registry.addSubmenu(MIActionId::kHelpMenu, QStringLiteral("menu.palettes"), QStringLiteral("Palettes"));
  ASSERT_NE(palettes, nullptr);
  EXPECT_NE(registry.addMenuItem(QStringLiteral("menu.palettes"), QStringLiteral("help.viewerExtra"), QStringLiteral("Viewer")),
            nullptr);
}

}  // namespace

namespace {

TEST_F(MIMenuActionsTest, TheApplicationsFileListsComeFromTheDemuxersPictureFormatsAndHandlers) {
  // Done before the lists are built, since they draw on the registered handlers.
  TVostMediaEngine::RegisterMediaFileHandlers();
  MIFileTypeLists lists(MIApplicationFileTypeSources());
  const std::vector<std::string>& extensions = lists.fileExtensions();
  ASSERT_FALSE(extensions.empty());
  // The first entry is fixed in both lists, while the others are only looked for, wherever they
  // stand.
  EXPECT_EQ(extensions.front(), "mov");
  EXPECT_EQ(lists.fileTypes().front(), "'MooV'");
  for (const char* expected : {"wav", "mp4", "png"})
    EXPECT_NE(std::find(extensions.begin(), extensions.end(), expected), extensions.end()) << expected;
  // Every entry must be a single extension in lower case: a comma or a space would mean that a
  // source's combined list was taken over unsplit.
  for (const std::string& extension : extensions) {
    EXPECT_EQ(extension.find(','), std::string::npos) << extension;
    EXPECT_EQ(extension.find(' '), std::string::npos) << extension;
    EXPECT_EQ(QString::fromStdString(extension).toLower().toStdString(), extension);
  }
}

}  // namespace
