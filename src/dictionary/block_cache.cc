#include "dictionary/block_cache.h"

#include <algorithm>
#include <cassert>

namespace moriven {

BlockCache::BlockCache(std::size_t block_size, std::size_t capacity)
    : block_size_(block_size), capacity_(capacity) {
  assert(block_size <= kBlockImageSize && capacity <= 1);
}

const BlockImage* BlockCache::Find(std::uint16_t number) const {
  return capacity_ != 0 && number == kept_number_ ? &kept_ : nullptr;
}

void BlockCache::Store(std::uint16_t number, const BlockImage& image) {
  if (capacity_ == 0) return;
  kept_number_ = number;
  std::copy(image.begin(), image.begin() + block_size_, kept_.begin());
  std::fill(kept_.begin() + block_size_, kept_.end(), 0);
}

}  // namespace moriven
