#include "app/word_source.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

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
  std::vector<Line> lines;
};

Read ReadLines(WordFileSource* source) {
  Read r{source->utf8(), {}};
  LineReader reader(source);
  Text255 line;
  while (!reader.AtEnd()) {
    reader.ReadLine(&line);
    r.lines.push_back({std::string(line.view()), reader.LineUnconverted()});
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
    platform::Result<platform::File> file = platform::File::OpenForReading(name);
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
  const std::string sjis = S("もっていく\t\"持って行く\":いく\r\nくる\t\"来る\":くる"_sj);
  const std::vector<Line> twin = {
      {S("もっていく\t\"持って行く\":いく"_sj), false},
      {S("くる\t\"来る\":くる"_sj), false}};
  static const struct {
    std::string bytes;
    bool utf8;
  } cases[] = {
      {"もっていく\t\"持って行く\":いく\nくる\t\"来る\":くる", true},
      {"\xEF\xBB\xBFもっていく\t\"持って行く\":いく\r\nくる\t\"来る\":くる", true},
      // Only what comes before a Ctrl-Z decides.
      {"もっていく\t\"持って行く\":いく\nくる\t\"来る\":くる\x1A\xFF\xFE", true},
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
  const std::vector<Line> expected = {
      {S("いく\t\"行く\":いく"_sj), false},
      {S("〓\t\"x\":いく"_sj), true},
      {S("する\t\"〓\":する"_sj), true},
      {S("くる"_sj), false}};
  for (const Read& r : ReadBothWays(bytes)) {
    EXPECT_TRUE(r.utf8);
    EXPECT_EQ(r.lines, expected);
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
    sjis += S("あ"_sj);
  }
  for (const Read& r : ReadBothWays(utf8 + "\n" + utf8 + "한\nx")) {
    ASSERT_EQ(r.lines.size(), 3u);
    EXPECT_EQ(r.lines[0], (Line{sjis.substr(0, 255), false}));
    EXPECT_EQ(r.lines[1], (Line{sjis.substr(0, 255), true}));
    EXPECT_EQ(r.lines[2], (Line{"x", false}));
  }
}

}  // namespace
}  // namespace moriven
