/*
 * Resource forks are opened by path or URL, edited and read again, either through the same object
 * or after reopening the file. Changes reach the disk on save() or when the fork object goes away,
 * so tests that reopen a file first end the writer's scope. An open fork also takes part in the
 * Resource Manager's global notion of a current file, which the class must leave as it found it.
 * Ready-made forks come from a fixture, and warnings are checked through a log sink that is
 * replaced for the length of a test.
 */
#include "PlatformUtilities/ZxResourceFork.h"

#include "Platform/Files/AppleDoubleFile.h"
#include "Platform/Files/ResourceManager.h"
#include "Platform/Files/FilesTestSupport.h"
#include "PlatformUtilities/ZxLog.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

constexpr OSType kAliasType = 0x616C6973;
constexpr OSType kStr = 0x53545220;

// Collects the log lines written while it lives.
class CapturedLog {
 public:
  // The sink holds a pointer to this object and is shared by the whole process, so the object must
  // stay where it is and only one may be alive at a time.
  CapturedLog() {
    ZxSetLogSink([this](const std::string& line) { fLines.push_back(line); });
  }
  // Without the reset, later log lines would be written into a destroyed object.
  ~CapturedLog() { ZxSetLogSink(nullptr); }
  const std::vector<std::string>& lines() const { return fLines; }

 private:
  std::vector<std::string> fLines;
};

}  // namespace

class ZxResourceForkTest : public ::testing::Test {
 protected:
  // Builds a data file and, beside it, an AppleDouble file named "._" plus the same name, whose
  // resource fork entry holds the fixture bytes. The path returned is that of the data file, which
  // is the one callers open.
  std::string WithFixtureFork(const std::string& name) {
    WriteText(fFolder.File(name), "data");
    AppleDoubleFile sidecar;
    sidecar.setEntry(AppleDoubleFile::kResourceForkEntry, FilesFixture("resource-fork.rsrc"));
    TestFolder::WriteBytes(fFolder.File("._" + name), sidecar.serialize());
    return fFolder.File(name);
  }

  TestFolder fFolder;
};

TEST_F(ZxResourceForkTest, OpeningAnswersNothingWhereNoForkCanBe) {
  EXPECT_EQ(ZxResourceFork::resourceForkForReadingAtPath(fFolder.File("missing")), nullptr);
  WriteText(fFolder.File("plain"), "no fork");
  // A file without a fork cannot be opened for reading, whereas opening for writing creates both
  // file and fork, as the next test shows.
  EXPECT_EQ(ZxResourceFork::resourceForkForReadingAtPath(fFolder.File("plain")), nullptr);
  EXPECT_EQ(ZxResourceFork::resourceForkForWritingAtPath(fFolder.File("no folder/file")), nullptr);
  EXPECT_EQ(ZxResourceFork::resourceForkForWritingAtPath(fFolder.File(std::string(1025, 'n'))), nullptr);
  EXPECT_EQ(ZxResourceFork::resourceForkForReadingAtURL(*ZxURL::URLWithString("http://h/p")), nullptr);
}

TEST_F(ZxResourceForkTest, WritingCreatesTheFileWithAnEmptyFork) {
  {
    std::unique_ptr<ZxResourceFork> fork = ZxResourceFork::resourceForkForWritingAtPath(fFolder.File("new"));
    ASSERT_NE(fork, nullptr);
    const std::optional<std::vector<OSType>> types = fork->everyResourceType();
    // No types in an open fork is an empty list, not a missing answer.
    ASSERT_TRUE(types);
    EXPECT_TRUE(types->empty());
  }
  EXPECT_TRUE(PathExists(fFolder.File("new")));
  EXPECT_NE(ZxResourceFork::resourceForkForReadingAtPath(fFolder.File("new")), nullptr);
}

