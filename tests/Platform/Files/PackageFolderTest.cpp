// The door to a package's files, against what a package may hold that is not its own: at
// the name of each of its files a pipe, a link to a file of the user's outside, a link into
// another package, a folder for a file and a file for a folder. Every operation ends at once
// with its refusal, and nothing outside the package changes.

#include "Platform/Files/PackageFolder.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/TestFolder.h"

namespace {

namespace fs = std::filesystem;

// Runs `operation` in a child process and answers its result, or "hung" when it has not
// ended within two seconds (the child is killed then): an open of a pipe waits for good.
std::string EndsWith(const std::function<bool()>& operation) {
  const pid_t child = ::fork();
  if (child == 0) _exit(operation() ? 0 : 1);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  int status = 0;
  while (::waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return "hung";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? "done" : "refused";
}

// The bytes and times of every file below `root`, links as their text.
std::string TreeState(const std::string& root) {
  std::string state;
  std::error_code error;
  for (const auto& entry : fs::recursive_directory_iterator(root, error)) {
    struct stat info {};
    ::lstat(entry.path().c_str(), &info);
    state += entry.path().string() + " " + std::to_string(info.st_mode) + " " +
             std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec) + " ";
    if (entry.is_symlink(error))
      state += fs::read_symlink(entry.path(), error).string();
    else if (entry.is_regular_file(error))
      state += std::to_string(entry.file_size(error));
    state += "\n";
  }
  return state;
}

enum class Hostile { kPipe, kLinkOutside, kLinkIntoPackage, kFolderForFile, kFileForFolder };

struct HostileCase {
  Hostile kind;
  const char* name;
};

constexpr HostileCase kHostile[] = {
    {Hostile::kPipe, "a pipe"},
    {Hostile::kLinkOutside, "a link to a file outside"},
    {Hostile::kLinkIntoPackage, "a link into another package"},
    {Hostile::kFolderForFile, "a folder for a file"},
    {Hostile::kFileForFolder, "a file for a folder"},
};

class PackageFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(fRoot.File("Song.ZOK"));
    fs::create_directory(fRoot.File("Other.ZOK"));
    fs::create_directory(fRoot.File("outside"));
    TestFolder::WriteBytes(fRoot.File("outside/secret.txt"), {'s', 'e', 'c', 'r', 'e', 't'});
    TestFolder::WriteBytes(fRoot.File("Other.ZOK/take.wav"), {'t', 'a', 'k', 'e'});
    fs::create_directory(fRoot.File("Other.ZOK/Recovered Recordings"));
    fPackage = PlatformPackageFolder::Hold(fRoot.File("Song.ZOK"));
    ASSERT_NE(fPackage, nullptr);
  }

  // Puts the hostile entry at `name` in the package: a folder's name ("Recovered
  // Recordings") for the folder cases.
  void Plant(Hostile kind, const std::string& name) {
    const std::string path = fRoot.File("Song.ZOK/" + name);
    switch (kind) {
      case Hostile::kPipe: ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); break;
      case Hostile::kLinkOutside: fs::create_symlink(fRoot.File("outside/secret.txt"), path); break;
      case Hostile::kLinkIntoPackage: fs::create_symlink("../Other.ZOK/take.wav", path); break;
      case Hostile::kFolderForFile: fs::create_directory(path); break;
      case Hostile::kFileForFolder: TestFolder::WriteBytes(path, {'x'}); break;
    }
  }

  std::string Outside() const { return TreeState(fRoot.File("outside")) + TreeState(fRoot.File("Other.ZOK")); }

  TestFolder fRoot{"package-folder"};
  std::shared_ptr<const PlatformPackageFolder> fPackage;
};

