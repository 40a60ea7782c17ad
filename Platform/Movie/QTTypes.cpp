/*
 * Renders codes as printable text and rescales times with rounding in 128-bit arithmetic.
 */
#include "Platform/Movie/QTTypes.h"

std::string QTFourCCText(QTFourCC code)
{
  std::string text(4, ' ');
  for (int i = 0; i < 4; ++i) {
    const char c = char((code >> (24 - 8 * i)) & 0xFF);
    text[size_t(i)] = (c >= 32 && c < 127) ? c : '?';
  }
  return text;
}

int64_t QTRescale(int64_t value, int64_t toScale, int64_t fromScale)
{
  __int128 n = __int128(value) * toScale;
  __int128 d = fromScale;
  if (d < 0) {
    n = -n;
    d = -d;
  }
  const __int128 half = d / 2;
  // For 5 · 1 / -2, n is -5 and d is 2, giving -((5 + 1) / 2) = -3.
  const __int128 q = n >= 0 ? (n + half) / d : -((-n + half) / d);
  return int64_t(q);
}
