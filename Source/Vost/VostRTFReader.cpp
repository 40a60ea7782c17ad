/*
 * Reads RTF in one pass into UTF-8 text and a list of formatting runs. The main loop splits the
 * input into braces, control words and plain bytes; braces push and pop a copied group state,
 * control words change the innermost state or the font and colour tables, and characters pass
 * through Emit, which sends them to the text, to a font name or nowhere, by the group's
 * destination. Runs look fonts and colours up as the text arrives, so the tables have to come
 * before the text that uses them. Malformed input is read as far as it goes, without an error.
 */
#include "Source/Vost/VostRTFReader.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <vector>

#include "Platform/Files/MacRomanText.h"

namespace {

constexpr int kMacRomanCodePage = 10000;
constexpr int kLatin1CodePage = 28591;
constexpr int kWindowsLatin1CodePage = 1252;

constexpr int kDefaultHalfPoints = 24;
// In half points, like the default above: RunFor halves both, giving at most 1638 points and 12 by
// default.
constexpr int kLargestHalfPoints = 3276;
// Letters past this are consumed but not stored, so a long run of letters cannot grow the name.
constexpr std::size_t kLongestControlWord = 32;
// Groups nested deeper than this share the innermost group's state, so that no input can
// make the reader hold a state per byte.
constexpr std::size_t kDeepestGroup = 10000;
constexpr char32_t kReplacementCharacter = 0xFFFD;

// Windows-1252 from 0x80 to 0x9F; the five bytes it leaves free keep their C1 codes.
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

// The value picks the length: U+20AC is below 0x10000 and gives the three bytes E2 82 AC.
// Surrogates are not caught here; the reader joins or replaces them before it calls this.
void VostAppendUTF8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

namespace {

// The character of the first UTF-8 sequence of well-formed text.
char32_t FirstCharacter(const std::string& utf8) {
  if (utf8.empty()) return kReplacementCharacter;
  const auto lead = static_cast<unsigned char>(utf8[0]);
  const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  if (utf8.size() < length) return kReplacementCharacter;
  // The shift leaves just the lead byte's payload bits: 0x1F for two bytes, 0x0F for three, 0x07
  // for four.
  char32_t c = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) c = (c << 6) | (static_cast<unsigned char>(utf8[i]) & 0x3F);
  return c;
}

// Bytes below 0x80 read the same under every page number. A page that is neither Mac Roman nor
// Latin-1 is read as Windows-1252, whatever its number: 0x80 gives U+20AC and 0xE9 gives U+00E9.
char32_t CodePageCharacter(unsigned char byte, int codePage) {
  if (byte < 0x80 || codePage == kLatin1CodePage) return byte;
  if (codePage == kMacRomanCodePage) return FirstCharacter(UTF8FromMacRoman(std::string(1, static_cast<char>(byte))));
  if (byte < 0xA0) return kWindows1252High[byte - 0x80];
  return byte;
}

bool IsLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

int HexValue(unsigned char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string Trimmed(const std::string& text) {
  const std::size_t begin = text.find_first_not_of(' ');
  if (begin == std::string::npos) return {};
  return text.substr(begin, text.find_last_not_of(' ') - begin + 1);
}

// Destinations whose text is not part of the document: pictures, headers and footers,
// notes, document information and the writers' private tables.
bool IsSkippedDestination(std::string_view word) {
  static constexpr std::string_view kSkipped[] = {
      "aftncn",    "aftnsep",    "aftnsepc",  "annotation", "atnauthor", "atnid",       "author",
      "bkmkend",   "bkmkstart",  "buptim",    "comment",    "company",   "creatim",     "datastore",
      "docvar",    "doccomm",    "falt",      "filetbl",    "fldinst",   "footer",      "footerf",
      "footerl",   "footerr",    "footnote",  "ftncn",      "ftnsep",    "ftnsepc",     "generator",
      "header",    "headerf",    "headerl",   "headerr",    "info",      "keywords",    "latentstyles",
      "listoverridetable", "listtable", "nonshppict", "objclass", "objdata", "objname", "operator",
      "panose",    "pict",       "pn",        "pntxta",     "pntxtb",    "printim",     "private",
      "revtbl",    "revtim",     "rsidtbl",   "shp",        "shpinst",   "stylesheet",  "subject",
      "tc",        "template",   "themedata", "title",      "txe",       "userprops",   "xe",
      "xmlnstbl",  "colorschememapping"};
  // Names must match exactly, case included. A destination that is not listed is still skipped
  // when the \* symbol comes before it.
  return std::find(std::begin(kSkipped), std::end(kSkipped), word) != std::end(kSkipped);
}

enum class Destination : uint8_t { kText, kFontTable, kColorTable, kSkipped };

// What a group sets and its inner groups inherit.
struct GroupState {
  Destination destination = Destination::kText;
  int font = -1;  // -1: the document's default font
  int halfPoints = kDefaultHalfPoints;
  int color = 0;
  bool bold = false;
  bool italic = false;
  VostTextAlignment alignment = VostTextAlignment::kLeft;
  int unicodeSkip = 1;
};

// The character formatting of a run, as the document numbers it.
struct RunKey {
  // Already resolved: AddToRun puts the document's default font here in place of -1.
  int font = 0;
  int halfPoints = 0;
  int color = 0;
  bool bold = false;
  bool italic = false;
  VostTextAlignment alignment = VostTextAlignment::kLeft;
  bool operator==(const RunKey&) const = default;
};

// One colour table entry. It stays automatic until a red, green or blue word is met, and text in
// an automatic colour keeps the run's default colour.
struct ColorEntry {
  VostRGBAColor color;
  bool automatic = true;
};

// One parsed escape. With an empty name and a zero symbol, which is what a backslash at the very
// end of the input gives, it has no effect.
struct ControlWord {
  std::string name;  // empty for a control symbol
  unsigned char symbol = 0;
  int32_t parameter = 0;
  bool hasParameter = false;
};

// Good for one Read, which moves the result out. It holds only a view of the input, so the
// caller's bytes must outlive it.
class RTFReader {
public:
  explicit RTFReader(std::string_view rtf) : fIn(rtf) {}

  VostStyledText Read(std::size_t start) {
    fAt = start;
    while (fAt < fIn.size()) {
      const auto c = static_cast<unsigned char>(fIn[fAt++]);
      if (c == '{') {
        OpenGroup();
      } else if (c == '}') {
        CloseGroup();
        // The outermost group has closed; whatever follows it is ignored.
        if (fGroups.empty()) break;
      } else if (c == '\\') {
        Control(ReadControl());
      } else if (c != '\r' && c != '\n') {
        Character(c);
      }
    }
    FinishFontName();
    // When the input is cut off after a high surrogate its group is still open, so the text ends
    // in U+FFFD rather than losing the character silently.
    DropHighSurrogate();
    return std::move(fOut);
  }

private:
  // Needs an open group: callers test fGroups first, since back() on an empty vector is undefined.
  GroupState& State() { return fGroups.back(); }

  void OpenGroup() {
    fSkip = 0;
    if (fGroups.size() >= kDeepestGroup) {
      // Only counted, so that closing braces still pair up: 10003 nested groups give 10000 states
      // and a count of 3, and the first three closing braces undo the count.
      ++fOverflow;
      return;
    }
    // The copy is what limits a change to its group: in {\b a{\i b}c} the c is bold but no longer
    // italic.
    fGroups.push_back(fGroups.empty() ? GroupState{} : fGroups.back());
  }

  void CloseGroup() {
    fSkip = 0;
    if (fOverflow > 0) {
      --fOverflow;
      return;
    }
    if (fGroups.empty()) return;
    // Must run before the pop. It stores a last font name that has no semicolon behind it.
    if (State().destination == Destination::kFontTable) FinishFontName();
    fGroups.pop_back();
  }

  // ---- tokens ----

  ControlWord ReadControl() {
    ControlWord word;
    if (fAt >= fIn.size()) return word;
    const auto first = static_cast<unsigned char>(fIn[fAt]);
    if (!IsLetter(first)) {
      ++fAt;
      word.symbol = first;
      if (first == '\'') ReadHexByte(word);
      return word;
    }
    while (fAt < fIn.size() && IsLetter(static_cast<unsigned char>(fIn[fAt]))) {
      if (word.name.size() < kLongestControlWord) word.name.push_back(fIn[fAt]);
      ++fAt;
    }
    ReadParameter(word);
    // One space after a control word belongs to the word; a second one is text.
    if (fAt < fIn.size() && fIn[fAt] == ' ') ++fAt;
    // Raw bytes follow, which may contain braces and backslashes, so they are jumped over here,
    // while reading the token. That way it also works in skipped groups, whose control words are
    // otherwise ignored. The jump stops at the end of the input.
    if (word.name == "bin" && word.hasParameter && word.parameter > 0)
      fAt += std::min<std::size_t>(static_cast<std::size_t>(word.parameter), fIn.size() - fAt);
    return word;
  }

  // Looks ahead with its own position and moves fAt only once a digit is found, so a hyphen
  // without digits after it stays in the input as text.
  void ReadParameter(ControlWord& word) {
    std::size_t at = fAt;
    const bool negative = at < fIn.size() && fIn[at] == '-';
    if (negative) ++at;
    if (at >= fIn.size() || !IsDigit(static_cast<unsigned char>(fIn[at]))) return;
    int64_t value = 0;
    while (at < fIn.size() && IsDigit(static_cast<unsigned char>(fIn[at]))) {
      // Growth stops once the value passes the 32-bit maximum, so at most one more digit is added
      // and 64 bits are plenty. The digits are still consumed, and the result is held to
      // 2147483647.
      if (value <= std::numeric_limits<int32_t>::max()) value = value * 10 + (fIn[at] - '0');
      ++at;
    }
    value = std::min<int64_t>(value, std::numeric_limits<int32_t>::max());
    word.parameter = static_cast<int32_t>(negative ? -value : value);
    word.hasParameter = true;
    fAt = at;
  }

  // \'hh: the byte is the parameter; a malformed escape has none.
  void ReadHexByte(ControlWord& word) {
    if (fIn.size() - fAt < 2) {
      fAt = fIn.size();
      return;
    }
    const int high = HexValue(static_cast<unsigned char>(fIn[fAt]));
    const int low = HexValue(static_cast<unsigned char>(fIn[fAt + 1]));
    // The two characters stay in the input and are read as ordinary ones.
    if (high < 0 || low < 0) return;
    fAt += 2;
    // For \'e9 this is 14 * 16 + 9 = 233.
    word.parameter = high * 16 + low;
    word.hasParameter = true;
  }

  // ---- meaning ----

  // Plain bytes: the separators of the tables, and text.
  void Character(unsigned char c) {
    if (fSkip > 0) {
      --fSkip;
      return;
    }
    const Destination destination = fGroups.empty() ? Destination::kSkipped : State().destination;
    if (destination == Destination::kFontTable && c == ';') return FinishFontName();
    if (destination == Destination::kColorTable && c == ';') return FinishColor();
    // Other control bytes are dropped; a tab is kept as text.
    if (c < 0x20 && c != '\t') return;
    Emit(CodePageCharacter(c, fCodePage));
  }

  void Control(const ControlWord& word) {
    if (fSkip > 0) {
      --fSkip;
      return;
    }
    if (fGroups.empty()) return;
    if (word.name.empty()) return Symbol(word);
    GroupState& state = State();
    const std::string_view name = word.name;
    const int32_t n = word.parameter;
    // Nothing in a skipped group may change its destination back, so even a font table inside one
    // is ignored.
    if (state.destination == Destination::kSkipped) return;

    if (name == "fonttbl" || name == "colortbl") {
      // Only a text group can become a table; a table word inside another table changes nothing.
      if (state.destination == Destination::kText)
        state.destination = name == "fonttbl" ? Destination::kFontTable : Destination::kColorTable;
    } else if (IsSkippedDestination(name)) {
      state.destination = Destination::kSkipped;
    } else if (state.destination == Destination::kFontTable) {
      FontTableWord(name, word);
    } else if (state.destination == Destination::kColorTable) {
      ColorTableWord(name, n);
    } else if (name == "u" && word.hasParameter) {
      Unicode(n);
      fSkip = state.unicodeSkip;
    } else {
      TextWord(state, name, word);
    }
  }

  void Symbol(const ControlWord& word) {
    switch (word.symbol) {
      case '\\':
      case '{':
      case '}':
        return Emit(word.symbol);
      case '\'':
        if (word.hasParameter) Emit(CodePageCharacter(static_cast<unsigned char>(word.parameter), fCodePage));
        return;
      case '*':
        // Skips the rest of this group, whatever word follows. The outer group has its own state
        // and goes on as before.
        State().destination = Destination::kSkipped;
        return;
      case '~':
        return Emit(0x00A0);
      case '_':
        return Emit(0x2011);
      case '\r':
      case '\n':
        // A backslash before a line end is a paragraph break. With CR LF the CR is taken here and
        // the main loop drops the LF, so there is just one break.
        return Emit('\n');
      default:
        return;
    }
  }

  void FontTableWord(std::string_view name, const ControlWord& word) {
    if (name == "f" && word.hasParameter) {
      // A name still being collected belongs to the previous number, so it is stored before the
      // number changes.
      FinishFontName();
      fDefiningFont = word.parameter;
    } else if (name == "u" && word.hasParameter) {
      Unicode(word.parameter);
      fSkip = State().unicodeSkip;
    }
  }

  void ColorTableWord(std::string_view name, int32_t n) {
    // Out-of-range components are clamped first: 300 counts as 255 and gives 1.0, and -5 gives 0.
    const float component = static_cast<float>(std::clamp(n, 0, 255)) / 255.0f;
    if (name == "red") {
      fPendingColor.color.red = component;
    } else if (name == "green") {
      fPendingColor.color.green = component;
    } else if (name == "blue") {
      fPendingColor.color.blue = component;
    } else {
      return;
    }
    fPendingColor.automatic = false;
  }

  void TextWord(GroupState& state, std::string_view name, const ControlWord& word) {
    const int32_t n = word.parameter;
    // \b and \b1 switch on, \b0 switches off; italic follows the same rule.
    const bool on = !word.hasParameter || n != 0;
    if (name == "par" || name == "line" || name == "sect" || name == "page" || name == "row") {
      Emit('\n');
    } else if (name == "tab" || name == "cell") {
      Emit('\t');
    } else if (name == "b") {
      state.bold = on;
    } else if (name == "i") {
      state.italic = on;
    } else if (name == "f") {
      state.font = std::max(n, 0);
    } else if (name == "fs") {
      // A missing, zero or negative size falls back to 12 points.
      state.halfPoints = n > 0 ? std::min(n, kLargestHalfPoints) : kDefaultHalfPoints;
    } else if (name == "cf") {
      state.color = std::max(n, 0);
    } else if (name == "plain") {
      const GroupState plain;
      state.font = plain.font;
      state.halfPoints = plain.halfPoints;
      state.color = plain.color;
      state.bold = plain.bold;
      state.italic = plain.italic;
    } else if (name == "pard" || name == "ql") {
      state.alignment = VostTextAlignment::kLeft;
    } else if (name == "qc") {
      state.alignment = VostTextAlignment::kCenter;
    } else if (name == "qr") {
      state.alignment = VostTextAlignment::kRight;
    } else if (name == "qj") {
      state.alignment = VostTextAlignment::kJustified;
    } else if (name == "uc") {
      state.unicodeSkip = std::max(n, 0);
    } else if (name == "deff") {
      // Held for the whole document rather than the group, and applied when a run is made for text
      // that has set no font.
      fDefaultFont = std::max(n, 0);
    } else if (name == "ansi") {
      fCodePage = kWindowsLatin1CodePage;
    } else if (name == "mac") {
      fCodePage = kMacRomanCodePage;
    } else if (name == "ansicpg" && word.hasParameter) {
      fCodePage = n;
    } else if (const char32_t special = SpecialCharacter(name); special != 0) {
      Emit(special);
    }
    // Everything else, underlining included, has no place in a text clip's runs.
  }

  static char32_t SpecialCharacter(std::string_view name) {
    static constexpr std::pair<std::string_view, char32_t> kSpecials[] = {
        {"emdash", 0x2014},  {"endash", 0x2013},    {"bullet", 0x2022},    {"lquote", 0x2018},
        {"rquote", 0x2019},  {"ldblquote", 0x201C}, {"rdblquote", 0x201D}, {"emspace", 0x2003},
        {"enspace", 0x2002}, {"qmspace", 0x2005},   {"zwj", 0x200D},       {"zwnj", 0x200C},
        {"ltrmark", 0x200E}, {"rtlmark", 0x200F}};
    for (const auto& [word, character] : kSpecials)
      if (word == name) return character;
    // Zero is free to mean no match, since no listed word stands for it.
    return 0;
  }

  // ---- tables ----

  void FinishFontName() {
    const std::string name = Trimmed(fFontName);
    // A semicolon stores the name and the closing brace then comes here again with nothing
    // collected; the empty test keeps the stored name. A name met before any \f has no number and
    // is dropped.
    if (fDefiningFont >= 0 && !name.empty()) fFonts[fDefiningFont] = name;
    fFontName.clear();
  }

  void FinishColor() {
    // An entry's number is its place in the table. In {\colortbl;\red255\green0\blue0;} the first
    // semicolon adds automatic entry 0 and the second adds red as entry 1.
    fColors.push_back(fPendingColor);
    fPendingColor = ColorEntry{};
  }

  // ---- text ----

  // \uN: a UTF-16 unit, pairs of surrogates joined; one left alone reads as U+FFFD.
  void Unicode(int32_t n) {
    // Writers give units above 32767 as negative numbers; the cast wraps them back, so -10179
    // becomes 0xD83D.
    const auto unit = static_cast<char32_t>(static_cast<uint16_t>(n));
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      // A second high surrogate in a row leaves the first without a partner, so that one is
      // written as U+FFFD before being replaced.
      DropHighSurrogate();
      fHighSurrogate = unit;
      return;
    }
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
      if (fHighSurrogate == 0) return Emit(kReplacementCharacter);
      // 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 = U+1F600.
      const char32_t joined = 0x10000 + ((fHighSurrogate - 0xD800) << 10) + (unit - 0xDC00);
      // Cleared before Emit, which would otherwise take it for a lone surrogate and put U+FFFD in
      // front of the pair.
      fHighSurrogate = 0;
      return Emit(joined);
    }
    Emit(unit);
  }

