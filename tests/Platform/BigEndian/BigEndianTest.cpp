/*
 * Checks big-endian loads and stores on raw memory, then a reader that walks a byte range and a
 * writer that grows one. Most expected bytes are spelled out by hand, so a load and a store that
 * were wrong in the same way would still show. The reader cases pin down its failure rule: a read
 * that does not fit answers zero and the failure sticks, so a caller can read a run of fields and
 * ask Ok() once at the end. The last case feeds the writer's bytes to the reader.
 */
#include "Platform/BigEndian.h"

#include <gtest/gtest.h>

#include <array>

TEST(BigEndian, LoadsAndStoresPutTheHighByteFirst) {
  const std::array<uint8_t, 8> bytes = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  EXPECT_EQ(LoadBE16(bytes.data()), 0x0123u);
  EXPECT_EQ(LoadBE24(bytes.data()), 0x012345u);
  EXPECT_EQ(LoadBE32(bytes.data()), 0x01234567u);
  EXPECT_EQ(LoadBE64(bytes.data()), 0x0123456789ABCDEFull);

  std::array<uint8_t, 8> out{};
  StoreBE64(out.data(), 0x0123456789ABCDEFull);
  EXPECT_EQ(out, bytes);
  out = {};
  StoreBE32(out.data(), 0x01234567u);
  StoreBE24(out.data() + 4, 0x89ABCDu);
  // The two stores cover bytes 0 to 6, so a last byte of 00 shows that the 24-bit store wrote
  // three bytes and no more.
  EXPECT_EQ(LoadBE64(out.data()), 0x0123456789ABCD00ull);
  StoreBE16(out.data() + 6, 0xCDEF);
  EXPECT_EQ(out, bytes);
}

TEST(BigEndian, FloatsTravelAsTheirBitPattern) {
  uint8_t bytes[4] = {};
  StoreBEFloat(bytes, -1.5f);
  // Sign bit 1, exponent 127 and a fraction of one half make -1.5 the word 0xBFC00000.
  EXPECT_EQ(LoadBE32(bytes), 0xBFC00000u);
  EXPECT_EQ(LoadBEFloat(bytes), -1.5f);
}

TEST(BigEndianReader, FailedReadStaysFailed) {
  const std::uint8_t bytes[] = {1, 2, 3};
  BigEndianReader reader(bytes);
  EXPECT_EQ(reader.Get16(), 0x0102);
  EXPECT_EQ(reader.Get32(), 0u);
  EXPECT_FALSE(reader.Ok());
  // One byte was still unread when Get32 failed, yet it can no longer be fetched and Remaining()
  // hides it.
  EXPECT_EQ(reader.Get8(), 0);
  EXPECT_EQ(reader.Remaining(), 0u);
}

TEST(BigEndianReader, ShortReadOfEveryWidthAnswersZeroWithoutMoving) {
  const uint8_t bytes[] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  struct Case {
    const char* what;
    size_t available;
    uint64_t (*read)(BigEndianReader&);
  };
  // Each case offers one byte less than its read needs. The input is all 0xFF, so a partly
  // assembled value could not pass for zero.
  const Case cases[] = {
      {"8 bits", 0, [](BigEndianReader& r) -> uint64_t { return r.Get8(); }},
      {"16 bits", 1, [](BigEndianReader& r) -> uint64_t { return r.Get16(); }},
      {"24 bits", 2, [](BigEndianReader& r) -> uint64_t { return r.Get24(); }},
      {"32 bits", 3, [](BigEndianReader& r) -> uint64_t { return r.Get32(); }},
      {"64 bits", 7, [](BigEndianReader& r) -> uint64_t { return r.Get64(); }},
  };
  for (const Case& c : cases) {
    BigEndianReader reader(bytes, c.available);
    EXPECT_EQ(c.read(reader), 0u) << c.what;
    EXPECT_FALSE(reader.Ok()) << c.what;
    EXPECT_EQ(reader.Position(), 0u) << c.what;
  }
}

