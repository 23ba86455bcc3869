#include "dictionary/groups.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <span>

#include "dictionary/block_cursor.h"
#include "dictionary/block_file.h"
#include "dictionary/coding.h"
#include "dictionary/records.h"

namespace moriven {

namespace {

constexpr std::uint16_t kFirstGroup = kBlockHeaderSize;
// A group of this length or more needs the long header.
constexpr std::uint16_t kLongGroupLength = kMaxShortGroupLength + 1;

std::uint16_t HeaderSize(bool LongHeader) {
  return LongHeader ? kLongGroupHeaderSize : kShortGroupHeaderSize;
}

// Copies n bytes of from (at from_pos) into to (at to_pos), dropping what
// would fall outside either image.
void CopyBytes(BlockImage* to, std::size_t to_pos, const BlockImage& from,
               std::size_t from_pos, std::size_t n) {
  if (to_pos >= to->size() || from_pos >= from.size()) return;
  n = std::min({n, to->size() - to_pos, from.size() - from_pos});
  std::memmove(to->data() + to_pos, from.data() + from_pos, n);
}

void ZeroFrom(BlockImage* image, std::size_t pos) {
  if (pos < image->size()) std::fill(image->begin() + pos, image->end(), 0);
}

// The image with its used length set (refused above the capacity) and
// every byte after it zero.
void FinishImage(BlockImage* image, std::uint16_t used,
                 const BlockContext& context) {
  SetUsedLength(image, used, context.BlockCapacity);
  ZeroFrom(image, used);
}

// Moves the first n bytes of image up by the 4 bytes of a block header.
void MakeHeaderRoom(BlockImage* image, std::uint16_t n) {
  CopyBytes(image, kBlockHeaderSize, *image, 0, n);
}

// A run of whole groups standing in an image.
struct GroupRun {
  const BlockImage* image;
  std::uint16_t start;
  std::uint16_t end;
};

// The groups of runs, in order, spread over as many new blocks as they
// need: each new block starts with a group re-encoded to store its whole
// reading; a next group joins it unchanged while the used length stays
// below the capacity. The first group of runs stores its whole reading.
// The last new block takes link. False on a damaged group.
bool SpreadGroups(std::span<const GroupRun> runs, std::uint16_t link,
                  const BlockContext& context, BlockEdit* edit) {
  std::vector<BlockImage>& added = edit->added;
  added.clear();
  ReadingCode last;  // the first group stores its whole reading
  std::uint16_t used = 0;
  for (const GroupRun& run : runs) {
    BlockCursor groups(*run.image, run.start, run.end, last);
    for (; groups.Valid(); groups.Next()) {
      GroupCursor group = groups.group();
      if (!added.empty() &&
          used + group.GroupLength < context.BlockCapacity) {
        CopyBytes(&added.back(), used, *run.image, group.GroupStart,
                  group.GroupLength);
        used = static_cast<std::uint16_t>(used + group.GroupLength);
        continue;
      }
      if (!added.empty()) FinishImage(&added.back(), used, context);
      BlockImage scratch{};
      CopyBytes(&scratch, 0, *run.image, group.GroupStart, group.GroupLength);
      std::int16_t delta;
      ReencodeGroupHeader(&scratch, ReadingCode(), &group, &delta);
      added.emplace_back();
      CopyBytes(&added.back(), kFirstGroup, scratch, 0, group.GroupLength);
      used = static_cast<std::uint16_t>(kFirstGroup + group.GroupLength);
    }
    if (groups.damage() != BlockDamage::kNone) return false;
    last = groups.reading();
  }
  if (added.empty()) return true;
  FinishImage(&added.back(), used, context);
  // Chain order: each new block links to the next, the last one onwards.
  for (std::size_t i = 0; i + 1 < added.size(); ++i) {
    SetBlockLink(&added[i],
                 static_cast<std::uint16_t>(context.DataBlockCount + i + 1));
  }
  SetBlockLink(&added.back(), link);
  return true;
}

// The caller's groups (front runs) and the old image's groups E..U go to
// new blocks linked after the old image, which keeps the groups in front
// of S.
bool SplitAtGroup(BlockImage old_image, std::uint16_t S, std::uint16_t E,
                  std::uint16_t U, std::span<const GroupRun> front,
                  const BlockContext& context, BlockEdit* edit) {
  assert(front.size() < 3);
  std::array<GroupRun, 3> runs;
  std::size_t n = 0;
  std::size_t D = kBlockHeaderSize;
  for (const GroupRun& run : front) {
    runs[n++] = run;
    D += run.end - run.start;
  }
  const std::uint16_t moved = U > E ? static_cast<std::uint16_t>(U - E) : 0;
  runs[n++] = {&old_image, E, static_cast<std::uint16_t>(E + moved)};
  const std::uint16_t link = BlockLinkOf(old_image);
  edit->Reset();
  if (D + moved <= context.BlockCapacity) {
    // One new block: the caller's groups, then the moved ones unchanged.
    BlockImage B{};
    std::size_t at = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const GroupRun& run = runs[i];
      CopyBytes(&B, kBlockHeaderSize + at, *run.image, run.start,
                run.end - run.start);
      at += run.end - run.start;
    }
    SetBlockLink(&B, link);
    FinishImage(&B, static_cast<std::uint16_t>(D + moved), context);
    edit->added.push_back(B);
  } else if (!SpreadGroups({runs.data(), n}, link, context, edit)) {
    return false;
  }
  FinishImage(&old_image, S, context);
  SetBlockLink(&old_image, context.DataBlockCount);
  edit->current = old_image;
  return true;
}

}  // namespace

