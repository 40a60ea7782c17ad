#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Source/Vost/Archive/VostMemArchiveHandler.h"
#include "Source/Vost/TVostDoc.h"

// A document saved to bytes in memory and read back from them, as the document file holds
// it, with the archive's failure reason in the test's failure message.
inline std::vector<uint8_t> SaveDocumentToBytes(const TVostDoc& doc) {
  std::vector<uint8_t> block(1 << 20);
  VostMemArchiveHandler handler(block.data(), block.size(), true);
  EXPECT_EQ(handler.WriteArchiveWithCPPHead(nullptr, &doc), kVostArchiveWriteOK) << handler.GetFailureReason();
  block.resize(handler.GetSizeWritten());
  return block;
}

// Reads a document saved by SaveDocumentToBytes; its media files are looked for in `folder`.
inline std::unique_ptr<TVostDoc> ReadDocumentFromBytes(std::vector<uint8_t> bytes, const std::string& folder) {
  bytes.push_back(0);
  VostMemArchiveHandler handler(bytes.data(), bytes.size(), false);
  handler.SetFolderPath(folder);
  std::unique_ptr<TVostDoc> doc = handler.ReadArchiveWithCPPHeadOf<TVostDoc>(nullptr);
  EXPECT_NE(doc, nullptr) << handler.GetFailureReason();
  return doc;
}
