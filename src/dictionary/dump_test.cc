/*
 * Runs the dump over dictionary bytes and compares its text and verdict with what the bytes hold,
 * then compares two ways of looking up a reading. For the dump, Group packs a reading and its
 * records, MakeFile wraps groups in blocks, and Lines and ItemLines cut the sink's text into lines
 * to compare; two fixture files and plain filler bytes serve as input too. The look-up tests
 * instead register forms through the fixture and run FindReading twice per reading, once walking
 * through the groups one by one and once by the default walk. Both walks must agree in status and
 * in lines.
 */
#include "dictionary/dump.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "conjugation/verb_recognition.h"
#include "dictionary/checker_for_test.h"
#include "dictionary/coding.h"
#include "dictionary/dump_for_test.h"
#include "dictionary/file_builder_for_test.h"
#include "dictionary/layout.h"
#include "dictionary/records.h"
#include "dictionary/registration_fixture_for_test.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "text/sjis_literal.h"

namespace moriven {
namespace {

using Bytes = std::vector<std::uint8_t>;
using ::testing::HasSubstr;

using testing_files::Block;
using testing_files::MakeFile;

// A group with a whole reading (prefix 0) and the given records.
Bytes Group(const Bytes& reading, const Bytes& records) {
  // Counts the two header bytes as well as the codes and records, since the stored length is the
  // whole group's.
  const std::size_t length = 2 + reading.size() + records.size();
  Bytes g;
  if (length <= kMaxShortGroupLength) {
    // The first byte shares its bits: the low five hold the length, the top three the reading's
    // size modulo 8. Five codes and 19 bytes of records make 26, stored as 26 + 5 * 32 = 186, then
    // 0x80.
    g = {static_cast<std::uint8_t>(length + 32 * (reading.size() % 8)),
         static_cast<std::uint8_t>(0x80 + reading.size() / 8)};
  } else {
    // The long header has three bytes, one more than length counted.
    const std::size_t full = length + 1;
    // The length is spread over the three bytes: low eight bits, next two, then the rest above the
    // reading's size. With five codes, a full length of 1324 gives 44, 1 and 5 + 32 = 37. The
    // reading must stay below 32 codes.
    g = {static_cast<std::uint8_t>(full % 256),
         static_cast<std::uint8_t>((full / 256) % 4),
         static_cast<std::uint8_t>(reading.size() + 32 * (full / 1024))};
  }
  g.insert(g.end(), reading.begin(), reading.end());
  g.insert(g.end(), records.begin(), records.end());
  return g;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// もっていか
const Bytes kMotteika = {0xE8, 0xC9, 0xCC, 0xAA, 0xB1};
const Bytes kHiragana = {kMarkerLead, kHiraganaMarker};
const Bytes kItemX66 = {kItemX, 0x42, 0x00, 0x25};  // 66, 80, 1
// 'Z': 行か, 3 codes in the first part, then 66, 80, 1.
const Bytes kItemZ66 = {kItemZ, 0x0D, 0x30, 0x00, 0x03, 0x8D, 0x73,
                        0x82,   0xA9, 0x03, 0x42, 0x00, 0x25};

// Splits at CR LF and requires the last line to end with one too. The break matters: npos + 2
// wraps to 1, so going on would rescan the text from its second byte without end.
std::vector<std::string> Lines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    const std::size_t end = bytes.find("\r\n", start);
    EXPECT_NE(end, std::string::npos) << "line without CR LF";
    if (end == std::string::npos) break;
    lines.push_back(bytes.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// The lines that are not comments: one per item.
std::vector<std::string> ItemLines(const std::string& bytes) {
  // An empty line is kept as an item, so a stray one upsets the comparisons and counts instead of
  // vanishing.
  std::vector<std::string> items;
  for (const std::string& line : Lines(bytes)) {
    if (line.empty() || line[0] != ';') items.push_back(line);
  }
  return items;
}

// A file that can't be opened reads as no bytes, so callers must check the size before relying on
// the content.
Bytes ReadFixture(const std::string& name) {
  std::ifstream in(
      std::string(MORIVEN_SOURCE_DIR) + "/tests/data/kovdump/" + name,
      std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::string Line(std::string_view kana, std::string_view rest) {
  return std::string(kana) + "\t" + std::string(rest);
}

TEST(DumpTest, HeaderIndexBlocksAndItemsOfOneGroup) {
  // The group takes 2 + 5 + 2 + 4 + 13 = 26 bytes; with the 4 bytes of block header, that is the
  // used length of 30 expected below.
  const Bytes file = MakeFile(
      {{kNoLink, Group(kMotteika, Cat({kHiragana, kItemX66, kItemZ66}))}});
  StringSink out;
  const CheckReport report = DumpDictionary(file, &out, FormCodeName);
  EXPECT_TRUE(report.sound()) << report;
  EXPECT_EQ(
      Lines(out.bytes()),
      (std::vector<std::string>{
          "; block size 2048, 2 blocks: 1 header and index, 1 data (1 counted)",
          "; index entries 1 (header count 1)",
          "; index 0, data block 0: " + std::string("\x81\x40", 2) + " (FF)",
          "; data block 0: link none, used 30",
          Line("もっていか"_sj,
               "\"もっていか\":X 66,80,1 "_sj.data() + std::string("未然"_sj)),
          Line("もって/いか"_sj,
               "\"もっていか\"/\"行か\":Z split 3: "
               "48,48,0 / 66,80,1 "_sj.data() +
                   std::string("未然"_sj)),
          "; check: sound",
      }));
}

TEST(DumpTest, EveryItemTagAndWordTextForm) {
  // The 'Q' item covers its own tag and the four-byte X item behind it, hence 5 bytes and no
  // separate line for that X. Among the one-byte tags, the letters print as themselves, while 0x3C
  // prints as hex although it is a printable character.
  const Bytes items = {
      0x51,         kItemX, 0x42, 0x00, 0x25,  // 'Q' with the item after it
      kItemR,       0x07,                      // 'R'
      kItemY,       0x01,   0x02, 0x03,        // 'Y'
      kItemBracket, 0x04,   0x00, 0x00,        // '['
      0x01,         0x3C,   0x41, 0x4D,        // one-byte tags
  };
  // Two word records: the katakana marker with one item, then the literal text with the remaining
  // eight. Those eight lines repeat the same word text, its quote unescaped.
  const Bytes records = Cat({
      {kMarkerLead, kKatakanaMarker},
      kItemX66,
      // A"<kanji 持>: a single-byte letter, a quote, a double-byte character
      {0x80, 0x41, 0x80, 0x22, 0x8E, 0x9D},
      items,
  });
  const Bytes file = MakeFile({{kNoLink, Group(kMotteika, records)}});
  StringSink out;
  EXPECT_TRUE(DumpDictionary(file, &out, FormCodeName).sound());
  const std::string kana("もっていか"_sj);
  const std::string word = "\t\"A\"\"" + std::string("持"_sj) + "\":";
  EXPECT_EQ(ItemLines(out.bytes()),
            (std::vector<std::string>{
                kana + "\t\"" + std::string("モッテイカ"_sj) + "\":X 66,80,1 " +
                    std::string("未然"_sj),
                kana + word + "Q, 5 bytes",
                kana + word + "R, 2 bytes",
                kana + word + "Y, 4 bytes",
                kana + word + "[, 4 bytes",
                kana + word + "tag 0x01, 1 byte",
                kana + word + "tag 0x3C, 1 byte",
                kana + word + "A, 1 byte",
                kana + word + "M, 1 byte",
            }));
}

TEST(DumpTest, TwoBlockSizesGiveTheSameItems) {
  const Bytes large = ReadFixture("example_2048.dic");
  const Bytes small = ReadFixture("example_1024.dic");
  // Two blocks of 2048 bytes here and two of 1024 below. The asserts also stop the test when a
  // fixture could not be read.
  ASSERT_EQ(large.size(), 4096u);
  ASSERT_EQ(small.size(), 2048u);
  StringSink large_out;
  StringSink small_out;
  EXPECT_TRUE(DumpDictionary(large, &large_out, FormCodeName).sound());
  EXPECT_TRUE(DumpDictionary(small, &small_out, FormCodeName).sound());
  EXPECT_THAT(small_out.bytes(), HasSubstr("; block size 1024, 2 blocks"));
  // Only item lines can be compared, because the comment lines name the block size.
  EXPECT_EQ(ItemLines(large_out.bytes()), ItemLines(small_out.bytes()));
  // Every form the example word file registers.
  EXPECT_EQ(ItemLines(large_out.bytes()).size(), 65u);
}

TEST(DumpTest, UnprintableBytesAndOddSplitsStayOnOneLine) {
  // A literal holding a line feed, and a 'Z' item whose first part is
  // longer than the reading: no slash can be placed.
  Bytes z = kItemZ66;
  // Byte 9 is the count of codes in the first part, 3 in the original item; the reading has only
  // five codes.
  z[9] = 9;
  const Bytes file = MakeFile(
      {{kNoLink, Group(kMotteika, Cat({{0x80, 0x0A, 0x80, 0x41}, z}))}});
  StringSink out;
  DumpDictionary(file, &out, FormCodeName);
  const std::vector<std::string> items = ItemLines(out.bytes());
  ASSERT_EQ(items.size(), 1u);
  // The first slash of the line must be the one between the two quoted texts, which proves that
  // none was put into the reading in front of them.
  EXPECT_EQ(items[0].find('/'), items[0].find("\"/\"") + 1);
  EXPECT_THAT(items[0], HasSubstr("\"\\x0AA\"/\""));
  EXPECT_THAT(items[0], HasSubstr("Z split 9:"));
}

// Damage that a careless walk would loop on or read beyond: the dump says
// where it stopped, and its verdict is the checker's.
TEST(DumpTest, DamagedFilesEndWithTheCheckersVerdict) {
  const Bytes good = Group(kMotteika, Cat({kHiragana, kItemX66}));
  Bytes zero_length = good;
  // Clears the five length bits but keeps the reading's size above them: 13 + 160 = 173 becomes
  // 160.
  zero_length[0] = 0x00 | (zero_length[0] & 0xE0);
  Bytes no_length_tag = good;
  no_length_tag.back() = 0;
  // The group is 13 bytes long, so this is byte 9, the tag of its X item.
  no_length_tag[good.size() - 4] = 'H';
  // The byte after the tag is 13 in kItemZ66, the item's whole size; at 0, a walk stepping by it
  // would stand still.
  Bytes z_count_zero = Group(kMotteika, Cat({kHiragana, {kItemZ, 0x00, 0, 0}}));
  // 0x8E is the first half of a double-byte character, and the group ends before the second half.
  Bytes cut_text = Group(kMotteika, Cat({kHiragana, kItemX66, {0x8E}}));
  Bytes long_used = MakeFile({{kNoLink, good}});
  // Data block 0 starts at byte 2048 and has its used length at offset 2; 3000 is more than the
  // whole block.
  EncodeFixed16(&long_used[2048 + 2], 3000);
  Bytes short_file = MakeFile({{kNoLink, good}});
  // Cuts the 4096-byte file inside its data block, which the header still counts.
  short_file.resize(3000);
  Bytes no_area = MakeFile({{kNoLink, good}});
  EncodeFixed16(&no_area[kOffsetIndexAreaSize], 100);

  const struct {
    const char* label;
    Bytes file;
    const char* damage;
  } cases[] = {
      {"group length 0", MakeFile({{kNoLink, zero_length}}), "does not fit"},
      {"tag of no length", MakeFile({{kNoLink, no_length_tag}}), "item H"},
      {"Z count byte 0", MakeFile({{kNoLink, z_count_zero}}), "item Z"},
      {"cut word text", MakeFile({{kNoLink, cut_text}}),
       "cut by the group's end"},
      {"link to itself", MakeFile({{0, good}}), "reaches this block again"},
      {"link beyond count", MakeFile({{7, good}}), "uncounted block 7"},
      {"used length 3000", long_used, "used length 3000"},
      {"file cut short", short_file, "beyond the end of the file"},
      {"no data area", no_area, "gives no data area"},
  };
  for (const auto& c : cases) {
    StringSink out;
    const CheckReport report = DumpDictionary(c.file, &out, FormCodeName);
    EXPECT_EQ(report.status(), CheckStatus::kDamaged) << c.label;
    EXPECT_THAT(out.bytes(), HasSubstr("; damaged: ")) << c.label;
    EXPECT_THAT(out.bytes(), HasSubstr(c.damage)) << c.label;
    // The verdict must close the output even when the walk stopped early, and must match the
    // returned report.
    EXPECT_EQ(Lines(out.bytes()).back(), CheckLine(report)) << c.label;
  }
}

TEST(DumpTest, EmptyAndTinyFilesAreDamagedNotFatal) {
  // The sizes run from no bytes at all to one short of a large block.
  for (std::size_t size : {0u, 1u, 255u, 2047u}) {
    const Bytes file(size, 0xFF);
    StringSink out;
    EXPECT_EQ(DumpDictionary(file, &out, FormCodeName).status(),
              CheckStatus::kDamaged)
        << size;
  }
}

// A look-up that passes blocks by their first groups gives the answer and
// lines of the walk through every group, over a chain of many blocks, for
// each registered reading and for readings between them.
class FindWalkTest : public testing_registration::RegistrationTest,
                     public ::testing::WithParamInterface<bool> {};

TEST_P(FindWalkTest, PassingBlocksByTheirFirstGroupsFindsTheSame) {
  Create(/*small_blocks=*/GetParam());
  const std::vector<testing_registration::Form> forms =
      testing_registration::InterleavedForms(6);
  RegisterAll(forms);
  ExpectSound();
  ASSERT_GT(HeaderCount(), 8);
  const platform::MemoryFile file(&bytes_);
  std::uint64_t passed = 0;
  int found = 0;
  for (const testing_registration::Form& form : forms) {
    ReadingCode between = form.store.reading;
    between.push_back(0xA7);  // sorts after it, before the next
    for (const ReadingCode& reading : {form.store.reading, between}) {
      StringSink general_lines, fast_lines;
      // The reference walk. The call below leaves these last arguments out and so gets the default
      // walk under test.
      const FindReport general = FindReading(file, reading, &general_lines,
                                             nullptr, FindWalk::kEveryGroup);
      const FindReport fast = FindReading(file, reading, &fast_lines);
      ASSERT_EQ(fast.status, general.status);
      EXPECT_EQ(fast_lines.bytes(), general_lines.bytes());
      EXPECT_EQ(general.blocks_passed, 0u);
      passed += fast.blocks_passed;
      found += fast.status == FindStatus::kFound;
    }
  }
  // Two look-ups are made per form, and only as many as there are forms may succeed: the readings
  // in between must be absent.
  EXPECT_EQ(found, static_cast<int>(forms.size()));
  EXPECT_GT(passed, forms.size());  // the fast walk was taken
}

// A counted block no link reaches is unused space, not damage, and keeps
// the readings it held: the look-up must not start there, whatever its
// first group says, so a reading only that block holds is not found.
TEST_P(FindWalkTest, ABlockOffTheChainIsNoStart) {
  Create(/*small_blocks=*/GetParam());
  const std::vector<testing_registration::Form> forms =
      testing_registration::InterleavedForms(6);
  RegisterAll(forms);
  // Blocks in front of data block 0. It starts at byte 2048 for either size, as 2 * 1024 or 1 *
  // 2048; data block 3 starts at 5 * 1024 = 5120 or 4 * 2048 = 8192.
  const std::size_t base = GetParam() ? 2 : 1;
  auto link_at = [&](std::uint16_t data_block) {
    return (data_block + base) * BlockSize();
  };
  std::vector<std::uint16_t> chain;
  // Follows the links from data block 0, the start of the chain. The loop ends only at kNoLink, so
  // it needs a chain without a cycle.
  for (std::uint16_t block = 0; block != kNoLink;) {
    chain.push_back(block);
    block = DecodeFixed16(reinterpret_cast<const std::uint8_t*>(bytes_.data()) +
                          link_at(block));
  }
  // With at least nine blocks, the middle one has index 4 or more, so it has a predecessor and is
  // not the last.
  ASSERT_GT(chain.size(), 8u);
  // The middle block's predecessor links past it.
  const std::size_t middle = chain.size() / 2;
  // Copies the middle block's two link bytes over its predecessor's. Replacing two bytes by two
  // keeps all offsets valid, and the middle block keeps its own link and groups.
  bytes_.replace(link_at(chain[middle - 1]), 2, bytes_, link_at(chain[middle]),
                 2);
  const CheckReport report = CheckDictionaryBytes(std::span(
      reinterpret_cast<const std::uint8_t*>(bytes_.data()), bytes_.size()));
  // Makes sure the edit produced an unreached block and not damage, or the comparison below would
  // test something else.
  ASSERT_EQ(report.status(), CheckStatus::kUnusedSpace) << report;

  const platform::MemoryFile file(&bytes_);
  int absent = 0;
  for (const testing_registration::Form& form : forms) {
    StringSink general_lines, fast_lines;
    const FindReport general =
        FindReading(file, form.store.reading, &general_lines, nullptr,
                    FindWalk::kEveryGroup);
    const FindReport fast = FindReading(file, form.store.reading, &fast_lines);
    // A default walk that started at the detached block would find its readings, while the
    // reference walk, which follows the chain, reports them absent.
    ASSERT_EQ(fast.status, general.status);
    EXPECT_EQ(fast_lines.bytes(), general_lines.bytes());
    absent += general.status == FindStatus::kAbsent;
  }
  EXPECT_GT(absent, 0);  // the block off the chain held readings
}

// Bool() yields false and true, so both tests run with large and with small blocks.
INSTANTIATE_TEST_SUITE_P(BlockSizes, FindWalkTest, ::testing::Bool());

}  // namespace
}  // namespace moriven
