#include "dictionary/chain_walker.h"

#include <algorithm>

namespace moriven {

ChainWalker::ChainWalker(std::uint16_t counted_blocks)
    : counted_(counted_blocks) {}

void ChainWalker::Start(std::uint16_t start_block) {
  Start(start_block, counted_);
}

void ChainWalker::Start(std::uint16_t start_block,
                        std::uint16_t counted_blocks) {
  counted_ = counted_blocks;
  if (++walk_ == 0) {
    // The stamps wrapped: clear them once.
    std::fill(stamps_.begin(), stamps_.end(), 0);
    walk_ = 1;
  }
  damage_ = ChainDamage::kNone;
  has_from_ = false;
  from_ = 0;
  link_ = start_block;
  blocks_walked_ = 0;
  valid_ = false;
  Enter(start_block);
}

void ChainWalker::Follow(std::uint16_t link) {
  valid_ = false;
  if (link == kNoLink) return;
  has_from_ = true;
  from_ = block_;
  link_ = link;
  Enter(link);
}

void ChainWalker::Enter(std::uint16_t block) {
  if (block >= counted_) {
    damage_ = ChainDamage::kUncountedBlock;
    return;
  }
  if (stamps_.size() < counted_) stamps_.resize(counted_, 0);
  if (stamps_[block] == walk_) {
    damage_ = ChainDamage::kRevisited;
    return;
  }
  stamps_[block] = walk_;
  block_ = block;
  ++blocks_walked_;
  valid_ = true;
}

}  // namespace moriven
