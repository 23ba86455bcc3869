// End-to-end helpers: start the built program and capture its bytes.
//
//   TempDir dir;
//   dir.WriteFile("words.txt", "");
//   RunOptions opts;
//   opts.tmp = dir.path() + "/";           // TMP; leave unset for none
//   opts.cwd = dir.path();
//   RunResult r = RunMoriven({"words.txt", "/EXTRA"}, opts);
//   EXPECT_EQ(r.exit_code, 0);
//   EXPECT_EQ(r.err, ...);                 // descriptor 2, byte for byte
//
// The child gets a small fixed environment (PATH, TMP when set, and the
// variables in RunOptions::env), its own working directory, and standard
// input from bytes, /dev/null or closed. Standard output and descriptor 2
// are pipes unless closed, sent to a file or put on the pseudo-terminal.
//
// With RunOptions::terminal the child's standard input and descriptor 2 (and
// standard output with stdout_on_terminal) are the slave of a fresh
// pseudo-terminal that is the child's controlling terminal. Its output
// processing is off, so RunResult::terminal holds exactly the bytes written;
// input starts in the usual cooked mode with echo. TerminalSteps type keys
// or send signals once the terminal shows a given text.
//
// Everything is implemented in this header (inline), so any test file can
// use it without a build change. Not thread-safe; SIGPIPE is ignored in the
// test process once a program has been run.
#ifndef MORIVEN_TESTS_E2E_UTIL_H_
#define MORIVEN_TESTS_E2E_UTIL_H_

#include <fcntl.h>
#include <grp.h>
#include <iconv.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "temp_dir.h"
#include "text/sjis_literal.h"

namespace moriven::e2e {

// bytes converted by the C library from one charset to another; throws
// when a byte sequence does not convert.
inline std::string Iconv(const std::string& bytes, const char* to,
                         const char* from) {
  iconv_t cd = ::iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1))
    throw std::runtime_error("iconv_open");
  std::string in = bytes;
  std::string out(in.size() * 4 + 16, '\0');
  char* src = in.data();
  char* dst = out.data();
  std::size_t left = in.size(), room = out.size();
  std::size_t r = ::iconv(cd, &src, &left, &dst, &room);
  ::iconv_close(cd);
  if (r == static_cast<std::size_t>(-1)) throw std::runtime_error("iconv");
  out.resize(out.size() - room);
  return out;
}

// What a UTF-8 terminal shows of Shift_JIS text.
inline std::string ToUtf8(const std::string& sjis) {
  return Iconv(sjis, "UTF-8", "CP932");
}

// The uid and gid of an unprivileged run ("nobody" on Debian).
inline constexpr uid_t kUnprivilegedId = 65534;

enum class Stdin {
  kBytes,    // a pipe carrying RunOptions::stdin_bytes, then its end
  kDevNull,  // /dev/null
  kClosed,   // descriptor 0 closed
};

// One step of a terminal session, in order: wait until the terminal output
// (after what the previous step waited for) holds wait_for, wait delay_ms
// more, call action (when set), type keys, then send signal (0: none).
// With look_at_terminal the step notes whether the terminal's settings
// equal those before the run (RunResult::settings_as_before).
struct TerminalStep {
  std::string wait_for;
  int delay_ms = 0;
  std::string keys;
  int signal = 0;
  std::function<void()> action = nullptr;
  bool look_at_terminal = false;
};

