#pragma once
// Four-character codes as files and type tables store them: the four characters packed
// big-endian into 32 bits, the first character in the top byte.

#include <cstdint>

constexpr uint32_t MakeFourCharCode(const char (&code)[5]) {
  return (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) |
         (uint32_t(uint8_t(code[2])) << 8) | uint32_t(uint8_t(code[3]));
}
