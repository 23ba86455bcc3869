#include "wordfile/line_reader.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace moriven {
namespace {

// Hands out its bytes a few at a time, so line ends fall across the
// reader's pieces.
class TrickleSource : public ByteSource {
 public:
  TrickleSource(std::string_view bytes, std::size_t step)
      : bytes_(bytes), step_(step) {}
  std::size_t Read(char* buf, std::size_t n) override {
    MemoryByteSource piece(bytes_.substr(0, std::min(n, step_)));
    std::size_t count = piece.Read(buf, n);
    bytes_.remove_prefix(count);
    return count;
  }

 private:
  std::string_view bytes_;
  std::size_t step_;
};

std::vector<std::string> ReadAll(
    ByteSource* source,
    std::size_t buffer_size = LineReader::kDefaultBufferSize) {
  LineReader reader(source, buffer_size);
  std::vector<std::string> lines;
  Text255 line;
  while (!reader.AtEnd()) {
    reader.ReadLine(&line);
    lines.emplace_back(line.view());
  }
  return lines;
}

using Lines = std::vector<std::string>;

TEST(LineReaderTest, LineEnds) {
  static const struct {
    const char* label;
    std::string bytes;
    Lines lines;
  } kCases[] = {
      {"empty file", "", {}},
      {"CR LF", "ab\r\ncd\r\n", {"ab", "cd"}},
      {"bare CR", "ab\rcd\r", {"ab", "cd"}},
      {"bare LF", "ab\ncd\n", {"ab", "cd"}},
      {"LF CR is two ends", "ab\n\rcd", {"ab", "", "cd"}},
      {"CR CR LF", "ab\r\r\ncd", {"ab", "", "cd"}},
      {"empty lines kept", "\r\n\r\nab", {"", "", "ab"}},
      {"last line without end", "ab\r\ncd", {"ab", "cd"}},
      {"Ctrl-Z mid-line",
       "ab\r\ncd\x1a"
       "ef\r\ngh\r\n",
       {"ab", "cd"}},
      {"Ctrl-Z at a line start",
       "ab\r\n\x1a"
       "cd\r\n",
       {"ab"}},
      {"Ctrl-Z first",
       "\x1a"
       "ab",
       {}},
      {"Ctrl-Z right after CR", "ab\r\x1a\n", {"ab"}},
      {"other control bytes stay",
       std::string("a\tb\0c\r\n", 7),
       {std::string("a\tb\0c", 5)}},
  };
  for (const auto& c : kCases) {
    MemoryByteSource whole(c.bytes);
    EXPECT_EQ(ReadAll(&whole), c.lines) << c.label;
    TrickleSource trickle(c.bytes, 1);
    EXPECT_EQ(ReadAll(&trickle), c.lines) << c.label << " (byte by byte)";
    MemoryByteSource again(c.bytes);
    EXPECT_EQ(ReadAll(&again, 1), c.lines) << c.label << " (one-byte buffer)";
  }
}

TEST(LineReaderTest, LineEndAtEveryOffsetAmongLookalikeBytes) {
  // The scan passes several bytes at once: an end must be found wherever it
  // falls, and bytes next to the end values in code (or with their high bit
  // set) must never end a line.
  const std::string lookalikes("\x09\x0b\x0c\x0e\x19\x1b\x8a\x8d\x9a\x00\xff",
                               11);
  for (const char* end : {"\r", "\n", "\r\n", "\x1a"}) {
    for (std::size_t at = 0; at < 40; ++at) {
      std::string head;
      for (std::size_t i = 0; i < at; ++i) {
        head += lookalikes[i % lookalikes.size()];
      }
      const std::string bytes = head + end + "next";
      Lines expected = {head, "next"};
      if (end[0] == '\x1a') {  // ends the file; at a line start, no line
        expected = at == 0 ? Lines{} : Lines{head};
      }
      MemoryByteSource whole(bytes);
      EXPECT_EQ(ReadAll(&whole), expected) << "end at " << at;
    }
  }
}

TEST(LineReaderTest, LongLineIsCutAndItsRestSkipped) {
  const std::string head(255, 'a');
  const std::string bytes = head + "bbbb\r\nnext\r\n" + std::string(300, 'c');
  const Lines expected = {head, "next", std::string(255, 'c')};
  MemoryByteSource whole(bytes);
  EXPECT_EQ(ReadAll(&whole), expected);
  TrickleSource trickle(bytes, 7);
  EXPECT_EQ(ReadAll(&trickle), expected);
}

TEST(LineReaderTest, LinesAcrossLargePieces) {
  // Many lines, more than one buffer's worth, CR LF split across reads.
  std::string bytes;
  Lines expected;
  for (int i = 0; i < 20000; ++i) {
    expected.push_back("line" + std::to_string(i));
    bytes += expected.back() + "\r\n";
  }
  TrickleSource source(bytes, 4093);
  EXPECT_EQ(ReadAll(&source), expected);
}

}  // namespace
}  // namespace moriven