FormBytes PrepareForm(const WordEntry& entry, const FormEntry& form) {
  FormBytes bytes;
  bytes.Reading = entry.Reading;
  bytes.Word = entry.Word;
  bytes.Markers = MatchMarkers(entry.Reading, entry.Word.view());
  bytes.WordText = WordTextOf(entry.Word.view(), bytes.Markers);
  // Every byte of the item is written before it is copied out.
  BlockImage scratch;
  std::uint16_t end = 0;
  EncodeFormItem(&scratch, entry, form, &end);
  assert(end <= FormBytes::kMaxItemBytes);
  bytes.ItemSize = std::min<std::uint16_t>(end, FormBytes::kMaxItemBytes);
  std::copy_n(scratch.begin(), bytes.ItemSize, bytes.Item.begin());
  return bytes;
}

GroupCursor DescribeNewGroup(const FormBytes& form, std::uint8_t PrefixLength) {
  GroupCursor group;
  group.PrefixLength = PrefixLength;
  group.TailLength =
      static_cast<std::uint8_t>(form.Reading.size() - PrefixLength);
  group.GroupReading = form.Reading;
  std::uint16_t length = static_cast<std::uint16_t>(
      form.WordText.size() + group.TailLength + kShortGroupHeaderSize +
      form.ItemSize);
  if (length >= kLongGroupLength) {
    group.LongHeader = true;
    ++length;
  }
  group.GroupLength = length;
  return group;
}

void WriteNewGroup(BlockImage* image, std::uint16_t pos, const FormBytes& form,
                   const GroupCursor& group) {
  assert(pos + group.GroupLength <= image->size());
  const std::uint16_t start = pos;
  EncodeGroupHeader(image, group, &pos);
  for (std::size_t i = group.PrefixLength; i < form.Reading.size(); ++i) {
    (*image)[pos++] = form.Reading[i];
  }
  std::memcpy(image->data() + pos, form.WordText.data(), form.WordText.size());
  pos = static_cast<std::uint16_t>(pos + form.WordText.size());
  std::memcpy(image->data() + pos, form.Item.data(), form.ItemSize);
  pos = static_cast<std::uint16_t>(pos + form.ItemSize);
  assert(pos - start == group.GroupLength);
  (void)start;
}


