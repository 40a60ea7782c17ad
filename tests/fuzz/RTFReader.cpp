// Imported text files and the RTF that text clips keep come from outside: on any bytes the
// RTF reader answers styled text whose runs cover the text exactly (so that it can be
// stored), and plain text decodes into valid UTF-8. What the reader answers, the RTF writer
// writes so that it reads back the same (font names that a font table cannot hold aside).

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Source/Vost/TVostTextFileHandler.h"
#include "Source/Vost/VostRTFReader.h"
#include "Source/Vost/VostRTFWriter.h"
#include "Zz/ZzString.h"

namespace {

void Require(bool holds) {
  if (!holds)
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const VostStyledText styled = VostReadRTF(bytes);
  Require(VostEncodeStyledText(styled).has_value());
  Require(VostLooksLikeRTF(bytes) || styled.text.empty());
  bool namesFit = true;
  for (const VostTextRun& run : styled.runs) namesFit = namesFit && run.fontName.size() <= kVostRTFLongestFontName;
  if (namesFit) Require(VostReadRTF(VostWriteRTF(styled)) == styled);
  Require(ZzUTF16Length(TVostTextFileHandler::DecodePlainText(bytes)).has_value());
  return 0;
}
