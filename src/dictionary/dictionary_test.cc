#include "dictionary/dictionary.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "app/form_registration.h"
#include "conjugation/expansion.h"
#include "conjugation/verb_recognition.h"
#include "dictionary/block_cursor.h"
#include "dictionary/block_file.h"
#include "dictionary/checker.h"
#include "dictionary/checker_for_test.h"
#include "dictionary/coding.h"
#include "dictionary/form_placement.h"
#include "dictionary/layout.h"
#include "dictionary/records.h"
#include "platform/file.h"
#include "text/reading_code.h"
#include "text/sjis_literal.h"
#include "wordfile/word_line.h"

namespace moriven {
namespace {

// reading -> written form -> items in the order they were stored.
using Model =
    std::map<std::string, std::map<std::string, std::vector<std::string>>>;

const std::string kRegistered(" を登録しました"_sj);
const std::string kAlready(" は登録されています"_sj);
const std::string kFull(" はこれ以上おなじ読みで登録できません"_sj);
const std::string kBadReading(" は読みが不正です"_sj);
const std::string kExtension("### 拡張ブロックを作成します #"_sj);

// Hands each form to the dictionary and checks its report against the
// model, which it keeps up to date.
class ModelCheckingSink : public FormSink {
 public:
  // None of the three is owned, and out must be the sink that reports writes to: AcceptForm clears
  // it, forwards the form and takes its whole content as the report on that one form.
  ModelCheckingSink(FormSink* reports, StringSink* out, Model* model)
      : reports_(reports), out_(out), model_(model) {}

  void AcceptForm(const WordEntry& entry, const FormEntry& form,
                  std::string_view current_line) override {
    out_->clear();
    reports_->AcceptForm(entry, form, current_line);
    const std::string line(current_line);
    const std::string& report = out_->bytes();
    if (entry.reading.size() >= kMaxReadingCodes) {
      EXPECT_EQ(report, line + kBadReading + "\r\n");
      ++bad;
      return;
    }
    const FormBytes bytes = PrepareForm(ToStore(entry, form));
    const std::string item(bytes.item.begin(),
                           bytes.item.begin() + bytes.item_size);
    // Subscripting creates the reading and the word even when the form is then turned away as
    // full, so the model can hold empty lists. The property test erases them before it compares.
    std::vector<std::string>& items =
        (*model_)[std::string(entry.reading.view())]
                 [std::string(entry.word.view())];
    if (std::find(items.begin(), items.end(), item) != items.end()) {
      EXPECT_EQ(report, line + kAlready + "\r\n");
      ++duplicates;
      return;
    }
    // The model cannot tell when a reading is full, so this answer is accepted as given and
    // counted. The item must stay out of the model, or the read-back would miss it.
    if (report == line + kFull + "\r\n") {
      ++full;
      return;
    }
    std::string expected = line + kRegistered + "\r\n";
    // rfind from position 0 is a prefix test. The extension line is copied from the report through
    // its CR LF (the + 2), so its text after the prefix is not checked, but the registered line
    // must follow it exactly.
    if (report.rfind(kExtension, 0) == 0) {
      ++extensions;
      expected = report.substr(0, report.find("\r\n") + 2) + expected;
    }
    EXPECT_EQ(report, expected);
    items.push_back(item);
    ++registered;
  }

  int registered = 0;
  int duplicates = 0;
  int full = 0;
  int extensions = 0;
  int bad = 0;