namespace {

// What the duplicate test found in a word record's items.
enum class ItemMatch { kAbsent, kPresent, kBroken };

// Looks for item among the items of the record ItemsStart..EntryEnd.
ItemMatch FindItem(const BlockImage& block, std::uint16_t ItemsStart,
                   std::uint16_t EntryEnd, std::span<const std::uint8_t> item) {
  const std::string_view wanted(reinterpret_cast<const char*>(item.data()),
                                item.size());
  ItemCursor items(block, ItemsStart, EntryEnd, ItemRule::kExactOrWalked);
  for (; items.Valid(); items.Next()) {
    if (items.bytes() == wanted) return ItemMatch::kPresent;
  }
  return items.damage() == BlockDamage::kNone ? ItemMatch::kAbsent
                                              : ItemMatch::kBroken;
}

void PutBytes(BlockImage* image, std::uint16_t* pos,
              std::span<const std::uint8_t> bytes) {
  assert(*pos + bytes.size() <= image->size());
  std::memcpy(image->data() + *pos, bytes.data(), bytes.size());
  *pos = static_cast<std::uint16_t>(*pos + bytes.size());
}

void PutImageBytes(BlockImage* image, std::uint16_t* pos,
                   const BlockImage& from, std::uint16_t start,
                   std::uint16_t end) {
  if (end <= start) return;
  CopyBytes(image, *pos, from, start, end - start);
  *pos = static_cast<std::uint16_t>(*pos + (end - start));
}

// AddToGroup's split of a block whose first group was enlarged: rebuilt
// (the enlarged group after the header room, rebuilt_used bytes with the
// header) takes the groups after it while they fit; the rest goes to the
// continuation block.
Outcome ShareOutFirstGroup(const BlockImage& block, const GroupCursor& group,
                           BlockImage rebuilt, std::uint16_t rebuilt_used,
                           const BlockContext& context, BlockEdit* edit) {
  const std::uint16_t used = BlockUsedOf(block);
  const std::uint16_t link = BlockLinkOf(block);
  BlockCursor groups(block, group.GroupEnd, used, group.GroupReading);
  for (; groups.Valid(); groups.Next()) {
    // Joins while the block stays below its capacity.
    if (rebuilt_used + groups.header().GroupLength >= context.BlockCapacity) {
      break;
    }
    PutImageBytes(&rebuilt, &rebuilt_used, block, groups.start(),
                  groups.end());
  }
  if (groups.damage() != BlockDamage::kNone) return Outcome::kBroken;
  edit->Reset();
  if (!groups.Valid()) {
    // Nothing is left over for a second block: the block is written back
    // holding what it held.
    SetBlockLink(&rebuilt, link);
    FinishImage(&rebuilt, rebuilt_used, context);
    edit->current = rebuilt;
    return Outcome::kRegistered;
  }

  // The continuation starts with the first group left over, storing its
  // whole reading.
  const GroupCursor left_over = groups.group();
  BlockImage continuation{};
  CopyBytes(&continuation, 0, block, left_over.GroupStart,
            left_over.GroupLength);
  GroupCursor first = left_over;
  std::int16_t delta;
  ReencodeGroupHeader(&continuation, ReadingCode(), &first, &delta);
  MakeHeaderRoom(&continuation, first.GroupLength);
  const std::size_t continuation_used =
      kBlockHeaderSize + first.GroupLength + (used - left_over.GroupEnd);
  if (continuation_used > context.BlockCapacity) {
    const GroupRun runs[] = {
        {&continuation, kFirstGroup,
         static_cast<std::uint16_t>(kFirstGroup + first.GroupLength)},
        {&block, left_over.GroupEnd, used}};
    if (!SpreadGroups(runs, link, context, edit)) return Outcome::kBroken;
    FinishImage(&rebuilt, rebuilt_used, context);
    SetBlockLink(&rebuilt, context.DataBlockCount);
    edit->current = rebuilt;
    return Outcome::kRegistered;
  }
  CopyBytes(&continuation, 0, block, 0, kBlockHeaderSize);  // the old link
  std::uint16_t at = static_cast<std::uint16_t>(kFirstGroup + first.GroupLength);
  for (groups.Next(); groups.Valid(); groups.Next()) {
    PutImageBytes(&continuation, &at, block, groups.start(), groups.end());
  }
  if (groups.damage() != BlockDamage::kNone) return Outcome::kBroken;
  FinishImage(&continuation, at, context);
  SplitBlockInTwo(continuation, rebuilt, rebuilt_used, context, edit);
  return Outcome::kRegistered;
}

}  // namespace

