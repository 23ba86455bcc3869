#include "app/word_source.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/encoding_guess.h"
#include "e2e_util.h"
#include "test_strings.h"
#include "text/sjis_literal.h"
#include "wordfile/line_reader.h"

namespace moriven {
namespace {

struct Line {
  std::string text;
  bool unconverted;
  bool operator==(const Line&) const = default;
};

struct Read {
  bool utf8;
  SourceKind kind;
  std::vector<Line> lines;
  std::vector<std::string> marks;  // each unconverted line's first character
};

Read ReadLines(WordFileSource* source) {
  Read r{source->utf8(), source->kind(), {}, {}};
  LineReader reader(source);
  Text255 line;
  while (!reader.AtEnd()) {
    reader.ReadLine(&line);
    r.lines.push_back(
        {std::string(line.view()), reader.LineUnconverted().has_value()});
    if (const auto& unconverted = reader.LineUnconverted()) {
      r.marks.push_back(std::string(unconverted->name.view()) +
                        (unconverted->not_utf8 ? " not UTF-8" : ""));
    }
  }
  return r;
}

// The bytes through a regular file and through a pipe.
std::vector<Read> ReadBothWays(const std::string& bytes) {
  std::vector<Read> reads;
  char name[] = "/tmp/moriven-words-XXXXXX";
  int fd = ::mkstemp(name);
  EXPECT_EQ(::write(fd, bytes.data(), bytes.size()),
            static_cast<ssize_t>(bytes.size()));
  ::close(fd);
  {
    platform::Result<platform::File> file =
        platform::File::OpenForReading(name);
    WordFileSource source(&file.value());
    reads.push_back(ReadLines(&source));
  }
  ::unlink(name);

  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  std::thread writer([&] {
    [[maybe_unused]] ssize_t n = ::write(fds[1], bytes.data(), bytes.size());
    ::close(fds[1]);
  });
  platform::File pipe(fds[0]);
  WordFileSource source(&pipe);
  reads.push_back(ReadLines(&source));
  writer.join();
  return reads;
}

TEST(WordFileSource, Utf8FilesReadAsTheirShiftJisTwin) {
  const std::string sjis =
      Sjis("もっていく\t\"持って行く\":いく\r\nくる\t\"来る\":くる"_sj);
  const std::vector<Line> twin = {
      {Sjis("もっていく\t\"持って行く\":いく"_sj), false},
      {Sjis("くる\t\"来る\":くる"_sj), false}};
  static const struct {
    std::string bytes;
    bool utf8;
  } cases[] = {
      {"もっていく\t\"持って行く\":いく\nくる\t\"来る\":くる", true},
      {"\xEF\xBB\xBFもっていく\t\"持って行く\":いく\r\nくる\t\"来る\":くる",
       true},
      // Only what comes before a Ctrl-Z decides.
      {"もっていく\t\"持って行く\":いく\nくる\t\"来る\":くる\x1A\xFF\xFE",
       true},
      {sjis, false},
  };
  for (const auto& c : cases) {
    for (const Read& r : ReadBothWays(c.bytes)) {
      EXPECT_EQ(r.utf8, c.utf8) << c.bytes;
      EXPECT_EQ(r.lines, twin) << c.bytes;
    }
  }
}

TEST(WordFileSource, LineWithACharacterOutsideShiftJisIsMarked) {
  // Hangul, and with a byte-order mark a byte that is no UTF-8 at all.
  const std::string bytes =
      "\xEF\xBB\xBFいく\t\"行く\":いく\n한\t\"x\":いく\r\nする\t\"\xFF\":する\nくる";
  const std::vector<Line> expected = {{Sjis("いく\t\"行く\":いく"_sj), false},
                                      {Sjis("〓\t\"x\":いく"_sj), true},
                                      {Sjis("する\t\"〓\":する"_sj), true},
                                      {Sjis("くる"_sj), false}};
  for (const Read& r : ReadBothWays(bytes)) {
    EXPECT_TRUE(r.utf8);
    EXPECT_EQ(r.lines, expected);
    EXPECT_EQ(r.marks, (std::vector<std::string>{"U+D55C", "0xFF not UTF-8"}));
  }
}

TEST(WordFileSource, OneBadByteLeavesAUtf8FileUtf8) {
  // 80 lines of UTF-8 and, in a comment, one Shift_JIS character: 480
  // valid sequences against 3 invalid ones (0x83 of コ, 0xFF and 0xFE).
  std::string bytes;
  for (int i = 0; i < 40; ++i) bytes += "いく\t\"行く\":いく\n";
  bytes += ";" + Sjis("コメント"_sj).substr(0, 2) + "\n";
  for (int i = 0; i < 40; ++i) bytes += "くる\t\"来る\":くる\n";
  bytes += "\xFF\xFEする\t\"x\":する\n";
  for (const Read& r : ReadBothWays(bytes)) {
    EXPECT_TRUE(r.utf8);
    ASSERT_EQ(r.lines.size(), 82u);
    EXPECT_EQ(r.lines[40], (Line{";" + Sjis("〓"_sj) + "R", true}));
    EXPECT_EQ(r.lines[41], (Line{Sjis("くる\t\"来る\":くる"_sj), false}));
    EXPECT_EQ(r.lines[81], (Line{Sjis("〓〓する\t\"x\":する"_sj), true}));
    EXPECT_EQ(r.marks,
              (std::vector<std::string>{"0x83 not UTF-8", "0xFF not UTF-8"}));
  }
}

TEST(WordFileSource, ShiftJisStaysShiftJis) {
  // The word files of the tests and examples, and random Shift_JIS text of
  // every length up to a few characters and beyond.
  std::vector<std::string> files;
  for (const char* dir : {"/tests/data", "/tests/faults/data", "/examples"}) {
    const std::string path = std::string(MORIVEN_SOURCE_DIR) + dir;
    if (!std::filesystem::is_directory(path)) continue;
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(path)) {
      if (entry.path().extension() != ".txt" ||
          entry.path().filename() == "CMakeLists.txt") {
        continue;
      }
      std::ifstream in(entry.path(), std::ios::binary);
      files.emplace_back(std::istreambuf_iterator<char>(in),
                         std::istreambuf_iterator<char>{});
    }
  }
  std::mt19937 random(3);
  std::uniform_int_distribution<int> lead(0x81, 0xFC), trail(0x40, 0xFC),
      kind(0, 3), length(1, 400);
  for (int round = 0; round < 300; ++round) {
    std::string text;
    const int count = round < 100 ? round % 8 + 1 : length(random);
    while (static_cast<int>(text.size()) < count) {
      const int k = kind(random);
      if (k == 0) {
        text.push_back(static_cast<char>('a' + random() % 26));
        continue;
      }
      int first = lead(random);
      if (first > 0x9F && first < 0xE0) first += 0x40;  // a lead byte
      if (first > 0xFC) first = 0x88;  // as often as the others
      int second = trail(random);
      if (second == 0x7F) ++second;
      text.push_back(static_cast<char>(first));
      text.push_back(static_cast<char>(second));
    }
    files.push_back(text);
  }
  ASSERT_GE(files.size(), 306u);
  for (const std::string& bytes : files) {
    for (const Read& r : ReadBothWays(bytes)) {
      EXPECT_EQ(r.kind, SourceKind::kShiftJis) << bytes;  // nor EUC-JP
    }
  }
}

TEST(WordFileSource, DecomposedKanaAreComposed) {
  // が and パ as macOS writes them: か U+3099, ハ U+309A.
  const std::string nfd = "\xE3\x81\x8B\xE3\x82\x99\xE3\x83\x8F\xE3\x82\x9A";
  const std::string utf16le("\xFF\xFE\x4B\x30\x99\x30\xCF\x30\x9A\x30", 10);
  for (const std::string& bytes : {nfd + "\n", utf16le}) {
    for (const Read& r : ReadBothWays(bytes)) {
      EXPECT_EQ(r.lines, (std::vector<Line>{{Sjis("がパ"_sj), false}}));
    }
  }
}

TEST(WordFileSource, TypedKanaInAReadingAreTheirStandIns) {
  // ゔ ゕ ゖ, and う with a combining voiced mark, in readings; in a word
  // ゔ stays a character Shift_JIS lacks.
  const std::string utf8 =
      "ゔいく\t\"行く\":いく\nう\xE3\x82\x99ゕゖ\t\"x\":いく\r\n"
      "いく\t\"ゔ\":いく\nゔ";
  const std::string utf16le =
      "\xFF\xFE" + e2e::Iconv(utf8.substr(0, utf8.find('\r')) + "\n" +
                                  utf8.substr(utf8.find('\r') + 2),
                              "UTF-16LE", "UTF-8");
  const std::vector<Line> expected = {{Sjis("ヴいく\t\"行く\":いく"_sj), false},
                                      {Sjis("ヴヵヶ\t\"x\":いく"_sj), false},
                                      {Sjis("いく\t\"〓\":いく"_sj), true},
                                      {Sjis("ヴ"_sj), false}};
  for (const std::string& bytes : {utf8, utf16le}) {
    for (const Read& r : ReadBothWays(bytes)) {
      EXPECT_EQ(r.lines, expected);
      EXPECT_EQ(r.marks, (std::vector<std::string>{"U+3094"}));
    }
  }
  // A line that begins in one piece of the file and has its TAB and its
  // ゔ in the next.
  std::string long_line = ";ゔ" + std::string(64 * 1024, 'x') + "\n";
  long_line += std::string(40, ' ') + "\tゔ\n";
  for (const Read& r : ReadBothWays(long_line)) {
    ASSERT_EQ(r.lines.size(), 2u);
    EXPECT_TRUE(r.lines[1].unconverted) << r.lines[1].text;
  }
}

TEST(WordFileSource, LongLinesAreCutAfterConversion) {
  // 200 hiragana are 600 UTF-8 bytes and 400 Shift_JIS bytes; the line
  // keeps the first 255 Shift_JIS bytes, as its twin would, and a mark in
  // the cut part still marks it.
  std::string utf8;
  std::string sjis;
  for (int i = 0; i < 200; ++i) {
    utf8 += "あ";
    sjis += Sjis("あ"_sj);
  }
  for (const Read& r : ReadBothWays(utf8 + "\n" + utf8 + "한\nx")) {
    ASSERT_EQ(r.lines.size(), 3u);
    EXPECT_EQ(r.lines[0], (Line{sjis.substr(0, 255), false}));
    EXPECT_EQ(r.lines[1], (Line{sjis.substr(0, 255), true}));
    EXPECT_EQ(r.lines[2], (Line{"x", false}));
  }
}

TEST(WordFileSource, TheEncodingUnderWhichMostLinesParseIsGuessed) {
  const std::string line = "もっていく\t\"持って行く\":いく\n";
  const std::string sjis_line = e2e::Iconv(line, "CP932", "UTF-8");
  const std::string euc_line = e2e::Iconv(line, "EUC-JP", "UTF-8");
  const auto times = [](const std::string& piece, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += piece;
    return text;
  };
  static const struct {
    const char* name;
    std::string bytes;
    SourceKind kind;
  } cases[] = {
      // 48 valid characters and a Latin-1 byte in a comment: too few for
      // the share of valid sequences, but only UTF-8 reads the lines.
      {"UTF-8, a stray byte in a comment",
       times(line, 2) + ";caf\xE9\n" + times(line, 2), SourceKind::kUtf8},
      {"EUC-JP", "; IPA\n" + times(euc_line, 40), SourceKind::kEucJp},
      {"EUC-JP, a line of Shift_JIS", times(euc_line, 3) + sjis_line,
       SourceKind::kEucJp},
      {"Shift_JIS, lines of UTF-8 after", times(sjis_line, 3) + times(line, 2),
       SourceKind::kShiftJis},
      {"UTF-8 that overtakes", times(sjis_line, 2) + times(line, 3),
       SourceKind::kUtf8},
      // Ties keep what the file read as before: UTF-8 when its sequences
      // say so, otherwise Shift_JIS, then EUC-JP.
      {"only comments, UTF-8", ";もっていく\n", SourceKind::kUtf8},
      {"one line each", sjis_line + line + euc_line, SourceKind::kShiftJis},
      {"UTF-8 and EUC-JP", euc_line + line, SourceKind::kUtf8},
      {"Shift_JIS and EUC-JP", sjis_line + euc_line, SourceKind::kShiftJis},
      {"after a Ctrl-Z nothing counts", sjis_line + "\x1A" + times(euc_line, 3),
       SourceKind::kShiftJis},
  };
  for (const auto& c : cases) {
    for (const Read& r : ReadBothWays(c.bytes)) {
      EXPECT_EQ(r.kind, c.kind) << c.name;
      for (const Line& read : r.lines) {
        EXPECT_FALSE(read.text.find(Sjis("持って"_sj)) != std::string::npos &&
                     read.unconverted)
            << c.name;
      }
    }
  }
}

// A regular file up to the bound is kept from the guess: its lines come
// whole though the file is emptied once the source is made, and they are
// those of a source that reads the file again.
TEST(WordFileSource, AGuessedFileIsReadOnce) {
  const std::string line = "もっていく\t\"持って行く\":いく\n";
  const std::string sjis_line = e2e::Iconv(line, "CP932", "UTF-8");
  const std::string euc_line = e2e::Iconv(line, "EUC-JP", "UTF-8");
  std::string pieces;  // more than two of the pieces kept
  while (pieces.size() < 2500 * 1024) pieces += line;
  static const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"UTF-8, a stray byte in a comment", line + ";caf\xE9\n" + line},
      {"a tie kept by the share of valid sequences", ";もっていく\n"},
      {"a tie that stays Shift_JIS", sjis_line + line + euc_line},
      {"EUC-JP", euc_line + euc_line},
      {"after a Ctrl-Z", sjis_line + "\x1A" + line},
      {"UTF-8 in several pieces, a bad byte at the end",
       pieces + "\xE3\x81\t\"x\":いく\n" + line},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    char name[] = "/tmp/moriven-words-XXXXXX";
    const int fd = ::mkstemp(name);
    ASSERT_EQ(::write(fd, c.bytes.data(), c.bytes.size()),
              static_cast<ssize_t>(c.bytes.size()));
    std::vector<Read> reads;
    {
      platform::Result<platform::File> file =
          platform::File::OpenForReading(name);
      WordFileSource source(&file.value(), InputEncoding::kAuto, 0);
      reads.push_back(ReadLines(&source));
    }
    {
      platform::Result<platform::File> file =
          platform::File::OpenForReading(name);
      WordFileSource source(&file.value(), InputEncoding::kAuto, 4 << 20);
      ASSERT_EQ(::ftruncate(fd, 0), 0);
      reads.push_back(ReadLines(&source));
    }
    ::close(fd);
    ::unlink(name);
    EXPECT_EQ(reads[0].kind, reads[1].kind) << c.name;
    EXPECT_EQ(reads[0].utf8, reads[1].utf8) << c.name;
    EXPECT_EQ(reads[0].lines, reads[1].lines) << c.name;
    EXPECT_EQ(reads[0].marks, reads[1].marks) << c.name;
    EXPECT_EQ(reads[1].lines.empty(), c.bytes.empty()) << c.name;
  }
}