TEST_F(PackageFolderTest, EveryOperationOnAHostileFileEndsAtOnceRefusedAndLeavesTheOutsideAlone) {
  struct Operation {
    const char* name;
    std::function<bool(const PlatformPackageFolder&, const std::string&)> run;
    // Whether it may succeed on an entry that is not a regular file (a removal takes a link
    // away as a link, a rename moves it as it is, a whole write puts a file in its place).
    bool actsOnTheEntryItself;
  };
  const Operation operations[] = {
      {"read", [](const PlatformPackageFolder& p, const std::string& n) { return p.OpenForReading(n).IsOpen(); }, false},
      {"append", [](const PlatformPackageFolder& p, const std::string& n) { return p.AppendWhole(n, "line\n"); }, false},
      {"update", [](const PlatformPackageFolder& p, const std::string& n) { return p.OpenForUpdating(n).IsOpen(); }, false},
      {"create", [](const PlatformPackageFolder& p, const std::string& n) { return p.CreateNew(n).IsOpen(); }, false},
      {"read whole",
       [](const PlatformPackageFolder& p, const std::string& n) {
         std::string bytes;
         return p.ReadWhole(n, &bytes, 1 << 20);
       },
       false},
      {"link", [](const PlatformPackageFolder& p, const std::string& n) { return p.Link(n, "second"); }, false},
      {"regular", [](const PlatformPackageFolder& p, const std::string& n) { return p.IsRegularFile(n); }, false},
      {"write whole", [](const PlatformPackageFolder& p, const std::string& n) { return p.WriteWhole(n, "new"); }, true},
      {"remove", [](const PlatformPackageFolder& p, const std::string& n) { return p.Remove(n); }, true},
      {"rename", [](const PlatformPackageFolder& p, const std::string& n) { return p.Rename(n, "moved"); }, true},
  };
  for (const HostileCase& hostile : kHostile) {
    if (hostile.kind == Hostile::kFileForFolder) continue;
    for (const Operation& operation : operations) {
      SCOPED_TRACE(std::string(operation.name) + " of " + hostile.name);
      Plant(hostile.kind, "take.wav");
      const std::string before = Outside();
      const std::string result = EndsWith([&] { return operation.run(*fPackage, "take.wav"); });
      EXPECT_NE(result, "hung");
      if (!operation.actsOnTheEntryItself) EXPECT_EQ(result, "refused");
      EXPECT_EQ(Outside(), before);
      std::error_code ignored;
      for (const char* left : {"take.wav", "second", "moved"}) fs::remove_all(fRoot.File(std::string("Song.ZOK/") + left), ignored);
    }
  }
}

TEST_F(PackageFolderTest, AFolderOnTheWayThatIsNotThePackagesOwnIsNeverEntered) {
  for (const HostileCase& hostile : kHostile) {
    if (hostile.kind == Hostile::kFolderForFile) continue;
    SCOPED_TRACE(hostile.name);
    const std::string folder = "Recovered Recordings";
    if (hostile.kind == Hostile::kLinkIntoPackage)
      fs::create_symlink("../Other.ZOK/Recovered Recordings", fRoot.File("Song.ZOK/" + folder));
    else if (hostile.kind == Hostile::kLinkOutside)
      fs::create_symlink(fRoot.File("outside"), fRoot.File("Song.ZOK/" + folder));
    else
      Plant(hostile.kind, folder);
    const std::string before = Outside();
    EXPECT_EQ(EndsWith([&] { return fPackage->Subfolder(folder, true) != nullptr; }), "refused");
    EXPECT_EQ(EndsWith([&] { return fPackage->AppendWhole(folder + "/.not-yet-told", "capture playable t.mov\n"); }),
              "refused");
    EXPECT_EQ(EndsWith([&] { return fPackage->CreateNew(folder + "/take.wav").IsOpen(); }), "refused");
    EXPECT_EQ(EndsWith([&] { return fPackage->Remove(folder + "/take.wav"); }), "refused");
    EXPECT_EQ(EndsWith([&] { return !fPackage->List(folder).empty(); }), "refused");
    EXPECT_EQ(Outside(), before);
    std::error_code ignored;
    fs::remove_all(fRoot.File("Song.ZOK/" + folder), ignored);
  }
}

