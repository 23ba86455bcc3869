/*
 * Walks a data block image at three nested levels: a block's groups, a group's records, a record's
 * items. Each cursor decodes its element when constructed and again after each step, so Valid() is
 * settled before the caller looks at it. RecordCursor finds where a record ends by running an
 * ItemCursor over it, and takes over the damage that one met. The cursors point into the image
 * without owning it, so it must outlive them and the views they return.
 */
#include "dictionary/block_cursor.h"

#include <optional>

namespace moriven {

namespace {

// A 'Z' or '[' item counts at least its tag and its count byte.
constexpr std::uint16_t kMinCountedItem = 2;
// A word text unit is a byte pair.
constexpr std::uint16_t kUnitSize = 2;

std::string_view Span(const BlockImage& image, std::size_t from,
                      std::size_t to) {
  return {reinterpret_cast<const char*>(image.data()) + from, to - from};
}

}  // namespace

BlockCursor BlockCursor::OverBlock(const BlockImage& image,
                                   std::uint16_t capacity) {
  const std::uint16_t used = BlockUsedOf(image);
  if (used < kBlockHeaderSize || used > capacity) {
    // The empty range makes Decode() return before it reads a header, so a bad used length never
    // serves as a bound.
    BlockCursor cursor(image, kBlockHeaderSize, kBlockHeaderSize);
    cursor.Stop(BlockDamage::kUsedLength, kOffsetUsedLength);
    return cursor;
  }
  return BlockCursor(image, kBlockHeaderSize, used);
}

BlockCursor::BlockCursor(const BlockImage& image, std::uint16_t begin,
                         std::uint16_t end, const ReadingCode& previous)
    : image_(&image), limit_(end), start_(begin), before_(previous) {
  Decode();
}

const ReadingCode& BlockCursor::reading() const {
  const bool at_group = start_ < limit_;
  // Next() has already moved the last group's reading into before_. A damaged group goes on below,
  // since its header fields are set.
  if (!at_group && damage_ == BlockDamage::kNone) return before_;
  if (!reading_built_) {
    // Prefix length 2 after AA B5 with the stored code F1 gives AA B5 F1. The result is kept until
    // Decode() clears the flag.
    reading_ = before_;
    reading_.truncate(header_.prefix_length);
    // A damaged group's codes may lie beyond the image: zero there.
    const std::size_t tail_at = first_record_ - header_.tail_length;
    for (std::size_t i = tail_at; i < first_record_; ++i) {
      reading_.push_back(i < image_->size() ? (*image_)[i] : 0);
    }
    reading_built_ = true;
  }
  return reading_;
}

GroupDescription BlockCursor::group() const {
  GroupDescription group;
  group.start = start_;
  group.length = header_.length;
  group.tail_length = header_.tail_length;
  group.prefix_length = header_.prefix_length;
  group.end = end();
  group.reading = reading();
  group.previous_reading = previous_reading();
  group.long_header = header_.long_header;
  return group;
}

ItemCursor::ItemCursor(const BlockImage& image, std::uint16_t begin,
                       std::uint16_t end, ItemRule rule)
    : image_(&image), position_(begin), end_(end), rule_(rule) {
  Measure();
}

// Call only while Valid(): a failed Measure() leaves the old length_, which would be added again.
void ItemCursor::Next() {
  position_ = static_cast<std::uint16_t>(position_ + length_);
  Measure();
}

void ItemCursor::Measure() {
  valid_ = false;
  // The end is tested first, so tag_byte() never reads at end_. A word text byte belongs to the
  // next record and ends the items without damage.
  if (position_ >= end_ || IsWordTextUnitStart(tag_byte())) return;
  const ItemMeasure item = MeasureItem(*image_, position_);
  if (item.tag != ItemTag::kDefined) {
    if (rule_ == ItemRule::kStrict) {
      damage_ = BlockDamage::kUnknownTag;
      return;
    }
    if (item.tag == ItemTag::kNone) return;  // the items end here
  }
  const std::uint16_t length = item.length;
  // A length of 0 would keep Next() at the same position for ever.
  if ((tag_byte() == kItemZ || tag_byte() == kItemBracket) &&
      length < kMinCountedItem) {
    damage_ = BlockDamage::kCountBelowTwo;
    return;
  }
  // The sum is an int, so it cannot wrap round as a uint16_t would.
  if (position_ + length > end_) {
    damage_ = BlockDamage::kItemPastEnd;
    return;
  }
  length_ = length;
  valid_ = true;
}

std::string_view ItemCursor::bytes() const {
  return Span(*image_, position_, position_ + length_);
}

RecordCursor::RecordCursor(const BlockImage& image, std::uint16_t first_record,
                           std::uint16_t group_end, ItemRule rule)
    : image_(&image), group_end_(group_end), rule_(rule), start_(first_record) {
  Read();
}

void RecordCursor::Next() {
  start_ = end_;
  Read();
}

void RecordCursor::Read() {
  valid_ = false;
  if (start_ >= group_end_) return;
  std::uint16_t pos = start_;
  items_start_ = pos;
  end_ = pos;
  while (pos < group_end_ && IsWordTextUnitStart((*image_)[pos])) {
    // With the group's end at 107, a unit starting at 106 lacks its second byte.
    if (pos + kUnitSize > group_end_) {
      items_start_ = pos;
      damage_ = BlockDamage::kTextCut;
      damage_offset_ = pos;
      return;
    }
    pos = static_cast<std::uint16_t>(pos + kUnitSize);
  }
  items_start_ = pos;
  end_ = pos;
  if (pos == start_) {
    damage_ = BlockDamage::kNoText;
    damage_offset_ = pos;
    return;
  }
  // A record stores no length, so its end is found by measuring its items up to the next word text
  // or the group's end.
  ItemCursor items(*image_, pos, group_end_, rule_);
  while (items.Valid()) items.Next();
  end_ = items.position();
  if (items.damage() != BlockDamage::kNone) {
    damage_ = items.damage();
    damage_offset_ = items.damage_offset();
    return;
  }
  // A lenient walk also comes here when the byte right after the text is no tag.
  if (end_ == items_start_) {
    damage_ = BlockDamage::kNoItem;
    damage_offset_ = end_;
    return;
  }
  valid_ = true;
}

std::string_view RecordCursor::text() const {
  return Span(*image_, start_, items_start_);
}

}  // namespace moriven