TEST(EncodingGuess, AFileInOneEncodingParsesAboutOneLine) {
  // Untried, lines only the leading encoding could read count for it; a
  // line that another encoding could read too is tried in both.
  const std::string line = "もっていく\t\"持って行く\":いく\n";
  const std::string sjis_line = e2e::Iconv(line, "CP932", "UTF-8");
  const std::string empty_reading = "\t\"x\":\n";  // every encoding reads it
  static const struct {
    std::string piece;
    EncodingGuess::Candidate candidate;
  } cases[] = {{line, EncodingGuess::kUtf8},
               {sjis_line, EncodingGuess::kShiftJis},
               {e2e::Iconv(line, "EUC-JP", "UTF-8"), EncodingGuess::kEucJp}};
  for (const auto& c : cases) {
    EncodingGuess guess;
    for (int i = 0; i < 1000; ++i) guess.Feed(c.piece);
    guess.Feed(empty_reading);
    guess.Finish(true);
    EXPECT_EQ(guess.count(c.candidate), 1001u) << c.piece;
    EXPECT_EQ(guess.tried(c.candidate), 2u) << c.piece;
    for (std::size_t other = 0; other < EncodingGuess::kCandidates; ++other) {
      if (other == c.candidate) continue;
      const auto candidate = static_cast<EncodingGuess::Candidate>(other);
      EXPECT_EQ(guess.count(candidate), 1u) << c.piece;
      EXPECT_EQ(guess.tried(candidate), 1u) << c.piece;
    }
  }
}

