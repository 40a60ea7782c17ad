/*
 * Checks the archive format of the handlers from both sides: tagged big-endian values, and object
 * graphs written and read through a memory block or a file. The value tests write into a block,
 * compare the exact bytes and read them back. The file tests share a fixture holding a temporary
 * folder and one handler, which serves several writes and reads in a row, so its failure reason
 * and file version must describe the latest call. Many expected archives are spelled out word by
 * word, and damaged ones are built the same way. A null root is a legal result, so tests tell it
 * from a failed read by whether the failure reason is empty.
 */
#include "Source/Vost/Archive/VostArchiveHandler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <set>
#include <string>

#include "ArchiveTestSupport.h"
#include "Source/Vost/Archive/VostArchiveClassTable.h"
#include "Source/Vost/Archive/DivirizArchiveHandler.h"
#include "Source/Vost/Archive/VostMemArchiveHandler.h"
#include "Zz/ZzException.h"

using namespace archive_test;

namespace {

// One value kind, with the call that writes it, the complete output including its tag word, and a
// check that reads it back. The expected bytes are literal, so a writer and reader that changed
// the format together would still fail.
struct ValueCase {
  const char* name;
  std::function<bool(VostArchiveHandler&)> write;
  Bytes expected;
  std::function<void(VostArchiveHandler&)> readAndCheck;
};

const std::vector<ValueCase>& ValueCases() {
  // Multi-byte values are stored high byte first: the SInt64 0x0102030405060708 gives the words
  // 0x01020304 and 0x05060708 after its tag. BOOL differs from Bool in storing one byte, not a
  // word. In MISize and MIPoint the first member takes two words, the second one word, and a zero
  // word closes the pair: {-2, -3} gives FFFFFFFF FFFFFFFE FFFFFFFD 0. MIRect is two such pairs
  // after one tag.
  static const std::vector<ValueCase> cases = {
      {"SInt32", [](VostArchiveHandler& h) { return h.WriteSInt32(-2); },
       Words({1973, 0xFFFFFFFE}), [](VostArchiveHandler& h) { EXPECT_EQ(h.ReadSInt32(), -2); }},
      {"UInt32", [](VostArchiveHandler& h) { return h.WriteUInt32(0xDEADBEEFul); },
       Words({1974, 0xDEADBEEF}),
       [](VostArchiveHandler& h) { EXPECT_EQ(h.ReadUInt32(), 0xDEADBEEFul); }},
      {"SInt64", [](VostArchiveHandler& h) { return h.WriteSInt64(0x0102030405060708ll); },
       Words({1978, 0x01020304, 0x05060708}),
       [](VostArchiveHandler& h) { EXPECT_EQ(h.ReadSInt64(), 0x0102030405060708ll); }},
      {"Bool", [](VostArchiveHandler& h) { return h.WriteBool(true); }, Words({1979, 1}),
       [](VostArchiveHandler& h) { EXPECT_TRUE(h.ReadBool()); }},
      {"BOOL", [](VostArchiveHandler& h) { return h.WriteBOOL(1); },
       Concat({Words({1980}), Bytes{1}}), [](VostArchiveHandler& h) { EXPECT_EQ(h.ReadBOOL(), 1); }},
      {"VostTime", [](VostArchiveHandler& h) { return h.WriteVostTime(-1); },
       Words({1981, 0xFFFFFFFF, 0xFFFFFFFF}),
       [](VostArchiveHandler& h) { EXPECT_EQ(h.ReadVostTime(), -1); }},
      {"Float", [](VostArchiveHandler& h) { return h.WriteFloat(1.5f); }, Words({1982, 0x3FC00000}),
       [](VostArchiveHandler& h) { EXPECT_EQ(h.ReadFloat(), 1.5f); }},
      {"NSRect", [](VostArchiveHandler& h) { return h.WriteNSRect({1, 2, 3, 4}); },
       Words({1983, 0x3F800000, 0x40000000, 0x40400000, 0x40800000}),
       [](VostArchiveHandler& h) { EXPECT_EQ(h.ReadNSRect(), (VostArchRect{1, 2, 3, 4})); }},
      {"NSPoint", [](VostArchiveHandler& h) { return h.WriteNSPoint({-1, 0.5f}); },
       Words({1984, 0xBF800000, 0x3F000000}),
       [](VostArchiveHandler& h) { EXPECT_EQ(h.ReadNSPoint(), (VostArchPoint{-1, 0.5f})); }},
      {"MISize", [](VostArchiveHandler& h) { return h.WriteMISize({0x100000000ll, 7}); },
       Words({1986, 1, 0, 7, 0}),
       [](VostArchiveHandler& h) { EXPECT_EQ(h.ReadMISize(), (VostArchMISize{0x100000000ll, 7})); }},
      {"MIPoint", [](VostArchiveHandler& h) { return h.WriteMIPoint({-2, -3}); },
       Words({1987, 0xFFFFFFFF, 0xFFFFFFFE, 0xFFFFFFFD, 0}),
       [](VostArchiveHandler& h) { EXPECT_EQ(h.ReadMIPoint(), (VostArchMIPoint{-2, -3})); }},
      {"MIRect", [](VostArchiveHandler& h) { return h.WriteMIRect({{5, 6}, {7, 8}}); },
       Words({1988, 0, 5, 6, 0, 0, 7, 8, 0}),
       [](VostArchiveHandler& h) { EXPECT_EQ(h.ReadMIRect(), (VostArchMIRect{{5, 6}, {7, 8}})); }},
      {"RawData", [](VostArchiveHandler& h) { return h.WriteRawData("abc", 3); },
       Concat({Words({1975}), Bytes{'a', 'b', 'c'}}),
       [](VostArchiveHandler& h) {
         // Raw data carries no terminator, so the zeroed fourth char is what ends the string for
         // the comparison.
         char text[4] = {};
         h.ReadRawData(text, 3);
         EXPECT_STREQ(text, "abc");
       }},
  };
  return cases;
}

// Runs one write against a fresh block and returns only the bytes the handler counts as written,
// so a refused value yields an empty result. The outcome of the write goes to ok when the caller
// passes it.
Bytes WriteToBlock(const std::function<bool(VostArchiveHandler&)>& write, bool* ok = nullptr) {
  Bytes block(1024);
  VostMemArchiveHandler handler(block.data(), block.size(), true);
  const bool written = write(handler);
  if (ok != nullptr)
    *ok = written;
  block.resize(handler.GetSizeWritten());
  return block;
}

TEST(ArchiveValues, EveryValueKindHasItsExactBytesAndReadsBack) {
  for (const ValueCase& k : ValueCases()) {
    bool ok = false;
    Bytes bytes = WriteToBlock(k.write, &ok);
    EXPECT_TRUE(ok) << k.name;
    EXPECT_EQ(bytes, k.expected) << k.name;
    // The spare byte makes the block longer than the value, so the size check below shows that the
    // reader stops at the value's end and not at the block's end.
    bytes.push_back(0);
    VostMemArchiveHandler reader(bytes.data(), bytes.size(), false);
    k.readAndCheck(reader);
    EXPECT_EQ(reader.GetSizeRead(), k.expected.size()) << k.name;
  }
}

// The tag 1973 belongs to SInt32 and ReadUInt32 wants 1974. The payload 7 would fit either type,
// so the tag alone causes the refusal.
TEST(ArchiveValues, AValueReadWithAnotherKindsReaderIsRefused) {
  Bytes bytes = Words({1973, 7, 0});
  VostMemArchiveHandler reader(bytes.data(), bytes.size(), false);
  EXPECT_THROW(reader.ReadUInt32(), VostArchiveReadError);
  EXPECT_TRUE(reader.HasReadFailed());
  // The failure sticks: later reads fail too.
  EXPECT_THROW(reader.ReadSInt32(), VostArchiveReadError);
}

TEST(ArchiveValues, BooleansOtherThanZeroOrOneAreRefused) {
  // The tag is right and the payload is a full word of value 2, so the reader has to check the
  // range and not merely test for non-zero.
  Bytes bytes = Words({1979, 2, 0});
  VostMemArchiveHandler reader(bytes.data(), bytes.size(), false);
  EXPECT_THROW(reader.ReadBool(), VostArchiveReadError);
}

// Signed and unsigned writers take a long but store 32 bits. A value that does not fit must be
// refused before its tag goes out, which is why the written size stays 0 and not 4.
TEST(ArchiveValues, SInt32WritesFourBytesAndRefusesWiderValues) {
  bool ok = true;
  const Bytes bytes = WriteToBlock(
      [](VostArchiveHandler& h) {
        // 2147483647 + 1 needs a long wider than 32 bits; the same holds for 0x100000000ul below.
        const long wide = long(std::numeric_limits<int32_t>::max()) + 1;
        return h.WriteSInt32(wide);
      },
      &ok);
  EXPECT_FALSE(ok);
  EXPECT_TRUE(bytes.empty());

  Bytes block(64);
  VostMemArchiveHandler handler(block.data(), block.size(), true);
  EXPECT_FALSE(handler.WriteUInt32(0x100000000ul));
  EXPECT_TRUE(handler.HasWriteFailed());
  // Nothing is written after the first failure.
  EXPECT_FALSE(handler.WriteSInt32(1));
  EXPECT_EQ(handler.GetSizeWritten(), 0u);
}

// A field of n bytes keeps at most n - 1 bytes of text, so that a terminator fits, and never cuts
// a UTF-8 character in two. With a field of 64, 62 letters plus a two-byte character would need 64
// bytes, so the whole character goes and 62 remain; 61 letters plus the same character make 63 and
// stay whole. Text also ends at an embedded zero byte.
TEST(ArchiveValues, FixedTextFieldsKeepTheCapOnACharacterBoundary) {
  struct Case {
    std::string text;
    unsigned long field;
    std::string kept;
  };
  const Case cases[] = {
      {"Track 1", 64, "Track 1"},
      {std::string(70, 'a'), 64, std::string(63, 'a')},
      {std::string(62, 'a') + "\xC3\xA9", 64, std::string(62, 'a')},
      {std::string(61, 'a') + "\xC3\xA9", 64, std::string(61, 'a') + "\xC3\xA9"},
      {std::string(60, 'a') + "\xF0\x9F\x8E\xAC", 64, std::string(60, 'a')},
      {std::string("a\0b", 3), 8, "a"},
  };
  for (const Case& k : cases) {
    bool ok = false;
    Bytes bytes = WriteToBlock([&](VostArchiveHandler& h) { return h.WriteFixedText(k.text, k.field); }, &ok);
    ASSERT_TRUE(ok);
    Bytes expected = Words({1975});
    expected.insert(expected.end(), k.kept.begin(), k.kept.end());
    // The field has a fixed size whatever the text: 4 tag bytes, then the kept text, then zeros up
    // to the field length.
    expected.resize(4 + k.field, 0);
    EXPECT_EQ(bytes, expected) << k.kept;
    bytes.push_back(0);
    VostMemArchiveHandler reader(bytes.data(), bytes.size(), false);
    EXPECT_EQ(reader.ReadFixedText(k.field), k.kept);
  }
}

TEST(ArchiveValues, AFixedTextFieldWithoutATerminatorLosesItsLastByte) {
  // Eight letters fill the field of 8 completely. The reader keeps the last position for a
  // terminator and so returns seven letters; the ninth byte lies outside the field.
  Bytes bytes = Concat({Words({1975}), Bytes{'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'}, Bytes{0}});
  VostMemArchiveHandler reader(bytes.data(), bytes.size(), false);
  EXPECT_EQ(reader.ReadFixedText(8), "abcdefg");
}

// Ids start at 0 and follow the order of allocation, so filling the table gives the last address
// the id kVostArchiveMaxObjects - 1. The next object has no id left, and its write must fail with
// a reason.
TEST(ArchiveValues, AnArchiveHoldsAtMostItsTableSizeOfObjects) {
  Bytes block(256);
  VostMemArchiveHandler writer(block.data(), block.size(), true);
  // Stand-ins that are counted, never followed.
  std::vector<char> addresses(kVostArchiveMaxObjects);
  // Each element of the vector has its own address, which is enough to count as a separate object.
  // The vector must not grow during the loop, or the addresses would change.
  for (char& address : addresses)
    ASSERT_GE(writer.AllocateCPPInstanceID(reinterpret_cast<VostArchivable*>(&address)), 0);
  EXPECT_EQ(writer.GetCPPInstanceID(reinterpret_cast<VostArchivable*>(&addresses.back())),
            kVostArchiveMaxObjects - 1);
  ZzArchPtrArray oneTooMany;
  EXPECT_FALSE(writer.WriteCPPObject(&oneTooMany));
  EXPECT_NE(writer.GetFailureReason().find("more engine objects"), std::string::npos);
}

// Google Test builds a new fixture for each test, so the folder and the handler start fresh every
// time. The test classes are registered before the body runs, because a record's class id can only
// be turned into an object once its class is registered.
class ArchiveFileTest : public ::testing::Test {
protected:
  void SetUp() override { RegisterTestClasses(); }
  TestFolder folder;
  DivirizArchiveHandler handler;
};

TEST_F(ArchiveFileTest, NullRootArchiveIsTheHeaderAndANullRecord) {
  const auto path = folder.File("null.zov");
  ASSERT_EQ(handler.WriteArchiveWithObjCHead(path.c_str(), nullptr), kVostArchiveWriteOK);
  // The header is four tagged words, 32 bytes, and the null record three words, 12 bytes, which
  // gives the 44 checked below. The null class id depends on the kind of record: 0xFFFFFFFF under
  // tag 1977 and 0xFFFFFFFE under tag 1976.
  const Bytes expected = Concat({DivirizHeader(), Words({1977, 1974, 0xFFFFFFFF})});
  ASSERT_EQ(expected.size(), 44u);
  EXPECT_EQ(TestFolder::ReadBytes(path), expected);
  EXPECT_FALSE(handler.ReadArchiveWithObjCHead(path.c_str()));
  // A null root that was really in the archive leaves the reason empty; this is how a caller tells
  // it from a failed read.
  EXPECT_TRUE(handler.GetFailureReason().empty());
  EXPECT_EQ(handler.GetFileVer(), kDivirizArchiveMaxVer);
  EXPECT_EQ(handler.GetMode(), 2);

  ASSERT_EQ(handler.WriteArchiveWithCPPHead(path.c_str(), nullptr), kVostArchiveWriteOK);
  EXPECT_EQ(TestFolder::ReadBytes(path), Concat({DivirizHeader(), Words({1976, 1974, 0xFFFFFFFE})}));
}

TEST_F(ArchiveFileTest, ASecondWriteOfOneObjectIsATwentyByteReference) {
  ZzArchPtrArray root;
  TVostContainer shared;
  shared.fValue = 9;
  root.AddItem(&shared);
  root.AddItem(&shared);
  const auto path = folder.File("shared.zov");
  ASSERT_EQ(handler.WriteArchiveWithCPPHead(path.c_str(), &root), kVostArchiveWriteOK);
  const Bytes nullEngine = Words({1976, 1974, 0xFFFFFFFE});
  // The root array is class 1039 with id 0 and a count of 2. The container follows as class 1026
  // with id 1, its value 9 and two null pointers. Its second appearance is only class id 0 with
  // the id 1: five words, 20 bytes, with no body.
  const Bytes expected = Concat({DivirizHeader(), Words({1976, 1974, 1039, 1973, 0, 1973, 2}),
                                 Words({1976, 1974, 1026, 1973, 1, 1973, 9}), nullEngine, nullEngine,
                                 Words({1976, 1974, 0, 1973, 1})});
  EXPECT_EQ(TestFolder::ReadBytes(path), expected);

  std::unique_ptr<VostArchivable> back(handler.ReadArchiveWithCPPHead(path.c_str()));
  auto* array = dynamic_cast<ZzArchPtrArray*>(back.get());
  ASSERT_NE(array, nullptr) << handler.GetFailureReason();
  ASSERT_EQ(array->count, 2);
  EXPECT_EQ((*array)[0], (*array)[1]);
  EXPECT_EQ(dynamic_cast<TVostContainer*>((*array)[0])->fValue, 9);
  // Both slots hold the same object, so it is deleted once here; the array itself belongs to back.
  delete (*array)[0];
}

// Pointers that lead back to an object still being written or read must resolve to that same
// object. This needs an id to be known before the object's body is finished, otherwise the child's
// parent or the list inside itself could not be found.
TEST_F(ArchiveFileTest, BackPointingParentsAndASelfContainingArrayRoundTrip) {
  TVostContainer root;
  root.fValue = 1;
  TVostContainer* child = root.AddChild(2);
  child->AddChild(3);
  root.fChildren->AddItem(root.fChildren);  // the child list holds itself
  const auto path = folder.File("tree.zov");
  ASSERT_EQ(handler.WriteArchiveWithCPPHead(path.c_str(), &root), kVostArchiveWriteOK)
      << handler.GetFailureReason();
  // The list is taken out of itself before root is destroyed, so the teardown does not meet the
  // list again among its own items. The graph read back gets the same treatment at the end of the
  // test.
  root.fChildren->RemoveItem(1);

  std::unique_ptr<VostArchivable> back(handler.ReadArchiveWithCPPHead(path.c_str()));
  auto* top = dynamic_cast<TVostContainer*>(back.get());
  ASSERT_NE(top, nullptr) << handler.GetFailureReason();
  ASSERT_NE(top->fChildren, nullptr);
  ASSERT_EQ(top->fChildren->count, 2);
  EXPECT_EQ((*top->fChildren)[1], top->fChildren);
  auto* readChild = dynamic_cast<TVostContainer*>((*top->fChildren)[0]);
  ASSERT_NE(readChild, nullptr);
  EXPECT_EQ(readChild->fValue, 2);
  EXPECT_EQ(readChild->fParent, top);
  auto* grandChild = dynamic_cast<TVostContainer*>((*readChild->fChildren)[0]);
  EXPECT_EQ(grandChild->fParent, readChild);
  EXPECT_EQ(grandChild->fValue, 3);
  top->fChildren->RemoveItem(1);
}

// An object handed to the writer as the pre object takes id 0 without a record of its own, so the
// root marker gets id 1. The archive holds just the reference {class 0, id 0}, and the reader puts
// in whatever pre object it was given, here a different document from the one used for writing.
TEST_F(ArchiveFileTest, ThePreObjectIsIdZeroAndResolvesToTheReadersPre) {
  auto document = VostObjCPtr<VostObjCString>::Adopt(new VostObjCString("document"));
  auto marker = VostObjCPtr<MIMarker>::Adopt(new MIMarker);
  marker->fOwner = VostObjCPtr<VostObjCArchivable>::Retain(document.get());
  QTNewAtomContainer(&marker->fEffect);
  const auto path = folder.File("pre.zov");
  ASSERT_EQ(handler.WriteArchiveWithObjCHead(path.c_str(), marker.get(), document.get()),
            kVostArchiveWriteOK);
  const uint32_t markerID = 4132;  // the MIMarker entry of the application class table
  // After the marker's record come its zero time, the null name, the owner as a reference to id 0,
  // and the empty effect container as a count of 0.
  const Bytes expected =
      Concat({DivirizHeader(), Words({1977, 1974, markerID, 1973, 1}), Words({1981, 0, 0}),
              Words({1977, 1974, 0xFFFFFFFF}), Words({1977, 1974, 0, 1973, 0}), Words({1973, 0})});
  EXPECT_EQ(TestFolder::ReadBytes(path), expected);

  auto otherDocument = VostObjCPtr<VostObjCString>::Adopt(new VostObjCString("other"));
  auto back = handler.ReadArchiveWithObjCHead(path.c_str(), otherDocument.get());
  auto* readMarker = dynamic_cast<MIMarker*>(back.get());
  ASSERT_NE(readMarker, nullptr) << handler.GetFailureReason();
  EXPECT_EQ(readMarker->fOwner.get(), otherDocument.get());
}

// Each refused header changes exactly one of the four header values, so each check is tested
// alone. Both ends of the version range, 0x1002E and 0x10035, are accepted.
TEST_F(ArchiveFileTest, TheHeaderGatesSignatureFormatAndVersion) {
  struct Case {
    const char* what;
    Bytes header;
    bool accepted;
  };
  const Case cases[] = {
      {"lowest version", DivirizHeader(0x1002E), true},
      {"highest version", DivirizHeader(0x10035), true},
      {"version below the range", DivirizHeader(0x1002D), false},
      {"version above the range", DivirizHeader(0x10036), false},
      {"another handler's signature",
       Words({1974, kGeneralVostArchiveSig, 1974, kGeneralVostArchiveVer, 1974, 0x41424344, 1974,
              0x10035}),
       false},
      {"another format version",
       Words({1974, kGeneralVostArchiveSig, 1974, 0x00020000, 1974, kDivirizArchiveSig, 1974,
              0x10035}),
       false},
      {"not an archive", Words({1974, 0x12345678, 1974, kGeneralVostArchiveVer, 1974,
                                kDivirizArchiveSig, 1974, 0x10035}),
       false},
  };
  const auto path = folder.File("gate.zov");
  for (const Case& k : cases) {
    // The body is a single reference to id 0, so an accepted header returns the document passed as
    // pre object. Comparing the pointers therefore shows that the body was read, not only that no
    // error was noted.
    TestFolder::WriteBytes(path, Concat({k.header, Words({1977, 1974, 0, 1973, 0})}));
    auto document = VostObjCPtr<VostObjCString>::Adopt(new VostObjCString("doc"));
    auto root = handler.ReadArchiveWithObjCHead(path.c_str(), document.get());
    EXPECT_EQ(root.get() == document.get(), k.accepted) << k.what << ": " << handler.GetFailureReason();
    EXPECT_EQ(handler.GetFailureReason().empty(), k.accepted) << k.what;
  }
}

// Both failures come from a class the writer cannot archive: an engine object with no type entry
// as root, and a dictionary nested in an array. In the second case the array is acceptable, so the
// refusal comes after writing of the body has begun.
TEST_F(ArchiveFileTest, AFailedWriteLeavesTheEarlierFileAndNoTemporaryFile) {
  const auto path = folder.File("project.zov");
  auto good = VostObjCPtr<VostObjCString>::Adopt(new VostObjCString("good"));
  ASSERT_EQ(handler.WriteArchiveWithObjCHead(path.c_str(), good.get()), kVostArchiveWriteOK);
  const Bytes before = TestFolder::ReadBytes(path);

  TUnlistedEngineObject unlisted;
  EXPECT_EQ(handler.WriteArchiveWithCPPHead(path.c_str(), &unlisted), kVostArchiveWriteFailed);
  EXPECT_EQ(handler.GetFailureReason(), "Couldn't find type for TUnlistedEngineObject");
  auto dictionaryInArray = VostObjCPtr<VostObjCMutableArray>::Adopt(new VostObjCMutableArray);
  auto dictionary = VostObjCPtr<VostObjCDictionary>::Adopt(new VostObjCDictionary);
  dictionaryInArray->addObject(dictionary.get());
  EXPECT_EQ(handler.WriteArchiveWithObjCHead(path.c_str(), dictionaryInArray.get()),
            kVostArchiveWriteFailed);

  EXPECT_EQ(TestFolder::ReadBytes(path), before);
  // Exactly one entry may remain, the earlier archive; a leftover partial file would make it two.
  size_t files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.Path()))
    ++files;
  EXPECT_EQ(files, 1u);
}

