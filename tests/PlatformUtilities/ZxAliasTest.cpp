/*
 * Targets are made on disk, turned into alias records, written out as alias files, read back and
 * resolved, with each result compared to the path the target should have. The fixture's folder
 * holds targets and alias files alike, so a test must create a target before it asks for a record
 * of it. A record is read and resolved in two separate steps: an alias object can exist while its
 * path() gives nothing. Several tests rely on that split, and others go through the Carbon helpers
 * to check that both ways agree.
 */
#include "PlatformUtilities/ZxAlias.h"

#include "Platform/Files/FilesTestSupport.h"
#include "PlatformUtilities/ZxCarbonUtilities.h"
#include "PlatformUtilities/ZxResourceFork.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>

namespace fs = std::filesystem;

namespace {

// Four ASCII characters per code, the first in the highest byte: 0x61 0x6C 0x69 0x73 spells
// 'alis'.
constexpr OSType kAlis = 0x616C6973;
constexpr OSType kIcns = 0x69636E73;
constexpr OSType kMACS = 0x4D414353;

// Keeps encoded objects in memory and hands them out again in the order they came. Decoding moves
// a cursor and removes nothing; once the cursor reaches the end the answer is nullopt, which is
// how the archiving test gets an exhausted coder.
class VectorCoder : public ZxDataCoder {
 public:
  void encodeDataObject(const std::vector<std::uint8_t>& data) override { fObjects.push_back(data); }
  std::optional<std::vector<std::uint8_t>> decodeDataObject() override {
    if (fNext >= fObjects.size()) return std::nullopt;
    return fObjects[fNext++];
  }

 private:
  std::vector<std::vector<std::uint8_t>> fObjects;
  std::size_t fNext = 0;
};

struct AliasFileInfo {
  OSType type = 0;
  OSType creator = 0;
  std::uint16_t flags = 0;
  bool hasIcon = false;
};

// The Finder fields come through the file's URL, the icon from its resource fork. A file may have
// no fork at all, so the pointer is tested before the lookup and hasIcon is then false. The id
// -16455 is the one the Finder uses for custom icons.
AliasFileInfo Inspect(const std::string& aliasFile) {
  AliasFileInfo info;
  ZxCarbonUtilities::finderInfoFlags(ZxURL::fileURLWithPath(aliasFile), &info.flags, &info.type, &info.creator);
  std::unique_ptr<ZxResourceFork> fork = ZxResourceFork::resourceForkForReadingAtPath(aliasFile);
  info.hasIcon = fork && fork->dataForType(kIcns, -16455).has_value();
  return info;
}

}  // namespace

class ZxAliasTest : public ::testing::Test {
 protected:
  TestFolder fFolder;
};

// The road the audio engine takes: read an alias file, ask for the target's path.
TEST_F(ZxAliasTest, AliasFileResolvesToTheTargetPath) {
  WriteText(fFolder.File("chunk.aif"), "samples");
  std::unique_ptr<ZxAlias> alias = ZxAlias::aliasWithPath(fFolder.File("chunk.aif"));
  ASSERT_NE(alias, nullptr);
  ASSERT_TRUE(alias->writeToFile(fFolder.File("chunk alias")));

  std::unique_ptr<ZxAlias> read = ZxAlias::aliasWithContentsOfFile(fFolder.File("chunk alias"));
  ASSERT_NE(read, nullptr);
  // The target has not moved since the record was made, so resolving it must leave both changed()
  // and the record bytes as they were.
  EXPECT_EQ(read->path(), fFolder.File("chunk.aif"));
  EXPECT_EQ(read->description(), fFolder.File("chunk.aif"));
  EXPECT_FALSE(read->changed());
  EXPECT_EQ(read->data(), alias->data());
  EXPECT_EQ(ZxCarbonUtilitiesPaths::resolveAliasFile(fFolder.File("chunk alias")), fFolder.File("chunk.aif"));
  EXPECT_EQ(ZxCarbonUtilities::resolveAliasFile(ZxURL::fileURLWithPath(fFolder.File("chunk alias")))->path(),
            fFolder.File("chunk.aif"));
  EXPECT_NE(ZxAlias::aliasWithContentsOfURL(ZxURL::fileURLWithPath(fFolder.File("chunk alias"))), nullptr);
}

