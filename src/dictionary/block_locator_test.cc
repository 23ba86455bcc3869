#include "dictionary/block_locator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/form_registration.h"
#include "conjugation/entry_loop.h"
#include "dictionary/block_cache.h"
#include "dictionary/block_cursor.h"
#include "dictionary/block_file.h"
#include "dictionary/coding.h"
#include "dictionary/file_builder_for_test.h"
#include "dictionary/reading_order.h"
#include "dictionary/registration.h"
#include "platform/file.h"
#include "text/sjis_literal.h"
#include "wordfile/line_reader.h"

namespace moriven {
namespace {

// How the edits of a run changed the chain, told from the writes alone.
struct EditKinds {
  int in_place = 0;
  int grow_split_in_two = 0;  // a grown group first in its block
  int grow_split_at_group = 0;
  int insert_split_in_two = 0;  // a new group in front of a block's first
  int insert_split_at_group = 0;
  int extension = 0;  // a block appended at the chain's end
  int spread = 0;     // more than one new block
};

ReadingCode FirstGroupReading(const BlockImage& image) {
  return BlockCursor::OverBlock(image, kSmallBlockSize - 1).reading();
}

// The chain map, with every edit classified on its way through.
class ClassifyingLocator : public BlockLocator {
 public:
  explicit ClassifyingLocator(const BlockFile& file) : map_(file) {}
  ~ClassifyingLocator() override = default;

  std::uint16_t StartBlock(const ReadingCode& reading) override {
    Classify();
    reading_ = reading;
    is_new_ = seen_.insert(std::string(reading.view())).second;
    return map_.StartBlock(reading);
  }
  void BlockWritten(std::uint16_t number, const BlockImage& image) override {
    writes_.push_back(image);
    map_.BlockWritten(number, image);
  }

  const EditKinds& kinds() {
    Classify();
    return kinds_;
  }
  bool mapped() const { return map_.mapped(); }

 private:
  void Classify() {
    if (writes_.empty()) return;
    const std::size_t added = writes_.size() - 1;
    const BlockImage& current = writes_.back();
    if (added == 0) {
      ++kinds_.in_place;
    } else if (added > 1) {
      ++kinds_.spread;
    } else if (CompareReadings(*LastGroupReading(writes_[0], kLargeCapacity),
                               reading_) == 0) {
      // The new block holds the new group alone.
      ++kinds_.extension;
    } else {
      const bool in_two =
          CompareReadings(FirstGroupReading(current), reading_) == 0;
      if (is_new_) {
        ++(in_two ? kinds_.insert_split_in_two : kinds_.insert_split_at_group);
      } else {
        ++(in_two ? kinds_.grow_split_in_two : kinds_.grow_split_at_group);
      }
    }
    writes_.clear();
  }

  static constexpr std::uint16_t kLargeCapacity = 2047;
  ChainMapLocator map_;
  ReadingCode reading_;
  bool is_new_ = false;
  std::set<std::string> seen_;
  std::vector<BlockImage> writes_;
  EditKinds kinds_;
};

// A registrar with the test's own locator, as the run's dictionary.
class RegistrarDictionary : public DictionaryRegistration {
 public:
  explicit RegistrarDictionary(Registrar* registrar) : registrar_(registrar) {}
  RegisterResult Register(const FormToStore& form) override {
    return registrar_->Register(form);
  }
  void Finish() override { registrar_->WriteBack(); }
  std::int32_t RegisteredCount() const override {
    return registrar_->registered_count();
  }
  std::int32_t PresentCount() const override {
    return registrar_->present_count();
  }
  std::int32_t RefusedCount() const override {
    return registrar_->refused_count();
  }

