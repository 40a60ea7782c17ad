#pragma once
// The bodies of colours and styled text in archives: the typed-stream layout of the
// platform's non-keyed archiver, written by our own small coder for these two values only.
// The reader accepts exactly what the writer produces and refuses anything else.
//
// Layout: 0x04, 0x0B "streamtyped", the system version 1000 (0x81 E8 03), then one object:
//   type "@", 0x84 new object, its class chain (0x84, class name, version; then the
//   superclass the same way; 0x85 ends the chain), typed values (a type string then its
//   values), 0x86 end of object.
// Integers: -110..127 in one byte, else 0x81 + 16-bit or 0x82 + 32-bit little-endian;
// floats: 0x83 + 32-bit little-endian; strings and type strings: 0x84, length, bytes.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct VostRGBAColor {
  float red = 0.0f;
  float green = 0.0f;
  float blue = 0.0f;
  float alpha = 1.0f;
  bool operator==(const VostRGBAColor&) const = default;
};

enum class VostTextAlignment : int8_t { kLeft = 0, kRight = 1, kCenter = 2, kJustified = 3,
                                        kNatural = 4 };

// A stretch of styled text; the length counts UTF-16 units, as the text's indexes do.
struct VostTextRun {
  int32_t length = 0;
  std::string fontName;
  float fontSize = 12.0f;
  VostRGBAColor color;
  VostTextAlignment alignment = VostTextAlignment::kLeft;
  bool operator==(const VostTextRun&) const = default;
};

struct VostStyledText {
  std::string text;  // UTF-8
  std::vector<VostTextRun> runs;
  bool operator==(const VostStyledText&) const = default;
};

// The number of UTF-16 units of UTF-8 text; nullopt when the text is not valid UTF-8.
std::optional<int64_t> VostUTF16Length(const std::string& utf8);

std::vector<uint8_t> VostEncodeColor(const VostRGBAColor& color);
std::optional<VostRGBAColor> VostDecodeColor(const std::vector<uint8_t>& bytes);
// Runs must cover the text exactly; styled text that does not is refused on both sides.
std::optional<std::vector<uint8_t>> VostEncodeStyledText(const VostStyledText& text);
std::optional<VostStyledText> VostDecodeStyledText(const std::vector<uint8_t>& bytes);
