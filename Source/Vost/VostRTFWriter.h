#pragma once
// Writing the styled text of text clips as RTF, the inverse of VostReadRTF: what the reader
// makes of the written bytes is the styled text that was written, for every run list the
// reader itself produces (runs of positive length, neighbours differing in some attribute).
//
// What RTF or the runs cannot carry is written as near as it goes:
// - colours as 8-bit components; alpha is not written (RTF has none, the reader answers 1);
// - sizes in half points from 0.5 to 1638 points;
// - the natural alignment as left, the alignment RTF readers give a paragraph without one;
// - a font name as its characters from U+0020 on, without leading or trailing spaces; an
//   empty name as the default font;
// - characters the reader drops (U+0000) are left out; text that is not valid UTF-8 is
//   written with U+FFFD for each bad byte;
// - text past the runs takes the last run's style, and runs past the text are left out.
// - a font name longer than the reader keeps (255 bytes) is cut by the reader.
// Bold and italic travel in the font name ("Helvetica-Bold"); the writer gives the font table
// the family and writes \b and \i, which the reader joins back into the same name.
// Underlining is not part of the runs, so neither the reader nor the writer has it.

#include <string>

#include "Source/Vost/Archive/VostTypedStream.h"

// The styled text as an RTF document: 7-bit bytes, non-ASCII text as \u escapes with a "?"
// for readers without Unicode, line feeds as \par.
std::string VostWriteRTF(const VostStyledText& styled);
