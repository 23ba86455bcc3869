// The listing's direct composition against the general expansion: every
// word file must give the same bytes both ways.
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "conjugation/entry_loop.h"
#include "conjugation/listing.h"
#include "conjugation/verb_recognition.h"
#include "text/sjis_literal.h"
#include "wordfile/line_reader.h"
#include "wordfile/word_line.h"

namespace moriven {
namespace {

struct Listed {
  std::string out;
  std::vector<std::string> last_lines;  // the line after each entry
};

// Lends room filled with a marker byte, as a buffering sink lends what
// it wrote before: nothing composed may rely on the room's old bytes.
class LendingSink : public StringSink {
 public:
  explicit LendingSink(std::string_view line_end) { set_line_end(line_end); }
  char* Reserve(std::size_t n) override {
    room_.assign(n, '\xA5');
    return room_.data();
  }
  void Commit(std::size_t k) override {
    ++commits_;
    Write(room_.substr(0, k));
  }
  int commits() const { return commits_; }

 private:
  std::string room_;
  int commits_ = 0;
};

// Converts as a charset sink would, each byte of 0x80 and above written
// twice, and offers that conversion to the listing; lines end in LF.
class DoublingSink : public OutputSink, public Recoding {
 public:
  DoublingSink() : target_(kLfLineEnd) { set_line_end(kLfLineEnd); }
  void Write(std::string_view bytes) override {
    std::string recoded;
    Recode(bytes, &recoded);
    target_.Write(recoded);
  }
  Recoding* recoding() override { return this; }
  void Recode(std::string_view text, std::string* out) override {
    ++recodes_;
    for (char c : text) {
      out->push_back(c);
      if (static_cast<unsigned char>(c) >= 0x80) out->push_back(c);
    }
  }
  std::size_t growth() const override { return 2; }
  OutputSink* target() override { return &target_; }
  std::unique_ptr<RecodedCache>& cache() override { return cache_; }
  const LendingSink& lending() const { return target_; }
  int recodes() const { return recodes_; }

