#include "app/word_source.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "app/run.h"
#include "text/fatal_error.h"
#include "text/sjis_literal.h"

namespace moriven {
namespace {

constexpr char kCtrlZ = 0x1A;
constexpr std::string_view kUnconvertedMark = "〓"_sj;

[[noreturn]] void ThrowReadError() {
  throw FatalError::Runtime(kErrorShortRead, kAppSegment, kSiteWordFileRead);
}

}  // namespace

WordFileSource::WordFileSource(const platform::File* file) : file_(file) {
  if (!ScanIsUtf8()) return;
  // Without a conversion at hand the file is read as it is.
  converter_ =
      platform::Converter::Open(kShiftJisCharset, kUtf8Charset, kUnconvertedMark);
}

bool WordFileSource::ScanIsUtf8() {
  std::string chunk(kChunk, '\0');
  ssize_t got = file_->ReadAt(0, chunk.data(), chunk.size());
  if (got < 0) {
    // No positioned reads (a pipe): the whole of it is held instead.
    holding_ = true;
    while ((got = file_->Read(chunk.data(), chunk.size())) > 0) {
      held_.append(chunk.data(), static_cast<std::size_t>(got));
    }
    if (got < 0) ThrowReadError();
    chunk = held_;
    got = static_cast<ssize_t>(held_.size());
  }
  if (std::string_view(chunk.data(), static_cast<std::size_t>(got))
          .starts_with(kUtf8Bom)) {
    bom_left_ = kUtf8Bom.size();
    return true;
  }
  Utf8Scan scan;
  std::uint64_t offset = 0;
  while (got > 0) {
    const std::string_view piece(chunk.data(), static_cast<std::size_t>(got));
    const std::size_t stop = piece.find(kCtrlZ);  // nothing after it is read
    scan.Feed(piece.substr(0, stop));
    if (holding_ || stop != std::string_view::npos || !scan.valid()) break;
    offset += static_cast<std::uint64_t>(got);
    got = file_->ReadAt(offset, chunk.data(), chunk.size());
    if (got < 0) ThrowReadError();
  }
  return scan.IsUtf8Text();
}

std::size_t WordFileSource::ReadRaw(char* buf, std::size_t n) {
  if (holding_) {
    const std::size_t count = std::min(n, held_.size() - held_pos_);
    std::memcpy(buf, held_.data() + held_pos_, count);
    held_pos_ += count;
    return count;
  }
  const ssize_t got = file_->Read(buf, n);
  if (got < 0) ThrowReadError();
  return static_cast<std::size_t>(got);
}

bool WordFileSource::Convert() {
  converted_.clear();
  converted_pos_ = 0;
  std::string raw(kChunk, '\0');
  while (converted_.empty() && !raw_ended_) {
    std::string_view piece(raw.data(), ReadRaw(raw.data(), raw.size()));
    if (piece.empty()) {
      raw_ended_ = true;
      converter_->Finish(&converted_, &replaced_);
      break;
    }
    const std::size_t mark = std::min(bom_left_, piece.size());
    piece.remove_prefix(mark);
    bom_left_ -= mark;
    converter_->Convert(piece, &converted_, &replaced_);
  }
  return !converted_.empty();
}

std::size_t WordFileSource::Read(char* buf, std::size_t n) {
  if (!utf8()) return ReadRaw(buf, n);
  if (converted_pos_ == converted_.size() && !Convert()) return 0;
  const std::size_t count = std::min(n, converted_.size() - converted_pos_);
  std::memcpy(buf, converted_.data() + converted_pos_, count);
  converted_pos_ += count;
  return count;
}

bool WordFileSource::HasUnconverted(std::uint64_t begin,
                                    std::uint64_t end) const {
  auto first = std::lower_bound(replaced_.begin(), replaced_.end(), begin);
  return first != replaced_.end() && *first < end;
}

}  // namespace moriven
