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

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "text/sink.h"

namespace moriven::platform {

// Call sites of this module in a run-time error's location (segment 5).
inline constexpr std::uint16_t kPlatformSegment = 5;
inline constexpr std::uint16_t kSiteStandardOutputWrite = 0x0001;

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that
// no file opened later takes a standard descriptor's number. Call first.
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

  explicit BufferedFdSink(int fd) : fd_(fd) { buffer_.reserve(kBufferSize); }
  ~BufferedFdSink() override = default;

  // Both end the run with run-time error 101 when the descriptor refuses
  // the bytes; from then on everything written is discarded.
  void Write(std::string_view bytes) override;
  void Flush();

  bool failed() const { return failed_; }

 private:
  int fd_;
  std::string buffer_;
  bool failed_ = false;
};

class ConsoleSink : public OutputSink {
 public:
  // flush_first: the standard output sink to empty before each write, or
  // nullptr when it does not share the console's screen.
  ConsoleSink(int fd, BufferedFdSink* flush_first)
      : fd_(fd), flush_first_(flush_first) {}

  // A failed console write is dropped: there is no channel left to tell.
  void Write(std::string_view bytes) override;

 private:
  int fd_;
  BufferedFdSink* flush_first_;
};

}  // namespace moriven::platform

#endif  // MORIVEN_PLATFORM_CONSOLE_H_
