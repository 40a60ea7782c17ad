#include "Source/Vost/VostRTFWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

#include "Source/Vost/VostRTFReader.h"

namespace {

constexpr char32_t kUnreadableCharacter = 0xFFFD;
// The sizes the reader keeps, in half points.
constexpr long kSmallestReadHalfPoints = 1;
constexpr long kLargestReadHalfPoints = 3276;
constexpr long kDefaultReadHalfPoints = 24;

// The character at `at` of UTF-8 text, moving `at` past it; a byte that does not start a
// well-formed sequence (overlong, surrogate, past U+10FFFF, cut short) is U+FFFD on its own.
char32_t NextCharacter(std::string_view text, std::size_t& at) {
  const auto lead = static_cast<unsigned char>(text[at++]);
  if (lead < 0x80) return lead;
  std::size_t length = 0;
  char32_t c = 0;
  char32_t smallest = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, c = lead & 0x1F, smallest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, c = lead & 0x0F, smallest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, c = lead & 0x07, smallest = 0x10000;
  } else {
    return kUnreadableCharacter;
  }
  if (text.size() - (at - 1) < length) return kUnreadableCharacter;
  for (std::size_t i = 0; i < length - 1; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) return kUnreadableCharacter;
    c = (c << 6) | (next & 0x3F);
  }
  if (c < smallest || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return kUnreadableCharacter;
  at += length - 1;
  return c;
}

// \uN? for one UTF-16 unit: N is a signed 16-bit number, so units from 0x8000 are negative.
void AppendUnit(std::string& out, char32_t unit) {
  const long value = unit >= 0x8000 ? static_cast<long>(unit) - 0x10000 : static_cast<long>(unit);
  out += "\\u";
  out += std::to_string(value);
  out += '?';
}

void AppendUnicode(std::string& out, char32_t c) {
  if (c < 0x10000) return AppendUnit(out, c);
  c -= 0x10000;
  AppendUnit(out, 0xD800 + (c >> 10));
  AppendUnit(out, 0xDC00 + (c & 0x3FF));
}

// A character of the text or of a font name; `separator` is escaped too (";" ends a name in
// the font table).
void AppendCharacter(std::string& out, char32_t c, char separator = 0) {
  if (c == '\\' || c == '{' || c == '}') {
    out += '\\';
    out += static_cast<char>(c);
  } else if (separator != 0 && c == static_cast<char32_t>(separator)) {
    AppendUnit(out, c);
  } else if (c >= 0x20 && c < 0x7F) {
    out += static_cast<char>(c);
  } else {
    AppendUnicode(out, c);
  }
}

// The name the reader keeps for a font: its characters from U+0020 on, without spaces at
// either end; the default font's when nothing is left.
std::string StorableFontName(std::string_view name) {
  std::string kept;
  for (std::size_t at = 0; at < name.size();) {
    const char32_t c = NextCharacter(name, at);
    if (c >= 0x20) VostAppendUTF8(kept, c);
  }
  const std::size_t begin = kept.find_first_not_of(' ');
  if (begin == std::string::npos) return kVostRTFDefaultFontName;
  return kept.substr(begin, kept.find_last_not_of(' ') - begin + 1);
}

long HalfPoints(float size) {
  if (!std::isfinite(size)) return kDefaultReadHalfPoints;
  return std::clamp(std::lround(std::clamp(size, 0.0f, 2000.0f) * 2.0f), kSmallestReadHalfPoints, kLargestReadHalfPoints);
}

struct RGB {
  long red = 0;
  long green = 0;
  long blue = 0;
  bool operator==(const RGB&) const = default;
};

long Component(float value) {
  if (!std::isfinite(value)) return 0;
  return std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f);
}

RGB RGBOf(const VostRGBAColor& color) {
  return {Component(color.red), Component(color.green), Component(color.blue)};
}

const char* AlignmentWord(VostTextAlignment alignment) {
  switch (alignment) {
    case VostTextAlignment::kRight:
      return "\\qr";
    case VostTextAlignment::kCenter:
      return "\\qc";
    case VostTextAlignment::kJustified:
      return "\\qj";
    default:
      return "\\ql";
  }
}

// A run as the document numbers it.
struct Format {
  long font = 0;
  long halfPoints = kDefaultReadHalfPoints;
  long color = 0;
  bool bold = false;
  bool italic = false;
  const char* alignment = "\\ql";
};

