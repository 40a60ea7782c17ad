/*
 * Checks how Cocoa value objects (strings, data, arrays, colours and styled text) are stored as
 * archive records and rebuilt from them. WriteRecord turns an object into trimmed bytes, which are
 * compared with literal words or handed to a RecordReader that owns both the block and the handler
 * reading it. Hand-made records drive some of the refusals. The colour and styled-text codecs and
 * the UTF-16 counter are also called directly.
 */
#include "Source/Vost/Archive/VostCocoaValues.h"

#include <gtest/gtest.h>

#include "ArchiveTestSupport.h"
#include "Source/Vost/Archive/VostMemArchiveHandler.h"

using namespace archive_test;

namespace {

// The 4096-byte block is scratch space, trimmed to what was written so that callers can compare
// whole records.
Bytes WriteRecord(const VostObjCArchivable* object) {
  Bytes block(4096);
  VostMemArchiveHandler writer(block.data(), block.size(), true);
  EXPECT_TRUE(writer.WriteObjCObject(object)) << writer.GetFailureReason();
  block.resize(writer.GetSizeWritten());
  return block;
}

// Reads one record; the result lives as long as the returned handler.
struct RecordReader {
  explicit RecordReader(const Bytes& record) : block(record) {
    // The handler uses at most capacity minus one bytes, so a spare byte keeps the record's last
    // byte readable. It must be added before the handler is made, because push_back may move the
    // buffer whose address the handler receives.
    block.push_back(0);
    handler = std::make_unique<VostMemArchiveHandler>(block.data(), block.size(), false);
  }
  VostObjCArchivable* Read() { return handler->ReadObjCObject(); }
  Bytes block;
  // Declared after block so that it is destroyed first, while the bytes it points at still exist.
  std::unique_ptr<VostMemArchiveHandler> handler;
};

TEST(CocoaValues, AnEmptyStringIsLengthZeroAndNoBytes) {
  auto empty = VostObjCPtr<VostObjCString>::Adopt(new VostObjCString(""));
  const Bytes record = WriteRecord(empty.get());
  EXPECT_EQ(record, Words({1977, 1974, 2051, 1973, 0, 1973, 0, 1975}));
  RecordReader reader(record);
  auto* back = dynamic_cast<VostObjCString*>(reader.Read());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->text(), "");
}

TEST(CocoaValues, StringsAndDataKeepTheirBytes) {
  // The accented letter takes two bytes in UTF-8, so seven characters give a stored length of 8:
  // the length counts bytes.
  auto text = VostObjCPtr<VostObjCString>::Adopt(new VostObjCString("Sc\xC3\xA8ne 1"));
  EXPECT_EQ(WriteRecord(text.get()),
            Concat({Words({1977, 1974, 2051, 1973, 0, 1973, 8, 1975}),
                    Bytes{'S', 'c', 0xC3, 0xA8, 'n', 'e', ' ', '1'}}));
  auto data = VostObjCPtr<VostObjCData>::Adopt(new VostObjCData({0, 0xFF, 7}));
  const Bytes record = WriteRecord(data.get());
  EXPECT_EQ(record, Concat({Words({1977, 1974, 2053, 1973, 0, 1973, 3, 1975}), Bytes{0, 0xFF, 7}}));
  RecordReader reader(record);
  EXPECT_EQ(dynamic_cast<VostObjCData*>(reader.Read())->bytes(), (Bytes{0, 0xFF, 7}));
}

TEST(CocoaValues, ALengthBeyondTheBytesIsRefusedBeforeAllocating) {
  RecordReader reader(Words({1977, 1974, 2051, 1973, 0, 1973, 0x7FFFFFFF, 1975}));
  EXPECT_THROW(reader.Read(), VostArchiveReadError);
  EXPECT_NE(reader.handler->GetFailureReason().find("exceeds"), std::string::npos);
}

TEST(CocoaValues, TwoReferencesToOneStringComeBackAsOneObject) {
  auto text = VostObjCPtr<VostObjCString>::Adopt(new VostObjCString("shared"));
  auto array = VostObjCPtr<VostObjCMutableArray>::Adopt(new VostObjCMutableArray);
  array->addObject(text.get());
  array->addObject(text.get());
  RecordReader reader(WriteRecord(array.get()));
  auto* back = dynamic_cast<VostObjCMutableArray*>(reader.Read());
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->count(), 2);
  EXPECT_EQ(back->objectAtIndex(0), back->objectAtIndex(1));
}