// A disk that fills up after a given number of bytes.
class FillingDiskHandler : public DivirizArchiveHandler {
public:
  explicit FillingDiskHandler(unsigned long room) : fRoom(room) {}
  // A block that does not fit is refused as a whole and leaves the room unchanged, so a smaller
  // block could still go through afterwards. The write must therefore be given up at the first
  // refusal and not depend on later calls failing too.
  bool WriteInFile(const void* buf, unsigned long size, unsigned long n) override {
    if (size * n > fRoom)
      return false;
    fRoom -= size * n;
    return DivirizArchiveHandler::WriteInFile(buf, size, n);
  }

private:
  unsigned long fRoom;
};

TEST_F(ArchiveFileTest, ADiskFullAtAnyPointLeavesTheEarlierArchiveReadable) {
  TVostContainer tree;
  tree.AddChild(1)->AddChild(2);
  const auto path = folder.File("project.zov");
  ASSERT_EQ(handler.WriteArchiveWithCPPHead(path.c_str(), &tree), kVostArchiveWriteOK);
  const Bytes good = TestFolder::ReadBytes(path);
  // The third child makes the new archive at least 52 bytes longer than the good one: 20 for its
  // record, 8 for its value and 12 or more for each of two pointers. The loop stops short of 40
  // extra bytes, so none of the rooms tried is enough for a complete write.
  tree.AddChild(3);
  for (unsigned long room = 0; room < good.size() + 40; room += 5) {
    FillingDiskHandler full(room);
    const int result = full.WriteArchiveWithCPPHead(path.c_str(), &tree);
    // Running out inside the header has its own result code; with room for the header, the failure
    // counts as one of the body.
    EXPECT_EQ(result, room < kVostArchiveHeaderSize ? kVostArchiveCannotWriteHeader
                                                   : kVostArchiveWriteFailed) << room;
    EXPECT_EQ(TestFolder::ReadBytes(path), good) << room;
  }
  std::unique_ptr<VostArchivable> back(handler.ReadArchiveWithCPPHead(path.c_str()));
  EXPECT_NE(back, nullptr);
}