TEST_F(PackageFolderTest, RefusalsNameWhatStandsThere) {
  const struct {
    Hostile kind;
    int error;
  } cases[] = {
      {Hostile::kPipe, ENXIO},
      {Hostile::kLinkOutside, ELOOP},
      {Hostile::kLinkIntoPackage, ELOOP},
      {Hostile::kFolderForFile, EISDIR},
  };
  for (const auto& c : cases) {
    Plant(c.kind, "take.wav");
    errno = 0;
    EXPECT_FALSE(fPackage->OpenForReading("take.wav").IsOpen());
    EXPECT_EQ(errno, c.error) << PlatformPackageRefusalText(errno);
    std::error_code ignored;
    fs::remove_all(fRoot.File("Song.ZOK/take.wav"), ignored);
  }
  for (const char* name : {"", "/etc/passwd", "../Other.ZOK/take.wav", "a/../take.wav", "a//b", "./take.wav", "a/"}) {
    errno = 0;
    EXPECT_FALSE(fPackage->OpenForReading(name).IsOpen()) << name;
    EXPECT_EQ(errno, EINVAL) << name;
  }
}

TEST_F(PackageFolderTest, FilesGoIntoTheHeldFolderWhateverItIsCalledNow) {
  ASSERT_TRUE(fPackage->AppendWhole(".media-origins", "recording take.wav\n"));
  fs::rename(fRoot.File("Song.ZOK"), fRoot.File("Song 2.ZOK"));
  // A copy at the old name, as a person keeps a backup.
  fs::create_directory(fRoot.File("Song.ZOK"));
  const std::string backup = TreeState(fRoot.File("Song.ZOK"));
  ASSERT_TRUE(fPackage->AppendWhole(".media-origins", "capture t.mov\n"));
  ASSERT_TRUE(fPackage->WriteWhole("Settings.plist", "settings"));
  const auto aside = fPackage->Subfolder("Recovered Recordings", true);
  ASSERT_NE(aside, nullptr);
  ASSERT_TRUE(aside->CreateNew("take.wav").IsOpen());
  EXPECT_EQ(TreeState(fRoot.File("Song.ZOK")), backup);
  EXPECT_EQ(fPackage->CurrentPath(), fRoot.File("Song 2.ZOK"));
  std::string journal;
  ASSERT_TRUE(fPackage->ReadWhole(".media-origins", &journal, 1024));
  EXPECT_EQ(journal, "recording take.wav\ncapture t.mov\n");
  EXPECT_TRUE(fs::is_regular_file(fRoot.File("Song 2.ZOK/Recovered Recordings/take.wav")));
  EXPECT_TRUE(fs::is_regular_file(fRoot.File("Song 2.ZOK/Settings.plist")));
  // Once removed, the folder is nowhere.
  fs::remove_all(fRoot.File("Song 2.ZOK"));
  EXPECT_EQ(fPackage->CurrentPath(), "");
  EXPECT_FALSE(fPackage->AppendWhole(".media-origins", "capture t.mov\n"));
}

TEST_F(PackageFolderTest, RenamingWithoutReplacingKeepsWhatStandsAtTheName) {
  TestFolder::WriteBytes(fRoot.File("Song.ZOK/a"), {'a'});
  TestFolder::WriteBytes(fRoot.File("Song.ZOK/b"), {'b'});
  errno = 0;
  EXPECT_FALSE(fPackage->Rename("a", "b", false));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(TestFolder::ReadBytes(fRoot.File("Song.ZOK/b")), std::vector<uint8_t>{'b'});
  EXPECT_TRUE(fPackage->Rename("a", "b"));
  EXPECT_EQ(TestFolder::ReadBytes(fRoot.File("Song.ZOK/b")), std::vector<uint8_t>{'a'});
}

}  // namespace
