// Corruption sweep: every structural byte of small golden dictionaries,
// flipped one at a time.
//
// For each damaged copy the checker and the dump must end (the sanitizers
// watch their reads). A copy the checker still calls sound must really be
// sound: the registration walk takes a new form into it without finding a
// broken group, and the result passes the checker again.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "base/fatal_error.h"
#include "dictionary/block_cursor.h"
#include "dictionary/block_file.h"
#include "dictionary/checker.h"
#include "dictionary/checker_for_test.h"
#include "dictionary/dump.h"
#include "dictionary/dump_for_test.h"
#include "dictionary/layout.h"
#include "dictionary/records.h"
#include "dictionary/registration.h"
#include "gtest/gtest.h"
#include "platform/file.h"
#include "text/sjis_literal.h"

namespace moriven {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes ReadFixture(const std::string& name) {
  std::ifstream in(
      std::string(MORIVEN_SOURCE_DIR) + "/tests/data/kovdump/" + name,
      std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// File offsets of the bytes that carry structure: the header's counts,
// sizes and flag, the index, every data block's link and used length, and
// every group header, item tag and item count byte along the chain.
std::set<std::size_t> StructuralBytes(const Bytes& file) {
  const HeaderFields header = DecodeHeaderFields(file);
  const std::size_t size = header.BlockSize();
  std::set<std::size_t> at;
  for (std::size_t i = kOffsetIndexEntryCount; i <= kOffsetLargeBlockFlag;
       ++i) {
    at.insert(i);
  }
  for (std::size_t i = kIndexOffset; i < kIndexOffset + 4; ++i) at.insert(i);
  for (std::uint16_t r = 0; r < header.data_block_count; ++r) {
    const std::size_t base = (header.DataBlockBase() + r) * size;
    BlockImage image{};
    std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(base), size,
                image.begin());
    for (std::size_t i = 0; i < kBlockHeaderSize; ++i) at.insert(base + i);
    BlockCursor groups = BlockCursor::OverBlock(image, header.BlockCapacity());
    for (; groups.Valid(); groups.Next()) {
      const std::uint16_t stored =
          groups.first_record() - groups.header().tail_length;
      for (std::uint16_t i = groups.start(); i < stored; ++i)
        at.insert(base + i);
      RecordCursor records(image, groups.first_record(), groups.end(),
                           ItemRule::kStrict);
      for (; records.Valid(); records.Next()) {
        for (ItemCursor item = records.items(); item.Valid(); item.Next()) {
          at.insert(base + item.start());
          if (item.tag_byte() == kItemZ) at.insert(base + item.start() + 1);
        }
      }
    }
  }
  return at;
}

// Registers one new form into the dictionary file held in bytes; false
// when the registration walk refuses the file.
bool RegisterOneForm(std::string* bytes) {
  FormToStore form;
  form.reading.assign("\xAA\xAA\xAA");  // あああ: between the golden readings
  form.word.assign("アアア"_sj);
  form.codes = {66, 80, 1};
  try {
    BlockFile file(std::make_unique<platform::MemoryFile>(bytes));
    ChainMapLocator locator(file.IndexNodes(), file.BlockCapacity());
    BlockCache cache(file.BlockSize(), 0, &file);
    Registrar registrar(&file, &locator, &cache);
    registrar.Register(form);
  } catch (const FatalError&) {
    return false;
  }
  return true;
}

struct SweepFigures {
  std::size_t flips = 0;
  std::size_t damaged = 0;
  std::size_t still_sound = 0;
};

void Sweep(const std::string& fixture, SweepFigures* figures) {
  const Bytes golden = ReadFixture(fixture);
  ASSERT_TRUE(CheckDictionaryBytes(golden).sound()) << fixture;
  for (std::size_t offset : StructuralBytes(golden)) {
    // Each single bit, and the whole byte inverted.
    for (unsigned mask :
         {0x01u, 0x02u, 0x04u, 0x08u, 0x10u, 0x20u, 0x40u, 0x80u, 0xFFu}) {
      Bytes file = golden;
      file[offset] ^= static_cast<std::uint8_t>(mask);
      ++figures->flips;
      StringSink out;
      const CheckReport report = DumpDictionary(file, &out);
      if (report.status() == CheckStatus::kDamaged) {
        ++figures->damaged;
        continue;
      }
      ++figures->still_sound;
      ASSERT_EQ(out.bytes().find("; damaged:"), std::string::npos)
          << fixture << " offset " << offset << " mask " << mask;
      std::string held(file.begin(), file.end());
      ASSERT_TRUE(RegisterOneForm(&held))
          << fixture << " offset " << offset << " mask " << mask
          << ": the checker called it sound, registration found damage";
      const CheckReport after =
          CheckDictionaryFile(platform::MemoryFile(&held));
      ASSERT_NE(after.status(), CheckStatus::kDamaged)
          << fixture << " offset " << offset << " mask " << mask << ": "
          << after;
    }
  }
}

TEST(CorruptionSweep, EveryStructuralByteOfBothBlockSizes) {
  for (const char* fixture : {"example_2048.dic", "example_1024.dic"}) {
    SweepFigures figures;
    Sweep(fixture, &figures);
    EXPECT_GT(figures.damaged, figures.flips / 2) << fixture;
    ::testing::Test::RecordProperty(std::string(fixture) + "_flips",
                                    std::to_string(figures.flips));
    ::testing::Test::RecordProperty(std::string(fixture) + "_damaged",
                                    std::to_string(figures.damaged));
    ::testing::Test::RecordProperty(std::string(fixture) + "_still_sound",
                                    std::to_string(figures.still_sound));
  }
}

// Any byte at all, not only the structural ones, in the small fixture.
TEST(CorruptionSweep, EveryByteOfTheSmallFixtureEndsCleanly) {
  const Bytes golden = ReadFixture("example_1024.dic");
  for (std::size_t offset = 0; offset < golden.size(); ++offset) {
    Bytes file = golden;
    file[offset] ^= 0xFF;
    StringSink out;
    const CheckReport report = DumpDictionary(file, &out);
    if (report.status() != CheckStatus::kDamaged) {
      ASSERT_EQ(out.bytes().find("; damaged:"), std::string::npos) << offset;
    }
  }
}

// Every input the dictionary fuzz target keeps, replayed.
TEST(CorruptionSweep, FuzzCorpusReplays) {
  const std::string dir =
      std::string(MORIVEN_SOURCE_DIR) + "/fuzz/corpus/fuzz_dictionary";
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const Bytes file(std::istreambuf_iterator<char>(in), {});
    StringSink out;
    const CheckReport report = DumpDictionary(file, &out);
    if (report.status() != CheckStatus::kDamaged) {
      EXPECT_EQ(out.bytes().find("; damaged:"), std::string::npos)
          << entry.path();
    }
    ++files;
  }
  EXPECT_GE(files, 5u);
}

}  // namespace
}  // namespace moriven