// Covers a parent folder that does not exist, for writing and for reading, and a path that names a
// folder instead of a file. A read reports both only through a null result and a reason.
TEST_F(ArchiveFileTest, AFileThatCannotBeCreatedOrOpenedIsReported) {
  const auto missing = folder.File("no-such-folder/project.zov");
  EXPECT_EQ(handler.WriteArchiveWithObjCHead(missing.c_str(), nullptr), kVostArchiveCannotCreateFile);
  EXPECT_FALSE(handler.GetFailureReason().empty());
  EXPECT_FALSE(handler.ReadArchiveWithObjCHead(missing.c_str()));
  EXPECT_FALSE(handler.GetFailureReason().empty());
  EXPECT_EQ(handler.ReadArchiveWithCPPHead(folder.Path().c_str()), nullptr);
  EXPECT_FALSE(handler.GetFailureReason().empty());
}

// A graph of engine objects whose reading stops part way must be taken apart without a
// leak or a double delete (the sanitizer build checks both).
TEST_F(ArchiveFileTest, TruncatedEngineArchiveReadsAsNullRootAtEveryLength) {
  TVostContainer root;
  root.AddChild(1)->AddChild(2);
  root.AddChild(3);
  const auto path = folder.File("tree.zov");
  ASSERT_EQ(handler.WriteArchiveWithCPPHead(path.c_str(), &root), kVostArchiveWriteOK);
  const Bytes whole = TestFolder::ReadBytes(path);
  const auto cutPath = folder.File("cut.zov");
  // Length 0 is an empty file and the last length lacks one byte, so cuts fall inside the header,
  // inside tags, inside values and between records. Reading the whole file after the loop shows
  // that the archive itself was good and that earlier failures do not stick to the handler.
  for (size_t length = 0; length < whole.size(); ++length) {
    TestFolder::WriteBytes(cutPath, Bytes(whole.begin(), whole.begin() + static_cast<long>(length)));
    EXPECT_EQ(handler.ReadArchiveWithCPPHead(cutPath.c_str()), nullptr) << length;
    EXPECT_FALSE(handler.GetFailureReason().empty()) << length;
  }
  std::unique_ptr<VostArchivable> back(handler.ReadArchiveWithCPPHead(path.c_str()));
  EXPECT_NE(back, nullptr);
}

