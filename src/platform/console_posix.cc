#include "platform/console.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/file.h"
#include "text/fatal_error.h"

namespace moriven::platform {

void EnsureStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is fd itself: the ones below are open.
    int opened = ::open("/dev/null", O_RDWR);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
}

bool IsConsoleHandle(int fd) { return ::isatty(fd) == 1; }

bool SameScreen(int a, int b) {
  if (IsConsoleHandle(a) && IsConsoleHandle(b)) return true;
  struct stat sa, sb;
  if (::fstat(a, &sa) != 0 || ::fstat(b, &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool WriteAll(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, -1);
    } else {
      if (n == 0) errno = ENOSPC;  // took nothing, said nothing
      return false;
    }
  }
  return true;
}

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

ConsoleSink::~ConsoleSink() { WriteHeldProgress(); }

void ConsoleSink::Write(std::string_view bytes) {
  WriteHeldProgress();
  WriteNow(bytes);
}

void ConsoleSink::WriteProgress(std::string_view line) {
  if (!throttle_) {
    Write(line);
    return;
  }
  const Clock::time_point now = now_();
  if (last_progress_ && now - *last_progress_ < kProgressInterval) {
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
