// The output sinks, the same on every system: only WriteAll differs.
#include "platform/console.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "base/fatal_error.h"
#include "platform/file.h"

namespace moriven::platform {

void BufferedFdSink::SetCapacity(std::size_t capacity) {
  Flush();
  buffer_ = std::make_unique_for_overwrite<char[]>(capacity);
  capacity_ = capacity;
}

void BufferedFdSink::Write(std::string_view bytes) {
  if (failed_) return;
  if (size_ + bytes.size() > capacity_) Flush();
  if (bytes.size() >= capacity_) {
    if (!WriteAll(fd_, bytes)) Fail();
    return;
  }
  std::memcpy(buffer_.get() + size_, bytes.data(), bytes.size());
  size_ += bytes.size();
}

char* BufferedFdSink::Reserve(std::size_t n) {
  if (failed_ || n > capacity_) return nullptr;
  if (size_ + n > capacity_) Flush();
  return buffer_.get() + size_;
}

void BufferedFdSink::Commit(std::size_t k) { size_ += k; }

void BufferedFdSink::Flush() {
  if (failed_ || size_ == 0) return;
  const bool ok = WriteAll(fd_, std::string_view(buffer_.get(), size_));
  size_ = 0;
  if (!ok) Fail();
}

void BufferedFdSink::Fail() {
  failed_ = true;
  throw FatalError::Runtime(kErrorShortWrite, kPlatformSegment,
                            kSiteStandardOutputWrite)
      .About(DetailOf(FailureSubject::kStandardOutputWrite, LastFileError()));
}

ConsoleSink::~ConsoleSink() {
  // Writing the held line empties standard output's sink first, which throws
  // when that write fails. The run's outcome is decided by now and nobody is
  // left to tell, so that failure is dropped as a console write's is.
  try {
    WriteHeldProgress();
  } catch (const FatalError&) {
  }
}

void ConsoleSink::Write(std::string_view bytes) {
  lane_open_ = false;
  WriteHeldProgress();
  WriteNow(bytes);
}

bool ConsoleSink::ShowsProgressNow() {
  if (!on_terminal_) return false;
  const Clock::time_point now = now_();
  if (last_progress_ && now - *last_progress_ < kProgressInterval) {
    // Read that often, the clock would be read more than kChecksPerInterval
    // times this interval.
    if (lines_since_shown_ >= kChecksPerInterval * stride_ &&
        stride_ < kMaxStride) {
      stride_ *= 2;
    }
    return false;
  }
  last_progress_ = now;
  stride_ = std::clamp<std::uint64_t>(
      std::bit_floor(lines_since_shown_ / kChecksPerInterval), 1, kMaxStride);
  until_check_ = stride_;
  lines_since_shown_ = 0;
  return true;
}

bool ConsoleSink::CountProgress(std::int64_t count) {
  if (!lane_open_) return false;
  holds_progress_ = true;
  held_count_ = count;
  if (!on_terminal_ || --until_check_ != 0) return true;
  lines_since_shown_ += stride_;
  if (ShowsProgressNow()) {
    WriteHeldProgress();
  } else {
    until_check_ = stride_;
  }
  return true;
}

void ConsoleSink::WriteProgress(std::string_view line) {
  lane_open_ = false;
  ++lines_since_shown_;
  if (!ShowsProgressNow()) {
    holds_progress_ = !line.empty();
    held_before_.assign(line);
    held_count_.reset();
    held_after_.clear();
    return;
  }
  holds_progress_ = false;
  WriteNow(line);
}

void ConsoleSink::WriteCountedProgress(const ProgressLine& line) {
  // The pieces are the same from line to line, as a rule.
  if (line.before != held_before_) held_before_.assign(line.before);
  held_count_ = line.count;
  if (line.after != held_after_) held_after_.assign(line.after);
  lane_open_ = true;
  ++lines_since_shown_;
  holds_progress_ = true;
  if (ShowsProgressNow()) WriteHeldProgress();
}

void ConsoleSink::WriteNow(std::string_view bytes) {
  if (flush_first_ != nullptr) flush_first_->Flush();
  WriteAll(fd_, bytes);
}

void ConsoleSink::WriteHeldProgress() {
  if (!holds_progress_) return;
  holds_progress_ = false;
  std::string line;
  if (held_count_) {
    ProgressLine{held_before_, *held_count_, held_after_}.AppendTo(&line);
    ++composed_progress_;
  } else {
    line = held_before_;
  }
  WriteNow(line);
}

}  // namespace moriven::platform