// Puts a valid header before a hand-built body, so that a failed read can only come from the body.
Bytes EngineArchive(const Bytes& body) { return Concat({DivirizHeader(), body}); }

TEST_F(ArchiveFileTest, DamagedRecordsEndTheReadWithAReason) {
  struct Case {
    const char* what;
    Bytes body;
    const char* reasonPart;
  };
  const Bytes nullEngine = Words({1976, 1974, 0xFFFFFFFE});
  // The reason text is checked because a null result alone would also fit a legal null root or a
  // failure for some other cause. Class id 0 marks a reference, and its id must belong to an
  // object already met. The count 0x10000000 has to be compared with the bytes that are left
  // before it is used. In the short value, 0, 0, 7, 0xB8 is the complete tag 1976 (7 * 256 + 184),
  // followed by half a word.
  const Case cases[] = {
      {"an unknown class id", Words({1976, 1974, 0x999, 1973, 0}), "unknown engine class"},
      {"a registered-later class not built yet", Words({1976, 1974, 1025, 1973, 0}),
       "unknown engine class"},
      {"a reference to an object never read", Words({1976, 1974, 0, 1973, 5}), "never read"},
      {"an instance id out of range", Words({1976, 1974, 1039, 1973, 0x7FFFFFFF}), "out of range"},
      {"a negative instance id", Words({1976, 1974, 1039, 1973, 0xFFFFFFFF}), "out of range"},
      {"an instance id exactly at the table size",
       Words({1976, 1974, 1039, 1973, static_cast<uint32_t>(kVostArchiveMaxObjects)}), "out of range"},
      {"a reference to the id the next object would get",
       Concat({Words({1976, 1974, 1039, 1973, 0, 1973, 1}), Words({1976, 1974, 0, 1973, 1})}), "never read"},
      {"an id given twice",
       Concat({Words({1976, 1974, 1039, 1973, 0, 1973, 1}), Words({1976, 1974, 1039, 1973, 0})}),
       "given twice"},
      {"a count beyond the bytes", Words({1976, 1974, 1039, 1973, 0, 1973, 0x10000000}),
       "exceeds"},
      {"a negative count", Words({1976, 1974, 1039, 1973, 0, 1973, 0xFFFFFFFF}), "negative"},
      {"a wrong record tag", Words({1977, 1974, 0xFFFFFFFE}), "expected tag"},
      {"a wrong value tag", Words({1976, 1973, 0xFFFFFFFE}), "expected tag"},
      {"a short value", Bytes{0, 0, 7, 0xB8, 0, 0}, "ends before"},
  };
  const auto path = folder.File("damaged.zov");
  for (const Case& k : cases) {
    TestFolder::WriteBytes(path, EngineArchive(k.body));
    EXPECT_EQ(handler.ReadArchiveWithCPPHead(path.c_str()), nullptr) << k.what;
    EXPECT_NE(handler.GetFailureReason().find(k.reasonPart), std::string::npos)
        << k.what << ": " << handler.GetFailureReason();
  }
}

