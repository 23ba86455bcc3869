// The index of a dictionary: a reading per data block, ascending; the
// first entry whose reading does not sort before a reading names the
// block where the search for it starts.
//
// Index entry (from byte 256 of the header-and-index area, running on
// into its next block):
//        0    1 bits 0-3 tail length t, bits 5-7 prefix length p
//        1    t tail codes (the reading is p codes of the previous one + tail)
//      1+t    1 further byte, skipped
//   An entry byte 0 ends the list. Entry i names data block i.
#ifndef MORIVEN_DICTIONARY_INDEX_H_
#define MORIVEN_DICTIONARY_INDEX_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "dictionary/coding.h"
#include "text/bounded_text.h"

namespace moriven {

// One parsed index entry.
struct IndexNode {
  ReadingCode reading;
  std::uint16_t block_number = 0;  // the entry's ordinal: data block number
};

// Parses the index from the header-and-index area (the blocks in front of
// data block 0, one after another): entries from byte 256 on, ending at an
// entry byte 0, after index_entry_count entries, or at the area's end (an
// entry cut by the area's end is dropped, and *cut set when given).
std::vector<IndexNode> ParseIndex(std::span<const std::uint8_t> area,
                                  std::uint16_t index_entry_count,
                                  bool* cut = nullptr);

// The first node whose reading does not sort before reading gives the data
// block; 0 when there is none.
std::uint16_t FindStartBlock(const std::vector<IndexNode>& index_nodes,
                             const ReadingCode& reading);

}  // namespace moriven

#endif  // MORIVEN_DICTIONARY_INDEX_H_
