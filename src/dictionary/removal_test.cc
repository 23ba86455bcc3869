/*
 * Exercises removal through the whole open, remove and finish path on dictionaries held as byte
 * strings in memory. Forms come from word files run through the expansion, or from small hand-made
 * readings, and are registered first so that each test knows what a removal has to undo. Results
 * are judged on the finished bytes: byte for byte against a dictionary that never held the forms,
 * as sorted dump listings, or by the checker's status. Files open on a caller's string, so a test
 * sees the outcome in that string after Finish, and can also damage it while a dictionary is open.
 */
#include "dictionary/removal.h"
#include "dictionary/dump_for_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/form_registration.h"
#include "base/fatal_error.h"
#include "conjugation/expansion.h"
#include "conjugation/verb_recognition.h"
#include "dictionary/block_cache.h"
#include "dictionary/block_cursor.h"
#include "dictionary/checked_chain.h"
#include "dictionary/checker.h"
#include "dictionary/checker_for_test.h"
#include "dictionary/coding.h"
#include "dictionary/compaction.h"
#include "dictionary/dictionary.h"
#include "dictionary/dump.h"
#include "dictionary/file_builder_for_test.h"
#include "dictionary/reading_order.h"
#include "platform/file.h"
#include "test_strings.h"
#include "text/reading_code.h"
#include "text/sjis_literal.h"
#include "wordfile/word_line.h"

namespace moriven {
namespace {

using Forms = std::vector<FormToStore>;

// Collects the forms the expansion hands on.
class CollectingSink : public FormSink {
 public:
  // The vector is the caller's and must outlive the sink; forms are appended, so one sink can
  // gather the forms of many entries in expansion order.
  explicit CollectingSink(Forms* forms) : forms_(forms) {}
  void AcceptForm(const WordEntry& entry, const FormEntry& form,
                  std::string_view) override {
    forms_->push_back(ToStore(entry, form));
  }