// The last id of the table is an id like any other.
TEST_F(ArchiveFileTest, AnInstanceIdJustUnderTheTableSizeIsRead) {
  const auto path = folder.File("last-id.zov");
  // The only object carries the highest id, which also shows that ids in a file need not start at
  // 0 or follow each other.
  TestFolder::WriteBytes(
      path, EngineArchive(Words({1976, 1974, 1039, 1973, static_cast<uint32_t>(kVostArchiveMaxObjects - 1), 1973, 0})));
  std::unique_ptr<VostArchivable> root(handler.ReadArchiveWithCPPHead(path.c_str()));
  EXPECT_NE(root, nullptr) << handler.GetFailureReason();
}

// Each array holds the next as its one item, so each level of the file costs the reader a level of
// recursion. The limit has to end this before the stack does.
TEST_F(ArchiveFileTest, DeepNestingEndsTheReadInsteadOfTheStack) {
  Bytes body;
  const uint32_t levels = kVostArchiveMaxNesting + 10;
  for (uint32_t id = 0; id < levels; ++id)
    body = Concat({body, Words({1976, 1974, 1039, 1973, id, 1973, 1})});
  // The innermost array gets a null item, so the archive is well formed and the nesting depth is
  // the only thing wrong with it.
  body = Concat({body, Words({1976, 1974, 0xFFFFFFFE})});
  const auto path = folder.File("deep.zov");
  TestFolder::WriteBytes(path, EngineArchive(body));
  EXPECT_EQ(handler.ReadArchiveWithCPPHead(path.c_str()), nullptr);
  EXPECT_NE(handler.GetFailureReason().find("nested"), std::string::npos);
}

