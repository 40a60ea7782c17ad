#pragma once
// Reading RTF into the styled text that text clips keep: the text as UTF-8 and runs of
// font, size, colour and paragraph alignment. Bold and italic travel in the font name,
// as face suffixes ("Times-Bold", "Helvetica-BoldItalic"), the way a font's full name
// carries them; the renderer reads them back with VostFontFaceFromName.
//
// The reader takes any bytes: unknown control words are ignored, ignorable and unknown
// destinations are skipped, and unbalanced braces or a file cut short end the text where
// the bytes end. It never recurses and reads every byte once.

#include <cstddef>
#include <string>
#include <string_view>

#include "Source/Vost/Archive/VostTypedStream.h"

// The font of text that names none.
inline constexpr const char* kVostRTFDefaultFontName = "Helvetica";
// Font names are a few dozen bytes; the reader keeps at most this many bytes of a name, in
// whole characters, so that it stays storable.
inline constexpr std::size_t kVostRTFLongestFontName = 255;

// Whether the bytes start as an RTF document ("{\rtf", after an optional UTF-8 byte order
// mark and white space).
bool VostLooksLikeRTF(std::string_view bytes);

// The text and styles of an RTF document; empty (no text, no runs) for bytes that are not
// RTF. Runs always cover the text exactly and have a positive length.
VostStyledText VostReadRTF(std::string_view rtf);

// A character as UTF-8, appended to out.
void VostAppendUTF8(std::string& out, char32_t character);

// One byte of text in a Windows or Mac code page, as UTF-8 appended to out: 10000 is Mac
// Roman, 28591 Latin-1; every other code page reads as Windows-1252.
void VostAppendCodePageCharacter(std::string& out, unsigned char byte, int codePage);

struct VostFontFace {
  std::string family;
  bool bold = false;
  bool italic = false;
};

// Splits a font name into its family and the face its suffix names ("-Bold", "-Italic",
// "-Oblique", "-BoldItalic", "-BoldOblique"; "-Roman" and "-Regular" name the plain
// face). A name without such a suffix is a family of its own.
VostFontFace VostFontFaceFromName(std::string_view name);
// The name of the font with bold and italic added to the face it already names; the
// name as it is when neither is asked for.
std::string VostFontNameWithFace(std::string_view name, bool bold, bool italic);
