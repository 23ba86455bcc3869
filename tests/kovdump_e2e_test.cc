// kovdump end to end: its exit codes and messages, and every form a run
// of moriven reports registered found again in the dump.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dictionary/checked_chain.h"
#include "dictionary/checker.h"
#include "dictionary/coding.h"
#include "dictionary/layout.h"
#include "e2e_util.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "platform/file.h"
#include "test_strings.h"
#include "text/bounded_text.h"
#include "text/reading_code.h"
#include "text/sjis_literal.h"

namespace moriven {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

std::string Fixture(const std::string& name) {
  return std::string(MORIVEN_SOURCE_DIR) + "/tests/data/kovdump/" + name;
}

e2e::RunResult Kovdump(const std::vector<std::string>& args,
                       const e2e::RunOptions& o = {}) {
  return e2e::RunProgram(KOVDUMP_BINARY, args, o);
}

TEST(KovdumpE2E, ExitCodesAndMessages) {
  e2e::TempDir dir;
  std::ifstream in(Fixture("example_2048.dic"), std::ios::binary);
  const std::string bytes(std::istreambuf_iterator<char>(in), {});
  std::string damaged = bytes;
  damaged[2048 + 3] = '\xFF';  // used length of data block 0
  dir.WriteFile("damaged.dic", damaged);
  // A whole block beyond the count: unused space, which is no damage.
  dir.WriteFile("unused.dic", bytes + std::string(2048, '\0'));
  const std::string sound = Fixture("example_2048.dic");
  const std::string small = Fixture("example_1024.dic");

  const struct {
    std::vector<std::string> args;
    int exit_code;
    std::string out_start;  // standard output begins with it
    std::string err_has;    // descriptor 2 holds it
  } cases[] = {
      {{"--help"},
       0,
       "usage: kovdump [--check | --find READING] DICTIONARY\r\n",
       ""},
      {{sound, "-h"},
       0,
       "usage: kovdump [--check | --find READING] DICTIONARY\r\n",
       ""},
      {{sound, "--version"}, 0, VersionText("kovdump", "\r\n"), ""},
      {{"--", "--help"}, 2, "", "cannot read --help"},
      {{}, 2, "", "no dictionary named"},
      {{sound, small}, 2, "", "more than one dictionary"},
      {{"--verbose", sound}, 2, "", "unknown option --verbose"},
      {{dir.Path("missing.dic")}, 2, "", "cannot read"},
      {{dir.path()}, 2, "", "not a regular file"},
      {{"/dev/zero"}, 2, "", "not a regular file"},
      {{sound}, 0, "; block size 2048, 2 blocks", ""},
      {{small}, 0, "; block size 1024, 2 blocks", ""},
      {{"--check", sound}, 0, "sound\r\n", ""},
      {{"--check", small}, 0, "sound\r\n", ""},
      {{"--", sound}, 0, "; block size 2048", ""},
      {{dir.Path("damaged.dic")}, 1, "; block size 2048", ""},
      {{"--check", dir.Path("damaged.dic")},
       1,
       "used length at block 0 offset 0x2: used length ",
       ""},
      {{"--check", dir.Path("unused.dic")},
       0,
       "sound, with unused space at offset 0x1000: 1 blocks beyond the counted "
       "1\r\n",
       ""},
      {{dir.Path("unused.dic")}, 0, "; block size 2048", ""},
      {{"--encoding=shift_jis", sound}, 0, "; block size 2048, 2 blocks", ""},
      {{"--encoding=euc-jp", sound}, 2, "", "unknown encoding euc-jp"},
      {{"--encoding", sound}, 2, "", ""},
      {{"--input-encoding=shift_jis", sound}, 0, "; block size 2048", ""},
      {{"--input-encoding=utf-8", sound},
       2,
       "",
       "a dictionary's texts are Shift_JIS, not utf-8"},
  };
  for (const auto& c : cases) {
    const std::string label = c.args.empty() ? "(none)" : c.args.back();
    const e2e::RunResult r = Kovdump(c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << label;
    EXPECT_THAT(r.out, StartsWith(c.out_start)) << label;
    EXPECT_THAT(r.err, HasSubstr(c.err_has)) << label;
    if (c.exit_code == 2) {
      EXPECT_EQ(r.out, "") << label;
    }
  }
  // Past 128 MiB and past 4 GiB (sparse copies), the dump and the check
  // give one verdict, its offset in all its bits.
  const struct {
    const char* name;
    std::uintmax_t size;
    int exit_code;
    std::string verdict;
  } large[] = {
      {"past128mib.dic", (std::uintmax_t{128} << 20) + 4 * 2048, 0,
       "sound, with unused space at offset 0x1000: 65538 blocks beyond the "
       "counted 1"},
      {"past4gib.dic", (std::uintmax_t{1} << 32) + 1, 1,
       "file size at offset 0x100000001: file size 4294967297 is not a whole "
       "number of 2048-byte blocks"},
  };
  for (const auto& c : large) {
    std::ifstream golden(sound, std::ios::binary);
    dir.WriteFile(c.name,
                  std::string(std::istreambuf_iterator<char>(golden), {}));
    std::filesystem::resize_file(dir.Path(c.name), c.size);
    const e2e::RunResult check = Kovdump({"--check", dir.Path(c.name)});
    const e2e::RunResult dump = Kovdump({dir.Path(c.name)});
    EXPECT_EQ(check.exit_code, c.exit_code) << c.name;
    EXPECT_EQ(dump.exit_code, c.exit_code) << c.name;
    EXPECT_EQ(check.out, c.verdict + "\r\n") << c.name;
    EXPECT_EQ(e2e::Lines(dump.out).back(), "; check: " + c.verdict) << c.name;
  }

  const e2e::RunResult help = Kovdump({"--help"});
  EXPECT_THAT(help.out, HasSubstr("Exit codes: 0 sound, 1 damaged, 2 usage"));
  const e2e::RunResult dump = Kovdump({dir.Path("damaged.dic")});
  EXPECT_THAT(dump.out,
              HasSubstr("; damaged: block 0 offset 0x2: used length"));
}

TEST(KovdumpE2E, AFileThatIsNoDictionaryIsSaidToBeNoneInEveryMode) {
  // The signature first, whatever the size: the same line and exit code
  // from the dump, the check and a look-up.
  e2e::TempDir dir;
  std::ifstream in(Fixture("example_2048.dic"), std::ios::binary);
  std::string unsigned_dictionary(std::istreambuf_iterator<char>(in), {});
  unsigned_dictionary[0] = 'X';
  static const struct {
    const char* name;
    std::string bytes;
  } files[] = {
      {"empty", ""},
      {"a word file",
       "\x82\xA2\x82\xAD\t\"\x8Ds\x82\xAD\":\x82\xA2\x82\xAD\r\n"},
      {"five blocks of text", std::string(5 * 2048, 'x')},
      {"a dictionary without its signature", unsigned_dictionary},
  };
  for (const auto& f : files) {
    dir.WriteFile("f.dic", f.bytes);
    const std::string path = dir.Path("f.dic");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{path},
          std::vector<std::string>{"--check", path},
          std::vector<std::string>{"--find", "\x82\xA2\x82\xAD", path}}) {
      const e2e::RunResult r = Kovdump(args);
      EXPECT_EQ(r.exit_code, 2) << f.name << " " << args[0];
      EXPECT_EQ(r.out, "") << f.name << " " << args[0];
      EXPECT_EQ(r.err, "kovdump: " + path +
                           ": not a KOV dictionary: it does not begin with "
                           "\"KOV\" and five blanks\r\n")
          << f.name << " " << args[0];
    }
  }
}