 private:
  FormSink* reports_;
  StringSink* out_;
  Model* model_;
};

// What a decoder reads back from the file: the chain from data block 0.
Model ReadBack(const std::string& bytes) {
  Model model;
  const HeaderFields header = DecodeHeaderFields(
      {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  const std::size_t size = header.BlockSize();
  std::uint16_t r = 0;
  for (int guard = 0; r != kNoLink && guard <= header.data_block_count;
       ++guard) {
    BlockImage block{};
    const std::size_t at = (r + header.DataBlockBase()) * size;
    std::copy_n(bytes.begin() + at, size, block.begin());
    BlockCursor groups = BlockCursor::OverBlock(block, header.BlockCapacity());
    for (; groups.Valid(); groups.Next()) {
      const Text64 reading_text = ReadingToText(groups.reading());
      auto& words = model[std::string(groups.reading().view())];
      RecordCursor records(block, groups.first_record(), groups.end(),
                           ItemRule::kStrict);
      for (; records.Valid(); records.Next()) {
        auto& items = words[std::string(
            DecodeWordText(records.text(), reading_text.view()).view())];
        for (ItemCursor item = records.items(); item.Valid(); item.Next()) {
          items.emplace_back(item.bytes());
        }
      }
      EXPECT_EQ(records.damage(), BlockDamage::kNone);
    }
    EXPECT_EQ(groups.damage(), BlockDamage::kNone);
    r = BlockLinkOf(block);
  }
  return model;
}

// Word-file lines rich in shared prefixes, homonyms, repeated lines,
// doubled quotes, split entries and long readings.
class LineMaker {
 public:
  // The seed fixes the whole sequence, so two makers with one seed yield the same lines. The first
  // test relies on this to register the same forms twice.
  explicit LineMaker(unsigned seed) : random_(seed) {}

  std::string Next() {
    // About one line in eight repeats an earlier one, a steady source of duplicates. The test for
    // empty must come first, as Pick(0) would divide by zero.
    if (!made_.empty() && Pick(8) == 0) return made_[Pick(made_.size())];
    std::string line = Pick(12) == 0 ? Split() : Plain();
    made_.push_back(line);
    return line;
  }

 private:
  std::size_t Pick(std::size_t n) { return random_() % n; }

  // Readings from few kana, so that prefixes are shared.
  std::string Stem(std::size_t length) {
    static const std::string_view kKana[] = {"か"_sj, "き"_sj, "な"_sj,
                                             "も"_sj, "あ"_sj, "ん"_sj};
    std::string s;
    for (std::size_t i = 0; i < length; ++i) s.append(kKana[Pick(6)]);
    return s;
  }
  std::size_t StemLength() {
    // One stem in forty has 22 to 28 kana, the others 1 to 5. The verb comes on top, which brings
    // the long ones near the length limit; the property test demands that some be refused.
    return Pick(40) == 0 ? 22 + Pick(7) : 1 + Pick(5);
  }

  // The written stem: the reading itself (a marker), kanji, or text with a
  // doubled quote; few choices, so words repeat across readings.
  std::string WrittenStem(const std::string& reading_stem) {
    static const std::string_view kWords[] = {"持って"_sj, "気"_sj, "出て"_sj,
                                              "勉強"_sj, "A\"\"B"};
    // Choices 0 to 4 take a word from the table, 5 and 6 the stem itself, so about two stems in
    // seven are written as they are read.
    const std::size_t choice = Pick(7);
    if (choice >= 5) return reading_stem;
    return std::string(kWords[choice]);
  }

  std::string Plain() {
    struct Verb {
      std::string_view reading, written, pos;
    };
    static const Verb kVerbs[] = {{"いく"_sj, "行く"_sj, "いく"_sj},
                                  {"いく"_sj, "いく"_sj, "いく"_sj},
                                  {"ゆく"_sj, "ゆく"_sj, "ゆく"_sj},
                                  {"くる"_sj, "来る"_sj, "くる"_sj},
                                  {"くる"_sj, "くる"_sj, "連用形＋.くる"_sj},
                                  {"する"_sj, "する"_sj, "する"_sj}};
    const Verb& verb = kVerbs[Pick(6)];
    const std::string stem = Stem(StemLength());
    return stem + std::string(verb.reading) + "\t\"" + WrittenStem(stem) +
           std::string(verb.written) + "\":" + std::string(verb.pos);
  }

  std::string Split() {
    // A stem かき gives the reading かき/する and two quoted written parts, the second being する.
    const std::string stem = Stem(1 + Pick(3));
    return stem + "/" + std::string("する"_sj) + "\t\"" + WrittenStem(stem) +
           "\"/\"" + std::string("する"_sj) +
           "\":" + std::string("連語.する"_sj);
  }

  std::mt19937 random_;
  std::vector<std::string> made_;
};

// A file in memory that counts its reads.
class CountingFile : public platform::MemoryFile {
 public:
  CountingFile(std::string* bytes, int* reads)
      : MemoryFile(bytes), reads_(reads) {}
  platform::Result<std::size_t> ReadAt(std::uint64_t offset, void* buf,
                                       std::size_t n) const override {
    // The counter lives outside the file object, because the dictionary takes ownership of the
    // file while the test still needs the total.
    ++*reads_;
    return MemoryFile::ReadAt(offset, buf, n);
  }

 private:
  int* reads_;
};

// Hands the forms of count lines of the maker's to sink.
void ExpandLines(FormSink* sink, unsigned seed, int count) {
  StringSink refusals;
  LineMaker maker(seed);
  for (int i = 0; i < count; ++i) {
    WordEntry entry;
    Recognition recognition;
    ASSERT_TRUE(ParseWordLine(maker.Next(), &refusals, &entry));
    ASSERT_TRUE(RecognizeSpecialVerb(&entry, &recognition));
    Text255 current_line;
    ExpandEntry(entry, recognition, /*listing_mode=*/false, &current_line,
                sink);
  }
}

// Registers the forms of count lines of the maker's.
void RegisterLines(DictionaryRegistration* dictionary, unsigned seed,
                   int count) {
  StringSink out;
  StringSink console;
  RegisteringSink reports(dictionary, &out, &console,
                          /*output_redirected=*/false);
  ExpandLines(&reports, seed, count);
}

// A new dictionary in memory holding the forms of count lines of the
// maker's, and how many were registered.
struct RegisteredDictionary {
  std::string bytes;
  std::int32_t forms = 0;
};

RegisteredDictionary DictionaryOfLines(int count) {
  RegisteredDictionary made;
  platform::MemoryFile bytes_file(&made.bytes);
  CreateEmptyDictionary(&bytes_file);
  std::unique_ptr<DictionaryRegistration> registration =
      DictionaryRegistration::Open(
          std::make_unique<platform::MemoryFile>(&made.bytes));
  RegisterLines(registration.get(), 1, count);
  made.forms = registration->RegisteredCount();
  registration->Finish();  // the changed blocks reach the file
  return made;
}

TEST(DictionaryTest,
     AnExistingDictionaryIsReadOnceByTheCheckAndOnceBySearches) {
  std::string bytes = DictionaryOfLines(1000).bytes;
  const std::size_t blocks = bytes.size() / 2048;
  ASSERT_GT(blocks, 10u);
  int reads = 0;
  std::unique_ptr<DictionaryRegistration> again = DictionaryRegistration::Open(
      std::make_unique<CountingFile>(&bytes, &reads), {.existing = true});
  RegisterLines(again.get(), 1, 1000);  // every form is found again
  EXPECT_EQ(again->RegisteredCount(), 0);
  // The check's walk gives the chain map, and a block a search reads is
  // kept: each block is read twice at most, the header a few times.
  EXPECT_LE(reads, static_cast<int>(2 * blocks + 4)) << blocks << " blocks";
}

// A file in memory that counts, for each block, the reads that touch it.
class BlockReadCountingFile : public platform::MemoryFile {
 public:
  BlockReadCountingFile(std::string* bytes, std::map<std::uint64_t, int>* reads)
      : MemoryFile(bytes), reads_(reads) {}
  platform::Result<std::size_t> ReadAt(std::uint64_t offset, void* buf,
                                       std::size_t n) const override {
    for (std::uint64_t block = offset / kLargeBlockSize;
         n != 0 && block <= (offset + n - 1) / kLargeBlockSize; ++block) {
      ++(*reads_)[block];
    }
    return MemoryFile::ReadAt(offset, buf, n);
  }

 private:
  std::map<std::uint64_t, int>* reads_;
};

// Takes the forms of count lines of the maker's out.
void RemoveLines(DictionaryRemoval* dictionary, unsigned seed, int count) {
  StringSink out;
  RemovingSink reports(dictionary, &out);
  ExpandLines(&reports, seed, count);
}

// At a size the block cache holds, once the check has read the file, a
// registration and a removal read each block from the file once at most.
TEST(DictionaryTest, AtAHundredThousandFormsEachBlockIsReadOnceAfterTheCheck) {
  RegisteredDictionary made = DictionaryOfLines(14000);
  ASSERT_GT(made.forms, 90000);
  std::string bytes = std::move(made.bytes);
  ASSERT_GT(bytes.size() / kLargeBlockSize, 500u);
  std::map<std::uint64_t, int> reads;
  const auto expect_each_block_read_once = [&](const char* what) {
    for (const auto& [block, count] : reads) {
      EXPECT_LE(count, 1) << what << ": block " << block;
    }
    EXPECT_GT(reads.size(), 100u) << what;
  };
  {
    std::unique_ptr<DictionaryRegistration> adding =
        DictionaryRegistration::Open(
            std::make_unique<BlockReadCountingFile>(&bytes, &reads),
            {.existing = true});
    reads.clear();  // the check's
    RegisterLines(adding.get(), 2, 14000);
    ASSERT_GT(adding->RegisteredCount(), 50000);
    adding->Finish();
    expect_each_block_read_once("registration");
  }
  {
    reads.clear();
    std::unique_ptr<DictionaryRemoval> removing = DictionaryRemoval::Open(
        std::make_unique<BlockReadCountingFile>(&bytes, &reads),
        {.existing = true});
    reads.clear();
    RemoveLines(removing.get(), 1, 7000);
    ASSERT_GT(removing->RemovedCount(), 40000);
    removing->Finish();
    expect_each_block_read_once("removal");
  }
}

class DictionaryPropertyTest : public ::testing::TestWithParam<unsigned> {};

TEST_P(DictionaryPropertyTest, WhatIsReportedRegisteredCanBeReadBack) {
  std::string bytes;  // the dictionary file, in memory
  platform::MemoryFile bytes_file(&bytes);
  CreateEmptyDictionary(&bytes_file);
  StringSink out;
  StringSink console;
  std::unique_ptr<DictionaryRegistration> dictionary =
      DictionaryRegistration::Open(
          std::make_unique<platform::MemoryFile>(&bytes));
  RegisteringSink reports(dictionary.get(), &out, &console,
                          /*output_redirected=*/false);
  Model model;
  ModelCheckingSink sink(&reports, &out, &model);

  LineMaker maker(GetParam());
  StringSink refused;
  for (int i = 0; i < 2000; ++i) {
    const std::string line = maker.Next();
    WordEntry entry;
    Recognition recognition;
    refused.clear();
    ASSERT_TRUE(ParseWordLine(line, &refused, &entry)) << refused.bytes();
    ASSERT_TRUE(RecognizeSpecialVerb(&entry, &recognition)) << line;
    Text255 current_line;
    ExpandEntry(entry, recognition, /*listing_mode=*/false, &current_line,
                &sink);
    if (HasFatalFailure()) return;
  }
  EXPECT_EQ(dictionary->RegisteredCount(), sink.registered);
  EXPECT_GT(sink.duplicates, 0);
  EXPECT_GT(sink.extensions, 0);
  EXPECT_GT(sink.bad, 0);
  dictionary->Finish();
  dictionary.reset();

  const CheckReport report = CheckDictionaryBytes(std::span(
      reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  EXPECT_TRUE(report.sound()) << report;
  // Readings of 32 codes never reach the model; drop their empty slots.
  Model stored = model;
  for (auto it = stored.begin(); it != stored.end();) {
    for (auto w = it->second.begin(); w != it->second.end();) {
      w = w->second.empty() ? it->second.erase(w) : std::next(w);
    }
    it = it->second.empty() ? stored.erase(it) : std::next(it);
  }
  EXPECT_TRUE(ReadBack(bytes) == stored);
  std::size_t items = 0;
  for (const auto& [reading, words] : stored) {
    for (const auto& [word, list] : words) items += list.size();
  }
  EXPECT_EQ(items, static_cast<std::size_t>(sink.registered));
}

INSTANTIATE_TEST_SUITE_P(Seeds, DictionaryPropertyTest,
                         ::testing::Values(1u, 2u, 3u));

}  // namespace
}  // namespace moriven
