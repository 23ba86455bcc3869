// The order of readings: the index, the chain and the groups of a block
// all sort by it.
#ifndef MORIVEN_DICTIONARY_READING_ORDER_H_
#define MORIVEN_DICTIONARY_READING_ORDER_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "dictionary/coding.h"
#include "text/bounded_text.h"

namespace moriven {

// -1, 0 or 1 as a sorts before, equal to or after b: unsigned codes, and a
// reading before every longer one that begins with it. The chain map
// orders every form against its blocks' last readings, so this is inline
// and compares eight codes at a time.
inline int CompareReadings(const ReadingCode& a, const ReadingCode& b) {
  const std::size_t common = std::min(a.size(), b.size());
  std::size_t i = 0;
  for (; i + 8 <= common; i += 8) {
    const std::uint64_t a_codes = EightCodes(a.data() + i);
    const std::uint64_t b_codes = EightCodes(b.data() + i);
    if (a_codes != b_codes) return a_codes < b_codes ? -1 : 1;
  }
  for (; i < common; ++i) {
    const auto a_code = static_cast<std::uint8_t>(a[i]);
    const auto b_code = static_cast<std::uint8_t>(b[i]);
    if (a_code != b_code) return a_code < b_code ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

}  // namespace moriven

#endif  // MORIVEN_DICTIONARY_READING_ORDER_H_
