/*
 * Drives a ChainWalker over small in-memory link tables instead of real blocks. A helper runs one
 * complete walk and returns the blocks it stood at; the tests then ask the same walker for its
 * damage, its counts and the blocks it reached, which stay readable until the next Start.
 */
#include "dictionary/chain_walker.h"

#include <cstdint>
#include <vector>

#include "gtest/gtest.h"

namespace moriven {
namespace {

// Walks links (link of block b at links[b]) from start; the blocks stood at.
std::vector<std::uint16_t> Walk(ChainWalker* walk,
                                const std::vector<std::uint16_t>& links,
                                std::uint16_t start = 0) {
  std::vector<std::uint16_t> blocks;
  // The table's size is the block count, so links is indexed only with blocks the walker has
  // accepted; a start past the count never enters the loop.
  for (walk->Start(start, static_cast<std::uint16_t>(links.size()));
       walk->Valid(); walk->Follow(links[walk->block()])) {
    blocks.push_back(walk->block());
  }
  return blocks;
}

TEST(ChainWalker, FollowsTheLinksAndStopsAtDamage) {
  using Blocks = std::vector<std::uint16_t>;
  const struct {
    const char* label;
    Blocks links;
    std::uint16_t start;
    Blocks walked;
    ChainDamage damage;
    bool has_from;
    std::uint16_t from;
    std::uint16_t link;
  } cases[] = {
      {"one block", {kNoLink}, 0, {0}, ChainDamage::kNone, false, 0, 0},
      {"out of order",
       {2, kNoLink, 1},
       0,
       {0, 2, 1},
       ChainDamage::kNone,
       true,
       2,
       1},
      {"from the index's block",
       {2, kNoLink, 1},
       2,
       {2, 1},
       ChainDamage::kNone,
       true,
       2,
       1},
      {"a link back",
       {1, 2, 1},
       0,
       {0, 1, 2},
       ChainDamage::kRevisited,
       true,
       2,
       1},
      {"a link to itself", {0}, 0, {0}, ChainDamage::kRevisited, true, 0, 0},
      {"a link past the count",
       {1, 5},
       0,
       {0, 1},
       ChainDamage::kUncountedBlock,
       true,
       1,
       5},
      {"a start past the count",
       {kNoLink},
       3,
       {},
       ChainDamage::kUncountedBlock,
       false,
       0,
       3},
  };
  // One walker serves all the rows, so damage left over from one row would show up in the next if
  // Start did not reset it.
  ChainWalker walk;
  for (const auto& c : cases) {
    EXPECT_EQ(Walk(&walk, c.links, c.start), c.walked) << c.label;
    EXPECT_EQ(walk.damage(), c.damage) << c.label;
    EXPECT_EQ(walk.blocks_walked(), c.walked.size()) << c.label;
    if (c.damage == ChainDamage::kNone) continue;
    EXPECT_EQ(walk.has_from(), c.has_from) << c.label;
    if (c.has_from) {
      EXPECT_EQ(walk.from(), c.from) << c.label;
    }
    EXPECT_EQ(walk.link(), c.link) << c.label;
  }
}

TEST(ChainWalker, EachWalkReachesOnlyItsOwnBlocks) {
  ChainWalker walk;
  const std::vector<std::uint16_t> links = {1, kNoLink, kNoLink};
  Walk(&walk, links, 2);
  EXPECT_TRUE(walk.Reached(2));
  EXPECT_FALSE(walk.Reached(0));
  Walk(&walk, links, 0);
  EXPECT_TRUE(walk.Reached(0));
  EXPECT_TRUE(walk.Reached(1));
  // Block 2 still carries stamp 1 from the first walk, while the current walk is number 2.
  EXPECT_FALSE(walk.Reached(2));
  // Block 7 lies past the grown stamps, so the size test answers.
  EXPECT_FALSE(walk.Reached(7));
}

}  // namespace
}  // namespace moriven
