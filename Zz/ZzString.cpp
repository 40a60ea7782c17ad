/*
 * Converts between UTF-8 and UTF-16 and keeps a string's two forms in step. Incoming bytes go
 * through DecodeUTF8, which escapes what DecodeSequence rejects, and EncodeUTF8 turns the units
 * back into bytes. fText is the master and fUTF8 is derived from it, so code that changes the text
 * must renew the copy before it returns. Free functions measure UTF-8 in UTF-16 units, fill
 * 64-byte fields and write random UUIDs.
 */
#include "Zz/ZzString.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <utility>

namespace {

// Bytes 0x80 to 0xFF map to U+DC80 to U+DCFF. These are lone low surrogates, which DecodeSequence
// refuses to produce, so an escape cannot be mistaken for decoded text.
constexpr char16_t kEscapeBase = 0xDC80;

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Decodes one well-formed UTF-8 sequence at text[i]; returns its length, or 0 when the
// bytes there are not a valid sequence.
size_t DecodeSequence(const unsigned char* text, size_t length, size_t i, char32_t* out) {
  const unsigned char lead = text[i];
  size_t size = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  if (lead < 0x80) {
    *out = lead;
    return 1;
  }
  if ((lead & 0xE0) == 0xC0) {
    size = 2;
    value = lead & 0x1F;
    // The smallest value that needs this length. The bytes C0 AF decode to 0x2F, which is below
    // 0x80, and are refused as overlong.
    minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    size = 3;
    value = lead & 0x0F;
    minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    size = 4;
    value = lead & 0x07;
    minimum = 0x10000;
  } else {
    return 0;
  }
  // Checked before the continuation bytes are read, so a sequence cut off at the end of the text
  // is not read past it.
  if (i + size > length)
    return 0;
  for (size_t k = 1; k < size; ++k) {
    if (!IsContinuation(text[i + k]))
      return 0;
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    value = (value << 6) | (text[i + k] & 0x3F);
  }
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
    return 0;
  *out = value;
  return size;
}

void AppendUTF16(std::u16string& out, char32_t value) {
  if (value < 0x10000) {
    out.push_back(static_cast<char16_t>(value));
    return;
  }
  // U+1F600 leaves 0xF600 here; its upper ten bits, 0x3D, give D83D and its lower ten, 0x200, give
  // DE00.
  value -= 0x10000;
  out.push_back(static_cast<char16_t>(0xD800 + (value >> 10)));
  out.push_back(static_cast<char16_t>(0xDC00 + (value & 0x3FF)));
}

std::u16string DecodeUTF8(const char* utf8) {
  std::u16string out;
  if (utf8 == nullptr)
    return out;
  const auto* text = reinterpret_cast<const unsigned char*>(utf8);
  const size_t length = std::char_traits<char>::length(utf8);
  // Enough for the whole text, since no sequence yields more units than it has bytes.
  out.reserve(length);
  size_t i = 0;
  while (i < length) {
    char32_t value = 0;
    const size_t size = DecodeSequence(text, length, i, &value);
    if (size == 0) {
      // Only bytes from 0x80 up get here, because ASCII decodes by itself, so the subtraction
      // cannot go negative: 0xFF becomes U+DCFF. Stepping one byte lets decoding resume at the
      // next valid sequence.
      out.push_back(static_cast<char16_t>(kEscapeBase + (text[i] - 0x80)));
      ++i;
      continue;
    }
    AppendUTF16(out, value);
    i += size;
  }
  return out;
}

void AppendUTF8(std::string& out, char32_t value) {
  if (value < 0x80) {
    out.push_back(static_cast<char>(value));
  } else if (value < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (value >> 6)));
    out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
  } else if (value < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (value >> 12)));
    out.push_back(static_cast<char>(0x80 | ((value >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (value >> 18)));
    out.push_back(static_cast<char>(0x80 | ((value >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((value >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
  }
}

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

std::string EncodeUTF8(const std::u16string& text) {
  std::string out;
  out.reserve(text.size() * 3);
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    // Pairs are tested before escapes because the low half of a real pair may lie in the escape
    // range, as in D83D DC80.
    if (IsHighSurrogate(unit) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      const char32_t value = 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      AppendUTF8(out, value);
      ++i;
    } else if (unit >= kEscapeBase && unit <= kEscapeBase + 0x7F) {
      out.push_back(static_cast<char>(0x80 + (unit - kEscapeBase)));
    } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
      // A lone surrogate outside the escape range has no UTF-8 form, so the copy holds U+FFFD
      // while fText keeps the unit.
      AppendUTF8(out, 0xFFFD);
    } else {
      AppendUTF8(out, unit);
    }
  }
  return out;
}

} // namespace

ZzString::ZzString() = default;

// fText is declared before fUTF8 and so is initialized first; the encoding here reads the finished
// text. Swapping the two members would break this.
ZzString::ZzString(const char* utf8) : fText(DecodeUTF8(utf8)), fUTF8(EncodeUTF8(fText)) {}

ZzString::ZzString(std::u16string text) : fText(std::move(text)), fUTF8(EncodeUTF8(fText)) {}

ZzString::ZzString(const ZzString& other) = default;

ZzString::ZzString(ZzString&& other) noexcept
    : fText(std::move(other.fText)), fUTF8(std::move(other.fUTF8)) {
  // A moved-from standard string has an unspecified value, so both are emptied to leave the source
  // a consistent empty string.
  other.fText.clear();
  other.fUTF8.clear();
}

ZzString::~ZzString() = default;

ZzString& ZzString::operator=(const ZzString& other) {
  if (this == &other)
    return *this;
  fText = other.fText;
  fUTF8 = other.fUTF8;
  return *this;
}

ZzString& ZzString::operator=(ZzString&& other) noexcept {
  if (this == &other)
    return *this;
  fText = std::move(other.fText);
  fUTF8 = std::move(other.fUTF8);
  other.fText.clear();
  other.fUTF8.clear();
  return *this;
}

void ZzString::invalidateCachedUTF8String() { fUTF8 = EncodeUTF8(fText); }

// Decodes the argument by the constructor's rules, so invalid bytes compare by their escapes and
// null equals the empty string.
bool ZzString::isEqual(const char* utf8) const { return fText == DecodeUTF8(utf8); }

ZzString& ZzString::operator+=(const ZzString& other) {
  // Two halves of a surrogate pair can meet at the seam; only then does the UTF-8 of the
  // whole differ from the two UTF-8 texts joined.
  const bool seamIsPair = !fText.empty() && !other.fText.empty() && IsHighSurrogate(fText.back())
                          && IsLowSurrogate(other.fText.front());
  // Encoded before the text grows: other may be this very string.
  const std::string appended = seamIsPair ? std::string() : EncodeUTF8(other.fText);
  // Without a pair at the seam the old copy stays valid and only the new part is added. With one,
  // the copy ends in the U+FFFD written for the lone high half, so the whole text is encoded
  // again.
  fText += other.fText;
  if (seamIsPair)
    fUTF8 = EncodeUTF8(fText);
  else
    fUTF8 += appended;
  return *this;
}

ZzString ZzString::CreateFromFSRepresentation(const char* path) { return ZzString(path); }

ZzString operator+(const ZzString& a, const ZzString& b) {
  ZzString result(a);
  result += b;
  return result;
}

std::optional<int64_t> ZzUTF16Length(std::string_view utf8) {
  const auto* text = reinterpret_cast<const unsigned char*>(utf8.data());
  int64_t units = 0;
  size_t i = 0;
  while (i < utf8.size()) {
    char32_t value = 0;
    const size_t size = DecodeSequence(text, utf8.size(), i, &value);
    if (size == 0)
      return std::nullopt;
    // Values from U+10000 up take a surrogate pair. Unlike the constructor, this function escapes
    // nothing: one invalid byte ends the count with nullopt.
    units += value >= 0x10000 ? 2 : 1;
    i += size;
  }
  return units;
}

void ZzCopyStr64(char* dst, const char* src) {
  constexpr size_t kMaxCharacters = 63;
  // Reads at most 63 bytes of src, so a longer source need not be terminated within them; null
  // gives an empty field.
  const size_t length = src == nullptr ? 0 : strnlen(src, kMaxCharacters);
  if (length > 0)
    std::memcpy(dst, src, length);
  dst[length] = '\0';
}

void ZzFill37StringWithGUID(char* dst, int size) {
  if (dst == nullptr || size < 37)
    return;
  // One generator per thread, seeded on the thread's first call, so no lock is needed.
  static thread_local std::mt19937_64 generator{std::random_device{}()};
  uint8_t bytes[16];
  for (int i = 0; i < 16; i += 8) {
    const uint64_t value = generator();
    std::memcpy(bytes + i, &value, 8);
  }
  // Version 4 (random), variant 1.
  bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);
  // Keeps the low six bits and sets the top two to 10, so 0xFF becomes 0xBF.
  bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);
  std::snprintf(dst, 37,
                "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7],
                bytes[8], bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14],
                bytes[15]);
}
