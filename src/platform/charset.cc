// The parts of conversion that every system shares; the system's own
// part (the Handle, its opening and end, Convert) is in charset_posix.cc
// and charset_win32.cc.
#include "platform/charset.h"

#include <utility>

#include "platform/table_converter.h"

namespace moriven::platform {

Converter::Converter(HandlePtr handle, SourceKind from,
                     std::string_view replacement)
    : handle_(std::move(handle)), from_(from), replacement_(replacement) {}

Converter::~Converter() = default;

std::unique_ptr<Converter> Converter::Open(const char* to, const char* from,
                                           std::string_view replacement) {
  HandlePtr handle = OpenHandle(to, from);
  if (!handle) return nullptr;
  return std::unique_ptr<Converter>(
      new Converter(std::move(handle), KindOfCharset(from), replacement));
}

// The offset is recorded before produced_ grows, so it marks the replacement's first byte: after
// 10 bytes of output, a "?" is recorded at offset 10 and produced_ becomes 11.
void Converter::Replace(std::string_view source, std::string* out,
                        std::vector<Replacement>* replaced) {
  if (replaced != nullptr) {
    replaced->push_back({produced_, std::string(source)});
  }
  out->append(replacement_);
  produced_ += replacement_.size();
}

void Converter::Finish(std::string* out, std::vector<Replacement>* replaced) {
  if (kept_.empty()) return;
  // Emptying kept_ here makes a second Finish add nothing.
  const std::string kept = std::exchange(kept_, {});
  Replace(kept, out, replaced);
}

std::unique_ptr<ConvertingSink> ConvertingSink::Open(const char* charset,
                                                     OutputSink* target,
                                                     LineEnds line_ends) {
  auto converter = TableConverter::Open(charset, kShiftJisCharset, "?");
  if (!converter) return nullptr;
  auto sink = std::unique_ptr<ConvertingSink>(
      new ConvertingSink(std::move(converter), target, line_ends));
  // kCrLfToLf is left out because its output has to pass through Emit, which Recode and RecodeAt
  // bypass.
  sink->utf8_lf_ = line_ends == LineEnds::kLf && IsUtf8Name(charset);
  return sink;
}

Recoding* ConvertingSink::recoding() {
  // A cut character waiting in the converter has to be completed by the next Write, so recoding is
  // withheld until then.
  return utf8_lf_ && !converter_->holds_cut() ? this : nullptr;
}

void ConvertingSink::Recode(std::string_view text, std::string* out) {
  converter_->ConvertWhole(text, out);
}

std::size_t ConvertingSink::RecodeAt(std::string_view text, char* at) {
  return converter_->ConvertWholeAt(text, at);
}

ConvertingSink::ConvertingSink(std::unique_ptr<TableConverter> converter,
                               OutputSink* target, LineEnds line_ends)
    : converter_(std::move(converter)),
      target_(target),
      crlf_to_lf_(line_ends == LineEnds::kCrLfToLf),
      utf8_lf_(false) {
  set_line_end(line_ends == LineEnds::kAsWritten ? kLineEnd : kLfLineEnd);
}

ConvertingSink::~ConvertingSink() = default;

// With kCrLfToLf, a final CR is held back until the next byte is known. "a\r" writes "a"; a
// following "\nb" then goes out unchanged, while a following "b" goes out as "\rb".
void ConvertingSink::Emit() {
  if (!crlf_to_lf_) {
    if (!converted_.empty()) target_->Write(converted_);
    return;
  }
  // Input that yields no output, such as half a character, must leave a waiting CR waiting, so
  // this returns before cr_pending_ is cleared.
  if (converted_.empty()) return;
  std::string shown;
  shown.reserve(converted_.size() + 1);
  if (cr_pending_ && (converted_.empty() || converted_[0] != '\n')) {
    shown.push_back('\r');
  }
  cr_pending_ = false;
  for (std::size_t i = 0; i < converted_.size(); ++i) {
    const char c = converted_[i];
    if (c != '\r') {
      shown.push_back(c);
    } else if (i + 1 == converted_.size()) {
      cr_pending_ = true;  // its LF may be the next write's first byte
    } else if (converted_[i + 1] != '\n') {
      shown.push_back(c);
    }
  }
  if (!shown.empty()) target_->Write(shown);
}

void ConvertingSink::Write(std::string_view bytes) {
  lane_ready_ = false;
  converted_.clear();
  converter_->Convert(bytes, &converted_);
  Emit();
}

void ConvertingSink::WriteProgress(std::string_view line) {
  lane_ready_ = false;
  converted_.clear();
  // Progress lines bypass Emit, so a CR it held back is put out here, ahead of the line, to keep
  // the order of the bytes.
  if (cr_pending_) converted_.push_back('\r');
  cr_pending_ = false;
  converter_->Convert(line, &converted_);
  if (!converted_.empty()) target_->WriteProgress(converted_);
}

void ConvertingSink::WriteCountedProgress(const ProgressLine& line) {
  auto ends_in_ascii = [](std::string_view piece) {
    // A byte below 0x80 cannot be the first half of a Shift_JIS character, so a piece ending in
    // one leaves nothing cut before the count or after the line.
    return piece.empty() || static_cast<unsigned char>(piece.back()) < 0x80;
  };
  if (converter_->holds_cut() || !ends_in_ascii(line.before) ||
      !ends_in_ascii(line.after) || !DigitsStayDigits()) {
    OutputSink::WriteCountedProgress(line);
    return;
  }
  std::string_view before = ConvertedOf(line.before, &before_);
  const bool cr_first = cr_pending_;
  if (cr_first) {
    // The CR is joined in a separate buffer so that the cached conversion in before_ stays free of
    // it. It belongs to this one line, so the lane opens only with a later counted line that has
    // none.
    cr_and_before_.assign(1, '\r');
    cr_and_before_.append(before);
    before = cr_and_before_;
  }
  cr_pending_ = false;
  target_->WriteCountedProgress(
      {before, line.count, ConvertedOf(line.after, &after_)});
  lane_ready_ = !cr_first;
}

ProgressLane* ConvertingSink::progress_lane() {
  if (!lane_ready_) return nullptr;
  target_lane_ = target_->progress_lane();
  return target_lane_ != nullptr ? this : nullptr;
}

// Needs an earlier progress_lane() call that returned non-null, as that is what sets target_lane_.
// Testing lane_ready_ again makes a lane the caller still holds return false after, say, a Write.
bool ConvertingSink::CountProgress(std::int64_t count) {
  return lane_ready_ && target_lane_->CountProgress(count);
}

// The view points into cached and lasts until that slot is given a different piece; before and
// after have separate slots, so converting one leaves the other's view valid.
std::string_view ConvertingSink::ConvertedOf(std::string_view piece,
                                             ConvertedPiece* cached) {
  if (piece != cached->written) {
    cached->written.assign(piece);
    cached->converted.clear();
    converter_->ConvertWhole(piece, &cached->converted);
  }
  return cached->converted;
}

// Tested once, on first need, then remembered. A charset such as UTF-16, where a digit takes two
// bytes, gives false, since the count is handed on without conversion.
bool ConvertingSink::DigitsStayDigits() {
  if (!digits_stay_) {
    constexpr std::string_view kDigits = "0123456789";
    std::string converted;
    converter_->ConvertWhole(kDigits, &converted);
    digits_stay_ = converted == kDigits;
  }
  return *digits_stay_;
}

// The bytes skip the converter but still go through Emit, so a waiting CR comes out ahead of them
// or merges with a leading LF.
void ConvertingSink::WritePath(std::string_view bytes) {
  lane_ready_ = false;
  converted_.assign(bytes);
  Emit();
}

void ConvertingSink::Finish() {
  lane_ready_ = false;
  converted_.clear();
  // The converter ends first, because its replacement follows any waiting CR: Emit then writes
  // "\r?". With nothing kept, Emit does nothing and the lone CR is written below.
  converter_->Finish(&converted_);
  Emit();
  if (cr_pending_) target_->Write("\r");
  cr_pending_ = false;
}

}  // namespace moriven::platform
