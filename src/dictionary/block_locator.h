// ChainMapLocator: the one answer to where a reading belongs, for
// registration, removal and --find.
//
// Blocks stand in reading order along the chain, so the chain order is the
// order of the blocks' last readings. The locator keeps each data block's
// last reading in an ordered map and names the first block whose last
// reading does not sort before the reading (the last block when there is
// none): exactly the block where the walk along the links would place it.
// Registration tells it of every block it writes, removal of every block
// it changes or takes off the chain, so only that one block is read per
// form (and not even that when the block cache holds it).
//
// Without a map (a locator made from the index alone, as --find makes
// it), or when the map cannot stand for the chain (a block it cannot
// decode, two blocks with one last reading, a chain it cannot follow at
// opening), the locator gives the index's start block, and the caller
// walks the links from there.
#ifndef MORIVEN_DICTIONARY_BLOCK_LOCATOR_H_
#define MORIVEN_DICTIONARY_BLOCK_LOCATOR_H_

#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "dictionary/block_file.h"
#include "dictionary/chain_walker.h"
#include "dictionary/index.h"
#include "dictionary/layout.h"
#include "dictionary/reading_order.h"
#include "text/bounded_text.h"

namespace moriven {

// What registration asks of a locator (tests put their own in between).
// The search goes on along the links from the block it names, so any
// block at or before the reading's place in the chain is right.
class BlockLocator {
 public:
  virtual ~BlockLocator() = default;
  virtual std::uint16_t StartBlock(const ReadingCode& reading) = 0;
  // Data block number now holds image (a changed block or a new one).
  virtual void BlockWritten(std::uint16_t number, const BlockImage& image) = 0;
};

// The reading of the block's last group; empty for an empty block. None
// when the groups do not decode within the used length.
std::optional<ReadingCode> LastGroupReading(const BlockImage& image,
                                            std::uint16_t capacity);

class ChainMapLocator : public BlockLocator {
 public:
  // From the index alone (which must outlive the locator): nothing is
  // mapped, every reading starts at its index block.
  ChainMapLocator(const std::vector<IndexNode>& index, std::uint16_t capacity);
  // The chain as a check of the same file found it, in chain order; no
  // block is read.
  ChainMapLocator(const std::vector<IndexNode>& index, std::uint16_t capacity,
                  const std::vector<ChainBlock>& chain);
  // Follows file's chain from data block 0 once to learn its blocks.
  explicit ChainMapLocator(const BlockFile& file);

  std::uint16_t StartBlock(const ReadingCode& reading) override;
  void BlockWritten(std::uint16_t number, const BlockImage& image) override;

  // False without a map, and once the locator has fallen back to the
  // index.
  bool mapped() const { return mapped_; }

  // Removal's view of the map: a block's neighbours in chain order, its
  // last reading changed, its leaving the chain, the chain in order.
  // REQUIRES: mapped(), and number is on the chain.
  std::optional<std::uint16_t> Previous(std::uint16_t number) const;
  std::optional<std::uint16_t> Next(std::uint16_t number) const;
  bool OnChain(std::uint16_t number) const {
    return number < in_map_.size() && in_map_[number];
  }
  std::size_t ChainLength() const { return blocks_.size(); }
  const ReadingCode& LastReading(std::uint16_t number) const {
    return entry_of_[number]->first;
  }
  void LastReadingChanged(std::uint16_t number, const ReadingCode& last);
  void LeftChain(std::uint16_t number);
  std::vector<ChainBlock> Chain() const;

 private:
  // Orders readings as CompareReadings does.
  struct ReadingLess {
    bool operator()(const ReadingCode& a, const ReadingCode& b) const {
      return CompareReadings(a, b) < 0;
    }
  };
  using ReadingMap = std::map<ReadingCode, std::uint16_t, ReadingLess>;

  void Map(const std::vector<ChainBlock>& chain);
  std::uint16_t Locate(const ReadingCode& reading);
  // Moves the blocks written since the last lookup to their new keys; the
  // blocks of one edit may pass through shared readings on the way.
  void ApplyPending();
  // Inserts as the map's emplace does, into a spare node when one is kept.
  std::pair<ReadingMap::iterator, bool> Insert(const ReadingCode& reading,
                                               std::uint16_t number);

  const std::vector<IndexNode>* index_;
  std::uint16_t capacity_;
  bool mapped_ = true;
  ReadingMap blocks_;                           // last reading -> data block
  std::vector<ReadingMap::iterator> entry_of_;  // by data block number
  std::vector<bool> in_map_;
  std::vector<std::pair<std::uint16_t, ReadingCode>> pending_;
  // Nodes of moved entries, kept for their new keys: a block's key changes
  // with almost every form registered into it.
  std::vector<ReadingMap::node_type> spare_nodes_;

  // The last lookup that found an entry, with the readings that bound its
  // range copied out of the map: forms of one entry mostly go to one
  // block, and then no map node is visited. Cleared when the map changes.
  struct LastLookup {
    ReadingCode last_reading;  // the entry's key
    bool first = false;        // the map's first entry: no lower bound
    ReadingCode below;         // the key in front of it
    std::uint16_t start = 0;   // the index's block for the lookup
    std::uint16_t block = 0;   // the answer
  };
  std::optional<LastLookup> last_lookup_;
  // The last lookup, until the first write after it.
  ReadingCode looked_up_;
  std::uint16_t looked_up_block_ = kNoLink;
};

}  // namespace moriven

#endif  // MORIVEN_DICTIONARY_BLOCK_LOCATOR_H_
