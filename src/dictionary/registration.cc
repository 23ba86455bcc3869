#include "dictionary/registration.h"

#include <algorithm>

#include "base/dictionary_failure.h"
#include "base/fatal_error.h"
#include "dictionary/block_cursor.h"
#include "dictionary/coding.h"
#include "dictionary/reading_order.h"

namespace moriven {

namespace {

// The highest number a data block can have: 0xFFFF is "no link".
constexpr std::uint32_t kMaxBlockNumber = kMaxDataBlockCount - 1;

// Asks for every cache line of a kept image at once, before the work that
// needs it: the walk over its groups would otherwise wait on each header's
// line in turn, as each header's place follows from the one before.
void PrefetchImage(const BlockImage& image) {
  constexpr std::size_t kLine = 64;
  for (std::size_t at = 0; at < image.size(); at += kLine) {
    __builtin_prefetch(image.data() + at);
  }
}

[[noreturn]] void ReportBuildFailed() {
  throw FatalError::Dictionary({DictionaryFailure::Kind::kBuildFailed});
}

}  // namespace

Registrar::Registrar(BlockFile* file, BlockLocator* locator, BlockCache* cache,
                     bool resume, std::optional<std::uint16_t> data_block_count)
    : file_(*file),
      locator_(locator),
      cache_(cache),
      data_block_count_(
          data_block_count.value_or(file->DataBlockCountAtOpen())),
      resume_enabled_(resume),
      header_(file->HeaderImage()) {
  // The cache takes the edited image in exchange for one of its own.
  if (BlockImage* lent = cache_->LendImage()) edit_.current_image = lent;
}

RegisterResult Registrar::Register(const FormToStore& form) {
  // A group starting a block stores its whole reading behind 5 bits.
  if (form.reading.size() > kMaxStoredTail) {
    ++refused_count_;
    return {RegisterStatus::kBadReading, false, std::nullopt};
  }
  // A sound chain places every form before its end.
  current_block_ = locator_->StartBlock(form.reading);
  // The block is on its way while the form's bytes are made.
  if (const BlockImage* kept = cache_->Kept(current_block_)) {
    PrefetchImage(*kept);
  }
  PrepareForm(form, &form_);
  for (walk_.Start(current_block_, data_block_count_); walk_.Valid();
       walk_.Follow(block_link_)) {
    current_block_ = walk_.block();
    ++blocks_searched_;
    if (std::optional<RegisterResult> result = RegisterInBlock()) {
      return *result;
    }
  }
  ReportBrokenDictionary(group_start_);
}

std::optional<RegisterResult> Registrar::RegisterInBlock() {
  // The kept image is searched where it stands; a block read from the file
  // is kept too (read-through), so no block is read twice while it is kept.
  const BlockImage* image = &cache_->Read(current_block_, &read_);
  // A kept image is changed where it stands when the change needs no new
  // block.
  edit_.in_place = cache_->Editable(current_block_);
  if (edit_.in_place != nullptr) image = edit_.in_place;
  const BlockImage& block = *image;
  block_link_ = BlockLinkOf(block);
  const std::uint16_t used = BlockUsedOf(block);
  const BlockContext context{file_.BlockCapacity(), data_block_count_,
                             current_block_};
  BlockCursor groups = BlockCursor::OverBlock(block, context.capacity);
  if (groups.damage() != BlockDamage::kNone) {
    ReportBrokenDictionary(groups.damage_offset());
  }

  if (used == kBlockHeaderSize) {
    // An empty block: the new group shares no prefix.
    group_start_ = kBlockHeaderSize;
    return Outcome(
        AppendGroup(block, form_, ReadingCode(), used, context, &edit_), true);
  }

  // Codes the previous group's reading shares with the form's, which it
  // sorted before.
  std::size_t shared = 0;
  if (resume_enabled_ && resume_.block == current_block_ &&
      resume_.offset > kBlockHeaderSize && resume_.offset < used &&
      CompareReadings(resume_.previous, form_.reading) < 0) {
    // Every group in front of the resume point sorts before the form.
    groups = BlockCursor(block, resume_.offset, used, resume_.previous);
    shared = SharedPrefixLength(resume_.previous, form_.reading);
    group_start_ = resume_.offset;
    ++resumed_searches_;
  }
  for (; groups.Valid(); groups.Next()) {
    group_start_ = groups.start();
    // Groups passed by are ordered from their header and stored codes.
    const std::string_view tail = groups.stored_tail();
    const int order = OrderStoredTail(
        groups.header(), reinterpret_cast<const std::uint8_t*>(tail.data()),
        groups.previous_reading().size(), form_.reading, &shared);
    const bool last_of_chain = groups.end() == used && block_link_ == kNoLink;
    if (order < 0 && !last_of_chain) continue;
    const GroupDescription group = groups.group();
    // Whatever the operation does, the block keeps its bytes in front of
    // this group: a change in place or a split rebuilds the block from
    // here on, and new blocks get new numbers.
    resume_ = {current_block_, group.start, group.previous_reading};
    if (order < 0) {
      // After the last group of the chain.
      return Outcome(AppendGroup(block, form_, group.previous_reading,
                                 group.end, context, &edit_),
                     false);
    }
    if (order == 0) {
      return Outcome(AddToGroup(block, form_, group, groups.first_record(),
                                context, &edit_),
                     false);
    }
    return Outcome(InsertGroupBefore(block, form_, group, context, &edit_),
                   false);
  }
  if (groups.damage() != BlockDamage::kNone) {
    ReportBrokenDictionary(groups.damage_offset());
  }
  return std::nullopt;
}

RegisterResult Registrar::Outcome(RegisterStatus status,
                                  bool into_empty_block) {
  RegisterResult result{status, into_empty_block, std::nullopt};
  switch (status) {
    case RegisterStatus::kRegistered:
      if (edit_.overflow) ReportBuildFailed();
      StoreEdit();
      if (edit_.extension) {
        result.extension_block =
            static_cast<std::uint16_t>(data_block_count_ - 1);
      }
      ++registered_count_;
      break;
    case RegisterStatus::kAlreadyRegistered:
      ++present_count_;
      break;
    case RegisterStatus::kGroupFull:
    case RegisterStatus::kBadReading:
      ++refused_count_;
      break;
  }
  return result;
}

void Registrar::StoreEdit() {
  const std::size_t added = edit_.added.size();
  if (added != 0) {
    if (data_block_count_ + added - 1 > kMaxBlockNumber) {
      throw FatalError::Dictionary(DictionaryFailure::BlockNumbersRanOut(
          static_cast<std::uint16_t>(file_.BlockSize())));
    }
    // Last-first: the locator learns of each block before a link names it.
    for (std::size_t i = added; i-- > 0;) {
      StoreNewBlock(static_cast<std::uint16_t>(data_block_count_ + i),
                    edit_.added[i]);
    }
    data_block_count_ = static_cast<std::uint16_t>(data_block_count_ + added);
    EncodeFixed16(header_.data() + kOffsetDataBlockCount, data_block_count_);
    // A cache that keeps changes keeps the header's too.
    header_changed_ = true;
    if (cache_->max_images() == 0) WriteHeader();
  }
  // The cache keeps the edit's image and gives the edit another to fill.
  const BlockImage& kept =
      edit_.changed_in_place
          ? cache_->ChangedInPlace(current_block_)
          : cache_->TakeChanged(current_block_, &edit_.current_image);
  if (edit_.changed_in_place) ++edits_in_place_;
  locator_->BlockWritten(current_block_, kept);
}

void Registrar::StoreNewBlock(std::uint16_t number, const BlockImage& image) {
  cache_->StoreChanged(number, image);
  locator_->BlockWritten(number, image);
}

void Registrar::WriteHeader() {
  file_.WriteBlock(0, header_);
  header_changed_ = false;
}

void Registrar::WriteBack() {
  cache_->WriteBack();
  if (header_changed_) WriteHeader();
}

void Registrar::ReportBrokenDictionary(std::uint16_t offset) const {
  throw FatalError::Dictionary(
      DictionaryFailure::DamagedAt(current_block_, offset));
}

}  // namespace moriven
