#include "platform/console.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/keyboard.h"
#include "text/fatal_error.h"

namespace moriven::platform {
namespace {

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
    write_ = -1;
  }
  void CloseReadEnd() {
    if (read_ >= 0) ::close(read_);
    read_ = -1;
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

// A file in memory, read back from its start.
class MemoryFile {
 public:
  MemoryFile() : fd_(::memfd_create("out", MFD_CLOEXEC)) { EXPECT_GE(fd_, 0); }
  ~MemoryFile() { ::close(fd_); }
  int fd() const { return fd_; }
  std::string Contents() const {
    struct stat st {};
    EXPECT_EQ(::fstat(fd_, &st), 0);
    std::string s(static_cast<std::size_t>(st.st_size), '\0');
    EXPECT_EQ(::pread(fd_, s.data(), s.size(), 0),
              static_cast<ssize_t>(s.size()));
    return s;
  }

 private:
  int fd_;
};

// n bytes of a pattern that differs at every offset within a long run, so
// that lost, doubled or swapped pieces show.
std::string Pattern(std::size_t from, std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t k = from + i;
    s[i] = static_cast<char>((k ^ (k >> 8) ^ (k >> 16)) & 0xFF);
  }
  return s;
}

// Runs f, which must end with the standard output write error.
void ExpectShortWriteError(const std::function<void()>& f) {
  try {
    f();
    ADD_FAILURE() << "no error";
  } catch (const FatalError& e) {
    EXPECT_EQ(e.kind(), FatalError::Kind::kRuntime);
    EXPECT_EQ(e.exit_code(), 101);
    EXPECT_EQ(e.segment(), kPlatformSegment);
    EXPECT_EQ(e.offset(), kSiteStandardOutputWrite);
  }
}

TEST(BufferedFdSinkWriteBehind, OddSizedWritesArriveInOrderAndFlushCompletes) {
  constexpr std::size_t kBuf = BufferedFdSink::kBufferSize;
  // Below, at and above the buffer's size, and a few that fill it unevenly.
  const std::size_t sizes[] = {1,        3,       255,      4093,    kBuf - 1,
                               kBuf,     kBuf + 1, 7,       3 * kBuf + 5,
                               12345,    60000,   5000,     1,       2 * kBuf,
                               kBuf / 2, 17,      kBuf - 17, 40000};
  MemoryFile file;
  BufferedFdSink out(file.fd());
  out.EnableWriteBehind();
  std::string expected;
  for (int round = 0; round < 3; ++round) {
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
      const std::string bytes = Pattern(expected.size(), sizes[i]);
      out.Write(bytes);
      expected += bytes;
      if ((i + round) % 5 == 4) {
        out.Flush();
        ASSERT_EQ(file.Contents(), expected)
            << "round " << round << " at " << i;
      }
    }
  }
  out.Flush();
  out.Flush();  // nothing left: a no-op
  EXPECT_EQ(file.Contents(), expected);
  EXPECT_FALSE(out.failed());
}

TEST(BufferedFdSinkWriteBehind, WritesGoOnWhileThePieceBeforeIsWritten) {
  using namespace std::chrono_literals;
  Pipe p;
  ASSERT_GT(::fcntl(p.write_end(), F_SETPIPE_SZ, 4096), 0);
  BufferedFdSink out(p.write_end());
  out.EnableWriteBehind();
  // One and a half buffers: one piece handed over, which the pipe cannot
  // take before it is read, and the rest in the second buffer.
  const std::string bytes = Pattern(0, BufferedFdSink::kBufferSize * 3 / 2);
  std::promise<void> written;
  bool in_time = false;
  std::string drained;
  std::thread reader([&] {
    // Nobody reads until the writes have returned (or a long while passed).
    in_time = written.get_future().wait_for(20s) == std::future_status::ready;
    pollfd pfd{p.read_end(), POLLIN, 0};
    while (drained.size() < bytes.size() && ::poll(&pfd, 1, 20000) > 0) {
      drained += p.ReadAll();
    }
  });
  for (std::size_t at = 0; at < bytes.size(); at += 1000) {
    out.Write(std::string_view(bytes).substr(at, 1000));
  }
  written.set_value();
  out.Flush();
  reader.join();
  EXPECT_TRUE(in_time) << "a Write waited for the descriptor";
  EXPECT_EQ(drained, bytes);
}

TEST(BufferedFdSinkWriteBehind, AFailedPieceIsThrownByTheNextHandOverOrFlush) {
  constexpr std::size_t kBuf = BufferedFdSink::kBufferSize;
  struct Surfacing {
    const char* name;
    std::size_t before;  // bytes written first, in pieces of 1000
    std::function<void(BufferedFdSink*)> act;
  };
  // Past one buffer, a piece has gone to the writer, which fails on it.
  const Surfacing ways[] = {
      {"Flush of the failing piece", 1000,
       [](BufferedFdSink* out) { out->Flush(); }},
      {"Flush after a failed piece", kBuf + 1000,
       [](BufferedFdSink* out) { out->Flush(); }},
      {"small writes filling the next buffer", kBuf + 1000,
       [](BufferedFdSink* out) {
         for (std::size_t n = 0; n < 2 * kBuf; n += 1000) {
           out->Write(std::string(1000, 'b'));
         }
       }},
      {"a write larger than the buffer", kBuf + 1000,
       [](BufferedFdSink* out) { out->Write(std::string(kBuf + 1, 'b')); }},
  };
  struct sigaction ignore {}, previous {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &previous);  // a closed pipe gives EPIPE
  for (bool full_device : {true, false}) {
    for (const Surfacing& way : ways) {
      SCOPED_TRACE(std::string(full_device ? "/dev/full, " : "closed pipe, ") +
                   way.name);
      Pipe p;
      int fd = p.write_end();
      if (full_device) {
        fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
      } else {
        p.CloseReadEnd();
      }
      {
        BufferedFdSink out(fd);
        out.EnableWriteBehind();
        for (std::size_t n = 0; n < way.before; n += 1000) {
          out.Write(std::string(1000, 'a'));
        }
        EXPECT_FALSE(out.failed());
        ExpectShortWriteError([&] { way.act(&out); });
        EXPECT_TRUE(out.failed());
        out.Write(std::string(3 * kBuf, 'c'));  // discarded from now on
        EXPECT_NO_THROW(out.Flush());
      }
      if (full_device) ::close(fd);
    }
  }
  ::sigaction(SIGPIPE, &previous, nullptr);
}

