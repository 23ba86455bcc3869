/*
 * Tests the dictionary check mostly on files built in memory from one sound three-block chain. A
 * test copies that file, changes a few bytes at known offsets, runs the check and compares the
 * fault kind, block and offset it reports. The offsets are literal numbers tied to the bytes of
 * SoundBlocks, so a change there shifts the expected results of the damage cases as well. Further
 * tests cover groups at their size limits, unused blocks, files past 4 GiB, the chain layout the
 * walk gives back, and random damage, where the check only has to finish.
 */
#include "dictionary/checker.h"

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "dictionary/checked_chain.h"
#include "dictionary/checker_for_test.h"
#include "dictionary/coding.h"
#include "dictionary/file_builder_for_test.h"
#include "dictionary/layout.h"
#include "gtest/gtest.h"
#include "platform/file.h"

namespace moriven {
namespace {

using Bytes = std::vector<std::uint8_t>;

using testing_files::Block;
using testing_files::MakeFile;

// Three data blocks chained 0 -> 2 -> 1, readings ascending along the
// chain: AA B5 | AA B5 F1 (prefix 2, a split item) | B0 (two records) |
// E8 (a long header on a short group).
std::vector<Block> SoundBlocks() {
  // The trailing 4, 14 and 13 are offsets in the block: link and used length fill bytes 0 to 3, so
  // groups start at 4. In the short headers the low five bits of the first byte are the group's
  // length, header included, and the top three its count of stored reading codes: 0x4A is length
  // 10 with 2 codes. In the second byte the prefix is counted in steps of 4, so 0x88 is prefix 2.
  // Block 0 thus has groups at 4 to 13 and 14 to 31, and its used length is 32.
  return {
      {2, {0x4A, 0x80, 0xAA, 0xB5, 0xFD, 0x41, 0x58, 0x42, 0x00, 0x25,  // 4
           0x32, 0x88, 0xF1, 0x8E, 0x9D, 0x5A, 0x0D, 0x30, 0x00, 0x03,  // 14
           0x8D, 0x73, 0x82, 0xA9, 0x03, 0x42, 0x00, 0x25}},
      {kNoLink, {0x0A, 0x00, 0x01, 0xE8, 0xFD, 0x42, 0x58, 0x42, 0x00, 0x25}},
      {1,
       {0x33, 0x80, 0xB0, 0xFD, 0x41, 0x58, 0x42, 0x00, 0x25,          // 4
        0x80, 0x41, 0x58, 0x43, 0x00, 0x25, 0x58, 0x44, 0x00, 0x25}},  // 13
  };
}

// file with an index of the given entries (entry bytes, tails, further
// bytes).
Bytes IndexedBy(Bytes file, const Bytes& entries) {
  // Counts entries by their leading 1 byte, so no tail or further byte may be 1, or the count
  // comes out too high. {1, 0xB0, 0, 1, 0xFF, 0} gives 2. Only the low byte of the count is
  // written.
  file[16] =
      static_cast<std::uint8_t>(std::count(entries.begin(), entries.end(), 1));
  // Overwrites in place from file offset 256, where the index starts. Entry i belongs to data
  // block i, whatever that block's place in the chain.
  std::copy(entries.begin(), entries.end(), file.begin() + 256);
  return file;
}

// File offset of byte offset of data block index (2048-byte blocks).
std::size_t DataBlockOffset(std::size_t index, std::size_t offset) {
  // The extra 1 skips the header-and-index block in front: block 2, offset 8 is 3 * 2048 + 8 =
  // 6152. It does not fit files made with 1024-byte blocks.
  return (1 + index) * kLargeBlockSize + offset;
}

// Writes over existing bytes and never grows the file, so at plus the number of bytes must stay
// within it.
void Set(Bytes* file, std::size_t at, const Bytes& bytes) {
  std::copy(bytes.begin(), bytes.end(), file->begin() + at);
}

// These files must give no fault at all. Unused space counts as a failure here too, since sound()
// accepts only kNone.
TEST(Checker, SoundDictionaries) {
  BlockImage header;
  BlockImage data;
  // A new dictionary is its header block followed by one empty data block. An empty block is
  // allowed here because it is the only one in the chain.
  BuildEmptyDictionary(&header, &data);
  Bytes created(header.begin(), header.end());
  created.insert(created.end(), data.begin(), data.end());

  const struct {
    const char* label;
    Bytes file;
  } cases[] = {
      {"created", created},
      {"created, 1024-byte blocks", MakeFile({{kNoLink, {}}}, false)},
      {"three blocks", MakeFile(SoundBlocks())},
      {"three blocks, 1024-byte blocks", MakeFile(SoundBlocks(), false)},
      // Block 1 comes last in the chain; every reading before it (up to
      // B0) sorts at or before entry 0's.
      {"an index of two entries",
       IndexedBy(MakeFile(SoundBlocks()), {1, 0xB0, 0, 1, 0xFF, 0})},
      // Other writers' files carry other version digits.
      {"other version digits",
       [] {
         Bytes file = MakeFile(SoundBlocks());
         // The signature takes bytes 0 to 7 and the version digits bytes 8 to 13, so this leaves
         // the signature whole.
         Set(&file, 8, {'0', '3', '1', '0', '0', '0'});
         return file;
       }()},
  };
  for (const auto& c : cases) {
    const CheckReport report = CheckDictionaryBytes(c.file);
    EXPECT_TRUE(report.sound()) << c.label << ": " << report;
    EXPECT_EQ(report.status(), CheckStatus::kSound) << c.label;
  }
}

// Each case damages the sound file so that one expected fault is met first. The one-byte cases
// rest on header arithmetic: 0x33 at offset 14 of block 0 makes the group 19 bytes long, ending at
// 33, past the used length of 32; 0x8C asks for a prefix of 3 when the reading before has 2 codes.
// The split item at offset 19 has count 13, which covers bytes 19 to 31 including its own first
// two; 15 would run to 34.
TEST(Checker, FindsTheFirstFault) {
  const struct {
    const char* label;
    void (*damage)(Bytes*);
    FaultKind kind;
    std::optional<std::uint16_t> block;
    std::uint32_t offset;
  } cases[] = {
      {"partial block", [](Bytes* f) { f->erase(f->end() - 100, f->end()); },
       FaultKind::kFileSize, std::nullopt, 4 * 2048 - 100},
      // Not a file this program writes, though laid out as one.
      {"signature",
       [](Bytes* f) {
         Set(f, 0, {'K', 'O', 'V', '$', '$', '$'});
       },
       FaultKind::kHeader, std::nullopt, 0},
      {"signature and version",
       [](Bytes* f) { std::fill_n(f->begin(), 14, 0); }, FaultKind::kHeader,
       std::nullopt, 0},
      {"fewer blocks than counted", [](Bytes* f) { f->resize(3 * 2048); },
       FaultKind::kFileSize, std::nullopt, 3 * 2048},
      {"bytes after the last block",
       [](Bytes* f) { f->resize(f->size() + 100); }, FaultKind::kFileSize,
       std::nullopt, 4 * 2048 + 100},
      {"index area below a block",
       [](Bytes* f) {
         // Little-endian 0x03E8 is 1000, less than one 2048-byte block.
         Set(f, 18, {0xE8, 0x03});
       },
       FaultKind::kHeader, std::nullopt, 18},
      {"no data block",
       [](Bytes* f) {
         Set(f, 20, {0, 0});
       },
       FaultKind::kHeader, std::nullopt, 20},
      {"index runs past its area",
       [](Bytes* f) {
         // 65535 entries cannot fit: from 256 to 2048 there are 1792 bytes, too few even at one
         // byte an entry.
         Set(f, 16, {0xFF, 0xFF});
         std::fill(f->begin() + 256, f->begin() + 2048, 0x01);
       },
       FaultKind::kIndex, std::nullopt, 256},
      {"index out of order",
       [](Bytes* f) {
         // Two entries are within the three data blocks, so only the order FF before B0 is at
         // fault.
         Set(f, 16, {2, 0}), Set(f, 256, {1, 0xFF, 0, 1, 0xB0});
       },
       FaultKind::kIndex, std::nullopt, 256},
      {"index entry twice",
       [](Bytes* f) {
         *f = IndexedBy(*f, {1, 0xB0, 0, 1, 0xB0, 0});
       },
       FaultKind::kIndex, std::nullopt, 256},
      {"more index entries than data blocks",
       [](Bytes* f) {
         // The four entries ascend, so the order is sound and only their number, against three
         // data blocks, is wrong.
         Set(f, 16, {4, 0});
         Set(f, 256, {1, 0xA0, 0, 1, 0xB0, 0, 1, 0xC0, 0, 1, 0xD0, 0});
       },
       FaultKind::kIndex, std::nullopt, 256},
      // A search for AA B5 would start at block 1 and register it again.
      {"reading before an indexed block after the entry in front",
       [](Bytes* f) {
         *f = IndexedBy(*f, {1, 0xA0, 0, 1, 0xFF, 0});
       },
       FaultKind::kIndex, std::nullopt, 256},
      {"link beyond the count",
       [](Bytes* f) {
         // Three data blocks are counted, so the valid numbers are 0 to 2 and 3 is the first one
         // out of range.
         Set(f, DataBlockOffset(0, 0), {3, 0});
       },
       FaultKind::kLink, 0, 0},
      {"link back into the chain",
       [](Bytes* f) {
         // Block 1 ends the chain 0, 2, 1. The fault is reported at the link that leads back, in
         // block 1, not at block 0 which is reached twice.
         Set(f, DataBlockOffset(1, 0), {0, 0});
       },
       FaultKind::kBlockRevisited, 1, 0},
      {"used length below 4",
       [](Bytes* f) {
         // The used length includes the four bytes of link and length, so even an empty block has
         // 4.
         Set(f, DataBlockOffset(1, 2), {3, 0});
       },
       FaultKind::kUsedLength, 1, 2},
      {"used length above capacity",
       [](Bytes* f) {
         // Little-endian 0x0800 is 2048, one more than the 2047 a full block of this size uses.
         Set(f, DataBlockOffset(1, 2), {0, 8});
       },
       FaultKind::kUsedLength, 1, 2},
      // A search would put any form into it, before readings it sorts
      // after: in the chain's middle, at its end and at its start.
      {"empty block inside the chain",
       [](Bytes* f) {
         // The groups are zeroed as well as the length set to 4. Bytes left behind would be
         // reported as kBytesAfterUsed, which is checked before emptiness.
         std::fill_n(f->begin() + DataBlockOffset(2, 2), 30, 0),
             Set(f, DataBlockOffset(2, 2), {4, 0});
       },
       FaultKind::kEmptyBlock, 2, 2},
      {"empty block at the chain's end",
       [](Bytes* f) {
         std::fill_n(f->begin() + DataBlockOffset(1, 2), 30, 0),
             Set(f, DataBlockOffset(1, 2), {4, 0});
       },
       FaultKind::kEmptyBlock, 1, 2},
      {"empty block 0 linking on",
       [](Bytes* f) {
         // Clears bytes 2 to 41, enough for block 0, whose groups run to byte 31. The link stays,
         // so the chain still has more than one block.
         std::fill_n(f->begin() + DataBlockOffset(0, 2), 40, 0),
             Set(f, DataBlockOffset(0, 2), {4, 0});
       },
       FaultKind::kEmptyBlock, 0, 2},
      {"byte after the used length",
       [](Bytes* f) { Set(f, DataBlockOffset(0, 100), {1}); },
       FaultKind::kBytesAfterUsed, 0, 100},
      {"last byte of a block",
       [](Bytes* f) { Set(f, DataBlockOffset(2, 2047), {1}); },
       FaultKind::kBytesAfterUsed, 2, 2047},
      {"first group with a prefix",
       [](Bytes* f) { Set(f, DataBlockOffset(1, 5), {0x04}); },
       FaultKind::kGroupHeader, 1, 4},
      {"prefix longer than the reading before",
       [](Bytes* f) { Set(f, DataBlockOffset(0, 15), {0x8C}); },
       FaultKind::kGroupHeader, 0, 14},
      {"group shorter than its header",
       [](Bytes* f) { Set(f, DataBlockOffset(0, 4), {0x44}); },
       FaultKind::kGroupBounds, 0, 4},
      {"group past the used length",
       [](Bytes* f) { Set(f, DataBlockOffset(0, 14), {0x33}); },
       FaultKind::kGroupBounds, 0, 14},
      {"reading before the previous block's",
       [](Bytes* f) { Set(f, DataBlockOffset(2, 6), {0xA0}); },
       FaultKind::kReadingOrder, 2, 4},
      {"a reading twice",
       [](Bytes* f) { Set(f, DataBlockOffset(1, 7), {0xB0}); },
       FaultKind::kReadingOrder, 1, 4},
      {"record without word text",
       [](Bytes* f) {
         // Replaces the two bytes of word text that open the record, so the fault lies at the
         // record's first byte.
         Set(f, DataBlockOffset(0, 8), {0x01, 0x01});
       },
       FaultKind::kWordText, 0, 8},
      {"marker after the first unit",
       [](Bytes* f) { Set(f, DataBlockOffset(2, 9), {0xFD}); },
       FaultKind::kWordText, 2, 9},
      {"unknown marker",
       [](Bytes* f) { Set(f, DataBlockOffset(2, 8), {0x43}); },
       FaultKind::kWordText, 2, 7},
      {"word text without an item",
       [](Bytes* f) {
         // Fills bytes 15 to 22 with word text, up to the end of the group at 4 + 19 = 23. The
         // missing item is reported at that end.
         Set(f, DataBlockOffset(2, 15),
             {0x8E, 0x9D, 0x8E, 0x9D, 0x8E, 0x9D, 0x8E, 0x9D});
       },
       FaultKind::kItem, 2, 23},
      {"tag of no length",
       [](Bytes* f) { Set(f, DataBlockOffset(1, 10), {0x48}); },
       FaultKind::kItem, 1, 10},
      {"split item count below 2",
       [](Bytes* f) { Set(f, DataBlockOffset(0, 20), {1}); }, FaultKind::kItem,
       0, 19},
      {"item past the group's end",
       [](Bytes* f) { Set(f, DataBlockOffset(0, 20), {15}); }, FaultKind::kItem,
       0, 19},
      {"split item of even length",
       [](Bytes* f) { Set(f, DataBlockOffset(0, 20), {12}); }, FaultKind::kItem,
       0, 19},
  };
  for (const auto& c : cases) {
    // Built anew for each case, so no damage carries over to the next.
    Bytes file = MakeFile(SoundBlocks());
    c.damage(&file);
    const CheckReport report = CheckDictionaryBytes(file);
    EXPECT_EQ(report.kind, c.kind) << c.label << ": " << report;
    EXPECT_EQ(report.block, c.block) << c.label << ": " << report;
    EXPECT_EQ(report.offset, c.offset) << c.label << ": " << report;
    EXPECT_EQ(report.status(), CheckStatus::kDamaged) << c.label;
  }
}

TEST(Checker, GroupsAtTheLimits) {
  // 31-byte reading codes of 0xB0 and a long group filling the block.
  Bytes full_group = {0xFB, 0x03, 0x3F};  // length 2043, tail 31, long
  // Three header bytes and 31 reading codes, then two bytes of word text and one-byte items up to
  // 2043. With the four bytes at the block's start the used length is 2047. It also shows that a
  // 31-code reading is still accepted.
  full_group.resize(3 + 31, 0xB0);
  full_group.push_back(0xFD);
  full_group.push_back(0x41);
  while (full_group.size() < 2043) full_group.push_back(0x01);
  // Readings 01 02 and, behind a prefix of 2, 30 more codes: 32 codes
  // cannot be stored whole when the group has to start a block.
  Bytes long_reading = {0x4A, 0x80, 0x01, 0x02, 0xFD, 0x41, 0x58,
                        0x42, 0x00, 0x25, 0x27, 0x08, 0x1E};
  // The second group is 3 header bytes, 30 codes and 6 bytes of record, 39 in all, which is the
  // 0x27 in its header. Its reading extends 01 02, so it also sorts after it and only the size is
  // at fault.
  long_reading.resize(long_reading.size() + 30, 0xC0);
  for (std::uint8_t b : {0xFD, 0x41, 0x58, 0x42, 0x00, 0x25}) {
    long_reading.push_back(b);
  }
  // Long header: length 75, tail 2; 33 units of word text, then an item.
  Bytes too_long_text = {75, 0x00, 0x02, 0xB0, 0xB1};
  // 66 bytes make 33 two-byte units. The total is 3 + 2 + 66 + 4 = 75.
  too_long_text.resize(too_long_text.size() + 66, 0x81);
  for (std::uint8_t b : {0x58, 0x42, 0x00, 0x25}) too_long_text.push_back(b);
  // Keeps the length written in the header equal to the real one; otherwise a bounds fault could
  // hide the word text fault this case is for.
  EXPECT_EQ(too_long_text.size(), 75u);

  const struct {
    const char* label;
    Bytes groups;
    FaultKind kind;
  } cases[] = {
      {"group filling the block to its capacity", full_group, FaultKind::kNone},
      {"32-code reading", long_reading, FaultKind::kGroupTooLarge},
      {"word text of 66 bytes", too_long_text, FaultKind::kWordText},
  };
  for (const auto& c : cases) {
    const CheckReport report =
        CheckDictionaryBytes(MakeFile({{kNoLink, c.groups}}));
    EXPECT_EQ(report.kind, c.kind) << c.label << ": " << report;
  }
}

TEST(Checker, BlocksNothingReachesAreUnusedSpace) {
  // A split cut short: the new block is counted but not linked yet.
  std::vector<Block> blocks = SoundBlocks();
  // Becomes data block 3: counted by the header, but no link in the chain 0, 2, 1 leads to it.
  blocks.push_back(
      {kNoLink, {0x28, 0x80, 0xF0, 0xFD, 0x41, 0x58, 0x42, 0x00, 0x25}});
  CheckReport report = CheckDictionaryBytes(MakeFile(blocks));
  EXPECT_EQ(report.kind, FaultKind::kUnreachedBlock) << report;
  EXPECT_EQ(report.block, 3);
  EXPECT_EQ(report.status(), CheckStatus::kUnusedSpace);

  // The same block named by the index: a search could start there.
  report = CheckDictionaryBytes(IndexedBy(
      MakeFile(blocks), {1, 0xB0, 0, 1, 0xE8, 0, 1, 0xF0, 0, 1, 0xFF, 0}));
  // Four ascending entries for four counted blocks, so the index itself is well formed. The entry
  // for block 3 turns unused space into damage because the chain never gets there.
  EXPECT_EQ(report.kind, FaultKind::kIndex) << report;
  EXPECT_EQ(report.status(), CheckStatus::kDamaged);

  // Written but not yet counted.
  Bytes file = MakeFile(SoundBlocks());
  // Adds one whole block of zeros while the count in the header stays at three.
  file.resize(file.size() + kLargeBlockSize, 0);
  report = CheckDictionaryBytes(file);
  EXPECT_EQ(report.kind, FaultKind::kBlockBeyondCount) << report;
  EXPECT_EQ(report.status(), CheckStatus::kUnusedSpace);
}

// A file of size bytes: the given ones, then zeros, as a sparse file reads.
class SparseFile : public platform::RandomAccessFile {
 public:
  SparseFile(Bytes start, std::uint64_t size)
      : start_(std::move(start)), size_(size) {}
  platform::Result<std::size_t> ReadAt(std::uint64_t offset, void* buf,
                                       std::size_t n) const override {
    // Must come before the subtraction below, which would wrap round for an offset past the end. A
    // read there gives zero bytes, not an error.
    if (offset >= size_) return std::size_t{0};
    // The minimum is taken in 64 bits, since the rest of the file may be more than 4 GiB. The
    // result is at most n, so the cast loses nothing.
    const std::size_t count =
        static_cast<std::size_t>(std::min<std::uint64_t>(n, size_ - offset));
    auto* out = static_cast<std::uint8_t*>(buf);
    for (std::size_t i = 0; i < count; ++i) {
      out[i] = offset + i < start_.size() ? start_[offset + i] : 0;
    }
    return count;
  }
  platform::MaybeError WriteAt(std::uint64_t, const void*,
                               std::size_t) override {
    // Writing and truncating fail, so a check that tried to change the file would get an error.
    return platform::FileError{};
  }
  platform::Result<std::uint64_t> Size() const override { return size_; }
  platform::MaybeError Truncate(std::uint64_t) override {
    return platform::FileError{};
  }
  platform::MaybeError Sync() override { return std::nullopt; }