TEST_F(ZxResourceForkTest, ReadsTheResourcesOfAnExistingFork) {
  const std::string path = WithFixtureFork("fixture");
  std::unique_ptr<ZxResourceFork> fork = ZxResourceFork::resourceForkForReadingAtPath(path);
  ASSERT_NE(fork, nullptr);
  EXPECT_EQ(fork->dataForType(kAliasType, 0), (std::vector<std::uint8_t>{1, 2, 3, 4, 5}));
  EXPECT_FALSE(fork->dataForType(kAliasType, 1).has_value());
  // The only 'STR ' resource asked for here by name has the id -16455, so id 0 finds nothing.
  EXPECT_FALSE(fork->dataForType(kStr, 0).has_value());
  EXPECT_EQ(fork->dataForType(kStr, std::string("Caf\xC3\xA9")), (std::vector<std::uint8_t>{'h', 'e', 'l', 'l', 'o'}));
  EXPECT_EQ(fork->nameOfResourceType(kStr, -16455), "Caf\xC3\xA9");
  // An existing resource without a name gives an empty string; an absent resource gives nothing.
  EXPECT_EQ(fork->nameOfResourceType(kAliasType, 128), "");
  EXPECT_FALSE(fork->nameOfResourceType(kAliasType, 7).has_value());
  std::int16_t id = 0;
  EXPECT_TRUE(fork->getId(&id, kAliasType, "created by ZxAlias"));
  EXPECT_EQ(id, 0);
  EXPECT_FALSE(fork->getId(&id, kAliasType, "nobody"));
  std::int16_t attributes = 0;
  EXPECT_TRUE(fork->getAttributeFlags(&attributes, kStr, -16455));
  EXPECT_EQ(attributes, 0x20);
  EXPECT_EQ(fork->everyResourceType(), (std::vector<OSType>{kAliasType, kStr}));
  // The whole fork comes back byte for byte, header and map included, and not rebuilt from its
  // resources.
  EXPECT_EQ(fork->dataForEntireResourceFork(), FilesFixture("resource-fork.rsrc"));
}

TEST_F(ZxResourceForkTest, AddReplacesRemoveToleratesAbsenceAndSaveWrites) {
  const std::string path = fFolder.File("edit");
  {
    std::unique_ptr<ZxResourceFork> fork = ZxResourceFork::resourceForkForWritingAtPath(path);
    ASSERT_NE(fork, nullptr);
    // Removing what is not there counts as success, so callers need not look first.
    EXPECT_TRUE(fork->removeType(kAliasType, 0));
    EXPECT_TRUE(fork->addData({1}, kAliasType, 0, std::string("first")));
    // The same type and id replace the earlier resource, its data and its name together.
    EXPECT_TRUE(fork->addData({2, 2}, kAliasType, 0, std::string("second")));
    EXPECT_EQ(fork->dataForType(kAliasType, 0), (std::vector<std::uint8_t>{2, 2}));
    EXPECT_EQ(fork->nameOfResourceType(kAliasType, 0), "second");
    EXPECT_FALSE(fork->addData({3}, kAliasType, 1, std::string("\xE6\x97\xA5")));
    EXPECT_TRUE(fork->save());
    // This removal comes after save(), so the reread below finds it only because closing the fork
    // writes pending changes.
    EXPECT_TRUE(fork->removeType(kAliasType, 0));
  }
  std::unique_ptr<ZxResourceFork> reread = ZxResourceFork::resourceForkForReadingAtPath(path);
  ASSERT_NE(reread, nullptr);
  EXPECT_FALSE(reread->dataForType(kAliasType, 0).has_value());
}

TEST_F(ZxResourceForkTest, AddingWithoutNameTakesAFreeIdAndSaysSo) {
  CapturedLog log;
  std::unique_ptr<ZxResourceFork> fork = ZxResourceFork::resourceForkForWritingAtPath(fFolder.File("ids"));
  ASSERT_NE(fork, nullptr);
  ASSERT_TRUE(fork->addData({1}, kAliasType, std::nullopt));
  ASSERT_TRUE(fork->addData({2}, kAliasType, std::nullopt));
  // Free ids are handed out from 128 upward, so the second resource gets 129.
  EXPECT_EQ(fork->dataForType(kAliasType, 128), std::vector<std::uint8_t>{1});
  EXPECT_EQ(fork->dataForType(kAliasType, 129), std::vector<std::uint8_t>{2});
  EXPECT_EQ(log.lines(), (std::vector<std::string>(2, "A resource is added without a name; a free id is taken.")));
}

TEST_F(ZxResourceForkTest, SettingAttributesClearsPurgeableAndChangedAndWarns) {
  CapturedLog log;
  const std::string path = WithFixtureFork("attrs");
  std::unique_ptr<ZxResourceFork> fork = ZxResourceFork::resourceForkForWritingAtPath(path);
  ASSERT_NE(fork, nullptr);
  EXPECT_TRUE(fork->setAttributeFlags(static_cast<std::int16_t>(0xFFFF), kAliasType, 0));
  std::int16_t attributes = 0;
  ASSERT_TRUE(fork->getAttributeFlags(&attributes, kAliasType, 0));
  // Only the low byte is kept, less purgeable (0x20) and changed (0x02): 0xFF - 0x22 = 0xDD.
  EXPECT_EQ(attributes, 0xDD);
  EXPECT_FALSE(fork->setAttributeFlags(1, kAliasType, 99));
  // The warning is logged on each call, also on the one that fails for a missing id.
  EXPECT_EQ(log.lines(), (std::vector<std::string>(2, "Setting resource attribute flags is not supported")));
}

