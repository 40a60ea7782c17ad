// Mac Roman text, the encoding of resource names and HFS names, to and from UTF-8.
#pragma once

#include <string>

// False when the text is not valid UTF-8 or holds a character Mac Roman cannot show.
bool MacRomanFromUTF8(const std::string& utf8, std::string* macRoman);
std::string UTF8FromMacRoman(const std::string& macRoman);