struct RunOptions {
  std::optional<std::string> tmp;  // value of TMP; unset when empty optional
  std::vector<std::pair<std::string, std::string>> env;  // further variables
  std::string cwd;  // working directory; empty: the test's own
  Stdin stdin_kind = Stdin::kBytes;
  std::string stdin_bytes;
  bool close_stdout = false;
  bool close_stderr = false;
  // Descriptor 1 is a pipe whose reading end is closed before the start,
  // as after "| head" has ended.
  bool stdout_unread = false;
  // Descriptor 1 writes to this file instead of a pipe (e.g. /dev/full).
  std::string stdout_file;
  // Descriptor 1 is a copy of descriptor 2 (as "2>&1"): RunResult::err
  // (or the terminal) gets both in the order written.
  bool merge_stdout = false;
  // RLIMIT_FSIZE in bytes; SIGXFSZ keeps its default action (the program
  // must ignore it itself for its writes to fail with EFBIG).
  std::optional<std::uint64_t> file_size_limit;
  bool unprivileged = false;  // run as kUnprivilegedId (needs root)
  bool terminal = false;      // stdin and descriptor 2 on a pseudo-terminal
  bool stdout_on_terminal = false;  // with terminal: descriptor 1 as well
  // With terminal: the program runs as a shell's foreground job, in a
  // process group of its own under a session leader that waits for it, so
  // that it can be stopped (Ctrl-Z typed). The leader continues a stopped
  // program after continue_after_ms and ends as the program ended; signals
  // of the steps reach the leader.
  bool job_control = false;
  int continue_after_ms = 500;
  std::vector<TerminalStep> steps;
  int timeout_ms = 20000;  // then the child is killed (timed_out)
};

struct RunResult {
  std::string out;       // descriptor 1, when a pipe
  std::string err;       // descriptor 2, when a pipe
  std::string terminal;  // everything written to the pseudo-terminal
  int exit_code = -1;    // -1 when ended by a signal
  int signal = 0;        // the signal that ended the child
  bool timed_out = false;
  std::size_t steps_done = 0;  // terminal steps carried out
  // The terminal's settings after the run equal those before it.
  bool terminal_restored = true;
  // One for each step with look_at_terminal, in order.
  std::vector<bool> settings_as_before;
  long max_rss_kb = 0;  // the child's peak resident memory
};

