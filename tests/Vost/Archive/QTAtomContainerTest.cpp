/*
 * Checks an atom container: a tree of typed, numbered atoms that can be edited and flattened to
 * bytes. An atom is named by its offset in the flattened layout, so inserting, resizing or
 * removing one can change the numbers of those after it. The fixture makes a new container for
 * each test, and its helpers insert, read and flatten with the status checked. Expected bytes are
 * built by hand from atom headers, and damaged layouts are refused as a whole. Type 0 is not a
 * real type: it asks for any type when counting, and starts and ends a walk over types.
 */
#include "Platform/Movie/QTAtomContainer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr QTAtomType kWhat = 0x77686174;  // 'what'
constexpr QTAtomType kPcnt = 0x70636E74;  // 'pcnt'
constexpr QTAtomType kData = 0x64617461;  // 'data'
constexpr QTAtomType kName = 0x6E616D65;  // 'name'

using Bytes = std::vector<uint8_t>;

void Put32(Bytes& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(uint8_t(v >> shift));
}

// A header is 20 bytes: size, type, id, two zero bytes, a 16-bit child count and four zero bytes,
// with the numbers big-endian. The size covers the header and the data or children after it, so a
// leaf with 4 bytes of data has size 24.
void PutAtomHeader(Bytes& out, uint32_t size, QTAtomType type, QTAtomID id, uint16_t children) {
  Put32(out, size);
  Put32(out, type);
  Put32(out, static_cast<uint32_t>(id));
  out.push_back(0);
  out.push_back(0);
  out.push_back(uint8_t(children >> 8));
  out.push_back(uint8_t(children));
  Put32(out, 0);
}

class AtomContainerTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_EQ(QTNewAtomContainer(&c), kQTAtomNoErr); }
  void TearDown() override { QTDisposeAtomContainer(c); }

  // With id 0 the container picks the id, and with index 0 the atom goes last. The offset returned
  // holds only until something before it in the layout changes size.
  QTAtom Leaf(QTAtom parent, QTAtomType type, const std::string& data, QTAtomID id = 0,
              int16_t index = 0) {
    QTAtom atom = 0;
    EXPECT_EQ(QTInsertChild(c, parent, type, id, index, static_cast<int32_t>(data.size()),
                            data.data(), &atom),
              kQTAtomNoErr);
    return atom;
  }

  std::string DataOf(QTAtom atom) {
    int32_t size = 0;
    const uint8_t* data = nullptr;
    EXPECT_EQ(QTGetAtomDataPtr(c, atom, &size, &data), kQTAtomNoErr);
    // The length comes from the container, so data with zero bytes in it is returned whole.
    return std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(size));
  }

  Bytes Flat(QTAtomContainer container) {
    Bytes out;
    EXPECT_EQ(QTFlattenAtomContainer(container, &out), kQTAtomNoErr);
    return out;
  }

  QTAtomContainer c = nullptr;
};

TEST_F(AtomContainerTest, EmptyContainerFlattensToHeaderAndRootAtom) {
  // 12 zero bytes come before the 20-byte root atom, so the first child of a container starts at
  // 32.
  Bytes expected(12, 0);
  PutAtomHeader(expected, 20, kQTRootAtomType, 1, 0);
  EXPECT_EQ(Flat(c), expected);
  EXPECT_EQ(QTGetNextChildType(c, kParentAtomIsContainer, 0), 0u);
  EXPECT_EQ(QTCountChildrenOfType(c, kParentAtomIsContainer, 0), 0);
}

TEST_F(AtomContainerTest, AtomsAreNamedByTheirOffsetInTheFlattenedLayout) {
  const QTAtom what = Leaf(kParentAtomIsContainer, kWhat, "dslv");
  QTAtom pcnt = 0;
  ASSERT_EQ(QTInsertChild(c, kParentAtomIsContainer, kPcnt, 1, 0, 0, nullptr, &pcnt), kQTAtomNoErr);
  // The length is spelled out because the data begins with a zero byte.
  const QTAtom data = Leaf(pcnt, kData, std::string("\0\1\0\0", 4));
  EXPECT_EQ(what, 32);
  // 'what' takes 20 + 4 bytes from 32, so 'pcnt' stands at 56, and its first child follows its
  // header at 76.
  EXPECT_EQ(pcnt, 32 + 24);
  EXPECT_EQ(data, 32 + 24 + 20);

  Bytes expected(12, 0);
  // The root's size counts its own header and the whole tree below: 20 + 24 + 44 = 88, where 44 is
  // the 'pcnt' header plus its 24-byte leaf.
  PutAtomHeader(expected, 20 + 24 + 44, kQTRootAtomType, 1, 2);
  PutAtomHeader(expected, 24, kWhat, 1, 0);
  for (char ch : std::string("dslv"))
    expected.push_back(uint8_t(ch));
  PutAtomHeader(expected, 44, kPcnt, 1, 1);
  PutAtomHeader(expected, 24, kData, 1, 0);
  for (uint8_t b : {0, 1, 0, 0})
    expected.push_back(b);
  EXPECT_EQ(Flat(c), expected);
}