  void DropHighSurrogate() {
    if (fHighSurrogate == 0) return;
    // Cleared first, or Emit and this method would call each other without end.
    fHighSurrogate = 0;
    Emit(kReplacementCharacter);
  }

  void Emit(char32_t c) {
    if (fHighSurrogate != 0) DropHighSurrogate();
    if (c == 0 || fGroups.empty()) return;
    const Destination destination = State().destination;
    if (destination == Destination::kFontTable) {
      if (c < 0x20) return;
      std::string bytes;
      VostAppendUTF8(bytes, c);
      // A character goes in whole or not at all, so the length limit never cuts a UTF-8 sequence
      // in two.
      if (fFontName.size() + bytes.size() <= kVostRTFLongestFontName) fFontName += bytes;
      return;
    }
    if (destination != Destination::kText) return;
    VostAppendUTF8(fOut.text, c);
    // Run lengths count UTF-16 units although the text is UTF-8: an accented e adds 1 and U+1F600
    // adds 2. Together the runs cover the whole text.
    AddToRun(c >= 0x10000 ? 2 : 1);
  }

  void AddToRun(int32_t units) {
    const GroupState& state = State();
    const RunKey key{state.font >= 0 ? state.font : fDefaultFont, state.halfPoints, state.color, state.bold,
                     state.italic, state.alignment};
    std::vector<VostTextRun>& runs = fOut.runs;
    // Subtracting on the right keeps the test itself from overflowing. Without room a new run is
    // started, even in the same format.
    const bool roomLeft = !runs.empty() && runs.back().length <= std::numeric_limits<int32_t>::max() - units;
    if (roomLeft && key == fRunKey) {
      runs.back().length += units;
      return;
    }
    fRunKey = key;
    VostTextRun run = RunFor(key);
    // Different keys can give the same look, such as an automatic colour and a number outside the
    // table, or bold asked of a font that is bold already. Such text joins the last run.
    if (roomLeft && runs.back().fontName == run.fontName && runs.back().fontSize == run.fontSize &&
        runs.back().color == run.color && runs.back().alignment == run.alignment) {
      runs.back().length += units;
      return;
    }
    run.length = units;
    runs.push_back(std::move(run));
  }

