// AppleDouble sidecars come with packages made elsewhere: any bytes must parse or be
// refused cleanly, and a parsed sidecar must write back into bytes that parse the same.
#include "Platform/Files/AppleDoubleFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::optional<AppleDoubleFile> sidecar = AppleDoubleFile::parse({data, size});
  if (!sidecar) return 0;
  sidecar->finderInfo();
  const std::vector<std::uint8_t> written = sidecar->serialize();
  std::optional<AppleDoubleFile> again = AppleDoubleFile::parse(written);
  if (!again || again->entries().size() != sidecar->entries().size() || again->serialize() != written) std::abort();
  return 0;
}
