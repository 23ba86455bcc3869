#include "dictionary/block_cache.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dictionary/block_file.h"
#include "platform/file.h"

namespace moriven {
namespace {

BlockImage Filled(std::uint8_t value) {
  BlockImage image;
  image.fill(value);
  return image;
}

// Which of the blocks 0..9 the cache holds, found in that order (which
// refreshes them in that order too).
std::string Kept(BlockCache* cache) {
  std::string kept;
  for (std::uint16_t number = 0; number < 10; ++number) {
    if (cache->Find(number) != nullptr) kept += std::to_string(number);
  }
  return kept;
}

TEST(BlockCacheTest, DropsTheLeastRecentlyUsedImage) {
  BlockCache cache(kLargeBlockSize, 3);
  for (std::uint16_t number : {1, 2, 3}) cache.Store(number, Filled(number));
  ASSERT_NE(cache.Find(1), nullptr);  // 2 is now the oldest
  cache.Store(4, Filled(4));
  EXPECT_EQ(cache.size(), 3u);
  ASSERT_EQ(cache.Find(2), nullptr);
  // Storing a kept block again replaces its image and refreshes it.
  cache.Store(3, Filled(0x33));
  cache.Store(5, Filled(5));  // drops 1
  EXPECT_EQ(Kept(&cache), "345");
  EXPECT_EQ((*cache.Find(3))[100], 0x33);
  EXPECT_EQ((*cache.Find(5))[100], 5);
  cache.Store(6, Filled(6));  // drops 4, the oldest after the finds above
  EXPECT_EQ(Kept(&cache), "356");
}

TEST(BlockCacheTest, NoCapacityKeepsNothing) {
  BlockCache cache(kLargeBlockSize, 0);
  cache.Store(0, Filled(1));
  EXPECT_EQ(cache.Find(0), nullptr);
  EXPECT_EQ(cache.size(), 0u);
  EXPECT_EQ(cache.misses(), 1u);
}

TEST(BlockCacheTest, KeepsWhatAReadOfTheBlockSizeGivesBack) {
  BlockCache cache(kSmallBlockSize, 1);
  cache.Store(7, Filled(0xAB));
  const BlockImage* kept = cache.Find(7);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ((*kept)[kSmallBlockSize - 1], 0xAB);
  EXPECT_EQ((*kept)[kSmallBlockSize], 0);
  EXPECT_EQ(kept->back(), 0);
}

// The data blocks of a file of one header block: which are all-value bytes.
std::string Written(const std::string& bytes) {
  std::string written;
  for (std::size_t block = 1; block * kLargeBlockSize < bytes.size(); ++block) {
    written += std::to_string(static_cast<int>(
        static_cast<std::uint8_t>(bytes[block * kLargeBlockSize + 100])));
  }
  return written;
}

// A changed image reaches the file only when it leaves the cache or at
// WriteBack, and a find returns it, not the file's older bytes.
TEST(BlockCacheTest, AChangedImageIsWrittenWhenItLeavesAndAtWriteBack) {
  std::string bytes;
  platform::MemoryFile bytes_file(&bytes);
  CreateEmptyDictionary(&bytes_file);
  bytes.resize(5 * kLargeBlockSize);  // data blocks 0 to 3, zero
  BlockFile file(std::make_unique<platform::MemoryFile>(&bytes));
  BlockCache cache(kLargeBlockSize, 2, &file);
  cache.StoreChanged(0, Filled(1));
  cache.StoreChanged(1, Filled(2));
  EXPECT_EQ(Written(bytes), "0000");
  EXPECT_EQ(cache.changed(), 2u);
  cache.StoreChanged(0, Filled(3));  // changed again, still kept
  cache.Store(2, Filled(0));         // 1 leaves: written
  EXPECT_EQ(Written(bytes), "0200");
  EXPECT_EQ((*cache.Find(0))[100], 3);
  cache.WriteBack();
  EXPECT_EQ(Written(bytes), "3200");
  EXPECT_EQ(cache.changed(), 0u);
  cache.WriteBack();  // nothing changed: nothing written again
  bytes[kLargeBlockSize + 100] = 9;
  cache.WriteBack();
  EXPECT_EQ(Written(bytes), "9200");
  // Without room, a change goes to the file at once.
  BlockCache none(kLargeBlockSize, 0, &file);
  none.StoreChanged(3, Filled(4));
  EXPECT_EQ(Written(bytes), "9204");
}

// WriteBack writes each run of neighbouring changed blocks at once, with the
// bytes that writing them one by one gives.
TEST(BlockCacheTest, WriteBackWritesNeighboursAsOneWrite) {
  class CountingFile : public platform::MemoryFile {
   public:
    CountingFile(std::string* bytes, int* writes)
        : MemoryFile(bytes), writes_(writes) {}
    platform::MaybeError WriteAt(std::uint64_t offset, const void* buf,
                                 std::size_t n) override {
      ++*writes_;
      return MemoryFile::WriteAt(offset, buf, n);
    }

   private:
    int* writes_;
  };
  constexpr std::uint16_t kBlocks = BlockFile::kWriteRunBlocks + 10;
  std::string empty;
  platform::MemoryFile empty_file(&empty);
  CreateEmptyDictionary(&empty_file);
  empty.resize((kBlocks + 2) * kLargeBlockSize);
  std::string one_by_one = empty;
  std::string runs = empty;
  int writes = 0;
  BlockFile general(std::make_unique<platform::MemoryFile>(&one_by_one));
  BlockFile fast(std::make_unique<CountingFile>(&runs, &writes));
  BlockCache at_once(kLargeBlockSize, 0, &general);
  BlockCache kept(kLargeBlockSize, kBlocks, &fast);
  // Blocks 0 to 2, then 4 to kBlocks - 1 (more than one write's worth).
  for (std::uint16_t number = 0; number < kBlocks; ++number) {
    if (number == 3) continue;
    const BlockImage image = Filled(static_cast<std::uint8_t>(number % 7));
    at_once.StoreChanged(number, image);
    kept.StoreChanged(number, image);
  }
  kept.Store(3, Filled(9));  // kept unchanged: not written
  EXPECT_EQ(writes, 0);
  kept.WriteBack();
  EXPECT_EQ(writes, 3);
  EXPECT_EQ(kept.changed(), 0u);
  EXPECT_EQ(runs, one_by_one);
}

// TakeChanged keeps the given image itself, changed, and hands back the
// one it replaced; without room it writes the image at once.
TEST(BlockCacheTest, TakeChangedKeepsTheImageAndHandsBackTheOldOne) {
  std::string bytes;
  platform::MemoryFile bytes_file(&bytes);
  CreateEmptyDictionary(&bytes_file);
  bytes.resize(3 * kLargeBlockSize);  // data blocks 0 and 1, zero
  BlockFile file(std::make_unique<platform::MemoryFile>(&bytes));
  BlockCache cache(kLargeBlockSize, 1, &file);
  cache.Store(0, Filled(1));
  BlockImage* image = cache.LendImage();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ((*image)[100], 0);  // lent zeroed
  *image = Filled(2);
  const BlockImage* given = image;
  EXPECT_EQ(&cache.TakeChanged(0, &image), given);
  EXPECT_EQ(cache.Find(0), given);
  EXPECT_EQ((*image)[100], 1);
  EXPECT_EQ(cache.changed(), 1u);
  *image = Filled(3);
  cache.TakeChanged(1, &image);  // 0 leaves: written
  EXPECT_EQ(Written(bytes), "20");
  BlockCache none(kLargeBlockSize, 0, &file);
  EXPECT_EQ(none.LendImage(), nullptr);
  BlockImage own = Filled(2);
  BlockImage* own_image = &own;
  EXPECT_EQ(&none.TakeChanged(1, &own_image), &own);
  EXPECT_EQ(Written(bytes), "22");
}

}  // namespace
}  // namespace moriven
