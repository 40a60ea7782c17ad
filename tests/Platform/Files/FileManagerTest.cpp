/*
 * Exercises the file calls on real files in a temporary folder: references, catalog information,
 * forks, renames, listings and volumes. Finder info and the resource fork are kept in a sidecar
 * named "._" plus the file's name, while the data fork is the file itself. Many tests therefore
 * act through the calls and then look at the disk directly, or the other way round. The sidecar
 * must follow its file, vanish once it holds nothing, and survive any write that fails.
 */
#include "Platform/Files/AppleDoubleFile.h"
#include "Platform/Files/FileManager.h"
#include "Platform/Files/FilesLimits.h"
#include "Platform/Files/FilesTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

class FileManagerTest : public ::testing::Test {
 protected:
  // Writes the file first, because a reference can be made only to an item that exists. EXPECT is
  // used since a fatal assertion is not allowed in a function returning a value.
  FSRef MakeFile(const std::string& name, const std::string& contents = "data") {
    WriteText(fFolder.File(name), contents);
    FSRef ref;
    EXPECT_EQ(FSPathMakeRef(fFolder.File(name).c_str(), &ref, nullptr), noErr);
    return ref;
  }
  FSRef FolderRef() {
    FSRef ref;
    EXPECT_EQ(FSPathMakeRef(fFolder.Path().c_str(), &ref, nullptr), noErr);
    return ref;
  }

  TestFolder fFolder;
};

TEST_F(FileManagerTest, ReferencesNameExistingItemsOnly) {
  FSRef ref;
  bool isDirectory = true;
  EXPECT_EQ(FSPathMakeRef(fFolder.File("missing").c_str(), &ref, &isDirectory), fnfErr);
  // A missing parent folder is reported in the same way as a missing file.
  EXPECT_EQ(FSPathMakeRef(fFolder.File("missing/deeper").c_str(), &ref, &isDirectory), fnfErr);
  EXPECT_EQ(FSPathMakeRef(nullptr, &ref, nullptr), paramErr);

  const FSRef file = MakeFile("a file");
  std::string path;
  EXPECT_EQ(FSRefMakePath(&file, &path), noErr);
  EXPECT_EQ(path, fFolder.File("a file"));
  EXPECT_EQ(FSPathMakeRef(fFolder.Path().c_str(), &ref, &isDirectory), noErr);
  EXPECT_TRUE(isDirectory);

  char small[8];
  EXPECT_EQ(FSRefMakePath(&file, small, sizeof small), paramErr);
  // The buffer form needs room for the terminating NUL as well. The eight bytes tried above are
  // too few, and that is an error rather than a shortened path.
  std::vector<char> large(path.size() + 1);
  EXPECT_EQ(FSRefMakePath(&file, large.data(), large.size()), noErr);
  EXPECT_STREQ(large.data(), path.c_str());
}