 private:
  Bytes start_;
  std::uint64_t size_;
};

TEST(Checker, ReadsFiles) {
  const Bytes bytes = MakeFile(SoundBlocks());
  std::string held(bytes.begin(), bytes.end());
  EXPECT_TRUE(CheckDictionaryFile(platform::MemoryFile(&held)).sound());
  // This fault comes from the helper, which fails to open the path and never starts the check.
  EXPECT_EQ(CheckDictionary("/nonexistent/none.dic").kind,
            FaultKind::kUnreadable);
  // Sizes and offsets past 4 GiB keep all their bits.
  const std::uint64_t four_gib = std::uint64_t{1} << 32;
  const struct {
    const char* label;
    std::uint64_t size;
    FaultKind kind;
    std::uint64_t offset;
  } cases[] = {
      {"4 GiB and a byte", four_gib + 1, FaultKind::kFileSize, four_gib + 1},
      {"4 GiB of whole blocks", four_gib, FaultKind::kBlockBeyondCount,
       bytes.size()},
  };
  for (const auto& c : cases) {
    const CheckReport report = CheckDictionaryFile(SparseFile(bytes, c.size));
    EXPECT_EQ(report.kind, c.kind) << c.label << ": " << report;
    EXPECT_EQ(report.offset, c.offset) << c.label << ": " << report;
  }
  // With no block in the report the text gives a file offset only. 0x100000001 and 4294967297 are
  // the same number, so both the hex and the decimal output must keep 64 bits.
  EXPECT_EQ(
      DescribeCheckReport(CheckDictionaryFile(SparseFile(bytes, four_gib + 1))),
      "file size at offset 0x100000001: file size 4294967297 is not a "
      "whole number of 2048-byte blocks");
}

TEST(Checker, GivesTheChainItWalked) {
  std::vector<Block> blocks = SoundBlocks();
  // Though empty in a file of several blocks, it is no kEmptyBlock fault, because the walk along
  // the chain never comes to it.
  blocks.push_back({kNoLink, {}});  // counted, reached by no link
  const struct {
    const char* label;
    Bytes file;
    std::uint16_t used_blocks;
  } cases[] = {
      {"three blocks", MakeFile(SoundBlocks()), 3},
      {"an unreached block after them", MakeFile(blocks), 3},
  };
  for (const auto& c : cases) {
    std::string held(c.file.begin(), c.file.end());
    const platform::MemoryFile file(&held);
    ChainLayout layout;
    const CheckReport report = CheckDictionaryFile(file, &layout);
    // The second case reports unused space, so the test asks only that the file is not damaged;
    // the layout must be filled in either way.
    EXPECT_NE(report.status(), CheckStatus::kDamaged)
        << c.label << ": " << report;
    // Stops the test on a wrong size, because the loop below indexes three elements.
    ASSERT_EQ(layout.chain.size(), 3u) << c.label;
    const std::uint16_t numbers[] = {0, 2, 1};
    // In chain order, not block order. Block 0's last reading is stored as prefix 2 and the code
    // F1, so AA B5 F1 shows that the walk puts prefix and tail together.
    const ReadingCode last[] = {ReadingCode("\xAA\xB5\xF1"),
                                ReadingCode("\xB0"), ReadingCode("\xE8")};
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(layout.chain[i].number, numbers[i]) << c.label << i;
      EXPECT_EQ(layout.chain[i].last_reading.view(), last[i].view())
          << c.label << i;
    }
    EXPECT_EQ(layout.used_block_count, c.used_blocks) << c.label;
  }
}

TEST(Checker, SurvivesTruncationAndCorruption) {
  const Bytes sound = MakeFile(SoundBlocks());
  // Since 61 shares no factor with 2048, every cut after the empty one ends inside a block and
  // none passes as a shorter whole file.
  for (std::size_t n = 0; n < sound.size(); n += 61) {
    const Bytes cut(sound.begin(), sound.begin() + n);
    EXPECT_EQ(CheckDictionaryBytes(cut).status(), CheckStatus::kDamaged) << n;
  }
  // Flipped bytes in the used parts of the blocks and in the header: the
  // checker ends on each, whatever it finds.
  std::mt19937 rng(7);
  // Starting points only: up to 40 is added to each. The highest byte touched is 3 * 2048 + 40 =
  // 6184, inside the 8192-byte file.
  const std::size_t spots[] = {16,
                               18,
                               20,
                               23,
                               256,
                               257,
                               DataBlockOffset(0, 0),
                               DataBlockOffset(1, 0),
                               DataBlockOffset(2, 0)};
  std::uniform_int_distribution<int> spot(0, std::size(spots) - 1);
  std::uniform_int_distribution<int> within(0, 40);
  std::uniform_int_distribution<int> byte(0, 255);
  int damaged = 0;
  for (int round = 0; round < 5000; ++round) {
    Bytes file = sound;
    // One to four changes a round, so faults also meet in combination.
    for (int flips = 1 + round % 4; flips > 0; --flips) {
      file[spots[spot(rng)] + within(rng)] =
          static_cast<std::uint8_t>(byte(rng));
    }
    damaged += CheckDictionaryBytes(file).status() == CheckStatus::kDamaged;
  }
  // Not every round has to be damaged: a random byte can equal the old one or still make a sound
  // file. The test asks for at least one, and that all 5000 checks return.
  EXPECT_GT(damaged, 0);
}

}  // namespace
}  // namespace moriven
