#include "dictionary/block_cache.h"

#include <gtest/gtest.h>

#include <string>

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

}  // namespace
}  // namespace moriven
