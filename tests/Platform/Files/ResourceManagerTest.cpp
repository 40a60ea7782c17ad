/*
 * Exercises the Resource Manager calls against real files in a temporary folder. Resource forks
 * live in AppleDouble sidecars named "._" plus the file name, so the tests can inspect or plant a
 * fork there directly. Opening a file makes it the current one, and calls such as AddResource and
 * Get1Resource take no file argument but act on that current file. Many calls report failure
 * through ResError, which has to be read before the next call replaces it.
 */
#include "Platform/Files/AppleDoubleFile.h"
#include "Platform/Files/ResourceFile.h"
#include "Platform/Files/ResourceManager.h"
#include "Platform/Files/FilesTestSupport.h"

#include <gtest/gtest.h>

namespace {

constexpr OSType kAliasType = 0x616C6973;
constexpr OSType kIcns = 0x69636E73;

}  // namespace

class ResourceManagerTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running with an unset folder reference.
  void SetUp() override { ASSERT_EQ(FSPathMakeRef(fFolder.Path().c_str(), &fFolderRef, nullptr), noErr); }

  // FSCreateResFile hands its outcome to ResError. The check is an EXPECT because ASSERT macros
  // can't be used in a function that returns a value.
  FSRef CreateResourceFile(const std::string& name) {
    FSRef ref;
    FSCreateResFile(&fFolderRef, name, kFSCatInfoNone, nullptr, &ref, nullptr);
    EXPECT_EQ(ResError(), noErr);
    return ref;
  }

  TestFolder fFolder;
  FSRef fFolderRef;
};

TEST_F(ResourceManagerTest, AddedResourcesReachTheDiskWhenTheFileCloses) {
  const FSRef ref = CreateResourceFile("alias");
  // Remembered before opening, since closing the file must make this one current again.
  const ResFileRefNum before = CurResFile();
  const ResFileRefNum file = FSOpenResFile(&ref, fsWrPerm);
  ASSERT_GT(file, 0);
  EXPECT_EQ(CurResFile(), file);
  AddResource({1, 2, 3}, kAliasType, 0, "created by ZxAlias");
  EXPECT_EQ(ResError(), noErr);
  // Same type and id as the resource just added: the manager refuses it, whereas ResourceFile::add
  // replaces the entry.
  AddResource({9}, kAliasType, 0, "again");
  EXPECT_EQ(ResError(), addResFailed);
  CloseResFile(file);
  EXPECT_EQ(ResError(), noErr);
  EXPECT_EQ(CurResFile(), before);

  std::optional<AppleDoubleFile> sidecar = AppleDoubleFile::parse(TestFolder::ReadBytes(fFolder.File("._alias")));
  ASSERT_TRUE(sidecar);
  std::optional<ResourceFile> resources = ResourceFile::parse(*sidecar->entry(AppleDoubleFile::kResourceForkEntry));
  ASSERT_TRUE(resources);
  ASSERT_NE(resources->find(kAliasType, 0), nullptr);
  EXPECT_EQ(resources->find(kAliasType, 0)->name, "created by ZxAlias");
}

TEST_F(ResourceManagerTest, LookupsSearchTheCurrentFileAlone) {
  const FSRef first = CreateResourceFile("first");
  const FSRef second = CreateResourceFile("second");
  const ResFileRefNum a = FSOpenResFile(&first, fsWrPerm);
  AddResource({1}, kAliasType, 5, "five");
  const ResFileRefNum b = FSOpenResFile(&second, fsRdPerm);
  ASSERT_GT(b, 0);
  // The resource exists in the first file, but the second was opened later and is current. A miss
  // gives a null handle and still leaves noErr.
  EXPECT_FALSE(Get1Resource(kAliasType, 5));
  EXPECT_EQ(ResError(), noErr);
  UseResFile(a);
  const ResourceHandle handle = Get1NamedResource(kAliasType, "five");
  ASSERT_TRUE(handle);
  EXPECT_EQ(ResourceData(handle), std::vector<std::uint8_t>{1});
  std::int16_t id = 0;
  GetResInfo(handle, &id, nullptr, nullptr);
  EXPECT_EQ(id, 5);
  // Id 5 is the only one taken, yet the answer is 128, not 0 or 6: suggested ids don't start from
  // the lowest free number.
  EXPECT_EQ(Unique1ID(kAliasType), 128);
  EXPECT_EQ(Count1Types(), 1);
  OSType type = 0;
  Get1IndType(&type, 1);
  EXPECT_EQ(type, kAliasType);
  // Type indexes count from 1, so with one type present index 2 is already past the end.
  Get1IndType(&type, 2);
  EXPECT_EQ(ResError(), resNotFound);

  // A read-only file takes no changes.
  UseResFile(b);
  AddResource({1}, kIcns, 1, "");
  EXPECT_EQ(ResError(), wrPermErr);
  CloseResFile(b);
  EXPECT_EQ(CurResFile(), a);
  CloseResFile(a);
  // The number of a closed file is no longer valid and must not select anything.
  UseResFile(a);
  EXPECT_EQ(ResError(), resFNotFound);
}

