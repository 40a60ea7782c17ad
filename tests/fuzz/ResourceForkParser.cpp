// Resource forks come from sidecars in packages made elsewhere: any bytes must parse or be
// refused cleanly, and what parses must write back into bytes that parse the same.
#include "Platform/Files/ResourceFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::optional<ResourceFile> file = ResourceFile::parse({data, size});
  if (!file) return 0;
  const std::optional<std::vector<std::uint8_t>> written = file->serialize();
  if (!written) return 0;
  std::optional<ResourceFile> again = ResourceFile::parse(*written);
  if (!again || again->entries().size() != file->entries().size() || again->serialize() != written) std::abort();
  return 0;
}
