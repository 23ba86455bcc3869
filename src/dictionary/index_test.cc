#include "dictionary/index.h"

#include <cstdint>
#include <string_view>
#include <vector>

#include "dictionary/layout.h"
#include "dictionary/reading_order.h"
#include "gtest/gtest.h"

namespace moriven {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The view built from a literal ends at its first zero byte, so a code of 0 cannot be written in
// these tables.
ReadingCode RawReading(std::string_view codes) { return ReadingCode(codes); }

TEST(Index, CompareReadings) {
  const struct {
    std::string_view a, b;
    int want;
  } cases[] = {
      {"", "", 0},
      {"\xAA", "\xAA", 0},
      {"", "\xAA", -1},
      {"\xAA", "\xAA\xB0", -1},
      {"\xAA\xB0", "\xAA", 1},
      {"\xAA\xFF", "\xAB", -1},  // unsigned codes, first difference decides
      {"\x7F", "\x80", -1},
      {"\xF0\xA7", "\xF0\xA6\xFF", 1},
      // Eight codes at a time: the first of them still decides.
      {"\xA0\xA0\xA0\xA0\xA0\xA0\xA0\xFF", "\xA1\xA0\xA0\xA0\xA0\xA0\xA0\xA0",
       -1},
      {"\xA0\xA1\xA2\xA3\xA4\xA5\xA6\xA7\xA8\xB9\xAA",
       "\xA0\xA1\xA2\xA3\xA4\xA5\xA6\xA7\xA8\xA9\xFF", 1},
      {"\xA0\xA1\xA2\xA3\xA4\xA5\xA6\xA7\xA8\xA9\xAA\xAB\xAC\xAD\xAE\xAF",
       "\xA0\xA1\xA2\xA3\xA4\xA5\xA6\xA7\xA8\xA9\xAA\xAB\xAC\xAD\xAE\xAF\xA0",
       -1},
      {"\xA0\xA1\xA2\xA3\xA4\xA5\xA6\xA7\xA8\xA9\xAA\xAB\xAC\xAD\xAE\xAF",
       "\xA0\xA1\xA2\xA3\xA4\xA5\xA6\xA7\xA8\xA9\xAA\xAB\xAC\xAD\xAE\xAF", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CompareReadings(RawReading(c.a), RawReading(c.b)), c.want)
        << c.a.size() << "/" << c.b.size();
  }
}

TEST(Index, IndexLookupNamesTheFirstBlockNotBelowTheReading) {
  // Entries 0xB0 and 0xD0 for data blocks 0 and 1.
  Bytes area(kLargeBlockSize, 0);
  // Both entry bytes are 0x01: one tail code, no prefix. Each entry takes three bytes, and the
  // last 0x00 is an entry byte that would end the list.
  const Bytes entries = {0x01, 0xB0, 0x00, 0x01, 0xD0, 0x00, 0x00};
  std::copy(entries.begin(), entries.end(), area.begin() + kIndexOffset);
  const std::vector<IndexNode> nodes = ParseIndex(area, 2);
  ASSERT_EQ(nodes.size(), 2u);
  // B0 AA sorts after B0 but before D0, so block 1 is named. D0 AA and FF sort after both entries,
  // and the lookup falls back to block 0.
  const struct {
    std::string_view reading;
    std::uint16_t block;
  } cases[] = {{"\xAA", 0}, {"\xB0", 0},     {"\xB0\xAA", 1},
               {"\xD0", 1}, {"\xD0\xAA", 0}, {"\xFF", 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(FindStartBlock(nodes, RawReading(c.reading)), c.block)
        << static_cast<int>(static_cast<std::uint8_t>(c.reading[0])) << " "
        << c.reading.size();
  }
}

TEST(Index, IndexParsing) {
  const struct {
    const char* label;
    Bytes entries;  // from byte 256
    std::uint16_t count;
    // An entry byte of 0x41 is 65: tail 65 % 16 = 1, prefix 65 / 32 = 2, so B0 B1 is kept from B0
    // B1 B2 and C0 follows. 0x61 keeps three codes in the same way.
    std::vector<std::string> readings;
  } cases[] = {
      {"ends at entry byte 0 before the count",
       {0x01, 0xB0, 0, 0},
       5,
       {"\xB0"}},
      {"cut after the count", {0x01, 0xB0, 0, 0x01, 0xC0, 0}, 1, {"\xB0"}},
      {"count 0", {0x01, 0xB0, 0}, 0, {}},
      {"prefix from the previous reading",
       {0x03, 0xB0, 0xB1, 0xB2, 0, 0x41, 0xC0, 0, 0x61, 0xD0, 0},
       3,
       {"\xB0\xB1\xB2", "\xB0\xB1\xC0", "\xB0\xB1\xC0\xD0"}},
      {"bit 4 is not used", {0x11, 0xB0, 0}, 1, {"\xB0"}},
  };
  for (const auto& c : cases) {
    Bytes area(kLargeBlockSize, 0);
    std::copy(c.entries.begin(), c.entries.end(), area.begin() + kIndexOffset);
    // Starts as true so that the check below shows ParseIndex clearing it, even for a count of 0.
    bool cut = true;
    const std::vector<IndexNode> nodes = ParseIndex(area, c.count, &cut);
    EXPECT_FALSE(cut) << c.label;
    // Stops the test on a mismatch, since the loop indexes both lists by the same i.
    ASSERT_EQ(nodes.size(), c.readings.size()) << c.label;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      EXPECT_EQ(nodes[i].reading, RawReading(c.readings[i])) << c.label;
      EXPECT_EQ(nodes[i].block_number, i) << c.label;
    }
  }
}

TEST(Index, IndexEntriesCrossIntoTheNextBlockAndStopAtTheAreaEnd) {
  // Two 1024-byte index blocks: an entry from byte 1022 runs on into the
  // second block; one that runs past the second block is dropped.
  Bytes area(2 * kSmallBlockSize, 0);
  std::size_t at = kIndexOffset;
  while (at + 3 <= 1022) {  // filler entries with rising readings
    area[at] = 0x01;
    area[at + 1] = static_cast<std::uint8_t>(0x20 + (at - kIndexOffset) / 3);
    at += 3;
  }
  // 255 fillers of three bytes lead from 256 to 1021, which puts the tail of the next entry on the
  // last two bytes of the first block.
  ASSERT_EQ(at, 1021u);
  area[at] = 0x02;  // tail of two codes: bytes 1022 and 1023
  area[at + 1] = 0xF0;
  area[at + 2] = 0xF1;
  area[at + 3] = 0x00;  // further byte: the first of the second block
  area[at + 4] = 0x01;
  area[at + 5] = 0xF2;
  area[at + 6] = 0x00;
  bool cut = true;
  // The count is far above the entries present, so the zero at byte 1028 ends the list and cut
  // stays false.
  std::vector<IndexNode> nodes = ParseIndex(area, 0xFFFF, &cut);
  EXPECT_FALSE(cut);
  ASSERT_EQ(nodes.size(), 255u + 2);
  EXPECT_EQ(nodes[255].reading, RawReading("\xF0\xF1"));
  EXPECT_EQ(nodes[256].reading, RawReading("\xF2"));

  // The area ends inside an entry's tail.
  Bytes tight(kLargeBlockSize, 0);
  const Bytes first = {0x02, 0xB0, 0xB1, 0x00};
  std::copy(first.begin(), first.end(), tight.begin() + kIndexOffset);
  // Each of these entries takes two bytes and repeats the first code of its predecessor, so the
  // reading stays B0 up to byte 2045.
  for (std::size_t i = kIndexOffset + 4; i < 2046; i += 2) {
    tight[i] = 0x20;  // prefix 1, no tail, further byte 0
  }
  // Five tail codes and the further byte are needed, but byte 2047 is the last one; the entry is
  // given up at its second tail code.
  tight[2046] = 0x05;  // needs bytes 2047..2052
  nodes = ParseIndex(tight, 0xFFFF, &cut);
  EXPECT_TRUE(cut);
  // One entry from first and (2046 - 260) / 2 = 893 short ones remain; the cut entry adds no node.
  EXPECT_EQ(nodes.size(), 1u + (2046 - kIndexOffset - 4) / 2);
  EXPECT_EQ(nodes.back().reading, RawReading("\xB0"));
}

}  // namespace
}  // namespace moriven
