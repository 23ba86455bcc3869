// The one walk over a data block image: its reading groups in order, each
// group's word records, each record's items.
//
// Every reader of a block goes through these cursors, so each bound check
// and decoding rule stands once. They only read; every read stays below
// the end they are given (a block's used length, a group's end), and
// damage is a value (damage(), damage_offset()), never a read out of
// bounds. Once damaged, a cursor is no longer Valid() and stays put.
//
//   for (BlockCursor groups = BlockCursor::OverBlock(image, capacity);
//        groups.Valid(); groups.Next()) {
//     for (RecordCursor records(image, groups.first_record(), groups.end(),
//                               ItemRule::kStrict);
//          records.Valid(); records.Next()) { ... }
//   }
#ifndef MORIVEN_DICTIONARY_BLOCK_CURSOR_H_
#define MORIVEN_DICTIONARY_BLOCK_CURSOR_H_

#include <cstdint>
#include <string_view>

#include "dictionary/layout.h"
#include "dictionary/records.h"
#include "text/bounded_text.h"

namespace moriven {

// What a walk met where it stopped.
enum class BlockDamage {
  kNone,
  kUsedLength,          // the used length lies outside 4..capacity
  kGroupHeaderPastEnd,  // the group header does not fit before the end
  kGroupPastEnd,        // stored codes past the group, or group past the end
  kTextCut,             // a word text unit cut by the group's end
  kNoText,              // a word record without a word text
  kNoItem,              // a word text without an item
  kUnknownTag,          // a tag of no known length (ItemRule::kStrict)
  kCountBelowTwo,       // a 'Z' or '[' item whose count byte is below 2
  kItemPastEnd,         // an item that runs past the group's end
};

// How a walk takes an item the format gives no length (MeasureItem,
// records.h).
enum class ItemRule {
  // As damage (kUnknownTag), and so a byte that is no tag: the check and
  // the dump.
  kStrict,
  // Stepped over as one byte, and a byte that is no tag ends the record's
  // items: the searches, which meet only checked blocks and their own.
  kLenient,
};

// The groups from begin to end of image, ascending by reading.
class BlockCursor {
 public:
  // The groups of a data block: from its first group to its used length,
  // which must lie in 4..capacity (else damage kUsedLength at offset 2).
  static BlockCursor OverBlock(const BlockImage& image, std::uint16_t capacity);

  // The groups from begin to end; previous is the reading of the group in
  // front of begin (empty at a block's first group).
  BlockCursor(const BlockImage& image, std::uint16_t begin, std::uint16_t end,
              const ReadingCode& previous = ReadingCode());

  bool Valid() const { return valid_; }
  // Moves to the next group. REQUIRES: Valid().
  void Next() {
    // The group passed becomes the one in front: its reading is the first
    // codes of the one before it and its stored codes, built in place.
    before_.truncate(header_.prefix_length);
    // A few codes as a rule: copied here, not by a call.
    for (const char code : stored_tail()) {
      before_.push_back(static_cast<std::uint8_t>(code));
    }
    start_ = end();
    Decode();
  }
  BlockDamage damage() const { return damage_; }
  std::uint16_t damage_offset() const { return damage_offset_; }
  // Where the walk stands: the current group's start, or end once done.
  std::uint16_t position() const { return start_; }
  // The end the walk was given (the used length for OverBlock).
  std::uint16_t limit() const { return limit_; }

  // The current group. Its header fields are also set when the walk
  // stopped on a damaged group.
  const GroupHeaderFields& header() const { return header_; }
  std::uint16_t start() const { return start_; }
  std::uint16_t end() const {
    return static_cast<std::uint16_t>(start_ + header_.length);
  }
  std::uint16_t first_record() const { return first_record_; }
  // The stored codes: the reading after its shared prefix.
  // REQUIRES: Valid().
  std::string_view stored_tail() const {
    return {reinterpret_cast<const char*>(image_->data()) + first_record_ -
                header_.tail_length,
            header_.tail_length};
  }
  // The current group's whole reading, cut at 32 codes; built when asked
  // for. Once the walk has ended it is the last group's (the given
  // previous reading when there was none).
  const ReadingCode& reading() const;
  // The reading of the group in front (empty at a block's first group).
  const ReadingCode& previous_reading() const { return before_; }
  // The current group as the group edits take it.
  GroupDescription group() const;