TEST(KovdumpE2E, FilesAndPipesFollowTheLocale) {
  const std::string dic = Fixture("example_2048.dic");
  const std::string sjis = Kovdump({dic}).out;  // the C locale's bytes
  ASSERT_NE(sjis.find("\r\n"), std::string::npos);
  std::string utf8 = e2e::ToUtf8(sjis);
  for (std::size_t at = 0; (at = utf8.find("\r\n", at)) != std::string::npos;) {
    utf8.erase(at, 1);
  }
  static const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> env;
    std::vector<std::string> args;
    bool utf8;
  } cases[] = {
      {"C", {{"LC_ALL", "C"}}, {}, false},
      {"POSIX", {{"LANG", "POSIX"}}, {}, false},
      {"UTF-8", {{"LANG", "C.UTF-8"}}, {}, true},
      {"UTF-8 by LC_CTYPE", {{"LC_CTYPE", "C.UTF-8"}}, {}, true},
      {"UTF-8, --encoding=shift_jis",
       {{"LC_ALL", "C.UTF-8"}},
       {"--encoding=shift_jis"},
       false},
      {"C, --encoding=utf-8", {{"LC_ALL", "C"}}, {"--encoding=utf-8"}, true},
  };
  for (const auto& c : cases) {
    e2e::RunOptions o;
    o.env = c.env;
    std::vector<std::string> args = c.args;
    args.push_back(dic);
    const e2e::RunResult r = Kovdump(args, o);
    EXPECT_EQ(r.exit_code, 0) << c.name;
    EXPECT_EQ(r.out, c.utf8 ? utf8 : sjis) << c.name;
  }
}

