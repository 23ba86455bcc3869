/*
 * Checks the three cursors on images put together by hand: what each step yields, where a walk
 * stops, and which damage and offset it then reports. The block tests lay their groups behind a
 * four-byte block header, while the record and item tests copy bytes into a zeroed image and pass
 * the bounds themselves. Expected offsets count from the start of the image, so changing the
 * length of a piece shifts the ones after it. The last test feeds in random bytes and checks only
 * that nothing ends beyond what contains it.
 */
#include "dictionary/block_cursor.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "dictionary/coding.h"
#include "dictionary/file_builder_for_test.h"
#include "gtest/gtest.h"

namespace moriven {
namespace {

using testing_files::Bytes;
using testing_files::GroupBytes;

// A data block image holding groups from byte 4; used is their end unless
// given.
BlockImage BlockOf(const Bytes& groups, int used = -1) {
  BlockImage image{};
  EncodeFixed16(image.data(), kNoLink);
  // 28 bytes of groups give a used length of 32. The damage cases pass their own value to get one
  // outside the allowed range.
  EncodeFixed16(image.data() + 2, static_cast<std::uint16_t>(
                                      used < 0 ? 4 + groups.size() : used));
  std::copy(groups.begin(), groups.end(), image.begin() + 4);
  return image;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// One text unit and one 'X' item: a record of 2 + 4 = 6 bytes, from which the group lengths and
// offsets below are worked out.
const Bytes kText = {0xFD, 0x41};
const Bytes kItem = {0x58, 0x42, 0x00, 0x25};

TEST(BlockCursor, ReadingsAreRebuiltFromTheGroupBefore) {
  // Readings AA B5, AA B5 F1 (one stored code) and C0 (none shared).
  const Bytes body = Cat({kText, kItem});
  // Each length is a 2-byte header, the stored codes and the 6-byte body: 2 + 2 + 6 = 10, then 2 +
  // 1 + 6 = 9 twice. The groups therefore start at 4, 14 and 23, and the last ends at 32.
  const BlockImage image =
      BlockOf(Cat({GroupBytes(10, 0, {0xAA, 0xB5}, body, false),
                   GroupBytes(9, 2, {0xF1}, body, false),
                   GroupBytes(9, 0, {0xC0}, body, false)}));
  BlockCursor groups = BlockCursor::OverBlock(image, 2047);
  const struct {
    std::uint16_t start, first_record, end;
    std::string reading, previous, tail;
  } want[] = {
      {4, 8, 14, "\xAA\xB5", "", "\xAA\xB5"},
      {14, 17, 23, "\xAA\xB5\xF1", "\xAA\xB5", "\xF1"},
      {23, 26, 32, "\xC0", "\xAA\xB5\xF1", "\xC0"},
  };
  for (const auto& w : want) {
    ASSERT_TRUE(groups.Valid()) << w.start;
    EXPECT_EQ(groups.start(), w.start);
    EXPECT_EQ(groups.first_record(), w.first_record);
    EXPECT_EQ(groups.end(), w.end);
    EXPECT_EQ(groups.reading().view(), w.reading);
    EXPECT_EQ(groups.previous_reading().view(), w.previous);
    EXPECT_EQ(groups.stored_tail(), w.tail);
    const GroupDescription g = groups.group();
    EXPECT_EQ(g.reading, groups.reading());
    EXPECT_EQ(g.previous_reading, groups.previous_reading());
    EXPECT_EQ(g.end, w.end);
    groups.Next();
  }
  EXPECT_FALSE(groups.Valid());
  EXPECT_EQ(groups.damage(), BlockDamage::kNone);
  EXPECT_EQ(groups.position(), 32);
  // The third Next() made C0 the reading in front, and reading() falls back to that once no group
  // is left.
  EXPECT_EQ(groups.reading().view(), "\xC0");  // the last group's, still
}

TEST(BlockCursor, ReadingIsCutAtThirtyTwoCodes) {
  // Prefix 31 of a 32-code reading, then 31 stored codes: 32 are kept.
  const Bytes tail(31, 0xC0);
  const BlockImage image =
      BlockOf(GroupBytes(40, 31, tail, Cat({kText, kItem}), true));
  // OverBlock() starts with an empty previous reading, so the 32 codes this group shares its
  // prefix with are handed to the constructor directly.
  BlockCursor groups(image, 4, BlockUsedOf(image),
                     ReadingCode(std::string(32, '\xB0')));
  ASSERT_TRUE(groups.Valid());
  EXPECT_EQ(groups.reading().view(), std::string(31, '\xB0') + "\xC0");
  // The cut applies to the reading only: all 31 stored codes still count towards where the records
  // begin, after a 3-byte long header.
  EXPECT_EQ(groups.first_record(), 4 + 3 + 31);
}

TEST(BlockCursor, DamageIsAValueWithItsOffset) {
  const Bytes body = Cat({kText, kItem});
  // The cut header is a lone byte at 13, behind a group of 9 bytes from 4. The group of length 12
  // would end at 16, past the used length 13. With length 3, the header and two codes reach 8 but
  // the group ends at 7. A group of length zero fails the same comparison, which keeps the walk
  // from standing still on it.
  const struct {
    const char* label;
    BlockImage image;
    BlockDamage damage;
    std::uint16_t offset;
  } cases[] = {
      {"used length below 4", BlockOf({}, 3), BlockDamage::kUsedLength, 2},
      {"used length above the capacity", BlockOf({}, 2048),
       BlockDamage::kUsedLength, 2},
      {"header cut by the used length",
       BlockOf(Cat({GroupBytes(9, 0, {0xAA}, body, false), {0x05}})),
       BlockDamage::kGroupHeaderPastEnd, 13},
      {"group past the used length",
       BlockOf(GroupBytes(12, 0, {0xAA}, body, false)),
       BlockDamage::kGroupPastEnd, 4},
      {"stored codes past the group",
       BlockOf(GroupBytes(3, 0, {0xAA, 0xAB}, {}, false)),
       BlockDamage::kGroupPastEnd, 4},
      {"group of length zero", BlockOf(Bytes{0x00, 0x80, 0x00, 0x00}),
       BlockDamage::kGroupPastEnd, 4},
  };
  for (const auto& c : cases) {
    BlockCursor groups = BlockCursor::OverBlock(c.image, 2047);
    while (groups.Valid()) groups.Next();
    EXPECT_EQ(groups.damage(), c.damage) << c.label;
    EXPECT_EQ(groups.damage_offset(), c.offset) << c.label;
  }
}

TEST(RecordCursor, RecordsItemsAndTheirDamage) {
  // A first whole record fills 100 to 105, so a second text starts at 106 and its items at 108.
  // The last 0x41 of the first case is a one-byte item of the second record, not a new text. After
  // the 0x40 case's first record the lenient items end at 106 without damage; the next record then
  // starts on that byte and finds no text. The last case claims 9 bytes at 102 in a group that
  // ends at 105.
  const struct {
    const char* label;
    Bytes records;  // the group's records, from offset 100
    ItemRule rule;
    int whole_records;
    BlockDamage damage;
    std::uint16_t offset;
  } cases[] = {
      {"two records", Cat({kText, kItem, {0x8E, 0x9D}, kItem, {0x41}}),
       ItemRule::kStrict, 2, BlockDamage::kNone, 0},
      {"text cut by the group's end", Cat({kText, kItem, {0x8E}}),
       ItemRule::kStrict, 1, BlockDamage::kTextCut, 106},
      {"record without text", kItem, ItemRule::kStrict, 0, BlockDamage::kNoText,
       100},
      {"text without an item", Cat({kText, kItem, kText}), ItemRule::kStrict, 1,
       BlockDamage::kNoItem, 108},
      {"foreign tag, strict", Cat({kText, {0x48}, kItem}), ItemRule::kStrict, 0,
       BlockDamage::kUnknownTag, 102},
      {"foreign tag, lenient", Cat({kText, {0x48}, kItem}), ItemRule::kLenient,
       1, BlockDamage::kNone, 0},
      {"no tag ends the lenient walk's items", Cat({kText, kItem, {0x40}}),
       ItemRule::kLenient, 1, BlockDamage::kNoText, 106},
      {"count byte 1", Cat({kText, {0x5A, 0x01}}), ItemRule::kLenient, 0,
       BlockDamage::kCountBelowTwo, 102},
      {"item past the group's end", Cat({kText, {0x5B, 0x09, 0x00}}),
       ItemRule::kStrict, 0, BlockDamage::kItemPastEnd, 102},
  };
  for (const auto& c : cases) {
    BlockImage image{};
    std::copy(c.records.begin(), c.records.end(), image.begin() + 100);
    const auto end = static_cast<std::uint16_t>(100 + c.records.size());
    RecordCursor records(image, 100, end, c.rule);
    int whole = 0;
    for (; records.Valid(); records.Next()) ++whole;
    EXPECT_EQ(whole, c.whole_records) << c.label;
    EXPECT_EQ(records.damage(), c.damage) << c.label;
    if (c.damage != BlockDamage::kNone) {
      EXPECT_EQ(records.damage_offset(), c.offset) << c.label;
    }
  }
}

TEST(ItemCursor, TheDuplicateTestComparesWholeItems) {
  // 'Q' 'X' is one item of five bytes; a foreign 0x48 is stepped over.
  BlockImage image{};
  // The items start at 10, 15 and 16, and end at 20.
  const Bytes items = Cat({{0x51}, kItem, {0x48}, kItem});
  std::copy(items.begin(), items.end(), image.begin() + 10);
  std::vector<std::string> seen;
  ItemCursor cursor(image, 10, static_cast<std::uint16_t>(10 + items.size()),
                    ItemRule::kLenient);
  for (; cursor.Valid(); cursor.Next()) seen.emplace_back(cursor.bytes());
  EXPECT_EQ(cursor.damage(), BlockDamage::kNone);
  const std::string x(kItem.begin(), kItem.end());
  // The same 'X' item comes back once with its 'Q' in front and once alone, so comparing whole
  // items tells the two apart.
  EXPECT_EQ(seen, (std::vector<std::string>{"\x51" + x, "\x48", x}));
}

TEST(BlockCursor, WalksEndWithinTheImageOnAnyBytes) {
  // The fixed seed lets a failing round be repeated.
  std::mt19937 rng(4);
  std::uniform_int_distribution<int> byte(0, 255);
  BlockImage image;
  for (int round = 0; round < 200; ++round) {
    for (auto& b : image) b = static_cast<std::uint8_t>(byte(rng));
    // Gives used lengths from 4, an empty block, to 1994. All lie within the capacity, whereas
    // most random values would be refused by OverBlock() before any group was read.
    EncodeFixed16(image.data() + 2, static_cast<std::uint16_t>(4 + round * 10));
    for (BlockCursor groups = BlockCursor::OverBlock(image, 2047);
         groups.Valid(); groups.Next()) {
      ASSERT_LE(groups.end(), BlockUsedOf(image));
      // The rules part at an unknown tag: strict stops there, lenient steps on and so reaches
      // bytes the strict walk does not.
      for (const ItemRule rule : {ItemRule::kStrict, ItemRule::kLenient}) {
        RecordCursor records(image, groups.first_record(), groups.end(), rule);
        for (; records.Valid(); records.Next()) {
          ASSERT_LE(records.end(), groups.end());
          // items() measures the record afresh, now bounded by the end that the record's own pass
          // found.
          for (ItemCursor items = records.items(); items.Valid();
               items.Next()) {
            ASSERT_LE(items.start() + items.length(), records.end());
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace moriven