 private:
  // Decodes the header of the group at start_; sets the damage when the
  // group does not fit.
  void Decode() {
    valid_ = false;
    reading_built_ = false;
    if (start_ >= limit_) return;
    header_ = ReadGroupHeaderFields(*image_, start_);
    const std::size_t tail_at = std::size_t{start_} + header_.header_size;
    first_record_ = static_cast<std::uint16_t>(tail_at + header_.tail_length);
    if (tail_at > limit_) {
      Stop(BlockDamage::kGroupHeaderPastEnd, start_);
    } else if (first_record_ > end() || end() > limit_) {
      Stop(BlockDamage::kGroupPastEnd, start_);
    } else {
      valid_ = true;
    }
  }
  void Stop(BlockDamage damage, std::uint16_t offset) {
    valid_ = false;
    damage_ = damage;
    damage_offset_ = offset;
  }

  const BlockImage* image_;
  std::uint16_t limit_;
  std::uint16_t start_;
  std::uint16_t first_record_ = 0;
  GroupHeaderFields header_;
  ReadingCode before_;  // the reading of the group in front
  mutable ReadingCode reading_;
  mutable bool reading_built_ = false;
  bool valid_ = false;
  BlockDamage damage_ = BlockDamage::kNone;
  std::uint16_t damage_offset_ = 0;
};

// The items from begin to end, as MeasureItem measures them. The walk ends
// at end, at a byte that begins a word text unit, and (kLenient) at a byte
// that is no tag.
class ItemCursor {
 public:
  ItemCursor(const BlockImage& image, std::uint16_t begin, std::uint16_t end,
             ItemRule rule);

  bool Valid() const { return valid_; }
  void Next();
  BlockDamage damage() const { return damage_; }
  std::uint16_t damage_offset() const { return position_; }
  // Where the walk stands: the current item, or where the items ended.
  std::uint16_t position() const { return position_; }

  std::uint16_t start() const { return position_; }
  std::uint16_t length() const { return length_; }
  std::uint8_t tag_byte() const { return (*image_)[position_]; }
  std::string_view bytes() const;

 private:
  void Measure();

  const BlockImage* image_;
  std::uint16_t position_;
  std::uint16_t end_;
  ItemRule rule_;
  std::uint16_t length_ = 0;
  bool valid_ = false;
  BlockDamage damage_ = BlockDamage::kNone;
};

// The word records from a group's first record to its end: each a word
// text of 2-byte units, then at least one item (measured by rule).
class RecordCursor {
 public:
  RecordCursor(const BlockImage& image, std::uint16_t first_record,
               std::uint16_t group_end, ItemRule rule);

  bool Valid() const { return valid_; }
  void Next();
  BlockDamage damage() const { return damage_; }
  std::uint16_t damage_offset() const { return damage_offset_; }

  std::uint16_t start() const { return start_; }
  std::uint16_t items_start() const { return items_start_; }
  std::uint16_t end() const { return end_; }
  // The stored word text. Also set when the record's text was cut.
  std::string_view text() const;
  ItemCursor items() const {
    return ItemCursor(*image_, items_start_, end_, rule_);
  }

 private:
  void Read();

  const BlockImage* image_;
  std::uint16_t group_end_;
  ItemRule rule_;
  std::uint16_t start_;
  std::uint16_t items_start_ = 0;
  std::uint16_t end_ = 0;
  bool valid_ = false;
  BlockDamage damage_ = BlockDamage::kNone;
  std::uint16_t damage_offset_ = 0;
};

}  // namespace moriven

#endif  // MORIVEN_DICTIONARY_BLOCK_CURSOR_H_