WordSearch FindWordEntry(const BlockImage& block, const GroupCursor& cursor,
                         const FormBytes& form, std::uint16_t* pos,
                         std::uint16_t* TextStart, std::uint16_t* ItemsStart) {
  RecordCursor records(block, *pos, cursor.GroupEnd, ItemRule::kRecordWalk);
  for (; records.Valid(); records.Next()) {
    // A stored text is read up to the longest one this program writes.
    const std::string_view text =
        records.text().substr(0, kMaxWordTextBytes);
    if (StoredTextMatches(text, form.Word.view(), form.Markers)) {
      *TextStart = records.start();
      *ItemsStart = records.items_start();
      *pos = records.end();
      return WordSearch::kFound;
    }
  }
  if (records.damage() != BlockDamage::kNone) return WordSearch::kBroken;
  *pos = cursor.GroupEnd;
  return WordSearch::kNotFound;
}

Outcome AddToGroup(const BlockImage& block, const FormBytes& form,
                   GroupCursor cursor, std::uint16_t R0,
                   const BlockContext& context, BlockEdit* edit) {
  const std::uint16_t capacity = context.BlockCapacity;
  const std::uint16_t used = BlockUsedOf(block);
  assert(cursor.GroupEnd <= used && used <= capacity);
  std::uint16_t EntryEnd = R0;
  std::uint16_t TextStart = R0;
  std::uint16_t ItemsStart = R0;
  const WordSearch search =
      FindWordEntry(block, cursor, form, &EntryEnd, &TextStart, &ItemsStart);
  if (search == WordSearch::kBroken) return Outcome::kBroken;
  const bool NewWord = search == WordSearch::kNotFound;

  const std::span<const std::uint8_t> item(form.Item.data(), form.ItemSize);
  if (!NewWord) {
    switch (FindItem(block, ItemsStart, EntryEnd, item)) {
      case ItemMatch::kPresent:
        return Outcome::kAlreadyRegistered;
      case ItemMatch::kBroken:
        return Outcome::kBroken;
      case ItemMatch::kAbsent:
        break;
    }
  }
  const std::span<const std::uint8_t> word_text(
      reinterpret_cast<const std::uint8_t*>(form.WordText.data()),
      NewWord ? form.WordText.size() : 0);
  const std::uint16_t N =
      static_cast<std::uint16_t>(word_text.size() + item.size());

  // The group grows by the new bytes; it must stay able to start a block.
  const std::uint16_t old_end = cursor.GroupEnd;
  cursor.GroupLength = static_cast<std::uint16_t>(cursor.GroupLength + N);
  if (cursor.GroupLength >= capacity || !CanStartBlock(cursor, capacity)) {
    return Outcome::kGroupFull;
  }
  std::uint16_t G = N;
  if (cursor.GroupLength >= kLongGroupLength && !cursor.LongHeader) {
    cursor.GroupLength = static_cast<std::uint16_t>(cursor.GroupLength + 1);
    cursor.LongHeader = true;
    G = static_cast<std::uint16_t>(N + 1);
  }

  // The rebuilt group: header, stored codes, the other records, then the
  // new or extended record last. Working images are not cleared: only the
  // bytes written into them are ever read or copied out.
  BlockImage B;
  std::uint16_t at = 0;
  EncodeGroupHeader(&B, cursor, &at);
  PutImageBytes(&B, &at, block, static_cast<std::uint16_t>(R0 - cursor.TailLength),
                R0);
  if (NewWord) {
    PutImageBytes(&B, &at, block, R0, old_end);
  } else {
    PutImageBytes(&B, &at, block, R0, TextStart);
    PutImageBytes(&B, &at, block, EntryEnd, old_end);
    PutImageBytes(&B, &at, block, TextStart, EntryEnd);
  }
  PutBytes(&B, &at, word_text);
  PutBytes(&B, &at, item);
  assert(at == cursor.GroupLength);

  edit->Reset();
  if (used + G < capacity) {
    BlockImage& result = edit->current;
    result = block;
    std::uint16_t pos = cursor.GroupStart;
    PutImageBytes(&result, &pos, B, 0, cursor.GroupLength);
    PutImageBytes(&result, &pos, block, old_end, used);
    FinishImage(&result, static_cast<std::uint16_t>(used + G), context);
    return Outcome::kRegistered;
  }

  // The block overflows: the rebuilt group will start a block.
  std::int16_t delta;
  ReencodeGroupHeader(&B, ReadingCode(), &cursor, &delta);
  MakeHeaderRoom(&B, cursor.GroupLength);
  const std::uint16_t P =
      static_cast<std::uint16_t>(kBlockHeaderSize + cursor.GroupLength);
  if (cursor.GroupStart != kFirstGroup) {
    return SplitBlockAtGroup(block, cursor.GroupStart, old_end, used, B, P,
                             context, edit);
  }
  return ShareOutFirstGroup(block, cursor, B, P, context, edit);
}