TEST(KovdumpE2E, FindTakesAUtf8ReadingWhateverTheLocale) {
  const std::string dic = Fixture("example_2048.dic");
  const std::string utf8 = "もっていく";
  const std::string sjis = e2e::Iconv(utf8, "CP932", "UTF-8");
  static const struct {
    const char* locale;
    std::string reading;
    int exit_code;
  } cases[] = {
      {"C", utf8, 0},  // valid UTF-8 that reads as a reading
      {"C", sjis, 0},  // otherwise the locale's: Shift_JIS
      {"C.UTF-8", utf8, 0},
      {"C.UTF-8", sjis, 2},  // no UTF-8, no reading in a UTF-8 locale
      {"C", "abc", 2},       // valid UTF-8 without a reading character
  };
  for (const auto& c : cases) {
    e2e::RunOptions o;
    o.env = {{"LC_ALL", c.locale}};
    const e2e::RunResult r = Kovdump({"--find", c.reading, dic}, o);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.locale << " " << c.reading;
    if (c.exit_code == 0) {
      EXPECT_THAT(r.out, HasSubstr("; group at offset 0x")) << c.locale;
    }
  }
}

TEST(KovdumpE2E, Utf8EncodingIsTheDumpConvertedWithLf) {
  const std::string sound = Fixture("example_2048.dic");
  const e2e::RunResult plain = Kovdump({sound});
  const e2e::RunResult utf8 = Kovdump({"--encoding=utf-8", sound});
  std::string expected = e2e::ToUtf8(plain.out);
  for (std::size_t at; (at = expected.find("\r\n")) != std::string::npos;) {
    expected.erase(at, 1);
  }
  EXPECT_EQ(utf8.exit_code, 0);
  EXPECT_EQ(utf8.out, expected);
}

// /dev/full, or a descriptor closed at start: every mode that writes
// standard output fails.
TEST(KovdumpE2E, UnwritableStandardOutput) {
  const std::vector<std::string> modes[] = {
      {Fixture("example_2048.dic")},
      {"--check", Fixture("example_2048.dic")},
      {"--find", "もっていく", Fixture("example_2048.dic")},
  };
  for (const bool closed : {false, true}) {
    for (const auto& args : modes) {
      SCOPED_TRACE(::testing::PrintToString(args) +
                   (closed ? " closed" : " /dev/full"));
      e2e::RunOptions o;
      o.env = {{"LC_ALL", "C.UTF-8"}};
      o.close_stdout = closed;
      if (!closed) o.stdout_file = "/dev/full";
      const e2e::RunResult r = Kovdump(args, o);
      EXPECT_EQ(r.exit_code, 2);
      EXPECT_EQ(r.err, "kovdump: cannot write standard output\r\n");
    }
  }
}