  VostTextRun RunFor(const RunKey& key) const {
    VostTextRun run;
    const auto font = fFonts.find(key.font);
    run.fontName = VostFontNameWithFace(font != fFonts.end() ? font->second : kVostRTFDefaultFontName, key.bold,
                                        key.italic);
    run.fontSize = static_cast<float>(key.halfPoints) / 2.0f;
    // A number outside the table or an automatic entry leaves the run's default colour.
    if (key.color >= 0 && static_cast<std::size_t>(key.color) < fColors.size() &&
        !fColors[static_cast<std::size_t>(key.color)].automatic)
      run.color = fColors[static_cast<std::size_t>(key.color)].color;
    run.alignment = key.alignment;
    return run;
  }

  std::string_view fIn;
  std::size_t fAt = 0;
  std::vector<GroupState> fGroups;
  std::size_t fOverflow = 0;
  // Characters still to skip after a \u, the stand-ins for readers without Unicode.
  int32_t fSkip = 0;
  char32_t fHighSurrogate = 0;
  int fCodePage = kWindowsLatin1CodePage;
  int fDefaultFont = 0;
  std::map<int, std::string> fFonts;
  int fDefiningFont = -1;
  std::string fFontName;
  std::vector<ColorEntry> fColors;
  ColorEntry fPendingColor;
  RunKey fRunKey;
  VostStyledText fOut;
};

