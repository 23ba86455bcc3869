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

void ConsoleSink::WriteProgress(std::string_view line) {
  const Clock::time_point now = on_terminal_ ? now_() : Clock::time_point();
  if (!on_terminal_ ||
      (last_progress_ && now - *last_progress_ < kProgressInterval)) {
    held_progress_.assign(line);
    return;
  }
  held_progress_.clear();
  last_progress_ = now;
  WriteNow(line);
}

void ConsoleSink::WriteNow(std::string_view bytes) {
  if (flush_first_ != nullptr) flush_first_->Flush();
  WriteAll(fd_, bytes);
}

void ConsoleSink::WriteHeldProgress() {
  if (held_progress_.empty()) return;
  std::string line;
  line.swap(held_progress_);
  WriteNow(line);
}

}  // namespace moriven::platform