// The part of a line before its last '":' (reading, TAB, quoted forms)
// and the form's name: the report writes it in parentheses, the dump
// after the codes.
std::string FormKey(const std::string& line, bool report) {
  const std::size_t colon = line.rfind("\":");
  if (colon == std::string::npos) return "?" + line;
  std::string name;
  if (report) {
    const std::size_t open = line.rfind('(');
    name = line.substr(open + 1, line.rfind(')') - open - 1);
  } else {
    name = line.substr(line.rfind(' ') + 1);
  }
  return line.substr(0, colon + 1) + " " + name;
}

TEST(KovdumpE2E, EveryRegisteredFormIsFoundAgain) {
  e2e::TempDir dir;
  std::ifstream in(std::string(MORIVEN_SOURCE_DIR) + "/examples/words.txt",
                   std::ios::binary);
  dir.WriteFile("words.txt",
                std::string(std::istreambuf_iterator<char>(in), {}));
  e2e::RunOptions o;
  o.tmp = dir.path() + "/";
  o.cwd = dir.path();
  const e2e::RunResult run = e2e::RunMoriven({"words.txt"}, o);
  ASSERT_EQ(run.exit_code, 0) << run.err;

  const std::string registered(" を登録しました"_sj);
  std::vector<std::string> reported;
  for (const std::string& line : e2e::Lines(run.out)) {
    if (line.size() > registered.size() &&
        line.compare(line.size() - registered.size(), registered.size(),
                     registered) == 0) {
      reported.push_back(
          FormKey(line.substr(0, line.size() - registered.size()), true));
    }
  }
  ASSERT_FALSE(reported.empty());

  const e2e::RunResult dump = Kovdump({dir.Path("KOV$$$.DIC")});
  ASSERT_EQ(dump.exit_code, 0) << dump.out;
  std::vector<std::string> dumped;
  for (const std::string& line : e2e::Lines(dump.out)) {
    if (!line.empty() && line[0] != ';') dumped.push_back(FormKey(line, false));
  }
  std::sort(reported.begin(), reported.end());
  std::sort(dumped.begin(), dumped.end());
  EXPECT_EQ(dumped, reported);
  EXPECT_EQ(e2e::Lines(dump.out).back(), "; check: sound");
}

// The reading of a dump's item line, in kana as a word file writes it.
std::string ReadingOfLine(const std::string& line) {
  std::string reading = line.substr(0, line.find('\t'));
  if (const std::size_t slash = reading.find('/'); slash != std::string::npos) {
    reading.erase(slash, 1);
  }
  return reading;
}