TEST_F(AtomContainerTest, FindsChildrenByIndexAndIdAndWalksTypesInFirstChildOrder) {
  Leaf(kParentAtomIsContainer, kName, "a");
  Leaf(kParentAtomIsContainer, kWhat, "w");
  Leaf(kParentAtomIsContainer, kName, "b");
  Leaf(kParentAtomIsContainer, kName, "c", 7);

  EXPECT_EQ(QTGetNextChildType(c, kParentAtomIsContainer, 0), kName);
  // Passing a type gives the next one in order of first appearance; 'name' occurs three times but
  // is met once.
  EXPECT_EQ(QTGetNextChildType(c, kParentAtomIsContainer, kName), kWhat);
  EXPECT_EQ(QTGetNextChildType(c, kParentAtomIsContainer, kWhat), 0u);
  EXPECT_EQ(QTCountChildrenOfType(c, kParentAtomIsContainer, kName), 3);
  EXPECT_EQ(QTCountChildrenOfType(c, kParentAtomIsContainer, 0), 4);

  QTAtomID id = 0;
  const QTAtom second = QTFindChildByIndex(c, kParentAtomIsContainer, kName, 2, &id);
  EXPECT_EQ(DataOf(second), "b");
  EXPECT_EQ(id, 2);  // ids are given from 1 per type
  int16_t index = 0;
  const QTAtom seven = QTFindChildByID(c, kParentAtomIsContainer, kName, 7, &index);
  EXPECT_EQ(DataOf(seven), "c");
  // The index counts from 1 within the type, so the 'what' atom in between is passed over, and it
  // has nothing to do with the id 7.
  EXPECT_EQ(index, 3);
  EXPECT_EQ(QTFindChildByIndex(c, kParentAtomIsContainer, kName, 4, nullptr), 0);
  EXPECT_EQ(QTFindChildByID(c, kParentAtomIsContainer, kName, 99, nullptr), 0);
}

TEST_F(AtomContainerTest, InsertingAtAnIndexPlacesTheAtomBeforeThatChild) {
  Leaf(kParentAtomIsContainer, kName, "first");
  Leaf(kParentAtomIsContainer, kName, "last");
  // Index 2 puts it in front of "last", which was second until now.
  Leaf(kParentAtomIsContainer, kName, "middle", 0, 2);
  const char* expected[] = {"first", "middle", "last"};
  for (int16_t i = 1; i <= 3; ++i)
    EXPECT_EQ(DataOf(QTFindChildByIndex(c, kParentAtomIsContainer, kName, i, nullptr)),
              expected[i - 1]);
}

TEST_F(AtomContainerTest, RefusesBadInsertions) {
  const QTAtom leaf = Leaf(kParentAtomIsContainer, kName, "x", 5);
  struct Case {
    const char* what;
    QTAtom parent;
    QTAtomType type;
    QTAtomID id;
    int16_t index;
    QTStatus expected;
  };
  // One 'name' atom exists, so indexes 1 and 2 are open and 3 is too far. 12345 is not the offset
  // of an atom.
  const Case cases[] = {
      {"duplicate type and id", kParentAtomIsContainer, kName, 5, 0, kQTDuplicateAtomTypeAndIDErr},
      {"index past count + 1", kParentAtomIsContainer, kName, 0, 3, kQTAtomIndexInvalidErr},
      {"negative index", kParentAtomIsContainer, kName, 0, -1, kQTAtomIndexInvalidErr},
      {"type 0", kParentAtomIsContainer, 0, 0, 0, kQTInvalidAtomTypeErr},
      {"under a leaf with data", leaf, kData, 0, 0, kQTInvalidAtomErr},
      {"under no atom", 12345, kData, 0, 0, kQTInvalidAtomErr},
  };
  for (const Case& k : cases)
    EXPECT_EQ(QTInsertChild(c, k.parent, k.type, k.id, k.index, 0, nullptr, nullptr), k.expected)
        << k.what;
  // None of the refused insertions has left an atom behind.
  EXPECT_EQ(QTCountChildrenOfType(c, kParentAtomIsContainer, 0), 1);
}