 private:
  LendingSink target_;
  int recodes_ = 0;
  std::unique_ptr<RecodedCache> cache_;
};

// The run's entry loop in the listing mode into out, either way; the
// direct way composes in room out lends. Gives the last lines; the bytes
// are out's.
template <typename Sink>
Listed ListInto(std::string_view words, bool direct, Sink* out) {
  MemoryByteSource source(words);
  LineReader reader(&source);
  ListingSink listing(out);
  Listed result;
  ForEachEntry(&reader, out, nullptr,
               [&](const WordEntry& entry, const Recognition& recognition,
                   Text255* line) {
                 if (direct) {
                   ListEntry(entry, recognition, line, out);
                 } else {
                   ExpandEntry(entry, recognition, true, line, &listing);
                 }
                 result.last_lines.emplace_back(line->view());
               });
  return result;
}

Listed ListWords(std::string_view words, bool direct,
                 std::string_view line_end = kLineEnd) {
  LendingSink out(line_end);
  Listed result = ListInto(words, direct, &out);
  result.out = out.bytes();
  return result;
}

// Both ways give the same bytes, for lines that end in CR LF and for
// lines that end in LF (the same lines).
// The listing through a sink that converts, either way; the direct way
// writes converted rows to the sink's target.
Listed ListConverting(std::string_view words, bool direct, int* commits) {
  DoublingSink out;
  Listed result = ListInto(words, direct, &out);
  result.out = out.lending().bytes();
  *commits = out.lending().commits();
  return result;
}

void ExpectSameListing(const std::string& words, const std::string& what) {
  int general_commits = 0, direct_commits = 0;  // the general way lends none
  const Listed general_converted =
      ListConverting(words, false, &general_commits);
  const Listed direct_converted = ListConverting(words, true, &direct_commits);
  EXPECT_EQ(direct_converted.out, general_converted.out) << what;
  EXPECT_EQ(direct_converted.last_lines, general_converted.last_lines) << what;
  EXPECT_EQ(general_commits, 0);
  const Listed general = ListWords(words, false);
  const Listed direct = ListWords(words, true);
  EXPECT_EQ(direct.out, general.out) << what;
  EXPECT_EQ(direct.last_lines, general.last_lines) << what;
  const Listed general_lf = ListWords(words, false, kLfLineEnd);
  const Listed direct_lf = ListWords(words, true, kLfLineEnd);
  EXPECT_EQ(direct_lf.out, general_lf.out) << what;
  EXPECT_EQ(direct_lf.last_lines, general.last_lines) << what;
  std::string crlf;
  for (char c : direct_lf.out) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  EXPECT_EQ(crlf, general.out) << what;
}

std::string ReadWords(const std::string& name) {
  std::ifstream in(
      std::string(MORIVEN_SOURCE_DIR) + "/tests/data/words/" + name,
      std::ios::binary);
  EXPECT_TRUE(in) << name;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ListingFastPathTest, GeneratedWordFiles) {
  for (const char* name : {"seed3-shuffled.txt", "seed3-sorted.txt",
                           "seed4-shuffled.txt", "seed4-sorted.txt"}) {
    const std::string words = ReadWords(name);
    ASSERT_FALSE(words.empty()) << name;
    const Listed general = ListWords(words, false);
    EXPECT_GT(general.last_lines.size(), 100u) << name;  // entries listed
    int commits = 0;
    ListConverting(words, true, &commits);
    EXPECT_GT(commits, 100) << name;  // converted rows composed directly
    ExpectSameListing(words, name);
  }
}

// ｱｲ, one byte each.
const std::string kHalfWidth = "\xB1\xB2";

std::string Repeat(std::string_view piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text.append(piece);
  return text;
}

// Lines at and around every cut: the 32-code reading, the 64-byte word and
// the 255-byte line, for each verb, written form and kind of entry.
TEST(ListingFastPathTest, EdgeEntries) {
  const std::string a = std::string("あ"_sj), k = std::string("漢"_sj);
  const std::string tab = "\t", crlf = "\r\n";
  const std::vector<std::string> lines = {
      std::string("いく\t\"行く\":いく"_sj),
      std::string("する\t\"する\":する"_sj),
      std::string("くる\t\"来る\":連用形＋.くる"_sj),
      // 28 stem codes, then the longest endings reach 33 codes.
      Repeat(a, 28) + std::string("いく\t\"x行く\":いく"_sj),
      Repeat(a, 27) + std::string("ゆく\t\"x行く\":ゆく"_sj),
      Repeat(a, 28) + std::string("くる\t\"x来る\":くる"_sj),
      Repeat(a, 26) + std::string("する\t\"xする\":する"_sj),
      // 56-byte written stems: the 10-byte endings pass 64 bytes.
      std::string("あいく\t\""_sj) + Repeat(k, 28) +
          std::string("行く\":いく"_sj),
      std::string("あいく\t\""_sj) + Repeat(k, 27) +
          std::string("行く\":いく"_sj),
      std::string("あくる\t\""_sj) + Repeat(k, 28) +
          std::string("来る\":くる"_sj),
      std::string("あする\t\""_sj) + Repeat(k, 28) +
          std::string("する\":する"_sj),
      // Long reading, long word and a name: the line nears 255 bytes.
      Repeat(a, 28) + std::string("いく\t\""_sj) + Repeat(k, 28) +
          std::string("行く\":拡張て＋.いく"_sj),
      Repeat(a, 20) + std::string("ゆく\t\""_sj) + Repeat(k, 20) +
          std::string("行く\":さ変名詞＋.ゆく"_sj),
      // Split entries with 30-character readings.
      Repeat(a, 28) + std::string("/いく\t\""_sj) + Repeat(k, 30) +
          std::string("\"/\"行く\":連語.いく"_sj),
      Repeat(a, 28) + std::string("/くる\t\""_sj) + Repeat(k, 29) +
          std::string("\"/\"くる\":連語.くる"_sj),
      std::string("あ/する\t\"漢\"/\"する\":連語.する"_sj),
      // Doubled quotes and half-width characters stay as written.
      std::string("あいく\t\"a\"\"b行く\":いく"_sj),
      std::string("あいく\t\""_sj) + kHalfWidth +
          std::string("\"\"行く\":いく"_sj),
      std::string("あ/ゆく\t\"\"\""_sj) + kHalfWidth +
          std::string("\"/\"ゆく\":連語.ゆく"_sj),
      // Refused lines are reported the same way by both.
      std::string("あいく\t\"行く\":体言終助詞体言終助詞.いく"_sj),
      std::string("あいく\t\"行く\""_sj),
  };
  for (const std::string& line : lines) {
    ExpectSameListing(line + crlf, line);
  }
}

// Ordinary entries are composed directly; only an entry that some row
// could bring to a cut goes the general way.
TEST(ListingFastPathTest, OrdinaryEntriesAreComposedDirectly) {
  const std::string a = std::string("あ"_sj), k = std::string("漢"_sj);
  const struct {
    std::string line;
    bool direct;
  } kCases[] = {
      {std::string("いく\t\"行く\":いく"_sj), true},
      {std::string("もっていく\t\"持って行く\":いく"_sj), true},
      {std::string("でてゆく\t\"出てゆく\":ゆく"_sj), true},
      {std::string("やってくる\t\"やってくる\":連用形＋.くる"_sj), true},
      {std::string("き/する\t\"気\"/\"する\":連語.する"_sj), true},
      {std::string("もって/くる\t\"持って\"/\"来る\":連語.くる"_sj), true},
      // いかにゃあ has 5 codes: 27 stem codes reach 32, 28 pass it.
      {Repeat(a, 27) + std::string("いく\t\"x行く\":いく"_sj), true},
      {Repeat(a, 28) + std::string("いく\t\"x行く\":いく"_sj), false},
      // 行かにゃあ has 10 bytes: a 54-byte written stem reaches 64.
      {std::string("あいく\t\""_sj) + Repeat(k, 27) +
           std::string("行く\":いく"_sj),
       true},
      {std::string("あいく\t\""_sj) + Repeat(k, 28) +
           std::string("行く\":いく"_sj),
       false},
  };
  for (const auto& c : kCases) {
    MemoryByteSource source(c.line);
    LineReader reader(&source);
    SpecialVerbCheck check;
    StringSink out;
    Text255 current;
    WordEntry entry;
    ASSERT_TRUE(NextEntry(&reader, &current, &out, &check, &entry)) << c.line;
    EXPECT_EQ(ListEntry(entry, check.last(), &current, &out), c.direct)
        << c.line;
  }
}

// Converted, a stem's kana come a code at a time from the tables: of an
// unnamed entry only the word is converted.
TEST(ListingFastPathTest, ConvertedStemsComeFromTheTables) {
  const std::string lines = std::string(
      "もっていく\t\"持って行く\":いく\r\n"
      "でてゆく\t\"出てゆく\":ゆく\r\n"_sj);
  MemoryByteSource source(lines);
  LineReader reader(&source);
  SpecialVerbCheck check;
  DoublingSink out;
  Text255 current;
  WordEntry entry;
  ASSERT_TRUE(NextEntry(&reader, &current, &out, &check, &entry));
  ASSERT_TRUE(ListEntry(entry, check.last(), &current, &out));
  const int before = out.recodes();  // the tables are built by now
  ASSERT_TRUE(NextEntry(&reader, &current, &out, &check, &entry));
  ASSERT_TRUE(ListEntry(entry, check.last(), &current, &out));
  EXPECT_EQ(out.recodes() - before, 1);
}

// Seeded random entries of every shape and length, many near the cuts.
TEST(ListingFastPathTest, RandomEntries) {
  const std::vector<std::string> kana = {
      std::string("あ"_sj), std::string("が"_sj), std::string("ゃ"_sj),
      std::string("っ"_sj), std::string("ん"_sj)};
  const std::vector<std::string> written = {
      std::string("漢"_sj), std::string("か"_sj), kHalfWidth, "a", "\"\"",
      std::string("ー"_sj)};
  struct Verb {
    std::string reading, kana, kanji;
  };
  const std::vector<Verb> verbs = {
      {std::string("いく"_sj), std::string("いく"_sj), std::string("行く"_sj)},
      {std::string("ゆく"_sj), std::string("ゆく"_sj), std::string("行く"_sj)},
      {std::string("くる"_sj), std::string("くる"_sj), std::string("来る"_sj)},
      {std::string("する"_sj), std::string("する"_sj), std::string("する"_sj)}};
  const std::vector<std::string> names = {"", std::string("未然形＋"_sj),
                                          std::string("高結合接尾"_sj)};
  std::mt19937 random(20261220);
  auto pick = [&](int n) { return static_cast<int>(random() % n); };
  std::string words;
  for (int i = 0; i < 3000; ++i) {
    std::string stem, word;
    const int stem_chars = pick(31);
    for (int c = 0; c < stem_chars; ++c) stem += kana[pick(5)];
    const int word_chars = pick(33);
    for (int c = 0; c < word_chars; ++c) word += written[pick(6)];
    const Verb& verb = verbs[pick(4)];
    const std::string& surface = pick(2) ? verb.kana : verb.kanji;
    if (pick(4) == 0 && !stem.empty()) {
      words += stem + "/" + verb.reading + "\t\"" + word + "\"/\"" + surface +
               "\":" + std::string("連語."_sj) + verb.reading;
    } else {
      const std::string& name = names[pick(3)];
      words += stem + verb.reading + "\t\"" + word + surface +
               "\":" + (name.empty() ? "" : name + ".") + verb.reading;
    }
    words += "\r\n";
  }
  ExpectSameListing(words, "random entries");
}

}  // namespace
}  // namespace moriven