TEST(EncodingGuess, ALineIsReadAsTheRunReadsIt) {
  // Converted as the run converts it (a replacement anywhere refuses it,
  // ゔ in a reading is ヴ) and parsed from its first 255 bytes.
  static const struct {
    const char* name;
    std::string line;
    bool accepted;
  } cases[] = {
      {"an entry", "もっていく\t\"持って行く\":いく", true},
      {"not UTF-8 after the reading", "いく\t\"\xFF\":いく", false},
      {"a character Shift_JIS lacks", "いく\t\"한\":いく", false},
      {"ゔ in the reading", "ゔいく\t\"行く\":いく", true},
      {"う and a combining mark in the reading",
       "う\xE3\x82\x99いく\t\"行く\":いく", true},
      {"ゔ in the word", "いく\t\"ゔ\":いく", false},
      {"no colon", "もっていく\t\"持って行く\"", false},
      {"cut at 255 bytes before its colon",
       "いく\t\"行く\"" + std::string(300, ' ') + ":いく", false},
  };
  for (const auto& c : cases) {
    EncodingGuess guess;
    guess.Feed(c.line);
    guess.Finish(true);
    EXPECT_EQ(guess.count(EncodingGuess::kUtf8), c.accepted ? 1u : 0u)
        << c.name;
  }
}

}  // namespace
}  // namespace moriven