TEST_F(AtomContainerTest, ContainerAtomsHaveNoData) {
  QTAtom parent = 0;
  ASSERT_EQ(QTInsertChild(c, kParentAtomIsContainer, kPcnt, 0, 0, 0, nullptr, &parent), kQTAtomNoErr);
  // The child turns the atom into a container, whose data can then be neither read nor set.
  Leaf(parent, kData, "d");
  int32_t size = -1;
  EXPECT_EQ(QTGetAtomDataPtr(c, parent, &size, nullptr), kQTNotLeafAtomErr);
  EXPECT_EQ(QTSetAtomData(c, parent, 1, "x"), kQTNotLeafAtomErr);
  EXPECT_EQ(QTGetAtomDataPtr(c, kParentAtomIsContainer, &size, nullptr), kQTNotLeafAtomErr);
}

TEST_F(AtomContainerTest, CopiesDataOnlyIntoABufferThatFitsIt) {
  const QTAtom atom = Leaf(kParentAtomIsContainer, kName, "abcd");
  struct Case {
    bool sizeOrLessOK;
    int32_t max;
    QTStatus expected;
  };
  // The atom holds 4 bytes. Without sizeOrLessOK the size must match exactly, so 255 fails; with
  // it the size is an upper limit, so 255 passes and 3 is too small.
  const Case cases[] = {
      {false, 4, kQTAtomNoErr},      {true, 4, kQTAtomNoErr},       {true, 255, kQTAtomNoErr},
      {false, 255, kQTInvalidAtomErr}, {true, 3, kQTInvalidAtomErr},
  };
  for (const Case& k : cases) {
    std::vector<char> buffer(256, 0);
    int32_t actual = 0;
    EXPECT_EQ(QTCopyAtomDataToPtr(c, atom, k.sizeOrLessOK, k.max, buffer.data(), &actual), k.expected)
        << k.max;
    if (k.expected == kQTAtomNoErr) {
      EXPECT_EQ(actual, 4);
      EXPECT_EQ(std::string(buffer.data()), "abcd");
    }
  }
}

TEST_F(AtomContainerTest, RemovingAnAtomMovesTheAtomsAfterIt) {
  const QTAtom first = Leaf(kParentAtomIsContainer, kName, "first");
  Leaf(kParentAtomIsContainer, kWhat, "w");
  ASSERT_EQ(QTRemoveAtom(c, first), kQTAtomNoErr);
  const QTAtom w = QTFindChildByIndex(c, kParentAtomIsContainer, kWhat, 1, nullptr);
  // 'w' stood at 32 + 25 = 57 and moves to 32 once the 25-byte atom is gone, so it has to be
  // looked up again.
  EXPECT_EQ(w, 32);
  EXPECT_EQ(DataOf(w), "w");
  EXPECT_EQ(QTRemoveAtom(c, kParentAtomIsContainer), kQTCannotFindAtomErr);
}

TEST_F(AtomContainerTest, RemovingTheFirstAtomOfATypeReordersTheTypeWalk) {
  const QTAtom firstName = Leaf(kParentAtomIsContainer, kName, "n1");
  Leaf(kParentAtomIsContainer, kWhat, "w");
  Leaf(kParentAtomIsContainer, kName, "n2", 9);
  ASSERT_EQ(QTRemoveAtom(c, firstName), kQTAtomNoErr);
  // With "n1" gone, 'what' is the first child and 'name' first appears after it.
  EXPECT_EQ(QTGetNextChildType(c, kParentAtomIsContainer, 0), kWhat);
  EXPECT_EQ(QTGetNextChildType(c, kParentAtomIsContainer, kWhat), kName);
  // The highest id left decides the next one given.
  QTAtom atom = 0;
  // Index 1 places the atom before "n2", yet its id is 9 + 1 = 10: place and id are decided
  // separately.
  ASSERT_EQ(QTInsertChild(c, kParentAtomIsContainer, kName, 0, 1, 0, nullptr, &atom), kQTAtomNoErr);
  QTAtomType type = 0;
  QTAtomID id = 0;
  QTGetAtomTypeAndID(c, atom, &type, &id);
  EXPECT_EQ(id, 10);
  EXPECT_EQ(QTFindChildByIndex(c, kParentAtomIsContainer, kName, 1, nullptr), atom);
}

