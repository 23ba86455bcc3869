#include "dictionary/registration.h"

#include <algorithm>

#include "dictionary/block_cursor.h"
#include "dictionary/coding.h"
#include "text/dbcs.h"
#include "text/fatal_error.h"
#include "text/sjis_literal.h"

namespace moriven {

namespace {

// The label of the block number is padded so that its colon stands under
// the colon of the offset's label.
constexpr std::size_t kBlockLabelPadding = 15;
constexpr int kDecimal = 10;
constexpr int kHexadecimal = 16;
// The highest number a data block can have: 0xFFFF is "no link".
constexpr std::uint32_t kMaxBlockNumber = kNoLink - 1;

// Decimal or hexadecimal digits, no leading zeros.
Text255 NumberText(std::int32_t value, int base) {
  return NumberToText(value, 1, base);
}

}  // namespace

std::string BrokenDictionaryText(std::uint16_t CurrentBlock,
                                 std::uint16_t GroupStart) {
  std::string text(kLineEnd);
  text.append("### 辞書の構造が異常です"_sj);
  text.append(kLineEnd);
  text.append("辞書ブロック"_sj);
  text.append(kBlockLabelPadding, ' ');
  text.append(": ");
  text.append(NumberText(CurrentBlock, kDecimal).view());
  text.append(kLineEnd);
  text.append("単語レコード先頭オフセット : $"_sj);
  text.append(NumberText(GroupStart, kHexadecimal).view());
  text.append(kLineEnd);
  return text;
}

// The min(PrefixLength, previous length) codes are the previous
// group's: when they reach past the shared codes, the group differs from
// reading where the previous one did, in the same way, and sorts before it
// too. Otherwise only the codes after them need comparing.
int OrderStoredTail(const GroupHeaderFields& head, const std::uint8_t* tail,
                    std::size_t previous_size, const ReadingCode& reading,
                    std::size_t* shared) {
  const std::size_t taken =
      std::min<std::size_t>(head.PrefixLength, previous_size);
  if (taken > *shared) return -1;
  // The decoded reading is cut at its capacity.
  const std::size_t size =
      std::min(ReadingCode::kCapacity, taken + head.TailLength);
  const std::size_t common = std::min(size, reading.size());
  std::size_t i = taken;
  while (i < common && tail[i - taken] == reading[i]) ++i;
  *shared = i;
  if (i < common) return tail[i - taken] < reading[i] ? -1 : 1;
  if (size == reading.size()) return 0;
  return size < reading.size() ? -1 : 1;
}

Registrar::Registrar(const BlockFile& file, BlockLocator* locator,
                     BlockCache* cache, OutputSink* out, OutputSink* console,
                     bool OutputRedirected, bool resume,
                     std::optional<std::uint16_t> DataBlockCount)
    : file_(file),
      locator_(locator),
      cache_(cache),
      out_(out),
      console_(console),
      OutputRedirected_(OutputRedirected),
      DataBlockCount_(DataBlockCount.value_or(file.DataBlockCountAtOpen())),
      resume_enabled_(resume),
      header_(file.HeaderImage()) {}

void Registrar::RegisterForm(const WordEntry& entry, const FormEntry& form,
                             std::string_view CurrentLine) {
  // A group starting a block stores its whole reading in 5 bits of length.
  if (entry.Reading.size() >= kMaxReadingCodes) {
    out_->WriteReport(CurrentLine, " は読みが不正です"_sj);
    ++refused_count_;
    return;
  }
  form_ = PrepareForm(entry, form);
  CurrentBlock_ = locator_->StartBlock(form_.Reading);
  std::uint32_t blocks_read = 0;
  while (!RegisterInBlock(CurrentLine)) {
    // A sound chain places every form before its end, and it holds no
    // more blocks than are counted.
    ++blocks_read;
    if (BlockLink_ == kNoLink || blocks_read >= DataBlockCount_) {
      ReportBrokenDictionary(GroupCursor_.GroupStart);
    }
    CurrentBlock_ = BlockLink_;
  }
}

bool Registrar::RegisterInBlock(std::string_view CurrentLine) {
  // The kept image is searched where it stands; a block read from the file
  // is kept too (read-through), so no block is read twice while it is kept.
  const BlockImage* image = cache_->Find(CurrentBlock_);
  if (image == nullptr) {
    file_.ReadDataBlock(CurrentBlock_, &read_);
    cache_->Store(CurrentBlock_, read_);
    image = &read_;
  }
  const BlockImage& block = *image;
  BlockLink_ = BlockLinkOf(block);
  BlockUsed_ = BlockUsedOf(block);
  const BlockContext context{file_.BlockCapacity(), DataBlockCount_};
  BlockCursor groups = BlockCursor::OverBlock(block, context.BlockCapacity);
  if (groups.damage() != BlockDamage::kNone) {
    ReportBrokenDictionary(groups.damage_offset());
  }

  if (BlockUsed_ == kBlockHeaderSize) {
    // An empty block: the new group shares no prefix.
    GroupCursor_ = GroupCursor();
    AppendGroup(block, form_, GroupCursor_.PreviousReading, BlockUsed_,
                context, &edit_);
    Finish(Outcome::kRegistered, CurrentLine);
    return true;
  }

  // Codes the previous group's reading shares with the form's, which it
  // sorted before.
  std::size_t shared = 0;
  std::uint16_t last_start = kBlockHeaderSize;
  if (resume_enabled_ && resume_.block == CurrentBlock_ &&
      resume_.offset > kBlockHeaderSize &&
      resume_.offset < BlockUsed_ &&
      CompareReadings(resume_.previous, form_.Reading) < 0) {
    // Every group in front of the resume point sorts before the form.
    groups = BlockCursor(block, resume_.offset, BlockUsed_, resume_.previous);
    shared = SharedPrefixLength(resume_.previous, form_.Reading);
    last_start = resume_.offset;
    ++resumed_searches_;
  }
  for (; groups.Valid(); groups.Next()) {
    last_start = groups.start();
    // Groups passed by are ordered from their header and stored codes.
    const std::string_view tail = groups.stored_tail();
    const int order = OrderStoredTail(
        groups.header(), reinterpret_cast<const std::uint8_t*>(tail.data()),
        groups.previous_reading().size(), form_.Reading, &shared);
    const bool last_of_chain =
        groups.end() == BlockUsed_ && BlockLink_ == kNoLink;
    if (order < 0 && !last_of_chain) continue;
    GroupCursor_ = groups.group();
    // Whatever the operation does, the block keeps its bytes in front of
    // this group: a change in place or a split rebuilds the block from
    // here on, and new blocks get new numbers.
    resume_ = {CurrentBlock_, groups.start(), groups.previous_reading()};
    Outcome outcome;
    if (order < 0) {
      // After the last group of the chain.
      AppendGroup(block, form_, GroupCursor_.PreviousReading,
                  GroupCursor_.GroupEnd, context, &edit_);
      outcome = Outcome::kRegistered;
    } else if (order == 0) {
      outcome = AddToGroup(block, form_, GroupCursor_, groups.first_record(),
                           context, &edit_);
    } else {
      outcome = InsertGroupBefore(block, form_, GroupCursor_, context, &edit_);
    }
    Finish(outcome, CurrentLine);
    if (OutputRedirected_) WriteProgress();
    return true;
  }
  if (groups.damage() != BlockDamage::kNone) {
    ReportBrokenDictionary(groups.damage_offset());
  }
  // A chain that ends here is reported at its last group.
  GroupCursor_.GroupStart = last_start;
  return false;
}

void Registrar::Finish(Outcome outcome, std::string_view CurrentLine) {
  switch (outcome) {
    case Outcome::kRegistered:
      WriteEdit();
      if (edit_.extension) {
        out_->Write("### 拡張ブロックを作成します #"_sj);
        out_->WriteLine(NumberText(DataBlockCount_ - 1, kDecimal).view());
      }
      out_->WriteReport(CurrentLine, " を登録しました"_sj);
      ++RegisteredCount_;
      return;
    case Outcome::kAlreadyRegistered:
      out_->WriteReport(CurrentLine, " は登録されています"_sj);
      ++present_count_;
      return;
    case Outcome::kGroupFull:
      out_->WriteReport(CurrentLine,
                        " はこれ以上おなじ読みで登録できません"_sj);
      ++refused_count_;
      return;
    case Outcome::kBroken:
      ReportBrokenDictionary(GroupCursor_.GroupStart);
  }
}

void Registrar::WriteEdit() {
  const std::size_t added = edit_.added.size();
  if (added != 0) {
    if (DataBlockCount_ + added - 1 > kMaxBlockNumber) {
      std::string text(kLineEnd);
      text.append("### データの作成に失敗しました."_sj);
      text.append(kLineEnd);
      throw FatalError::Message(text);
    }
    // Last-first, so that each block is in the file before a link names it.
    for (std::size_t i = added; i-- > 0;) {
      WriteDataBlock(static_cast<std::uint16_t>(DataBlockCount_ + i),
                     edit_.added[i]);
    }
    DataBlockCount_ = static_cast<std::uint16_t>(DataBlockCount_ + added);
    EncodeFixed16(header_.data() + kOffsetDataBlockCount, DataBlockCount_);
    file_.WriteBlock(0, header_);
  }
  WriteDataBlock(CurrentBlock_, edit_.current);
}

void Registrar::WriteDataBlock(std::uint16_t number, const BlockImage& image) {
  file_.WriteDataBlock(number, image);
  cache_->Store(number, image);
  locator_->BlockWritten(number, image);
}

void Registrar::WriteProgress() {
  progress_.assign("登録中です.. "_sj);
  progress_.append(NumberText(RegisteredCount_, kDecimal).view());
  progress_.append(" 件"_sj);
  progress_.push_back('\r');
  console_->WriteProgress(progress_);
}

void Registrar::ReportBrokenDictionary(std::uint16_t offset) const {
  throw FatalError::Message(BrokenDictionaryText(CurrentBlock_, offset));
}

}  // namespace moriven
