// The structural check as registration and removal take it, for the
// chain map: with what the walk learns of a sound chain.
#ifndef MORIVEN_DICTIONARY_CHECKED_CHAIN_H_
#define MORIVEN_DICTIONARY_CHECKED_CHAIN_H_

#include <cstdint>
#include <vector>

#include "dictionary/chain_walker.h"
#include "dictionary/checker.h"
#include "platform/file.h"

namespace moriven {

// What a check learns of a sound chain, for registration's block map.
struct ChainLayout {
  std::vector<ChainBlock> chain;  // in chain order from data block 0
  // One past the highest block number the chain reaches: counted blocks
  // beyond it are what a run cut short between the writes of a split
  // leaves, reached by no link and free to be written again.
  std::uint16_t used_block_count = 0;
};

// CheckDictionaryFile (checker.h); *layout receives the chain as far as
// the walk went.
CheckReport CheckDictionaryFile(const platform::RandomAccessFile& file,
                                ChainLayout* layout);

}  // namespace moriven

#endif  // MORIVEN_DICTIONARY_CHECKED_CHAIN_H_
