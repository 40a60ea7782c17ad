/*
 * Runs the file helpers against real files in a temporary folder. Tests create items through the
 * fixture, address them by FSRef, call one helper and then read the effect back through the
 * catalog calls, the file contents or the raw bytes of the "._" sidecar that holds Finder info.
 * Many tests also check failure: the error code and, where it matters, that nothing on disk
 * changed.
 */
#include "PlatformUtilities/FSHelpers.h"

#include "Platform/Files/AppleDoubleFile.h"
#include "Platform/Files/FilesTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Four-character codes as numbers, first character in the highest byte: 0x41494646 is stored as
// 'A', 'I', 'F', 'F'.
constexpr std::uint32_t kAIFF = 0x41494646;
constexpr std::uint32_t kTEXT = 0x54455854;
constexpr std::uint32_t kZOVA = 0x5A4F5641;
constexpr std::uint32_t kTTXT = 0x74747874;

// Uses EXPECT because ASSERT can't be used in a function that returns a value. After a failed call
// the result is meaningless but the test goes on.
FileInfo ReadFinder(const FSRef& ref) {
  FSCatalogInfo info;
  EXPECT_EQ(FSGetCatalogInfo(&ref, kFSCatInfoFinderInfo, &info, nullptr, nullptr, nullptr), noErr);
  FileInfo finder;
  FileInfoFromBytes(info.finderInfo, &finder);
  return finder;
}

UTCDateTime ModificationDate(const FSRef& ref) {
  FSCatalogInfo info;
  EXPECT_EQ(FSGetCatalogInfo(&ref, kFSCatInfoContentMod, &info, nullptr, nullptr, nullptr), noErr);
  return info.contentModDate;
}

// Joins the two parts so that dates compare as one number. The cast comes first because a shift by
// 32 needs a 64-bit operand.
std::uint64_t Seconds(const UTCDateTime& date) { return (std::uint64_t(date.highSeconds) << 32) | date.lowSeconds; }

}  // namespace

// Fixture with a temporary folder of its own for each test. Names are relative to that folder and
// may contain subfolders, which Make creates on the way.
class FSHelpersTest : public ::testing::Test {
 protected:
  FSRef Make(const std::string& name, const std::string& contents = "data") {
    fs::create_directories(fs::path(fFolder.File(name)).parent_path());
    WriteText(fFolder.File(name), contents);
    return Ref(name);
  }
  // An empty name stands for the temporary folder itself. The item has to exist already, or the
  // expectation fails.
  FSRef Ref(const std::string& name) {
    FSRef ref;
    EXPECT_EQ(FSPathMakeRef((name.empty() ? fFolder.Path() : fFolder.File(name)).c_str(), &ref, nullptr), noErr) << name;
    return ref;
  }
  // Replaces the whole Finder info, so flags set earlier are lost. It also sets the custom icon
  // flag, which lets callers see whether a later call keeps the flags. A failed ASSERT leaves only
  // this helper, not the calling test.
  void SetTypeCreator(const FSRef& ref, std::uint32_t type, std::uint32_t creator) {
    FSCatalogInfo info;
    FileInfo finder;
    finder.fileType = type;
    finder.fileCreator = creator;
    finder.finderFlags = kHasCustomIcon;
    FileInfoToBytes(finder, info.finderInfo);
    ASSERT_EQ(FSSetCatalogInfo(&ref, kFSCatInfoFinderInfo, &info), noErr);
  }

  TestFolder fFolder;
};

// Reads the sidecar directly, so an error made alike in writing and reading Finder info can't
// hide. The call takes creator before type, while the stored bytes hold type before creator.
TEST_F(FSHelpersTest, ChangeCreatorTypeWritesTheFinderInfoBytes) {
  const FSRef file = Make("copy.aif");
  ASSERT_EQ(FSChangeCreatorType(&file, kZOVA, kAIFF), noErr);
  std::optional<AppleDoubleFile> sidecar = AppleDoubleFile::parse(TestFolder::ReadBytes(fFolder.File("._copy.aif")));
  ASSERT_TRUE(sidecar);
  const std::vector<std::uint8_t> finder = sidecar->finderInfo();
  const std::vector<std::uint8_t> expected = {'A', 'I', 'F', 'F', 'Z', 'O', 'V', 'A', 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::vector<std::uint8_t>(finder.begin(), finder.begin() + 16), expected);
}

