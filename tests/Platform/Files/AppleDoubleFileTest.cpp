/*
 * Parses a stored AppleDouble sidecar, writes it back unchanged, edits entries in memory, and
 * feeds the parser damaged copies. Entries are addressed by numeric id, and those the code has no
 * special use for must survive a rewrite. The damaged copies are made by patching the descriptors
 * at known offsets in the fixture, so they depend on its order of entries.
 */
#include "Platform/Files/AppleDoubleFile.h"
#include "Platform/Files/FilesTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Stores the value big-endian by filling the four bytes from last to first. There is no bounds
// check, so `at` must leave room for four bytes.
void PutU32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 3; i >= 0; --i, value >>= 8) bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value);
}

// The fixture's entry descriptors start at 26: Finder info, comment, resource fork.
constexpr std::size_t kFirstDescriptor = 26;

}  // namespace

TEST(AppleDoubleFile, FixtureParsesAndWritesBackByteForByte) {
  const std::vector<std::uint8_t> fixture = FilesFixture("sidecar.ad");
  std::optional<AppleDoubleFile> sidecar = AppleDoubleFile::parse(fixture);
  ASSERT_TRUE(sidecar);
  ASSERT_EQ(sidecar->entries().size(), 3u);
  const std::vector<std::uint8_t> finder = sidecar->finderInfo();
  EXPECT_EQ(std::string(finder.begin(), finder.begin() + 8), "TEXTttxt");
  EXPECT_EQ(finder[8], 0x04);
  const std::vector<std::uint8_t>* comment = sidecar->entry(4);
  ASSERT_NE(comment, nullptr);
  EXPECT_EQ(std::string(comment->begin(), comment->end()), "kept as it is");
  EXPECT_EQ(*sidecar->entry(AppleDoubleFile::kResourceForkEntry), FilesFixture("resource-fork.rsrc"));
  EXPECT_EQ(sidecar->serialize(), fixture);
}

TEST(AppleDoubleFile, RewritingFinderInfoKeepsOtherEntriesAndTheLongerTail) {
  AppleDoubleFile sidecar;
  std::vector<std::uint8_t> longInfo(40, 0);
  // Marks a byte beyond the 32 that setFinderInfo replaces; losing it would mean that the entry
  // had been cut to the new length.
  longInfo[39] = 0x77;
  sidecar.setEntry(AppleDoubleFile::kFinderInfoEntry, longInfo);
  sidecar.setEntry(4, {1, 2});
  std::vector<std::uint8_t> info(32, 0);
  info[0] = 'X';
  sidecar.setFinderInfo(info);
  std::optional<AppleDoubleFile> back = AppleDoubleFile::parse(sidecar.serialize());
  ASSERT_TRUE(back);
  const std::vector<std::uint8_t>* stored = back->entry(AppleDoubleFile::kFinderInfoEntry);
  ASSERT_EQ(stored->size(), 40u);
  EXPECT_EQ((*stored)[0], 'X');
  EXPECT_EQ((*stored)[39], 0x77);
  EXPECT_EQ(*back->entry(4), (std::vector<std::uint8_t>{1, 2}));
}

TEST(AppleDoubleFile, OnlyZeroFinderInfoCountsAsEmpty) {
  AppleDoubleFile sidecar;
  EXPECT_TRUE(sidecar.isEmpty());
  sidecar.setFinderInfo(std::vector<std::uint8_t>(32, 0));
  EXPECT_TRUE(sidecar.isEmpty());
  // An entry that is present counts even with no data in it, unlike Finder info made up of zeros.
  sidecar.setEntry(AppleDoubleFile::kResourceForkEntry, {});
  EXPECT_FALSE(sidecar.isEmpty());
}

TEST(AppleDoubleFile, MalformedSidecarsAreRefused) {
  struct Case {
    const char* what;
    std::function<void(std::vector<std::uint8_t>&)> corrupt;
  };
  // The offset 0xFFFFFFF0 is there for arithmetic: adding a length of 16 or more wraps round in 32
  // bits and could look like a small, valid end. The duplicate case gives the second descriptor id
  // 9, which the Finder info already has.
  const Case cases[] = {
      {"wrong magic", [](auto& b) { b[3] = 0x00; }},
      {"AppleSingle version 1", [](auto& b) { PutU32(b, 4, 0x00010000); }},
      {"entry past the end", [](auto& b) { PutU32(b, kFirstDescriptor + 8, 0x1000); }},
      {"offset past the end", [](auto& b) { PutU32(b, kFirstDescriptor + 4, 0xFFFFFFF0); }},
      {"entry inside the header", [](auto& b) { PutU32(b, kFirstDescriptor + 4, 4); }},
      {"huge entry count", [](auto& b) { b[24] = 0xFF; b[25] = 0xFF; }},
      {"entry id zero", [](auto& b) { PutU32(b, kFirstDescriptor, 0); }},
      {"duplicate entry id", [](auto& b) { PutU32(b, kFirstDescriptor + 12, 9); }},
  };
  const std::vector<std::uint8_t> fixture = FilesFixture("sidecar.ad");
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bytes = fixture;
    c.corrupt(bytes);
    EXPECT_FALSE(AppleDoubleFile::parse(bytes).has_value()) << c.what;
  }
  // 26 bytes of header and three 12-byte descriptors make 62, so each of these cuts falls inside
  // the header or the descriptor table.
  for (std::size_t length = 0; length < 26 + 36; ++length) {
    const std::vector<std::uint8_t> cut(fixture.begin(), fixture.begin() + static_cast<std::ptrdiff_t>(length));
    EXPECT_FALSE(AppleDoubleFile::parse(cut).has_value()) << "length " << length;
  }
}
