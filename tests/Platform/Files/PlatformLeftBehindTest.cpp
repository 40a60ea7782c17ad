// What a killed process left beside a file the user chose: the clean-up removes the file a
// note names when it is still the very file noted, whatever bytes the folder's name holds
// (newlines too), and the note goes with it; a file put in its place since is kept.

#include "Platform/LeftBehind.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/TestFolder.h"

namespace {

namespace fs = std::filesystem;

// The user's state folder moved into the test's folder for as long as it lives.
class LeftBehindStateFolder {
 public:
  explicit LeftBehindStateFolder(const std::string& path) {
    if (const char* kept = std::getenv("XDG_STATE_HOME"))
      fKept = kept;
    ::setenv("XDG_STATE_HOME", path.c_str(), 1);
  }
  ~LeftBehindStateFolder() {
    if (fKept)
      ::setenv("XDG_STATE_HOME", fKept->c_str(), 1);
    else
      ::unsetenv("XDG_STATE_HOME");
  }
  LeftBehindStateFolder(const LeftBehindStateFolder&) = delete;
  LeftBehindStateFolder& operator=(const LeftBehindStateFolder&) = delete;

 private:
  std::optional<std::string> fKept;
};

// Notes `path` in a child process that is then killed, as an export is: the note stays,
// held by nobody.
void NoteAndGetKilled(const std::string& path) {
  const pid_t child = ::fork();
  if (child == 0) {
    new PlatformLeftBehindNote(path);
    ::raise(SIGKILL);
    ::_exit(3);
  }
  ASSERT_GT(child, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
}

std::vector<std::string> NotesIn(const std::string& state) {
  std::vector<std::string> notes;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(state + "/strovane-av/left-behind", error))
    notes.push_back(entry.path().filename().string());
  return notes;
}

TEST(PlatformLeftBehindTest, WhatAKilledProcessLeftGoesWhateverItsFolderIsNamed) {
  const struct {
    const char* name;
    std::string folder;
    std::string file;
  } cases[] = {
      {"a plain folder", "Movies", ".Doc.mov.sound-Ab12Cd"},
      {"a newline in the folder's name", "My\nMovies", ".Doc.mov.sound-Ab12Cd"},
      {"a folder named by a newline at its end", "Movies\n", ".Doc.mov.sound-Ab12Cd"},
      {"newlines in the file's name", "Movies", ".Doc\n.mov.sound-Ab12Cd\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestFolder root("left-behind");
    const LeftBehindStateFolder state(root.File("state"));
    const std::string folder = root.File(c.folder);
    fs::create_directory(folder);
    const std::string left = folder + "/" + c.file;
    TestFolder::WriteBytes(left, {1, 2, 3});
    NoteAndGetKilled(left);
    ASSERT_EQ(NotesIn(root.File("state")).size(), 1u) << "nothing was noted";

    EXPECT_EQ(PlatformRemoveLeftBehind(), std::vector<std::string>{left});
    EXPECT_FALSE(fs::exists(left)) << "what the killed process left is still there";
    EXPECT_TRUE(NotesIn(root.File("state")).empty());
  }
}

// A file the user put at the noted name since is not the file noted: it stays, and the note,
// which names nothing left, goes. A note its process still holds is left alone.
TEST(PlatformLeftBehindTest, OnlyTheNotedFileGoesAndOnlyOnceItsProcessIsGone) {
  TestFolder root("left-behind-kept");
  const LeftBehindStateFolder state(root.File("state"));
  const std::string replaced = root.File(".Doc.mov.exporting-Xy12Zw");
  TestFolder::WriteBytes(replaced, {1});
  NoteAndGetKilled(replaced);
  TestFolder::WriteBytes(replaced + ".new", {7});
  fs::rename(replaced + ".new", replaced);

  const std::string held = root.File(".Other.mov.sound-Qq11Rr");
  TestFolder::WriteBytes(held, {2});
  {
    const PlatformLeftBehindNote note(held);
    ASSERT_FALSE(note.NotePath().empty());
    EXPECT_TRUE(PlatformRemoveLeftBehind().empty());
    EXPECT_EQ(TestFolder::ReadBytes(replaced), std::vector<uint8_t>{7});
    EXPECT_TRUE(fs::exists(held));
    EXPECT_EQ(NotesIn(root.File("state")), std::vector<std::string>{fs::path(note.NotePath()).filename().string()});
  }
  EXPECT_TRUE(NotesIn(root.File("state")).empty());
}

}  // namespace