 private:
  Forms* forms_;
};

// Returns the lines of a test word file that carry entries, skipping empty lines and those
// starting with ';'. A last line without CRLF still counts: end becomes the text's size, and start
// = end + 2 then lies past it and ends the loop.
std::vector<std::string> WordFileLines(const std::string& name) {
  std::ifstream in(
      std::string(MORIVEN_SOURCE_DIR) + "/tests/data/words/" + name,
      std::ios::binary);
  const std::string text(std::istreambuf_iterator<char>(in), {});
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    if (!line.empty() && line[0] != ';') lines.push_back(line);
    start = end + 2;
  }
  return lines;
}

// Runs each line through parsing, verb recognition and expansion as one stream of forms. A line
// that either of the first two steps turns down adds nothing, so the number of forms can't be
// derived from the number of lines.
Forms FormsOf(const std::vector<std::string>& lines) {
  Forms forms;
  CollectingSink sink(&forms);
  StringSink refused;
  for (const std::string& line : lines) {
    WordEntry entry;
    Recognition recognition;
    // The order matters: recognition works on the entry that parsing filled, and the short-circuit
    // keeps it from running on a line that did not parse.
    if (!ParseWordLine(line, &refused, &entry) ||
        !RecognizeSpecialVerb(&entry, &recognition)) {
      continue;
    }
    Text255 current_line;
    ExpandEntry(entry, recognition, /*listing_mode=*/false, &current_line,
                &sink);
  }
  return forms;
}

// One data block that ends the chain and holds no groups. Besides being the starting point of the
// tests, it is the exact byte image a dictionary must return to once all its forms are removed.
std::string EmptyFile(bool large) {
  const testing_files::Bytes bytes =
      testing_files::MakeFile({{kNoLink, {}}}, large);
  return std::string(bytes.begin(), bytes.end());
}

std::span<const std::uint8_t> Span(const std::string& bytes) {
  return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

// Opens the dictionary in bytes as --add and --remove open one.
std::unique_ptr<DictionaryRegistration> OpenExisting(std::string* bytes) {
  // The file works on the caller's string through the pointer, so the string must outlive the
  // returned dictionary.
  return DictionaryRegistration::Open(
      std::make_unique<platform::MemoryFile>(bytes), {.existing = true});
}
std::unique_ptr<DictionaryRemoval> OpenForRemoval(std::string* bytes) {
  return DictionaryRemoval::Open(std::make_unique<platform::MemoryFile>(bytes),
                                 {.existing = true});
}

// Opens, registers and finishes in one go, so successive calls on the same string behave like
// separate runs. The status of each form is not looked at; tests judge the bytes instead.
void Register(std::string* bytes, const Forms& forms) {
  std::unique_ptr<DictionaryRegistration> dictionary = OpenExisting(bytes);
  for (const FormToStore& form : forms) dictionary->Register(form);
  dictionary->Finish();
}

// One complete removal run; returns how many forms were really taken out.
std::int32_t Remove(std::string* bytes, const Forms& forms) {
  std::unique_ptr<DictionaryRemoval> dictionary = OpenForRemoval(bytes);
  for (const FormToStore& form : forms) dictionary->Remove(form);
  dictionary->Finish();
  // Each form handed in must land in exactly one of the three counters, so a form given twice
  // counts once as removed and once as absent.
  EXPECT_EQ(dictionary->RemovedCount() + dictionary->AbsentCount() +
                dictionary->RefusedCount(),
            static_cast<std::int32_t>(forms.size()));
  return dictionary->RemovedCount();
}

// Every stored item as the dump lists it, sorted.
std::vector<std::string> Listing(const std::string& bytes) {
  StringSink out;
  DumpDictionary(Span(bytes), &out);
  std::vector<std::string> lines;
  const std::string& text = out.bytes();
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find("\r\n", start);
    const std::string line = text.substr(start, end - start);
    if (!line.empty() && line[0] != ';') lines.push_back(line);
    start = end + 2;
  }
  // Sorting makes listings comparable as sets of items, whatever blocks the items lie in, and
  // gives Less two sorted inputs.
  std::sort(lines.begin(), lines.end());
  return lines;
}

CheckReport Check(const std::string& bytes) {
  return CheckDictionaryBytes(Span(bytes));
}

// Counts the header's block too: a file with five data blocks gives 6.
std::size_t Blocks(const std::string& bytes, bool large) {
  return bytes.size() / (large ? kLargeBlockSize : kSmallBlockSize);
}

// words names a file under tests/data/words; large picks 2048-byte blocks over 1024-byte ones.
struct PropertyCase {
  const char* words;
  bool large;
};

// Printed by its fields: the struct's padding holds no set bytes.
void PrintTo(const PropertyCase& c, std::ostream* os) {
  *os << c.words << (c.large ? " 2048" : " 1024");
}

class RemovalPropertyTest : public ::testing::TestWithParam<PropertyCase> {};

// Builds A, B and A+B from one word file and uses A and B on their own as the yardstick for what
// each removal must leave.
TEST_P(RemovalPropertyTest, RemovingUndoesRegistering) {
  const PropertyCase& c = GetParam();
  const std::vector<std::string> lines = WordFileLines(c.words);
  ASSERT_GT(lines.size(), 300u);
  // A and B share their middle third.
  const std::size_t third = lines.size() / 3;
  const Forms a = FormsOf({lines.begin(), lines.end() - third});
  const Forms b = FormsOf({lines.begin() + third, lines.end()});

  std::string only_a = EmptyFile(c.large);
  Register(&only_a, a);
  std::string only_b = EmptyFile(c.large);
  Register(&only_b, b);
  std::string both = only_a;
  Register(&both, b);
  ASSERT_TRUE(Check(both).sound()) << Check(both);
  // B must have added blocks, or the later check that the file shrinks would prove nothing.
  ASSERT_GT(Blocks(both, c.large), Blocks(only_a, c.large));
  const std::vector<std::string> listed_a = Listing(only_a);
  const std::vector<std::string> listed_b = Listing(only_b);
  const std::vector<std::string> listed_both = Listing(both);

  // A+B less B: A's forms that B does not share, every counted block on
  // the chain and none after them.
  std::string removed = both;
  // Compared with B's listing, not with b.size(): an item that several forms of B produce is
  // stored once and can be removed once.
  EXPECT_EQ(static_cast<std::size_t>(Remove(&removed, b)), listed_b.size());
  EXPECT_EQ(Check(removed).status(), CheckStatus::kSound) << Check(removed);
  // The shared items go as well, since a stored item does not record which registration brought
  // it; what remains is A without the overlap.
  EXPECT_EQ(Listing(removed), Less(listed_a, listed_b));
  EXPECT_LT(removed.size(), both.size());

  // Forms that are not there change no byte.
  std::string again = removed;
  EXPECT_EQ(Remove(&again, b), 0);
  EXPECT_TRUE(again == removed);

  // B comes back whole, and cycles of adding and removing it keep the
  // file's size within 5 % of the first cycle's.
  std::string cycled = removed;
  std::size_t first_size = 0;
  for (int cycle = 0; cycle < 5; ++cycle) {
    Register(&cycled, b);
    EXPECT_EQ(Check(cycled).status(), CheckStatus::kSound) << cycle;
    EXPECT_EQ(Listing(cycled), listed_both) << cycle;
    if (cycle == 0) first_size = cycled.size();
    // The allowance is in bytes while the file grows by whole blocks. Below 20 blocks it is less
    // than one block (19 * 1024 / 20 = 972), so no growth passes; at 20 blocks it permits one
    // block more.
    EXPECT_LE(cycled.size(), first_size + first_size / 20) << cycle;
    Remove(&cycled, b);
    EXPECT_EQ(Check(cycled).status(), CheckStatus::kSound) << cycle;
    EXPECT_EQ(Listing(cycled), Less(listed_a, listed_b)) << cycle;
  }

  // Everything out: the empty dictionary, which fills again as a new one
  // does.
  std::string emptied = both;
  // B goes first and takes the shared items along, so removing A afterwards finds those forms
  // absent.
  Remove(&emptied, b);
  Remove(&emptied, a);
  EXPECT_TRUE(emptied == EmptyFile(c.large)) << Check(emptied);
  Register(&emptied, a);
  // Byte equality shows that nothing of the earlier contents, such as block numbers or leftover
  // bytes, influences a later registration.
  EXPECT_TRUE(emptied == only_a);
}

INSTANTIATE_TEST_SUITE_P(
    SeedsAndBlockSizes, RemovalPropertyTest,
    ::testing::Values(PropertyCase{"seed3-sorted.txt", true},
                      PropertyCase{"seed3-shuffled.txt", false},
                      PropertyCase{"seed4-shuffled.txt", true},
                      PropertyCase{"seed4-sorted.txt", false}),
    [](const ::testing::TestParamInfo<PropertyCase>& info) {
      // gtest accepts only letters, digits and underscores in these names, so the extension is cut
      // off and '-' replaced: seed3-sorted.txt with large blocks becomes seed3_sorted_2048.
      std::string name = info.param.words;
      name = name.substr(0, name.find('.'));
      std::replace(name.begin(), name.end(), '-', '_');
      return name + (info.param.large ? "_2048" : "_1024");
    });

// Makes a form from kana and a word. The codes are the same for all forms made here, so a test
// that wants two items under one word has to change form_code itself.
FormToStore Form(std::string_view kana, std::string_view word) {
  FormToStore form;
  EXPECT_TRUE(TextToReading(kana, &form.reading));
  form.word = Text64(word);
  form.codes = {66, 80, 1};
  return form;
}

// The groups of data block 0: reading, prefix length, tail length.
struct GroupShape {
  // prefix counts the codes shared with the group in front and tail the codes stored, so the two
  // add up to the reading's length. The reading kept here is the full one the cursor rebuilt.
  std::string reading;
  int prefix;
  int tail;
  bool operator==(const GroupShape&) const = default;
};

// Works on dictionaries with large blocks only: the copy starts one large block into the file,
// past the header, and takes exactly one block.
std::vector<GroupShape> Shapes(const std::string& bytes) {
  BlockImage image{};
  std::copy_n(bytes.begin() + kLargeBlockSize, kLargeBlockSize, image.begin());
  std::vector<GroupShape> shapes;
  for (BlockCursor groups = BlockCursor::OverBlock(image, kLargeBlockCapacity);
       groups.Valid(); groups.Next()) {
    shapes.push_back({std::string(groups.reading().view()),
                      groups.header().prefix_length,
                      groups.header().tail_length});
  }
  return shapes;
}

// The readings have 2, 3 and 4 codes and each begins with the one before, so a wrong re-encoding
// after a removal shows up directly in the prefix and tail lengths.
TEST(Removal, TheGroupAfterOneTakenOutSharesItsPrefixWithItsNewNeighbour) {
  const FormToStore ka = Form("かき"_sj, "出"_sj);
  const FormToStore kaku = Form("かきく"_sj, "字"_sj);
  const FormToStore kakuke = Form("かきくけ"_sj, "前"_sj);
  const std::string reading_ka(ka.reading.view());
  const std::string reading_kakuke(kakuke.reading.view());
  const struct {
    const char* label;
    FormToStore taken;
    std::vector<GroupShape> left;
  } cases[] = {
      // Its prefix shrinks from 3 to 2 codes: it stores one more.
      {"middle", kaku, {{reading_ka, 0, 2}, {reading_kakuke, 2, 2}}},
      // It starts the block now: it stores its whole reading.
      {"first",
       ka,
       {{std::string(kaku.reading.view()), 0, 3}, {reading_kakuke, 3, 1}}},
      {"last",
       kakuke,
       {{reading_ka, 0, 2}, {std::string(kaku.reading.view()), 2, 1}}},
  };
  for (const auto& c : cases) {
    std::string bytes = EmptyFile(true);
    // Each inserted in front of the last: each shares all it can with the
    // group in front of it.
    Register(&bytes, {kakuke, kaku, ka});
    ASSERT_EQ(Shapes(bytes),
              (std::vector<GroupShape>{{reading_ka, 0, 2},
                                       {std::string(kaku.reading.view()), 2, 1},
                                       {reading_kakuke, 3, 1}}));
    // Both variants keep the reading, so the search reaches the right group and has to tell the
    // item apart by word or by codes.
    FormToStore other_word = c.taken;
    other_word.word = Text64("別"_sj);
    FormToStore other_codes = c.taken;
    other_codes.codes.form_code = 2;
    std::string before = bytes;
    // Another word or other codes under the reading: nothing goes.
    EXPECT_EQ(Remove(&bytes, {other_word, other_codes}), 0) << c.label;
    EXPECT_TRUE(bytes == before) << c.label;
    EXPECT_EQ(Remove(&bytes, {c.taken}), 1) << c.label;
    EXPECT_TRUE(Check(bytes).sound()) << c.label << Check(bytes);
    EXPECT_EQ(Shapes(bytes), c.left) << c.label;
  }
}

// Both forms share reading and word and differ in form_code alone, so they become two items of one
// record. Taking them out one at a time tests the item step apart from the step where record and
// group go.
TEST(Removal, AnItemGoesAloneAndTheRecordWithItsLast) {
  FormToStore first = Form("いく"_sj, "行く"_sj);
  FormToStore second = first;
  second.codes.form_code = 3;
  std::string one = EmptyFile(true);
  Register(&one, {first});
  std::string two = EmptyFile(true);
  Register(&two, {first, second});
  std::string taken = two;
  EXPECT_EQ(Remove(&taken, {second}), 1);
  // The group keeps its record and short header, without the item.
  EXPECT_TRUE(taken == one);
  EXPECT_EQ(Remove(&taken, {first}), 1);
  EXPECT_TRUE(taken == EmptyFile(true));
}

TEST(Removal, TheLongestReadingAGroupStoresIsRemovedAndALongerRefused) {
  std::string longest;
  // A block's first group has no neighbour to share a prefix with and stores its whole reading, so
  // kMaxStoredTail codes is the longest reading that fits there.
  for (std::size_t i = 0; i < kMaxStoredTail; ++i) longest += "あ"_sj;
  const FormToStore fits = Form(longest, "行く"_sj);
  const FormToStore longer = Form(longest + std::string("あ"_sj), "行く"_sj);
  std::string bytes = EmptyFile(true);
  Register(&bytes, {fits});
  std::unique_ptr<DictionaryRemoval> dictionary = OpenForRemoval(&bytes);
  // The refused form comes first to show that a refusal neither ends the run nor disturbs the
  // removal after it.
  EXPECT_EQ(dictionary->Remove(longer), RemoveStatus::kBadReading);
  EXPECT_EQ(dictionary->Remove(fits), RemoveStatus::kRemoved);
  dictionary->Finish();
  EXPECT_TRUE(bytes == EmptyFile(true));
}

// Readings of two codes from a few kana, each with a long word: a few
// forms fill a 1024-byte block.
Forms TwoCodeForms() {
  Forms forms;
  const std::string_view kana[] = {"あ"_sj, "か"_sj, "さ"_sj, "た"_sj,
                                   "な"_sj, "は"_sj, "ま"_sj, "や"_sj};
  // Yields 64 forms, eight for each first kana, in ascending order of reading. The tests rely on
  // that order when they take a range of indexes as a stretch of the chain.
  for (std::string_view first : kana) {
    for (std::string_view second : kana) {
      forms.push_back(
          Form(std::string(first) + std::string(second), std::string(30, 'w')));
    }
  }
  return forms;
}

// Takes out runs of neighbouring forms long enough to empty a block, and checks that the file gets
// shorter by it.
TEST(Removal, AnEmptiedBlockLeavesTheChainAndTheFile) {
  const Forms forms = TwoCodeForms();
  std::string bytes = EmptyFile(false);
  Register(&bytes, forms);
  ASSERT_GT(Blocks(bytes, false), 3u);
  const std::vector<std::string> all = Listing(bytes);
  // Whole blocks' worth of forms: at the chain's start, inside, at its end.
  const struct {
    // With eight forms to a first kana, {0, 16} is the first two kana, {48, 16} the last two, and
    // {20, 32} starts and ends in the middle of a kana's forms.
    const char* label;
    std::size_t first;
    std::size_t count;
  } cases[] = {{"chain's start", 0, 16}, {"middle", 20, 32}, {"end", 48, 16}};
  for (const auto& c : cases) {
    std::string left = bytes;
    const Forms taken(forms.begin() + c.first,
                      forms.begin() + c.first + c.count);
    std::string only_taken = EmptyFile(false);
    Register(&only_taken, taken);
    EXPECT_EQ(Remove(&left, taken), static_cast<std::int32_t>(c.count))
        << c.label;
    const CheckReport report = Check(left);
    // A whole block's groups went: the chain is numbered afresh without
    // it, and the file ends after the blocks it counts.
    EXPECT_EQ(report.status(), CheckStatus::kSound) << c.label << report;
    EXPECT_EQ(Listing(left), Less(all, Listing(only_taken))) << c.label;
    // Exactly one block goes in each case, even when half of the forms are taken: blocks that
    // merely lose some groups stay, and are not merged with their neighbours.
    EXPECT_EQ(left.size(), bytes.size() - kSmallBlockSize) << c.label;
  }
}

// The chain of a sound dictionary.
std::vector<ChainBlock> ChainOf(std::string* bytes) {
  ChainLayout layout;
  EXPECT_TRUE(
      CheckDictionaryFile(platform::MemoryFile(bytes), &layout).sound());
  return layout.chain;
}

// bytes (1024-byte blocks) with its chain's blocks, numbered in chain
// order, given the numbers at_position[i] in turn.
std::string Renumbered(const std::string& bytes,
                       const std::vector<std::uint16_t>& at_position) {
  std::string result = bytes;
  for (std::size_t i = 0; i < at_position.size(); ++i) {
    std::string block =
        bytes.substr((1 + i) * kSmallBlockSize, kSmallBlockSize);
    const std::uint16_t link =
        i + 1 < at_position.size() ? at_position[i + 1] : kNoLink;
    EncodeFixed16(reinterpret_cast<std::uint8_t*>(block.data()), link);
    result.replace((1 + std::size_t{at_position[i]}) * kSmallBlockSize,
                   kSmallBlockSize, block);
  }
  return result;
}

TEST(Removal, AMultiEntryIndexStaysSound) {
  const Forms forms = TwoCodeForms();
  std::string registered = EmptyFile(false);
  Register(&registered, forms);
  std::vector<ChainBlock> chain = ChainOf(&registered);
  BlockFile file(std::make_unique<platform::MemoryFile>(&registered));
  BlockCache nothing_kept(file.BlockSize(), 0, &file);
  // Brings the blocks into chain order, which Renumbered needs, and keeps chain in step, so that
  // chain[i] describes the block at position i from here on.
  CompactChain(&file, &nothing_kept, &chain);
  ASSERT_EQ(chain.size(), 5u);
  // As another program may index it: blocks 0, 1 and 2 named by the index,
  // at chain positions 0, 3 and 2; entry i the last reading in front of
  // the block entry i + 1 names, the last entry the chain's.
  std::string indexed = Renumbered(registered, {0, 3, 2, 1, 4});
  // The last readings of these positions rise along the chain, and the final entry's is the
  // chain's last, so the entries cover all stored readings.
  const std::size_t entry_positions[] = {2, 3, 4};
  std::string entries;
  for (std::size_t position : entry_positions) {
    const ReadingCode& last = chain[position].last_reading;
    entries += static_cast<char>(last.size());  // no prefix shared
    entries.append(last.data(), last.size());
    entries += '\0';
  }
  entries += '\0';
  // Replaces as many bytes as it inserts, so the data blocks behind the index keep their offsets.
  indexed.replace(kIndexOffset, entries.size(), entries);
  EncodeFixed16(
      reinterpret_cast<std::uint8_t*>(indexed.data()) + kOffsetIndexEntryCount,
      std::size(entry_positions));
  ASSERT_TRUE(Check(indexed).sound()) << Check(indexed);
  const std::vector<std::string> all = Listing(indexed);

  // The forms of the block at each chain position.
  auto block_forms = [&](std::size_t position) {
    // Picks forms above the previous position's last reading and up to this one's own. The bounds
    // come from the chain before any removal, so a position keeps standing for the same forms even
    // after earlier steps moved their bytes to another block.
    Forms in_block;
    for (const FormToStore& form : forms) {
      if (CompareReadings(form.reading, chain[position].last_reading) <= 0 &&
          (position == 0 ||
           CompareReadings(form.reading, chain[position - 1].last_reading) >
               0)) {
        in_block.push_back(form);
      }
    }
    return in_block;
  };
  // Numbers by position are 0, 3, 2, 1, 4, with 0, 1 and 2 indexed. Position 3 (block 1) can take
  // over block 4 behind it. Position 2 (block 2) has indexed block 1 behind it and falls back on
  // block 3 in front. Position 0 takes over block 3, and position 1 is block 3 itself, which
  // simply leaves.
  const struct {
    const char* label;
    std::vector<std::size_t> positions;  // the blocks emptied, in turn
    std::int32_t kept;  // forms whose block the index holds in place
  } cases[] = {
      {"an indexed block takes the next one's bytes", {3}, 0},
      {"an indexed block takes the previous one's bytes", {2}, 0},
      {"the chain's start takes the next block's bytes", {0}, 0},
      {"a block nothing indexes", {1}, 0},
      {"everything, from the end", {4, 3, 2, 1, 0}, 3},
  };
  for (const auto& c : cases) {
    std::string left = indexed;
    std::int32_t removed = 0;
    std::int32_t kept = 0;
    for (std::size_t position : c.positions) {
      // Each position gets a run of its own, so the next one starts from the chain that the
      // finished and compacted file holds.
      std::unique_ptr<DictionaryRemoval> dictionary = OpenForRemoval(&left);
      for (const FormToStore& form : block_forms(position)) {
        dictionary->Remove(form);
      }
      dictionary->Finish();
      removed += dictionary->RemovedCount();
      kept += dictionary->RefusedCount();
      EXPECT_EQ(Check(left).status(), CheckStatus::kSound)
          << c.label << ", position " << position << ": " << Check(left);
    }
    // From the end: block 4 leaves; block 1 then has only indexed block 2 beside it and keeps one
    // form. Block 2 takes over block 3's bytes, so position 1's forms now sit between blocks 0 and
    // 1, both indexed, and one stays. Block 0 has just block 2 next to it and keeps the third.
    EXPECT_EQ(kept, c.kept) << c.label;
    EXPECT_EQ(Listing(left).size(), all.size() - removed) << c.label;
  }
}

// Builds a dictionary with two kinds of unused space and checks that adding to it ends with the
// same items and the same size as adding to one without any.
TEST(Removal, AnAddGivesBackUnusedSpaceFirst) {
  const Forms forms = TwoCodeForms();
  const Forms a(forms.begin(), forms.begin() + 40);
  const Forms b(forms.begin() + 20, forms.end());
  std::string only_a = EmptyFile(false);
  Register(&only_a, a);
  std::string both = only_a;
  Register(&both, b);
  // As an earlier program left a removal: a counted block no link
  // reaches, data block 2, and a block beyond the count.
  std::string left_over = only_a;
  std::vector<ChainBlock> chain = ChainOf(&left_over);
  BlockFile file(std::make_unique<platform::MemoryFile>(&left_over));
  BlockCache nothing_kept(file.BlockSize(), 0, &file);
  CompactChain(&file, &nothing_kept, &chain);
  std::vector<std::uint16_t> numbers;
  for (std::uint16_t i = 0; i < chain.size(); ++i) {
    // Leaves out number 2: a chain of three blocks gets 0, 1 and 3. Block 2 keeps the old copy of
    // position 2's bytes, so the unused block is not blank but holds groups no link leads to.
    numbers.push_back(i < 2 ? i : static_cast<std::uint16_t>(i + 1));
  }
  left_over =
      Renumbered(left_over + std::string(kSmallBlockSize, '\0'), numbers);
  // The count has to include the skipped number: three chain blocks numbered up to 3 make four
  // counted blocks.
  EncodeFixed16(
      reinterpret_cast<std::uint8_t*>(left_over.data()) + kOffsetDataBlockCount,
      static_cast<std::uint16_t>(chain.size() + 1));
  // Appended after the count was set, so this block lies past what the header counts.
  left_over += std::string(kSmallBlockSize, '\0');
  // Confirms the setup: the checker must see the unused space, while the listing must not show the
  // stale groups.
  ASSERT_EQ(Check(left_over).status(), CheckStatus::kUnusedSpace);
  ASSERT_EQ(Listing(left_over), Listing(only_a));

  Register(&left_over, b);
  EXPECT_EQ(Check(left_over).status(), CheckStatus::kSound) << Check(left_over);
  EXPECT_EQ(Listing(left_over), Listing(both));
  EXPECT_EQ(left_over.size(), both.size());
}

// A file in memory that counts its writes by offset.
class WriteCountingFile : public platform::MemoryFile {
 public:
  // The map belongs to the test because the file itself is handed over to the dictionary; it must
  // outlive that dictionary.
  WriteCountingFile(std::string* bytes, std::map<std::uint64_t, int>* writes)
      : MemoryFile(bytes), writes_(writes) {}
  platform::MaybeError WriteAt(std::uint64_t offset, const void* buf,
                               std::size_t n) override {
    // Counted before the write is passed on, so a failed attempt counts too.
    ++(*writes_)[offset];
    return MemoryFile::WriteAt(offset, buf, n);
  }

