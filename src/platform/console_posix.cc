#include "platform/console.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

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
      return false;
    }
  }
  return true;
}

namespace {

// Blocks the signals that end a run in the calling thread while it lives,
// so that a thread started meanwhile never runs their handler: it stays
// with the main thread, whose waits it interrupts.
class EndingSignalsBlocked {
 public:
  EndingSignalsBlocked() {
    sigset_t ending;
    sigemptyset(&ending);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&ending, sig);
    ::pthread_sigmask(SIG_BLOCK, &ending, &caller_);
  }
  ~EndingSignalsBlocked() {
    ::pthread_sigmask(SIG_SETMASK, &caller_, nullptr);
  }
  EndingSignalsBlocked(const EndingSignalsBlocked&) = delete;
  EndingSignalsBlocked& operator=(const EndingSignalsBlocked&) = delete;

 private:
  sigset_t caller_;
};

}  // namespace

// One thread that writes the pieces handed to it, one at a time. A failed
// piece is remembered for good: nothing is handed over after it.
class BufferedFdSink::Writer {
 public:
  // Throws std::system_error when the thread cannot be started.
  explicit Writer(int fd) : fd_(fd) {
    piece_.reserve(kBufferSize);
    EndingSignalsBlocked blocked;
    thread_ = std::thread(&Writer::Run, this);
  }
  ~Writer() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    work_.notify_one();
    thread_.join();
  }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // Waits until the piece before is written, then takes the bytes of
  // *piece and leaves an empty buffer there. False, taking nothing, when
  // a piece has failed.
  bool HandOver(std::string* piece) {
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [this] { return !busy_; });
    if (failed_) return false;
    piece_.swap(*piece);
    busy_ = true;
    lock.unlock();
    work_.notify_one();
    return true;
  }

  // Waits until nothing is being written; false when a piece has failed.
  bool WaitIdle() {
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [this] { return !busy_; });
    return !failed_;
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      work_.wait(lock, [this] { return busy_ || stopping_; });
      if (!busy_) return;
      lock.unlock();
      const bool ok = WriteAll(fd_, piece_);  // piece_ is ours while busy_
      lock.lock();
      piece_.clear();
      if (!ok) failed_ = true;
      busy_ = false;
      idle_.notify_one();
    }
  }

  const int fd_;
  std::mutex mutex_;
  std::condition_variable work_;  // a piece handed over, or stopping_
  std::condition_variable idle_;  // busy_ went false
  std::string piece_;
  bool busy_ = false;
  bool stopping_ = false;
  bool failed_ = false;
  std::thread thread_;  // last: started once the rest is in place
};

BufferedFdSink::BufferedFdSink(int fd) : fd_(fd) {
  buffer_.reserve(kBufferSize);
}

BufferedFdSink::~BufferedFdSink() = default;

void BufferedFdSink::EnableWriteBehind() {
  if (writer_ || failed_) return;
  try {
    writer_ = std::make_unique<Writer>(fd_);
  } catch (const std::system_error&) {
    // No thread to be had: the bytes are written as they were before.
  }
}

void BufferedFdSink::Write(std::string_view bytes) {
  if (failed_) return;
  if (buffer_.size() + bytes.size() > kBufferSize) {
    if (writer_) {
      HandOver();
    } else {
      Flush();
    }
  }
  if (bytes.size() >= kBufferSize) {
    // Too large for a buffer: written here, after every piece before it.
    if (writer_ && !writer_->WaitIdle()) Fail();
    if (!WriteAll(fd_, bytes)) Fail();
    return;
  }
  buffer_.append(bytes);
}

void BufferedFdSink::Flush() {
  if (failed_) return;
  if (writer_) {
    HandOver();
    if (!writer_->WaitIdle()) Fail();
    return;
  }
  if (buffer_.empty()) return;
  if (!WriteAll(fd_, buffer_)) Fail();
  buffer_.clear();
}

void BufferedFdSink::HandOver() {
  if (!buffer_.empty() && !writer_->HandOver(&buffer_)) Fail();
}

void BufferedFdSink::Fail() {
  failed_ = true;
  buffer_.clear();
  throw FatalError::Runtime(kErrorShortWrite, kPlatformSegment,
                            kSiteStandardOutputWrite);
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
