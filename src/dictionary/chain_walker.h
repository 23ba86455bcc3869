// ChainWalker: the one walk along the links of the data blocks.
//
// Data blocks stand in reading order along a chain of links, from data
// block 0 (or from a block the index names) to the block whose link is
// 0xFFFF. The walker says which block comes next; the caller reads it,
// however it reads blocks (the file, the block cache, bytes in memory),
// and hands the link it found back with Follow. The walk is bounded: it
// never names a block beyond the counted ones nor one it has named
// before, so it ends within the counted blocks on any bytes. What stops it
// early is returned as a value, never thrown.
//
//   ChainWalker walk(counted_blocks);
//   for (walk.Start(0); walk.Valid(); walk.Follow(BlockLinkOf(image))) {
//     Read(walk.block(), &image);
//     ...
//   }
//   if (walk.damage() != ChainDamage::kNone) ...  // walk.from(), walk.link()
#ifndef MORIVEN_DICTIONARY_CHAIN_WALKER_H_
#define MORIVEN_DICTIONARY_CHAIN_WALKER_H_

#include <cstdint>
#include <vector>

#include "dictionary/layout.h"
#include "text/bounded_text.h"

namespace moriven {

// One data block as the chain passes it.
struct ChainBlock {
  std::uint16_t number = 0;
  ReadingCode last_reading;  // of its last group; empty for an empty block
};

enum class ChainDamage {
  kNone,
  kUncountedBlock,  // a link (or the start) names no counted data block
  kRevisited,       // a link names a block this walk has passed
};

class ChainWalker {
 public:
  // counted_blocks: the header's data block count.
  explicit ChainWalker(std::uint16_t counted_blocks = 0)
      : counted_(counted_blocks) {}

  // Begins a new walk at start_block; the blocks of earlier walks count
  // as not reached. A start beyond the counted blocks is damage at once.
  void Start(std::uint16_t start_block = 0) { Start(start_block, counted_); }
  // The same with a new count (registration adds blocks as it goes).
  // Defined here: registration starts a walk for every form.
  void Start(std::uint16_t start_block, std::uint16_t counted_blocks) {
    counted_ = counted_blocks;
    if (++walk_ == 0) ClearStamps();
    damage_ = ChainDamage::kNone;
    has_from_ = false;
    link_ = start_block;
    blocks_walked_ = 0;
    Enter(start_block);
  }

  // True while the walk stands at a block to read; false at the chain's
  // end and once it met damage.
  bool Valid() const { return valid_; }
  // The block the walk stands at. REQUIRES: Valid().
  std::uint16_t block() const { return block_; }
  // Moves on along link, the link field of block(). REQUIRES: Valid().
  void Follow(std::uint16_t link) {
    valid_ = false;
    if (link == kNoLink) return;
    has_from_ = true;
    from_ = block_;
    link_ = link;
    Enter(link);
  }

  ChainDamage damage() const { return damage_; }
  // Where damage was met: the block whose link failed (none when the start
  // itself was out of range) and the link it held.
  bool has_from() const { return has_from_; }
  std::uint16_t from() const { return from_; }
  std::uint16_t link() const { return link_; }

  // Whether this walk has stood at block (as far as it went).
  bool Reached(std::uint16_t block) const {
    return block < stamps_.size() && stamps_[block] == walk_;
  }
  // Blocks this walk has stood at.
  std::uint32_t blocks_walked() const { return blocks_walked_; }
  std::uint16_t counted_blocks() const { return counted_; }

 private:
  void Enter(std::uint16_t block) {
    valid_ = false;
    if (block >= counted_) {
      damage_ = ChainDamage::kUncountedBlock;
      return;
    }
    // Grown to the highest block reached: a header may count 65535 blocks
    // that no link reaches.
    if (block >= stamps_.size()) stamps_.resize(block + 1u, 0);
    if (stamps_[block] == walk_) {
      damage_ = ChainDamage::kRevisited;
      return;
    }
    stamps_[block] = walk_;
    block_ = block;
    ++blocks_walked_;
    valid_ = true;
  }
  // The stamps wrapped after 2^32 walks: clears them once.
  void ClearStamps();

  std::uint16_t counted_ = 0;
  // Per block, the number of the walk that last stood at it: a new walk
  // needs no clearing.
  std::vector<std::uint32_t> stamps_;
  std::uint32_t walk_ = 0;
  bool valid_ = false;
  std::uint16_t block_ = 0;
  ChainDamage damage_ = ChainDamage::kNone;
  bool has_from_ = false;
  std::uint16_t from_ = 0;
  std::uint16_t link_ = kNoLink;
  std::uint32_t blocks_walked_ = 0;
};

}  // namespace moriven

#endif  // MORIVEN_DICTIONARY_CHAIN_WALKER_H_
