#include "dictionary/compaction.h"

#include <algorithm>
#include <cassert>

#include "dictionary/coding.h"
#include "dictionary/layout.h"

namespace moriven {
namespace {

// The blocks the index names keep their numbers; block 0 starts the chain
// whatever the index holds.
std::uint16_t FixedBlocks(const BlockFile& file) {
  return std::max<std::uint16_t>(file.IndexEntryCount(), 1);
}

// What becomes of each counted block's position while the blocks move.
enum class Slot : std::uint8_t {
  kFree,    // no chain block stands there: it may be written over
  kUnread,  // a chain block stands there, not yet read
  kRead,    // its block was read: it may be written over
};

}  // namespace

bool HoldsUnusedSpace(const BlockFile& file, std::uint16_t count,
                      const std::vector<ChainBlock>& chain) {
  if (chain.size() < count) return true;
  const platform::Result<std::uint64_t> size = file.file().Size();
  const std::uint64_t counted =
      (std::uint64_t{file.DataBlockBase()} + count) * file.BlockSize();
  return size.ok() && size.value() > counted;
}

void CompactChain(BlockFile* file, BlockCache* cache,
                  std::vector<ChainBlock>* chain) {
  // Nothing read is kept: a kept image could leave for it, written where
  // the moves may already have put another block.
  auto read = [&](std::uint16_t number, BlockImage* image) {
    const BlockImage& block = cache->Read(number, image, /*keep=*/false);
    if (&block != image) *image = block;
  };
  const std::size_t length = chain->size();
  std::uint16_t highest = 0;
  for (const ChainBlock& block : *chain) {
    highest = std::max(highest, block.number);
  }
  // new_number[old]: kNoLink for a block beside the chain.
  std::vector<std::uint16_t> new_number(std::size_t{highest} + 1, kNoLink);
  const std::uint16_t fixed = FixedBlocks(*file);
  std::uint16_t next = fixed;
  for (const ChainBlock& block : *chain) {
    new_number[block.number] = block.number < fixed ? block.number : next++;
  }
  assert(next == length || fixed > length);
  // The link each block gets: its successor's new number.
  std::vector<std::uint16_t> new_link(new_number.size(), kNoLink);
  for (std::size_t i = 0; i + 1 < length; ++i) {
    new_link[(*chain)[i].number] = new_number[(*chain)[i + 1].number];
  }
  std::vector<Slot> slots(std::max<std::size_t>(new_number.size(), length),
                          Slot::kFree);
  for (const ChainBlock& block : *chain) slots[block.number] = Slot::kUnread;

  BlockImage moving{};
  BlockImage displaced{};
  for (const ChainBlock& start : *chain) {
    if (slots[start.number] != Slot::kUnread) continue;
    std::uint16_t from = start.number;
    read(from, &moving);
    slots[from] = Slot::kRead;
    // Follows the cycle (or path) of moves from start: each block goes to
    // its new number, displacing the block there when that is unread.
    for (;;) {
      const std::uint16_t to = new_number[from];
      // A block that keeps its number and its link, and that the file holds
      // as it is, is not written again.
      const bool same = to == from && BlockLinkOf(moving) == new_link[from] &&
                        !cache->IsChanged(from);
      SetBlockLink(&moving, new_link[from]);
      const bool carry_on = slots[to] == Slot::kUnread;
      if (carry_on) {
        read(to, &displaced);
        slots[to] = Slot::kRead;
      }
      if (!same) file->WriteDataBlock(to, moving);
      if (!carry_on) break;
      std::swap(moving, displaced);
      from = to;
    }
  }
  cache->Discard();
  BlockImage header = file->HeaderImage();
  EncodeFixed16(header.data() + kOffsetDataBlockCount,
                static_cast<std::uint16_t>(length));
  file->WriteBlock(0, header);
  file->CutAfterDataBlocks(static_cast<std::uint16_t>(length));
  for (ChainBlock& block : *chain) block.number = new_number[block.number];
}

}  // namespace moriven
