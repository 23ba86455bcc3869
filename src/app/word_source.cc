#include "app/word_source.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "app/run.h"
#include "platform/signals.h"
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

// The length of piece without a UTF-8 sequence cut at its end.
std::size_t WithoutCutSequence(std::string_view piece) {
  const std::size_t size = piece.size();
  for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
    const int length =
        Utf8SequenceLength(static_cast<unsigned char>(piece[size - back]));
    if (length >= 2) {
      return static_cast<std::size_t>(length) > back ? size - back : size;
    }
  }
  return size;
}

bool WordFileSource::ScanIsUtf8() {
  if (!file_->IsRegular()) return ScanFirstPiece();
  std::string chunk(kChunk, '\0');
  ssize_t got = file_->ReadAt(0, chunk.data(), chunk.size());
  if (got < 0) ThrowReadError();
  if (std::string_view(chunk.data(), static_cast<std::size_t>(got))
          .starts_with(kUtf8Bom)) {
    bom_left_ = kUtf8Bom.size();
    return true;
  }
  Utf8Scan scan;
  std::uint64_t offset = 0;
  while (got > 0) {
    platform::ThrowIfInterrupted();
    const std::string_view piece(chunk.data(), static_cast<std::size_t>(got));
    const std::size_t stop = piece.find(kCtrlZ);  // nothing after it is read
    scan.Feed(piece.substr(0, stop));
    if (stop != std::string_view::npos || !scan.valid()) break;
    offset += static_cast<std::uint64_t>(got);
    got = file_->ReadAt(offset, chunk.data(), chunk.size());
    if (got < 0) ThrowReadError();
  }
  return scan.IsUtf8Text();
}

bool WordFileSource::ScanFirstPiece() {
  held_.resize(kChunk);
  std::size_t have = 0;
  bool ended = false;
  while (have < kChunk) {
    const ssize_t got = file_->Read(held_.data() + have, kChunk - have);
    if (got < 0) ThrowReadError();
    platform::ThrowIfInterrupted();
    if (got == 0) {
      ended = true;
      break;
    }
    const std::string_view fresh(held_.data() + have,
                                 static_cast<std::size_t>(got));
    have += fresh.size();
    if (fresh.find(kCtrlZ) != std::string_view::npos) break;
  }
  held_.resize(have);
  std::string_view piece(held_);
  if (piece.starts_with(kUtf8Bom)) {
    bom_left_ = kUtf8Bom.size();
    return true;
  }
  const std::size_t stop = piece.find(kCtrlZ);
  piece = piece.substr(0, stop);
  // A character cut by the piece's end is finished by bytes not yet read.
  if (!ended && stop == std::string_view::npos) {
    piece = piece.substr(0, WithoutCutSequence(piece));
  }
  Utf8Scan scan;
  scan.Feed(piece);
  return scan.IsUtf8Text();
}

std::size_t WordFileSource::ReadRaw(char* buf, std::size_t n) {
  // Every piece, even one that only skips the rest of a cut line, gives an
  // ending signal its chance.
  platform::ThrowIfInterrupted();
  if (held_pos_ < held_.size()) {
    const std::size_t count = std::min(n, held_.size() - held_pos_);
    std::memcpy(buf, held_.data() + held_pos_, count);
    held_pos_ += count;
    if (held_pos_ == held_.size()) std::string().swap(held_);
    return count;
  }
  held_pos_ = 0;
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
