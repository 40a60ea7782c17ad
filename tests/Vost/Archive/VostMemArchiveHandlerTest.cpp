/*
 * Checks the block-backed archive handler at its edges: how much of a block it will use, the byte
 * layout of QuickTime atom containers, and whole archives with a header. FillEffect supplies a
 * sample container; one handler writes it to a block and a second, opened for reading on the same
 * bytes, rebuilds it for comparison through its flat bytes. Lack of room or truncated input makes
 * the container calls return false, while an atom that the container itself refuses leads to an
 * exception.
 */
#include "Source/Vost/Archive/VostMemArchiveHandler.h"

#include <gtest/gtest.h>

#include <string>

#include "ArchiveTestSupport.h"
#include "Zz/ZzException.h"
#include "support/AtomContainerOwner.h"

using namespace archive_test;

namespace {

constexpr QTAtomType kWhatAtom = 0x77686174;
constexpr QTAtomType kPcntAtom = 0x70636E74;
constexpr QTAtomType kDataAtom = 0x64617461;

// 'what' = "dslv" and a 'pcnt' container holding 'data' = 00 01 00 00.
void FillEffect(QTAtomContainer c) {
  QTInsertChild(c, kParentAtomIsContainer, kWhatAtom, 1, 0, 4, "dslv", nullptr);
  QTAtom params = 0;
  // A size of 0 with no data makes an atom that can take children; its handle comes back in params
  // for the 'data' insert below.
  QTInsertChild(c, kParentAtomIsContainer, kPcntAtom, 1, 0, 0, nullptr, &params);
  const uint8_t data[4] = {0, 1, 0, 0};
  QTInsertChild(c, params, kDataAtom, 1, 0, 4, data, nullptr);
}

TEST(MemArchive, AtMostCapacityMinusOneBytesOfABlockAreUsed) {
  Bytes block(4096);
  VostMemArchiveHandler writer(block.data(), block.size(), true);
  const Bytes filler(4088, 0x5A);
  // A 4-byte tag plus 4088 bytes puts the position at 4092, so three usable bytes remain. The raw
  // 4-byte write must fail whole and leave the position unmoved.
  ASSERT_TRUE(writer.WriteRawData(filler.data(), filler.size()));
  ASSERT_EQ(writer.GetSizeWritten(), 4092u);
  const uint8_t four[4] = {1, 2, 3, 4};
  EXPECT_FALSE(writer.WriteInFile(four, 4, 1));
  EXPECT_EQ(writer.GetSizeWritten(), 4092u);
  EXPECT_FALSE(writer.WriteSInt32(1));
  EXPECT_TRUE(writer.HasWriteFailed());

  VostMemArchiveHandler bytes(block.data(), block.size(), true);
  bytes.ResetPos();
  Bytes fill(4092);
  // WriteInFile adds no tag, so 4092 and then 3 bytes reach the limit of 4095 exactly, and one
  // more byte is refused.
  ASSERT_TRUE(bytes.WriteInFile(fill.data(), 1, fill.size()));
  EXPECT_TRUE(bytes.WriteInFile(four, 3, 1));
  EXPECT_EQ(bytes.GetSizeWritten(), 4095u);
  EXPECT_FALSE(bytes.WriteInFile(four, 1, 1));

  VostMemArchiveHandler reader(block.data(), block.size(), false);
  Bytes sink(4095);
  // An oversized read takes nothing, so the full 4095 bytes can still be read afterwards.
  EXPECT_FALSE(reader.ReadFromFile(sink.data(), 1, 4096));
  EXPECT_EQ(reader.GetSizeRead(), 0u);
  EXPECT_TRUE(reader.ReadFromFile(sink.data(), 1, 4095));
}

TEST(MemArchive, AtomContainersHaveTheirExactEncodingAndReadBack) {
  AtomContainerOwner effect;
  FillEffect(effect.c);
  Bytes block(4096);
  VostMemArchiveHandler writer(block.data(), block.size(), true);
  ASSERT_TRUE(writer.WriteQTAtomContainer(effect.c));
  block.resize(writer.GetSizeWritten());
  const uint32_t pcntAtom = 32 + 24;
  // A data atom is its type, parent and size, then the bytes. An atom with children opens with
  // 0xFFFFFFFF, has no size, and closes with a tagged 0 after its children; another tagged 0
  // closes the container. The parts take 32 + 24 + 32 + 8 + 8 = 104 bytes.
  const Bytes expected = Concat({Words({1973, kWhatAtom, 1973, 0, 1973, 4, 1975}), Bytes{'d', 's', 'l', 'v'},
                                 Words({1973, 0xFFFFFFFF, 1973, kPcntAtom, 1973, 0}),
                                 Words({1973, kDataAtom, 1973, pcntAtom, 1973, 4, 1975}), Bytes{0, 1, 0, 0},
                                 Words({1973, 0}), Words({1973, 0})});
  EXPECT_EQ(block, expected);
  EXPECT_EQ(VostMemArchiveHandler::GetArchivedSizeOfQTAtomContainer(effect.c), expected.size());

  // The bytes added after the record must not be consumed: the reader stops at the closing 0,
  // having read 104.
  block.resize(4096);
  VostMemArchiveHandler reader(block.data(), block.size(), false);
  AtomContainerOwner back;
  ASSERT_TRUE(reader.ReadQTAtomContainer(back.c));
  EXPECT_EQ(reader.GetSizeRead(), expected.size());
  EXPECT_EQ(back.Flat(), effect.Flat());
}

TEST(MemArchive, AtomsReadIntoAFilledContainerTakeTheNextFreeIds) {
  AtomContainerOwner effect;
  FillEffect(effect.c);
  Bytes block(4096);
  VostMemArchiveHandler writer(block.data(), block.size(), true);
  ASSERT_TRUE(writer.WriteQTAtomContainer(effect.c));
  VostMemArchiveHandler reader(block.data(), block.size(), false);
  AtomContainerOwner target;
  QTInsertChild(target.c, kParentAtomIsContainer, kWhatAtom, 1, 0, 3, "old", nullptr);
  ASSERT_TRUE(reader.ReadQTAtomContainer(target.c));
  EXPECT_EQ(QTCountChildrenOfType(target.c, kParentAtomIsContainer, kWhatAtom), 2);
  QTAtomID id = 0;
  QTFindChildByIndex(target.c, kParentAtomIsContainer, kWhatAtom, 2, &id);
  // The records carry no atom ids. Id 1 is taken by "old", so the archived 'what' becomes id 2 at
  // index 2.
  EXPECT_EQ(id, 2);
  const QTAtom params = QTFindChildByIndex(target.c, kParentAtomIsContainer, kPcntAtom, 1, nullptr);
  EXPECT_EQ(QTCountChildrenOfType(target.c, params, kDataAtom), 1);
}

// A container of thousands of atoms, each of its own type, round-trips; walking its types
// one after another must not cost a pass over all children each time.
TEST(MemArchive, AContainerOfManyAtomTypesRoundTrips) {
  AtomContainerOwner wide;
  constexpr uint32_t kTypes = 20000;
  for (uint32_t i = 0; i < kTypes; ++i) {
    const uint8_t byte = static_cast<uint8_t>(i);
    // Types start at 0x10000, which keeps clear of the refused type 0. An id of 0 leaves the
    // choice of id to the container.
    ASSERT_EQ(QTInsertChild(wide.c, kParentAtomIsContainer, 0x10000 + i, 0, 0, 1, &byte, nullptr),
              kQTAtomNoErr);
  }
  Bytes block(VostMemArchiveHandler::GetArchivedSizeOfQTAtomContainer(wide.c) + 1);
  VostMemArchiveHandler writer(block.data(), block.size(), true);
  ASSERT_TRUE(writer.WriteQTAtomContainer(wide.c));
  VostMemArchiveHandler reader(block.data(), block.size(), false);
  AtomContainerOwner back;
  ASSERT_TRUE(reader.ReadQTAtomContainer(back.c));
  EXPECT_EQ(back.Flat(), wide.Flat());
  EXPECT_EQ(QTGetNextChildType(back.c, kParentAtomIsContainer, 0x10000 + kTypes - 2), 0x10000 + kTypes - 1);
}

TEST(MemArchive, AnEmptyAtomContainerIsASingleTaggedZero) {
  AtomContainerOwner empty;
  Bytes block(64);
  VostMemArchiveHandler writer(block.data(), block.size(), true);
  ASSERT_TRUE(writer.WriteQTAtomContainer(empty.c));
  block.resize(writer.GetSizeWritten());
  EXPECT_EQ(block, Words({1973, 0}));
}

TEST(MemArchive, AContainerTooBigForTheBlockReportsFailure) {
  AtomContainerOwner big;
  const std::string payload(5000, 'x');
  QTInsertChild(big.c, kParentAtomIsContainer, kDataAtom, 1, 0, static_cast<int32_t>(payload.size()),
                payload.data(), nullptr);
  Bytes block(4096);
  VostMemArchiveHandler small(block.data(), block.size(), true);
  // The archive needs 28 + 5000 + 8 = 5036 bytes, past the 4095 usable here; the block of 5037
  // below fits it exactly.
  EXPECT_FALSE(small.WriteQTAtomContainer(big.c));

  // A block one byte larger than the archived size holds it.
  Bytes sized(VostMemArchiveHandler::GetArchivedSizeOfQTAtomContainer(big.c) + 1);
  VostMemArchiveHandler fits(sized.data(), sized.size(), true);
  EXPECT_TRUE(fits.WriteQTAtomContainer(big.c));
  EXPECT_EQ(fits.GetSizeWritten(), sized.size() - 1);
}

TEST(MemArchive, AMalformedContainerLeavesTheTargetAsItWas) {
  AtomContainerOwner effect;
  FillEffect(effect.c);
  Bytes block(4096);
  VostMemArchiveHandler writer(block.data(), block.size(), true);
  ASSERT_TRUE(writer.WriteQTAtomContainer(effect.c));
  const size_t size = writer.GetSizeWritten();
  // Cuts run from 0 to 102 of the 104 bytes, so the last one loses just part of the closing 0.
  // Comparing flat bytes shows that no partial insert remains in the target.
  for (size_t cut = 0; cut < size; cut += 3) {
    Bytes part(block.begin(), block.begin() + static_cast<long>(cut));
    part.push_back(0);
    VostMemArchiveHandler reader(part.data(), part.size(), false);
    AtomContainerOwner target;
    QTInsertChild(target.c, kParentAtomIsContainer, kWhatAtom, 9, 0, 1, "k", nullptr);
    const Bytes before = target.Flat();
    EXPECT_FALSE(reader.ReadQTAtomContainer(target.c)) << cut;
    EXPECT_EQ(target.Flat(), before) << cut;
  }
}

TEST(MemArchive, AnAtomTheContainerRefusesIsThrownAsAnException) {
  // A container atom of type 0.
  Bytes block = Words({1973, 0xFFFFFFFF, 1973, 0, 1973, 0, 1973, 0, 1973, 0});
  block.push_back(0);
  VostMemArchiveHandler reader(block.data(), block.size(), false);
  AtomContainerOwner target;
  bool thrown = false;
  try {
    reader.ReadQTAtomContainer(target.c);
  } catch (ZzException* e) {
    thrown = true;
    // The exception is thrown by pointer, so the catcher owns it and must delete it.
    delete e;
  }
  EXPECT_TRUE(thrown);
  EXPECT_EQ(QTCountChildrenOfType(target.c, kParentAtomIsContainer, 0), 0);
}

TEST(MemArchive, TopLevelCallsWorkOnTheBlock) {
  auto text = VostObjCPtr<VostObjCString>::Adopt(new VostObjCString("in memory"));
  Bytes block(256);
  VostMemArchiveHandler writer(block.data(), block.size(), true);
  ASSERT_EQ(writer.WriteArchiveWithObjCHead(nullptr, text.get()), kVostArchiveWriteOK);
  EXPECT_EQ(Bytes(block.begin(), block.begin() + 32), DivirizHeader());

  // The extra byte lets the reader reach the last byte written.
  VostMemArchiveHandler reader(block.data(), writer.GetSizeWritten() + 1, false);
  auto back = reader.ReadArchiveWithObjCHead(nullptr);
  ASSERT_TRUE(back) << reader.GetFailureReason();
  EXPECT_EQ(dynamic_cast<VostObjCString*>(back.get())->text(), "in memory");

  Bytes tiny(20);
  VostMemArchiveHandler cramped(tiny.data(), tiny.size(), true);
  // 19 usable bytes cannot hold the 32-byte header. With 39 the header fits and 7 are left, too
  // few for the object, hence the different result code.
  EXPECT_EQ(cramped.WriteArchiveWithObjCHead(nullptr, text.get()), kVostArchiveCannotWriteHeader);
  Bytes small(40);
  VostMemArchiveHandler almost(small.data(), small.size(), true);
  EXPECT_EQ(almost.WriteArchiveWithObjCHead(nullptr, text.get()), kVostArchiveWriteFailed);
}

}  // namespace
