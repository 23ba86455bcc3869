// The group codec: a reading group's bytes for a new form, a group
// re-encoded for a new group in front of it, and the look-up of a word
// record and an item inside a group.
//
// Pure functions over block images; nothing here decides where a group
// goes or touches the file (form_placement.h does the first, registration
// the second).
#ifndef MORIVEN_DICTIONARY_GROUP_CODEC_H_
#define MORIVEN_DICTIONARY_GROUP_CODEC_H_

#include <array>
#include <cstdint>
#include <span>

#include "dictionary/layout.h"
#include "dictionary/records.h"
#include "text/bounded_text.h"

namespace moriven {

// The bytes a form brings, computed once per form.
struct FormBytes {
  ReadingCode reading;
  Text64 word;          // as the word file writes it: what a match decodes to
  MarkerMatch markers;  // whether word is one of the marker texts of reading
  Text64 word_text;     // word as stored in a new word record
  std::array<std::uint8_t, kMaxItemBytes> item{};
  std::uint16_t item_size = 0;

  std::span<const std::uint8_t> item_bytes() const {
    return {item.data(), item_size};
  }
};

// Fills *bytes in place: a kept FormBytes is neither cleared nor copied.
// Item bytes past item_size are left as they were.
void PrepareForm(const FormToStore& form, FormBytes* bytes);
FormBytes PrepareForm(const FormToStore& form);

// Copies n bytes of from (at from_pos) into to (at to_pos), dropping what
// would fall outside either image; the two may be one image.
void CopyImageBytes(BlockImage* to, std::size_t to_pos, const BlockImage& from,
                    std::size_t from_pos, std::size_t n);

// The description of a new group for form whose reading shares
// prefix_length codes with the group in front of it.
GroupDescription DescribeNewGroup(const FormBytes& form,
                                  std::uint8_t prefix_length);

// Writes the new group at pos: header, stored codes, word text, item.
// REQUIRES: pos + group.length <= image size.
void WriteNewGroup(BlockImage* image, std::uint16_t pos, const FormBytes& form,
                   const GroupDescription& group);

// Re-encodes the whole group at offset 0 of image for a new previous
// reading, not only its header: its stored codes change, its body moves,
// and its length changes by *delta. A long header is kept; a group reaching
// 32 bytes takes one. Only the length, tail length, prefix length and long
// header of *group change.
void ReencodeGroup(BlockImage* image, const ReadingCode& previous,
                   GroupDescription* group, std::int16_t* delta);

// A word record of a group.
struct WordRecordPlace {
  std::uint16_t start = 0;        // its word text
  std::uint16_t items_start = 0;  // its first item
  std::uint16_t end = 0;
};

enum class WordSearch { kFound, kNotFound, kBroken };

// Looks in group for the word record whose text decodes to form.word,
// from first_record on; *found is set when it is found. A record without
// text or items, or an item that is malformed or runs past the group's
// end, makes the group damaged (kBroken).
WordSearch FindWordRecord(const BlockImage& image,
                          const GroupDescription& group,
                          std::uint16_t first_record, const FormBytes& form,
                          WordRecordPlace* found);

enum class ItemSearch { kAbsent, kPresent, kBroken };

// Whether the items of record hold item (the duplicate test).
ItemSearch FindItem(const BlockImage& image, const WordRecordPlace& record,
                    std::span<const std::uint8_t> item);

}  // namespace moriven

#endif  // MORIVEN_DICTIONARY_GROUP_CODEC_H_