// Stands for an engine class whose archive constructor gives up with the engine's
// exception after reading part of its body.
class TVostTLC : public VostArchivable {
public:
  explicit TVostTLC(VostArchiveHandler* h) : VostArchivable(h) {
    h->ReadSInt32();
    // The exception is thrown as a pointer, so it is caught as a pointer too. The reader must stop
    // it and take its text as the failure reason, which the test below compares.
    throw new ZzGenericException("the track list is inconsistent", __FILE__, __LINE__);
  }
};

TEST_F(ArchiveFileTest, AnExceptionFromAnArchiveConstructorEndsTheRead) {
  // The registration is static, so it is made once and lasts for the rest of the program. A name
  // the class table does not list, as tried below, reports false instead of adding an entry.
  static const VostCPPClassRegistration<TVostTLC> registration("TVostTLC");
  ASSERT_TRUE(registration.registered);
  const VostCPPClassRegistration<TVostTLC> notInTheTable("TVostTimeline");
  EXPECT_FALSE(notInTheTable.registered);
  // The array with id 0 expects two items. The container with id 1 is read completely and refers
  // back to that unfinished array; the second item, class 1027, then reads its 0 and throws. At
  // that point there is a finished object, a half-filled one and one whose constructor never
  // completed, and the reader has to clear them up.
  const Bytes body = Concat({Words({1976, 1974, 1039, 1973, 0, 1973, 2}),
                             Words({1976, 1974, 1026, 1973, 1, 1973, 4}),
                             Words({1976, 1974, 0, 1973, 0}), Words({1976, 1974, 0xFFFFFFFE}),
                             Words({1976, 1974, 1027, 1973, 2, 1973, 0})});
  const auto path = folder.File("throws.zov");
  TestFolder::WriteBytes(path, EngineArchive(body));
  EXPECT_EQ(handler.ReadArchiveWithCPPHead(path.c_str()), nullptr);
  EXPECT_EQ(handler.GetFailureReason(), "the track list is inconsistent");
}

TEST_F(ArchiveFileTest, TruncatedRichArchiveReadsAsNullRootAtEveryLength) {
  const Bytes whole = WriteRichArchive();
  for (size_t length = 0; length < whole.size(); ++length) {
    std::string reason;
    auto root = ReadRichArchive(Bytes(whole.begin(), whole.begin() + static_cast<long>(length)), &reason);
    EXPECT_FALSE(root) << length;
    EXPECT_FALSE(reason.empty()) << length;
    DropGraph(root);
  }
}

// The archive a graph read back writes out again.
Bytes Rewrite(VostObjCArchivable* root) {
  Bytes block(8192);
  VostMemArchiveHandler handler(block.data(), block.size(), true);
  EXPECT_EQ(handler.WriteArchiveWithObjCHead(nullptr, root), kVostArchiveWriteOK) << handler.GetFailureReason();
  block.resize(handler.GetSizeWritten());
  return block;
}

// The bytes of the words a reader takes as labels only: the id in each object record (a
// writer numbers the objects itself) and the parent after each atom's type (the nesting of
// the records gives the parent).
std::set<size_t> LabelBytes(const Bytes& archive) {
  std::set<size_t> labels;
  const auto addWord = [&labels](size_t first) {
    for (size_t k = 0; k < 4; ++k)
      labels.insert(first + k);
  };
  const Bytes objectRecord = Words({1977, 1974});
  // The search goes on one byte after each match until no match is left. In a record the tag is at
  // 0, the class id's tag at 4, the class id at 8, the id's tag at 12 and the id at 16, hence the
  // offset added below.
  for (auto at = std::search(archive.begin(), archive.end(), objectRecord.begin(), objectRecord.end());
       at != archive.end(); at = std::search(at + 1, archive.end(), objectRecord.begin(), objectRecord.end()))
    addWord(static_cast<size_t>(at - archive.begin()) + 16);  // after the class id and the id's tag
  // An atom's type takes 4 bytes and the parent's tag another 4, which puts the parent word at 8.
  // Only the first match of each type is used.
  for (const std::string type : {"what", "pcnt", "data"}) {
    const auto at = std::search(archive.begin(), archive.end(), type.begin(), type.end());
    EXPECT_NE(at, archive.end()) << type;
    addWord(static_cast<size_t>(at - archive.begin()) + 8);  // after the type and the parent's tag
  }
  return labels;
}

