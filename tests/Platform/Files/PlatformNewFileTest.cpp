// New files made without writing through what their name already holds: whatever sits at
// the name (a file, a link to a file, a link to nowhere) makes the creation fail and stays
// as it was, and of creators racing for one name exactly one gets the file.

#include "Platform/NewFile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/TestFolder.h"

namespace {

std::vector<uint8_t> NewFileBytes(const std::string& text) { return {text.begin(), text.end()}; }

TEST(PlatformNewFileTest, ANameAlreadyTakenIsNeitherOpenedNorFollowed) {
  TestFolder folder("new-file");
  const std::string precious = folder.File("precious");
  TestFolder::WriteBytes(precious, NewFileBytes("kept"));
  std::filesystem::create_symlink(precious, folder.File("link"));
  std::filesystem::create_symlink(folder.File("nowhere"), folder.File("dangling"));
  for (const char* name : {"precious", "link", "dangling"}) {
    SCOPED_TRACE(name);
    errno = 0;
    const int fd = PlatformCreateNewFile(folder.File(name));
    const int error = errno;
    EXPECT_EQ(fd, -1);
    EXPECT_EQ(error, EEXIST);
    if (fd >= 0)
      ::close(fd);
    EXPECT_EQ(TestFolder::ReadBytes(precious), NewFileBytes("kept"));
    EXPECT_FALSE(std::filesystem::exists(folder.File("nowhere")));
  }
  // A free name is made, with the mode asked for.
  const int fd = PlatformCreateNewFile(folder.File("new"), 0600);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(::write(fd, "mine", 4), 4);
  ::close(fd);
  EXPECT_EQ(TestFolder::ReadBytes(folder.File("new")), NewFileBytes("mine"));
  EXPECT_EQ(std::filesystem::status(folder.File("new")).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// Each creator checks that the name is free, then creates it: all of them check before any
// creates, as happens when two writers look at once. One gets the file and writes it whole;
// the others get EEXIST and write nothing into it.
TEST(PlatformNewFileTest, OfCreatorsRacingForOneNameOneGetsTheFile) {
  TestFolder folder("new-file-race");
  const std::string path = folder.File("take.mov");
  constexpr int kCreators = 4;
  std::atomic<int> checked{0};
  std::vector<int> fds(kCreators, -1);
  std::vector<int> errors(kCreators, 0);
  std::vector<std::thread> creators;
  for (int i = 0; i < kCreators; ++i)
    creators.emplace_back([&, i] {
      const bool free = !std::filesystem::exists(path);
      checked.fetch_add(1);
      while (checked.load() < kCreators)
        std::this_thread::yield();
      if (!free)
        return;
      fds[size_t(i)] = PlatformCreateNewFile(path);
      errors[size_t(i)] = fds[size_t(i)] < 0 ? errno : 0;
      if (fds[size_t(i)] >= 0) {
        const std::string text = "creator " + std::to_string(i);
        EXPECT_EQ(::write(fds[size_t(i)], text.data(), text.size()), ssize_t(text.size()));
        ::close(fds[size_t(i)]);
      }
    });
  for (std::thread& creator : creators)
    creator.join();

  int winner = -1;
  for (int i = 0; i < kCreators; ++i) {
    if (fds[size_t(i)] >= 0) {
      EXPECT_EQ(winner, -1) << "creators " << winner << " and " << i << " both got the file";
      winner = i;
    } else {
      EXPECT_EQ(errors[size_t(i)], EEXIST) << "creator " << i;
    }
  }
  ASSERT_NE(winner, -1);
  EXPECT_EQ(TestFolder::ReadBytes(path), NewFileBytes("creator " + std::to_string(winner)));
}

}  // namespace
