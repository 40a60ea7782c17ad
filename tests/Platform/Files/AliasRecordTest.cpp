/*
 * Checks the byte format of an alias record by writing one, reading it back and damaging copies of
 * it. A record is a fixed part followed by four strings, each behind a two-byte length, with all
 * numbers big-endian. The damage is done at fixed offsets, so a change of layout means revising
 * those offsets along with the sample's string lengths.
 */
#include "Platform/Files/AliasRecord.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// The values are picked to expose losses: the device fills all eight bytes, so cutting it to 32
// bits would show, and the seconds are negative, so reading them as unsigned would too.
AliasRecord SampleRecord() {
  AliasRecord record;
  record.isFolder = false;
  record.hasIdentity = true;
  record.device = 0x0102030405060708ull;
  record.inode = 42;
  record.size = 1000;
  record.modificationSeconds = -5;
  record.modificationNanoseconds = 999;
  record.absolutePath = "/base/sub/take.aif";
  record.basePath = "/base";
  record.relativePath = "sub/take.aif";
  record.name = "take.aif";
  return record;
}

// Offset of the first string's length: after the fixed part.
constexpr std::size_t kFirstString = 4 + 2 + 2 + 4 + 8 + 8 + 8 + 8 + 4;

}  // namespace

TEST(AliasRecord, RoundTripKeepsEveryField) {
  const AliasRecord record = SampleRecord();
  const std::optional<std::vector<std::uint8_t>> bytes = record.serialize();
  ASSERT_TRUE(bytes);
  EXPECT_EQ((*bytes)[0], 'Z');
  EXPECT_EQ((*bytes)[3], 'l');
  // Absolute path, base path, relative path and name take 18, 5, 12 and 8 bytes, which makes 99 in
  // total.
  EXPECT_EQ(bytes->size(), kFirstString + 2 + 18 + 2 + 5 + 2 + 12 + 2 + 8);
  const std::optional<AliasRecord> back = AliasRecord::parse(*bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->device, record.device);
  EXPECT_EQ(back->inode, 42u);
  EXPECT_EQ(back->modificationSeconds, -5);
  EXPECT_EQ(back->absolutePath, record.absolutePath);
  EXPECT_EQ(back->relativePath, record.relativePath);
  EXPECT_EQ(back->name, record.name);
  EXPECT_TRUE(back->hasIdentity);
  // Writing the parsed record again also covers the fields not compared above, such as the size,
  // the nanoseconds and the base path.
  EXPECT_EQ(back->serialize(), bytes);
}

TEST(AliasRecord, WriterRefusesStringsOverTheirCaps) {
  AliasRecord record = SampleRecord();
  record.name = std::string(256, 'n');
  EXPECT_FALSE(record.serialize().has_value());
  record = SampleRecord();
  // The leading slash makes this one byte longer than the cap.
  record.absolutePath = "/" + std::string(AliasRecord::kMaxPathBytes, 'p');
  EXPECT_FALSE(record.serialize().has_value());
}

TEST(AliasRecord, MalformedRecordsAreRefused) {
  struct Case {
    const char* what;
    std::function<void(std::vector<std::uint8_t>&)> corrupt;
  };
  // Each entry breaks one rule and leaves the rest intact. The trailing byte, for instance, also
  // raises the recorded size, so the size check cannot be what rejects it. Setting the first
  // length's high byte to 0x7F turns 18 into 32530, far past the end.
  const Case cases[] = {
      {"wrong signature", [](auto& b) { b[0] = 'X'; }},
      {"unknown version", [](auto& b) { b[5] = 2; }},
      {"unknown flag", [](auto& b) { b[7] |= 0x80; }},
      {"record size too small", [](auto& b) { b[11] -= 1; }},
      {"record size too large", [](auto& b) { b[10] += 1; }},
      {"string length past the end", [](auto& b) { b[kFirstString] = 0x7F; }},
      {"trailing byte", [](auto& b) { b.push_back(0); b[11] += 1; }},
      {"relative absolute path", [](auto& b) { b[kFirstString + 2] = 'x'; }},
      {"slash in the name", [](auto& b) { b[b.size() - 3] = '/'; }},
      {"NUL inside a path", [](auto& b) { b[kFirstString + 4] = 0; }},
  };
  const std::vector<std::uint8_t> good = *SampleRecord().serialize();
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bytes = good;
    c.corrupt(bytes);
    EXPECT_FALSE(AliasRecord::parse(bytes).has_value()) << c.what;
  }
  // Every proper prefix, from no bytes at all to one byte short, must be refused without reading
  // past its end.
  for (std::size_t length = 0; length < good.size(); ++length) {
    const std::vector<std::uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length));
    EXPECT_FALSE(AliasRecord::parse(cut).has_value()) << "length " << length;
  }
}

TEST(AliasRecord, OverLongNameLengthIsRefusedEvenWhenTheBytesAreThere) {
  AliasRecord record = SampleRecord();
  record.name.clear();
  std::vector<std::uint8_t> bytes = *record.serialize();
  // Grow the name to 300 bytes by hand, past the 255-byte cap.
  bytes.pop_back();
  bytes.pop_back();
  // 0x012C is 300, written high byte first.
  bytes.push_back(0x01);
  bytes.push_back(0x2C);
  bytes.insert(bytes.end(), 300, 'n');
  const auto size = static_cast<std::uint32_t>(bytes.size());
  // The recorded size is brought up to the new total of 391 bytes, so the cap on the name is the
  // one rule still broken.
  bytes[8] = static_cast<std::uint8_t>(size >> 24);
  bytes[9] = static_cast<std::uint8_t>(size >> 16);
  bytes[10] = static_cast<std::uint8_t>(size >> 8);
  bytes[11] = static_cast<std::uint8_t>(size);
  EXPECT_FALSE(AliasRecord::parse(bytes).has_value());
}
