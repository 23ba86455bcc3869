#include "dictionary/removal.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "base/dictionary_failure.h"
#include "base/fatal_error.h"
#include "dictionary/block_cursor.h"
#include "dictionary/block_locator.h"
#include "dictionary/coding.h"
#include "dictionary/index.h"
#include "dictionary/reading_order.h"

namespace moriven {

namespace {

// Bytes start..end-1 of a block, to be taken out.
struct Cut {
  std::uint16_t start;
  std::uint16_t end;
};

void FinishImage(BlockImage* image, std::uint16_t used) {
  EncodeFixed16(image->data() + kOffsetUsedLength, used);
  std::memset(image->data() + used, 0, image->size() - used);
}

// The item of form among record's items, or none.
std::optional<Cut> FindFormItem(const BlockImage& block,
                                const WordRecordPlace& record,
                                const FormBytes& form, bool* broken) {
  const std::span<const std::uint8_t> wanted_bytes = form.item_bytes();
  const std::string_view wanted(
      reinterpret_cast<const char*>(wanted_bytes.data()), wanted_bytes.size());
  ItemCursor items(block, record.items_start, record.end, ItemRule::kLenient);
  for (; items.Valid(); items.Next()) {
    if (items.bytes() == wanted) {
      return Cut{items.start(),
                 static_cast<std::uint16_t>(items.start() + items.length())};
    }
  }
  *broken = items.damage() != BlockDamage::kNone;
  return std::nullopt;
}

}  // namespace

BlockRemoval RemoveFromBlock(const BlockImage& block, const FormBytes& form,
                             std::uint16_t capacity, BlockImage* result) {
  BlockCursor groups = BlockCursor::OverBlock(block, capacity);
  for (; groups.Valid(); groups.Next()) {
    const int order = CompareReadings(groups.reading(), form.reading);
    if (order < 0) continue;
    if (order > 0) return BlockRemoval::kAbsent;
    break;
  }
  if (groups.damage() != BlockDamage::kNone) return BlockRemoval::kBroken;
  if (!groups.Valid()) return BlockRemoval::kFurtherOn;

  GroupDescription group = groups.group();
  WordRecordPlace record;
  switch (FindWordRecord(block, group, groups.first_record(), form, &record)) {
    case WordSearch::kFound:
      break;
    case WordSearch::kNotFound:
      return BlockRemoval::kAbsent;
    case WordSearch::kBroken:
      return BlockRemoval::kBroken;
  }
  bool broken = false;
  std::optional<Cut> cut = FindFormItem(block, record, form, &broken);
  if (broken) return BlockRemoval::kBroken;
  if (!cut) return BlockRemoval::kAbsent;
  // A record left without items goes whole.
  if (cut->start == record.items_start && cut->end == record.end) {
    *cut = {record.start, record.end};
  }
  const std::uint16_t used = BlockUsedOf(block);
  result->fill(0);
  std::uint16_t at = 0;
  auto put = [&](const BlockImage& from, std::uint16_t start,
                 std::uint16_t end) {
    if (end <= start) return;
    CopyImageBytes(result, at, from, start, end - start);
    at = static_cast<std::uint16_t>(at + (end - start));
  };
  if (cut->start == groups.first_record() && cut->end == group.end) {
    // A group left without records goes; the group after it, if any,
    // shares its prefix with the one in front now.
    put(block, 0, group.start);
    BlockCursor next(block, group.end, used, group.reading);
    if (next.Valid()) {
      GroupDescription moved = next.group();
      BlockImage scratch{};
      CopyImageBytes(&scratch, 0, block, moved.start, moved.length);
      std::int16_t delta = 0;
      ReencodeGroup(&scratch, group.previous_reading, &moved, &delta);
      put(scratch, 0, moved.length);
      put(block, next.end(), used);
    } else if (next.damage() != BlockDamage::kNone) {
      return BlockRemoval::kBroken;
    }
  } else {
    // The group shrinks; its header keeps its form (a long header is
    // never given up, and a short one holds any shorter length).
    put(block, 0, group.start);
    group.length =
        static_cast<std::uint16_t>(group.length - (cut->end - cut->start));
    std::uint16_t header_end = at;
    EncodeGroupHeader(result, group, &header_end);
    const std::uint16_t old_header_end = static_cast<std::uint16_t>(
        group.start + GroupHeaderSize(group.long_header));
    at = header_end;
    put(block, old_header_end, cut->start);
    put(block, cut->end, used);
  }
  // The removed bytes always outweigh a re-encoded neighbour's growth.
  assert(at <= used && at <= capacity);
  FinishImage(result, at);
  return BlockRemoval::kRemoved;
}

Remover::Remover(const BlockFile& file, BlockCache* cache,
                 std::vector<ChainBlock> chain)
    : file_(file),
      cache_(cache),
      locator_(file.IndexNodes(), file.BlockCapacity(), chain),
      walk_(file.DataBlockCountAtOpen()) {}

RemoveStatus Remover::Remove(const FormToStore& form) {
  if (form.reading.size() > kMaxStoredTail) {
    ++refused_count_;
    return RemoveStatus::kBadReading;
  }
  // A checked chain is always mapped.
  if (!locator_.mapped()) Broken(0);
  PrepareForm(form, &form_);
  for (walk_.Start(locator_.StartBlock(form_.reading)); walk_.Valid();
       walk_.Follow(BlockLinkOf(read_))) {
    // The chain as the check found it and removals kept it.
    if (!locator_.OnChain(walk_.block())) Broken(walk_.block());
    ReadBlock(walk_.block(), &read_);
    switch (RemoveFromBlock(read_, form_, file_.BlockCapacity(), &edited_)) {
      case BlockRemoval::kRemoved:
        if (!StoreEdit(walk_.block(), read_, edited_)) {
          ++refused_count_;
          return RemoveStatus::kIndexedBlock;
        }
        ++removed_count_;
        return RemoveStatus::kRemoved;
      case BlockRemoval::kAbsent:
        ++absent_count_;
        return RemoveStatus::kAbsent;
      case BlockRemoval::kFurtherOn:
        continue;
      case BlockRemoval::kBroken:
        Broken(walk_.block());
    }
  }
  if (walk_.damage() != ChainDamage::kNone) Broken(walk_.from());
  ++absent_count_;
  return RemoveStatus::kAbsent;
}

bool Remover::Indexed(std::uint16_t number) const {
  // Block 0 starts the chain whatever the index holds.
  return number < std::max<std::uint16_t>(file_.IndexEntryCount(), 1);
}

bool Remover::StoreEdit(std::uint16_t number, const BlockImage& before,
                        const BlockImage& after) {
  const bool emptied = BlockUsedOf(after) == kBlockHeaderSize;
  if (!emptied || locator_.ChainLength() == 1) {
    cache_->StoreChanged(number, after);
    const std::optional<ReadingCode> last =
        LastGroupReading(after, file_.BlockCapacity());
    locator_.LastReadingChanged(number, last.value_or(ReadingCode()));
    return true;
  }
  const std::optional<std::uint16_t> previous = locator_.Previous(number);
  const std::optional<std::uint16_t> next = locator_.Next(number);
  if (!Indexed(number)) {
    // The block leaves the chain: its predecessor (there is one: block 0
    // is indexed) links past it.
    BlockImage previous_image;
    ReadBlock(*previous, &previous_image);
    SetBlockLink(&previous_image, BlockLinkOf(before));
    cache_->StoreChanged(*previous, previous_image);
    locator_.LeftChain(number);
    return true;
  }
  if (next && !Indexed(*next)) {
    // The block takes the next block's bytes, link and all (a block's
    // first group stores its whole reading), and the next block is left
    // behind.
    BlockImage next_image;
    ReadBlock(*next, &next_image);
    cache_->StoreChanged(number, next_image);
    const ReadingCode next_last = locator_.LastReading(*next);
    locator_.LeftChain(*next);
    locator_.LastReadingChanged(number, next_last);
    return true;
  }
  const std::optional<std::uint16_t> before_previous =
      previous ? locator_.Previous(*previous) : std::nullopt;
  if (before_previous && !Indexed(*previous)) {
    // The block takes the previous block's bytes, keeping its own link,
    // and the one before that links to it: readings the index sends to a
    // block in front still reach them along the chain.
    BlockImage previous_image;
    ReadBlock(*previous, &previous_image);
    SetBlockLink(&previous_image, BlockLinkOf(before));
    cache_->StoreChanged(number, previous_image);
    BlockImage before_previous_image;
    ReadBlock(*before_previous, &before_previous_image);
    SetBlockLink(&before_previous_image, number);
    cache_->StoreChanged(*before_previous, before_previous_image);
    const ReadingCode previous_last = locator_.LastReading(*previous);
    locator_.LeftChain(*previous);
    locator_.LastReadingChanged(number, previous_last);
    return true;
  }
  return false;
}

void Remover::ReadBlock(std::uint16_t number, BlockImage* image) {
  // A copy: the kept image may leave while the edit stores another.
  const BlockImage& block = cache_->Read(number, image);
  if (&block != image) *image = block;
}

void Remover::Broken(std::uint16_t block) const {
  throw FatalError::Dictionary(
      DictionaryFailure::DamagedAt(block, kBlockHeaderSize));
}

}  // namespace moriven