TEST_F(FileManagerTest, FinderInfoLivesInTheSidecarBesideTheFile) {
  const FSRef file = MakeFile("song.aif");
  FSCatalogInfo info;
  FileInfo finder;
  finder.fileType = 0x41494646;  // 'AIFF'
  finder.fileCreator = 0x5A4F5621;
  finder.finderFlags = kHasCustomIcon;
  // The negative vertical coordinate tests sign handling: -2 is stored as 0xFF 0xFE, ahead of the
  // horizontal 7.
  finder.location = {-2, 7};
  FileInfoToBytes(finder, info.finderInfo);
  ASSERT_EQ(FSSetCatalogInfo(&file, kFSCatInfoFinderInfo, &info), noErr);

  const std::vector<std::uint8_t> sidecar = TestFolder::ReadBytes(fFolder.File("._song.aif"));
  // The sidecar is compared whole, 70 bytes in all. The header takes 26 and the single descriptor
  // 12, which puts the data at 38, or 0x26.
  const std::vector<std::uint8_t> expected = {
      0x00, 0x05, 0x16, 0x07, 0x00, 0x02, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
      0x00, 0x01,                                        // one entry
      0x00, 0x00, 0x00, 0x09, 0x00, 0x00, 0x00, 0x26, 0x00, 0x00, 0x00, 0x20,  // Finder info at 38, 32 bytes
      'A', 'I', 'F', 'F', 0x5A, 0x4F, 0x56, 0x21, 0x04, 0x00, 0xFF, 0xFE, 0x00, 0x07, 0x00, 0x00,
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(sidecar, expected);

  FSCatalogInfo back;
  ASSERT_EQ(FSGetCatalogInfo(&file, kFSCatInfoFinderInfo, &back, nullptr, nullptr, nullptr), noErr);
  FileInfo read;
  FileInfoFromBytes(back.finderInfo, &read);
  EXPECT_EQ(read.fileType, finder.fileType);
  EXPECT_EQ(read.location.v, -2);
  EXPECT_EQ(read.location.h, 7);

  // Clearing every byte leaves nothing worth a sidecar.
  FSCatalogInfo cleared;
  ASSERT_EQ(FSSetCatalogInfo(&file, kFSCatInfoFinderInfo, &cleared), noErr);
  EXPECT_FALSE(PathExists(fFolder.File("._song.aif")));
}

TEST_F(FileManagerTest, RewritingFinderInfoKeepsTheOtherEntriesOfAnExistingSidecar) {
  const FSRef file = MakeFile("doc");
  TestFolder::WriteBytes(fFolder.File("._doc"), FilesFixture("sidecar.ad"));
  FSCatalogInfo info;
  ASSERT_EQ(FSGetCatalogInfo(&file, kFSCatInfoFinderInfo | kFSCatInfoRsrcSizes, &info, nullptr, nullptr, nullptr), noErr);
  EXPECT_EQ(info.rsrcLogicalSize, 387u);
  // Alters one byte of the block just read, so the write carries the other Finder bytes along
  // unchanged.
  info.finderInfo[0] = 'W';
  ASSERT_EQ(FSSetCatalogInfo(&file, kFSCatInfoFinderInfo, &info), noErr);

  std::optional<AppleDoubleFile> sidecar = AppleDoubleFile::parse(TestFolder::ReadBytes(fFolder.File("._doc")));
  ASSERT_TRUE(sidecar);
  EXPECT_EQ(sidecar->finderInfo()[0], 'W');
  // Entry 4 means nothing to the calls made here, yet it must be carried over when the sidecar is
  // rewritten.
  ASSERT_NE(sidecar->entry(4), nullptr);
  EXPECT_EQ(*sidecar->entry(AppleDoubleFile::kResourceForkEntry), FilesFixture("resource-fork.rsrc"));
}

TEST_F(FileManagerTest, MalformedSidecarIsReportedAndNeverOverwritten) {
  const FSRef file = MakeFile("doc");
  // The magic and version are right but the bytes end inside the header, so this is recognisably a
  // sidecar that cannot be read.
  const std::vector<std::uint8_t> garbage = {0x00, 0x05, 0x16, 0x07, 0x00, 0x02, 0x00, 0x00, 0xFF};
  TestFolder::WriteBytes(fFolder.File("._doc"), garbage);
  FSCatalogInfo info;
  EXPECT_EQ(FSGetCatalogInfo(&file, kFSCatInfoFinderInfo, &info, nullptr, nullptr, nullptr), ioErr);
  // Writing has to merge with the existing entries. When they cannot be parsed the call fails,
  // because replacing the file would destroy whatever it held.
  EXPECT_EQ(FSSetCatalogInfo(&file, kFSCatInfoFinderInfo, &info), ioErr);
  EXPECT_EQ(TestFolder::ReadBytes(fFolder.File("._doc")), garbage);
  // Asking for nothing from the sidecar still works.
  EXPECT_EQ(FSGetCatalogInfo(&file, kFSCatInfoNodeFlags, &info, nullptr, nullptr, nullptr), noErr);
}

TEST_F(FileManagerTest, CatalogInfoDescribesFilesAndFolders) {
  const FSRef file = MakeFile("five", "12345");
  const FSRef folder = FolderRef();
  FSCatalogInfo info;
  FSRef parent;
  std::string name;
  ASSERT_EQ(FSGetCatalogInfo(&file, kFSCatInfoGettableInfo, &info, &name, nullptr, &parent), noErr);
  EXPECT_EQ(name, "five");
  EXPECT_EQ(info.nodeFlags & kFSNodeIsDirectoryMask, 0);
  EXPECT_EQ(info.dataLogicalSize, 5u);
  // A folder's node ID doubles as the directory ID that its children report as their parent.
  EXPECT_EQ(info.parentDirID, folder.nodeID);
  EXPECT_EQ(parent.path, fFolder.Path());
  EXPECT_EQ(info.volume, FSVolumeRefNumForDevice(folder.device));

  ASSERT_EQ(FSGetCatalogInfo(&folder, kFSCatInfoNodeFlags | kFSCatInfoValence, &info, nullptr, nullptr, nullptr), noErr);
  EXPECT_NE(info.nodeFlags & kFSNodeIsDirectoryMask, 0);
  // The folder holds just the one file made above.
  EXPECT_EQ(info.valence, 1u);

  FSRef root;
  ASSERT_EQ(FSPathMakeRef("/", &root, nullptr), noErr);
  // The root has no parent, which shows as a reference with an empty path and not as an error. No
  // information is requested, so the info pointer may be null.
  ASSERT_EQ(FSGetCatalogInfo(&root, kFSCatInfoNone, nullptr, nullptr, nullptr, &parent), noErr);
  EXPECT_TRUE(parent.path.empty());
}

TEST_F(FileManagerTest, ContentModificationDateRoundTripsWithItsFraction) {
  const FSRef file = MakeFile("dated");
  FSCatalogInfo info;
  // The fraction counts 65536ths of a second, so half a second becomes 0x8000 and converts without
  // rounding.
  info.contentModDate = UTCDateTimeFromUnix(1700000000, 500000000);
  ASSERT_EQ(FSSetCatalogInfo(&file, kFSCatInfoContentMod, &info), noErr);
  FSCatalogInfo back;
  ASSERT_EQ(FSGetCatalogInfo(&file, kFSCatInfoContentMod, &back, nullptr, nullptr, nullptr), noErr);
  EXPECT_EQ(back.contentModDate, info.contentModDate);
  EXPECT_EQ(back.contentModDate.fraction, 0x8000);
  struct stat st {};
  // Asks the system directly, so that matching mistakes in the set and get calls cannot hide each
  // other.
  ASSERT_EQ(::stat(file.path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 1700000000);
}

TEST_F(FileManagerTest, SidecarFollowsRenameMoveAndDelete) {
  const FSRef file = MakeFile("old");
  FSCatalogInfo info;
  // One non-zero byte is enough to make a sidecar worth writing; with all zeros there would be
  // nothing to follow the file.
  info.finderInfo[0] = 'T';
  ASSERT_EQ(FSSetCatalogInfo(&file, kFSCatInfoFinderInfo, &info), noErr);

  FSRef renamed;
  // From here on the item is reached through the reference handed back, since the old one still
  // holds the former path.
  ASSERT_EQ(FSRenameUnicode(&file, "new", &renamed), noErr);
  EXPECT_TRUE(PathExists(fFolder.File("._new")));
  EXPECT_FALSE(PathExists(fFolder.File("._old")));

  const FSRef folder = FolderRef();
  std::uint64_t dirID = 0;
  FSRef sub;
  ASSERT_EQ(FSCreateDirectoryUnicode(&folder, "sub", kFSCatInfoNone, nullptr, &sub, nullptr, &dirID), noErr);
  EXPECT_EQ(dirID, sub.nodeID);
  FSRef moved;
  ASSERT_EQ(FSMoveObject(&renamed, &sub, &moved), noErr);
  EXPECT_TRUE(PathExists(fFolder.File("sub/._new")));
  // A folder cannot be moved into itself.
  EXPECT_EQ(FSMoveObject(&sub, &sub, nullptr), badMovErr);

  ASSERT_EQ(FSDeleteObject(&moved), noErr);
  EXPECT_FALSE(PathExists(fFolder.File("sub/._new")));
  // With the file and its sidecar both gone the folder is empty again and can be deleted.
  EXPECT_EQ(FSDeleteObject(&sub), noErr);
}

TEST_F(FileManagerTest, NamesAreCheckedAndNeverReplaceAnItem) {
  const FSRef folder = FolderRef();
  const FSRef a = MakeFile("a", "first");
  MakeFile("b", "second");
  // A plain POSIX rename would silently replace "b", so the call has to refuse a name in use, and
  // the contents are read back to prove that it did.
  EXPECT_EQ(FSRenameUnicode(&a, "b", nullptr), dupFNErr);
  EXPECT_EQ(TestFolder::ReadBytes(fFolder.File("b")), (std::vector<std::uint8_t>{'s', 'e', 'c', 'o', 'n', 'd'}));
  // 256 bytes is one more than a name may have. The last entry passes its length explicitly,
  // because otherwise the string would end at the embedded NUL and become the valid name "nul".
  const std::string badNames[] = {"", ".", "..", "x/y", std::string(256, 'n'), std::string("nul\0x", 5)};
  for (const std::string& bad : badNames)
    EXPECT_EQ(FSCreateFileUnicode(&folder, bad, kFSCatInfoNone, nullptr, nullptr, nullptr), bdNamErr) << bad;
  EXPECT_EQ(FSCreateFileUnicode(&folder, "a", kFSCatInfoNone, nullptr, nullptr, nullptr), dupFNErr);
}

TEST_F(FileManagerTest, ListingHidesSidecarsOfPresentItemsOnly) {
  const FSRef folder = FolderRef();
  MakeFile("b");
  WriteText(fFolder.File("._b"), "x");
  WriteText(fFolder.File("._orphan"), "x");
  MakeFile("a");
  std::vector<std::string> names;
  ASSERT_EQ(FSListDirectory(&folder, &names), noErr);
  // "._b" is hidden because "b" is there, while "._orphan" has no partner and stays visible. The
  // names come back sorted, although "b" was created before "a".
  EXPECT_EQ(names, (std::vector<std::string>{"._orphan", "a", "b"}));
}

TEST_F(FileManagerTest, DataForkReadsWritesAndReportsTheEnd) {
  const FSRef file = MakeFile("fork", "abcdef");
  std::string dataFork;
  FSGetDataForkName(&dataFork);
  FSIORefNum refNum = 0;
  ASSERT_EQ(FSOpenFork(&file, dataFork, fsRdWrPerm, &refNum), noErr);
  char buffer[16] = {};
  std::uint32_t count = 0;
  // Reads from offset 2 and leaves the mark at 5, where the next read carries on.
  EXPECT_EQ(FSReadFork(refNum, fsFromStart, 2, 3, buffer, &count), noErr);
  EXPECT_EQ(std::string(buffer, count), "cde");
  // Ten bytes are asked for and one is left. The call reports the end of the file but still
  // delivers that byte, so the count matters even on eofErr.
  EXPECT_EQ(FSReadFork(refNum, fsAtMark, 0, 10, buffer, &count), eofErr);
  EXPECT_EQ(std::string(buffer, count), "f");
  EXPECT_EQ(FSWriteFork(refNum, fsFromLEOF, 0, 2, "gh", &count), noErr);
  std::int64_t size = 0;
  EXPECT_EQ(FSGetForkSize(refNum, &size), noErr);
  EXPECT_EQ(size, 8);
  // Cuts the eight bytes "abcdefgh" down to "abc", as the final look at the file confirms.
  EXPECT_EQ(FSSetForkSize(refNum, fsFromStart, 3), noErr);
  EXPECT_EQ(FSSetForkPosition(refNum, fsFromStart, -1), posErr);
  EXPECT_EQ(FSCloseFork(refNum), noErr);
  // The number is dead after the first close, and a second close is reported instead of being
  // ignored.
  EXPECT_EQ(FSCloseFork(refNum), rfNumErr);
  EXPECT_EQ(TestFolder::ReadBytes(file.path), (std::vector<std::uint8_t>{'a', 'b', 'c'}));

  ASSERT_EQ(FSOpenFork(&file, dataFork, fsRdPerm, &refNum), noErr);
  // The permission given on opening is enforced on writing, although the file itself is writable.
  EXPECT_EQ(FSWriteFork(refNum, fsFromStart, 0, 1, "x", &count), wrPermErr);
  EXPECT_EQ(FSCloseFork(refNum), noErr);

  const FSRef folder = FolderRef();
  EXPECT_EQ(FSOpenFork(&folder, dataFork, fsRdPerm, &refNum), notAFileErr);
  EXPECT_EQ(FSOpenFork(&file, "other fork", fsRdPerm, &refNum), errFSForkNotFound);
}

TEST_F(FileManagerTest, ResourceForkIsWrittenIntoTheSidecarWhenClosed) {
  const FSRef file = MakeFile("rsrc");
  std::string resourceFork;
  FSGetResourceForkName(&resourceFork);
  FSIORefNum refNum = 0;
  ASSERT_EQ(FSOpenFork(&file, resourceFork, fsRdWrPerm, &refNum), noErr);
  std::int64_t size = -1;
  // The fork can be opened before any sidecar exists and then has length zero. The size starts at
  // -1 so that a zero must have come from the call.
  EXPECT_EQ(FSGetForkSize(refNum, &size), noErr);
  EXPECT_EQ(size, 0);
  const std::vector<std::uint8_t> bytes = FilesFixture("resource-fork.rsrc");
  std::uint32_t count = 0;
  ASSERT_EQ(FSWriteFork(refNum, fsFromStart, 0, static_cast<std::uint32_t>(bytes.size()), bytes.data(), &count), noErr);
  // Written bytes are held with the open fork and reach the disk on closing, so a caller that
  // leaves the fork open has saved nothing yet.
  EXPECT_FALSE(PathExists(fFolder.File("._rsrc")));
  ASSERT_EQ(FSCloseFork(refNum), noErr);

  std::optional<AppleDoubleFile> sidecar = AppleDoubleFile::parse(TestFolder::ReadBytes(fFolder.File("._rsrc")));
  ASSERT_TRUE(sidecar);
  EXPECT_EQ(*sidecar->entry(AppleDoubleFile::kResourceForkEntry), bytes);

  // The iterator must start at zero and is advanced by the call. It gives the data fork, then the
  // resource fork, then errFSNoMoreItems.
  std::uint32_t iterator = 0;
  std::string forkName;
  std::int64_t forkSize = 0;
  EXPECT_EQ(FSIterateForks(&file, &iterator, &forkName, &forkSize, nullptr), noErr);
  EXPECT_EQ(forkName, "");
  EXPECT_EQ(FSIterateForks(&file, &iterator, &forkName, &forkSize, nullptr), noErr);
  EXPECT_EQ(forkName, resourceFork);
  EXPECT_EQ(forkSize, 387);
  EXPECT_EQ(FSIterateForks(&file, &iterator, &forkName, &forkSize, nullptr), errFSNoMoreItems);
  EXPECT_EQ(FSDeleteFork(&file, resourceFork), noErr);
  // The resource fork was the sidecar's sole content, so deleting it removes the sidecar too.
  EXPECT_FALSE(PathExists(fFolder.File("._rsrc")));
}

// A resource fork as large as a sidecar may be leaves no room for the sidecar's own
// header: such a fork is refused when written back, and the sidecar on disk stays readable.
TEST_F(FileManagerTest, ResourceForkTooLargeForItsSidecarIsRefusedAndTheSidecarKept) {
  const FSRef file = MakeFile("big");
  FSCatalogInfo info;
  // Puts a good sidecar on disk first, so that there is something for the failed write to damage.
  info.finderInfo[0] = 'T';
  ASSERT_EQ(FSSetCatalogInfo(&file, kFSCatInfoFinderInfo, &info), noErr);
  std::string resourceFork;
  FSGetResourceForkName(&resourceFork);
  FSIORefNum refNum = 0;
  ASSERT_EQ(FSOpenFork(&file, resourceFork, fsRdWrPerm, &refNum), noErr);
  // Growing the open fork to the limit is allowed; the error does not appear until closing. A
  // caller must therefore check the result of FSCloseFork to know that its data was kept.
  ASSERT_EQ(FSSetForkSize(refNum, fsFromStart, static_cast<std::int64_t>(kFilesMaxParsedBytes)), noErr);
  EXPECT_EQ(FSCloseFork(refNum), dskFulErr);

  FSCatalogInfo read;
  ASSERT_EQ(FSGetCatalogInfo(&file, kFSCatInfoFinderInfo | kFSCatInfoRsrcSizes, &read, nullptr, nullptr, nullptr),
            noErr);
  EXPECT_EQ(read.finderInfo[0], 'T');
  // The Finder info is intact and no part of the oversized fork was saved.
  EXPECT_EQ(read.rsrcLogicalSize, 0u);
}

TEST_F(FileManagerTest, VolumesAreListedAndNumberedPerDevice) {
  FSVolumeRefNum volume = 0;
  FSRef root;
  // A volume of 0 with an index counts through the volumes from 1. Further down, an index of 0
  // with a volume number looks up that volume directly.
  ASSERT_EQ(FSGetVolumeInfo(0, 1, &volume, nullptr, nullptr, &root), noErr);
  EXPECT_LT(volume, 0);
  // The same device has to give the same number each time, or a stored reference number would lead
  // elsewhere.
  EXPECT_EQ(FSVolumeRefNumForDevice(root.device), volume);
  EXPECT_EQ(FSGetVolumeInfo(0, 100000, nullptr, nullptr, nullptr, nullptr), nsvErr);

  const FSRef folder = FolderRef();
  FSCatalogInfo catalog;
  ASSERT_EQ(FSGetCatalogInfo(&folder, kFSCatInfoVolume, &catalog, nullptr, nullptr, nullptr), noErr);
  FSVolumeInfo info;
  ASSERT_EQ(FSGetVolumeInfo(catalog.volume, 0, nullptr, &info, nullptr, &root), noErr);
  EXPECT_GT(info.totalBytes, 0u);
  EXPECT_EQ(root.device, folder.device);
  std::string path;
  // Turns a volume and directory ID back into a path, which is what FSMakeFSSpec below needs in
  // order to find a name inside that folder.
  ASSERT_EQ(FSPathForDirectoryID(catalog.volume, folder.nodeID, &path), noErr);
  EXPECT_EQ(path, fFolder.Path());
  FSSpec spec;
  MakeFile("spec");
  EXPECT_EQ(FSMakeFSSpec(catalog.volume, folder.nodeID, "spec", &spec), noErr);
  FInfo finder;
  EXPECT_EQ(FSpGetFInfo(&spec, &finder), noErr);
  EXPECT_EQ(FSMakeFSSpec(catalog.volume, folder.nodeID, "absent", &spec), fnfErr);
}

TEST(UTCDateTime, ConvertsBothWaysAcrossTheEpochs) {
  const UTCDateTime date = UTCDateTimeFromUnix(0, 0);
  // The date counts from 1904. From there to 1970 are 24107 days of 86400 seconds, which gives
  // this number.
  EXPECT_EQ(date.lowSeconds, 2082844800u);
  EXPECT_EQ(date.highSeconds, 0);
  const UTCDateTime late = UTCDateTimeFromUnix(4294967296LL, 0);  // past 2^32 seconds since 1904
  // Adding the offset gives 6377812096, which is one whole 2^32 with 2082844800 left over, so the
  // high part becomes 1.
  EXPECT_EQ(late.highSeconds, 1);
  std::int64_t seconds = 0;
  std::int64_t nanoseconds = 0;
  UTCDateTimeToUnix(late, &seconds, &nanoseconds);
  EXPECT_EQ(seconds, 4294967296LL);
}

TEST(FileManagerSidecars, SidecarPathSitsBesideTheItem) {
  EXPECT_EQ(FSSidecarPathForPath("/a/b/c.aif"), "/a/b/._c.aif");
  // A trailing slash is dropped before the last component is taken. The root has no name to
  // prefix, so it has no sidecar path.
  EXPECT_EQ(FSSidecarPathForPath("/a/folder/"), "/a/._folder");
  EXPECT_EQ(FSSidecarPathForPath("/"), "");
  EXPECT_TRUE(FSIsSidecarName("._x"));
  // The prefix alone names no partner file, so it does not count as a sidecar.
  EXPECT_FALSE(FSIsSidecarName("._"));
  EXPECT_FALSE(FSIsSidecarName(".x"));
}