namespace internal {

inline void Check(bool ok, const char* what) {
  if (!ok)
    throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

inline bool SameTermios(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag &&
         a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// Reads what is there; false at end of file (or a hung-up terminal).
inline bool Drain(int fd, std::string* into) {
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      into->append(buf, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && errno == EAGAIN;  // else 0 or EIO
  }
}

inline void SetNonBlocking(int fd) {
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// In the child, on its own terminal: forks the program's process, which
// returns as the terminal's foreground process group; this process stays
// the session leader, waits for it, continues it when it stops, and ends
// as it ended.
inline void BecomeForegroundJob(const RunOptions& o) {
  pid_t job = ::fork();
  if (job == 0) {
    ::setpgid(0, 0);
    sigset_t quiet, before;
    sigemptyset(&quiet);
    sigaddset(&quiet, SIGTTOU);  // a background group takes the terminal
    ::sigprocmask(SIG_BLOCK, &quiet, &before);
    ::tcsetpgrp(0, ::getpid());
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    return;
  }
  if (job < 0) ::_exit(124);
  for (;;) {
    int status = 0;
    if (::waitpid(job, &status, WUNTRACED) != job) continue;
    if (WIFSTOPPED(status)) {
      const timespec pause{o.continue_after_ms / 1000,
                           (o.continue_after_ms % 1000) * 1000000L};
      ::nanosleep(&pause, nullptr);
      ::kill(job, SIGCONT);
      continue;
    }
    if (WIFEXITED(status)) ::_exit(WEXITSTATUS(status));
    const int sig = WTERMSIG(status);
    ::signal(sig, SIG_DFL);
    ::kill(::getpid(), sig);
    ::_exit(128 + sig);
  }
}

// Descriptor setup in the child; only async-signal-safe calls.
[[noreturn]] inline void StartChild(const RunOptions& o, const char* binary,
                                    char* const* argv, char* const* envp,
                                    int in_r, int out_w, int err_w, int slave) {
  if (o.terminal) {
    ::setsid();
    ::ioctl(slave, TIOCSCTTY, 0);
  } else {
    ::setpgid(0, 0);  // a timeout kills the whole group
  }
  int in = o.terminal ? slave : in_r;
  if (!o.terminal && o.stdin_kind == Stdin::kDevNull) {
    in = ::open("/dev/null", O_RDONLY);
  }
  int out = o.terminal && o.stdout_on_terminal ? slave : out_w;
  if (!o.stdout_file.empty()) out = ::open(o.stdout_file.c_str(), O_WRONLY);
  int err = o.terminal ? slave : err_w;
  if (o.merge_stdout) out = err;
  // Parked above 2 first, so that no dup2 below overwrites a source.
  constexpr int kPark = 100;
  ::dup2(in, kPark);
  ::dup2(out, kPark + 1);
  ::dup2(err, kPark + 2);
  for (int fd = 0; fd < 3; ++fd) {
    ::dup2(kPark + fd, fd);
    ::close(kPark + fd);
  }
  if (slave >= 0) ::close(slave);
  if (!o.terminal && o.stdin_kind == Stdin::kClosed) ::close(0);
  if (o.close_stdout) ::close(1);
  if (o.close_stderr) ::close(2);
  if (o.file_size_limit) {
    rlimit lim{static_cast<rlim_t>(*o.file_size_limit),
               static_cast<rlim_t>(*o.file_size_limit)};
    ::setrlimit(RLIMIT_FSIZE, &lim);
  }
  ::signal(SIGXFSZ, SIG_DFL);
  ::signal(SIGPIPE, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  if (o.terminal && o.job_control) internal::BecomeForegroundJob(o);
  if (!o.cwd.empty() && ::chdir(o.cwd.c_str()) != 0) ::_exit(126);
  if (o.unprivileged) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(kUnprivilegedId) != 0 ||
        ::setuid(kUnprivilegedId) != 0) {
      ::_exit(125);
    }
  }
  ::execve(binary, argv, envp);
  ::_exit(127);
}

}  // namespace internal

// Runs binary with args (argv[0] is the binary) and waits for its end.
inline RunResult RunProgram(const std::string& binary,
                            const std::vector<std::string>& args,
                            const RunOptions& o = {}) {
  using Clock = std::chrono::steady_clock;
  ::signal(SIGPIPE, SIG_IGN);

  std::vector<std::string> argv_s{binary};
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  std::vector<std::string> env_s{"PATH=/usr/local/bin:/usr/bin:/bin"};
  if (o.tmp) env_s.push_back("TMP=" + *o.tmp);
  for (const auto& [k, v] : o.env) env_s.push_back(k + "=" + v);
  std::vector<char*> argv, envp;
  for (auto& s : argv_s) argv.push_back(s.data());
  for (auto& s : env_s) envp.push_back(s.data());
  argv.push_back(nullptr);
  envp.push_back(nullptr);

  int in[2] = {-1, -1}, out[2], err[2];
  internal::Check(::pipe2(out, O_CLOEXEC) == 0, "pipe");
  internal::Check(::pipe2(err, O_CLOEXEC) == 0, "pipe");
  internal::Check(::pipe2(in, O_CLOEXEC) == 0, "pipe");
  if (o.stdout_unread) {
    ::close(out[0]);
    out[0] = -1;
  }
  int master = -1, slave = -1;
  termios before{};
  if (o.terminal) {
    internal::Check(::openpty(&master, &slave, nullptr, nullptr, nullptr) == 0,
                    "openpty");
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::tcgetattr(slave, &before);
    before.c_oflag &= ~static_cast<tcflag_t>(OPOST);  // bytes as written
    ::tcsetattr(slave, TCSANOW, &before);
    ::tcgetattr(slave, &before);
  }

  pid_t pid = ::fork();
  internal::Check(pid >= 0, "fork");
  if (pid == 0) {
    internal::StartChild(o, binary.c_str(), argv.data(), envp.data(), in[0],
                         out[1], err[1], slave);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  int in_w = in[1];
  if (o.terminal || o.stdin_kind != Stdin::kBytes) {
    ::close(in_w);
    in_w = -1;
  }
  int out_r = out[0], err_r = err[0];
  for (int fd : {in_w, out_r, err_r, master}) {
    if (fd >= 0) internal::SetNonBlocking(fd);
  }

  RunResult r;
  std::size_t written = 0, search_from = 0;
  std::optional<Clock::time_point> step_ready;
  auto deadline = Clock::now() + std::chrono::milliseconds(o.timeout_ms);
  bool exited = false;
  int status = 0;
  while (!exited || out_r >= 0 || err_r >= 0) {
    std::vector<pollfd> fds;
    if (in_w >= 0) fds.push_back({in_w, POLLOUT, 0});
    if (out_r >= 0) fds.push_back({out_r, POLLIN, 0});
    if (err_r >= 0) fds.push_back({err_r, POLLIN, 0});
    if (master >= 0) fds.push_back({master, POLLIN, 0});
    ::poll(fds.data(), fds.size(), 10);

    if (in_w >= 0) {
      bool refused = false;  // the child closed its end
      while (written < o.stdin_bytes.size()) {
        ssize_t n = ::write(in_w, o.stdin_bytes.data() + written,
                            o.stdin_bytes.size() - written);
        if (n < 0) {
          refused = errno == EPIPE;
          break;
        }
        written += static_cast<std::size_t>(n);
      }
      if (written == o.stdin_bytes.size() || refused) {
        ::close(in_w);
        in_w = -1;
      }
    }
    if (out_r >= 0 && !internal::Drain(out_r, &r.out)) {
      ::close(out_r);
      out_r = -1;
    }
    if (err_r >= 0 && !internal::Drain(err_r, &r.err)) {
      ::close(err_r);
      err_r = -1;
    }
    if (master >= 0) internal::Drain(master, &r.terminal);

    while (!exited && r.steps_done < o.steps.size()) {
      const TerminalStep& s = o.steps[r.steps_done];
      if (!step_ready) {
        std::size_t at = r.terminal.find(s.wait_for, search_from);
        if (at == std::string::npos) break;
        search_from = at + s.wait_for.size();
        step_ready = Clock::now() + std::chrono::milliseconds(s.delay_ms);
      }
      if (Clock::now() < *step_ready) break;
      if (s.action) s.action();
      if (s.look_at_terminal) {
        termios now{};
        ::tcgetattr(slave, &now);
        r.settings_as_before.push_back(internal::SameTermios(before, now));
      }
      if (!s.keys.empty()) {
        [[maybe_unused]] ssize_t n =
            ::write(master, s.keys.data(), s.keys.size());
      }
      if (s.signal != 0) ::kill(pid, s.signal);
      step_ready.reset();
      ++r.steps_done;
    }

    rusage usage{};
    if (!exited && ::wait4(pid, &status, WNOHANG, &usage) == pid) {
      exited = true;
      r.max_rss_kb = usage.ru_maxrss;
    }
    if (!exited && Clock::now() > deadline) {
      ::kill(-pid, SIGKILL);
      r.timed_out = true;
    }
  }
  if (in_w >= 0) ::close(in_w);
  if (master >= 0) {
    internal::Drain(master, &r.terminal);
    termios after{};
    ::tcgetattr(slave, &after);
    r.terminal_restored = internal::SameTermios(before, after);
    ::close(master);
    ::close(slave);
  }
  if (WIFEXITED(status)) r.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
  return r;
}

// Runs the built moriven.
inline RunResult RunMoriven(const std::vector<std::string>& args,
                            const RunOptions& o = {}) {
  return RunProgram(MORIVEN_BINARY, args, o);
}

// The bytes of tests/data/listing/NAME in the source tree; empty when it
// cannot be read.
inline std::string ListingFixture(const std::string& name) {
  std::ifstream in(
      std::string(MORIVEN_SOURCE_DIR) + "/tests/data/listing/" + name,
      std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Output split at its CR LF line ends; a last line without one counts.
inline std::vector<std::string> Lines(const std::string& bytes) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < bytes.size();) {
    std::size_t end = bytes.find("\r\n", start);
    if (end == std::string::npos) end = bytes.size();
    lines.push_back(bytes.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// The summary a run ends with on a terminal or with --verbose (Shift_JIS,
// with its line end).
inline std::string RegistrationSummary(int registered, int present, int refused,
                                       int lines) {
  return std::to_string(registered) +
         std::string(" 件を登録しました (登録されていた語 "_sj) +
         std::to_string(present) + std::string(" 件、登録できなかった語 "_sj) +
         std::to_string(refused) + std::string(" 件、書式が不正な行 "_sj) +
         std::to_string(lines) + std::string(" 行)\r\n"_sj);
}
inline std::string ListingSummary(int listed, int lines) {
  return std::to_string(listed) +
         std::string(" 件を出力しました (書式が不正な行 "_sj) +
         std::to_string(lines) + std::string(" 行)\r\n"_sj);
}

}  // namespace moriven::e2e

#endif  // MORIVEN_TESTS_E2E_UTIL_H_
