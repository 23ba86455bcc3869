// Failures that end the run, as the person at a terminal sees them and as a
// file or pipe gets them. On a terminal (or with --verbose) the "### " or
// "Runtime Error" line is followed by one line that names what failed and
// why; a console sent elsewhere gets the failure's own bytes, nothing
// added.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "e2e_util.h"
#include "faults/fault_util.h"
#include "test_strings.h"
#include "text/sjis_literal.h"

namespace moriven::e2e {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;

// Starts with a line end of its own because the test already ends the failure's line with "\r\n":
// the two together make the empty line before the usage line. The test also compares a case's tail
// with this value to decide whether a terminal should show the pointer to --help.
const std::string kUsageTail = "\r\n" + UsageLine();
const std::string kWords = Sjis("くる\t\"来る\":くる\r\n"_sj);
const std::string kCannotCreate = Sjis("### ファイルが作成できません"_sj);
const std::string kNoWordFile = Sjis("### 単語ファイルがありません"_sj);
const std::string kBadParameter = Sjis("### パラメータが違います"_sj);

// Replaces every "{dir}" in text by dir.
std::string InDir(std::string text, const std::string& dir) {
  // Each pass searches again from the start, so dir itself must not contain "{dir}" or the loop
  // would not end. The 5 is the length of "{dir}": with dir "/tmp/x", "{dir}/KOV$$$.DIC" becomes
  // "/tmp/x/KOV$$$.DIC". Text without the mark comes back as it was.
  for (std::size_t at; (at = text.find("{dir}")) != std::string::npos;) {
    text.replace(at, 5, dir);
  }
  return text;
}

// The rows in Cases() fill these fields by position, so a new field belongs at the end, with a
// default. A row that sets needs_root has to spell out only_failure_shown before it, hence the
// "true, true" endings.
struct FatalCase {
  std::string label;
  // Makes the case's files in dir (the word file is there already) and
  // its options; returns the arguments. Descriptors left in *held stay
  // open for the run.
  std::function<std::vector<std::string>(const TempDir& dir, RunOptions* o,
                                         std::vector<int>* held)>
      setup;
  // 1 goes with the "### " lines, 101 with the "Runtime Error" ones.
  int exit_code;
  std::string line;    // the failure's "### " or "Runtime Error" line
  std::string tail;    // what follows the line: the empty and usage lines
  // May hold "{dir}", as the directory is not known until the run: each run has a new one, and
  // InDir fills it in.
  std::string detail;  // the detail line, without its line end
  // When false, other text comes before the failure, so a redirected console is checked by its end
  // and for the absence of the detail line, not as a whole.
  bool only_failure_shown = true;  // the console holds just banner and failure
  // Such a case is passed over without a word when the tests do not run as root.
  bool needs_root = false;         // to run as another user
};

// The setups are called after this function has returned, so those that use as_nobody capture it
// by copy; a reference would dangle.
std::vector<FatalCase> Cases() {
  // Only the program run gives up its rights, not the test: files a setup writes still belong to
  // the test's user. dir_mode picks which check fails: 0755 bars new names in the directory, while
  // 0777 allows them and leaves the refusal to a file's own mode.
  auto as_nobody = [](const TempDir& dir, RunOptions* o, mode_t dir_mode) {
    ::chmod(dir.path().c_str(), dir_mode);
    o->unprivileged = true;
  };
  const std::string no_such =
      Sjis("そのファイルまたはディレクトリはありません"_sj);
  const std::string denied = Sjis("アクセスが許可されていません"_sj);
  return {
      {"dictionary beside TMP's directory, which the user cannot write",
       [=](const TempDir& dir, RunOptions* o, std::vector<int>*) {
         as_nobody(dir, o, 0755);
         ::mkdir(dir.Path("tmp").c_str(), 01777);
         // The name is put straight after TMP's value, so without the "/" the dictionary becomes
         // "tmpKOV$$$.DIC" in dir itself, which is 0755, and not a file in the writable tmp
         // directory.
         o->tmp = dir.Path("tmp");  // no "/" at its end
         return std::vector<std::string>{"words.txt"};
       },
       1, kCannotCreate, kUsageTail,
       Sjis("辞書ファイル \"{dir}/tmpKOV$$$.DIC\" の作成: "_sj) + denied, true,
       true},
      {"another user's dictionary the user may not write",
       [=](const TempDir& dir, RunOptions* o, std::vector<int>*) {
         as_nobody(dir, o, 0777);
         dir.WriteFile("KOV$$$.DIC", "old", 0644);
         return std::vector<std::string>{"words.txt"};
       },
       1, kCannotCreate, kUsageTail,
       Sjis("辞書ファイル \"{dir}/KOV$$$.DIC\" の作成: "_sj) + denied, true,
       true},
      {"read-only dictionary, for root too",
       [](const TempDir& dir, RunOptions*, std::vector<int>*) {
         // Mode bits do not stop root from opening a file for writing, so the expected refusal
         // cannot rest on a failed open alone. It names the read-only mode as the cause for any
         // user, and the row needs no root.
         dir.WriteFile("KOV$$$.DIC", "old", 0444);
         return std::vector<std::string>{"words.txt"};
       },
       1, kCannotCreate, kUsageTail,
       Sjis(
           "辞書ファイル \"{dir}/KOV$$$.DIC\" の作成: 読みこみ専用のファイルです"_sj)},
      {"symbolic link at the dictionary's path",
       [](const TempDir& dir, RunOptions*, std::vector<int>*) {
         ::symlink(dir.Path("notes.txt").c_str(),
                   dir.Path("KOV$$$.DIC").c_str());
         // notes.txt is not created here, so the link points at nothing; the message must still
         // name the link and not a missing file.
         return std::vector<std::string>{"words.txt"};
       },
       1, kCannotCreate, kUsageTail,
       Sjis(
           "辞書ファイル \"{dir}/KOV$$$.DIC\" の作成: シンボリックリンクです"_sj)},
      {"FIFO at the dictionary's path",
       [](const TempDir& dir, RunOptions*, std::vector<int>*) {
         ::mkfifo(dir.Path("KOV$$$.DIC").c_str(), 0644);
         // Nobody reads from this FIFO, so a plain open for writing would wait for a reader; the
         // run has to end with the message instead.
         return std::vector<std::string>{"words.txt"};
       },
       1, kCannotCreate, kUsageTail,
       Sjis("辞書ファイル \"{dir}/KOV$$$.DIC\" の作成: FIFO です"_sj)},
      {"device at the dictionary's path",
       [](const TempDir& dir, RunOptions*, std::vector<int>*) {
         ::mknod(dir.Path("KOV$$$.DIC").c_str(), S_IFCHR | 0666, makedev(1, 3));
         // Making a device node takes root's rights, which is why this row sets needs_root
         // although the program itself keeps its user.
         return std::vector<std::string>{"words.txt"};
       },
       1, kCannotCreate, kUsageTail,
       Sjis("辞書ファイル \"{dir}/KOV$$$.DIC\" の作成: デバイスです"_sj), true,
       true},
      // A socket is refused before its open, which would fail for a
      // reason of its own.
      {"socket at the dictionary's path",
       [](const TempDir& dir, RunOptions*, std::vector<int>* held) {
         const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         const std::string path = dir.Path("KOV$$$.DIC");
         // copy() adds no terminating zero; the zeroed address and the one byte held back supply
         // it. A path longer than that would be cut and the socket bound under another name, so
         // the temporary directory's path has to stay short.
         path.copy(address.sun_path, sizeof address.sun_path - 1);
         ::bind(fd, reinterpret_cast<const sockaddr*>(&address),
                sizeof address);
         held->push_back(fd);
         return std::vector<std::string>{"words.txt"};
       },
       1, kCannotCreate, kUsageTail,
       Sjis(
           "辞書ファイル \"{dir}/KOV$$$.DIC\" の作成: ふつうのファイルではありません"_sj)},
      {"another user's file in a shared sticky directory",
       [](const TempDir& dir, RunOptions*, std::vector<int>*) {
         ::chmod(dir.path().c_str(), 01777);
         // The mode lets everyone write and the run keeps root's rights, so only the owner,
         // changed by the chown below, is left as a reason to refuse.
         dir.WriteFile("KOV$$$.DIC", "old", 0666);
         ::chown(dir.Path("KOV$$$.DIC").c_str(), kUnprivilegedId,
                 kUnprivilegedId);
         return std::vector<std::string>{"words.txt"};
       },
       1, kCannotCreate, kUsageTail,
       Sjis(
           "辞書ファイル \"{dir}/KOV$$$.DIC\" の作成: ほかのユーザーのファイルです"_sj),
       true, true},
      {"another user's link to a directory, in a shared sticky directory",
       [](const TempDir& dir, RunOptions* o, std::vector<int>*) {
         ::chmod(dir.path().c_str(), 01777);
         ::mkdir(dir.Path("mine").c_str(), 0700);
         ::symlink(dir.Path("mine").c_str(), dir.Path("work").c_str());
         ::lchown(dir.Path("work").c_str(), kUnprivilegedId, kUnprivilegedId);
         // lchown gave away the link itself, not the directory it leads to. TMP passes through
         // that link, so the owner of a step on the way is what is tested.
         o->tmp = dir.Path("work/");
         return std::vector<std::string>{"words.txt"};
       },
       1, kCannotCreate, kUsageTail,
       Sjis("辞書ファイル \"{dir}/work/KOV$$$.DIC\" の作成: "
            "途中にほかのユーザーのシンボリックリンクがあります"_sj),
       true, true},
      {"a second name of another file, in a shared sticky directory",
       [](const TempDir& dir, RunOptions*, std::vector<int>*) {
         ::chmod(dir.path().c_str(), 01777);
         // After the link below, both names stand for one file with a link count of 2. It is a
         // regular file of the running user's own, so its type and owner give no cause to refuse.
         dir.WriteFile("notes.txt", "my notes\n");
         ::link(dir.Path("notes.txt").c_str(), dir.Path("KOV$$$.DIC").c_str());
         return std::vector<std::string>{"words.txt"};
       },
       1, kCannotCreate, kUsageTail,
       Sjis("辞書ファイル \"{dir}/KOV$$$.DIC\" の作成: "
            "ほかの名前でもリンクされたファイルです"_sj),
       true, true},
      {"dictionary locked by another run",
       [](const TempDir& dir, RunOptions*, std::vector<int>* held) {
         dir.WriteFile("KOV$$$.DIC", "old", 0644);
         dir.WriteFile("KOV$$$.DIC.lock", "", 0600);
         // A flock lock belongs to the open file, so the program's own open of the lock file
         // conflicts with it. The descriptor goes into held because closing it before the run
         // would release the lock.
         const int fd = ::open(dir.Path("KOV$$$.DIC.lock").c_str(), O_RDWR);
         ::flock(fd, LOCK_EX);
         held->push_back(fd);
         return std::vector<std::string>{"words.txt"};
       },
       1, kCannotCreate, kUsageTail,
       Sjis(
           "ロックファイル \"{dir}/KOV$$$.DIC.lock\": ほかの実行がロックしています"_sj)},
      {"a file of the user's at the lock's name",
       [](const TempDir& dir, RunOptions*, std::vector<int>*) {
         // Differs from the lock file of the case above in its content: that one is empty, this
         // one holds text, which marks it as not the program's.
         dir.WriteFile("KOV$$$.DIC.lock", "my notes\n", 0600);
         return std::vector<std::string>{"words.txt"};
       },
       1, kCannotCreate, kUsageTail,
       Sjis("ロックファイル \"{dir}/KOV$$$.DIC.lock\": "
            "このプログラムのロックファイルではありません"_sj)},
      {"another user's lock file in a shared sticky directory",
       [=](const TempDir& dir, RunOptions* o, std::vector<int>*) {
         as_nobody(dir, o, 01777);
         dir.WriteFile("KOV$$$.DIC.lock", "", 0600);
         return std::vector<std::string>{"words.txt"};
       },
       1, kCannotCreate, kUsageTail,
       Sjis("ロックファイル \"{dir}/KOV$$$.DIC.lock\": "_sj) + denied, true,
       true},
      // The longest name the system takes, whose lock's name is longer.
      {"dictionary whose lock's name is too long",
       [](const TempDir&, RunOptions*, std::vector<int>*) {
         // ".lock" adds 5 bytes: 251 + 5 = 256, one more than the 255 a Linux file name may have.
         // A name of 250 would still leave room for its lock.
         return std::vector<std::string>{"words.txt", "-o",
                                         std::string(251, 'd')};
       },
       1, kCannotCreate, kUsageTail,
       Sjis("ロックファイル \""_sj) + std::string(251, 'd') +
           Sjis(".lock\": 失敗しました (File name too long)"_sj)},
      {"dictionary that is the word file itself",
       [](const TempDir& dir, RunOptions*, std::vector<int>*) {
         // The argument is relative to cwd and the dictionary's path is built from TMP; both are
         // dir here, so the two meet at one file.
         dir.WriteFile("KOV$$$.DIC", kWords);
         return std::vector<std::string>{"KOV$$$.DIC"};
       },
       1, kCannotCreate, kUsageTail,
       Sjis(
           "辞書ファイル \"{dir}/KOV$$$.DIC\" の作成: 単語ファイルそのものです"_sj)},
      {"missing directory in TMP",
       [](const TempDir& dir, RunOptions* o, std::vector<int>*) {
         o->tmp = dir.Path("nosuch/");
         return std::vector<std::string>{"words.txt"};
       },
       1, kCannotCreate, kUsageTail,
       Sjis("辞書ファイル \"{dir}/nosuch/KOV$$$.DIC\" の作成: "_sj) + no_such},
      {"missing word file",
       [](const TempDir&, RunOptions*, std::vector<int>*) {
         // The second argument shows the order of the checks: the word file's absence is reported,
         // not anything about "/bad".
         return std::vector<std::string>{"missing.txt", "/bad"};
       },
       1, kNoWordFile, kUsageTail,
       Sjis("単語ファイル \"missing.txt\": "_sj) + no_such},
      {"unreadable word file",
       [=](const TempDir& dir, RunOptions* o, std::vector<int>*) {
         as_nobody(dir, o, 0777);
         dir.WriteFile("words.txt", kWords, 0);
         return std::vector<std::string>{"words.txt"};
       },
       1, kNoWordFile, kUsageTail,
       Sjis("単語ファイル \"words.txt\": "_sj) + denied, true, true},
      {"word file that is a directory",
       [](const TempDir& dir, RunOptions*, std::vector<int>*) {
         ::mkdir(dir.Path("sub").c_str(), 0755);
         return std::vector<std::string>{"sub"};
       },
       1, kNoWordFile, kUsageTail,
       Sjis("単語ファイル \"sub\": ディレクトリです"_sj)},
      {"first argument taken for an option, as no such file is there",
       [](const TempDir&, RunOptions*, std::vector<int>*) {
         return std::vector<std::string>{"/no-such-words.txt"};
       },
       1, Sjis("### ファイルを指定してください"_sj), kUsageTail,
       Sjis("引数 \"/no-such-words.txt\": "_sj) + no_such},
      {"unknown option",
       [](const TempDir&, RunOptions*, std::vector<int>*) {
         // "/EXTRA" comes first and is accepted; the detail names "/EXTRAS", so a known option
         // with a letter added must not pass for it.
         return std::vector<std::string>{"words.txt", "/EXTRA", "/EXTRAS"};
       },
       1, kBadParameter, kUsageTail,
       Sjis("引数 \"/EXTRAS\": そのようなオプションはありません"_sj)},
      {"argument that is no option",
       [](const TempDir&, RunOptions*, std::vector<int>*) {
         return std::vector<std::string>{"words.txt", "extra"};
       },
       1, kBadParameter, kUsageTail,
       Sjis("引数 \"extra\": オプションは \"/\" で始まります"_sj)},
      {"option without its value",
       [](const TempDir&, RunOptions*, std::vector<int>*) {
         return std::vector<std::string>{"words.txt", "-o"};
       },
       1, kBadParameter, kUsageTail, Sjis("引数 \"-o\": 値がありません"_sj)},
      {"options that make no sense together",
       [](const TempDir&, RunOptions*, std::vector<int>*) {
         // The detail calls the option /EXTRA although it was given as -l.
         return std::vector<std::string>{"words.txt", "-l", "--yes"};
       },
       1, kBadParameter, kUsageTail,
       Sjis("オプション /EXTRA と --yes: いっしょには指定できません"_sj)},
      {"encoding the program does not know",
       [](const TempDir&, RunOptions*, std::vector<int>*) {
         return std::vector<std::string>{"words.txt",
                                         "--input-encoding=ebcdic"};
       },
       1, kBadParameter, kUsageTail,
       Sjis("文字コード \"ebcdic\": その名前のものはありません"_sj)},
      {"full disk while the empty dictionary is written",
       [](const TempDir& dir, RunOptions* o, std::vector<int>*) {
         *o = faults::WithFault(*o, {.write_at = 1}, dir.Path("fired"));
         // The first write to the dictionary belongs to the empty one, so the run ends with a
         // run-time error and 101, not with the "### " line that later writes give.
         return std::vector<std::string>{"words.txt"};
       },
       101, "Runtime Error 0101 at 0004:0101", "",
       Sjis(
           "辞書ファイル \"{dir}/KOV$$$.DIC\" への書きこみ: ディスクに空きがありません"_sj)},
      {"file size limit while the empty dictionary is written",
       [](const TempDir&, RunOptions* o, std::vector<int>*) {
         o->file_size_limit = 2048;
         return std::vector<std::string>{"words.txt"};
       },
       101, "Runtime Error 0101 at 0004:0102", "",
       Sjis(
           "辞書ファイル \"{dir}/KOV$$$.DIC\" への書きこみ: ファイルが大きすぎます"_sj)},
      {"block write failing for a cause without words of its own",
       [](const TempDir& dir, RunOptions* o, std::vector<int>*) {
         // This word file replaces the usual one so that the run reaches a third write, past the
         // empty dictionary. EIO has no Japanese wording, so the detail falls back on a general
         // phrase with the system's text in parentheses.
         dir.WriteFile("words.txt", faults::SplittingWordFile());
         *o = faults::WithFault(*o, {.write_at = 3, .error = "EIO"},
                                dir.Path("fired"));
         return std::vector<std::string>{"words.txt"};
       },
       1, Sjis("### ファイルの書きこみに失敗しました"_sj), "",
       Sjis(
           "辞書ファイル \"{dir}/KOV$$$.DIC\" への書きこみ: 失敗しました "_sj) +
           "(Input/output error)",
       false},
      {"standard output that takes nothing",
       [](const TempDir&, RunOptions* o, std::vector<int>*) {
         // Every write to /dev/full fails with ENOSPC, so the cause reads as for a full disk.
         o->stdout_file = "/dev/full";
         return std::vector<std::string>{"words.txt", "/EXTRA"};
       },
       101, "Runtime Error 0101 at 0005:0001", "",
       Sjis("標準出力への書きこみ: ディスクに空きがありません"_sj)},
  };
}

// Each case on a terminal, redirected, and redirected with --verbose
// (which asks for the detail line there too).
TEST(FatalDetail, OnATerminalRedirectedAndAskedFor) {
  enum class Console { kTerminal, kRedirected, kVerbose };
  for (const FatalCase& c : Cases()) {
    SCOPED_TRACE(c.label);
    // GTEST_SKIP would leave the whole test here; continue passes over just this case.
    if (c.needs_root && ::geteuid() != 0) continue;
    for (Console console :
         {Console::kTerminal, Console::kRedirected, Console::kVerbose}) {
      // New for each console: setups change modes and make names, and a second mkdir, symlink or
      // bind at the same path would fail.
      TempDir dir;
      dir.WriteFile("words.txt", kWords);
      RunOptions o;
      o.cwd = dir.path();
      o.tmp = dir.path() + "/";
      o.env = {{"LANG", "C.UTF-8"}};
      o.terminal = console == Console::kTerminal;
      std::vector<int> held;
      // Runs after the defaults are set, so a setup can replace TMP or add a fault to the options
      // already there.
      std::vector<std::string> args = c.setup(dir, &o, &held);
      // Goes in front because the end may matter: after "words.txt -o", a final "-v" could be
      // taken as the value that the case leaves out.
      if (console == Console::kVerbose) args.insert(args.begin(), "-v");
      const RunResult r = RunMoriven(args, o);
      for (int fd : held) ::close(fd);
      const std::string detail = InDir(c.detail, dir.path()) + "\r\n";
      SCOPED_TRACE(static_cast<int>(console));
      EXPECT_EQ(r.exit_code, c.exit_code);
      if (console == Console::kTerminal) {
        // After the usage line, a terminal is told where the options are.
        const std::string pointer =
            c.tail == kUsageTail
                ? Sjis("使いかたとオプションは moriven --help で出ます.\r\n"_sj)
                : "";
        // Only the end is compared, as more may come before it on the terminal. The expected text
        // is built in Shift-JIS and converted as a whole, since the terminal shows UTF-8. The
        // order is failure, detail, empty line, usage, pointer.
        EXPECT_THAT(r.terminal, EndsWith(ToUtf8(c.line + "\r\n" + detail +
                                                c.tail + pointer)));
      } else if (console == Console::kVerbose) {
        // Same order as on the terminal, but in the program's own bytes and without the pointer to
        // --help.
        EXPECT_THAT(r.err, EndsWith(c.line + "\r\n" + detail + c.tail));
      } else if (c.only_failure_shown) {
        // Equality over the whole output also proves that no detail line and no pointer slipped
        // in.
        EXPECT_EQ(r.err, Banner() + c.line + "\r\n" + c.tail);
      } else {
        EXPECT_THAT(r.err, EndsWith(c.line + "\r\n" + c.tail));
        EXPECT_THAT(r.err, Not(HasSubstr(detail)));
      }
    }
  }
}

}  // namespace
}  // namespace moriven::e2e
