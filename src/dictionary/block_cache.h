// BlockCache: data block images, so that a search reads a block from
// memory, not the file, and a changed block is written once.
//
// An image is kept as the file holds it (Store) or changed (StoreChanged).
// A changed image is written to the file when it leaves the cache and at
// WriteBack, in any order; with max_images 0 it is written at once. It keeps
// at most max_images images; storing one more lets the least recently found
// or stored leave. A block is read from the file only when it is not kept,
// so a read never meets bytes older than the cache's.
//
// Sound because the run is the file's only writer: the file is private to
// the run until it replaces the dictionary, so no block changes behind a
// kept image.
#ifndef MORIVEN_DICTIONARY_BLOCK_CACHE_H_
#define MORIVEN_DICTIONARY_BLOCK_CACHE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "dictionary/layout.h"
#include "platform/image_memory.h"

namespace moriven {

class BlockFile;

class BlockCache {
 public:
  // Images are kept as a read of block_size bytes gives them back: the
  // bytes after block_size are zero. Blocks are read from file and
  // changed images written to it; file must outlive the cache. A cache
  // without it reads nothing and takes no change.
  BlockCache(std::size_t block_size, std::size_t max_images,
             BlockFile* file = nullptr);
  BlockCache(const BlockCache&) = delete;
  BlockCache& operator=(const BlockCache&) = delete;

  // The image of data block number, or null when it is not kept; a found
  // image becomes the most recently used. Valid until the next Store.
  const BlockImage* Find(std::uint16_t number);
  // The image of data block number: the kept one (found, as Find), else
  // the file's, read into *read and, when keep, kept too. Valid until the
  // next Store or change of *read. A failed or short read ends the run
  // (ReadFailed).
  const BlockImage& Read(std::uint16_t number, BlockImage* read,
                         bool keep = true);
  // Data block number now holds image in the file.
  void Store(std::uint16_t number, const BlockImage& image);
  // Data block number is to hold image; the file gets it later. A failed
  // write of an image that leaves the cache ends the run (FatalError).
  void StoreChanged(std::uint16_t number, const BlockImage& image);
  // An image of the cache's own, zeroed, for the caller to fill and hand
  // to TakeChanged; null when the cache keeps nothing. Valid while the
  // cache lives; at most kLentImages are lent.
  static constexpr std::size_t kLentImages = 1;
  BlockImage* LendImage();
  // As StoreChanged, but the cache keeps *image itself and hands back in
  // *image one of its own whose bytes are unspecified (the image it
  // replaced, as a rule), so that nothing is copied. The kept image; valid
  // until the next Store. REQUIRES: *image was lent by this cache or handed
  // back by it (any image when it keeps nothing); its bytes after
  // block_size are zero.
  const BlockImage& TakeChanged(std::uint16_t number, BlockImage** image);
  // The image of data block number, or null when it is not kept; not
  // counted as a use.
  const BlockImage* Kept(std::uint16_t number) const {
    const std::uint32_t slot =
        number < slot_of_.size() ? slot_of_[number] : kNone;
    return slot == kNone ? nullptr : slots_[slot].image;
  }
  // The kept image of number for a change where it stands, or null: only
  // an image whose bytes after its used length are zero (as every image
  // an edit builds) is given, so that an edit that moves bytes within it
  // leaves what rebuilding it would. Not counted as a use. Valid until the
  // next Store.
  BlockImage* Editable(std::uint16_t number);
  // Number's kept image, given by Editable, was changed; the file gets it
  // later, as with StoreChanged.
  const BlockImage& ChangedInPlace(std::uint16_t number);
  // Writes every changed image, in block order, each run of neighbours in
  // the file as one write; they are then as the file holds them.
  void WriteBack();
  // True when number's image is kept changed, not yet written.
  bool IsChanged(std::uint16_t number) const {
    return number < slot_of_.size() && slot_of_[number] != kNone &&
           slots_[slot_of_[number]].changed;
  }
  // Forgets every image, changed ones unwritten: for a caller that has
  // written what it needed of them itself.
  void Discard();

  // Images kept now, changed images among them, and the finds that found
  // none since the start.
  std::size_t size() const { return slots_.size(); }
  std::size_t max_images() const { return max_images_; }
  std::size_t changed() const { return changed_; }
  std::uint64_t misses() const { return misses_; }

 private:
  static constexpr std::uint32_t kNone = 0xFFFFFFFF;

  // One kept image, in a list from the most recently used to the least.
  struct Slot {
    BlockImage* image = nullptr;  // in images_
    std::uint16_t number = 0;
    std::uint32_t newer = kNone;
    std::uint32_t older = kNone;
    bool changed = false;
    bool editable = false;  // zero after its used length
  };

  // The slot for number, made the newest; the one that leaves for it is
  // written first when changed. Place copies image into it.
  Slot& Claim(std::uint16_t number);
  Slot& Place(std::uint16_t number, const BlockImage& image);
  bool ZeroAfterUsed(const BlockImage& image) const;
  void MarkChanged(Slot* slot);
  void WriteSlot(Slot* slot);
  // The next image of images_ not yet given out, zeroed.
  BlockImage* NewImage();
  void Unlink(std::uint32_t slot);
  void LinkNewest(std::uint32_t slot);

  std::size_t block_size_;
  std::size_t max_images_;
  BlockFile* file_;
  std::size_t changed_ = 0;
  // Every image of the cache, made at the first need: one region, so
  // that tens of thousands of them cost few page faults.
  std::unique_ptr<platform::ImageMemory> images_;
  std::size_t images_given_ = 0;
  std::vector<Slot> slots_;
  std::vector<std::uint32_t> slot_of_;  // by data block number, or kNone
  std::uint32_t newest_ = kNone;
  std::uint32_t oldest_ = kNone;
  std::uint64_t misses_ = 0;
};

}  // namespace moriven

#endif  // MORIVEN_DICTIONARY_BLOCK_CACHE_H_
