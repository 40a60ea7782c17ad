// The shell's answers to the interface model: a private temporary folder, the GUI thread's
// queue reached from any thread, alerts; and the private user-command log.
#include "App/MIShellServices.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <fstream>
#include <thread>

#include "App/MIStartup.h"
#include "App/QtWidgetTestSupport.h"
#include "Zz/ZzException.h"
#include "support/MIPortFakes.h"
#include "support/TestFolder.h"

namespace {

using MIShellServicesTest = QtWidgetTest;

// Hooks for services that reach no window: notifications cannot be handed over.
MIShellWindowHooks NoWindows() {
  // All three hooks are filled in, even those that do nothing, because MIShellServices refuses an
  // empty one by throwing.
  return {[] {}, [] {}, [](unsigned long, uint64_t, void*) { return false; }};
}

// lstat reports on a link itself and not on its target. The mask drops the file type and keeps the
// permission bits with setuid, setgid and sticky, so a private folder compares as 0700.
mode_t ModeOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

TEST_F(MIShellServicesTest, TheTemporaryFolderIsPrivateAndGoesWithTheServices) {
  std::string path;
  {
    // The inner scope destroys the services before the last check, which looks for the folder
    // after they are gone.
    MIShellServices services(NoWindows());
    path = services.tempDirectory();
    ASSERT_FALSE(path.empty());
    EXPECT_TRUE(std::filesystem::is_directory(path));
    EXPECT_EQ(ModeOf(path), 0700u);
    EXPECT_EQ(services.tempDirectory(), path);
    // With a file in it the folder cannot be removed by a plain rmdir, so the clean-up has to
    // delete the contents too.
    std::ofstream(path + "/clip.mtga") << "audio";
  }
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(MIShellServicesTest, CallsPostedFromAnyThreadRunInOrderOnTheGuiThreadAndKeepTheirExceptions) {
  mi_test::AlertRecorder alerts;
  MIShellServices services(NoWindows());
  std::vector<int> order;
  std::atomic<bool> offGuiThread{false};
  std::thread worker([&] {
    services.postToMain([&] {
      offGuiThread = QThread::currentThread() != QCoreApplication::instance()->thread();
      order.push_back(1);
    });
    // Thrown by pointer between two ordinary calls: the queue must catch it, turn it into an alert
    // and still run the call behind it.
    services.postToMain([] { throw new ZzGenericException("lost", "w.cpp", 9); });
    services.postToMain([&] { order.push_back(2); });
  });
  // Joining first guarantees that all three calls are queued, while none can have run because this
  // thread has not processed events. The single processEvents after it then runs them in posting
  // order.
  worker.join();
  EXPECT_TRUE(order.empty());
  QCoreApplication::processEvents();
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_FALSE(offGuiThread);
  EXPECT_EQ(alerts.fMessages, std::vector<std::string>{"Exception raised in w.cpp at line 9 : lost"});
}

TEST_F(MIShellServicesTest, NotificationsGoToTheHandOverAndAlertsToThePresenter) {
  mi_test::AlertRecorder alerts;
  std::vector<uint64_t> handed;
  MIShellWindowHooks hooks = NoWindows();
  hooks.handOver = [&](unsigned long code, uint64_t id, void*) {
    // Packs both arguments into one number, so code 1976 with id 4 is expected as 197604.
    handed.push_back(code * 100 + id);
    return true;
  };
  MIShellServices services(std::move(hooks));
  services.sendNotification(1976, 4, nullptr);
  EXPECT_EQ(handed, std::vector<uint64_t>{197604});
  EXPECT_TRUE(services.runAlert("Delete it?", "Delete", "Cancel"));
  EXPECT_EQ(alerts.fMessages, std::vector<std::string>{"Delete it?"});
}

// A hook the shell forgot is named when the services are made, not met later as a road
// that does nothing.
TEST_F(MIShellServicesTest, AnEmptyWindowHookIsRefusedByName) {
  for (const char* name : {"clearSelections", "redrawMainWindows", "handOver"}) {
    // Each round starts from a full set and empties one hook, so the error text has to name
    // exactly that one.
    MIShellWindowHooks hooks = NoWindows();
    if (std::string(name) == "clearSelections") hooks.clearSelections = nullptr;
    if (std::string(name) == "redrawMainWindows") hooks.redrawMainWindows = nullptr;
    if (std::string(name) == "handOver") hooks.handOver = nullptr;
    try {
      MIShellServices services(std::move(hooks));
      ADD_FAILURE() << name << " left empty was accepted";
    } catch (const std::invalid_argument& error) {
      EXPECT_NE(std::string(error.what()).find(name), std::string::npos) << error.what();
    }
  }
}

TEST(MIUserCommandsLogTest, TheLogIsMadePrivateToTheUserAndNeverFollowsALink) {
  TestFolder folder("strovane-log");
  const char* previous = std::getenv("XDG_STATE_HOME");
  // The value is copied because setenv may invalidate the pointer from getenv; afterwards previous
  // is only tested for null.
  const std::string saved = previous != nullptr ? previous : "";
  setenv("XDG_STATE_HOME", folder.Path().c_str(), 1);
  const std::string expected = folder.Path() + "/Strovane-AV/Strovane-AV.txt";

  std::filesystem::create_directories(folder.Path() + "/Strovane-AV");
  std::ofstream(expected) << "older lines\n";
  // Starts with a file others can read, to show that an existing log is narrowed to 0600 and keeps
  // its lines.
  chmod(expected.c_str(), 0644);
  EXPECT_EQ(MIPrepareUserCommandsLog(), expected);
  EXPECT_EQ(ModeOf(expected), 0600u);
  EXPECT_EQ(ModeOf(folder.Path() + "/Strovane-AV"), 0700u);
  std::ifstream kept(expected);
  std::string line;
  std::getline(kept, line);
  EXPECT_EQ(line, "older lines");

  // A link planted where the log goes is not written through.
  std::filesystem::remove(expected);
  const std::string target = folder.File("elsewhere.txt");
  std::ofstream(target) << "";
  chmod(target.c_str(), 0644);
  std::filesystem::create_symlink(target, expected);
  // An empty path is the refusal. The target must keep mode 0644, since a chmod through the link
  // would have changed it.
  EXPECT_EQ(MIPrepareUserCommandsLog(), "");
  EXPECT_EQ(ModeOf(target), 0644u);

  if (previous != nullptr) {
    setenv("XDG_STATE_HOME", saved.c_str(), 1);
  } else {
    // A variable that was not set is removed again, because an empty value is not the same as
    // none.
    unsetenv("XDG_STATE_HOME");
  }
}

} // namespace
