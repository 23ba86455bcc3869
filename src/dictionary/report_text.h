// Numbers as the checker's reports and the dump's lines write them.
#ifndef MORIVEN_DICTIONARY_REPORT_TEXT_H_
#define MORIVEN_DICTIONARY_REPORT_TEXT_H_

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <string>

namespace moriven {

// Decimal digits: "2048".
inline std::string DecimalText(std::uint64_t value) {
  return std::to_string(value);
}

// An offset or byte value in upper-case hexadecimal after "0x": "0x7FF".
inline std::string OffsetText(std::uint64_t value) {
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "0x%" PRIX64, value);
  return buffer;
}

// One byte as two hexadecimal digits: "0A".
inline std::string ByteHexText(std::uint8_t value) {
  char buffer[4];
  std::snprintf(buffer, sizeof buffer, "%02X", static_cast<unsigned>(value));
  return buffer;
}

}  // namespace moriven

#endif  // MORIVEN_DICTIONARY_REPORT_TEXT_H_