TEST_F(ArchiveFileTest, AFlippedByteIsRefusedUnlessItIsAPayloadValueOrALabel) {
  const Bytes whole = WriteRichArchive();
  {
    auto root = ReadRichArchive(whole);
    ASSERT_TRUE(root);
    // The comparisons in the loop rest on this: unless the undamaged archive writes back byte for
    // byte, a difference after a flip would say nothing about the flip.
    ASSERT_EQ(Rewrite(root.get()), whole) << "the undamaged archive does not write back as it was";
    // The marker inside the array has the array as its owner, so the graph is a cycle that letting
    // go of root alone would not free. DropGraph is called wherever such a graph was read.
    DropGraph(root);
  }
  const std::set<size_t> labels = LabelBytes(whole);
  for (size_t offset = 0; offset < whole.size(); ++offset) {
    Bytes damaged = whole;
    // Inverts the eight bits of one byte in a fresh copy, so each round tests a single damaged
    // byte.
    damaged[offset] ^= 0xFF;
    std::string reason;
    auto root = ReadRichArchive(damaged, &reason);
    if (!root) {
      EXPECT_FALSE(reason.empty()) << offset;
      continue;
    }
    // A flip that is taken changed a payload value (string text, a float, a time, raw data),
    // which the graph now holds, or a label, which leaves the graph as it was. A tag, class
    // id, reference or count that changed and was taken would write back as neither.
    if (labels.count(offset) != 0)
      EXPECT_EQ(Rewrite(root.get()), whole) << "flipped label byte " << offset << " changed the graph";
    else
      EXPECT_EQ(Rewrite(root.get()), damaged) << "flipped byte " << offset << " was taken as structure";
    DropGraph(root);
  }
}

TEST_F(ArchiveFileTest, TheRichArchiveRoundTrips) {
  const Bytes whole = WriteRichArchive();
  std::string reason;
  auto root = ReadRichArchive(whole, &reason);
  auto* array = dynamic_cast<VostObjCMutableArray*>(root.get());
  ASSERT_NE(array, nullptr) << reason;
  ASSERT_EQ(array->count(), 5);
  auto* marker = dynamic_cast<MIMarker*>(array->objectAtIndex(0));
  ASSERT_NE(marker, nullptr);
  EXPECT_EQ(marker->fTime, -123456789012345);
  EXPECT_EQ(marker->fOwner.get(), root.get());
  // The name must be the very object at index 1, not an equal copy: it is stored once and referred
  // to the second time.
  EXPECT_EQ(marker->fName.get(), array->objectAtIndex(1));
  EXPECT_EQ(marker->fName->text(), "Intro");
  EXPECT_EQ(QTCountChildrenOfType(marker->fEffect, kParentAtomIsContainer, 0), 2);
  EXPECT_EQ(dynamic_cast<VostObjCColor*>(array->objectAtIndex(2))->color(),
            (VostRGBAColor{0.25f, 0.5f, 0.75f, 1.0f}));
  EXPECT_EQ(dynamic_cast<VostObjCData*>(array->objectAtIndex(3))->bytes(), (Bytes{1, 2, 3}));
  EXPECT_EQ(dynamic_cast<VostObjCAttributedString*>(array->objectAtIndex(4))->styledText().text, "Hi");
  DropGraph(root);
}

// The file is written and read in large blocks: an archive of several blocks, with a value
// larger than a block among many small ones, has the memory writer's exact bytes and
// reads back whole.
TEST_F(ArchiveFileTest, AnArchiveOfManyBlocksHasTheMemoryWritersBytesAndReadsBack) {
  auto root = VostObjCPtr<VostObjCMutableArray>::Adopt(new VostObjCMutableArray);
  Bytes big(2500000);
  // The pattern varies along the data, so a block that was lost, repeated or moved would show up
  // in the comparison.
  for (size_t i = 0; i < big.size(); ++i)
    big[i] = static_cast<uint8_t>((i * 2654435761u) >> 11);
  for (int i = 0; i < 40000; ++i) {
    // The data object goes in just before string 20000. That makes 40001 items, with "item 19999"
    // at index 19999, the data at 20000 and the later strings one place further on, so "item
    // 39999" is at 40000.
    if (i == 20000)
      root->addObject(VostObjCPtr<VostObjCData>::Adopt(new VostObjCData(big)).get());
    // The temporary pointer gives up its reference at the end of the statement, so the array must
    // hold one of its own.
    root->addObject(VostObjCPtr<VostObjCString>::Adopt(new VostObjCString("item " + std::to_string(i))).get());
  }
  const auto path = folder.File("blocks.zov");
  ASSERT_EQ(handler.WriteArchiveWithObjCHead(path.c_str(), root.get()), kVostArchiveWriteOK)
      << handler.GetFailureReason();
  const Bytes onDisk = TestFolder::ReadBytes(path);
  ASSERT_GT(onDisk.size(), 3u << 20);

  Bytes block(onDisk.size() + 1);
  VostMemArchiveHandler memory(block.data(), block.size(), true);
  ASSERT_EQ(memory.WriteArchiveWithObjCHead("", root.get()), kVostArchiveWriteOK);
  block.resize(memory.GetSizeWritten());
  // EXPECT_TRUE on the comparison keeps Google Test from printing megabytes of bytes when the two
  // differ.
  EXPECT_TRUE(block == onDisk);

  auto back = handler.ReadArchiveWithObjCHead(path.c_str());
  auto* array = dynamic_cast<VostObjCMutableArray*>(back.get());
  ASSERT_NE(array, nullptr) << handler.GetFailureReason();
  ASSERT_EQ(array->count(), 40001);
  EXPECT_EQ(dynamic_cast<VostObjCString*>(array->objectAtIndex(19999))->text(), "item 19999");
  EXPECT_TRUE(dynamic_cast<VostObjCData*>(array->objectAtIndex(20000))->bytes() == big);
  EXPECT_EQ(dynamic_cast<VostObjCString*>(array->objectAtIndex(40000))->text(), "item 39999");
}