class RTFWriter {
public:
  explicit RTFWriter(const VostStyledText& styled) : fStyled(styled) {
    bool anyRun = false;
    for (const VostTextRun& run : styled.runs) {
      anyRun = anyRun || run.length > 0;
      fFormats.push_back(run.length > 0 ? FormatOf(run) : Format{});
    }
    // Text without a run of its own has the reader's style of text that names none.
    if (!anyRun) fDefault = FormatOf(VostTextRun{});
  }

  std::string Write() {
    std::string body;
    const std::string_view text = fStyled.text;
    int64_t unit = 0;    // UTF-16 index of the next character
    int64_t runEnd = 0;  // where the current run ends
    std::size_t next = 0;  // the run after the current one
    const Format* current = &fDefault;
    const Format* written = nullptr;
    for (std::size_t at = 0; at < text.size();) {
      const char32_t c = NextCharacter(text, at);
      // Runs of no length style nothing; text past the last run keeps its style.
      while (unit >= runEnd) {
        while (next < fFormats.size() && fStyled.runs[next].length <= 0) ++next;
        if (next == fFormats.size()) break;
        runEnd += fStyled.runs[next].length;
        current = &fFormats[next++];
      }
      unit += c >= 0x10000 ? 2 : 1;
      if (c == 0) continue;
      const Format& format = *current;
      if (written != &format) {
        WriteFormat(body, written, format);
        written = &format;
      }
      if (c == '\n') {
        body += "\\par\n";
      } else if (c == '\t') {
        body += "\\tab ";
      } else {
        AppendCharacter(body, c);
      }
    }

    std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl";
    for (std::size_t i = 0; i < fFonts.size(); ++i) {
      out += "{\\f" + std::to_string(i) + "\\fnil\\fcharset0 ";
      for (std::size_t at = 0; at < fFonts[i].size();) AppendCharacter(out, NextCharacter(fFonts[i], at), ';');
      out += ";}";
    }
    out += "}\n{\\colortbl;";
    for (const RGB& color : fColors)
      out += "\\red" + std::to_string(color.red) + "\\green" + std::to_string(color.green) + "\\blue" +
             std::to_string(color.blue) + ';';
    out += "}\n\\pard";
    out += body;
    out += "}\n";
    return out;
  }

private:
  Format FormatOf(const VostTextRun& run) {
    Format format;
    const std::string name = StorableFontName(run.fontName);
    // A bold or italic face is written as its family with \b and \i, as other readers
    // expect, when the reader makes the same name of them; any other name ("Menlo-Regular",
    // "Helvetica-Oblique") is written as it stands.
    const VostFontFace face = VostFontFaceFromName(name);
    if ((face.bold || face.italic) && StorableFontName(face.family) == face.family &&
        VostFontNameWithFace(face.family, face.bold, face.italic) == name) {
      format.bold = face.bold;
      format.italic = face.italic;
      format.font = IndexOf(fFonts, face.family);
    } else {
      format.font = IndexOf(fFonts, name);
    }
    format.halfPoints = HalfPoints(run.fontSize);
    format.color = IndexOf(fColors, RGBOf(run.color)) + 1;
    format.alignment = AlignmentWord(run.alignment);
    return format;
  }

  template <typename T>
  static long IndexOf(std::vector<T>& table, const T& value) {
    const auto found = std::find(table.begin(), table.end(), value);
    if (found != table.end()) return static_cast<long>(found - table.begin());
    table.push_back(value);
    return static_cast<long>(table.size() - 1);
  }

  // The words that change the formatting written last into `format`, and the space that
  // ends the last word (only after a word: a space of its own would be text).
  static void WriteFormat(std::string& out, const Format* last, const Format& format) {
    const std::size_t before = out.size();
    if (last == nullptr || last->alignment != format.alignment) out += format.alignment;
    if (last == nullptr || last->font != format.font) out += "\\f" + std::to_string(format.font);
    if (last == nullptr || last->halfPoints != format.halfPoints) out += "\\fs" + std::to_string(format.halfPoints);
    if (last == nullptr || last->color != format.color) out += "\\cf" + std::to_string(format.color);
    if (last == nullptr ? format.bold : last->bold != format.bold) out += format.bold ? "\\b" : "\\b0";
    if (last == nullptr ? format.italic : last->italic != format.italic) out += format.italic ? "\\i" : "\\i0";
    if (out.size() > before) out += ' ';
  }

  const VostStyledText& fStyled;
  std::vector<Format> fFormats;
  Format fDefault;
  std::vector<std::string> fFonts;
  std::vector<RGB> fColors;
};

}  // namespace

std::string VostWriteRTF(const VostStyledText& styled) { return RTFWriter(styled).Write(); }