TEST_F(ZxResourceForkTest, EveryOperationRestoresTheCurrentResourceFile) {
  const std::string first = WithFixtureFork("first");
  const std::string second = WithFixtureFork("second");
  std::unique_ptr<ZxResourceFork> a = ZxResourceFork::resourceForkForWritingAtPath(first);
  std::unique_ptr<ZxResourceFork> b = ZxResourceFork::resourceForkForReadingAtPath(second);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  const ResFileRefNum current = CurResFile();
  // The fork opened last is the current one, so the calls on "a" below all have to switch away
  // from "b" and back.
  EXPECT_EQ(current, b->fileReference());
  a->dataForType(kAliasType, 0);
  a->dataForType(kAliasType, 42);
  a->addData({1}, kAliasType, 5, std::string("x"));
  // The name has no Mac Roman form, so this add is refused; the current file must be restored on
  // such failing paths too.
  a->addData({1}, kAliasType, 6, std::string("\xE6\x97\xA5"));
  a->removeType(kAliasType, 5);
  a->everyResourceType();
  a->getId(nullptr, kAliasType, "x");
  EXPECT_EQ(CurResFile(), current);
}

TEST_F(ZxResourceForkTest, WritingTheWholeForkShortensIt) {
  const std::string path = WithFixtureFork("whole");
  std::unique_ptr<ZxResourceFork> fork = ZxResourceFork::resourceForkForWritingAtPath(path);
  ASSERT_NE(fork, nullptr);
  // An empty fork is refused, so the old content is not wiped by accident of an empty buffer.
  EXPECT_FALSE(fork->writeEntireResourceFork({}));
  const std::vector<std::uint8_t> shorter = {9, 8, 7};
  // Any bytes are accepted, even ones that form no resource map. The old fork was longer, and its
  // tail must not remain after the three new bytes.
  ASSERT_TRUE(fork->writeEntireResourceFork(shorter));
  EXPECT_EQ(fork->dataForEntireResourceFork(), shorter);
}

TEST_F(ZxResourceForkTest, IconFamilyIsTheCustomIconOrAnEmptyFamily) {
  WriteText(fFolder.File("plain"), "x");
  // An icon family starts with 'icns' and a big-endian length that counts these eight bytes as
  // well, so 8 means a family without icons.
  const std::vector<std::uint8_t> empty = {'i', 'c', 'n', 's', 0, 0, 0, 8};
  EXPECT_EQ(ZxResourceFork::iconFamilyDataForFile(fFolder.File("plain")), empty);
  EXPECT_FALSE(ZxResourceFork::iconFamilyDataForFile(fFolder.File("missing")).has_value());
  {
    std::unique_ptr<ZxResourceFork> fork = ZxResourceFork::resourceForkForWritingAtPath(fFolder.File("plain"));
    // One byte follows the header, hence the length 9. The block closes the fork so that the next
    // read sees the icon.
    ASSERT_TRUE(fork->addData({'i', 'c', 'n', 's', 0, 0, 0, 9, 1}, 0x69636E73, -16455, std::string()));
  }
  EXPECT_EQ(ZxResourceFork::iconFamilyDataForFile(fFolder.File("plain"))->size(), 9u);
}

TEST_F(ZxResourceForkTest, ResourceNamesAreMacRomanOfAtMost255Bytes) {
  std::unique_ptr<ZxResourceFork> fork = ZxResourceFork::resourceForkForWritingAtPath(fFolder.File("names"));
  ASSERT_NE(fork, nullptr);
  const std::vector<std::uint8_t> data = {1, 2, 3};
  const std::string longest(255, 'n');
  // The accented letter takes two bytes in UTF-8 but one in Mac Roman; the limit applies to the
  // latter.
  ASSERT_TRUE(fork->addData(data, kStr, 128, std::string("caf\xC3\xA9")));
  ASSERT_TRUE(fork->addData(data, kStr, 129, longest));
  EXPECT_EQ(fork->nameOfResourceType(kStr, 128), std::string("caf\xC3\xA9"));
  std::int16_t id = 0;
  EXPECT_TRUE(fork->getId(&id, kStr, longest));
  EXPECT_EQ(id, 129);

  // The length of a name is stored in a single byte, so 256 cannot be expressed. Such a name is
  // refused and not shortened, and the same holds for the lookup by name below.
  EXPECT_FALSE(fork->addData(data, kStr, 130, std::string(256, 'n')));
  EXPECT_FALSE(fork->addData(data, kStr, 131, std::string("\xE4\xB8\xAD")));  // no Mac Roman form
  EXPECT_FALSE(fork->dataForType(kStr, std::string(256, 'n')));
  // A refused add must leave no nameless resource behind under its id.
  EXPECT_FALSE(fork->dataForType(kStr, 130));
}