TEST(KovdumpE2E, FindShowsTheGroupOfAReadingAsTheDumpDoes) {
  e2e::TempDir dir;
  std::ifstream in(
      std::string(MORIVEN_SOURCE_DIR) + "/tests/data/words/seed3-sorted.txt",
      std::ios::binary);
  dir.WriteFile("words.txt",
                std::string(std::istreambuf_iterator<char>(in), {}));
  e2e::RunOptions o;
  o.cwd = dir.path();
  ASSERT_EQ(e2e::RunMoriven({"words.txt", "-o", "d.dic"}, o).exit_code, 0);
  const std::string dic = dir.Path("d.dic");
  const e2e::RunResult dump = Kovdump({dic});
  ASSERT_EQ(dump.exit_code, 0);

  // Per reading, in chain order: the line of its block, then its items.
  struct Group {
    std::string reading;
    std::string block_line;
    std::vector<std::string> items;
  };
  std::vector<Group> groups;
  std::string block_line;
  for (const std::string& line : e2e::Lines(dump.out)) {
    if (line.starts_with("; data block ")) block_line = line;
    if (line.empty() || line[0] == ';') continue;
    const std::string reading = ReadingOfLine(line);
    if (groups.empty() || groups.back().reading != reading ||
        groups.back().block_line != block_line) {
      groups.push_back({reading, block_line, {}});
    }
    groups.back().items.push_back(line);
  }
  ASSERT_GT(groups.size(), 100u);
  ASSERT_NE(groups.front().block_line, groups.back().block_line);

  e2e::RunOptions utf8;
  utf8.env = {{"LC_ALL", "C.UTF-8"}};
  for (std::size_t i = 0; i < groups.size(); i += groups.size() / 20) {
    const Group& group = groups[i];
    const e2e::RunResult found = Kovdump(
        {"--find", e2e::ToUtf8(group.reading), "--encoding=shift_jis", dic},
        utf8);
    EXPECT_EQ(found.exit_code, 0) << i;
    const std::vector<std::string> lines = e2e::Lines(found.out);
    ASSERT_EQ(lines.size(), group.items.size() + 2) << i;
    EXPECT_EQ(lines[0], group.block_line) << i;
    EXPECT_THAT(lines[1], StartsWith("; group at offset 0x")) << i;
    EXPECT_TRUE(
        std::equal(group.items.begin(), group.items.end(), lines.begin() + 2))
        << i;
  }
  // A reading between two groups, and one past the last.
  const std::string past = e2e::ToUtf8(groups.back().reading) + "ん";
  const std::string between = e2e::ToUtf8(groups[0].reading) + "ぁ";
  for (const std::string& reading : {past, between}) {
    const e2e::RunResult absent = Kovdump({"--find", reading, dic}, utf8);
    EXPECT_EQ(absent.exit_code, 1) << reading;
    EXPECT_EQ(absent.out, "") << reading;
  }

  // Damage in the chain's last block: met only by a look-up that gets
  // there. A file that is no dictionary is damage at once.
  std::string bytes = *dir.ReadFile("d.dic");
  std::size_t last = 0;
  EXPECT_EQ(sscanf(groups.back().block_line.c_str(), "; data block %zu", &last),
            1);
  std::string looped = bytes;
  looped[(last + 1) * 2048] = '\0';  // the last block links to block 0
  looped[(last + 1) * 2048 + 1] = '\0';
  dir.WriteFile("loop.dic", looped);
  std::string split = e2e::ToUtf8(groups.front().reading);
  split.insert(3, "/");  // after the first kana
  std::string longest;
  while (longest.size() < 3 * ReadingCode::kCapacity) longest += "あ";
  bytes[(last + 1) * 2048 + 3] = '\x7F';
  dir.WriteFile("late.dic", bytes);
  dir.WriteFile("foreign.dic", std::string(4096, 'x'));
  const struct {
    std::string reading;
    std::string file;
    int exit_code;
    std::string err_has;
  } cases[] = {
      {e2e::ToUtf8(groups.front().reading), dir.Path("late.dic"), 0, ""},
      {e2e::ToUtf8(groups.back().reading), dir.Path("late.dic"), 2,
       "used length"},
      {e2e::ToUtf8(groups.front().reading), dir.Path("foreign.dic"), 2,
       "not a KOV dictionary"},
      {e2e::ToUtf8(groups.front().reading), dir.Path("missing.dic"), 2,
       "cannot read"},
      {past, dir.Path("loop.dic"), 2, "the chain reaches this block again"},
      // A "/" that splits a reading counts for nothing.
      {split, dic, 0, ""},
      // As many codes as a reading holds, and one more.
      {longest, dic, 1, ""},
      {longest + "あ", dic, 2, "no reading"},
      {"abc", dic, 2, "no reading: abc"},
      {std::string(groups.front().reading), dic, 2, "no reading"},
  };
  for (const auto& c : cases) {
    const e2e::RunResult r = Kovdump({"--find", c.reading, c.file}, utf8);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.file << " " << c.reading;
    EXPECT_THAT(r.err, HasSubstr(c.err_has)) << c.file;
  }
}

