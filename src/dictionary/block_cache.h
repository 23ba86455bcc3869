// BlockCache: data block images kept after they were written, so that a
// search reads a block it changed a moment ago from memory, not the file.
//
// Write-through: every image is in the file before it is stored here; the
// cache only spares reads and never holds a change the file lacks. It
// keeps the block written last (none with capacity 0).
#ifndef MORIVEN_DICTIONARY_BLOCK_CACHE_H_
#define MORIVEN_DICTIONARY_BLOCK_CACHE_H_

#include <cstddef>
#include <cstdint>

#include "dictionary/layout.h"

namespace moriven {

class BlockCache {
 public:
  // Images are kept as a read of block_size bytes gives them back: the
  // bytes after block_size are zero. capacity is 0 or 1 images.
  BlockCache(std::size_t block_size, std::size_t capacity);
  BlockCache(const BlockCache&) = delete;
  BlockCache& operator=(const BlockCache&) = delete;

  // The image of data block number, or null when it is not kept. Valid
  // until the next Store.
  const BlockImage* Find(std::uint16_t number) const;
  // Data block number now holds image in the file.
  void Store(std::uint16_t number, const BlockImage& image);

 private:
  std::size_t block_size_;
  std::size_t capacity_;
  std::uint16_t kept_number_ = kNoLink;
  BlockImage kept_{};
};

}  // namespace moriven

#endif  // MORIVEN_DICTIONARY_BLOCK_CACHE_H_
