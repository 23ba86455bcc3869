#include "dictionary/form_placement.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>
#include <span>

#include "base/dictionary_failure.h"
#include "base/fatal_error.h"
#include "dictionary/block_cursor.h"
#include "dictionary/coding.h"
#include "dictionary/records.h"

namespace moriven {

namespace {

constexpr std::uint16_t kFirstGroup = kBlockHeaderSize;

// The fit tests, which fix where the bytes of this format's dictionaries
// fall: a group grown or appended in place, or joining a new block behind
// others, leaves the block below its capacity; a new group inserted in
// front of another, or the groups a split moves into one new block, may
// fill it exactly.
bool BelowCapacity(std::size_t used, const BlockContext& context) {
  return used < context.capacity;
}
bool AtMostCapacity(std::size_t used, const BlockContext& context) {
  return used <= context.capacity;
}

// The image with its used length set and every byte after it zero; a used
// length past the capacity marks the edit as overflowing instead.
void FinishImage(BlockImage* image, std::size_t used,
                 const BlockContext& context, BlockEdit* edit) {
  if (!AtMostCapacity(used, context)) {
    edit->overflow = true;
    return;
  }
  EncodeFixed16(image->data() + kOffsetUsedLength,
                static_cast<std::uint16_t>(used));
  // memset, not a loop of byte stores: the instrumented builds keep the loop.
  std::memset(image->data() + used, 0, image->size() - used);
}

// An edit in place keeps the bytes of block in front of where it writes;
// the rest it writes itself or FinishImage zeroes, so only those are
// copied into the edit's image, which holds an older image's bytes.
void KeepBytesInFront(BlockImage* result, const BlockImage& block,
                      std::uint16_t end) {
  CopyImageBytes(result, 0, block, 0, end);
}

// The block's own image when the edit may change it where it stands.
BlockImage* InPlaceImage(const BlockImage& block, BlockEdit* edit) {
  return edit->in_place == &block ? edit->in_place : nullptr;
}

// An image changed where it stands gets its new used length; its bytes
// after it are zero already. REQUIRES: used within the capacity.
void FinishInPlace(BlockImage* image, std::size_t used, BlockEdit* edit) {
  EncodeFixed16(image->data() + kOffsetUsedLength,
                static_cast<std::uint16_t>(used));
  edit->changed_in_place = true;
}

// A damaged group on the operation's way ends the run, naming the group
// the operation was asked to work on.
[[noreturn]] void ReportDamage(const BlockContext& context,
                               std::uint16_t group_start) {
  throw FatalError::Dictionary(
      DictionaryFailure::DamagedAt(context.block, group_start));
}

// Moves the first n bytes of image up by the 4 bytes of a block header.
void MakeHeaderRoom(BlockImage* image, std::uint16_t n) {
  CopyImageBytes(image, kBlockHeaderSize, *image, 0, n);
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
  CopyImageBytes(image, *pos, from, start, end - start);
  *pos = static_cast<std::uint16_t>(*pos + (end - start));
}

// A run of whole groups standing in an image.
struct GroupRun {
  const BlockImage* image;
  std::uint16_t start;
  std::uint16_t end;
};

// The groups of runs, in order, spread over as many new blocks as they
// need: each new block starts with a group re-encoded to store its whole
// reading; a next group joins it unchanged while the block stays below
// its capacity. The last new block takes link. False on a damaged group.
bool SpreadGroups(std::span<const GroupRun> runs, std::uint16_t link,
                  const BlockContext& context, BlockEdit* edit) {
  std::vector<BlockImage>& added = edit->added;
  added.clear();
  ReadingCode previous;  // the first group stores its whole reading
  std::uint16_t used = 0;
  for (const GroupRun& run : runs) {
    BlockCursor groups(*run.image, run.start, run.end, previous);
    for (; groups.Valid(); groups.Next()) {
      GroupDescription group = groups.group();
      if (!added.empty() && BelowCapacity(used + group.length, context)) {
        CopyImageBytes(&added.back(), used, *run.image, group.start,
                       group.length);
        used = static_cast<std::uint16_t>(used + group.length);
        continue;
      }
      if (!added.empty()) FinishImage(&added.back(), used, context, edit);
      BlockImage whole_reading{};
      CopyImageBytes(&whole_reading, 0, *run.image, group.start, group.length);
      std::int16_t delta;
      ReencodeGroup(&whole_reading, ReadingCode(), &group, &delta);
      added.emplace_back();
      CopyImageBytes(&added.back(), kFirstGroup, whole_reading, 0,
                     group.length);
      used = static_cast<std::uint16_t>(kFirstGroup + group.length);
    }
    if (groups.damage() != BlockDamage::kNone) return false;
    previous = groups.reading();
  }
  if (added.empty()) return true;
  FinishImage(&added.back(), used, context, edit);
  // Chain order: each new block links to the next, the last one onwards.
  for (std::size_t i = 0; i + 1 < added.size(); ++i) {
    SetBlockLink(&added[i],
                 static_cast<std::uint16_t>(context.data_block_count + i + 1));
  }
  SetBlockLink(&added.back(), link);
  return true;
}

// Cuts block at its group cut_start..cut_end (used its used length): the
// block keeps the groups in front of cut_start; new blocks linked after it
// take the caller's groups (front) and the groups cut_end..used, which
// keep their bytes as long as they share one new block.
RegisterStatus SplitAtGroup(BlockImage block, std::uint16_t cut_start,
                            std::uint16_t cut_end, std::uint16_t used,
                            std::span<const GroupRun> front,
                            const BlockContext& context, BlockEdit* edit) {
  assert(front.size() < 3);
  std::array<GroupRun, 3> runs;
  std::size_t run_count = 0;
  std::size_t new_used = kBlockHeaderSize;
  for (const GroupRun& run : front) {
    runs[run_count++] = run;
    new_used += run.end - run.start;
  }
  const std::uint16_t moved =
      used > cut_end ? static_cast<std::uint16_t>(used - cut_end) : 0;
  runs[run_count++] = {&block, cut_end,
                       static_cast<std::uint16_t>(cut_end + moved)};
  const std::uint16_t link = BlockLinkOf(block);
  edit->Reset();
  if (AtMostCapacity(new_used + moved, context)) {
    // One new block: the caller's groups, then the moved ones unchanged.
    BlockImage new_block{};
    std::size_t at = kBlockHeaderSize;
    for (std::size_t i = 0; i < run_count; ++i) {
      const GroupRun& run = runs[i];
      CopyImageBytes(&new_block, at, *run.image, run.start,
                     run.end - run.start);
      at += run.end - run.start;
    }
    SetBlockLink(&new_block, link);
    FinishImage(&new_block, new_used + moved, context, edit);
    edit->added.push_back(new_block);
  } else if (!SpreadGroups({runs.data(), run_count}, link, context, edit)) {
    ReportDamage(context, cut_start);
  }
  FinishImage(&block, cut_start, context, edit);
  SetBlockLink(&block, context.data_block_count);
  edit->current() = block;
  return RegisterStatus::kRegistered;
}

// current (used length current_used) stays the block worked on, linked to
// new_block, which keeps its own link and used length. The caller has
// reset edit.
void SplitBlockInTwo(const BlockImage& new_block, BlockImage current,
                     std::uint16_t current_used, const BlockContext& context,
                     BlockEdit* edit) {
  FinishImage(&current, current_used, context, edit);
  SetBlockLink(&current, context.data_block_count);
  edit->current() = current;
  edit->added.push_back(new_block);
}

// new_block (used length new_used) is linked after current, the chain's
// last block, which keeps its groups. The caller has reset edit.
void AppendExtensionBlock(BlockImage current, BlockImage new_block,
                          std::uint16_t new_used, const BlockContext& context,
                          BlockEdit* edit) {
  FinishImage(&new_block, new_used, context, edit);
  SetBlockLink(&new_block, BlockLinkOf(current));
  SetBlockLink(&current, context.data_block_count);
  edit->current() = current;
  edit->added.push_back(new_block);
  edit->extension = true;
}

// AddToGroup's split of a block whose first group was enlarged: rebuilt
// (the enlarged group after the header room, rebuilt_used bytes with the
// header) takes the groups after it while they fit; the rest goes to the
// continuation block.
RegisterStatus ShareOutFirstGroup(
    const BlockImage& block, const GroupDescription& group, BlockImage rebuilt,
    std::uint16_t rebuilt_used, const BlockContext& context, BlockEdit* edit) {
  const std::uint16_t used = BlockUsedOf(block);
  const std::uint16_t link = BlockLinkOf(block);
  BlockCursor groups(block, group.end, used, group.reading);
  for (; groups.Valid(); groups.Next()) {
    if (!BelowCapacity(rebuilt_used + groups.header().length, context)) {
      break;
    }
    PutImageBytes(&rebuilt, &rebuilt_used, block, groups.start(), groups.end());
  }
  if (groups.damage() != BlockDamage::kNone) ReportDamage(context, group.start);
  edit->Reset();
  if (!groups.Valid()) {
    // Nothing is left over for a second block: the block is written back
    // holding what it held.
    SetBlockLink(&rebuilt, link);
    FinishImage(&rebuilt, rebuilt_used, context, edit);
    edit->current() = rebuilt;
    return RegisterStatus::kRegistered;
  }

  // The continuation starts with the first group left over, storing its
  // whole reading.
  const GroupDescription left_over = groups.group();
  BlockImage continuation{};
  CopyImageBytes(&continuation, 0, block, left_over.start, left_over.length);
  GroupDescription first = left_over;
  std::int16_t delta;
  ReencodeGroup(&continuation, ReadingCode(), &first, &delta);
  MakeHeaderRoom(&continuation, first.length);
  const std::size_t continuation_used =
      kBlockHeaderSize + first.length + (used - left_over.end);
  if (!AtMostCapacity(continuation_used, context)) {
    const GroupRun runs[] = {
        {&continuation, kFirstGroup,
         static_cast<std::uint16_t>(kFirstGroup + first.length)},
        {&block, left_over.end, used}};
    if (!SpreadGroups(runs, link, context, edit)) {
      ReportDamage(context, group.start);
    }
    FinishImage(&rebuilt, rebuilt_used, context, edit);
    SetBlockLink(&rebuilt, context.data_block_count);
    edit->current() = rebuilt;
    return RegisterStatus::kRegistered;
  }
  CopyImageBytes(&continuation, 0, block, 0, kBlockHeaderSize);  // old link
  std::uint16_t at = static_cast<std::uint16_t>(kFirstGroup + first.length);
  for (groups.Next(); groups.Valid(); groups.Next()) {
    PutImageBytes(&continuation, &at, block, groups.start(), groups.end());
  }
  if (groups.damage() != BlockDamage::kNone) ReportDamage(context, group.start);
  FinishImage(&continuation, at, context, edit);
  SplitBlockInTwo(continuation, rebuilt, rebuilt_used, context, edit);
  return RegisterStatus::kRegistered;
}

}  // namespace

RegisterStatus AddToGroup(const BlockImage& block, const FormBytes& form,
                          GroupDescription group, std::uint16_t first_record,
                          const BlockContext& context, BlockEdit* edit) {
  const std::uint16_t used = BlockUsedOf(block);
  assert(group.end <= used && used <= context.capacity);
  WordRecordPlace record;
  const WordSearch search =
      FindWordRecord(block, group, first_record, form, &record);
  if (search == WordSearch::kBroken) ReportDamage(context, group.start);
  const bool new_word = search == WordSearch::kNotFound;

  const std::span<const std::uint8_t> item = form.item_bytes();
  if (!new_word) {
    switch (FindItem(block, record, item)) {
      case ItemSearch::kPresent:
        return RegisterStatus::kAlreadyRegistered;
      case ItemSearch::kBroken:
        ReportDamage(context, group.start);
      case ItemSearch::kAbsent:
        break;
    }
  }
  const std::span<const std::uint8_t> word_text(
      reinterpret_cast<const std::uint8_t*>(form.word_text.data()),
      new_word ? form.word_text.size() : 0);
  const auto added_bytes =
      static_cast<std::uint16_t>(word_text.size() + item.size());

  // The group grows by the new bytes; it must stay able to start a block.
  const std::uint16_t old_end = group.end;
  group.length = static_cast<std::uint16_t>(group.length + added_bytes);
  if (!BelowCapacity(group.length, context) ||
      !CanStartBlock(group, context.capacity)) {
    return RegisterStatus::kGroupFull;
  }
  std::uint16_t growth = added_bytes;  // of the block's used length
  if (NeedsLongHeader(group.length) && !group.long_header) {
    group.length = static_cast<std::uint16_t>(group.length + 1);
    group.long_header = true;
    growth = static_cast<std::uint16_t>(added_bytes + 1);
  }

  // The rebuilt group: header, stored codes, the other records, then the
  // new or extended record last. Working images are not cleared: only the
  // bytes written into them are ever read or copied out.
  BlockImage rebuilt;
  std::uint16_t at = 0;
  EncodeGroupHeader(&rebuilt, group, &at);
  PutImageBytes(&rebuilt, &at, block,
                static_cast<std::uint16_t>(first_record - group.tail_length),
                first_record);
  if (new_word) {
    PutImageBytes(&rebuilt, &at, block, first_record, old_end);
  } else {
    PutImageBytes(&rebuilt, &at, block, first_record, record.start);
    PutImageBytes(&rebuilt, &at, block, record.end, old_end);
    PutImageBytes(&rebuilt, &at, block, record.start, record.end);
  }
  PutBytes(&rebuilt, &at, word_text);
  PutBytes(&rebuilt, &at, item);
  assert(at == group.length);

  edit->Reset();
  if (BelowCapacity(used + growth, context)) {
    if (BlockImage* image = InPlaceImage(block, edit)) {
      // The groups after this one move up by its growth, once.
      CopyImageBytes(image, old_end + growth, *image, old_end, used - old_end);
      CopyImageBytes(image, group.start, rebuilt, 0, group.length);
      FinishInPlace(image, used + growth, edit);
      return RegisterStatus::kRegistered;
    }
    BlockImage& result = edit->current();
    KeepBytesInFront(&result, block, group.start);
    std::uint16_t pos = group.start;
    PutImageBytes(&result, &pos, rebuilt, 0, group.length);
    PutImageBytes(&result, &pos, block, old_end, used);
    FinishImage(&result, used + growth, context, edit);
    return RegisterStatus::kRegistered;
  }

  // The block overflows: the rebuilt group will start a block.
  std::int16_t delta;
  ReencodeGroup(&rebuilt, ReadingCode(), &group, &delta);
  MakeHeaderRoom(&rebuilt, group.length);
  const auto rebuilt_used =
      static_cast<std::uint16_t>(kBlockHeaderSize + group.length);
  if (group.start != kFirstGroup) {
    const GroupRun front[] = {{&rebuilt, kFirstGroup, rebuilt_used}};
    return SplitAtGroup(block, group.start, old_end, used, front, context,
                        edit);
  }
  return ShareOutFirstGroup(block, group, rebuilt, rebuilt_used, context, edit);
}

RegisterStatus InsertGroupBefore(const BlockImage& block, const FormBytes& form,
                                 const GroupDescription& group,
                                 const BlockContext& context, BlockEdit* edit) {
  const std::uint16_t used = BlockUsedOf(block);
  assert(group.end <= used && used <= context.capacity);
  GroupDescription fresh = DescribeNewGroup(
      form, SharedPrefixLength(group.previous_reading, form.reading));
  // Working images are not cleared: only the bytes written into them are
  // ever read or copied out.
  BlockImage fresh_image;
  WriteNewGroup(&fresh_image, 0, form, fresh);

  // The group passed now follows the new one: its prefix counts against
  // the new reading.
  BlockImage moved_image;
  CopyImageBytes(&moved_image, 0, block, group.start, group.length);
  GroupDescription moved = group;
  std::int16_t delta;
  ReencodeGroup(&moved_image, form.reading, &moved, &delta);

  edit->Reset();
  const int grown = used + fresh.length + delta;
  if (AtMostCapacity(static_cast<std::size_t>(grown), context)) {
    if (BlockImage* image = InPlaceImage(block, edit)) {
      // The groups after the moved one shift up once: the moved group
      // saves at most the codes the new one stores, so the block grows.
      assert(grown > used);
      CopyImageBytes(image, static_cast<std::size_t>(group.end + grown - used),
                     *image, group.end, used - group.end);
      CopyImageBytes(image, group.start, fresh_image, 0, fresh.length);
      CopyImageBytes(image, group.start + fresh.length, moved_image, 0,
                     moved.length);
      FinishInPlace(image, static_cast<std::size_t>(grown), edit);
      return RegisterStatus::kRegistered;
    }
    BlockImage& result = edit->current();
    KeepBytesInFront(&result, block, group.start);
    std::uint16_t pos = group.start;
    PutImageBytes(&result, &pos, fresh_image, 0, fresh.length);
    PutImageBytes(&result, &pos, moved_image, 0, moved.length);
    PutImageBytes(&result, &pos, block, group.end, used);
    FinishImage(&result, static_cast<std::size_t>(grown), context, edit);
    return RegisterStatus::kRegistered;
  }

  // The new group will start a block.
  ReencodeGroup(&fresh_image, ReadingCode(), &fresh, &delta);
  MakeHeaderRoom(&fresh_image, fresh.length);
  const auto fresh_used =
      static_cast<std::uint16_t>(kBlockHeaderSize + fresh.length);
  if (group.start == kFirstGroup) {
    // The whole old block, unchanged, goes after the new group's block.
    SplitBlockInTwo(block, fresh_image, fresh_used, context, edit);
    return RegisterStatus::kRegistered;
  }
  const GroupRun front[] = {{&fresh_image, kFirstGroup, fresh_used},
                            {&moved_image, 0, moved.length}};
  return SplitAtGroup(block, group.start, group.end, used, front, context,
                      edit);
}

RegisterStatus AppendGroup(const BlockImage& block, const FormBytes& form,
                           const ReadingCode& previous_reading,
                           std::uint16_t at, const BlockContext& context,
                           BlockEdit* edit) {
  const std::uint16_t used = BlockUsedOf(block);
  assert(at == used);
  edit->Reset();
  const GroupDescription fresh = DescribeNewGroup(
      form, SharedPrefixLength(previous_reading, form.reading));
  if (BelowCapacity(used + fresh.length, context)) {
    if (BlockImage* image = InPlaceImage(block, edit)) {
      WriteNewGroup(image, at, form, fresh);
      FinishInPlace(image, used + fresh.length, edit);
      return RegisterStatus::kRegistered;
    }
    BlockImage& result = edit->current();
    KeepBytesInFront(&result, block, at);
    WriteNewGroup(&result, at, form, fresh);
    FinishImage(&result, used + fresh.length, context, edit);
    return RegisterStatus::kRegistered;
  }
  // A new last block, its group storing the whole reading.
  const GroupDescription whole = DescribeNewGroup(form, 0);
  BlockImage new_block{};
  WriteNewGroup(&new_block, kFirstGroup, form, whole);
  AppendExtensionBlock(block, new_block,
                       static_cast<std::uint16_t>(kFirstGroup + whole.length),
                       context, edit);
  return RegisterStatus::kRegistered;
}

}  // namespace moriven