TEST(BigEndianReader, SkipAndSeekStayWithinTheInput) {
  const uint8_t bytes[] = {1, 2, 3, 4};
  BigEndianReader reader(bytes);
  EXPECT_TRUE(reader.Skip(4));
  EXPECT_EQ(reader.Remaining(), 0u);
  EXPECT_TRUE(reader.Seek(1));
  EXPECT_EQ(reader.Get24(), 0x020304u);
  EXPECT_FALSE(reader.Seek(5));
  EXPECT_FALSE(reader.Ok());
  EXPECT_FALSE(reader.Seek(0)) << "a failed reader does not come back";

  BigEndianReader skipping(bytes);
  EXPECT_FALSE(skipping.Skip(5));
  EXPECT_FALSE(skipping.Ok());
}

TEST(BigEndianReader, RefusesCountsAndLengthsTheRestCannotHold) {
  // A count of 2, then 8 bytes: two 4-byte records fit, two 5-byte records do not.
  const uint8_t counted[] = {0, 0, 0, 2, 1, 2, 3, 4, 5, 6, 7, 8};
  uint32_t count = 0;
  BigEndianReader fits(counted);
  EXPECT_TRUE(fits.GetCount(count, 4));
  EXPECT_EQ(count, 2u);
  BigEndianReader tooMany(counted);
  EXPECT_FALSE(tooMany.GetCount(count, 5));
  EXPECT_FALSE(tooMany.Ok());

  const uint8_t text[] = {0, 0, 0, 3, 'a', 'b', 'c', 0, 0, 0, 9, 'x'};
  BigEndianReader reader(text);
  std::string out;
  EXPECT_TRUE(reader.GetString(out));
  EXPECT_EQ(out, "abc");
  // The second length says 9 while only the 'x' is left.
  EXPECT_FALSE(reader.GetString(out));
  EXPECT_EQ(out, "abc") << "a refused string leaves the target as it was";
  EXPECT_TRUE(reader.GetBytes(2).empty());
  EXPECT_TRUE(reader.GetText(0).empty());
}

TEST(BigEndianWriter, AppendsAndPatchesBigEndianValues) {
  BigEndianWriter writer;
  writer.Put32(0);
  writer.Put8(0x01);
  writer.Put16(0x0203);
  writer.Put24(0x040506);
  writer.PutSigned16(-2);
  writer.Put64(0x0708090A0B0C0D0Eull);
  writer.PutZeros(2);
  writer.PutString("hi");
  writer.PutText("!");
  const uint8_t raw[] = {0xAA, 0xBB};
  writer.PutBytes(raw, sizeof raw);
  writer.Patch32(0, uint32_t(writer.Size()));
  // Offset 6 is the low byte of the Put16 value and offset 7 the high byte of the Put24 value: a
  // patch goes by byte offset and ignores field borders.
  writer.Patch16(6, 0x7F80);
  // PutString puts a four-byte length before its text and PutText puts none, which brings the
  // total to the 31 patched into the first word.
  const std::vector<uint8_t> expected = {0, 0, 0, 31, 0x01, 0x02, 0x7F, 0x80, 0x05, 0x06, 0xFF, 0xFE,
                                         7, 8, 9, 10, 11, 12, 13, 14, 0, 0, 0, 0, 0, 2, 'h', 'i', '!',
                                         0xAA, 0xBB};
  EXPECT_EQ(writer.Bytes(), expected);
}

TEST(BigEndianWriter, WhatTheWriterPutsTheReaderGetsBack) {
  BigEndianWriter writer;
  writer.Put16(0xBEEF);
  writer.Put24(0xC0FFEE);
  writer.Put32(0xDEADBEEF);
  writer.Put64(0xFEEDFACECAFEBEEFull);
  writer.PutString("name");
  BigEndianReader reader(writer.Bytes());
  EXPECT_EQ(reader.Get16(), 0xBEEF);
  EXPECT_EQ(reader.Get24(), 0xC0FFEEu);
  EXPECT_EQ(reader.Get32(), 0xDEADBEEFu);
  EXPECT_EQ(reader.GetSigned64(), int64_t(0xFEEDFACECAFEBEEFull));
  std::string name;
  EXPECT_TRUE(reader.GetString(name));
  EXPECT_EQ(name, "name");
  EXPECT_TRUE(reader.Ok());
  EXPECT_EQ(reader.Remaining(), 0u);
}