// Where "{\rtf" starts, or npos.
std::size_t RTFStart(std::string_view bytes) {
  std::size_t at = bytes.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
  while (at < bytes.size() && (bytes[at] == ' ' || bytes[at] == '\t' || bytes[at] == '\r' || bytes[at] == '\n'))
    ++at;
  // Only the start of the word is compared, so any version number after it is accepted.
  return bytes.substr(at, 5) == "{\\rtf" ? at : std::string_view::npos;
}

}  // namespace

bool VostLooksLikeRTF(std::string_view bytes) { return RTFStart(bytes) != std::string_view::npos; }

VostStyledText VostReadRTF(std::string_view rtf) {
  const std::size_t start = RTFStart(rtf);
  // Bytes that do not start as RTF give an empty result, not an error.
  if (start == std::string_view::npos) return {};
  return RTFReader(rtf).Read(start);
}

void VostAppendCodePageCharacter(std::string& out, unsigned char byte, int codePage) {
  VostAppendUTF8(out, CodePageCharacter(byte, codePage));
}

VostFontFace VostFontFaceFromName(std::string_view name) {
  struct Suffix {
    std::string_view text;
    bool bold;
    bool italic;
  };
  static constexpr Suffix kSuffixes[] = {{"-BoldItalic", true, true}, {"-BoldOblique", true, true},
                                         {"-Bold", true, false},      {"-Italic", false, true},
                                         {"-Oblique", false, true},   {"-Roman", false, false},
                                         {"-Regular", false, false}};
  for (const Suffix& suffix : kSuffixes) {
    // The name must be longer than the suffix so that the family is never empty: -Bold alone stays
    // a family name. As each suffix begins with its hyphen, a name matches at most one, and
    // Helvetica-BoldOblique is not taken for -Oblique.
    if (name.size() > suffix.text.size() && name.ends_with(suffix.text))
      return VostFontFace{std::string(name.substr(0, name.size() - suffix.text.size())), suffix.bold, suffix.italic};
  }
  return VostFontFace{std::string(name), false, false};
}

std::string VostFontNameWithFace(std::string_view name, bool bold, bool italic) {
  // Without a face to add the name is returned untouched, so Times-Roman keeps its suffix.
  if (!bold && !italic) return std::string(name);
  const VostFontFace face = VostFontFaceFromName(name);
  // The name's own face is kept and added to: Arial-Italic with bold gives Arial-BoldItalic.
  // Oblique names come out as Italic, and Times-Roman with italic becomes Times-Italic.
  const bool b = face.bold || bold;
  const bool i = face.italic || italic;
  return face.family + (b && i ? "-BoldItalic" : b ? "-Bold" : "-Italic");
}
