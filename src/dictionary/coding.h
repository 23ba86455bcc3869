// Little-endian 16-bit values of the dictionary file, byte by byte; and
// reading codes eight at a time, for comparing them.
#ifndef MORIVEN_DICTIONARY_CODING_H_
#define MORIVEN_DICTIONARY_CODING_H_

#include <cstdint>

namespace moriven {

inline std::uint16_t DecodeFixed16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline void EncodeFixed16(std::uint8_t* p, std::uint16_t value) {
  p[0] = static_cast<std::uint8_t>(value & 0xFF);
  p[1] = static_cast<std::uint8_t>(value >> 8);
}

// Eight codes from p as one big-endian number (one load on most machines).
// Spelled out: compilers fold these shifts into a load and a byte swap,
// but not the same bytes gathered in a loop.
inline std::uint64_t EightCodes(const char* p) {
  const auto* codes = reinterpret_cast<const std::uint8_t*>(p);
  return std::uint64_t{codes[0]} << 56 | std::uint64_t{codes[1]} << 48 |
         std::uint64_t{codes[2]} << 40 | std::uint64_t{codes[3]} << 32 |
         std::uint64_t{codes[4]} << 24 | std::uint64_t{codes[5]} << 16 |
         std::uint64_t{codes[6]} << 8 | std::uint64_t{codes[7]};
}

}  // namespace moriven

#endif  // MORIVEN_DICTIONARY_CODING_H_