TEST(CocoaValues, AMutableArrayThatContainsItselfReadsBackContainingItself) {
  auto array = VostObjCPtr<VostObjCMutableArray>::Adopt(new VostObjCMutableArray);
  array->addObject(array.get());
  const Bytes record = WriteRecord(array.get());
  // Has to come after the write. It takes the array out of itself, ending the ownership cycle.
  array->removeAllObjects();
  // After the count of 1, the element is a five-word reference with 0 in the place of a class
  // number such as 2050. The array's body is not written again, so writing a cycle ends.
  EXPECT_EQ(record, Words({1977, 1974, 2050, 1973, 0, 1973, 1, 1977, 1974, 0, 1973, 0}));
  RecordReader reader(record);
  auto* back = dynamic_cast<VostObjCMutableArray*>(reader.Read());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->objectAtIndex(0), back);
  back->removeAllObjects();
}

TEST(CocoaValues, AnImmutableArrayReadsItsBodySoWhatFollowsStaysInStep) {
  // The smart pointer to "a" is a temporary that is gone after this statement, so the array has to
  // hold its own reference.
  auto inner = VostObjCPtr<VostObjCArray>::Adopt(
      new VostObjCArray({VostObjCPtr<VostObjCString>::Adopt(new VostObjCString("a")).get()}));
  auto after = VostObjCPtr<VostObjCString>::Adopt(new VostObjCString("after"));
  auto outer = VostObjCPtr<VostObjCMutableArray>::Adopt(new VostObjCMutableArray);
  outer->addObject(inner.get());
  outer->addObject(after.get());
  RecordReader reader(WriteRecord(outer.get()));
  auto* back = dynamic_cast<VostObjCMutableArray*>(reader.Read());
  ASSERT_NE(back, nullptr);
  auto* readInner = dynamic_cast<VostObjCArray*>(back->objectAtIndex(0));
  ASSERT_NE(readInner, nullptr);
  EXPECT_EQ(readInner->archClassName(), "NSArray");
  EXPECT_EQ(dynamic_cast<VostObjCString*>(readInner->objectAtIndex(0))->text(), "a");
  // If the inner array's body were skipped, the next read would start at its leftover words
  // instead of at "after".
  EXPECT_EQ(dynamic_cast<VostObjCString*>(back->objectAtIndex(1))->text(), "after");
}

TEST(CocoaValues, NullElementsAreNeitherAddedNorRead) {
  VostObjCPtr<VostObjCMutableArray> array = VostObjCPtr<VostObjCMutableArray>::Adopt(new VostObjCMutableArray);
  EXPECT_FALSE(array->addObject(nullptr));
  RecordReader reader(Words({1977, 1974, 2050, 1973, 0, 1973, 1, 1977, 1974, 0xFFFFFFFF}));
  EXPECT_THROW(reader.Read(), VostArchiveReadError);
}

TEST(CocoaValues, AColourSurvivesARoundTripWithTheSameComponents) {
  const VostRGBAColor colours[] = {{0.1f, 0.2f, 0.3f, 0.4f}, {0, 0, 0, 1}, {1, 1, 1, 0}};
  for (const VostRGBAColor& c : colours) {
    auto colour = VostObjCPtr<VostObjCColor>::Adopt(new VostObjCColor(c));
    RecordReader reader(WriteRecord(colour.get()));
    auto* back = dynamic_cast<VostObjCColor*>(reader.Read());
    ASSERT_NE(back, nullptr) << reader.handler->GetFailureReason();
    EXPECT_EQ(back->color(), c);
    // The colour takes one id, the data inside it the next.
    EXPECT_EQ(reader.handler->GetObjCObjForInstanceID(0), back);
    EXPECT_NE(dynamic_cast<VostObjCData*>(reader.handler->GetObjCObjForInstanceID(1)), nullptr);
  }
}