// A dictionary of the forms of sorted entries, whose chain runs through
// its blocks in their order, with an index of four entries: the last
// readings of blocks 0 to 2, and a code past every reading for block 3.
// A search starts at the block the index names for its reading.
std::string IndexedDictionary(const e2e::TempDir& dir,
                              std::vector<ChainBlock>* chain) {
  const std::string_view kKana[] = {"か"_sj, "き"_sj, "く"_sj, "け"_sj,
                                    "こ"_sj, "さ"_sj, "し"_sj, "す"_sj};
  std::string words;
  for (const std::string_view first : kKana) {
    for (const std::string_view second : kKana) {
      for (const std::string_view third : kKana) {
        const std::string stem =
            std::string(first) + std::string(second) + std::string(third);
        words += stem + std::string("いく\t\""_sj) + stem +
                 std::string("行く\":いく\r\n"_sj);
      }
    }
  }
  dir.WriteFile("sorted.txt", words);
  e2e::RunOptions o;
  o.cwd = dir.path();
  EXPECT_EQ(
      e2e::RunMoriven({"-q", "sorted.txt", "-o", "plain.dic"}, o).exit_code, 0);
  std::string bytes = *dir.ReadFile("plain.dic");
  {
    ChainLayout layout;
    std::string held = bytes;
    EXPECT_TRUE(
        CheckDictionaryFile(platform::MemoryFile(&held), &layout).sound());
    *chain = layout.chain;
  }
  std::vector<std::uint8_t> entries;
  for (std::size_t block = 0; block < 3; ++block) {
    const ReadingCode& last = (*chain)[block].last_reading;
    EXPECT_LE(last.size(), 15u);  // a tail of up to 15 codes, no prefix
    entries.push_back(static_cast<std::uint8_t>(last.size()));
    entries.insert(entries.end(), last.data(), last.data() + last.size());
    entries.push_back(0);
  }
  entries.insert(entries.end(), {1, 0xFF, 0});
  auto* header = reinterpret_cast<std::uint8_t*>(bytes.data());
  EncodeFixed16(header + kOffsetIndexEntryCount, 4);
  std::copy(entries.begin(), entries.end(), header + kIndexOffset);
  return bytes;
}

