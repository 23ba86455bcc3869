/*
 * Keeps block images in slots that are reached two ways: through slot_of_, by block number, and
 * through a doubly linked list of slot indices from the most to the least recently used. Storing
 * an image goes through Claim, which reuses the number's own slot, takes a new one, or empties the
 * oldest, writing that one out first if it is changed. changed_ counts the slots flagged as
 * changed, so the flag and the count must move together. With max_images_ 0 no slot exists, and
 * changed images go straight to the file.
 */
#include "dictionary/block_cache.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "dictionary/block_file.h"

namespace moriven {

BlockCache::BlockCache(std::size_t block_size, std::size_t max_images,
                       BlockFile* file)
    : block_size_(block_size), max_images_(max_images), file_(file) {
  assert(block_size <= kBlockImageSize);
}

// A hit moves the slot to the front of the list: after storing blocks 1, 2 and 3, finding 1 makes
// 2 the next to leave.
const BlockImage* BlockCache::Find(std::uint16_t number) {
  const std::uint32_t slot =
      number < slot_of_.size() ? slot_of_[number] : kNone;
  if (slot == kNone) {
    ++misses_;
    return nullptr;
  }
  if (slot != newest_) {
    Unlink(slot);
    LinkNewest(slot);
  }
  return slots_[slot].image;
}

// After a miss the result is *read itself, even when a copy was kept, so it changes with the
// caller's buffer.
const BlockImage& BlockCache::Read(std::uint16_t number, BlockImage* read,
                                   bool keep) {
  if (const BlockImage* kept = Find(number)) return *kept;
  assert(file_ != nullptr);
  file_->ReadDataBlock(number, read);
  if (keep) Store(number, *read);
  return *read;
}

void BlockCache::Store(std::uint16_t number, const BlockImage& image) {
  if (max_images_ == 0) return;
  Slot& slot = Place(number, image);
  // The flag can be set here only if this same number was kept changed, since Claim writes out a
  // changed image that leaves. The new image counts as the file's content, so the pending write is
  // dropped.
  if (slot.changed) --changed_;
  slot.changed = false;
}

void BlockCache::StoreChanged(std::uint16_t number, const BlockImage& image) {
  assert(file_ != nullptr);
  if (max_images_ == 0) {
    file_->WriteDataBlock(number, image);
    return;
  }
  MarkChanged(&Place(number, image));
}

BlockImage* BlockCache::LendImage() {
  if (max_images_ == 0) return nullptr;
  return NewImage();
}

const BlockImage& BlockCache::TakeChanged(std::uint16_t number,
                                          BlockImage** image) {
  assert(file_ != nullptr);
  if (max_images_ == 0) {
    file_->WriteDataBlock(number, **image);
    return **image;
  }
  assert(std::all_of((*image)->begin() + block_size_, (*image)->end(),
                     [](std::uint8_t byte) { return byte == 0; }));
  Slot& slot = Claim(number);
  // The slot's former image goes to the caller in exchange, so the number of images in use stays
  // the same and no block is copied.
  std::swap(slot.image, *image);
  slot.editable = ZeroAfterUsed(*slot.image);
  MarkChanged(&slot);
  return *slot.image;
}

BlockImage* BlockCache::Editable(std::uint16_t number) {
  const std::uint32_t slot =
      number < slot_of_.size() ? slot_of_[number] : kNone;
  if (slot == kNone || !slots_[slot].editable) return nullptr;
  return slots_[slot].image;
}

// The editable flag is not computed again, so the edit must leave the bytes after the new used
// length zero.
const BlockImage& BlockCache::ChangedInPlace(std::uint16_t number) {
  assert(number < slot_of_.size() && slot_of_[number] != kNone);
  Slot& slot = slots_[slot_of_[number]];
  MarkChanged(&slot);
  return *slot.image;
}

bool BlockCache::ZeroAfterUsed(const BlockImage& image) const {
  static constexpr BlockImage kZeros{};
  const std::size_t used = BlockUsedOf(image);
  // The size test comes first because block_size_ - used would wrap for a larger used. With a
  // block size of 1024 and 1000 bytes used, the last 24 are compared.
  return used <= block_size_ && std::memcmp(image.data() + used, kZeros.data(),
                                            block_size_ - used) == 0;
}

BlockImage* BlockCache::NewImage() {
  if (!images_) {
    // One image for each possible slot, plus the lent one that TakeChanged exchanges.
    images_ = std::make_unique<platform::ImageMemory>(
        (max_images_ + kLentImages) * sizeof(BlockImage));
  }
  assert(images_given_ < max_images_ + kLentImages);
  // ImageMemory's bytes start zeroed.
  return reinterpret_cast<BlockImage*>(images_->data()) + images_given_++;
}

void BlockCache::MarkChanged(Slot* slot) {
  if (!slot->changed) ++changed_;
  slot->changed = true;
}

// Changed blocks 3, 4 and 7 go out as two writes: 7 is not 3 + 2, so the run 3, 4 is written and a
// new one starts at 7. The walk by block number gives the file order, whatever the order of use.
void BlockCache::WriteBack() {
  // Changed blocks next to each other in the file go out in one write.
  std::vector<const BlockImage*> run;
  std::size_t first = 0;
  auto write_run = [&] {
    if (!run.empty()) {
      file_->WriteDataBlocks(static_cast<std::uint16_t>(first), run);
    }
    run.clear();
  };
  // number is a size_t because slot_of_ can hold 65536 entries, which a 16-bit counter would never
  // reach.
  for (std::size_t number = 0; number < slot_of_.size(); ++number) {
    const std::uint32_t slot = slot_of_[number];
    if (slot == kNone || !slots_[slot].changed) continue;
    if (number != first + run.size()) {
      write_run();
      first = number;
    }
    run.push_back(slots_[slot].image);
    slots_[slot].changed = false;
    --changed_;
  }
  // The last run has no following block to end it, so it is written here.
  write_run();
}

void BlockCache::Discard() {
  slots_.clear();
  std::fill(slot_of_.begin(), slot_of_.end(), kNone);
  newest_ = kNone;
  oldest_ = kNone;
  changed_ = 0;
}

// Call only for a changed slot that still has its old number: the count drops by one
// unconditionally, and the number tells where the image is written.
void BlockCache::WriteSlot(Slot* slot) {
  file_->WriteDataBlock(slot->number, *slot->image);
  slot->changed = false;
  --changed_;
}

BlockCache::Slot& BlockCache::Place(std::uint16_t number,
                                    const BlockImage& image) {
  Slot& slot = Claim(number);
  std::memcpy(slot.image->data(), image.data(), block_size_);
  slot.editable = ZeroAfterUsed(*slot.image);
  return slot;
}

// Needs max_images_ above 0, or there would be no oldest slot to empty; the callers return earlier
// in that case. The flags changed and editable are left for the caller to set. The reference holds
// only until the next Claim, since slots_ may grow and move.
BlockCache::Slot& BlockCache::Claim(std::uint16_t number) {
  if (number >= slot_of_.size()) slot_of_.resize(number + 1u, kNone);
  std::uint32_t slot = slot_of_[number];
  if (slot != kNone) {
    Unlink(slot);
  } else if (slots_.size() < max_images_) {
    slot = static_cast<std::uint32_t>(slots_.size());
    // Made zeroed, and never more than block_size bytes are copied in (an
    // image taken in exchange is zero after them too): the bytes after
    // block_size stay zero in every image kept.
    slots_.push_back({NewImage(), number});
  } else {
    slot = oldest_;
    // The image leaving is written first: it may be the file's only copy.
    if (slots_[slot].changed) WriteSlot(&slots_[slot]);
    Unlink(slot);
    slot_of_[slots_[slot].number] = kNone;
    slots_[slot].number = number;
  }
  slot_of_[number] = slot;
  LinkNewest(slot);
  return slots_[slot];
}

// A slot without a newer neighbour is the head and one without an older is the tail, so newest_
// and oldest_ move on in those cases. Taking out the only slot leaves both kNone.
void BlockCache::Unlink(std::uint32_t slot) {
  Slot& entry = slots_[slot];
  if (entry.newer != kNone) {
    slots_[entry.newer].older = entry.older;
  } else {
    newest_ = entry.older;
  }
  if (entry.older != kNone) {
    slots_[entry.older].newer = entry.newer;
  } else {
    oldest_ = entry.newer;
  }
  entry.newer = kNone;
  entry.older = kNone;
}

// The slot must be out of the list already. In an empty list it becomes the oldest as well as the
// newest.
void BlockCache::LinkNewest(std::uint32_t slot) {
  slots_[slot].older = newest_;
  slots_[slot].newer = kNone;
  if (newest_ != kNone) slots_[newest_].newer = slot;
  newest_ = slot;
  if (oldest_ == kNone) oldest_ = slot;
}

}  // namespace moriven