TEST_F(AtomContainerTest, SettingDataResizesTheLeaf) {
  const QTAtom atom = Leaf(kParentAtomIsContainer, kName, "ab");
  const QTAtom after = Leaf(kParentAtomIsContainer, kWhat, "w");
  EXPECT_EQ(after, 32 + 22);
  ASSERT_EQ(QTSetAtomData(c, atom, 5, "hello"), kQTAtomNoErr);
  EXPECT_EQ(DataOf(atom), "hello");
  // The first leaf grew from 22 to 25 bytes, so the second moved from 54 to 57. The first keeps
  // its offset, which is why atom could still be used above.
  EXPECT_EQ(QTFindChildByIndex(c, kParentAtomIsContainer, kWhat, 1, nullptr), 32 + 25);
}

TEST_F(AtomContainerTest, CopiesTheWholeContainerOrOneAtom) {
  QTAtom params = 0;
  Leaf(kParentAtomIsContainer, kWhat, "dslv");
  ASSERT_EQ(QTInsertChild(c, kParentAtomIsContainer, kPcnt, 1, 0, 0, nullptr, &params), kQTAtomNoErr);
  Leaf(params, kData, "12345678");

  QTAtomContainer whole = nullptr;
  ASSERT_EQ(QTCopyAtom(c, kParentAtomIsContainer, &whole), kQTAtomNoErr);
  EXPECT_EQ(Flat(whole), Flat(c));
  // A copy is a container of its own and has to be disposed of separately.
  QTDisposeAtomContainer(whole);

  QTAtomContainer part = nullptr;
  // Copying one atom gives a container with that atom as its only child, keeping its type, id and
  // children.
  ASSERT_EQ(QTCopyAtom(c, params, &part), kQTAtomNoErr);
  EXPECT_EQ(QTCountChildrenOfType(part, kParentAtomIsContainer, 0), 1);
  const QTAtom copied = QTFindChildByID(part, kParentAtomIsContainer, kPcnt, 1, nullptr);
  EXPECT_EQ(QTCountChildrenOfType(part, copied, kData), 1);
  QTDisposeAtomContainer(part);
}

TEST_F(AtomContainerTest, InsertsCopiesOfAnotherContainersAtomsOrNothingOnAClash) {
  Leaf(kParentAtomIsContainer, kName, "mine", 1);
  QTAtomContainer other = nullptr;
  ASSERT_EQ(QTNewAtomContainer(&other), kQTAtomNoErr);
  QTInsertChild(other, kParentAtomIsContainer, kWhat, 1, 0, 1, "w", nullptr);
  QTInsertChild(other, kParentAtomIsContainer, kName, 2, 0, 1, "n", nullptr);
  ASSERT_EQ(QTInsertChildren(c, kParentAtomIsContainer, other), kQTAtomNoErr);
  EXPECT_EQ(QTCountChildrenOfType(c, kParentAtomIsContainer, 0), 3);

  // 'data' 1 is new to c, while 'what' 1 and 'name' 2 are there from the first call. The count
  // stays 3, so the clash also keeps out the atom that would have fitted.
  QTInsertChild(other, kParentAtomIsContainer, kData, 1, 0, 1, "d", nullptr);
  EXPECT_EQ(QTInsertChildren(c, kParentAtomIsContainer, other), kQTDuplicateAtomTypeAndIDErr);
  EXPECT_EQ(QTCountChildrenOfType(c, kParentAtomIsContainer, 0), 3);
  QTDisposeAtomContainer(other);
}

TEST_F(AtomContainerTest, UnflattenRebuildsTheSameTree) {
  QTAtom params = 0;
  Leaf(kParentAtomIsContainer, kWhat, "dslv");
  QTInsertChild(c, kParentAtomIsContainer, kPcnt, 3, 0, 0, nullptr, &params);
  Leaf(params, kData, "12345678", 9);
  // A leaf without data flattens to a bare 20-byte header with child count 0, and has to survive
  // the round trip too.
  Leaf(params, kName, "");
  const Bytes flat = Flat(c);
  QTAtomContainer back = nullptr;
  ASSERT_EQ(QTUnflattenAtomContainer(flat.data(), flat.size(), &back), kQTAtomNoErr);
  EXPECT_EQ(Flat(back), flat);
  const QTAtom p = QTFindChildByID(back, kParentAtomIsContainer, kPcnt, 3, nullptr);
  EXPECT_NE(QTFindChildByID(back, p, kData, 9, nullptr), 0);
  QTDisposeAtomContainer(back);
}