TEST_F(ZxAliasTest, UnreadableAliasFilesGiveNothing) {
  struct Case {
    const char* what;
    std::function<void(const TestFolder&)> make;
  };
  const Case cases[] = {
      {"nothing at the path", [](auto&) {}},
      {"plain data file", [](auto& f) { WriteText(f.File("alias"), "plain"); }},
      {"fork without 'alis' 0",
       [](auto& f) {
         // The record is looked up by id 0, so an 'alis' resource under id 1 does not make this an
         // alias file. The fork closes when the lambda returns, before the file is read.
         std::unique_ptr<ZxResourceFork> fork = ZxResourceFork::resourceForkForWritingAtPath(f.File("alias"));
         fork->addData({1, 2}, kAlis, 1, std::string("not zero"));
       }},
      {"folder", [](auto& f) { fs::create_directory(f.File("alias")); }},
  };
  for (const Case& c : cases) {
    // A fresh folder per case, since each of them uses the same name "alias".
    TestFolder folder;
    c.make(folder);
    EXPECT_EQ(ZxAlias::aliasWithContentsOfFile(folder.File("alias")), nullptr) << c.what;
  }
}

TEST_F(ZxAliasTest, GarbageRecordReadsButDoesNotResolve) {
  {
    // The inner block closes the fork before the alias file is opened for reading.
    std::unique_ptr<ZxResourceFork> fork = ZxResourceFork::resourceForkForWritingAtPath(fFolder.File("alias"));
    ASSERT_TRUE(fork->addData({0xDE, 0xAD}, kAlis, 0, std::string("x")));
  }
  std::unique_ptr<ZxAlias> alias = ZxAlias::aliasWithContentsOfFile(fFolder.File("alias"));
  ASSERT_NE(alias, nullptr);
  // Two bytes are no valid record, yet reading accepts them; only resolving fails. The path helper
  // then falls back to the path it was given.
  EXPECT_FALSE(alias->path().has_value());
  EXPECT_EQ(ZxCarbonUtilitiesPaths::resolveAliasFile(fFolder.File("alias")), fFolder.File("alias"));
}

TEST_F(ZxAliasTest, DeletedTargetGivesNoPathMovedTargetInsideTheBaseIsFound) {
  fs::create_directories(fFolder.File("package/media"));
  WriteText(fFolder.File("package/media/take.aif"), "samples");
  std::unique_ptr<ZxAlias> alias = ZxAlias::aliasWithPath(fFolder.File("package/media/take.aif"), fFolder.File("package"));
  ASSERT_NE(alias, nullptr);
  ASSERT_TRUE(alias->writeToFile(fFolder.File("package/take alias")));

  // The recorded location media/take.aif is now empty, but the file is still below the base folder
  // "package", so it must be found there and changed() must report the move.
  fs::rename(fFolder.File("package/media/take.aif"), fFolder.File("package/take.aif"));
  std::unique_ptr<ZxAlias> read = ZxAlias::aliasWithContentsOfFile(fFolder.File("package/take alias"));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->path(), fFolder.File("package/take.aif"));
  EXPECT_TRUE(read->changed());

  // The same object is asked again, so path() has to look at the disk on each call and may not
  // repeat its earlier answer.
  fs::remove(fFolder.File("package/take.aif"));
  EXPECT_FALSE(read->path().has_value());
}

