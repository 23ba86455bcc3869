#include "dictionary/group_codec.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <string_view>

#include "dictionary/block_cursor.h"

namespace moriven {

void CopyImageBytes(BlockImage* to, std::size_t to_pos, const BlockImage& from,
                    std::size_t from_pos, std::size_t n) {
  // Also keeps the subtractions in the next step from wrapping below zero.
  if (to_pos >= to->size() || from_pos >= from.size()) return;
  n = std::min({n, to->size() - to_pos, from.size() - from_pos});
  // memmove, because ReencodeGroupHeader shifts a body within one image and the ranges may
  // overlap.
  std::memmove(to->data() + to_pos, from.data() + from_pos, n);
}

void PrepareForm(const FormToStore& form, FormBytes* bytes) {
  bytes->reading = form.reading;
  bytes->word = form.word;
  // The markers come first: WordTextOf needs them to choose the stored text.
  bytes->markers = MatchMarkers(form.reading, form.word.view());
  bytes->word_text = WordTextOf(form.word.view(), bytes->markers);
  std::uint16_t end = 0;
  EncodeFormItem(bytes->item, form, &end);
  assert(end <= kMaxItemBytes);
  // With asserts compiled out, this still keeps item_size within the item array.
  bytes->item_size = std::min<std::uint16_t>(end, kMaxItemBytes);
}

FormBytes PrepareForm(const FormToStore& form) {
  FormBytes bytes;
  PrepareForm(form, &bytes);
  return bytes;
}

// REQUIRES: prefix_length is at most the reading's size, otherwise the tail length wraps.
GroupDescription DescribeNewGroup(const FormBytes& form,
                                  std::uint8_t prefix_length) {
  GroupDescription group;
  group.prefix_length = prefix_length;
  group.tail_length =
      static_cast<std::uint8_t>(form.reading.size() - prefix_length);
  group.reading = form.reading;
  std::uint16_t length =
      static_cast<std::uint16_t>(kShortGroupHeaderSize + group.tail_length +
                                 form.word_text.size() + form.item_size);
  // The long header's extra byte is added after the test, so a new group is never 32 bytes long:
  // 31 stays 31, and 32 becomes 33.
  if (NeedsLongHeader(length)) {
    group.long_header = true;
    ++length;
  }
  group.length = length;
  return group;
}

void WriteNewGroup(BlockImage* image, std::uint16_t pos, const FormBytes& form,
                   const GroupDescription& group) {
  assert(pos + group.length <= image->size());
  const std::uint16_t start = pos;
  EncodeGroupHeader(image, group, &pos);
  // Codes shared with the group in front are not stored; a reader takes them from there.
  for (std::size_t i = group.prefix_length; i < form.reading.size(); ++i) {
    (*image)[pos++] = form.reading[i];
  }
  std::memcpy(image->data() + pos, form.word_text.data(),
              form.word_text.size());
  pos = static_cast<std::uint16_t>(pos + form.word_text.size());
  std::memcpy(image->data() + pos, form.item.data(), form.item_size);
  pos = static_cast<std::uint16_t>(pos + form.item_size);
  // Holds only if group was described from this same form; start serves this check alone.
  assert(pos - start == group.length);
  (void)start;
}

void ReencodeGroup(BlockImage* image, const ReadingCode& previous,
                   GroupDescription* group, std::int16_t* delta) {
  const int old_length = group->length;
  const int old_head = group->tail_length + GroupHeaderSize(group->long_header);
  const int body = std::max(old_length - old_head, 0);

  group->prefix_length = SharedPrefixLength(previous, group->reading);
  group->tail_length =
      static_cast<std::uint8_t>(group->reading.size() - group->prefix_length);
  int length = group->tail_length + GroupHeaderSize(group->long_header) + body;
  if (NeedsLongHeader(length) && !group->long_header) {
    ++length;
    group->long_header = true;
  }
  *delta = static_cast<std::int16_t>(length - old_length);
  const int new_head = group->tail_length + GroupHeaderSize(group->long_header);
  CopyImageBytes(image, static_cast<std::size_t>(new_head), *image,
                 static_cast<std::size_t>(old_head),
                 static_cast<std::size_t>(body));
  // A shorter group leaves no stale bytes behind it.
  for (int i = length; i < old_length && i < static_cast<int>(image->size());
       ++i) {
    (*image)[static_cast<std::size_t>(i)] = 0;
  }
  group->length = static_cast<std::uint16_t>(length);

  std::uint16_t pos = 0;
  EncodeGroupHeader(image, *group, &pos);
  for (std::size_t i = group->prefix_length; i < group->reading.size(); ++i) {
    (*image)[pos++] = group->reading[i];
  }
}

WordSearch FindWordRecord(const BlockImage& image,
                          const GroupDescription& group,
                          std::uint16_t first_record, const FormBytes& form,
                          WordRecordPlace* found) {
  RecordCursor records(image, first_record, group.end, ItemRule::kLenient);
  for (; records.Valid(); records.Next()) {
    // A stored text is read up to the longest one this program writes.
    const std::string_view text = records.text().substr(0, kMaxWordTextBytes);
    if (StoredTextMatches(text, form.word.view(), form.markers)) {
      *found = {records.start(), records.items_start(), records.end()};
      return WordSearch::kFound;
    }
  }
  return records.damage() == BlockDamage::kNone ? WordSearch::kNotFound
                                                : WordSearch::kBroken;
}

ItemSearch FindItem(const BlockImage& image, const WordRecordPlace& record,
                    std::span<const std::uint8_t> item) {
  const std::string_view wanted(reinterpret_cast<const char*>(item.data()),
                                item.size());
  ItemCursor items(image, record.items_start, record.end, ItemRule::kLenient);
  for (; items.Valid(); items.Next()) {
    if (items.bytes() == wanted) return ItemSearch::kPresent;
  }
  return items.damage() == BlockDamage::kNone ? ItemSearch::kAbsent
                                              : ItemSearch::kBroken;
}

}  // namespace moriven