 private:
  Registrar* registrar_;
};

struct RunOutput {
  std::string out, console, dictionary;
  std::uint64_t cache_misses = 0;
  std::uint64_t resumed_searches = 0;
  std::uint64_t blocks_searched = 0;
  std::int32_t registered = 0;
};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Registers every form of words into a new dictionary, as a run does.
// The chain map runs with a cache of cache_capacity images, the walk
// without one.
RunOutput Register(const std::string& words, bool small_blocks, bool chain_map,
                   EditKinds* kinds = nullptr,
                   std::size_t cache_capacity = kDefaultCacheBlocks) {
  BlockImage header;
  BlockImage empty;
  BuildEmptyDictionary(&header, &empty);
  if (small_blocks) header[kOffsetLargeBlockFlag] = 0;
  const std::size_t size = small_blocks ? kSmallBlockSize : kLargeBlockSize;
  // The header-and-index area stays 2048 bytes: two small blocks.
  std::string bytes(header.begin(), header.end());
  bytes.append(empty.begin(), empty.begin() + size);

  StringSink out;
  StringSink console;
  BlockFile file(std::make_unique<platform::MemoryFile>(&bytes));
  std::unique_ptr<BlockLocator> locator;
  if (chain_map) {
    locator = std::make_unique<ClassifyingLocator>(file);
  } else {
    locator = std::make_unique<ChainMapLocator>(file.IndexNodes(),
                                                file.BlockCapacity());
  }
  BlockCache cache(file.BlockSize(), chain_map ? cache_capacity : 0, &file);
  // The walk searches every block from its first group.
  Registrar registrar(&file, locator.get(), &cache, /*resume=*/chain_map);
  RegistrarDictionary dictionary(&registrar);
  RegisteringSink forms(&dictionary, &out, &console, true);

  MemoryByteSource source(words);
  LineReader reader(&source);
  ExpandWordFile(&reader, &out, &forms);
  dictionary.Finish();
  if (chain_map) {
    auto* classifying = static_cast<ClassifyingLocator*>(locator.get());
    EXPECT_TRUE(classifying->mapped()) << "fell back to the walk";
    if (kinds != nullptr) *kinds = classifying->kinds();
  }
  return {out.bytes(),
          console.bytes(),
          bytes,
          cache.misses(),
          registrar.resumed_searches(),
          registrar.blocks_searched(),
          registrar.registered_count()};
}

std::string WordFile(const std::string& name) {
  return ReadAll(std::string(MORIVEN_SOURCE_DIR) + "/tests/data/words/" + name);
}

TEST(ChainMapLocatorTest, SameBytesAsTheWalkAlongTheChain) {
  EditKinds total;
  for (const char* name : {"seed3-shuffled.txt", "seed3-sorted.txt",
                           "seed4-shuffled.txt", "seed4-sorted.txt"}) {
    const std::string words = WordFile(name);
    ASSERT_FALSE(words.empty()) << name;
    for (bool small_blocks : {true, false}) {
      SCOPED_TRACE(std::string(name) + (small_blocks ? ", 1024" : ", 2048"));
      EditKinds kinds;
      const RunOutput fast = Register(words, small_blocks, true, &kinds);
      // A cache of three images drops blocks and reads them again.
      const RunOutput evicting =
          Register(words, small_blocks, true, nullptr, 3);
      const RunOutput walk = Register(words, small_blocks, false);
      EXPECT_TRUE(fast.out == walk.out);
      EXPECT_TRUE(fast.console == walk.console);
      EXPECT_TRUE(fast.dictionary == walk.dictionary);
      EXPECT_TRUE(evicting.out == walk.out);
      EXPECT_TRUE(evicting.dictionary == walk.dictionary);
      // Every block but the empty one the run began with was written
      // before it was searched, so only that one was read.
      EXPECT_EQ(fast.cache_misses, 1u);
      EXPECT_GT(evicting.cache_misses, 1u);
      EXPECT_GT(fast.resumed_searches, 0u);
      EXPECT_EQ(walk.resumed_searches, 0u);
      EXPECT_GT(fast.dictionary.size(), 8 * (small_blocks ? 1024u : 2048u));
      total.in_place += kinds.in_place;
      total.grow_split_in_two += kinds.grow_split_in_two;
      total.grow_split_at_group += kinds.grow_split_at_group;
      total.insert_split_in_two += kinds.insert_split_in_two;
      total.insert_split_at_group += kinds.insert_split_at_group;
      total.extension += kinds.extension;
      total.spread += kinds.spread;
    }
  }
  // Every way a block changes was taken.
  EXPECT_GT(total.in_place, 0);
  EXPECT_GT(total.grow_split_in_two, 0);
  EXPECT_GT(total.grow_split_at_group, 0);
  EXPECT_GT(total.insert_split_in_two, 0);
  EXPECT_GT(total.insert_split_at_group, 0);
  EXPECT_GT(total.extension, 0);
  EXPECT_GT(total.spread, 0);
}

// Entries of distinct three-kana stems in a shuffled order, 16 forms each.
std::string ShuffledEntries(int count) {
  const std::string_view kKana[] = {
      "あ"_sj, "い"_sj, "う"_sj, "え"_sj, "お"_sj, "か"_sj, "き"_sj, "く"_sj,
      "け"_sj, "こ"_sj, "さ"_sj, "し"_sj, "す"_sj, "せ"_sj, "そ"_sj, "た"_sj,
      "ち"_sj, "つ"_sj, "て"_sj, "と"_sj, "な"_sj, "に"_sj, "ぬ"_sj, "ね"_sj};
  constexpr int kKanaCount = static_cast<int>(std::size(kKana));
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i) {
    const std::string stem =
        std::string(kKana[i / kKanaCount / kKanaCount % kKanaCount]) +
        std::string(kKana[i / kKanaCount % kKanaCount]) +
        std::string(kKana[i % kKanaCount]);
    lines.push_back(stem + std::string("いく\t\""_sj) + stem +
                    std::string("行く\":いく\r\n"_sj));
  }
  std::mt19937 random(7);
  std::shuffle(lines.begin(), lines.end(), random);
  std::string words;
  for (const std::string& line : lines) words += line;
  return words;
}

// At a size the cache holds, a registration reads each block once at most
// and a search starts at the block where its form goes (or just before
// it): a search from the chain's start would stand at half the chain's
// blocks for every form.
TEST(ChainMapLocatorTest,
     AHundredThousandFormsReadEachBlockOnceAndWalkNoChain) {
  const RunOutput run = Register(ShuffledEntries(6250), /*small_blocks=*/false,
                                 /*chain_map=*/true);
  ASSERT_EQ(run.registered, 100000);
  const std::size_t blocks = run.dictionary.size() / kLargeBlockSize;
  ASSERT_GT(blocks, 1000u);
  EXPECT_EQ(run.cache_misses, 1u);  // the empty block the run began with
  // A form's search stands at its block, and seldom at the next as well.
  EXPECT_GE(run.blocks_searched, 100000u);
  EXPECT_LE(run.blocks_searched, 100000u + 100000u / 100)
      << blocks << " blocks";
}

TEST(ChainMapLocatorTest, AChainThatLoopsIsNotMapped) {
  const testing_files::Bytes made = testing_files::MakeFile({{1, {}}, {0, {}}});
  std::string bytes(made.begin(), made.end());
  const BlockFile file(std::make_unique<platform::MemoryFile>(&bytes));
  EXPECT_FALSE(ChainMapLocator(file).mapped());
}

// Removal keeps the map as the chain changes: a block's neighbours, a
// last reading moved down, a block gone; the index alone maps nothing.
TEST(ChainMapLocatorTest, FollowsTheChangesOfRemoval) {
  const auto reading = [](const char* codes) { return ReadingCode(codes); };
  const std::vector<IndexNode> index = {{reading("\x30"), 0}};
  // Blocks 0, 3, 2 in chain order.
  const std::vector<ChainBlock> chain = {
      {0, reading("\x30")}, {3, reading("\x40")}, {2, reading("\x50")}};
  ChainMapLocator locator(index, 2047, chain);
  ASSERT_TRUE(locator.mapped());
  EXPECT_EQ(locator.StartBlock(reading("\x41")), 2);
  EXPECT_EQ(locator.Previous(0), std::nullopt);
  EXPECT_EQ(locator.Previous(2), 3);
  EXPECT_EQ(locator.Next(3), 2);
  EXPECT_EQ(locator.Next(2), std::nullopt);

  // Block 3's last group goes: the reading after its new last is block 2's.
  locator.LastReadingChanged(3, reading("\x38"));
  EXPECT_EQ(locator.StartBlock(reading("\x39")), 2);
  EXPECT_EQ(locator.StartBlock(reading("\x38")), 3);
  locator.LeftChain(3);
  EXPECT_FALSE(locator.OnChain(3));
  EXPECT_EQ(locator.Next(0), 2);
  EXPECT_EQ(locator.StartBlock(reading("\x38")), 2);
  const std::vector<ChainBlock> left = locator.Chain();
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0].number, 0);
  EXPECT_EQ(left[1].number, 2);
  EXPECT_EQ(locator.ChainLength(), 2u);

  ChainMapLocator from_index(index, 2047);
  EXPECT_FALSE(from_index.mapped());
  EXPECT_EQ(from_index.StartBlock(reading("\x41")), 0);
}