TEST_F(ZxAliasTest, SymbolicLinkAliasFilesResolveToRegularFilesOnly) {
  WriteText(fFolder.File("audio"), "samples");
  // The link text is relative and has to be resolved against the link's own folder to give the
  // full path expected below.
  fs::create_symlink("audio", fFolder.File("link"));
  std::unique_ptr<ZxAlias> alias = ZxAlias::aliasWithContentsOfFile(fFolder.File("link"));
  ASSERT_NE(alias, nullptr);
  EXPECT_EQ(alias->path(), fFolder.File("audio"));

  // Links to devices and pipes still give an alias object, but no path. A caller that opened such
  // a path could read /dev/zero without end or block on a pipe that has no writer.
  fs::create_symlink("/dev/zero", fFolder.File("device link"));
  alias = ZxAlias::aliasWithContentsOfFile(fFolder.File("device link"));
  ASSERT_NE(alias, nullptr);
  EXPECT_FALSE(alias->path().has_value());

  ASSERT_EQ(::mkfifo(fFolder.File("fifo").c_str(), 0600), 0);
  fs::create_symlink("fifo", fFolder.File("fifo link"));
  alias = ZxAlias::aliasWithContentsOfFile(fFolder.File("fifo link"));
  ASSERT_NE(alias, nullptr);
  EXPECT_FALSE(alias->path().has_value());
}

