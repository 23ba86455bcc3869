#include "wordfile/line_reader.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace moriven {
namespace {

constexpr char kCr = 0x0D;
constexpr char kLf = 0x0A;
constexpr char kCtrlZ = 0x1A;

// A table: one load a byte where three compares would be.
constexpr std::array<bool, 256> kLineStops = [] {
  std::array<bool, 256> stops{};
  for (char c : {kCr, kLf, kCtrlZ}) stops[static_cast<std::uint8_t>(c)] = true;
  return stops;
}();

constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
constexpr std::uint8_t kHighestStop = 0x1A;  // Ctrl-Z; CR and LF are below
static_assert(kCr < kCtrlZ && kLf < kCtrlZ);

// Non-zero when one of the eight bytes of word is below limit (<= 0x80).
constexpr std::uint64_t HasByteBelow(std::uint64_t word, std::uint8_t limit) {
  return (word - kOnes * limit) & ~word & kHighBits;
}

// Lines run to tens of bytes: eight at a time are passed over while none
// of them is a control byte that could end the line (the TAB of every
// line is one such byte, and costs a look at its eight).
const char* FindLineStop(const char* start, const char* end) {
  while (end - start >= 8) {
    std::uint64_t word;
    std::memcpy(&word, start, sizeof word);
    if (HasByteBelow(word, kHighestStop + 1)) {
      for (int k = 0; k < 8; ++k) {
        if (kLineStops[static_cast<std::uint8_t>(start[k])]) return start + k;
      }
    }
    start += 8;
  }
  while (start != end && !kLineStops[static_cast<std::uint8_t>(*start)]) {
    ++start;
  }
  return start;
}

}  // namespace

std::size_t MemoryByteSource::Read(char* buf, std::size_t n) {
  std::size_t count = std::min(n, bytes_.size());
  std::memcpy(buf, bytes_.data(), count);
  bytes_.remove_prefix(count);
  return count;
}

LineReader::LineReader(ByteSource* source, std::size_t buffer_size)
    : source_(source),
      buffer_size_(std::max<std::size_t>(buffer_size, 1)),
      buffer_(std::make_unique_for_overwrite<char[]>(buffer_size_)) {}

bool LineReader::Fill() {
  if (pos_ < size_) return true;
  if (ended_) return false;
  consumed_ += size_;
  pos_ = 0;
  size_ = source_->Read(buffer_.get(), buffer_size_);
  if (size_ == 0) ended_ = true;
  return size_ > 0;
}

bool LineReader::AtEnd() {
  if (!Fill()) return true;
  if (buffer_[pos_] == kCtrlZ) {
    // Nothing after a Ctrl-Z is read.
    ended_ = true;
    pos_ = size_ = 0;
    return true;
  }
  return false;
}

void LineReader::ReadLine(Text255* line) {
  line->clear();
  ++line_number_;
  const std::uint64_t begin = consumed_ + pos_;
  // Asked at the line's end, before its line end is passed.
  auto mark = [&] {
    unconverted_ = source_->FirstUnconverted(begin, consumed_ + pos_);
  };
  while (Fill()) {
    const char* start = buffer_.get() + pos_;
    const char* end = buffer_.get() + size_;
    const char* stop = FindLineStop(start, end);
    const auto length = static_cast<std::size_t>(stop - start);
    line->append(std::string_view(start, length));
    pos_ += length;
    if (pos_ == size_) continue;  // the line goes on in the next piece
    mark();
    const char line_end = buffer_[pos_];
    if (line_end == kCtrlZ) return;  // left in place: AtEnd() sees it
    ++pos_;
    if (line_end == kCr && Fill() && buffer_[pos_] == kLf) ++pos_;
    return;
  }
  mark();  // a last line without line end
}

}  // namespace moriven