Outcome InsertGroupBefore(const BlockImage& block, const FormBytes& form,
                          GroupCursor cursor, const BlockContext& context,
                          BlockEdit* edit) {
  const std::uint16_t used = BlockUsedOf(block);
  assert(cursor.GroupEnd <= used && used <= context.BlockCapacity);
  GroupCursor fresh = DescribeNewGroup(
      form, SharedPrefixLength(cursor.PreviousReading, form.Reading));
  // Working images are not cleared: only the bytes written into them are
  // ever read or copied out.
  BlockImage B;
  WriteNewGroup(&B, 0, form, fresh);

  // The group passed now follows the new one: its prefix counts against
  // the new reading.
  BlockImage A;
  CopyBytes(&A, 0, block, cursor.GroupStart, cursor.GroupLength);
  GroupCursor moved = cursor;
  std::int16_t delta;
  ReencodeGroupHeader(&A, form.Reading, &moved, &delta);

  edit->Reset();
  const int grown = used + fresh.GroupLength + delta;
  if (grown <= context.BlockCapacity) {
    BlockImage& result = edit->current;
    result = block;
    std::uint16_t pos = cursor.GroupStart;
    PutImageBytes(&result, &pos, B, 0, fresh.GroupLength);
    PutImageBytes(&result, &pos, A, 0, moved.GroupLength);
    PutImageBytes(&result, &pos, block, cursor.GroupEnd, used);
    FinishImage(&result, static_cast<std::uint16_t>(grown), context);
    return Outcome::kRegistered;
  }

  // The new group will start a block.
  ReencodeGroupHeader(&B, ReadingCode(), &fresh, &delta);
  MakeHeaderRoom(&B, fresh.GroupLength);
  const std::uint16_t P =
      static_cast<std::uint16_t>(kBlockHeaderSize + fresh.GroupLength);
  if (cursor.GroupStart == kFirstGroup) {
    // The whole old block, unchanged, goes after the new group's block.
    SplitBlockInTwo(block, B, P, context, edit);
    return Outcome::kRegistered;
  }
  const GroupRun front[] = {
      {&B, kFirstGroup, P}, {&A, 0, moved.GroupLength}};
  return SplitAtGroup(block, cursor.GroupStart, cursor.GroupEnd, used, front,
                      context, edit)
             ? Outcome::kRegistered
             : Outcome::kBroken;
}

