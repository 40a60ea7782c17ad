// Help > Strovane-AV Help: the page found beside the program or where it is installed, handed
// to the desktop as a local file, nothing at all (no message) when it is missing, and the
// page's place told to the user when the desktop cannot open it. Help is offered with no
// document open.

#include "App/MIHelp.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QUrl>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "App/QtWidgetTestSupport.h"
#include "Source/MI/Shell/MIActionRegistry.h"
#include "Source/MI/Shell/MIMenuActions.h"
#include "Zz/ZzDialogs.h"
#include "support/TestFolder.h"
#include "support/TitledAlerts.h"

namespace {

namespace fs = std::filesystem;

// Takes the URLs the desktop would be asked to open.
class UrlCatcher : public QObject {
  Q_OBJECT
public:
  UrlCatcher() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
  ~UrlCatcher() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
  QList<QUrl> urls;
public slots:
  void open(const QUrl& url) { urls << url; }
};

// A desktop that has nothing to open a page with: the handler it names does not exist.
class NoLauncher : public QObject {
public:
  NoLauncher() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "noSuchLauncher"); }
  ~NoLauncher() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
};

class MIHelpTest : public QtWidgetTest {
protected:
  std::string Page(const std::string& relative) {
    const fs::path path = fs::path(fFolder.Path()) / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "<html></html>";
    return fs::weakly_canonical(path).string();
  }
  TestFolder fFolder{"help"};
};

TEST_F(MIHelpTest, ThePageIsFoundBesideTheProgramOrWhereItIsInstalled) {
  const QString program = QString::fromStdString(fFolder.Path() + "/bin");
  fs::create_directories(fFolder.Path() + "/bin");
  EXPECT_EQ(MIHelpFilePath(program), "");
  const std::string installed = Page("share/strovane-av/help/index.htm");
  EXPECT_EQ(MIHelpFilePath(program), installed);
  // The build tree's copy beside the program comes first.
  const std::string beside = Page("bin/help/index.htm");
  EXPECT_EQ(MIHelpFilePath(program), beside);
  // A folder of that name is no page.
  fs::remove_all(fFolder.Path() + "/bin/help");
  fs::remove_all(fFolder.Path() + "/share");
  fs::create_directories(fFolder.Path() + "/bin/help/index.htm");
  EXPECT_EQ(MIHelpFilePath(program), "");
}

TEST_F(MIHelpTest, TheHelpItemOpensThePageWithTheDesktopAndAMissingPageDoesNothing) {
  MIActionRegistry registry;
  MIMenuActions actions(registry);
  const std::string page = Page("bin/help/index.htm");
  std::string path = page;
  actions.hooks().helpFilePath = [&path] { return path; };
  UrlCatcher desktop;
  QAction* help = actions.item(QStringLiteral("showHelp:"));
  ASSERT_NE(help, nullptr);
  EXPECT_EQ(help->shortcut(), QKeySequence(Qt::Key_F1));
  actions.perform(help);
  ASSERT_EQ(desktop.urls.size(), 1);
  EXPECT_EQ(desktop.urls.front(), QUrl::fromLocalFile(QString::fromStdString(page)));
  // No page: nothing is opened and no window shows.
  path.clear();
  actions.perform(help);
  EXPECT_EQ(desktop.urls.size(), 1);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(MIHelpTest, WhenTheDesktopCannotOpenThePageTheUserIsToldWhereItIs) {
  MIActionRegistry registry;
  MIMenuActions actions(registry);
  const std::string page = Page("bin/help/index.htm");
  actions.hooks().helpFilePath = [&page] { return page; };
  TitledAlerts alerts;
  NoLauncher desktop;
  actions.perform(actions.item(QStringLiteral("showHelp:")));
  ASSERT_EQ(alerts.fAlerts.size(), 1u);
  EXPECT_EQ(alerts.fAlerts[0].rfind("Strovane-AV Help|", 0), 0u);
  EXPECT_NE(alerts.fAlerts[0].find("\"" + page + "\""), std::string::npos);
}

TEST_F(MIHelpTest, HelpIsOfferedWithNoDocumentOpen) {
  MIActionRegistry registry;
  MIMenuActions actions(registry);
  actions.validate();
  EXPECT_TRUE(actions.item(QStringLiteral("showHelp:"))->isEnabled());
}

// The page that ships with the program says what the people reading it look for.
TEST_F(MIHelpTest, TheShippedPageCoversTheApplicationItsWindowsKeysAndExports) {
  const std::string shipped = MIHelpFilePath(QStringLiteral(STROVANE_APP_BINARY_DIR));
  ASSERT_FALSE(shipped.empty());
  std::ifstream in(shipped);
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  for (const char* part : {"What Strovane-AV does", "Palettes", "Key commands", "Where exports go", "Ctrl</kbd>+<kbd>E"})
    EXPECT_NE(text.find(part), std::string::npos) << part;
  // The audio export writes sound files of three kinds, no headerless samples.
  const size_t raw = text.find("Export Raw Audio...</b>");
  ASSERT_NE(raw, std::string::npos);
  const std::string item = text.substr(raw, text.find("</li>", raw) - raw);
  for (const char* kind : {"AIFF", "AIFC", "WAVE"})
    EXPECT_NE(item.find(kind), std::string::npos) << kind << " in: " << item;
  EXPECT_EQ(item.find("raw sample"), std::string::npos) << item;
}

}  // namespace

#include "MIHelpTest.moc"