TEST_F(ArchiveFileTest, AnExpectedClassThatDoesNotMatchEndsTheRead) {
  auto marker = VostObjCPtr<MIMarker>::Adopt(new MIMarker);
  marker->fName = VostObjCPtr<VostObjCString>::Adopt(new VostObjCString("n"));
  QTNewAtomContainer(&marker->fEffect);
  Bytes block(512);
  VostMemArchiveHandler writer(block.data(), block.size(), true);
  ASSERT_EQ(writer.WriteArchiveWithObjCHead(nullptr, marker.get()), kVostArchiveWriteOK);
  block.resize(writer.GetSizeWritten());
  // The name's record becomes a data record: the marker asks for a string.
  const Bytes nsString = Words({1974, 2051});
  const auto at = std::search(block.begin(), block.end(), nsString.begin(), nsString.end());
  ASSERT_NE(at, block.end());
  *(at + 7) = 2053 & 0xFF;
  block.push_back(0);
  VostMemArchiveHandler reader(block.data(), block.size(), false);
  EXPECT_FALSE(reader.ReadArchiveWithObjCHead(nullptr));
  EXPECT_NE(reader.GetFailureReason().find("expected a NSString"), std::string::npos)
      << reader.GetFailureReason();
}

TEST_F(ArchiveFileTest, ARootOfAnotherClassIsRefused) {
  const auto path = folder.File("root.zov");
  auto text = VostObjCPtr<VostObjCString>::Adopt(new VostObjCString("not a model"));
  ASSERT_EQ(handler.WriteArchiveWithObjCHead(path.c_str(), text.get()), kVostArchiveWriteOK);
  // The third argument names the class the root must have, by its archive name, so a
  // VostObjCString answers to "NSString". The file is sound, and the same file is accepted once
  // the right class is asked for.
  EXPECT_FALSE(handler.ReadArchiveWithObjCHead(path.c_str(), nullptr, "MIDocumentModel"));
  EXPECT_NE(handler.GetFailureReason().find("expected a MIDocumentModel"), std::string::npos);
  EXPECT_TRUE(handler.ReadArchiveWithObjCHead(path.c_str(), nullptr, "NSString"));

  ZzArchPtrArray array;
  ASSERT_EQ(handler.WriteArchiveWithCPPHead(path.c_str(), &array), kVostArchiveWriteOK);
  // The template form checks the root's C++ type instead, and its reason names the class that was
  // found.
  EXPECT_EQ(handler.ReadArchiveWithCPPHeadOf<TVostContainer>(path.c_str()), nullptr);
  EXPECT_EQ(handler.GetFailureReason(), "the archive's root is a ZzArchPtrArray");
  EXPECT_NE(handler.ReadArchiveWithCPPHeadOf<ZzArchPtrArray>(path.c_str()), nullptr);
}

// Stands for an engine class that reads an object of an old layout only to drop it.
class TVostWSObjMemento : public VostArchivable {
public:
  explicit TVostWSObjMemento(VostArchiveHandler* h) : VostArchivable(h) {
    // Dropping an object has to clear its id as well as delete it; otherwise a later reference to
    // that id would yield a pointer to freed memory.
    h->DeleteReadObject(h->ReadCPPObject());
  }
};

TEST_F(ArchiveFileTest, AnObjectDroppedWhileReadingCannotBeReachedAfterwards) {
  static const VostCPPClassRegistration<TVostWSObjMemento> registration("TVostWSObjMemento");
  // The memento, class 1028 with id 1, reads an empty array with id 2 and drops it at once. The
  // arrays put in front of these bytes hold either the memento alone or the memento and a
  // reference to id 2.
  const Bytes dropped = Words({1976, 1974, 1028, 1973, 1, 1976, 1974, 1039, 1973, 2, 1973, 0});
  const auto path = folder.File("dropped.zov");
  // The dropped array is not referred to again: the read succeeds.
  TestFolder::WriteBytes(path, EngineArchive(Concat({Words({1976, 1974, 1039, 1973, 0, 1973, 1}), dropped})));
  std::unique_ptr<VostArchivable> root(handler.ReadArchiveWithCPPHead(path.c_str()));
  auto* array = dynamic_cast<ZzArchPtrArray*>(root.get());
  ASSERT_NE(array, nullptr) << handler.GetFailureReason();
  // The memento is still the array's item and is deleted by hand; root then deletes the array.
  delete (*array)[0];
  // A later reference to it ends the read.
  TestFolder::WriteBytes(path, EngineArchive(Concat({Words({1976, 1974, 1039, 1973, 0, 1973, 2}), dropped,
                                             Words({1976, 1974, 0, 1973, 2})})));
  EXPECT_EQ(handler.ReadArchiveWithCPPHead(path.c_str()), nullptr);
  EXPECT_NE(handler.GetFailureReason().find("never read"), std::string::npos);
}

// A handler of a lower minimum version, for archives older than the application reads.
class OldArchiveHandler : public DivirizArchiveHandler {
public:
  // The header check takes its lower bound from this virtual, so an override is enough to accept
  // older files. The upper bound stays that of the base class.
  unsigned long GetMinVer() const override { return 0x10020; }
};

TEST_F(ArchiveFileTest, AHandlerWithALowerMinimumReadsOlderArchives) {
  const auto path = folder.File("old.zov");
  TestFolder::WriteBytes(path, Concat({DivirizHeader(0x10020), Words({1976, 1974, 0xFFFFFFFE})}));
  OldArchiveHandler old;
  // The archive's root is a null record, so null is expected from both handlers. Only the reason
  // tells the old handler's success from the refusal by the fixture's handler.
  EXPECT_EQ(old.ReadArchiveWithCPPHead(path.c_str()), nullptr);
  EXPECT_TRUE(old.GetFailureReason().empty());
  EXPECT_EQ(old.GetFileVer(), 0x10020u);
  EXPECT_EQ(handler.ReadArchiveWithCPPHead(path.c_str()), nullptr);
  EXPECT_FALSE(handler.GetFailureReason().empty());
}

TEST(ArchiveClassNames, PlainClassNamesComeFromTypeNames) {
  struct Case {
    const char* typeName;
    const char* plain;
  };
  // These are type names as GCC and Clang give them: each part has its length in front, and N...E
  // encloses a nested name. The lengths must be followed from the left. In the last case 12 covers
  // "_GLOBAL__N_1", so the next length is 8 and not 18, which leaves "TVostTLC".
  const Case cases[] = {
      {"8MIObject", "MIObject"},
      {"14ZzArchPtrArray", "ZzArchPtrArray"},
      {"N12archive_test14TVostContainerE", "TVostContainer"},
      {"N12_GLOBAL__N_18TVostTLCE", "TVostTLC"},
  };
  for (const Case& k : cases)
    EXPECT_EQ(VostArchiveHandler::PlainClassName(k.typeName), k.plain);
}

}  // namespace