void AppendGroup(const BlockImage& block, const FormBytes& form,
                 const ReadingCode& PreviousReading, std::uint16_t P,
                 const BlockContext& context, BlockEdit* edit) {
  const std::uint16_t used = BlockUsedOf(block);
  assert(P == used);
  edit->Reset();
  const GroupCursor fresh =
      DescribeNewGroup(form, SharedPrefixLength(PreviousReading, form.Reading));
  if (used + fresh.GroupLength < context.BlockCapacity) {
    BlockImage& result = edit->current;
    result = block;
    WriteNewGroup(&result, P, form, fresh);
    FinishImage(&result, static_cast<std::uint16_t>(used + fresh.GroupLength),
                context);
    return;
  }
  // A new last block, its group storing the whole reading.
  const GroupCursor whole = DescribeNewGroup(form, 0);
  BlockImage A{};
  WriteNewGroup(&A, kFirstGroup, form, whole);
  AppendExtensionBlock(
      block, A, static_cast<std::uint16_t>(kFirstGroup + whole.GroupLength),
      context, edit);
}

void ReencodeGroupHeader(BlockImage* group, const ReadingCode& previous,
                         GroupCursor* cursor, std::int16_t* Delta) {
  const int old_length = cursor->GroupLength;
  const int old_head = cursor->TailLength + HeaderSize(cursor->LongHeader);
  const int body = std::max(old_length - old_head, 0);

  cursor->PrefixLength = SharedPrefixLength(previous, cursor->GroupReading);
  cursor->TailLength = static_cast<std::uint8_t>(
      cursor->GroupReading.size() - cursor->PrefixLength);
  int length = cursor->TailLength + HeaderSize(cursor->LongHeader) + body;
  if (length >= kLongGroupLength && !cursor->LongHeader) {
    ++length;
    cursor->LongHeader = true;
  }
  *Delta = static_cast<std::int16_t>(length - old_length);
  const int new_head = cursor->TailLength + HeaderSize(cursor->LongHeader);
  CopyBytes(group, static_cast<std::size_t>(new_head), *group,
            static_cast<std::size_t>(old_head), static_cast<std::size_t>(body));
  // A shorter group leaves no stale bytes behind it.
  for (int i = length; i < old_length && i < static_cast<int>(group->size());
       ++i) {
    (*group)[static_cast<std::size_t>(i)] = 0;
  }
  cursor->GroupLength = static_cast<std::uint16_t>(length);

  std::uint16_t pos = 0;
  EncodeGroupHeader(group, *cursor, &pos);
  for (std::size_t i = cursor->PrefixLength; i < cursor->GroupReading.size();
       ++i) {
    (*group)[pos++] = cursor->GroupReading[i];
  }
}

Outcome SplitBlockAtGroup(const BlockImage& old_image, std::uint16_t S,
                          std::uint16_t E, std::uint16_t U,
                          const BlockImage& B, std::uint16_t D,
                          const BlockContext& context, BlockEdit* edit) {
  const GroupRun front[] = {{&B, kFirstGroup, D}};
  return SplitAtGroup(old_image, S, E, U, front, context, edit)
             ? Outcome::kRegistered
             : Outcome::kBroken;
}

void SplitBlockInTwo(const BlockImage& X, BlockImage Y, std::uint16_t M,
                     const BlockContext& context, BlockEdit* edit) {
  edit->Reset();
  FinishImage(&Y, M, context);
  SetBlockLink(&Y, context.DataBlockCount);
  edit->current = Y;
  edit->added.push_back(X);
}

void AppendExtensionBlock(BlockImage X, BlockImage Y, std::uint16_t M,
                          const BlockContext& context, BlockEdit* edit) {
  edit->Reset();
  FinishImage(&Y, M, context);
  SetBlockLink(&Y, BlockLinkOf(X));
  SetBlockLink(&X, context.DataBlockCount);
  edit->current = X;
  edit->added.push_back(Y);
  edit->extension = true;
}

}  // namespace moriven