TEST(CocoaValues, AColourIsArchivedInTheTypedStreamLayout) {
  const Bytes stream = VostEncodeColor({1.0f, 0.5f, 0.0f, 1.0f});
  // Strings carry their length in front, 11 for streamtyped and 7 for NSColor. Each component is
  // 0x83 and four little-endian bytes: 0.5f is 0x3F000000, stored as 0, 0, 0, 0x3F.
  Bytes expected = {4, 11, 's', 't', 'r', 'e', 'a', 'm', 't', 'y', 'p', 'e', 'd', 0x81, 0xE8, 0x03,
                    0x84, 1, '@', 0x84, 0x84, 0x84, 7, 'N', 'S', 'C', 'o', 'l', 'o', 'r', 0,
                    0x84, 0x84, 8, 'N', 'S', 'O', 'b', 'j', 'e', 'c', 't', 0, 0x85,
                    0x84, 1, 'c', 1, 0x84, 4, 'f', 'f', 'f', 'f',
                    0x83, 0, 0, 0x80, 0x3F, 0x83, 0, 0, 0, 0x3F, 0x83, 0, 0, 0, 0, 0x83, 0, 0, 0x80, 0x3F,
                    0x86};
  EXPECT_EQ(stream, expected);
}

TEST(CocoaValues, TypedStreamsOtherThanOursAreRefused) {
  const Bytes good = VostEncodeColor({0.2f, 0.4f, 0.6f, 0.8f});
  // Without this, a decoder that rejects everything would pass the refusals below.
  ASSERT_TRUE(VostDecodeColor(good));
  for (size_t cut = 0; cut < good.size(); ++cut)
    EXPECT_FALSE(VostDecodeColor(Bytes(good.begin(), good.begin() + static_cast<long>(cut)))) << cut;
  Bytes trailing = good;
  trailing.push_back(0);
  EXPECT_FALSE(VostDecodeColor(trailing));
  // Index 47 is the 1 after 'c': the first three rows of the layout above take 16 + 15 + 13 = 44
  // bytes, so the next 0x84 is at 44 and the 1 at 47.
  Bytes otherSpace = good;
  otherSpace[47] = 2;  // a colour space other than calibrated RGB
  EXPECT_FALSE(VostDecodeColor(otherSpace));
  EXPECT_FALSE(VostDecodeStyledText(good));
}

TEST(CocoaValues, StyledTextRoundTripsWithItsRuns) {
  VostStyledText styled;
  styled.text = "Title \xF0\x9F\x8E\xAC end";  // the clapper board takes two UTF-16 units
  // Run lengths count UTF-16 units: six for "Title " and six for the board (2) plus " end" (4).
  // That makes 12, although the UTF-8 text has 14 bytes.
  styled.runs = {{6, "Helvetica-Bold", 24.0f, {1, 1, 1, 1}, VostTextAlignment::kCenter},
                 {6, "Times", 12.5f, {0.5f, 0, 0.25f, 1}, VostTextAlignment::kJustified}};
  auto text = VostObjCPtr<VostObjCAttributedString>::Adopt(new VostObjCAttributedString(styled));
  RecordReader reader(WriteRecord(text.get()));
  auto* back = dynamic_cast<VostObjCAttributedString*>(reader.Read());
  ASSERT_NE(back, nullptr) << reader.handler->GetFailureReason();
  EXPECT_EQ(back->styledText(), styled);
}

TEST(CocoaValues, StyledTextWhoseRunsDoNotCoverTheTextIsRefused) {
  // The single run covers 2 of 3 units. Building the object still succeeds and the refusal
  // surfaces on writing, so WriteRecord, which expects success, is not used.
  VostStyledText styled{"abc", {{2, "Times", 12, {}, VostTextAlignment::kLeft}}};
  EXPECT_FALSE(VostEncodeStyledText(styled));
  auto text = VostObjCPtr<VostObjCAttributedString>::Adopt(new VostObjCAttributedString(styled));
  Bytes block(4096);
  VostMemArchiveHandler writer(block.data(), block.size(), true);
  EXPECT_FALSE(writer.WriteObjCObject(text.get()));
}

TEST(CocoaValues, UTF16LengthsCountSurrogatePairsAndRefuseBadUTF8) {
  struct Case {
    std::string text;
    std::optional<int64_t> units;
  };
  // Empty text counts as 0, which is distinct from nullopt for malformed input. The four refusals
  // are a cut-off sequence, an overlong slash, the surrogate U+D800 and U+110000, one past the
  // last code point.
  const Case cases[] = {
      {"", 0},
      {"abc", 3},
      {"\xC3\xA9", 1},
      {"\xF0\x9F\x98\x80", 2},
      {"\xC3", std::nullopt},
      {"\xC0\xAF", std::nullopt},
      {"\xED\xA0\x80", std::nullopt},
      {"\xF4\x90\x80\x80", std::nullopt},
  };
  for (const Case& k : cases)
    EXPECT_EQ(VostUTF16Length(k.text), k.units) << k.text.size();
}

}  // namespace
