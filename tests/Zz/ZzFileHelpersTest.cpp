/*
 * Checks file copying and the conversion between paths and file references against real files in a
 * test folder. The fixture supplies helpers that write and read data and resource forks and list
 * the folder, so a test can compare bytes, permissions and any leftovers. A plain copy reports
 * ordinary failures by returning false and a cancel by throwing a pointer that the handler
 * deletes. Progress is observed through a scripted presenter, which is created before the manager
 * that reports to it.
 */
#include "Zz/ZzFileHelpers.h"

#include "MIScriptedProgressPresenter.h"
#include "PlatformUtilities/FSHelpers.h"
#include "Zz/ZzException.h"
#include "Zz/ZzString.h"
#include "support/TestFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr uint32_t kCreator = 0x566F7374;  // 'Vost'
constexpr uint32_t kType = 0x41494646;     // 'AIFF'

class ZzFileHelpersTest : public ::testing::Test {
protected:
  // Without a folder the helpers would build paths somewhere else. A fatal failure here keeps the
  // test body from running.
  void SetUp() override {
    ASSERT_FALSE(fFolder.Path().empty());
  }

  std::string PathOf(const char* name) const { return fFolder.File(name); }

  // Replaces an existing file. Binary mode keeps the bytes as given.
  static void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  // Bytes that differ from block to block, so a misplaced block shows.
  static std::string Pattern(size_t size) {
    // i * 7 alone repeats after 256 bytes, so blocks would look alike. Adding i / 4099 shifts the
    // values along the file: byte 0 is 0, while byte 65536 is 15, because 65536 * 7 has a zero low
    // byte and 65536 / 4099 is 15.
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
      bytes[i] = static_cast<char>((i * 7 + i / 4099) & 0xFF);
    return bytes;
  }

  // The directory is read in no fixed order, so the names are sorted to be comparable. Sorting is
  // by byte value, which puts capitals before small letters. Listing the whole folder also reveals
  // temporary files under unforeseen names.
  std::vector<std::string> FolderEntries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(fFolder.Path()))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // Returns void because the fatal assertions leave the function by a plain return. They end only
  // this helper, and the calling test goes on.
  static void SetResourceFork(const std::string& path, const std::string& bytes) {
    FSRef ref;
    ASSERT_EQ(ZzPathToFSRef(ZzString(path.c_str()), &ref), noErr);
    std::string forkName;
    ASSERT_EQ(FSGetResourceForkName(&forkName), noErr);
    // The result is not checked because the fork may exist already. If it could not be created,
    // the open below fails.
    FSCreateFork(&ref, forkName);
    FSIORefNum fork = 0;
    ASSERT_EQ(FSOpenFork(&ref, forkName, fsWrPerm, &fork), noErr);
    uint32_t written = 0;
    EXPECT_EQ(FSWriteFork(fork, fsFromStart, 0, static_cast<uint32_t>(bytes.size()), bytes.data(), &written),
              noErr);
    ASSERT_EQ(FSCloseFork(fork), noErr);
  }

  // The bracketed markers keep a missing file or an unopened fork apart from a fork that opens but
  // is empty, which gives an empty string.
  static std::string ResourceFork(const std::string& path) {
    FSRef ref;
    if (ZzPathToFSRef(ZzString(path.c_str()), &ref) != noErr)
      return "<no file>";
    std::string forkName;
    FSGetResourceForkName(&forkName);
    FSIORefNum fork = 0;
    if (FSOpenFork(&ref, forkName, fsRdPerm, &fork) != noErr)
      return "<no fork>";
    // Reads up to 1 MiB, more than these tests write. The request normally runs past the end of
    // the fork, so count, not the status, tells how much arrived.
    std::string bytes(1 << 20, '\0');
    uint32_t count = 0;
    FSReadFork(fork, fsFromStart, 0, static_cast<uint32_t>(bytes.size()), bytes.data(), &count);
    FSCloseFork(fork);
    bytes.resize(count);
    return bytes;
  }

  TestFolder fFolder{"zzfiles"};
};

