// The RTF reader, and the writer checked against it: written text reads back as it was.
#include "Source/Vost/VostRTFReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "Source/Vost/VostRTFWriter.h"
#include "support/TestFolder.h"

namespace {

// One run with its text, for comparing runs by what they cover.
struct Piece {
  std::string text;
  std::string font;
  float size = 12.0f;
  VostRGBAColor color;
  VostTextAlignment alignment = VostTextAlignment::kLeft;
  bool operator==(const Piece&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Piece& p) {
  return out << "{\"" << p.text << "\", " << p.font << ", " << p.size << ", (" << p.color.red << ' ' << p.color.green
             << ' ' << p.color.blue << ' ' << p.color.alpha << "), " << static_cast<int>(p.alignment) << '}';
}

// Cuts the text at the runs' UTF-16 lengths.
std::vector<Piece> Pieces(const VostStyledText& styled) {
  std::vector<Piece> pieces;
  std::size_t at = 0;
  for (const VostTextRun& run : styled.runs) {
    Piece piece{"", run.fontName, run.fontSize, run.color, run.alignment};
    for (int32_t units = 0; units < run.length && at < styled.text.size();) {
      const auto lead = static_cast<unsigned char>(styled.text[at]);
      const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
      units += length == 4 ? 2 : 1;
      piece.text += styled.text.substr(at, length);
      at += length;
    }
    pieces.push_back(piece);
  }
  return pieces;
}

// What every result keeps: runs that cover the text exactly, so that it can be stored.
VostStyledText Read(const std::string& rtf) {
  VostStyledText styled = VostReadRTF(rtf);
  EXPECT_TRUE(VostEncodeStyledText(styled).has_value()) << rtf;
  return styled;
}

constexpr VostRGBAColor kBlack{0, 0, 0, 1};
constexpr VostRGBAColor kRed{1, 0, 0, 1};
constexpr VostRGBAColor kBlue{0, 0, 1, 1};

TEST(VostRTFReaderTest, FontsSizesColoursFacesAndAlignmentBecomeRuns) {
  const std::string rtf =
      "{\\rtf1\\ansi\\ansicpg1252\\cocoartf2639\n"
      "\\cocoatextscaling0\\cocoaplatform0{\\fonttbl\\f0\\fswiss\\fcharset0 Helvetica;"
      "\\f1\\froman\\fcharset0 Times-Roman;}\n"
      "{\\colortbl;\\red255\\green255\\blue255;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}\n"
      "{\\*\\expandedcolortbl;;\\csgray\\c100000;}\n"
      "\\pard\\tx560\\pardirnatural\\qc\\partightenfactor0\n\n"
      "\\f0\\fs24 \\cf0 Plain \\b bold\\b0  \\i italic\\i0  \\b\\i both\\b0\\i0\\par\n"
      "\\pard\\f1\\fs48 \\cf2 Big red \\cf3 \\ul blue\\ulnone\\cf9  lost\\plain  small}";
  const std::vector<Piece> expected = {
      {"Plain ", "Helvetica", 12, kBlack, VostTextAlignment::kCenter},
      {"bold", "Helvetica-Bold", 12, kBlack, VostTextAlignment::kCenter},
      {" ", "Helvetica", 12, kBlack, VostTextAlignment::kCenter},
      {"italic", "Helvetica-Italic", 12, kBlack, VostTextAlignment::kCenter},
      {" ", "Helvetica", 12, kBlack, VostTextAlignment::kCenter},
      {"both", "Helvetica-BoldItalic", 12, kBlack, VostTextAlignment::kCenter},
      {"\n", "Helvetica", 12, kBlack, VostTextAlignment::kCenter},
      {"Big red ", "Times-Roman", 24, kRed, VostTextAlignment::kLeft},
      {"blue", "Times-Roman", 24, kBlue, VostTextAlignment::kLeft},
      // A colour index past the table, like the automatic colour 0, is black.
      {" lost", "Times-Roman", 24, kBlack, VostTextAlignment::kLeft},
      // \plain goes back to the default font (\deff, else font 0) and size.
      {" small", "Helvetica", 12, kBlack, VostTextAlignment::kLeft},
  };
  const VostStyledText styled = Read(rtf);
  EXPECT_EQ(styled.text, "Plain bold italic both\nBig red blue lost small");
  EXPECT_EQ(Pieces(styled), expected);
}

TEST(VostRTFReaderTest, FontTablesInEitherFormAndTheDefaultFont) {
  struct Case {
    const char* rtf;
    std::vector<Piece> pieces;
  };
  const std::string longName(300, 'n');
  const Case cases[] = {
      {"{\\rtf1\\deff1{\\fonttbl{\\f0\\fnil Courier;}{\\f1\\froman{\\*\\panose 02020603}Times{\\*\\falt T};}}A\\f0 B}",
       {{"A", "Times", 12, kBlack}, {"B", "Courier", 12, kBlack}}},
      // A name cut short by the end of its group still counts.
      {"{\\rtf1{\\fonttbl{\\f3 Menlo}}\\f3 x\\f7 y}", {{"x", "Menlo", 12, kBlack}, {"y", "Helvetica", 12, kBlack}}},
      // A font's own face adds to \b and \i.
      {"{\\rtf1{\\fonttbl\\f0 Helvetica-Bold;}\\f0 a\\i b}",
       {{"a", "Helvetica-Bold", 12, kBlack}, {"b", "Helvetica-BoldItalic", 12, kBlack}}},
      // Names in the document's code page; a name too long to keep is cut.
      {"{\\rtf1\\ansi{\\fonttbl\\f0 Caf\\'e9 Sans;}\\f0 z}", {{"z", "Caf\xC3\xA9 Sans", 12, kBlack}}},
      {"{\\rtf1\\fs0 q\\fs-4 r\\fs99999999999 s}",
       {{"qr", "Helvetica", 12, kBlack}, {"s", "Helvetica", 1638, kBlack}}},
  };
  for (const Case& c : cases) EXPECT_EQ(Pieces(Read(c.rtf)), c.pieces) << c.rtf;

  const VostStyledText cut = Read("{\\rtf1{\\fonttbl\\f0 " + longName + ";}\\f0 x}");
  ASSERT_EQ(cut.runs.size(), 1u);
  EXPECT_EQ(cut.runs[0].fontName, std::string(255, 'n'));
}

TEST(VostRTFReaderTest, EscapesCodePagesAndUnicodeDecode) {
  struct Case {
    std::string rtf;
    std::string text;
  };
  const Case cases[] = {
      {"{\\rtf1\\ansi caf\\'e9 \\'80 \\'93q\\'94 \\'9c}", "caf\xC3\xA9 \xE2\x82\xAC \xE2\x80\x9Cq\xE2\x80\x9D \xC5\x93"},
      {"{\\rtf1\\ansi\\ansicpg1252 raw caf\xE9}", "raw caf\xC3\xA9"},
      {"{\\rtf1\\mac \\'8e\\'a5}", "\xC3\xA9\xE2\x80\xA2"},
      {"{\\rtf1 \\u8364?}", "\xE2\x82\xAC"},
      {"{\\rtf1\\uc2 \\u8364\\'80\\'80x}", "\xE2\x82\xAC" "x"},
      {"{\\rtf1\\uc0 \\u8364 x}", "\xE2\x82\xAC" "x"},
      {"{\\rtf1 \\u233\\'e9x}", "\xC3\xA9x"},
      // The skip ends with the group; \uc belongs to the group.
      {"{\\rtf1 \\u233{x}y}", "\xC3\xA9xy"},
      {"{\\rtf1 {\\uc3 \\u233}abc}", "\xC3\xA9" "abc"},
      {"{\\rtf1 \\u-10179?\\u-8704?}", "\xF0\x9F\x98\x80"},
      {"{\\rtf1 \\u-10179?x\\u-8704?}", "\xEF\xBF\xBDx\xEF\xBF\xBD"},
      {"{\\rtf1 a\\{b\\}c\\\\d}", "a{b}c\\d"},
      {"{\\rtf1 a\\tab b\\line c\\par d\\\nf\\cell g}", "a\tb\nc\nd\nf\tg"},
      {"{\\rtf1 \\emdash\\endash\\~\\_\\-\\lquote\\rquote\\ldblquote\\rdblquote\\bullet}",
       "\xE2\x80\x94\xE2\x80\x93\xC2\xA0\xE2\x80\x91\xE2\x80\x98\xE2\x80\x99\xE2\x80\x9C\xE2\x80\x9D\xE2\x80\xA2"},
      {"{\\rtf1 a\r\nb\tc}", "ab\tc"},
      {"\xEF\xBB\xBF \n{\\rtf1 bom}", "bom"},
  };
  for (const Case& c : cases) EXPECT_EQ(Read(c.rtf).text, c.text) << c.rtf;
}

TEST(VostRTFReaderTest, IgnorableAndHiddenDestinationsAreSkipped) {
  struct Case {
    std::string rtf;
    std::string text;
  };
  const Case cases[] = {
      {"{\\rtf1 x{\\*\\unknown skipped {nested} \\par}y{\\info{\\title T}{\\author A}}z}", "xyz"},
      {"{\\rtf1 {\\stylesheet{\\s0 Normal;}}{\\header head}{\\footnote note}body}", "body"},
      {"{\\rtf1 {\\pict\\pngblip 89504e47}ok}", "ok"},
      {"{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \"http://x\"}{\\fldrslt link}}}", "link"},
      // Binary data is skipped whatever it holds.
      {std::string("{\\rtf1 a\\bin4 {}\0}b}", 20), "ab"},
      {"{\\rtf1 a{\\*\\bin2 xy}b}", "ab"},
  };
  for (const Case& c : cases) EXPECT_EQ(Read(c.rtf).text, c.text) << c.rtf;
}

TEST(VostRTFReaderTest, BrokenDocumentsEndWhereTheirBytesEnd) {
  struct Case {
    std::string rtf;
    std::string text;
  };
  const Case cases[] = {
      {"{\\rtf1 abc", "abc"},
      {"{\\rtf1 abc}}}} after the end", "abc"},
      {"{\\rtf1 {{{{abc", "abc"},
      {"{\\rtf1 a\\", "a"},
      {"{\\rtf1 a\\'", "a"},
      {"{\\rtf1 a\\'4", "a"},
      {"{\\rtf1 a\\'zz", "azz"},
      {"{\\rtf1 a\\u", "a"},
      {"{\\rtf1 a\\u-", "a-"},
      {"{\\rtf1 a\\bin999999 x}", "a"},
      {"{\\rtf1 a\\fonttbl", "a"},
      {"{\\rtf1 a{\\colortbl\\red300\\green-5", "a"},
      {"{\\rtf1 a\\" + std::string(100, 'x') + "99999999999999999999 b", "ab"},
      {"{\\rtf1 \\u70000?z}", "\xE1\x85\xB0z"},
      {"{\\rtf1 \\u0?z\\'00}", "z"},
      {"plain text", ""},
      {"", ""},
      {"{\\rt", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Read(c.rtf).text, c.text) << c.rtf;
}

TEST(VostRTFReaderTest, DeepNestingKeepsTheTextAndEndsTheInnerFormatting) {
  const std::size_t depth = 100000;
  const std::string rtf = "{\\rtf1 " + std::string(depth, '{') + "\\b deep" + std::string(depth, '}') + " after}";
  const VostStyledText styled = Read(rtf);
  EXPECT_EQ(styled.text, "deep after");
  ASSERT_EQ(styled.runs.size(), 2u);
  EXPECT_EQ(styled.runs[0].fontName, "Helvetica-Bold");
  EXPECT_EQ(styled.runs[1].fontName, "Helvetica");
}

TEST(VostRTFReaderTest, OnlyDocumentsStartingAsRTFAreRTF) {
  EXPECT_TRUE(VostLooksLikeRTF("{\\rtf1}"));
  EXPECT_TRUE(VostLooksLikeRTF("\xEF\xBB\xBF\r\n {\\rtf"));
  EXPECT_FALSE(VostLooksLikeRTF("{\\rt"));
  EXPECT_FALSE(VostLooksLikeRTF("x{\\rtf1}"));
  EXPECT_FALSE(VostLooksLikeRTF("{\\RTF1}"));
  EXPECT_FALSE(VostLooksLikeRTF(""));
}

TEST(VostRTFReaderTest, FontNamesCarryTheirFace) {
  struct Case {
    const char* name;
    bool bold, italic;
    const char* withFace;
    VostFontFace face;
  };
  const Case cases[] = {
      {"Helvetica", false, false, "Helvetica", {"Helvetica", false, false}},
      {"Helvetica", true, false, "Helvetica-Bold", {"Helvetica", true, false}},
      {"Helvetica-Bold", false, true, "Helvetica-BoldItalic", {"Helvetica", true, true}},
      {"Times-Roman", true, false, "Times-Bold", {"Times", true, false}},
      {"Times-Roman", false, false, "Times-Roman", {"Times", false, false}},
      {"Courier-Oblique", true, false, "Courier-BoldItalic", {"Courier", true, true}},
      {"Menlo-Regular", false, true, "Menlo-Italic", {"Menlo", false, true}},
      {"-Bold", true, false, "-Bold-Bold", {"-Bold", true, false}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VostFontNameWithFace(c.name, c.bold, c.italic), c.withFace) << c.name;
    const VostFontFace face = VostFontFaceFromName(c.withFace);
    EXPECT_EQ(face.family, c.face.family) << c.withFace;
    EXPECT_EQ(face.bold, c.face.bold) << c.withFace;
    EXPECT_EQ(face.italic, c.face.italic) << c.withFace;
  }
}


// ---- the writer ----

// Styled text of the pieces, each one run.
VostStyledText Styled(const std::vector<Piece>& pieces) {
  VostStyledText styled;
  for (const Piece& piece : pieces) {
    styled.text += piece.text;
    styled.runs.push_back({static_cast<int32_t>(VostUTF16Length(piece.text).value_or(0)), piece.font, piece.size,
                           piece.color, piece.alignment});
  }
  return styled;
}

std::string AsText(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Written RTF is 7-bit, starts as RTF, and reads back into runs that can be stored.
VostStyledText WriteAndRead(const VostStyledText& styled) {
  const std::string rtf = VostWriteRTF(styled);
  EXPECT_TRUE(VostLooksLikeRTF(rtf)) << rtf;
  for (const char c : rtf) EXPECT_LT(static_cast<unsigned char>(c), 0x80) << rtf;
  return Read(rtf);
}

constexpr VostRGBAColor kOrange{1.0f, 128 / 255.0f, 0, 1};
constexpr VostRGBAColor kGrey{18 / 255.0f, 52 / 255.0f, 86 / 255.0f, 1};
constexpr auto kLeft = VostTextAlignment::kLeft;
constexpr auto kCenter = VostTextAlignment::kCenter;
constexpr auto kRight = VostTextAlignment::kRight;
constexpr auto kJustified = VostTextAlignment::kJustified;

TEST(VostRTFWriterTest, WrittenRunsReadBackAsTheyWere) {
  const char* const kEmoji = "\xF0\x9F\x98\x80";  // U+1F600, a surrogate pair
  const std::vector<std::vector<Piece>> cases = {
      {},
      {{"Plain", "Helvetica", 12, kBlack, kLeft}},
      // Each attribute alone.
      {{"Font", "Times-Roman", 12, kBlack, kLeft}},
      {{"Big", "Helvetica", 36, kBlack, kLeft}},
      {{"Half", "Helvetica", 10.5f, kBlack, kLeft}},
      {{"Tiny", "Helvetica", 0.5f, kBlack, kLeft}},
      {{"Huge", "Helvetica", 1638, kBlack, kLeft}},
      {{"Bold", "Helvetica-Bold", 12, kBlack, kLeft}},
      {{"Italic", "Helvetica-Italic", 12, kBlack, kLeft}},
      {{"Both", "Times-BoldItalic", 12, kBlack, kLeft}},
      {{"Red", "Helvetica", 12, kRed, kLeft}},
      {{"Grey", "Helvetica", 12, kGrey, kLeft}},
      {{"Centred", "Helvetica", 12, kBlack, kCenter}},
      {{"Right", "Helvetica", 12, kBlack, kRight}},
      {{"Justified", "Helvetica", 12, kBlack, kJustified}},
      // Faces the reader would not make of a family and \b or \i keep their names.
      {{"Oblique", "Courier-Oblique", 12, kBlack, kLeft}},
      {{"Regular", "Menlo-Regular", 12, kBlack, kLeft}},
      {{"Odd", "Caf\xC3\xA9 {\xE2\x82\xAC} Sans;Bold\\", 12, kBlack, kLeft}},
      // Mixed runs, alignment changing inside a paragraph and across line feeds.
      {{"Opening ", "Times-Roman", 28, kRed, kCenter},
       {"Titles", "Times-Bold", 28, kRed, kCenter},
       {"\n", "Times-Roman", 28, kRed, kCenter},
       {"by ", "Helvetica", 12, kBlack, kRight},
       {"Someone", "Helvetica-Italic", 12, kOrange, kRight},
       {"\n\nend\t", "Courier", 9, kBlue, kJustified},
       {"x", "Helvetica", 12, kBlack, kLeft}},
      // Text that looks like RTF, and text right after formatting words.
      {{"{", "Helvetica", 12, kBlack, kLeft}},
      {{"}", "Helvetica", 12, kBlack, kLeft}},
      {{"\\", "Helvetica", 12, kBlack, kLeft}},
      {{"a{b}c\\d \\par \\u233? {\\rtf1}", "Helvetica", 12, kBlack, kLeft}},
      {{"12", "Helvetica", 24, kBlack, kLeft}, {"34", "Helvetica", 12, kBlack, kLeft},
       {" spaced ", "Helvetica", 14, kBlack, kLeft}, {"?", "Helvetica", 12, kBlack, kLeft}},
      // Beyond ASCII: Latin-1, units from 0x8000 (written negative), the last of the
      // first plane, control characters, and a pair of surrogates alone and inside text.
      {{"caf\xC3\xA9 \xE2\x82\xAC\xC3\xA9?", "Helvetica", 12, kBlack, kLeft}},
      {{"\xE8\x80\x80\xE7\xBF\xBF\xEF\xBF\xBF\xEF\xBB\xBF", "Helvetica", 12, kBlack, kLeft}},
      {{"a\rb\x01\x7F\xC2\x85", "Helvetica", 12, kBlack, kLeft}},
      {{kEmoji, "Helvetica", 12, kBlack, kLeft}},
      {{std::string("x") + kEmoji + "y", "Helvetica", 12, kBlack, kLeft},
       {kEmoji, "Helvetica-Bold", 12, kRed, kLeft},
       {"\xE6\xB0\xB4", "Caf\xC3\xA9", 12, kBlack, kLeft}},
  };
  for (const std::vector<Piece>& pieces : cases) {
    const VostStyledText styled = Styled(pieces);
    EXPECT_EQ(Pieces(WriteAndRead(styled)), pieces) << VostWriteRTF(styled);
    EXPECT_EQ(WriteAndRead(styled), styled);
  }
}

TEST(VostRTFWriterTest, NonASCIIIsWrittenAsSignedUTF16EscapesWithAFallback) {
  const std::string rtf = VostWriteRTF(Styled({{"\xC3\xA9\xE8\x80\x80\xF0\x9F\x98\x80{}\\\n\t",
                                                 "Helvetica", 12, kBlack, kLeft}}));
  EXPECT_NE(rtf.find("\\uc1"), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("\\u233?\\u-32768?\\u-10179?\\u-8704?\\{\\}\\\\\\par\n\\tab "), std::string::npos)
      << rtf;
  EXPECT_EQ(rtf.find("\\ul"), std::string::npos) << rtf;
}

// What the runs hold beyond what RTF carries is written as near as it goes, and input
// that the reader would never make is written in its nearest readable form.
TEST(VostRTFWriterTest, WhatRTFCannotCarryIsWrittenAsNearAsItGoes) {
  struct Case {
    VostStyledText in;
    std::vector<Piece> out;
  };
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  const auto run = [](int32_t length, std::string font, float size = 12, VostRGBAColor color = {0, 0, 0, 1},
                      VostTextAlignment alignment = VostTextAlignment::kLeft) {
    return VostTextRun{length, std::move(font), size, color, alignment};
  };
  const Case cases[] = {
      // Alpha is not written; components round to 8 bits.
      {{"a", {run(1, "Helvetica", 12, {1, 0.3f, 0, 0.5f})}}, {{"a", "Helvetica", 12, {1, 77 / 255.0f, 0, 1}, kLeft}}},
      {{"a", {run(1, "Helvetica", 12, {2, -1, kNaN, 1})}}, {{"a", "Helvetica", 12, kRed, kLeft}}},
      // Sizes go in half points within the reader's range.
      {{"a", {run(1, "Helvetica", 12.3f)}}, {{"a", "Helvetica", 12.5f, kBlack, kLeft}}},
      {{"a", {run(1, "Helvetica", 0)}}, {{"a", "Helvetica", 0.5f, kBlack, kLeft}}},
      {{"a", {run(1, "Helvetica", 1e9f)}}, {{"a", "Helvetica", 1638, kBlack, kLeft}}},
      {{"a", {run(1, "Helvetica", kNaN)}}, {{"a", "Helvetica", 12, kBlack, kLeft}}},
      {{"a", {run(1, "Helvetica", 12, kBlack, VostTextAlignment::kNatural)}}, {{"a", "Helvetica", 12, kBlack, kLeft}}},
      // Names as the font table keeps them.
      {{"a", {run(1, "")}}, {{"a", "Helvetica", 12, kBlack, kLeft}}},
      {{"a", {run(1, "  Spaced\tName  ")}}, {{"a", "SpacedName", 12, kBlack, kLeft}}},
      // Neighbours that look the same are one run; text past the runs takes the last
      // style; runs past the text, or of no length, are dropped.
      {{"ab", {run(1, "Helvetica"), run(1, "Helvetica")}}, {{"ab", "Helvetica", 12, kBlack, kLeft}}},
      {{"abc", {run(0, "Courier"), run(1, "Times"), run(-4, "Menlo"), run(0, "Courier")}},
       {{"abc", "Times", 12, kBlack, kLeft}}},
      {{"a", {run(1, "Times"), run(5, "Courier")}}, {{"a", "Times", 12, kBlack, kLeft}}},
      {{"ab", {}}, {{"ab", "Helvetica", 12, kBlack, kLeft}}},
      // Bytes that are not UTF-8 are U+FFFD each; NUL is dropped.
      {{std::string("a\xFF\xC3(\xED\xA0\x80", 7) + std::string(1, '\0') + "b", {run(9, "Times")}},
       {{"a\xEF\xBF\xBD\xEF\xBF\xBD(\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" "b", "Times", 12, kBlack, kLeft}}},
  };
  for (const Case& c : cases) EXPECT_EQ(Pieces(WriteAndRead(c.in)), c.out) << VostWriteRTF(c.in);
}

// Read, written and read again, a document gives the runs of its first reading: the
// hand-written fixture and each seed of the reader's fuzzing corpus.
TEST(VostRTFWriterTest, ReadDocumentsWrittenAndReadAgainKeepTheirRuns) {
  const VostStyledText fixture =
      Read(AsText(TestFolder::ReadBytes(std::string(STROVANE_FIXTURES_DIR) + "/files/styled-title.rtf")));
  const std::vector<Piece> expected = {
      {"Opening Titles", "Times New Roman-Bold", 28, kRed, kCenter},
      {"\n", "Times New Roman", 28, kRed, kCenter},
      {"Directed by ", "Helvetica", 12, kBlack, kRight},
      {"Someone", "Helvetica-Italic", 12, kBlack, kRight},
      {" {\\}\ttab\nline\n", "Helvetica", 12, kBlack, kRight},
      {"Justified, oblique ", "Courier-Oblique", 10.5f, {0, 128 / 255.0f, 1, 1}, kJustified},
      {"and bold", "Courier-BoldItalic", 10.5f, {0, 128 / 255.0f, 1, 1}, kJustified},
      {".\n", "Courier-Oblique", 10.5f, {0, 128 / 255.0f, 1, 1}, kJustified},
      {"Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xE6\xB0\xB4 under \xC2\xA0 \xE2\x80\x94\n",
       "Caf\xC3\xA9 \xE2\x82\xAC Sans;Bold", 15, kGrey, kLeft},
      {"plain end", "Helvetica", 12, kBlack, kLeft},
  };
  EXPECT_EQ(Pieces(fixture), expected);
  EXPECT_EQ(WriteAndRead(fixture), fixture) << VostWriteRTF(fixture);

  const std::filesystem::path corpus = std::filesystem::path(STROVANE_SOURCE_DIR) / "tests/fuzz/corpus/RTFReader";
  long documents = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    const VostStyledText read = Read(AsText(TestFolder::ReadBytes(entry.path())));
    EXPECT_EQ(WriteAndRead(read), read) << entry.path();
    documents += read.text.empty() ? 0 : 1;
  }
  EXPECT_GT(documents, 0);
}

}  // namespace