// A code of zero means "leave as it is", separately for type and creator.
TEST_F(FSHelpersTest, ChangeCreatorTypeKeepsTheFieldOfAZeroCode) {
  struct Case {
    const char* what;
    std::uint32_t creator;
    std::uint32_t type;
    std::uint32_t expectedType;
    std::uint32_t expectedCreator;
  };
  const Case cases[] = {
      {"both given", kZOVA, kAIFF, kAIFF, kZOVA},
      {"type only", 0, kAIFF, kAIFF, kTTXT},
      {"creator only", kZOVA, 0, kTEXT, kZOVA},
      {"neither", 0, 0, kTEXT, kTTXT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FSRef file = Make("file");
    // Every case starts again from TEXT and ttxt, so none depends on the result of the one before.
    SetTypeCreator(file, kTEXT, kTTXT);
    ASSERT_EQ(FSChangeCreatorType(&file, c.creator, c.type), noErr);
    const FileInfo finder = ReadFinder(file);
    EXPECT_EQ(finder.fileType, c.expectedType);
    EXPECT_EQ(finder.fileCreator, c.expectedCreator);
    EXPECT_EQ(finder.finderFlags, kHasCustomIcon);
  }
}

TEST_F(FSHelpersTest, ChangeCreatorTypeRefusesAFolderAndChangesNothing) {
  fs::create_directory(fFolder.File("folder"));
  const FSRef folder = Ref("folder");
  EXPECT_EQ(FSChangeCreatorType(&folder, kZOVA, kAIFF), notAFileErr);
  // The refusal must come before any Finder info is written, or a sidecar would appear beside the
  // folder.
  EXPECT_FALSE(PathExists(fFolder.File("._folder")));
  FSRef missing;
  // The path is filled in by hand because Ref would report an error for an item that doesn't
  // exist.
  missing.path = fFolder.File("missing");
  EXPECT_EQ(FSChangeCreatorType(&missing, kZOVA, kAIFF), fnfErr);
}

TEST_F(FSHelpersTest, ChangeCreatorTypeBumpsTheParentFolderDate) {
  const FSRef file = Make("inner/file");
  const FSRef parent = Ref("inner");
  FSCatalogInfo old;
  // Sets the folder's date far into the past, so a bump to the present is certain to show.
  old.contentModDate = UTCDateTimeFromUnix(1000000000, 0);
  ASSERT_EQ(FSSetCatalogInfo(&parent, kFSCatInfoContentMod, &old), noErr);
  // With both codes zero the type and creator stay the same, yet the parent's date has to move.
  ASSERT_EQ(FSChangeCreatorType(&file, 0, 0), noErr);
  EXPECT_GT(Seconds(ModificationDate(parent)), Seconds(old.contentModDate));
}

// Dates are compared in whole seconds, so a bump that just stored the current time twice would go
// unnoticed. The second bump must therefore add a second to the stored date.
TEST_F(FSHelpersTest, BumpDateTwiceWithinASecondStillChangesTheDate) {
  const FSRef file = Make("bumped");
  FSCatalogInfo old;
  old.contentModDate = UTCDateTimeFromUnix(1000000000, 0);
  // The two calls may straddle a second boundary; then the next try is within one second.
  for (int attempt = 0; attempt < 3; ++attempt) {
    // Each attempt goes back to the old date; otherwise the first bump would build on the dates
    // left by the previous attempt.
    ASSERT_EQ(FSSetCatalogInfo(&file, kFSCatInfoContentMod, &old), noErr);
    UTCDateTime before;
    GetUTCDateTime(&before);
    ASSERT_EQ(FSBumpDate(&file), noErr);
    const UTCDateTime first = ModificationDate(file);
    ASSERT_EQ(FSBumpDate(&file), noErr);
    const UTCDateTime second = ModificationDate(file);
    UTCDateTime after;
    GetUTCDateTime(&after);
    // The exact checks below hold only if all the work fell within one clock second, so an attempt
    // that crossed a boundary is thrown away.
    if (Seconds(before) != Seconds(after)) continue;
    // The old date is long past, so the first bump takes the clock's time. The second finds that
    // same time already stored and goes one beyond it.
    EXPECT_EQ(Seconds(first), Seconds(before));
    EXPECT_EQ(Seconds(second), Seconds(first) + 1);
    // A third bump still moves forward rather than back to the clock.
    ASSERT_EQ(FSBumpDate(&file), noErr);
    EXPECT_GT(Seconds(ModificationDate(file)), Seconds(second));
    return;
  }
  // Reached only when all three attempts crossed a boundary.
  ADD_FAILURE() << "the clock kept crossing second boundaries";
}

TEST_F(FSHelpersTest, BumpDateOfAFutureDateCarriesIntoTheHighSeconds) {
  const FSRef file = Make("future");
  FSCatalogInfo info;
  // The largest low part, with the high part left as it is by default. One more second must give
  // high 1 and low 0, not wrap round to the start.
  info.contentModDate.lowSeconds = 0xFFFFFFFF;
  ASSERT_EQ(FSSetCatalogInfo(&file, kFSCatInfoContentMod, &info), noErr);
  ASSERT_EQ(FSBumpDate(&file), noErr);
  const UTCDateTime bumped = ModificationDate(file);
  EXPECT_EQ(bumped.highSeconds, 1);
  EXPECT_EQ(bumped.lowSeconds, 0u);
}

// Each pair starts from flags of 0 and must return to it, so comparing the whole field shows that
// no other bit moved.
TEST_F(FSHelpersTest, FinderFlagHelpersSetAndClearOneBitEach) {
  const FSRef file = Make("flags");
  struct Case {
    OSErr (*set)(const FSRef*);
    OSErr (*clear)(const FSRef*);
    std::uint16_t bit;
  };
  const Case cases[] = {{FSSetInvisible, FSClearInvisible, kIsInvisible},
                        {FSSetNameLocked, FSClearNameLocked, kNameLocked},
                        {FSSetIsStationery, FSClearIsStationery, kIsStationery},
                        {FSSetHasCustomIcon, FSClearHasCustomIcon, kHasCustomIcon}};
  for (const Case& c : cases) {
    ASSERT_EQ(c.set(&file), noErr);
    EXPECT_EQ(ReadFinder(file).finderFlags, c.bit);
    ASSERT_EQ(c.clear(&file), noErr);
    EXPECT_EQ(ReadFinder(file).finderFlags, 0);
  }
  ASSERT_EQ(FSChangeFinderFlags(&file, true, 0xFFFF), noErr);
  ASSERT_EQ(FSClearHasBeenInited(&file), noErr);
  // Of the 16 bits set just before, only 0x0100 is gone: 0xFFFF - 0x0100 = 0xFEFF.
  EXPECT_EQ(ReadFinder(file).finderFlags, 0xFEFF);
}

TEST_F(FSHelpersTest, CopyAttributesLeavesHasBeenInitedAndTheLockUnlessAsked) {
  const FSRef source = Make("source");
  SetTypeCreator(source, kTEXT, kTTXT);
  // Comes after SetTypeCreator, which would overwrite it. The source now carries two flags, custom
  // icon and has-been-inited.
  ASSERT_EQ(FSChangeFinderFlags(&source, true, kHasBeenInited), noErr);
  FSCatalogInfo lock;
  lock.nodeFlags = kFSNodeLockedMask;
  ASSERT_EQ(FSSetCatalogInfo(&source, kFSCatInfoNodeFlags, &lock), noErr);

  const FSRef plain = Make("plain");
  ASSERT_EQ(FSCopyFileMgrAttributes(&source, &plain, false), noErr);
  EXPECT_EQ(ReadFinder(plain).fileType, kTEXT);
  // The custom icon flag arrives alone, although the source has both.
  EXPECT_EQ(ReadFinder(plain).finderFlags, kHasCustomIcon);
  EXPECT_EQ(FSCheckLock(&plain), noErr);

  const FSRef locked = Make("locked");
  // With true the lock is copied as well, and the type and creator still have to reach the file
  // that ends up locked.
  ASSERT_EQ(FSCopyFileMgrAttributes(&source, &locked, true), noErr);
  EXPECT_EQ(ReadFinder(locked).fileCreator, kTTXT);
  EXPECT_EQ(FSCheckLock(&locked), fLckdErr);
}

TEST_F(FSHelpersTest, ForkSizesAndCopyFork) {
  const FSRef source = Make("source", std::string(10000, 's'));
  // Twice as long as the source, so the copy must also cut the destination to 10000 bytes.
  // Otherwise the last 10000 'd' would remain.
  const FSRef destination = Make("destination", std::string(20000, 'd'));
  std::uint64_t dataSize = 0;
  // Starts at 1 so that the 0 expected below can only come from the call.
  std::uint64_t rsrcSize = 1;
  ASSERT_EQ(FSGetForkSizes(&source, &dataSize, &rsrcSize), noErr);
  EXPECT_EQ(dataSize, 10000u);
  EXPECT_EQ(rsrcSize, 0u);
  const FSRef folder = Ref("");
  EXPECT_EQ(FSGetForkSizes(&folder, &dataSize, nullptr), notAFileErr);

  FSIORefNum in = 0;
  FSIORefNum out = 0;
  ASSERT_EQ(FSOpenFork(&source, "", fsRdPerm, &in), noErr);
  ASSERT_EQ(FSOpenFork(&destination, "", fsRdWrPerm, &out), noErr);
  // Half the source's size, so one pass through the buffer is not enough.
  std::vector<std::uint8_t> buffer(5000);
  EXPECT_EQ(FSCopyFork(in, out, nullptr, 4096), paramErr);
  EXPECT_EQ(FSCopyFork(in, out, buffer.data(), 0), paramErr);
  EXPECT_EQ(FSCopyFork(in, out, buffer.data(), buffer.size()), noErr);
  FSRef behind;
  EXPECT_EQ(FileRefNumGetFSRef(out, &behind), noErr);
  EXPECT_EQ(behind.path, destination.path);
  // Both forks are closed before the files are read back and compared.
  EXPECT_EQ(FSCloseFork(in), noErr);
  EXPECT_EQ(FSCloseFork(out), noErr);
  EXPECT_EQ(TestFolder::ReadBytes(destination.path), TestFolder::ReadBytes(source.path));

  std::uint64_t logical = 0;
  std::uint32_t forks = 0;
  ASSERT_EQ(FSGetTotalForkSizes(&source, &logical, nullptr, &forks), noErr);
  EXPECT_EQ(logical, 10000u);
  // The empty resource fork is not counted.
  EXPECT_EQ(forks, 1u);
}

// The name is the seed as eight hexadecimal digits. 1F is taken in the first folder and 20 in the
// second, so 21 is the first name free in both, and the seed is left at the value used.
TEST_F(FSHelpersTest, UniqueNamesSkipNamesTakenInEitherFolder) {
  fs::create_directory(fFolder.File("a"));
  fs::create_directory(fFolder.File("b"));
  WriteText(fFolder.File("a/0000001F"), "");
  WriteText(fFolder.File("b/00000020"), "");
  const FSRef a = Ref("a");
  const FSRef b = Ref("b");
  std::uint32_t seed = 0x1F;
  std::string name;
  ASSERT_EQ(GenerateUniqueHFSUniStr(&seed, &a, &b, &name), noErr);
  EXPECT_EQ(name, "00000021");
  EXPECT_EQ(seed, 0x21u);
  seed = 0xABCDEF01;
  // With no second folder only the first is searched. The digits above 9 come out as capitals.
  ASSERT_EQ(GenerateUniqueHFSUniStr(&seed, &a, nullptr, &name), noErr);
  EXPECT_EQ(name, "ABCDEF01");
}

TEST_F(FSHelpersTest, DeleteContainerRemovesLockedItemsAndSidecars) {
  Make("tree/one");
  Make("tree/deep/two");
  const FSRef locked = Make("tree/deep/locked");
  // Writing Finder info gives this file a sidecar, so the delete meets both a sidecar and a locked
  // file. The flag is set before the lock.
  ASSERT_EQ(FSSetHasCustomIcon(&locked), noErr);
  FSCatalogInfo info;
  info.nodeFlags = kFSNodeLockedMask;
  ASSERT_EQ(FSSetCatalogInfo(&locked, kFSCatInfoNodeFlags, &info), noErr);
  EXPECT_EQ(FSCheckLock(&locked), fLckdErr);
  const FSRef tree = Ref("tree");
  const FSRef file = Ref("tree/one");
  // A plain file is not a container and is refused.
  EXPECT_EQ(FSDeleteContainer(&file), dirNFErr);
  ASSERT_EQ(FSDeleteContainer(&tree), noErr);
  EXPECT_FALSE(PathExists(fFolder.File("tree")));
}

TEST_F(FSHelpersTest, IterateContainerHonoursDepthAndStop) {
  Make("walk/a");
  Make("walk/sub/b");
  Make("walk/sub/deeper/c");
  const FSRef walk = Ref("walk");
  struct Seen {
    std::vector<std::string> names;
    std::string stopAt;
  };
  // Captures nothing, so it converts to the plain callback type; its state travels through the
  // data pointer. Returning true ends the walk.
  const auto filter = [](bool, std::uint32_t level, const FSCatalogInfo*, const FSRef*, const FSSpec*,
                         const std::string* name, void* data) {
    auto* seen = static_cast<Seen*>(data);
    seen->names.push_back(std::to_string(level) + ":" + *name);
    return *name == seen->stopAt;
  };
  Seen all;
  // A maximum depth of 0 means no limit. Items directly inside the container are level 1, and a
  // folder is reported before its contents.
  ASSERT_EQ(FSIterateContainer(&walk, 0, kFSCatInfoNone, false, true, filter, &all), noErr);
  EXPECT_EQ(all.names, (std::vector<std::string>{"1:a", "1:sub", "2:b", "2:deeper", "3:c"}));
  Seen shallow;
  ASSERT_EQ(FSIterateContainer(&walk, 2, kFSCatInfoNone, false, true, filter, &shallow), noErr);
  // At depth 2 the folder "deeper" is still reported, but it is not entered, so c is missing.
  EXPECT_EQ(shallow.names, (std::vector<std::string>{"1:a", "1:sub", "2:b", "2:deeper"}));
  Seen stopped{{}, "b"};
  // A stop asked for by the filter counts as success, and the item that caused it is the last one
  // seen.
  ASSERT_EQ(FSIterateContainer(&walk, 0, kFSCatInfoNone, false, true, filter, &stopped), noErr);
  EXPECT_EQ(stopped.names, (std::vector<std::string>{"1:a", "1:sub", "2:b"}));

  std::vector<FSRef> items;
  std::size_t count = 0;
  ASSERT_EQ(FSGetDirectoryItems(&walk, &items, &count, nullptr), noErr);
  // Only the direct children count: a and sub.
  EXPECT_EQ(count, 2u);
}

// The new name is free in the destination but taken in the old folder, so simply renaming first
// and moving afterwards would fail on from/wanted.
TEST_F(FSHelpersTest, MoveRenameTakesANameThatIsTakenInTheOldFolder) {
  const FSRef item = Make("from/item", "moving");
  Make("from/wanted", "stays");
  fs::create_directory(fFolder.File("to"));
  const FSRef to = Ref("to");
  const std::string wanted = "wanted";
  FSRef moved;
  ASSERT_EQ(FSMoveRenameObjectUnicode(&item, &to, &wanted, &moved), noErr);
  EXPECT_EQ(moved.path, fFolder.File("to/wanted"));
  EXPECT_EQ(TestFolder::ReadBytes(fFolder.File("from/wanted")), (std::vector<std::uint8_t>{'s', 't', 'a', 'y', 's'}));

  // A name already taken in the destination is refused and everything goes back.
  const FSRef second = Make("from/second", "again");
  ASSERT_EQ(FSMoveRenameObjectUnicode(&second, &to, &wanted, &moved), dupFNErr);
  EXPECT_TRUE(PathExists(fFolder.File("from/second")));
  // A single entry proves that the failed move left no temporary item behind in the destination.
  EXPECT_EQ(std::distance(fs::directory_iterator(fFolder.File("to")), fs::directory_iterator()), 1);
  // The caller must accept the new reference; a null pointer for it is an error.
  EXPECT_EQ(FSMoveRenameObjectUnicode(&second, &to, &wanted, nullptr), paramErr);
}

// The contents change places while the names stay. File a keeps its type too, so the Finder info
// belongs to the path and does not follow the data.
TEST_F(FSHelpersTest, ExchangeSwapsTheContentsOfTwoFiles) {
  const FSRef a = Make("one/a", "AAA");
  const FSRef b = Make("two/b", "BB");
  SetTypeCreator(a, kTEXT, kTTXT);
  FSRef newA;
  FSRef newB;
  ASSERT_EQ(FSExchangeObjectsCompat(&a, &b, &newA, &newB), noErr);
  EXPECT_EQ(TestFolder::ReadBytes(fFolder.File("one/a")), (std::vector<std::uint8_t>{'B', 'B'}));
  EXPECT_EQ(TestFolder::ReadBytes(fFolder.File("two/b")), (std::vector<std::uint8_t>{'A', 'A', 'A'}));
  EXPECT_EQ(newA.path, fFolder.File("one/a"));
  EXPECT_EQ(ReadFinder(newA).fileType, kTEXT);
  fs::create_directory(fFolder.File("folder"));
  const FSRef folder = Ref("folder");
  // The folder is refused even though the other item is a proper file.
  EXPECT_EQ(FSExchangeObjectsCompat(&newA, &folder, &newA, &newB), notAFileErr);
}

TEST_F(FSHelpersTest, ServerCallsAndMountingAreNotOffered) {
  const FSRef file = Make("file");
  const FSRef folder = Ref("");
  EXPECT_EQ(FSCopyFile(&file, &folder, nullptr, nullptr), paramErr);
  EXPECT_EQ(FSMoveRename(&file, &folder, nullptr, nullptr), paramErr);
  FSVolumeRefNum volume = 0;
  ASSERT_EQ(FSGetVRefNum(&file, &volume), noErr);
  std::uint16_t size = 0;
  EXPECT_EQ(FSGetVolMountInfoSize(volume, &size), paramErr);
  GetVolParmsInfoBuffer parms;
  std::uint32_t actual = 0;
  ASSERT_EQ(FSGetVolParms(volume, sizeof parms, &parms, &actual), noErr);
  // The volume's attributes agree with the refusals above: neither server copy nor server move is
  // announced.
  EXPECT_EQ(parms.vMAttrib & (bHasCopyFile | bHasMoveRename), 0);
  std::uint64_t id = 0;
  // A file id is simply the node id, so the call reports that it exists already and still fills it
  // in.
  EXPECT_EQ(FSCreateFileIDRef(&file, &id), fidExists);
  EXPECT_EQ(id, file.nodeID);
}

TEST_F(FSHelpersTest, ReferencesNamesAndParents) {
  const FSRef file = Make("inside/name");
  const FSRef inside = Ref("inside");
  FSRef parent;
  ASSERT_EQ(FSGetParentRef(&file, &parent), noErr);
  EXPECT_EQ(parent.path, inside.path);
  FSRef root;
  ASSERT_EQ(FSPathMakeRef("/", &root, nullptr), noErr);
  // Asking for the parent of the root succeeds and gives an empty reference, which is how a loop
  // walking upwards can tell that it is done.
  ASSERT_EQ(FSGetParentRef(&root, &parent), noErr);
  EXPECT_TRUE(parent.path.empty());
  EXPECT_TRUE(FSRefValid(&file));
  // The reference is copied while the file exists and stays filled in after the removal, so only a
  // look at the disk can show that it is stale.
  FSRef gone = file;
  fs::remove(file.path);
  EXPECT_FALSE(FSRefValid(&gone));

  FSVolumeRefNum volume = 0;
  ASSERT_EQ(FSGetVRefNum(&inside, &volume), noErr);
  Make("inside/again");
  std::string path;
  // The folder is given by volume and node id alone, so its path has to be found from the id.
  ASSERT_EQ(FSMakePath(volume, inside.nodeID, "again", &path), noErr);
  EXPECT_EQ(path, fFolder.File("inside/again"));
  // Starts out true so that the false expected below must have been written by the call.
  bool isDirectory = true;
  std::uint64_t node = 0;
  FSRef again;
  ASSERT_EQ(FSMakeFSRef(volume, inside.nodeID, "again", &again), noErr);
  ASSERT_EQ(FSGetNodeID(&again, &node, &isDirectory), noErr);
  EXPECT_FALSE(isDirectory);
  EXPECT_EQ(node, again.nodeID);
}

// Names are UTF-8 on one side and MacRoman on the other: the two bytes C3 A9 become the single
// byte 8E and return unchanged.
TEST(FSHelpersNames, HFSNamesKeepTheirCaps) {
  std::string hfs;
  EXPECT_EQ(UnicodeNameGetHFSName("Caf\xC3\xA9", kTextEncodingUnknown, false, &hfs), noErr);
  EXPECT_EQ(hfs, "Caf\x8E");
  std::string back;
  EXPECT_EQ(HFSNameGetUnicodeName(hfs, kTextEncodingMacRoman, &back), noErr);
  EXPECT_EQ(back, "Caf\xC3\xA9");
  EXPECT_EQ(UnicodeNameGetHFSName(std::string(31, 'n'), kTextEncodingUnknown, false, &hfs), noErr);
  // The limit is 31 characters. A longer name is refused, not shortened.
  EXPECT_EQ(UnicodeNameGetHFSName(std::string(32, 'n'), kTextEncodingUnknown, false, &hfs), errFSNameTooLong);
  // With the third argument true the limit is lower: 28 characters would pass in the calls above
  // but fail here.
  EXPECT_EQ(UnicodeNameGetHFSName(std::string(28, 'n'), kTextEncodingUnknown, true, &hfs), errFSNameTooLong);
  // This character has no MacRoman code, and the call reports an error instead of putting in a
  // substitute.
  EXPECT_EQ(UnicodeNameGetHFSName("\xE6\x97\xA5", kTextEncodingUnknown, false, &hfs), paramErr);
}

// Sizes are whole blocks of 4096: a request for 10000 is rounded down to 2 * 4096 = 8192, while 10
// is raised to one full block. Callers must use the size returned, not the one they asked for.
TEST(FSHelpersMemory, TempBufferIsRoundedToWholeBlocks) {
  std::size_t size = 0;
  EXPECT_NE(GetTempBuffer(10000, &size), nullptr);
  EXPECT_EQ(size, 8192u);
  EXPECT_NE(GetTempBuffer(10, &size), nullptr);
  EXPECT_EQ(size, 4096u);
}