TEST_F(ZxAliasTest, MakingRecordsFromPathsAndURLs) {
  WriteText(fFolder.File("target"), "x");
  // A base folder that does not exist is tolerated, whereas a missing target gives no record.
  EXPECT_NE(ZxAlias::aliasWithPath(fFolder.File("target"), fFolder.File("no such base")), nullptr);
  EXPECT_EQ(ZxAlias::aliasWithPath(fFolder.File("missing"), fFolder.Path()), nullptr);
  EXPECT_EQ(ZxAlias::aliasWithURL(*ZxURL::URLWithString("http://example.invalid/target")), nullptr);
  EXPECT_NE(ZxAlias::aliasWithURL(ZxURL::fileURLWithPath(fFolder.File("target"))), nullptr);
  EXPECT_EQ(ZxAlias::aliasWithData(std::nullopt), nullptr);
  // Bytes are taken as they are, without a check that they form a record.
  std::unique_ptr<ZxAlias> bytes = ZxAlias::aliasWithData(std::vector<std::uint8_t>{1, 2, 3});
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(bytes->data(), (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST_F(ZxAliasTest, RepointingAndArchiving) {
  WriteText(fFolder.File("one"), "1");
  WriteText(fFolder.File("two"), "2");
  std::unique_ptr<ZxAlias> alias = ZxAlias::aliasWithPath(fFolder.File("one"));
  ASSERT_NE(alias, nullptr);
  // A refused change must leave the old target in place, which the next line checks.
  EXPECT_FALSE(alias->setPath(fFolder.File("missing")));
  EXPECT_EQ(alias->path(), fFolder.File("one"));
  EXPECT_FALSE(alias->setURL(*ZxURL::URLWithString("http://h/two")));
  ASSERT_TRUE(alias->setPath(fFolder.File("two"), fFolder.Path()));
  EXPECT_TRUE(alias->changed());
  EXPECT_EQ(alias->path(), fFolder.File("two"));

  VectorCoder coder;
  alias->encodeWithCoder(coder);
  std::unique_ptr<ZxAlias> decoded = ZxAlias::initWithCoder(coder);
  ASSERT_NE(decoded, nullptr);
  EXPECT_EQ(decoded->data(), alias->data());
  // The first decode used up what was encoded, so the coder now answers nullopt and no alias can
  // be built.
  EXPECT_EQ(ZxAlias::initWithCoder(coder), nullptr);
}

TEST_F(ZxAliasTest, AliasFileTypeCreatorIconAndFlagsFollowTheTarget) {
  WriteText(fFolder.File("tool"), "#!/bin/sh\n");
  // The execute bit is what sets "tool" apart from the plain files below and earns it an
  // application's type code.
  fs::permissions(fFolder.File("tool"), fs::perms::owner_exec, fs::perm_options::add);
  fs::create_directory(fFolder.File("Editor.app"));
  fs::create_directory(fFolder.File("folder"));
  fs::create_directory(fFolder.File("Bundle.plugin"));
  WriteText(fFolder.File("text"), "words");
  // Both flag arguments are 0, so only type and creator are set and the flags stay untouched.
  ASSERT_TRUE(ZxCarbonUtilities::setFinderInfoFlags(ZxURL::fileURLWithPath(fFolder.File("text")), 0, 0, 0x54455854,
                                                    0x74747874));
  WriteText(fFolder.File("untyped"), "bytes");

  struct Case {
    const char* target;
    OSType type;
    OSType creator;
    bool icon;
  };
  // Applications, folders and packages get their own type codes with creator 'MACS'; plain files
  // pass on their own type and creator, which are 0 for "untyped". Only the two folders that are
  // not applications go without an icon.
  const Case cases[] = {
      {"tool", 0x61647270, kMACS, true},          // 'adrp'
      {"Editor.app", 0x66617061, kMACS, true},    // 'fapa'
      {"folder", 0x66647270, kMACS, false},       // 'fdrp'
      {"Bundle.plugin", 0x66706B61, kMACS, false},  // 'fpka'
      {"text", 0x54455854, 0x74747874, true},     // the target's own, no custom icon but type 0 chosen
      {"untyped", 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    std::unique_ptr<ZxAlias> alias = ZxAlias::aliasWithPath(fFolder.File(c.target));
    ASSERT_NE(alias, nullptr);
    const std::string aliasFile = fFolder.File(std::string(c.target) + " alias");
    ASSERT_TRUE(alias->writeToFile(aliasFile));
    const AliasFileInfo info = Inspect(aliasFile);
    EXPECT_EQ(info.type, c.type);
    EXPECT_EQ(info.creator, c.creator);
    EXPECT_EQ(info.hasIcon, c.icon);
    // 0x8000 marks an alias file and 0x0400 a custom icon, so a file with an icon has 0x8000 +
    // 0x0400 = 0x8400.
    EXPECT_EQ(info.flags, c.icon ? 0x8400 : 0x8000);
    std::unique_ptr<ZxAlias> back = ZxAlias::aliasWithContentsOfFile(aliasFile);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->path(), fFolder.File(c.target));
  }
  EXPECT_EQ(aliasOSTypeFor(ZxURL::fileURLWithPath("/")), 0x6864736Bu);  // 'hdsk'
  // For a path with nothing at it the answer is the plain folder code, the same as in the "folder"
  // row.
  EXPECT_EQ(aliasOSTypeFor(ZxURL::fileURLWithPath(fFolder.File("missing"))), 0x66647270u);
}

TEST_F(ZxAliasTest, AliasFileChainsAreFollowedAndLoopsEnd) {
  WriteText(fFolder.File("end"), "x");
  ASSERT_TRUE(ZxAlias::aliasWithPath(fFolder.File("end"))->writeToFile(fFolder.File("hop1")));
  // The record in hop2 names hop1, itself an alias file, so resolving hop2 has to take two steps
  // to reach "end".
  ASSERT_TRUE(ZxAlias::aliasWithPath(fFolder.File("hop1"))->writeToFile(fFolder.File("hop2")));
  EXPECT_EQ(ZxCarbonUtilitiesPaths::resolveAliasFile(fFolder.File("hop2")), fFolder.File("end"));

  // Both files must exist first, because no record can be made for a missing target and the result
  // is used without a check. Writing then turns each into an alias of the other. Resolving "a"
  // leads to "b" and back, and has to end with the path it started from.
  WriteText(fFolder.File("a"), "");
  WriteText(fFolder.File("b"), "");
  ASSERT_TRUE(ZxAlias::aliasWithPath(fFolder.File("b"))->writeToFile(fFolder.File("a")));
  ASSERT_TRUE(ZxAlias::aliasWithPath(fFolder.File("a"))->writeToFile(fFolder.File("b")));
  EXPECT_EQ(ZxCarbonUtilitiesPaths::resolveAliasFile(fFolder.File("a")), fFolder.File("a"));
}
