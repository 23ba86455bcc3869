#include "dictionary/block_locator.h"

#include <algorithm>
#include <iterator>

#include "dictionary/block_cursor.h"
#include "dictionary/chain_walker.h"
#include "dictionary/reading_order.h"

namespace moriven {

std::optional<ReadingCode> LastGroupReading(const BlockImage& image,
                                            std::uint16_t capacity) {
  BlockCursor groups = BlockCursor::OverBlock(image, capacity);
  while (groups.Valid()) groups.Next();
  if (groups.damage() != BlockDamage::kNone) return std::nullopt;
  // Past the last group, the walk still holds its reading.
  return groups.reading();
}

ChainMapLocator::ChainMapLocator(const std::vector<IndexNode>& index,
                                 std::uint16_t capacity)
    : index_(&index), capacity_(capacity), mapped_(false) {}

ChainMapLocator::ChainMapLocator(const std::vector<IndexNode>& index,
                                 std::uint16_t capacity,
                                 const std::vector<ChainBlock>& chain)
    : index_(&index), capacity_(capacity) {
  Map(chain);
}

ChainMapLocator::ChainMapLocator(const BlockFile& file)
    : index_(&file.IndexNodes()), capacity_(file.BlockCapacity()) {
  BlockImage image;
  std::vector<ChainBlock> chain;
  ChainWalker walk(file.DataBlockCountAtOpen());
  for (walk.Start(0); walk.Valid(); walk.Follow(BlockLinkOf(image))) {
    // An unreadable block: the search meets it again and reports it there.
    const std::optional<ReadingCode> last =
        file.source().ReadDataBlock(walk.block(), &image).ok()
            ? LastGroupReading(image, file.BlockCapacity())
            : std::nullopt;
    if (!last) {
      mapped_ = false;
      return;
    }
    chain.push_back({walk.block(), *last});
  }
  // The links must stay within the counted blocks and visit each once.
  if (walk.damage() != ChainDamage::kNone) {
    mapped_ = false;
    return;
  }
  Map(chain);
}

void ChainMapLocator::Map(const std::vector<ChainBlock>& chain) {
  for (std::size_t i = 0; i < chain.size(); ++i) {
    // Readings ascend along the chain, so the last readings must too.
    if (i > 0 && CompareReadings(chain[i - 1].last_reading,
                                 chain[i].last_reading) >= 0) {
      mapped_ = false;
      return;
    }
    pending_.emplace_back(chain[i].number, chain[i].last_reading);
  }
  ApplyPending();
}

void ChainMapLocator::BlockWritten(std::uint16_t number,
                                   const BlockImage& image) {
  const bool first_write = looked_up_block_ != kNoLink;
  const bool in_place = first_write && number == looked_up_block_ &&
                        number < in_map_.size() && in_map_[number];
  looked_up_block_ = kNoLink;
  if (!mapped_) return;
  if (in_place) {
    // New blocks are written before the block worked on, so a first write
    // to the looked-up block is a change in place: it holds the groups it
    // held and the looked-up reading, and its last reading is the larger.
    const ReadingCode& old = entry_of_[number]->first;
    if (CompareReadings(looked_up_, old) > 0) {
      pending_.emplace_back(number, looked_up_);
    }
    return;
  }
  std::optional<ReadingCode> last = LastGroupReading(image, capacity_);
  if (!last) {
    mapped_ = false;
    return;
  }
  pending_.emplace_back(number, *last);
}

void ChainMapLocator::ApplyPending() {
  if (pending_.empty()) return;
  last_lookup_.reset();
  for (const auto& [number, reading] : pending_) {
    if (number < in_map_.size() && in_map_[number]) {
      spare_nodes_.push_back(blocks_.extract(entry_of_[number]));
      in_map_[number] = false;
    }
  }
  // The latest image of a block written twice counts.
  for (auto it = pending_.rbegin(); it != pending_.rend(); ++it) {
    const std::uint16_t number = it->first;
    if (number >= in_map_.size()) {
      in_map_.resize(number + 1u, false);
      entry_of_.resize(number + 1u);
    }
    if (in_map_[number]) continue;
    const auto [entry, inserted] = Insert(it->second, number);
    if (!inserted) mapped_ = false;
    entry_of_[number] = entry;
    in_map_[number] = true;
  }
  pending_.clear();
  // An empty block takes every reading that reaches it, so it can only
  // stand alone.
  if (blocks_.size() > 1 && blocks_.begin()->first.empty()) mapped_ = false;
}

std::pair<ChainMapLocator::ReadingMap::iterator, bool> ChainMapLocator::Insert(
    const ReadingCode& reading, std::uint16_t number) {
  if (spare_nodes_.empty()) return blocks_.emplace(reading, number);
  ReadingMap::node_type node = std::move(spare_nodes_.back());
  spare_nodes_.pop_back();
  node.key() = reading;
  node.mapped() = number;
  ReadingMap::insert_return_type result = blocks_.insert(std::move(node));
  if (!result.inserted) spare_nodes_.push_back(std::move(result.node));
  return {result.position, result.inserted};
}

std::uint16_t ChainMapLocator::StartBlock(const ReadingCode& reading) {
  ApplyPending();
  looked_up_block_ = Locate(reading);
  looked_up_ = reading;
  return looked_up_block_;
}

std::uint16_t ChainMapLocator::Locate(const ReadingCode& reading) {
  const std::uint16_t start = FindStartBlock(*index_, reading);
  if (!mapped_ || blocks_.empty()) return start;
  if (last_lookup_ && last_lookup_->start == start &&
      CompareReadings(reading, last_lookup_->last_reading) <= 0 &&
      (last_lookup_->first ||
       CompareReadings(last_lookup_->below, reading) < 0)) {
    return last_lookup_->block;
  }
  // The lower bound: the first block whose last reading is not below.
  ReadingMap::const_iterator target = blocks_.lower_bound(reading);
  const bool found = target != blocks_.cend();
  if (!found) target = std::prev(blocks_.cend());
  // The walk begins at the index's block: a later one in the chain wins.
  std::uint16_t block = target->second;
  if (start == target->second || start >= in_map_.size() || !in_map_[start] ||
      CompareReadings(entry_of_[start]->first, target->first) > 0) {
    block = start;
  }
  if (found) {
    // Given whole: clang does not take a nested struct with member
    // initializers as default-constructible inside its own class.
    LastLookup& last = last_lookup_.emplace(LastLookup{});
    last.last_reading = target->first;
    last.first = target == blocks_.cbegin();
    if (!last.first) last.below = std::prev(target)->first;
    last.start = start;
    last.block = block;
  }
  return block;
}

std::optional<std::uint16_t> ChainMapLocator::Previous(
    std::uint16_t number) const {
  const ReadingMap::const_iterator entry = entry_of_[number];
  if (entry == blocks_.cbegin()) return std::nullopt;
  return std::prev(entry)->second;
}

std::optional<std::uint16_t> ChainMapLocator::Next(std::uint16_t number) const {
  const ReadingMap::const_iterator next =
      std::next(ReadingMap::const_iterator(entry_of_[number]));
  if (next == blocks_.cend()) return std::nullopt;
  return next->second;
}

void ChainMapLocator::LastReadingChanged(std::uint16_t number,
                                         const ReadingCode& last) {
  pending_.emplace_back(number, last);
  ApplyPending();
}

void ChainMapLocator::LeftChain(std::uint16_t number) {
  last_lookup_.reset();
  blocks_.erase(entry_of_[number]);
  in_map_[number] = false;
}

std::vector<ChainBlock> ChainMapLocator::Chain() const {
  std::vector<ChainBlock> chain;
  chain.reserve(blocks_.size());
  for (const auto& [last, number] : blocks_) chain.push_back({number, last});
  return chain;
}

}  // namespace moriven