 private:
  std::map<std::uint64_t, int>* writes_;
};

TEST(Removal, EachChangedBlockIsWrittenOnce) {
  const std::vector<std::string> lines = WordFileLines("seed3-shuffled.txt");
  const Forms forms = FormsOf(lines);
  std::string bytes = EmptyFile(false);
  Register(&bytes, forms);
  ASSERT_GT(Blocks(bytes, false), 10u);
  // Every other form: most blocks lose several, some are emptied.
  Forms taken;
  for (std::size_t i = 0; i < forms.size(); i += 2) taken.push_back(forms[i]);
  std::string expected = bytes;
  // An ordinary run on a copy supplies the expected bytes, so the counted run is checked for its
  // result as well as for its number of writes.
  Remove(&expected, taken);

  std::map<std::uint64_t, int> writes;
  std::unique_ptr<DictionaryRemoval> dictionary = DictionaryRemoval::Open(
      std::make_unique<WriteCountingFile>(&bytes, &writes), {.existing = true});
  for (const FormToStore& form : taken) dictionary->Remove(form);
  ASSERT_GT(dictionary->RemovedCount(), 100);
  // While forms are being removed, changes must stay in the cache; a block written early and
  // changed again later would be written twice.
  EXPECT_TRUE(writes.empty()) << "written before the end";
  dictionary->Finish();
  EXPECT_TRUE(bytes == expected);
  EXPECT_GT(writes.size(), 5u);
  // Blocks were emptied: the header's count changes, and blocks move.
  EXPECT_TRUE(writes.contains(0));
  for (const auto& [offset, count] : writes) {
    // The number printed is a position in the file: 0 is the header and data block n appears as n
    // + 1.
    EXPECT_EQ(count, 1) << "block " << offset / kSmallBlockSize;
  }
}

// The dictionary is opened while still sound, so the damage is not found at opening but when
// Remove reads the block.
TEST(Removal, ADamagedBlockOnTheWayEndsTheRun) {
  std::string bytes = EmptyFile(true);
  Register(&bytes, {Form("いく"_sj, "行く"_sj)});
  std::unique_ptr<DictionaryRemoval> dictionary = OpenForRemoval(&bytes);
  // Reaches the open dictionary because its file reads from this same string; the offset lies in
  // data block 0, which holds the only group.
  bytes[kLargeBlockSize + 4] = 0x01;  // the group's length
  EXPECT_THROW(dictionary->Remove(Form("いく"_sj, "行く"_sj)), FatalError);
}

}  // namespace
}  // namespace moriven