TEST_F(ZzFileHelpersTest, CopyReportsTheFractionCopiedAfterEachWrite) {
  const std::string data = Pattern(9 * 1024 * 1024 + 5);
  WriteFile(PathOf("take.aif"), data);
  // Set explicitly so that the expected mode does not depend on the umask of the test run.
  ASSERT_EQ(chmod(PathOf("take.aif").c_str(), 0644), 0);
  MIScriptedProgressPresenter window;
  MIProgressBarDlgManager manager("Copying media files into project", false);
  ASSERT_TRUE(ZzCopyFile(PathOf("take.aif").c_str(), PathOf("copy.aif").c_str(), &manager));
  // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of data.
  EXPECT_TRUE(ReadFile(PathOf("copy.aif")) == data);
  // The middle value fits a first write of 8 MiB: 8388608 of 9437189 bytes is 88.9 percent,
  // rounded to 89. The remaining 1048581 bytes bring it to 100.
  EXPECT_EQ(window.bars, (std::vector<int>{0, 89, 100}));
  struct stat info {};
  ASSERT_EQ(stat(PathOf("copy.aif").c_str(), &info), 0);
  // Readable as the source is, never more: a private source gives a private copy.
  EXPECT_EQ(info.st_mode & 0777, 0644u);
  EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"copy.aif", "take.aif"}));
  ASSERT_EQ(chmod(PathOf("take.aif").c_str(), 0600), 0);
  ASSERT_TRUE(ZzCopyFile(PathOf("take.aif").c_str(), PathOf("private.aif").c_str(), nullptr));
  ASSERT_EQ(stat(PathOf("private.aif").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(ZzFileHelpersTest, EmptyFileCopiesWithoutAnyProgressReport) {
  WriteFile(PathOf("empty"), "");
  MIScriptedProgressPresenter window;
  MIProgressBarDlgManager manager("Copying", false);
  ASSERT_TRUE(ZzCopyFile(PathOf("empty").c_str(), PathOf("copy").c_str(), &manager));
  EXPECT_TRUE(std::filesystem::exists(PathOf("copy")));
  EXPECT_EQ(std::filesystem::file_size(PathOf("copy")), 0u);
  // Reports follow writes, and an empty file needs none, so no session is begun. The copy must
  // exist all the same.
  EXPECT_EQ(window.sessionsBegun, 0);
  EXPECT_TRUE(window.bars.empty());
}

TEST_F(ZzFileHelpersTest, CancelLeavesNoPartialFileAndKeepsTheOldDestination) {
  WriteFile(PathOf("big.mov"), Pattern(9 * 1024 * 1024));
  WriteFile(PathOf("MovieFile_1.mov"), "previous contents");
  MIScriptedProgressPresenter window;
  window.AnswerAtRun(1);
  MIProgressBarDlgManager manager("Copying", false);
  ZzException* thrown = nullptr;
  try {
    ZzCopyFile(PathOf("big.mov").c_str(), PathOf("MovieFile_1.mov").c_str(), &manager);
  } catch (ZzException* e) {
    thrown = e;
  }
  ASSERT_NE(thrown, nullptr);
  EXPECT_NE(dynamic_cast<ZzExceptionCancel*>(thrown), nullptr);
  delete thrown;
  // The old destination must survive a cancel unchanged, so it may be replaced only when the new
  // data is complete. The folder listing then shows that no partial file stayed behind.
  EXPECT_EQ(ReadFile(PathOf("MovieFile_1.mov")), "previous contents");
  EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"MovieFile_1.mov", "big.mov"}));

  ASSERT_TRUE(ZzCopyFile(PathOf("big.mov").c_str(), PathOf("fresh.mov").c_str(), nullptr));
  // Repeats the cancel with another script value and with no earlier destination, in which case
  // the name must not exist afterwards.
  window.AnswerAtRun(2);
  MIProgressBarDlgManager second("Copying", false);
  EXPECT_THROW(
      {
        try {
          ZzCopyFile(PathOf("big.mov").c_str(), PathOf("new.mov").c_str(), &second);
        } catch (ZzExceptionCancel* e) {
          // Frees the exception before rethrowing its pointer, since the outer check looks only at
          // the type.
          delete e;
          throw;
        }
      },
      ZzExceptionCancel*);
  EXPECT_FALSE(std::filesystem::exists(PathOf("new.mov")));
}

TEST_F(ZzFileHelpersTest, CopyFailsCleanlyOnBadSourceOrDestination) {
  WriteFile(PathOf("victim"), "private");
  WriteFile(PathOf("source"), "payload");
  std::filesystem::create_symlink(PathOf("victim"), PathOf("MovieFile_2.mov"));
  std::filesystem::create_directory(PathOf("folder"));
  // A missing source, a destination that is a symbolic link, one in a folder that does not exist,
  // one that is itself a folder, and a folder as source. Each must return false rather than throw.
  const struct {
    const char* src;
    const char* dst;
  } cases[] = {
      {"missing", "out"},
      {"source", "MovieFile_2.mov"},
      {"source", "no-such-folder/out"},
      {"source", "folder"},
      {"folder", "out"},
  };
  for (const auto& c : cases)
    EXPECT_FALSE(ZzCopyFile(PathOf(c.src).c_str(), PathOf(c.dst).c_str(), nullptr))
        << c.src << " -> " << c.dst;
  // The link was not followed, so its target keeps its bytes, and the link itself was not replaced
  // by a file.
  EXPECT_EQ(ReadFile(PathOf("victim")), "private");
  EXPECT_TRUE(std::filesystem::is_symlink(PathOf("MovieFile_2.mov")));
  EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"MovieFile_2.mov", "folder", "source", "victim"}));
}

