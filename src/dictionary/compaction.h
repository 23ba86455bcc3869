// Compaction: a dictionary whose chain does not reach every block it
// counts, numbered afresh.
//
// A removal takes emptied blocks off the chain, and a run cut short
// between the writes of a split leaves blocks no link reaches; both stay
// counted, and new blocks would be numbered after them. Compaction gives
// the blocks of the chain the numbers 0 to n-1 in chain order, n the
// chain's length, and the header's data block count and the file's
// length count those n blocks only. The blocks the index names (0 to the
// index entry count - 1: entry i names data block i) keep their numbers;
// the others are numbered in chain order after them. Each block is read
// once and written once, in place, following the cycles of the
// renumbering, so one image beside the one in hand is all it holds. A
// block the cache holds is taken from it, changed or not, and the cache is
// then emptied unwritten: every block goes to the file once.
#ifndef MORIVEN_DICTIONARY_COMPACTION_H_
#define MORIVEN_DICTIONARY_COMPACTION_H_

#include <cstdint>
#include <vector>

#include "dictionary/block_cache.h"
#include "dictionary/block_file.h"
#include "dictionary/chain_walker.h"

namespace moriven {

// True when blocks beside the chain are counted or stand in the file:
// count data blocks counted, chain the blocks the chain reaches.
bool HoldsUnusedSpace(const BlockFile& file, std::uint16_t count,
                      const std::vector<ChainBlock>& chain);

// REQUIRES: chain is the sound chain from data block 0 of file as cache
// (a cache over file, which may keep nothing) and file hold it, every block it
// names counted and every block the index names on it. Renumbers the blocks as
// above, writes the header with the new count, cuts the file to its blocks and
// gives chain its new numbers. A failed read or write ends the run
// (FatalError).
void CompactChain(BlockFile* file, BlockCache* cache,
                  std::vector<ChainBlock>* chain);

}  // namespace moriven

#endif  // MORIVEN_DICTIONARY_COMPACTION_H_
