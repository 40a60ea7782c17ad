/*
 * Makes aliases to real files and folders, changes the disk underneath them, and checks where they
 * lead afterwards. An alias made with a base folder can recover from a move or a replacement below
 * that base, while a minimal one has to find the very item it was made for. Resolving may rewrite
 * the alias bytes in place and reports this through the changed flag, so several cases resolve
 * twice. Whatever is found must also be of the right kind, a regular file or a folder.
 */
#include "Platform/Files/AliasManager.h"
#include "Platform/Files/AliasRecord.h"
#include "Platform/Files/FilesTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

namespace fs = std::filesystem;

class AliasManagerTest : public ::testing::Test {
 protected:
  // Uses EXPECT because a fatal gtest assertion cannot appear in a function that returns a value;
  // on failure the caller receives whatever the reference then holds.
  FSRef Ref(const std::string& path) {
    FSRef ref;
    EXPECT_EQ(FSPathMakeRef(path.c_str(), &ref, nullptr), noErr) << path;
    return ref;
  }

  TestFolder fFolder;
};

// Each case builds a target, makes an alias (with the base folder or without), changes
// the world, and says where the alias must lead now.
TEST_F(AliasManagerTest, ResolveTable) {
  // A null `expected` means that resolving must fail with fnfErr, and `expectChanged` is then not
  // looked at.
  struct Case {
    const char* what;
    bool relative;
    std::function<void(const TestFolder&)> change;
    const char* expected;  // path below the base, or nullptr when it must not resolve
    bool expectChanged;
  };
  const Case cases[] = {
      {"unchanged", false, [](auto&) {}, "base/sub/target", false},
      {"unchanged relative", true, [](auto&) {}, "base/sub/target", false},
      {"moved inside the base folder", true,
       [](auto& f) { fs::rename(f.File("base/sub/target"), f.File("base/target")); }, "base/target", true},
      {"moved without a base", false,
       [](auto& f) { fs::rename(f.File("base/sub/target"), f.File("base/target")); }, nullptr, false},
      {"deleted", true, [](auto& f) { fs::remove(f.File("base/sub/target")); }, nullptr, false},
      {"replaced by another file, no base", false,
       [](auto& f) {
         // The other file is created while the target still exists, so the two cannot share an
         // inode, as they might if the target were deleted first. "impostor" is also as long as
         // "original", so the size gives nothing away.
         WriteText(f.File("base/sub/other"), "impostor");
         fs::rename(f.File("base/sub/other"), f.File("base/sub/target"));
       },
       nullptr, false},
      {"replaced by another file, relative", true,
       [](auto& f) {
         // The same swap succeeds with a base folder: the item at the stored relative path is
         // accepted and the record is updated to match it.
         WriteText(f.File("base/sub/other"), "replacement");
         fs::rename(f.File("base/sub/other"), f.File("base/sub/target"));
       },
       "base/sub/target", true},
      {"replaced by a FIFO", true,
       [](auto& f) {
         fs::remove(f.File("base/sub/target"));
         // Opening a FIFO for reading can block until a writer appears, so an alias must not lead
         // to one. The assertion returns from this lambda only, not from the whole test.
         ASSERT_EQ(::mkfifo((f.File("base/sub/target")).c_str(), 0600), 0);
       },
       nullptr, false},
      {"replaced by a link to a device", true,
       [](auto& f) {
         fs::remove(f.File("base/sub/target"));
         // The path exists when links are followed, but it ends at a character device and not a
         // regular file.
         fs::create_symlink("/dev/null", f.File("base/sub/target"));
       },
       nullptr, false},
      {"replaced by a folder", true,
       [](auto& f) {
         fs::remove(f.File("base/sub/target"));
         fs::create_directory(f.File("base/sub/target"));
       },
       nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh folder for every case keeps one case's moves and deletions from reaching the next.
    TestFolder folder;
    fs::create_directories(folder.File("base/sub"));
    WriteText(folder.File("base/sub/target"), "original");
    FSRef target;
    FSRef base;
    ASSERT_EQ(FSPathMakeRef(folder.File("base/sub/target").c_str(), &target, nullptr), noErr);
    ASSERT_EQ(FSPathMakeRef(folder.File("base").c_str(), &base, nullptr), noErr);
    AliasHandle alias;
    // The alias has to be made before the change, while the target still has its first path and
    // identity.
    ASSERT_EQ(c.relative ? FSNewAlias(&base, &target, &alias) : FSNewAliasMinimal(&target, &alias), noErr);

    c.change(folder);

    FSRef resolved;
    bool changed = false;
    const OSErr err = FSResolveAlias(nullptr, &alias, &resolved, &changed);
    if (c.expected == nullptr) {
      EXPECT_EQ(err, fnfErr);
      continue;
    }
    ASSERT_EQ(err, noErr);
    EXPECT_EQ(resolved.path, folder.File(c.expected));
    EXPECT_EQ(changed, c.expectChanged);
    // An updated record now finds the target at its new place straight away.
    bool changedAgain = true;
    // The flag starts out true, so reading false afterwards proves that the call wrote it.
    ASSERT_EQ(FSResolveAlias(nullptr, &alias, &resolved, &changedAgain), noErr);
    EXPECT_FALSE(changedAgain);
  }
}

TEST_F(AliasManagerTest, FolderAliasesResolveToFoldersOnly) {
  fs::create_directory(fFolder.File("dir"));
  FSRef target = Ref(fFolder.File("dir"));
  AliasHandle alias;
  ASSERT_EQ(FSNewAliasMinimal(&target, &alias), noErr);
  FSRef resolved;
  EXPECT_EQ(FSResolveAlias(nullptr, &alias, &resolved, nullptr), noErr);
  fs::remove(fFolder.File("dir"));
  // The path is the same but a file now stands where the folder was, and the alias remembers which
  // kind it was made for.
  WriteText(fFolder.File("dir"), "now a file");
  EXPECT_EQ(FSResolveAlias(nullptr, &alias, &resolved, nullptr), fnfErr);
}

TEST_F(AliasManagerTest, BytesThatAreNoRecordAreAParameterError) {
  FSRef resolved;
  // Starts with letters like a record's but stops after six bytes, well short of the 48 that come
  // before a record's first string.
  AliasHandle garbage = {'Z', 'x', 'A', 'l', 0, 1};
  EXPECT_EQ(FSResolveAlias(nullptr, &garbage, &resolved, nullptr), paramErr);
  AliasHandle empty;
  EXPECT_EQ(FSResolveAlias(nullptr, &empty, &resolved, nullptr), paramErr);
  EXPECT_EQ(FSResolveAlias(nullptr, nullptr, &resolved, nullptr), paramErr);
}

TEST_F(AliasManagerTest, UpdateRepointsTheRecord) {
  WriteText(fFolder.File("one"), "1");
  WriteText(fFolder.File("two"), "2");
  FSRef one = Ref(fFolder.File("one"));
  FSRef two = Ref(fFolder.File("two"));
  AliasHandle alias;
  ASSERT_EQ(FSNewAliasMinimal(&one, &alias), noErr);
  bool changed = false;
  ASSERT_EQ(FSUpdateAlias(nullptr, &two, &alias, &changed), noErr);
  EXPECT_TRUE(changed);
  // The flag is still true from the first update, so this call has to clear it when the target is
  // already the recorded one.
  ASSERT_EQ(FSUpdateAlias(nullptr, &two, &alias, &changed), noErr);
  EXPECT_FALSE(changed);
  FSRef resolved;
  ASSERT_EQ(FSResolveAlias(nullptr, &alias, &resolved, nullptr), noErr);
  EXPECT_EQ(resolved.path, fFolder.File("two"));
}

TEST_F(AliasManagerTest, SymbolicLinksResolveToRegularFilesOnly) {
  WriteText(fFolder.File("audio"), "samples");
  // The link text is relative, so it must be read from the link's own folder and not from the
  // working directory.
  fs::create_symlink("audio", fFolder.File("link"));
  AliasHandle alias;
  ASSERT_EQ(FSNewAliasFromSymbolicLink(fFolder.File("link"), &alias), noErr);
  FSRef resolved;
  ASSERT_EQ(FSResolveAlias(nullptr, &alias, &resolved, nullptr), noErr);
  EXPECT_EQ(resolved.path, fFolder.File("audio"));

  ASSERT_EQ(::mkfifo(fFolder.File("pipe").c_str(), 0600), 0);
  fs::create_symlink(fFolder.File("pipe"), fFolder.File("pipe link"));
  // Making the alias succeeds whatever the link leads to; the kind of item is judged on resolving.
  // The same holds for the dangling link below.
  ASSERT_EQ(FSNewAliasFromSymbolicLink(fFolder.File("pipe link"), &alias), noErr);
  EXPECT_EQ(FSResolveAlias(nullptr, &alias, &resolved, nullptr), fnfErr);

  fs::create_symlink("nowhere", fFolder.File("dangling"));
  ASSERT_EQ(FSNewAliasFromSymbolicLink(fFolder.File("dangling"), &alias), noErr);
  EXPECT_EQ(FSResolveAlias(nullptr, &alias, &resolved, nullptr), fnfErr);
  // A regular file is not a link, so there is no link text to make an alias from.
  EXPECT_EQ(FSNewAliasFromSymbolicLink(fFolder.File("audio"), &alias), paramErr);
}
