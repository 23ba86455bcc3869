#include "platform/console.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Waiting for the other thread: it answers within some tens of
// microseconds as a rule, while waking a thread that sleeps can take
// longer than composing or writing a whole piece (hundreds of
// microseconds on a virtual machine). So a waiter looks at the flag for a
// while before it sleeps.
constexpr std::chrono::microseconds kLookTime{2000};
constexpr int kLooksPerClockReading = 64;

void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// Looks at done() until it holds or kLookTime has passed; returns done().
template <typename Done>
bool LookFor(const Done& done) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point until = Clock::now() + kLookTime;
  for (;;) {
    for (int i = 0; i < kLooksPerClockReading; ++i) {
      if (done()) return true;
      CpuRelax();
    }
    if (Clock::now() >= until) return done();
  }
}

// Looking only pays when the two threads can run at the same time: on
// one processor it would keep the other thread from running.
bool MayRunSideBySide() {
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  return ::sched_getaffinity(0, sizeof cpus, &cpus) == 0 &&
         CPU_COUNT(&cpus) > 1;
}

// Drops a written piece from the caches. The caller composes its next
// lines into the same buffer; where the two threads' cores share no
// cache, taking every line back from the writer's core costs about as
// much as the write itself, while lines that are in no cache come from
// memory at full speed.
void EvictFromCaches(const std::string& piece) {
#if defined(__SSE2__)
  constexpr std::uintptr_t kCacheLine = 64;
  const auto begin = reinterpret_cast<std::uintptr_t>(piece.data());
  const std::uintptr_t end = begin + piece.size();
  for (std::uintptr_t line = begin & ~(kCacheLine - 1); line < end;
       line += kCacheLine) {
    _mm_clflush(reinterpret_cast<const void*>(line));
  }
#else
  (void)piece;
#endif
}

}  // namespace

// One thread that writes the pieces handed to it, one at a time. A failed
// piece is remembered for good: nothing is handed over after it.
//
// busy_ is true from a hand-over until its piece is written: while it is,
// piece_ and failed_ belong to the thread, otherwise to the caller. Each
// side waits for the other by looking at busy_ (or stopping_) for a short
// while, then on a condition variable; busy_ and stopping_ change under
// the mutex so that a sleeper cannot miss the change.
class BufferedFdSink::Writer {
 public:
  // Throws std::system_error when the thread cannot be started.
  explicit Writer(int fd)
      : fd_(fd), look_(MayRunSideBySide()) {
    piece_.reserve(kBufferSize);
    EndingSignalsBlocked blocked;
    thread_ = std::thread(&Writer::Run, this);
  }
  ~Writer() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_.store(true, std::memory_order_release);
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
    if (!WaitIdle()) return false;
    piece_.swap(*piece);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      busy_.store(true, std::memory_order_release);
    }
    work_.notify_one();
    return true;
  }

  // Waits until nothing is being written; false when a piece has failed.
  bool WaitIdle() {
    const auto idle = [this] {
      return !busy_.load(std::memory_order_acquire);
    };
    if (!(look_ && LookFor(idle))) {
      std::unique_lock<std::mutex> lock(mutex_);
      idle_.wait(lock, idle);
    }
    return !failed_;
  }

 private:
  void Run() {
    const auto work = [this] {
      return busy_.load(std::memory_order_acquire) ||
             stopping_.load(std::memory_order_acquire);
    };
    for (;;) {
      if (!(look_ && LookFor(work))) {
        std::unique_lock<std::mutex> lock(mutex_);
        work_.wait(lock, work);
      }
      if (!busy_.load(std::memory_order_acquire)) return;  // stopping
      if (!WriteAll(fd_, piece_)) failed_ = true;
      EvictFromCaches(piece_);
      piece_.clear();
      {
        std::lock_guard<std::mutex> lock(mutex_);
        busy_.store(false, std::memory_order_release);
      }
      idle_.notify_one();
    }
  }

  const int fd_;
  const bool look_;  // look before sleeping: see LookFor
  std::mutex mutex_;
  std::condition_variable work_;  // busy_ or stopping_ went true
  std::condition_variable idle_;  // busy_ went false
  std::atomic<bool> busy_{false};
  std::atomic<bool> stopping_{false};
  bool failed_ = false;
  std::string piece_;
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