TEST_F(ZzFileHelpersTest, MacCopyKeepsResourceForkAndFinderInfo) {
  // 70000 is above 65536, so a fork length kept in 16 bits or a single 64 KiB block would lose the
  // end.
  const std::string rsrc = Pattern(70000);
  WriteFile(PathOf("song.aif"), "FORM data");
  SetResourceFork(PathOf("song.aif"), rsrc);
  FSRef ref;
  ASSERT_EQ(ZzPathToFSRef(ZzString(PathOf("song.aif").c_str()), &ref), noErr);
  ASSERT_EQ(FSChangeCreatorType(&ref, kCreator, kType), noErr);

  ASSERT_TRUE(ZzCopyMacFile(PathOf("song.aif").c_str(), PathOf("copy.aif").c_str(), nullptr));
  EXPECT_EQ(ReadFile(PathOf("copy.aif")), "FORM data");
  EXPECT_TRUE(ResourceFork(PathOf("copy.aif")) == rsrc);
  unsigned long creator = 0;
  unsigned long type = 0;
  ASSERT_EQ(ZzGetCreatorTypeFromPath(ZzString(PathOf("copy.aif").c_str()), &creator, &type), noErr);
  EXPECT_EQ(creator, kCreator);
  EXPECT_EQ(type, kType);
}

TEST_F(ZzFileHelpersTest, MacCopyOfFileWithoutForkLeavesTheCopyWithout) {
  WriteFile(PathOf("plain.txt"), "text");
  WriteFile(PathOf("copy.txt"), "old");
  // Gives the destination a fork that the source lacks. The copy must not keep it, or old
  // resources would be attached to new data.
  SetResourceFork(PathOf("copy.txt"), "stale fork");
  ASSERT_TRUE(ZzCopyMacFile(PathOf("plain.txt").c_str(), PathOf("copy.txt").c_str(), nullptr));
  EXPECT_EQ(ReadFile(PathOf("copy.txt")), "text");
  EXPECT_EQ(ResourceFork(PathOf("copy.txt")), "");
  EXPECT_FALSE(ZzCopyMacFile(PathOf("missing").c_str(), PathOf("copy2.txt").c_str(), nullptr));
}

TEST_F(ZzFileHelpersTest, PathsBecomeReferencesOnlyForExistingItems) {
  WriteFile(PathOf("clip.mov"), "x");
  FSRef ref;
  // A reference needs an existing item, so a missing path gives fnfErr.
  EXPECT_EQ(ZzPathToFSRef(ZzString(PathOf("missing").c_str()), &ref), fnfErr);
  ASSERT_EQ(ZzPathToFSRef(ZzString(PathOf("clip.mov").c_str()).getCFString(), &ref), noErr);
  const std::unique_ptr<ZzString> back = ZzFSRefToPathCopy(&ref);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->getStdString(), PathOf("clip.mov"));
  EXPECT_EQ(ZzFSRefToPathCopy(nullptr), nullptr);

  FSSpec spec;
  ASSERT_EQ(ZzPathToFSSpec(ZzString(PathOf("clip.mov").c_str()), &spec), noErr);
  EXPECT_EQ(spec.name, "clip.mov");
  EXPECT_EQ(ZzPathToFSSpec(ZzString(PathOf("missing").c_str()), &spec), fnfErr);
}

TEST_F(ZzFileHelpersTest, CreatorAndTypeAreZeroUnlessReadFromAFile) {
  std::filesystem::create_directory(PathOf("folder"));
  WriteFile(PathOf("bare"), "x");
  const struct {
    const char* name;
    OSErr err;
  } cases[] = {{"folder", notAFileErr}, {"missing", fnfErr}, {"bare", noErr}};
  for (const auto& c : cases) {
    // Preset to a nonzero value to prove that both outputs are written as 0 on the failing paths
    // too, and for a file that has no creator or type.
    unsigned long creator = 7;
    unsigned long type = 7;
    EXPECT_EQ(ZzGetCreatorTypeFromPath(ZzString(PathOf(c.name).c_str()), &creator, &type), c.err) << c.name;
    EXPECT_EQ(creator, 0u) << c.name;
    EXPECT_EQ(type, 0u) << c.name;
  }
}

}  // namespace
