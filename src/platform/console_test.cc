#include "platform/console.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/fatal_error.h"
#include "platform/charset.h"
#include "platform/keyboard.h"
#include "text/visible_controls.h"

namespace moriven::platform {
namespace {

// Both ends are non-blocking, so that ReadAll stops at an empty pipe although the write end is
// still open; a blocking read would hang there.
class Pipe {
 public:
  Pipe() {
    int fds[2];
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
    read_ = fds[0];
    write_ = fds[1];
  }
  ~Pipe() {
    if (read_ >= 0) ::close(read_);
    CloseWriteEnd();
  }
  int read_end() const { return read_; }
  int write_end() const { return write_; }
  void CloseWriteEnd() {
    if (write_ >= 0) ::close(write_);
    // Keeps the destructor from closing the number again, when it could already belong to another
    // file.
    write_ = -1;
  }
  std::string ReadAll() const {
    std::string s;
    char buf[65536];
    ssize_t n;
    while ((n = ::read(read_, buf, sizeof buf)) > 0) s.append(buf, n);
    return s;
  }

 private:
  int read_ = -1, write_ = -1;
};

TEST(BufferedFdSink, HoldsBytesUntilFlushedAndKeepsOrder) {
  Pipe p;
  BufferedFdSink out(p.write_end());
  out.Write("ab");
  out.WriteLine("c");
  EXPECT_EQ(p.ReadAll(), "");
  out.Flush();
  EXPECT_EQ(p.ReadAll(), "abc\r\n");
}

// The pipe is enlarged because the usual 64 KiB on Linux is less than the 65,548 bytes written
// here; WriteAll would wait for a reader, and the only reader is this same thread.
TEST(BufferedFdSink, LargeWritesPassThroughInOrder) {
  Pipe p;
  ::fcntl(p.write_end(), F_SETPIPE_SZ, 1 << 20);
  BufferedFdSink out(p.write_end());
  std::string big(BufferedFdSink::kBufferSize + 10, 'x');
  out.Write("<");
  out.Write(big);
  out.Write(">");
  out.Flush();
  EXPECT_EQ(p.ReadAll(), "<" + big + ">");
}

TEST(BufferedFdSink, RefusedWriteIsRuntimeError101Once) {
  int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  BufferedFdSink out(full);
  out.Write("x");
  try {
    out.Flush();
    FAIL() << "no error";
  } catch (const FatalError& e) {
    EXPECT_EQ(e.kind(), FatalError::Kind::kRuntime);
    EXPECT_EQ(e.exit_code(), 101);
    EXPECT_EQ(e.segment(), kPlatformSegment);
    EXPECT_EQ(e.offset(), kSiteStandardOutputWrite);
  }
  EXPECT_TRUE(out.failed());
  out.Write("more");  // discarded from now on
  EXPECT_NO_THROW(out.Flush());
  ::close(full);
}

TEST(BufferedFdSink, LentRoomKeepsOrderAndIsWrittenOutWhenShort) {
  Pipe p;
  BufferedFdSink out(p.write_end());
  out.Write("held");
  out.SetCapacity(8);  // writes what is held first
  EXPECT_EQ(p.ReadAll(), "held");

  out.Write("ab");
  char* room = out.Reserve(4);
  ASSERT_NE(room, nullptr);
  std::memcpy(room, "cdXX", 4);  // composes more than it keeps
  // Keeps 2 of the 4 lent bytes, so 4 are held now and XX is not counted.
  out.Commit(2);
  EXPECT_EQ(p.ReadAll(), "");
  room = out.Reserve(6);  // 4 held + 6 > 8: the held bytes go out first
  ASSERT_NE(room, nullptr);
  EXPECT_EQ(p.ReadAll(), "abcd");
  std::memcpy(room, "efghij", 6);
  out.Commit(6);
  // Refused without a flush: the 6 held bytes stay, and k joins them within the capacity of 8.
  EXPECT_EQ(out.Reserve(9), nullptr);  // more than the buffer holds
  out.Write("k");
  out.Flush();
  EXPECT_EQ(p.ReadAll(), "efghijk");
}

TEST(BufferedFdSink, LendsNoRoomOnceAWriteFailed) {
  int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  BufferedFdSink out(full);
  out.SetCapacity(4);
  // With 3 of 4 bytes held, a request for 2 more forces a flush.
  out.Write("abc");
  EXPECT_THROW(out.Reserve(2), FatalError);  // writing the held bytes fails
  EXPECT_TRUE(out.failed());
  EXPECT_EQ(out.Reserve(2), nullptr);
  EXPECT_NO_THROW(out.Flush());
  ::close(full);
}

TEST(ConsoleSink, ThrottledProgressShowsTheLatestLineBeforeOtherText) {
  using namespace std::chrono_literals;
  Pipe screen;
  ConsoleSink::Clock::time_point now{};
  // Reads now by reference, so adding to it moves the sink's clock.
  ConsoleSink console(screen.write_end(), nullptr, true, [&] { return now; });
  console.WriteProgress("1\r");
  now += 10ms;
  console.WriteProgress("2\r");
  now += 10ms;
  console.WriteProgress("3\r");
  // 2 was held at 10 ms and replaced by 3 at 20 ms, both short of the 50 ms interval.
  EXPECT_EQ(screen.ReadAll(), "1\r");
  console.Write("closing");
  EXPECT_EQ(screen.ReadAll(), "3\rclosing");
  now += 100ms;
  console.WriteProgress("4\r");  // due: written at once
  EXPECT_EQ(screen.ReadAll(), "4\r");
  now += 10ms;
  {
    // The interval is counted per sink: this one has shown no line yet, so 5 goes out although 4
    // was written 10 ms ago.
    ConsoleSink last(screen.write_end(), nullptr, true, [&] { return now; });
    last.WriteProgress("5\r");
    last.WriteProgress("6\r");
    EXPECT_EQ(screen.ReadAll(), "5\r");
  }
  EXPECT_EQ(screen.ReadAll(), "6\r");  // held back until the end
}

TEST(ConsoleSink, ProgressToAFileIsHeldUntilOtherTextOrTheEnd) {
  Pipe log;
  {
    ConsoleSink console(log.write_end(), nullptr, false);
    console.WriteProgress("1\r");
    console.WriteProgress("2\r");
    EXPECT_EQ(log.ReadAll(), "");
    console.Write("\r\nreason\r\n");
    EXPECT_EQ(log.ReadAll(), "2\r\r\nreason\r\n");
    console.WriteProgress("3\r");
    console.WriteProgress("4\r");
    console.WriteHeldProgress();
    EXPECT_EQ(log.ReadAll(), "4\r");
    console.WriteHeldProgress();  // written once
    console.WriteProgress("5\r");
  }
  EXPECT_EQ(log.ReadAll(), "5\r");  // at the end of the run
}

// Counted progress lines give the bytes the composed lines give, on a
// terminal (most of them dropped) and in a file (all held), and only the
// lines written are composed.
TEST(ConsoleSink, CountedProgressIsComposedOnlyWhenWritten) {
  using namespace std::chrono_literals;
  for (const bool on_terminal : {true, false}) {
    SCOPED_TRACE(on_terminal);
    Pipe counted_screen;
    Pipe composed_screen;
    ConsoleSink::Clock::time_point now{};
    auto clock = [&] { return now; };
    ConsoleSink counted(counted_screen.write_end(), nullptr, on_terminal,
                        clock);
    ConsoleSink composed(composed_screen.write_end(), nullptr, on_terminal,
                         clock);
    for (std::int64_t count = 1; count <= 1000; ++count) {
      const ProgressLine line{"n.. ", count, " x\r"};
      std::string text;
      line.AppendTo(&text);
      counted.WriteCountedProgress(line);
      composed.WriteProgress(text);
      if (count == 500) {
        counted.Write("\r\nmiddle\r\n");
        composed.Write("\r\nmiddle\r\n");
      }
      now += 1ms;
    }
    counted.WriteHeldProgress();
    composed.WriteHeldProgress();
    const std::string shown = composed_screen.ReadAll();
    EXPECT_EQ(counted_screen.ReadAll(), shown);
    // One line every 50 ms on the terminal, the latest before other text.
    EXPECT_EQ(counted.composed_progress(), on_terminal ? 22u : 2u);
    EXPECT_NE(shown.find("n.. 500 x\r\r\nmiddle"), std::string::npos);
    EXPECT_TRUE(shown.ends_with("n.. 1000 x\r"));
  }
}

// A writer that hands each count to the lane while it is open and writes
// the line whole when it is not, as registration does.
struct LaneWriter {
  OutputSink* sink;
  ProgressLane* lane = nullptr;
  int whole = 0;
  void Count(std::int64_t count) {
    if (lane != nullptr && lane->CountProgress(count)) return;
    ++whole;
    sink->WriteCountedProgress({"n.. ", count, " x\r"});
    lane = sink->progress_lane();
  }
};

// Counts through the lane give the bytes whole lines give, on a terminal
// whose lines come slowly (one every millisecond) and in a file; anything
// else written closes the lane, a held line written does not.
TEST(ConsoleSink, TheLaneGivesTheBytesOfWholeLines) {
  using namespace std::chrono_literals;
  for (const bool on_terminal : {true, false}) {
    SCOPED_TRACE(on_terminal);
    Pipe lane_screen;
    Pipe whole_screen;
    ConsoleSink::Clock::time_point now{};
    auto clock = [&] { return now; };
    ConsoleSink by_lane(lane_screen.write_end(), nullptr, on_terminal, clock);
    ConsoleSink by_whole(whole_screen.write_end(), nullptr, on_terminal, clock);
    EXPECT_EQ(by_lane.progress_lane(), nullptr);
    LaneWriter writer{&by_lane};
    for (std::int64_t count = 1; count <= 1000; ++count) {
      writer.Count(count);
      by_whole.WriteCountedProgress({"n.. ", count, " x\r"});
      if (count == 300) {
        by_lane.Write("\r\nmiddle\r\n");
        by_whole.Write("\r\nmiddle\r\n");
      } else if (count == 600) {
        by_lane.WriteProgress("plain\r");
        by_whole.WriteProgress("plain\r");
      } else if (count == 900) {
        by_lane.WriteHeldProgress();
        by_whole.WriteHeldProgress();
      }
      now += 1ms;
    }
    by_lane.WriteHeldProgress();
    by_whole.WriteHeldProgress();
    EXPECT_EQ(writer.whole, 3);  // the first line, after text, after plain
    EXPECT_EQ(lane_screen.ReadAll(), whole_screen.ReadAll());
    EXPECT_EQ(by_lane.composed_progress(), by_whole.composed_progress());
  }
}

// Through the sinks a terminal's console passes (controls shown, then
// converted), the lane gives the bytes whole lines give; a write that a
// conversion keeps back (a CR, a cut character) closes it too.
TEST(ConsoleSink, TheLaneThroughConversionGivesTheBytesOfWholeLines) {
  using namespace std::chrono_literals;
  const std::string_view lead("\x88", 1);  // waits for its trail byte
  for (const LineEnds line_ends : {LineEnds::kAsWritten, LineEnds::kCrLfToLf}) {
    for (const bool on_terminal : {true, false}) {
      SCOPED_TRACE(testing::Message()
                   << on_terminal << " " << static_cast<int>(line_ends));
      Pipe lane_screen;
      Pipe whole_screen;
      ConsoleSink::Clock::time_point now{};
      auto clock = [&] { return now; };
      ConsoleSink lane_end(lane_screen.write_end(), nullptr, on_terminal,
                           clock);
      ConsoleSink whole_end(whole_screen.write_end(), nullptr, on_terminal,
                            clock);
      auto lane_converting =
          ConvertingSink::Open(kUtf8Charset, &lane_end, line_ends);
      auto whole_converting =
          ConvertingSink::Open(kUtf8Charset, &whole_end, line_ends);
      ASSERT_TRUE(lane_converting && whole_converting);
      VisibleControlsSink by_lane(lane_converting.get());
      VisibleControlsSink by_whole(whole_converting.get());
      LaneWriter writer{&by_lane};
      for (std::int64_t count = 1; count <= 1000; ++count) {
        writer.Count(count);
        std::string line;
        ProgressLine{"n.. ", count, " x\r"}.AppendTo(&line);
        by_whole.WriteProgress(line);
        auto both = [&](auto write) {
          write(lane_converting.get());
          write(whole_converting.get());
        };
        if (count == 200) both([](OutputSink* s) { s->Write("end\r"); });
        if (count == 400) both([](OutputSink* s) { s->Write("\r"); });
        if (count == 600) both([&](OutputSink* s) { s->Write(lead); });
        if (count == 800) both([](OutputSink* s) { s->WritePath("p"); });
        now += 1ms;
      }
      lane_converting->Finish();
      whole_converting->Finish();
      lane_end.WriteHeldProgress();
      whole_end.WriteHeldProgress();
      EXPECT_LT(writer.whole, 10);
      EXPECT_EQ(lane_screen.ReadAll(), whole_screen.ReadAll());
    }
  }
}

// At full speed the lane reads the clock once for many counts, and still
// shows a line as soon after it is due as kMaxStride counts allow.
TEST(ConsoleSink, TheLaneReadsTheClockRarelyAtFullSpeed) {
  using namespace std::chrono_literals;
  Pipe screen;
  ConsoleSink::Clock::time_point now{};
  int reads = 0;
  ConsoleSink console(screen.write_end(), nullptr, true, [&] {
    ++reads;
    return now;
  });
  LaneWriter writer{&console};
  constexpr std::int64_t kCounts = 400000;
  std::string shown;
  for (std::int64_t count = 1; count <= kCounts; ++count) {
    writer.Count(count);
    now += 1us;
    if (count % 4096 == 0) shown += screen.ReadAll();
  }
  console.WriteHeldProgress();
  shown += screen.ReadAll();
  EXPECT_EQ(writer.whole, 1);
  EXPECT_LT(reads, kCounts / 100);
  // A line every 50 ms (50,000 counts), late by less than 256 counts.
  std::vector<std::int64_t> counts;
  for (std::size_t at = 0; (at = shown.find("n.. ", at)) != std::string::npos;
       at += 4) {
    counts.push_back(std::stoll(shown.substr(at + 4)));
  }
  ASSERT_EQ(counts.size(), 9u);  // 1, then 7 due, then the last one
  EXPECT_EQ(counts.front(), 1);
  for (std::size_t i = 1; i + 1 < counts.size(); ++i) {
    EXPECT_GE(counts[i] - counts[i - 1], 50000) << i;
    EXPECT_LT(counts[i] - counts[i - 1], 50000 + 256) << i;
  }
  EXPECT_EQ(counts.back(), kCounts);
}

TEST(ConsoleSink, TheCoarseClockKeepsTheClocksTime) {
  using namespace std::chrono_literals;
  const ConsoleSink::Clock::time_point coarse = ConsoleSink::CoarseNow();
  const ConsoleSink::Clock::time_point fine = ConsoleSink::Clock::now();
  EXPECT_LT(coarse - fine, 50ms);
  EXPECT_LT(fine - coarse, 50ms);
  EXPECT_LE(coarse, ConsoleSink::CoarseNow());
}

TEST(ConsoleSink, WritesAtOnceAfterStandardOutput) {
  Pipe screen;
  BufferedFdSink out(screen.write_end());
  ConsoleSink console(screen.write_end(), &out);
  out.Write("report ");
  console.Write("prompt");
  EXPECT_EQ(screen.ReadAll(), "report prompt");
  ConsoleSink alone(screen.write_end(), nullptr);
  out.Write("later");
  alone.Write("now");
  // out still holds its bytes, and its destructor does not write them.
  EXPECT_EQ(screen.ReadAll(), "now");
}

TEST(ConsoleSink, HeldProgressAtTheEndSurvivesAFailingStandardOutput) {
  // The held line empties standard output's sink first; that write fails
  // and must not escape the destructor (it would end the process).
  using namespace std::chrono_literals;
  int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  Pipe screen;
  BufferedFdSink out(full);
  ConsoleSink::Clock::time_point now{};
  {
    ConsoleSink console(screen.write_end(), &out, true, [&] { return now; });
    // out is still empty, so flushing it first does nothing and this line reaches the screen.
    console.WriteProgress("1\r");
    now += 10ms;
    console.WriteProgress("2\r");
    out.Write("report");
  }
  EXPECT_TRUE(out.failed());
  // The flush threw before the second line was written, so that line is lost while the process
  // goes on.
  EXPECT_EQ(screen.ReadAll(), "1\r");
  ::close(full);
}

TEST(Keyboard, KeysFromAPipeOneAtATime) {
  Pipe p;
  // The length is given as 3 because a zero byte would end a C string.
  ASSERT_EQ(::write(p.write_end(), "a\0b", 3), 3);
  Keyboard keys(p.read_end());
  keys.Prepare();        // not a terminal: nothing to switch
  keys.FlushKeyboard();  // reads nothing from a pipe
  std::uint8_t ch = 1;
  EXPECT_TRUE(keys.PollKey(&ch));
  EXPECT_EQ(ch, 'a');
  EXPECT_FALSE(keys.PollKey(&ch));  // the zero byte of an extended key
  EXPECT_EQ(ch, 0);
  EXPECT_EQ(keys.WaitKey(), std::optional<std::uint8_t>('b'));
  EXPECT_FALSE(keys.PollKey(&ch));  // nothing waiting
  // While the write end is open, an empty pipe means no key yet; closing it makes that the end of
  // input.
  p.CloseWriteEnd();
  EXPECT_EQ(keys.WaitKey(), std::nullopt);  // the end of input
}

}  // namespace
}  // namespace moriven::platform
