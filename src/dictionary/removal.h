// Removal: taking a form's item out of a dictionary, leaving the layout
// registration would have made without it.
//
// An item goes from its word record; a record left without items goes,
// and a group left without records goes too, the group after it being
// re-encoded against its new neighbour (its shared prefix may shrink, so
// it may store more codes; the group taken out always frees more than
// that). A data block left without groups leaves the chain, unless it is
// the chain's only block: its predecessor's link passes it by. A block the
// index names (block 0, which starts the chain, among them) stays on the
// chain: it takes over the next block's bytes, or else the previous one's,
// when that block is named by no index entry, and that block leaves
// instead; when both are named, the form's item stays (kIndexedBlock). A
// block left behind is unused space, reached by no link, until the
// compaction at the end (compaction.h). Removal never adds a block and
// never changes the index.
//
// Blocks are read and changed through the cache registration uses
// (block_cache.h), so a block is read once while it is kept and every
// changed block is written once, when it leaves the cache or at WriteBack.
#ifndef MORIVEN_DICTIONARY_REMOVAL_H_
#define MORIVEN_DICTIONARY_REMOVAL_H_

#include <cstdint>
#include <vector>

#include "dictionary/block_cache.h"
#include "dictionary/block_file.h"
#include "dictionary/block_locator.h"
#include "dictionary/chain_walker.h"
#include "dictionary/checker.h"
#include "dictionary/group_codec.h"
#include "dictionary/layout.h"
#include "dictionary/outcomes.h"
#include "dictionary/records.h"

namespace moriven {

// What one block's removal edit found.
enum class BlockRemoval {
  kRemoved,    // *result holds the block without the item
  kAbsent,     // the block holds the reading's place, not the item
  kFurtherOn,  // every group of the block sorts before the reading
  kBroken,     // a group on the way is damaged
};

// Takes form's item out of block (its used length within capacity) into
// *result; nothing else of block changes, but for the header of the group
// after a group taken out.
BlockRemoval RemoveFromBlock(const BlockImage& block, const FormBytes& form,
                             std::uint16_t capacity, BlockImage* result);

class Remover {
 public:
  // chain: the blocks of file's sound chain in order with their last
  // readings, as the check found them; the chain map (block_locator.h)
  // keeps it from then on and says where each form's search starts. A block
  // that cache holds is not read from file; changed blocks go to the cache,
  // which writes them.
  Remover(const BlockFile& file, BlockCache* cache,
          std::vector<ChainBlock> chain);
  Remover(const Remover&) = delete;
  Remover& operator=(const Remover&) = delete;

  // Removes one form. A damaged dictionary ends the run (FatalError), as
  // does failed block I/O.
  RemoveStatus Remove(const FormToStore& form);

  std::int32_t removed_count() const { return removed_count_; }
  std::int32_t absent_count() const { return absent_count_; }
  std::int32_t refused_count() const { return refused_count_; }
  // The chain as the removals so far left it.
  std::vector<ChainBlock> chain() const { return locator_.Chain(); }

 private:
  // Stores the edit of block number: in place, or, for a block left
  // empty, its leaving the chain (or a neighbour's); false when the block
  // must stay and may not be empty.
  bool StoreEdit(std::uint16_t number, const BlockImage& before,
                 const BlockImage& after);
  // True when the index names the block.
  bool Indexed(std::uint16_t number) const;
  // Data block number as the cache or else the file holds it, into *image.
  void ReadBlock(std::uint16_t number, BlockImage* image);
  [[noreturn]] void Broken(std::uint16_t block) const;

  const BlockFile& file_;
  BlockCache* cache_;
  // The chain in order, kept as removals change it.
  ChainMapLocator locator_;
  ChainWalker walk_;
  std::int32_t removed_count_ = 0;
  std::int32_t absent_count_ = 0;
  std::int32_t refused_count_ = 0;
  FormBytes form_;
  BlockImage read_{};
  BlockImage edited_{};
};

}  // namespace moriven

#endif  // MORIVEN_DICTIONARY_REMOVAL_H_
