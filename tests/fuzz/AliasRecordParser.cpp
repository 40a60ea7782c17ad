// Alias records are read from alias files in packages made elsewhere: any bytes must parse
// or be refused cleanly, and a parsed record must write back byte for byte.
#include "Platform/Files/AliasRecord.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::optional<AliasRecord> record = AliasRecord::parse({data, size});
  if (!record) return 0;
  const std::optional<std::vector<std::uint8_t>> written = record->serialize();
  if (!written || *written != std::vector<std::uint8_t>(data, data + size)) std::abort();
  return 0;
}