TEST_F(AtomContainerTest, MalformedFlattenedBytesAreRefused) {
  Leaf(kParentAtomIsContainer, kWhat, "dslv");
  QTAtom params = 0;
  QTInsertChild(c, kParentAtomIsContainer, kPcnt, 1, 0, 0, nullptr, &params);
  Leaf(params, kData, "1234");
  const Bytes good = Flat(c);
  // Every cut is refused.
  for (size_t cut = 0; cut < good.size(); ++cut) {
    QTAtomContainer out = nullptr;
    EXPECT_EQ(QTUnflattenAtomContainer(good.data(), cut, &out), kQTInvalidAtomContainerErr) << cut;
    // A failed call hands out no container, so there is nothing to dispose of.
    EXPECT_EQ(out, nullptr);
  }
  struct Edit {
    const char* what;
    size_t offset;
    uint8_t value;
  };
  // good is 100 bytes long: the root at 12, 'what' at 32, 'pcnt' at 56 and its leaf at 76. In a
  // header, byte 3 is the low byte of the size, byte 4 the first of the type and byte 15 the low
  // byte of the child count. Offset 15 thus turns the root size 88 into 255, more than the bytes
  // present.
  const Edit edits[] = {
      {"root atom not 'sean'", 16, 'X'},
      {"root size too large", 15, 0xFF},
      {"child size below a header", 32 + 3, 10},
      {"child count larger than the children", 12 + 15, 3},
      {"container child count too large", 56 + 15, 2},
  };
  for (const Edit& e : edits) {
    Bytes bad = good;
    bad[e.offset] = e.value;
    QTAtomContainer out = nullptr;
    EXPECT_EQ(QTUnflattenAtomContainer(bad.data(), bad.size(), &out), kQTInvalidAtomContainerErr)
        << e.what;
  }
}

TEST_F(AtomContainerTest, DuplicateIdsInFlattenedBytesAreRefused) {
  Leaf(kParentAtomIsContainer, kName, "a", 1);
  Leaf(kParentAtomIsContainer, kName, "b", 2);
  Bytes flat = Flat(c);
  // The second atom begins at 32 + 21 = 53, and bytes 8 to 11 of its header are the id, so byte 11
  // is the low one.
  flat[32 + 21 + 11] = 1;  // the second atom's id becomes 1
  QTAtomContainer out = nullptr;
  EXPECT_EQ(QTUnflattenAtomContainer(flat.data(), flat.size(), &out), kQTInvalidAtomContainerErr);
}

TEST_F(AtomContainerTest, NestingIsCappedOnInsertAndUnflatten) {
  QTAtom parent = kParentAtomIsContainer;
  // Each insertion stores the new atom in parent, so the next round goes one level deeper.
  for (int depth = 1; depth <= kQTMaxAtomDepth; ++depth)
    ASSERT_EQ(QTInsertChild(c, parent, kPcnt, 1, 0, 0, nullptr, &parent), kQTAtomNoErr) << depth;
  EXPECT_EQ(QTInsertChild(c, parent, kPcnt, 1, 0, 0, nullptr, nullptr), kQTInvalidAtomErr);

  // Flattened bytes nested one level deeper than allowed.
  const size_t levels = kQTMaxAtomDepth + 1;
  Bytes deep(12, 0);
  const uint32_t total = static_cast<uint32_t>(20 * (levels + 1));
  PutAtomHeader(deep, total, kQTRootAtomType, 1, 1);
  // Each size counts the headers from that level down: with 3 levels they would be 60, 40 and 20
  // under a root of 80. The innermost atom has no children.
  for (size_t i = 0; i < levels; ++i)
    PutAtomHeader(deep, static_cast<uint32_t>(20 * (levels - i)), kPcnt, 1, i + 1 < levels ? 1 : 0);
  QTAtomContainer out = nullptr;
  EXPECT_EQ(QTUnflattenAtomContainer(deep.data(), deep.size(), &out), kQTInvalidAtomContainerErr);
}

TEST(AtomContainer, NullContainersAreRefusedNotFollowed) {
  EXPECT_EQ(QTInsertChild(nullptr, 0, kName, 0, 0, 0, nullptr, nullptr), kQTInvalidAtomContainerErr);
  EXPECT_EQ(QTCountChildrenOfType(nullptr, 0, 0), 0);
  EXPECT_EQ(QTGetNextChildType(nullptr, 0, 0), 0u);
  // Disposing of null counts as success, so an owner can dispose of a container it never made.
  EXPECT_EQ(QTDisposeAtomContainer(nullptr), kQTAtomNoErr);
  Bytes out;
  EXPECT_EQ(QTFlattenAtomContainer(nullptr, &out), kQTInvalidAtomContainerErr);
}

}  // namespace
