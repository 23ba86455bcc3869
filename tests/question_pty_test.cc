// The overwrite question on a real terminal (a pseudo-terminal whose
// slave is the program's controlling terminal): each answer leaves the
// file as it should, and the terminal in the mode it had before the run.
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "e2e_util.h"
#include "faults/fault_util.h"
#include "text/sjis_literal.h"

namespace moriven::faults {
namespace {

const std::string kOld = "old";

std::string WordFile() {
  return std::string(
      "もっていく\t\"持って行く\":いく\r\nでかける\t\"でかける\":する\r\n"_sj);
}

class QuestionOnATerminal : public ::testing::Test {
 protected:
  QuestionOnATerminal() {
    dir_.WriteFile("words.txt", WordFile());
    opts_.cwd = dir_.path();
    opts_.tmp = dir_.path() + "/";
    opts_.terminal = true;
  }
  e2e::TempDir dir_;
  e2e::RunOptions opts_;
};

TEST_F(QuestionOnATerminal, AnswersLeaveTheFileAndTheTerminalAsTheyShould) {
  const DictionaryModel model(WordFile());
  const std::string prompt(std::string_view("(y/n) "_sj));
  static const struct {
    const char* name;
    std::string keys;  // typed once the question shows, one at a time
    bool recreated;    // else the old file stays
    int exit_code;     // -1: ended by signal
    int signal;
  } cases[] = {
      {"y", "y", true, 0, 0},
      {"Y after other keys and Ctrl-D", "q\x04\rY", true, 0, 0},
      {"n", "n", false, 1, 0},
      {"N after Enter", "\r\nN", false, 1, 0},
      // An input method that is on types the full-width letters.
      {"full-width y", "ｙ", true, 0, 0},
      {"full-width Y", "Ｙ", true, 0, 0},
      {"full-width n", "ｎ", false, 1, 0},
      {"full-width N after ａ", "ａＮ", false, 1, 0},
      // With the line discipline's signal keys on, Ctrl-C is SIGINT.
      {"Ctrl-C", "\x03", false, -1, SIGINT},
      {"Ctrl-C after other keys", "ab\x03", false, -1, SIGINT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dir_.WriteFile(kDic, kOld);
    opts_.steps.clear();
    std::string wait_for = prompt;
    for (char key : c.keys) {
      opts_.steps.push_back({wait_for, 30, std::string(1, key), 0});
      wait_for.clear();
    }
    e2e::RunResult r = e2e::RunMoriven({"words.txt"}, opts_);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.steps_done, opts_.steps.size());
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_EQ(r.signal, c.signal);
    EXPECT_TRUE(r.terminal_restored);
    // Nothing typed is echoed: after the prompt only the answer's echo.
    std::string after =
        r.terminal.substr(r.terminal.find(prompt) + prompt.size());
    if (c.signal == 0) {
      EXPECT_EQ(after.substr(0, c.recreated ? 5 : 4),
                c.recreated ? "Yes\r\n" : "No\r\n");
    } else {
      EXPECT_EQ(after, "\r\n");  // the shell's prompt starts a line of its own
    }
    EXPECT_EQ(dir_.ReadFile(kDic), c.recreated ? model.final_file() : kOld);
  }
}

// Waits up to timeout_ms for child to end; its status, or -1 when it did
// not (it is killed then).
int WaitFor(pid_t child, int timeout_ms) {
  for (int waited = 0; waited < timeout_ms; waited += 10) {
    int status = 0;
    if (::waitpid(child, &status, WNOHANG) == child) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  return -1;
}

TEST_F(QuestionOnATerminal, HangUpWhileAskingEndsTheRunAndKeepsTheFile) {
  // The end of input on a terminal: the terminal goes away (its master is
  // closed) while the question waits.
  dir_.WriteFile(kDic, kOld);
  int master = -1, slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const std::string tmp = "TMP=" + dir_.path() + "/";
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::setsid();
    ::ioctl(slave, TIOCSCTTY, 0);
    ::dup2(slave, 0);
    ::dup2(slave, 2);
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::close(master);
    if (::chdir(dir_.path().c_str()) != 0) ::_exit(126);
    char* argv[] = {const_cast<char*>(MORIVEN_BINARY),
                    const_cast<char*>("words.txt"), nullptr};
    char* envp[] = {const_cast<char*>(tmp.c_str()), nullptr};
    ::execve(MORIVEN_BINARY, argv, envp);
    ::_exit(127);
  }
  ::close(slave);
  std::string seen;
  const std::string prompt(std::string_view("(y/n) "_sj));
  for (int tries = 0; tries < 2000 && seen.find(prompt) == seen.npos; ++tries) {
    char buf[256];
    ssize_t n = ::read(master, buf, sizeof buf);
    if (n > 0) seen.append(buf, static_cast<std::size_t>(n));
    if (n <= 0) break;
  }
  ASSERT_NE(seen.find(prompt), seen.npos) << seen;
  ::close(master);
  const int status = WaitFor(child, 10000);
  ASSERT_NE(status, -1) << "the run went on waiting for a key";
  // Either the hang-up signal or the end of the key input ends it.
  EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == SIGHUP) ||
              (WIFEXITED(status) && WEXITSTATUS(status) == 1))
      << status;
  EXPECT_EQ(dir_.ReadFile(kDic), kOld);
}

}  // namespace
}  // namespace moriven::faults