// --find under the C locale takes its argument as Shift_JIS, and reads
// only the blocks from the one the index names to the reading's: damage
// there ends it, damage elsewhere goes unseen.
TEST(KovdumpE2E, FindFollowsTheIndexUnderTheCLocale) {
  e2e::TempDir dir;
  std::vector<ChainBlock> chain;
  const std::string bytes = IndexedDictionary(dir, &chain);
  ASSERT_GT(chain.size(), 10u);
  for (std::size_t i = 0; i < 10; ++i) ASSERT_EQ(chain[i].number, i);
  dir.WriteFile("indexed.dic", bytes);
  ASSERT_EQ(Kovdump({"--check", dir.Path("indexed.dic")}).exit_code, 0);
  // The last reading of block 6: the search starts at block 3.
  const std::string reading(ReadingToText(chain[6].last_reading).view());
  // A used length past the block's capacity.
  const auto damaged_at = [&](std::size_t block) {
    std::string file = bytes;
    file[(block + 1) * 2048 + 3] = '\x7F';
    const std::string name = "damaged" + std::to_string(block) + ".dic";
    dir.WriteFile(name, file);
    return dir.Path(name);
  };
  const struct {
    const char* label;
    std::string file;
    int exit_code;
  } cases[] = {
      {"sound", dir.Path("indexed.dic"), 0},
      {"damage on the way", damaged_at(4), 2},
      {"damage at the reading's block", damaged_at(6), 2},
      {"damage before the index's block", damaged_at(0), 0},
      {"damage before the index's block", damaged_at(2), 0},
      {"damage after the reading's block", damaged_at(7), 0},
  };
  e2e::RunOptions c_locale;
  c_locale.env = {{"LC_ALL", "C"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const e2e::RunResult r = Kovdump({"--find", reading, c.file}, c_locale);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    if (c.exit_code == 0) {
      EXPECT_THAT(r.out, StartsWith("; data block 6: link 7, used "));
    } else {
      EXPECT_THAT(r.err, HasSubstr("used length"));
    }
  }
}

TEST(KovdumpE2E, OnATerminalTheDumpIsInTheTerminalsCharset) {
  const std::string dic = Fixture("example_2048.dic");
  const e2e::RunResult piped = Kovdump({dic});
  ASSERT_EQ(piped.exit_code, 0);
  ASSERT_THAT(piped.out, HasSubstr(std::string("持って行か"_sj)));

  e2e::RunOptions o;
  o.terminal = true;
  o.stdout_on_terminal = true;
  o.env = {{"LANG", "C.UTF-8"}};
  const e2e::RunResult shown = Kovdump({dic}, o);
  EXPECT_EQ(shown.exit_code, 0);
  EXPECT_THAT(shown.terminal, HasSubstr("持って行か"));
  EXPECT_THAT(shown.terminal,
              ::testing::Not(HasSubstr(std::string("持って行か"_sj))));
}

// A stored text's control bytes: one that stands alone is written as
// \xNN wherever the dump goes; DEL after a lead byte goes to a file or a
// pipe as it is, and a terminal is shown it as \x7F. A terminal gets no
// control byte to obey, converted or not.
TEST(KovdumpE2E, ControlBytesOfAStoredTextReachATerminalOnlyAsEscapes) {
  std::ifstream in(Fixture("example_2048.dic"), std::ios::binary);
  std::string bytes(std::istreambuf_iterator<char>(in), {});
  // The word texts "気" of the first three groups, as single-byte ESC and
  // BEL units and as a lead byte before DEL.
  std::size_t at = 2048;
  for (const std::string unit : {"\x80\x1B", "\x80\x07", "\x81\x7F"}) {
    at = bytes.find("気"_sj, at);
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at, unit.size(), unit);
  }
  e2e::TempDir dir;
  dir.WriteFile("c.dic", bytes);

  const e2e::RunResult piped = Kovdump({dir.Path("c.dic")});
  EXPECT_EQ(piped.exit_code, 0);
  EXPECT_THAT(piped.out, HasSubstr("\t\"\\x1B\"/"));
  EXPECT_THAT(piped.out, HasSubstr("\t\"\\x07\"/"));
  EXPECT_THAT(piped.out, HasSubstr("\t\"\x81\x7F\"/"));

  e2e::RunOptions o;
  o.terminal = true;
  o.stdout_on_terminal = true;
  o.env = {{"LANG", "C.UTF-8"}};
  // Converted to UTF-8, and the dictionary's own bytes.
  for (const char* asked : {"--encoding=utf-8", "--encoding=shift_jis"}) {
    const e2e::RunResult shown = Kovdump({asked, dir.Path("c.dic")}, o);
    EXPECT_EQ(shown.exit_code, 0) << asked;
    EXPECT_THAT(shown.terminal, HasSubstr("\"\\x1B\"/")) << asked;
    EXPECT_THAT(shown.terminal, HasSubstr("\"\\x07\"/")) << asked;
    // (its backslash is taken into the lead byte's character)
    EXPECT_THAT(shown.terminal, HasSubstr("x7F\"/")) << asked;
    for (const char control : {'\x1B', '\x07', '\x7F'}) {
      EXPECT_EQ(shown.terminal.find(control), std::string::npos)
          << asked << " " << static_cast<int>(control);
    }
  }
}

}  // namespace
}  // namespace moriven
