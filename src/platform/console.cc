// The output sinks, the same on every system: only WriteAll differs.
#include "platform/console.h"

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
  WriteHeldProgress();
  WriteNow(bytes);
}

bool ConsoleSink::ShowsProgressNow() {
  if (!on_terminal_) return false;
  const Clock::time_point now = now_();
  if (last_progress_ && now - *last_progress_ < kProgressInterval) {
    return false;
  }
  last_progress_ = now;
  return true;
}

void ConsoleSink::WriteProgress(std::string_view line) {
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
  if (!ShowsProgressNow()) {
    holds_progress_ = true;
    // The pieces are the same from line to line, as a rule.
    if (line.before != held_before_) held_before_.assign(line.before);
    held_count_ = line.count;
    if (line.after != held_after_) held_after_.assign(line.after);
    return;
  }
  holds_progress_ = false;
  std::string text;
  line.AppendTo(&text);
  ++composed_progress_;
  WriteNow(text);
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
