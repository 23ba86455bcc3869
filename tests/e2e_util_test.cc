// The harness itself, on /bin/sh, so that a fault in it is not taken for
// one of the program.
#include "e2e_util.h"

#include <gtest/gtest.h>

namespace moriven::e2e {
namespace {

// Small shell scripts turn the effect of a RunOptions field into something RunResult can show:
// stream bytes, an exit code or a signal. The tests fill the options, hand them through this
// helper to RunProgram and compare the fields that come back. Where a later run must not inherit
// earlier settings, o = {} resets them first.
RunResult Shell(const std::string& script, const RunOptions& o = {}) {
  return RunProgram("/bin/sh", {"-c", script}, o);
}

TEST(E2eHarness, CapturesBothStreamsExitCodeAndStdin) {
  RunOptions o;
  // The explicit length keeps the NUL and the "b"; built from the literal alone, the string would
  // end after "a".
  o.stdin_bytes = std::string("a\0b", 3);
  RunResult r = Shell("cat; printf 'E' >&2; exit 3", o);
  EXPECT_EQ(r.out, std::string("a\0b", 3));
  EXPECT_EQ(r.err, "E");
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_FALSE(r.timed_out);
}

TEST(E2eHarness, EnvironmentAndWorkingDirectory) {
  TempDir dir;
  RunOptions o;
  o.cwd = dir.path();
  // ${TMP-unset} without a colon gives "unset" only for a missing TMP; an empty one would print
  // nothing.
  RunResult unset = Shell("printf '%s|%s' \"${TMP-unset}\" \"$(pwd)\"", o);
  EXPECT_EQ(unset.out, "unset|" + dir.path());
  o.tmp = "x/";
  o.env = {{"A", "1"}};
  EXPECT_EQ(Shell("printf '%s%s' \"$TMP\" \"$A\"", o).out, "x/1");
}

TEST(E2eHarness, ClosedAndNullDescriptors) {
  RunOptions o;
  o.stdin_kind = Stdin::kClosed;
  o.close_stdout = true;
  RunResult r = Shell(
      "[ -e /proc/$$/fd/0 ] || printf c >&2; "
      "[ -e /proc/$$/fd/1 ] || printf d >&2",
      o);
  EXPECT_EQ(r.err, "cd");
  o = {};
  o.stdin_kind = Stdin::kDevNull;
  EXPECT_EQ(Shell("wc -c", o).out, "0\n");
}

TEST(E2eHarness, LimitsAndUnprivilegedUser) {
  TempDir dir(/*world_writable=*/true);
  RunOptions o;
  o.cwd = dir.path();
  o.file_size_limit = 1000;
  // The ";" lets wc run although head fails at the limit.
  RunResult r = Shell("head -c 2000 /dev/zero > f; wc -c < f", o);
  EXPECT_EQ(r.out, "1000\n");
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to change user";
  o = {};
  o.unprivileged = true;
  EXPECT_EQ(Shell("id -u", o).out, std::to_string(kUnprivilegedId) + "\n");
}

TEST(E2eHarness, TerminalStepsAndTimeout) {
  RunOptions o;
  o.terminal = true;
  o.stdout_on_terminal = true;
  o.steps = {{"ready", 20, "hi\n", 0}};
  RunResult r = Shell(
      "[ -t 0 ] && [ -t 2 ] && printf 'ready\\n'; read v; "
      "stty -echo; printf '<%s>\\n' \"$v\"; stty echo",
      o);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.steps_done, 1u);
  // Output processing is off: the line ends stay bare LFs, the echo of the
  // typed line included.
  EXPECT_EQ(r.terminal, "ready\nhi\n<hi>\n");
  EXPECT_TRUE(r.terminal_restored);

  o.steps = {{"go", 0, "", SIGTERM}};
  // SIGTERM ends the shell before any "stty echo", so echo is still off.
  r = Shell("stty -echo; printf go; sleep 5", o);
  EXPECT_EQ(r.signal, SIGTERM);
  EXPECT_FALSE(r.terminal_restored);

  o = {};
  o.timeout_ms = 200;
  r = Shell("sleep 5", o);
  EXPECT_TRUE(r.timed_out);
  EXPECT_EQ(r.signal, SIGKILL);
}

}  // namespace
}  // namespace moriven::e2e
