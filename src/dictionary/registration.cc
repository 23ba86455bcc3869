#include "dictionary/registration.h"

#include <algorithm>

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

// OrderAfterPrevious for a group known only by its header fields, whose
// stored codes are tail, after a reading of previous_size codes: the codes
// past the previous group's are the stored ones, so nothing is copied.
// REQUIRES: tail holds head.TailLength codes.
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
// too. Otherwise only the codes after them need comparing. *shared becomes
// the group's count.
int OrderAfterPrevious(const GroupCursor& group, const ReadingCode& reading,
                       std::size_t* shared) {
  const std::size_t taken = std::min<std::size_t>(
      group.PrefixLength, group.PreviousReading.size());
  if (taken > *shared) return -1;
  const ReadingCode& codes = group.GroupReading;
  const std::size_t common = std::min(codes.size(), reading.size());
  std::size_t i = taken;
  while (i < common && codes[i] == reading[i]) ++i;
  *shared = i;
  if (i < common) return codes[i] < reading[i] ? -1 : 1;
  if (codes.size() == reading.size()) return 0;
  return codes.size() < reading.size() ? -1 : 1;
}

Registrar::Registrar(const BlockFile& file, BlockLocator* locator,
                     BlockCache* cache, OutputSink* out, OutputSink* console,
                     bool OutputRedirected)
    : file_(file),
      locator_(locator),
      cache_(cache),
      out_(out),
      console_(console),
      OutputRedirected_(OutputRedirected),
      DataBlockCount_(file.DataBlockCountAtOpen()),
      header_(file.HeaderImage()) {}

void Registrar::RegisterForm(const WordEntry& entry, const FormEntry& form,
                             std::string_view CurrentLine) {
  // A group starting a block stores its whole reading in 5 bits of length.
  if (entry.Reading.size() >= kMaxReadingCodes) {
    out_->WriteReport(CurrentLine, " は読みが不正です"_sj);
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
  LastReading_.clear();
  const BlockContext context{file_.BlockCapacity(), DataBlockCount_};
  if (BlockUsed_ < kBlockHeaderSize || BlockUsed_ > context.BlockCapacity) {
    ReportBrokenDictionary(kOffsetUsedLength);
  }

  if (BlockUsed_ == kBlockHeaderSize) {
    // An empty block: the new group shares no prefix.
    GroupCursor_ = GroupCursor();
    AppendGroup(block, form_, GroupCursor_.PreviousReading, BlockUsed_,
                context, &edit_);
    Finish(Outcome::kRegistered, CurrentLine);
    return true;
  }

  std::uint16_t P = kBlockHeaderSize;
  // Codes the previous group's reading shares with the form's, which it
  // sorted before.
  std::size_t shared = 0;
  while (P < BlockUsed_) {
    // Groups passed by are ordered from their header and stored codes;
    // only the group an operation works on is decoded whole.
    const GroupHeaderFields head = ReadGroupHeaderFields(block, P);
    const std::size_t tail_at = std::size_t{P} + head.HeaderSize;
    const auto first_record =
        static_cast<std::uint16_t>(tail_at + head.TailLength);
    const auto end = static_cast<std::uint16_t>(P + head.GroupLength);
    GroupCursor_.GroupStart = P;
    if (first_record > end || end > BlockUsed_ || end < P) {
      ReportBrokenDictionary(P);
    }
    // The check above keeps the stored codes inside the used length.
    const std::uint8_t* tail = block.data() + tail_at;
    const int order = OrderStoredTail(head, tail, LastReading_.size(),
                                      form_.Reading, &shared);
    if (order < 0 && (end != BlockUsed_ || BlockLink_ != kNoLink)) {
      LastReading_.truncate(head.PrefixLength);
      LastReading_.append(std::string_view(
          reinterpret_cast<const char*>(tail), head.TailLength));
      P = end;
      continue;
    }
    std::uint16_t R0;
    if (!DecodeGroupWithin(block, P, BlockUsed_, &GroupCursor_, &LastReading_,
                           &R0)) {
      ReportBrokenDictionary(P);
    }
    Outcome outcome;
    if (order < 0) {
      // After the last group of the chain.
      AppendGroup(block, form_, GroupCursor_.PreviousReading,
                  GroupCursor_.GroupEnd, context, &edit_);
      outcome = Outcome::kRegistered;
    } else if (order == 0) {
      outcome = AddToGroup(block, form_, GroupCursor_, R0, context, &edit_);
    } else {
      outcome = InsertGroupBefore(block, form_, GroupCursor_, context, &edit_);
    }
    Finish(outcome, CurrentLine);
    if (OutputRedirected_) WriteProgress();
    return true;
  }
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
      return;
    case Outcome::kGroupFull:
      out_->WriteReport(CurrentLine,
                        " はこれ以上おなじ読みで登録できません"_sj);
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