// The walk inside a block orders each group against the form's reading
// from what it knew of the group before; it must agree with
// CompareReadings. Probes: every stored reading, and each cut short, grown
// and with its last code moved one up or down.
TEST(ChainMapLocatorTest, OrderingInsideABlockAgreesWithCompareReadings) {
  const RunOutput run = Register(WordFile("seed3-shuffled.txt"), true, true);
  const std::size_t size = kSmallBlockSize;
  std::vector<BlockImage> blocks;
  for (std::size_t at = 2 * size; at + size <= run.dictionary.size();
       at += size) {
    BlockImage image{};
    std::copy_n(run.dictionary.begin() + at, size, image.begin());
    blocks.push_back(image);
  }
  std::vector<ReadingCode> probes;
  for (const BlockImage& image : blocks) {
    for (BlockCursor groups =
             BlockCursor::OverBlock(image, kSmallBlockSize - 1);
         groups.Valid(); groups.Next()) {
      ReadingCode r = groups.reading();
      probes.push_back(r);
      ReadingCode shorter = r;
      shorter.truncate(r.size() - 1);
      probes.push_back(shorter);
      ReadingCode longer = r;
      longer.push_back(0xA7);
      probes.push_back(longer);
      for (int step : {-1, 1}) {
        ReadingCode moved = r;
        moved.set(r.size() - 1,
                  static_cast<std::uint8_t>(r[r.size() - 1] + step));
        probes.push_back(moved);
      }
    }
  }
  ASSERT_GT(probes.size(), 1000u);
  int checked = 0;
  for (std::size_t b = 0; b < blocks.size(); b += 7) {
    for (std::size_t p = b; p < probes.size(); p += 13) {
      std::size_t shared = 0;
      for (BlockCursor groups =
               BlockCursor::OverBlock(blocks[b], kSmallBlockSize - 1);
           groups.Valid(); groups.Next()) {
        const std::string_view tail = groups.stored_tail();
        const int order = OrderStoredTail(
            groups.header(), reinterpret_cast<const std::uint8_t*>(tail.data()),
            groups.previous_reading().size(), probes[p], &shared);
        ASSERT_EQ(order, CompareReadings(groups.reading(), probes[p]));
        ++checked;
        if (order >= 0) break;
      }
    }
  }
  EXPECT_GT(checked, 10000);
}

}  // namespace
}  // namespace moriven