// The threads of this process.
std::set<std::string> Threads() {
  std::set<std::string> ids;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/task")) {
    ids.insert(e.path().filename().string());
  }
  return ids;
}

// The signals a thread of this process blocks, from its status.
std::uint64_t BlockedSignals(const std::string& thread) {
  std::ifstream status("/proc/self/task/" + thread + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("SigBlk:", 0) == 0) {
      return std::stoull(line.substr(7), nullptr, 16);
    }
  }
  ADD_FAILURE() << "no SigBlk for thread " << thread;
  return 0;
}

TEST(BufferedFdSinkWriteBehind, WriterThreadBlocksTheEndingSignals) {
  const auto bit = [](int sig) { return std::uint64_t{1} << (sig - 1); };
  const std::uint64_t ending = bit(SIGINT) | bit(SIGTERM) | bit(SIGHUP);
  sigset_t none, caller;
  sigemptyset(&none);
  ::pthread_sigmask(SIG_SETMASK, &none, &caller);
  {
    MemoryFile file;
    BufferedFdSink out(file.fd());
    const std::set<std::string> before = Threads();
    out.EnableWriteBehind();
    // One piece written: the thread runs with its own mask by now.
    out.Write("x");
    out.Flush();
    EXPECT_EQ(file.Contents(), "x");
    std::vector<std::string> started;
    for (const std::string& id : Threads()) {
      if (before.count(id) == 0) started.push_back(id);
    }
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(BlockedSignals(started[0]) & ending, ending);
    sigset_t now;
    ::pthread_sigmask(SIG_SETMASK, nullptr, &now);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
      EXPECT_FALSE(sigismember(&now, sig)) << "the caller's mask kept " << sig;
    }
  }
  ::pthread_sigmask(SIG_SETMASK, &caller, nullptr);
}

TEST(ConsoleSink, ThrottledProgressShowsTheLatestLineBeforeOtherText) {
  using namespace std::chrono_literals;
  Pipe screen;
  ConsoleSink::Clock::time_point now{};
  ConsoleSink console(screen.write_end(), nullptr, true, [&] { return now; });
  console.WriteProgress("1\r");
  now += 10ms;
  console.WriteProgress("2\r");
  now += 10ms;
  console.WriteProgress("3\r");
  EXPECT_EQ(screen.ReadAll(), "1\r");
  console.Write("closing");
  EXPECT_EQ(screen.ReadAll(), "3\rclosing");
  now += 100ms;
  console.WriteProgress("4\r");  // due: written at once
  EXPECT_EQ(screen.ReadAll(), "4\r");
  now += 10ms;
  {
    ConsoleSink last(screen.write_end(), nullptr, true, [&] { return now; });
    last.WriteProgress("5\r");
    last.WriteProgress("6\r");
    EXPECT_EQ(screen.ReadAll(), "5\r");
  }
  EXPECT_EQ(screen.ReadAll(), "6\r");  // held back until the end
  ConsoleSink plain(screen.write_end(), nullptr, false);
  plain.WriteProgress("7\r");
  plain.WriteProgress("8\r");
  EXPECT_EQ(screen.ReadAll(), "7\r8\r");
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
  EXPECT_EQ(screen.ReadAll(), "now");
}

TEST(ConsoleSink, WritesAfterStandardOutputWrittenBehind) {
  MemoryFile screen;
  BufferedFdSink out(screen.fd());
  out.EnableWriteBehind();
  ConsoleSink console(screen.fd(), &out);
  std::string expected;
  for (int round = 0; round < 20; ++round) {
    // A piece being written and more in the buffer when the console writes.
    for (std::size_t n = 0; n < BufferedFdSink::kBufferSize * 3 / 2; n += 999) {
      const std::string bytes = Pattern(expected.size(), 999);
      out.Write(bytes);
      expected += bytes;
    }
    const std::string prompt = "prompt " + std::to_string(round);
    console.Write(prompt);
    expected += prompt;
    ASSERT_EQ(screen.Contents(), expected) << "round " << round;
  }
}

TEST(Keyboard, KeysFromAPipeOneAtATime) {
  Pipe p;
  ASSERT_EQ(::write(p.write_end(), "a\0b", 3), 3);
  Keyboard keys(p.read_end());
  keys.Prepare();  // not a terminal: nothing to switch
  keys.FlushKeyboard();  // reads nothing from a pipe
  std::uint8_t ch = 1;
  EXPECT_TRUE(keys.PollKey(&ch));
  EXPECT_EQ(ch, 'a');
  EXPECT_FALSE(keys.PollKey(&ch));  // the zero byte of an extended key
  EXPECT_EQ(ch, 0);
  EXPECT_EQ(keys.WaitKey(), std::optional<std::uint8_t>('b'));
  EXPECT_FALSE(keys.PollKey(&ch));  // nothing waiting
  p.CloseWriteEnd();
  EXPECT_EQ(keys.WaitKey(), std::nullopt);  // the end of input
}

}  // namespace
}  // namespace moriven::platform