TEST_F(ResourceManagerTest, PlainFilesAndBrokenForksDoNotOpen) {
  WriteText(fFolder.File("plain"), "no fork");
  FSRef plain;
  ASSERT_EQ(FSPathMakeRef(fFolder.File("plain").c_str(), &plain, nullptr), noErr);
  EXPECT_EQ(FSOpenResFile(&plain, fsRdPerm), -1);

  AppleDoubleFile sidecar;
  std::vector<std::uint8_t> broken = FilesFixture("resource-fork.rsrc");
  // This is the top byte of the big-endian map offset, so 281 (0x00000119) turns into 0x7F000119.
  broken[4] = 0x7F;  // map offset far past the end
  sidecar.setEntry(AppleDoubleFile::kResourceForkEntry, broken);
  TestFolder::WriteBytes(fFolder.File("._plain"), sidecar.serialize());
  EXPECT_EQ(FSOpenResFile(&plain, fsRdPerm), -1);
  EXPECT_EQ(ResError(), mapReadErr);
  EXPECT_EQ(FSOpenResFile(&fFolderRef, fsRdPerm), -1);
  EXPECT_EQ(ResError(), notAFileErr);
  std::filesystem::create_directory(fFolder.File("folder"));
  FSCreateResFile(&fFolderRef, "folder", kFSCatInfoNone, nullptr, nullptr, nullptr);
  EXPECT_EQ(ResError(), notAFileErr);
  // The refused call must not leave a sidecar behind for the folder either.
  EXPECT_FALSE(PathExists(fFolder.File("._folder")));
}

TEST_F(ResourceManagerTest, CreatingOverAnExistingForkKeepsIt) {
  WriteText(fFolder.File("has fork"), "data");
  AppleDoubleFile sidecar;
  sidecar.setEntry(AppleDoubleFile::kResourceForkEntry, FilesFixture("resource-fork.rsrc"));
  TestFolder::WriteBytes(fFolder.File("._has fork"), sidecar.serialize());
  FSCreateResFile(&fFolderRef, "has fork", kFSCatInfoNone, nullptr, nullptr, nullptr);
  EXPECT_EQ(ResError(), dupFNErr);
  FSRef ref;
  ASSERT_EQ(FSPathMakeRef(fFolder.File("has fork").c_str(), &ref, nullptr), noErr);
  const ResFileRefNum file = FSOpenResFile(&ref, fsRdPerm);
  ASSERT_GT(file, 0);
  // The fixture's resource can still be found, so the refused creation did not replace the fork
  // with an empty one.
  EXPECT_TRUE(Get1Resource(kAliasType, 128));
  CloseResFile(file);
}

TEST_F(ResourceManagerTest, RemovedAndChangedResourcesAreSavedByUpdate) {
  const FSRef ref = CreateResourceFile("update");
  const ResFileRefNum file = FSOpenResFile(&ref, fsRdWrPerm);
  AddResource({1}, kAliasType, 1, "");
  AddResource({2}, kAliasType, 2, "");
  ASSERT_EQ(UpdateResFile(file), noErr);
  const ResourceHandle one = Get1Resource(kAliasType, 1);
  RemoveResource(one);
  EXPECT_EQ(ResError(), noErr);
  // The handle outlives its resource here; a second removal through it is an error, not a repeat
  // success.
  RemoveResource(one);
  EXPECT_EQ(ResError(), rmvResFailed);
  const ResourceHandle two = Get1Resource(kAliasType, 2);
  SetResAttrs(two, 0x18);
  ChangedResource(two);
  ASSERT_EQ(UpdateResFile(file), noErr);
  CloseResFile(file);

  // Opened afresh, so that the checks see what was saved and not the state of the earlier open
  // file.
  const ResFileRefNum again = FSOpenResFile(&ref, fsRdPerm);
  EXPECT_FALSE(Get1Resource(kAliasType, 1));
  EXPECT_EQ(GetResAttrs(Get1Resource(kAliasType, 2)), 0x18);
  CloseResFile(again);
}
