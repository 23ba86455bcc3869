// The run's output channels on the standard descriptors.
//
// Standard output (descriptor 1) is a BufferedFdSink: reports and listings
// are collected and written in large pieces. The console (descriptor 2) is
// a ConsoleSink: every write reaches the descriptor at once, so a prompt
// without a line end is visible before the program waits. When both
// descriptors show on one screen, the console empties the standard output
// buffer before each of its writes, so the screen shows everything in the
// order the run wrote it.
#ifndef MORIVEN_PLATFORM_CONSOLE_H_
#define MORIVEN_PLATFORM_CONSOLE_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/error_sites.h"
#include "base/sink.h"

namespace moriven::platform {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that
// no file opened later takes a standard descriptor's number; on descriptor
// 1 for reading only, so that writing to a closed standard output fails as
// any refused write does. Call first.
void EnsureStandardDescriptors();

// True when the descriptor is a terminal.
bool IsConsoleHandle(int fd);

// True when descriptors a and b lead to one place: the same file, pipe or
// terminal device, or both to terminals.
bool SameScreen(int a, int b);

// Writes all bytes, looping over partial writes and waiting out a
// non-blocking descriptor; false when a write fails or stops short.
bool WriteAll(int fd, std::string_view bytes);

class BufferedFdSink : public OutputSink {
 public:
  static constexpr std::size_t kBufferSize = 64 * 1024;
  // A listing sent to a file or pipe: some 90 MB at a million forms go out
  // in fewer, larger writes, which the kernel takes faster.
  static constexpr std::size_t kLargeBufferSize = 1024 * 1024;

  explicit BufferedFdSink(int fd) : fd_(fd) { SetCapacity(kBufferSize); }
  ~BufferedFdSink() override = default;

  // Writes what is held, then holds up to capacity bytes from now on.
  void SetCapacity(std::size_t capacity);

  // Write, Reserve and Flush end the run with run-time error 101 when the
  // descriptor refuses the bytes; from then on everything written is
  // discarded.
  void Write(std::string_view bytes) override;
  // Lends room at the end of the buffer, writing the buffer out first when
  // the room is short; none once a write has failed or when n exceeds the
  // capacity.
  char* Reserve(std::size_t n) override;
  void Commit(std::size_t k) override;
  void Flush();

  bool failed() const { return failed_; }

 private:
  [[noreturn]] void Fail();

  int fd_;
  std::unique_ptr<char[]> buffer_;  // not zeroed: only size_ bytes are read
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;
  bool failed_ = false;
};

class ConsoleSink : public OutputSink, private ProgressLane {
 public:
  using Clock = std::chrono::steady_clock;
  // A terminal shows at most one progress line in this time: drawing every
  // one of a million would take longer than the work they count.
  static constexpr Clock::duration kProgressInterval =
      std::chrono::milliseconds(50);

  // flush_first: the standard output sink to empty before each write, or
  // nullptr when it does not share the console's screen. On a terminal
  // progress lines are throttled; in a file or pipe each is held until
  // other text follows or the run ends, so that a log keeps what a screen
  // would show: the last count before the next line.
  // A monotonic clock of a few milliseconds, cheaper to read than Clock's
  // own, which a terminal's progress lines read often: fine enough for
  // kProgressInterval.
  static Clock::time_point CoarseNow();

  ConsoleSink(int fd, BufferedFdSink* flush_first)
      : ConsoleSink(fd, flush_first, IsConsoleHandle(fd), CoarseNow) {}
  ConsoleSink(int fd, BufferedFdSink* flush_first, bool on_terminal,
              std::function<Clock::time_point()> now = Clock::now)
      : fd_(fd),
        flush_first_(flush_first),
        on_terminal_(on_terminal),
        now_(std::move(now)) {}
  // Shows a progress line still held back.
  ~ConsoleSink() override;

  // A failed console write is dropped: there is no channel left to tell.
  // A progress line held back is written first.
  void Write(std::string_view bytes) override;
  // On a terminal a line due too soon is held back, the latest one
  // replacing the one before; elsewhere every line is held so.
  void WriteProgress(std::string_view line) override;
  // The same; a line held back keeps its pieces and count and is composed
  // only if it is written.
  void WriteCountedProgress(const ProgressLine& line) override;
  // After a counted line, until anything else is written: its pieces stay,
  // and the lane takes each count as the latest line. On a terminal it
  // reads the clock only every few counts (see kChecksPerInterval).
  ProgressLane* progress_lane() override { return lane_open_ ? this : nullptr; }
  // Writes a progress line still held back (a run's end that skips the
  // destructor).
  void WriteHeldProgress();

  // Progress lines composed here so far.
  std::uint64_t composed_progress() const { return composed_progress_; }

 private:
  // The lane reads the clock about this many times an interval at the
  // rate of the last one, and at least every kMaxStride counts: a line due
  // is shown within a small part of the interval, with a clock read for
  // hundreds of counts at full speed.
  static constexpr std::uint64_t kChecksPerInterval = 64;
  static constexpr std::uint64_t kMaxStride = 256;

  bool CountProgress(std::int64_t count) override;
  // True when a progress line written now is shown now, not held back;
  // then the next one is due only after kProgressInterval.
  bool ShowsProgressNow();
  void WriteNow(std::string_view bytes);

  int fd_;
  BufferedFdSink* flush_first_;
  bool on_terminal_;
  std::function<Clock::time_point()> now_;
  std::optional<Clock::time_point> last_progress_;
  // The last line, held back when holds_progress_: held_before_, then
  // held_count_ in decimal when there is one, then held_after_.
  bool holds_progress_ = false;
  bool lane_open_ = false;
  // Lines since the last one shown, counts the lane takes until it reads
  // the clock, and how many it takes between two reads.
  std::uint64_t lines_since_shown_ = 0;
  std::uint64_t until_check_ = 1;
  std::uint64_t stride_ = 1;
  std::string held_before_;
  std::optional<std::int64_t> held_count_;
  std::string held_after_;
  std::uint64_t composed_progress_ = 0;
};

}  // namespace moriven::platform

#endif  // MORIVEN_PLATFORM_CONSOLE_H_
