// BlockCache: data block images as the file holds them, so that a search
// reads a block from memory, not the file.
//
// Write-through: every image is in the file before it is stored here; the
// cache only spares reads and never holds a change the file lacks. It
// keeps at most capacity images (none with capacity 0); storing one more
// drops the least recently found or stored.
//
// Sound because the run is the dictionary's only writer: it created the
// file and holds it under an exclusive lock for as long as it is open, so
// no block changes behind a kept image. A kept block is never read again.
#ifndef MORIVEN_DICTIONARY_BLOCK_CACHE_H_
#define MORIVEN_DICTIONARY_BLOCK_CACHE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "dictionary/layout.h"

namespace moriven {

class BlockCache {
 public:
  // A run keeps up to 48 MiB of images: the whole of a dictionary of a
  // million forms.
  static constexpr std::size_t kDefaultCapacity =
      48 * 1024 * 1024 / kBlockImageSize;

  // Images are kept as a read of block_size bytes gives them back: the
  // bytes after block_size are zero.
  BlockCache(std::size_t block_size, std::size_t capacity);
  BlockCache(const BlockCache&) = delete;
  BlockCache& operator=(const BlockCache&) = delete;

  // The image of data block number, or null when it is not kept; a found
  // image becomes the most recently used. Valid until the next Store.
  const BlockImage* Find(std::uint16_t number);
  // Data block number now holds image in the file.
  void Store(std::uint16_t number, const BlockImage& image);

  // Images kept now, and the finds that found none since the start.
  std::size_t size() const { return slots_.size(); }
  std::uint64_t misses() const { return misses_; }

 private:
  static constexpr std::uint32_t kNone = 0xFFFFFFFF;

  // One kept image, in a list from the most recently used to the least.
  struct Slot {
    std::unique_ptr<BlockImage> image;  // stays put while slots_ grows
    std::uint16_t number = 0;
    std::uint32_t newer = kNone;
    std::uint32_t older = kNone;
  };

  void Unlink(std::uint32_t slot);
  void LinkNewest(std::uint32_t slot);

  std::size_t block_size_;
  std::size_t capacity_;
  std::vector<Slot> slots_;
  std::vector<std::uint32_t> slot_of_;  // by data block number, or kNone
  std::uint32_t newest_ = kNone;
  std::uint32_t oldest_ = kNone;
  std::uint64_t misses_ = 0;
};

}  // namespace moriven

#endif  // MORIVEN_DICTIONARY_BLOCK_CACHE_H_
