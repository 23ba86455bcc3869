#include "dictionary/block_file.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dictionary/coding.h"
#include "gtest/gtest.h"
#include "text/fatal_error.h"
#include "text/sjis_literal.h"

namespace moriven {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::string Framed(std::string_view message) {
  return "\r\n" + std::string(message) + "\r\n";
}

// The FatalError that f throws; fails the test when none is thrown.
template <typename F>
FatalError Thrown(F f) {
  try {
    f();
  } catch (const FatalError& e) {
    return e;
  }
  ADD_FAILURE() << "no FatalError";
  return FatalError::Message("none");
}

Bytes CreatedDictionary() {
  BlockImage header;
  BlockImage data;
  BuildEmptyDictionary(&header, &data);
  Bytes file(header.size() + data.size());
  std::copy(header.begin(), header.end(), file.begin());
  std::copy(data.begin(), data.end(), file.begin() + header.size());
  return file;
}

// A dictionary of 1024-byte blocks: header-and-index block, data block 0.
Bytes SmallBlockDictionary() {
  Bytes file = CreatedDictionary();
  file.resize(2 * kSmallBlockSize);
  file[kOffsetLargeBlockFlag] = 0;
  EncodeFixed16(&file[kOffsetIndexAreaSize], kSmallBlockSize);
  const Bytes empty_block = {0xFF, 0xFF, 0x04, 0x00};
  std::copy(empty_block.begin(), empty_block.end(),
            file.begin() + kSmallBlockSize);
  return file;
}

ReadingCode R(std::string_view codes) { return ReadingCode(codes); }

// The dictionary file in memory.
class BlockFileTest : public ::testing::Test {
 protected:
  std::unique_ptr<platform::MemoryFile> Put(const Bytes& bytes) {
    held_.assign(bytes.begin(), bytes.end());
    return std::make_unique<platform::MemoryFile>(&held_);
  }
  Bytes Held() const { return Bytes(held_.begin(), held_.end()); }
  std::string held_;
};

TEST_F(BlockFileTest, CreateWritesTheTwoBlocks) {
  CreateEmptyDictionary(platform::MemoryFile(&held_));
  EXPECT_EQ(Held(), CreatedDictionary());
}

TEST(BlockFile, CreateOnAFullDiskIsARunTimeError) {
  std::string bytes;
  const platform::MemoryFile full(&bytes, /*size_limit=*/0);
  FatalError e = Thrown([&] { CreateEmptyDictionary(full); });
  EXPECT_EQ(e.kind(), FatalError::Kind::kRuntime);
  EXPECT_EQ(e.exit_code(), 101);
  EXPECT_EQ(e.segment(), kDictionarySegment);
  EXPECT_EQ(e.offset(), kSiteCreateHeaderBlock);
}

TEST_F(BlockFileTest, OpeningACreatedDictionary) {
  BlockFile file((Put(CreatedDictionary())));
  EXPECT_TRUE(file.LargeBlocks());
  EXPECT_EQ(file.BlockCapacity(), 2047);
  EXPECT_EQ(file.DataBlockBase(), 1);
  EXPECT_EQ(file.DataBlockCountAtOpen(), 1);
  EXPECT_EQ(file.IndexEntryCount(), 1);
  ASSERT_EQ(file.IndexNodes().size(), 1u);
  EXPECT_EQ(file.IndexNodes()[0].Reading, R("\xFF"));
  EXPECT_EQ(file.IndexNodes()[0].BlockNumber, 0);
  for (std::string_view reading : {"", "\xA7", "\xFE\xFE", "\xFF", "\xFF\xAA"}) {
    EXPECT_EQ(file.FindStartBlock(R(reading)), 0) << reading.size();
  }
}

TEST_F(BlockFileTest, AHeaderThatCannotBeReadIsARunTimeError) {
  FatalError e = Thrown(
      [&] { BlockFile file(std::make_unique<platform::File>()); });
  EXPECT_EQ(e.kind(), FatalError::Kind::kRuntime);
  EXPECT_EQ(e.exit_code(), 6);  // invalid handle
  EXPECT_EQ(e.segment(), kDictionarySegment);
  EXPECT_EQ(e.offset(), kSiteReadHeader);
}

TEST(BlockFile, CompareReadings) {
  const struct {
    std::string_view a, b;
    int want;
  } cases[] = {
      {"", "", 0},
      {"\xAA", "\xAA", 0},
      {"", "\xAA", -1},
      {"\xAA", "\xAA\xB0", -1},
      {"\xAA\xB0", "\xAA", 1},
      {"\xAA\xFF", "\xAB", -1},  // unsigned codes, first difference decides
      {"\x7F", "\x80", -1},
      {"\xF0\xA7", "\xF0\xA6\xFF", 1},
      // Eight codes at a time: the first of them still decides.
      {"\xA0\xA0\xA0\xA0\xA0\xA0\xA0\xFF", "\xA1\xA0\xA0\xA0\xA0\xA0\xA0\xA0",
       -1},
      {"\xA0\xA1\xA2\xA3\xA4\xA5\xA6\xA7\xA8\xB9\xAA",
       "\xA0\xA1\xA2\xA3\xA4\xA5\xA6\xA7\xA8\xA9\xFF", 1},
      {"\xA0\xA1\xA2\xA3\xA4\xA5\xA6\xA7\xA8\xA9\xAA\xAB\xAC\xAD\xAE\xAF",
       "\xA0\xA1\xA2\xA3\xA4\xA5\xA6\xA7\xA8\xA9\xAA\xAB\xAC\xAD\xAE\xAF\xA0",
       -1},
      {"\xA0\xA1\xA2\xA3\xA4\xA5\xA6\xA7\xA8\xA9\xAA\xAB\xAC\xAD\xAE\xAF",
       "\xA0\xA1\xA2\xA3\xA4\xA5\xA6\xA7\xA8\xA9\xAA\xAB\xAC\xAD\xAE\xAF", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CompareReadings(R(c.a), R(c.b)), c.want)
        << c.a.size() << "/" << c.b.size();
  }
}

TEST(BlockFile, IndexLookupNamesTheFirstBlockNotBelowTheReading) {
  // Entries 0xB0 and 0xD0 for data blocks 0 and 1.
  Bytes area(kLargeBlockSize, 0);
  const Bytes entries = {0x01, 0xB0, 0x00, 0x01, 0xD0, 0x00, 0x00};
  std::copy(entries.begin(), entries.end(), area.begin() + kIndexOffset);
  const std::vector<IndexNode> nodes = ParseIndex(area, 2);
  ASSERT_EQ(nodes.size(), 2u);
  const struct {
    std::string_view reading;
    std::uint16_t block;
  } cases[] = {{"\xAA", 0}, {"\xB0", 0}, {"\xB0\xAA", 1}, {"\xD0", 1},
               {"\xD0\xAA", 0}, {"\xFF", 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(FindStartBlock(nodes, R(c.reading)), c.block)
        << static_cast<int>(static_cast<std::uint8_t>(c.reading[0])) << " "
        << c.reading.size();
  }
}

TEST(BlockFile, IndexParsing) {
  const struct {
    const char* label;
    Bytes entries;  // from byte 256
    std::uint16_t count;
    std::vector<std::string> readings;
  } cases[] = {
      {"ends at entry byte 0 before the count", {0x01, 0xB0, 0, 0}, 5, {"\xB0"}},
      {"cut after the count", {0x01, 0xB0, 0, 0x01, 0xC0, 0}, 1, {"\xB0"}},
      {"count 0", {0x01, 0xB0, 0}, 0, {}},
      {"prefix from the previous reading",
       {0x03, 0xB0, 0xB1, 0xB2, 0, 0x41, 0xC0, 0, 0x61, 0xD0, 0},
       3,
       {"\xB0\xB1\xB2", "\xB0\xB1\xC0", "\xB0\xB1\xC0\xD0"}},
      {"bit 4 is not used", {0x11, 0xB0, 0}, 1, {"\xB0"}},
  };
  for (const auto& c : cases) {
    Bytes area(kLargeBlockSize, 0);
    std::copy(c.entries.begin(), c.entries.end(), area.begin() + kIndexOffset);
    bool cut = true;
    const std::vector<IndexNode> nodes = ParseIndex(area, c.count, &cut);
    EXPECT_FALSE(cut) << c.label;
    ASSERT_EQ(nodes.size(), c.readings.size()) << c.label;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      EXPECT_EQ(nodes[i].Reading, R(c.readings[i])) << c.label;
      EXPECT_EQ(nodes[i].BlockNumber, i) << c.label;
    }
  }
}

TEST(BlockFile, IndexEntriesCrossIntoTheNextBlockAndStopAtTheAreaEnd) {
  // Two 1024-byte index blocks: an entry from byte 1022 runs on into the
  // second block; one that runs past the second block is dropped.
  Bytes area(2 * kSmallBlockSize, 0);
  std::size_t at = kIndexOffset;
  while (at + 3 <= 1022) {  // filler entries with rising readings
    area[at] = 0x01;
    area[at + 1] = static_cast<std::uint8_t>(0x20 + (at - kIndexOffset) / 3);
    at += 3;
  }
  ASSERT_EQ(at, 1021u);
  area[at] = 0x02;  // tail of two codes: bytes 1022 and 1023
  area[at + 1] = 0xF0;
  area[at + 2] = 0xF1;
  area[at + 3] = 0x00;  // further byte: the first of the second block
  area[at + 4] = 0x01;
  area[at + 5] = 0xF2;
  area[at + 6] = 0x00;
  bool cut = true;
  std::vector<IndexNode> nodes = ParseIndex(area, 0xFFFF, &cut);
  EXPECT_FALSE(cut);
  ASSERT_EQ(nodes.size(), 255u + 2);
  EXPECT_EQ(nodes[255].Reading, R("\xF0\xF1"));
  EXPECT_EQ(nodes[256].Reading, R("\xF2"));

  // The area ends inside an entry's tail.
  Bytes tight(kLargeBlockSize, 0);
  const Bytes first = {0x02, 0xB0, 0xB1, 0x00};
  std::copy(first.begin(), first.end(), tight.begin() + kIndexOffset);
  for (std::size_t i = kIndexOffset + 4; i < 2046; i += 2) {
    tight[i] = 0x20;  // prefix 1, no tail, further byte 0
  }
  tight[2046] = 0x05;  // needs bytes 2047..2052
  nodes = ParseIndex(tight, 0xFFFF, &cut);
  EXPECT_TRUE(cut);
  EXPECT_EQ(nodes.size(), 1u + (2046 - kIndexOffset - 4) / 2);
  EXPECT_EQ(nodes.back().Reading, R("\xB0"));
}

TEST(BlockFile, SetUsedLengthLimits) {
  const struct {
    std::uint16_t capacity, length;
    bool ok;
  } cases[] = {{2047, 4, true},     {2047, 2047, true}, {2047, 2048, false},
               {1023, 1023, true},  {1023, 1024, false}, {2047, 0xFFFF, false}};
  for (const auto& c : cases) {
    BlockImage image{};
    if (c.ok) {
      SetUsedLength(&image, c.length, c.capacity);
      EXPECT_EQ(DecodeFixed16(&image[2]), c.length);
    } else {
      FatalError e =
          Thrown([&] { SetUsedLength(&image, c.length, c.capacity); });
      EXPECT_EQ(e.kind(), FatalError::Kind::kMessage);
      EXPECT_EQ(e.exit_code(), 1);
      EXPECT_EQ(e.message(), Framed("### データの作成に失敗しました."_sj));
      EXPECT_EQ(image, BlockImage{}) << "image unchanged";
    }
  }
}

TEST_F(BlockFileTest, ReadAndWriteDataBlocks) {
  BlockFile file((Put(CreatedDictionary())));
  BlockImage image;
  file.ReadDataBlock(0, &image);
  EXPECT_EQ(BlockLinkOf(image), kNoLink);
  EXPECT_EQ(BlockUsedOf(image), 4);

  image[4] = 0xAB;
  SetUsedLength(&image, 5, file.BlockCapacity());
  file.WriteDataBlock(1, image);  // a new block at the end of the file
  BlockImage back;
  file.ReadBlock(2, &back);
  EXPECT_EQ(back, image);
  EXPECT_EQ(Held().size(), 3 * kLargeBlockSize);
}

TEST_F(BlockFileTest, ReadingBeyondTheFileEnds) {
  Bytes bytes = CreatedDictionary();
  bytes.resize(bytes.size() + 100);  // a partial third block
  BlockFile file((Put(bytes)));
  for (std::uint16_t n : {2, 3, 0xFFFF}) {
    BlockImage image;
    FatalError e = Thrown([&] { file.ReadBlock(n, &image); });
    EXPECT_EQ(e.kind(), FatalError::Kind::kMessage);
    EXPECT_EQ(e.exit_code(), 1);
    EXPECT_EQ(e.message(), "### ファイルが読めません\r\n"_sj);
  }
}

TEST_F(BlockFileTest, WriteRefusesAnOverfullDataBlockOnly) {
  const Bytes before = CreatedDictionary();
  BlockFile file((Put(before)));
  BlockImage image{};
  EncodeFixed16(&image[2], 2048);
  FatalError e = Thrown([&] { file.WriteBlock(1, image); });
  EXPECT_EQ(e.message(), Framed("### データの作成に失敗しました"_sj));
  EXPECT_EQ(Held(), before) << "nothing written";

  // The header block is never tested: its bytes 2-3 are the signature.
  BlockImage header;
  file.ReadBlock(0, &header);
  EncodeFixed16(&header[2], 0xFFFF);
  file.WriteBlock(0, header);
  BlockImage back;
  file.ReadBlock(0, &back);
  EXPECT_EQ(back, header);
}

TEST(BlockFile, FailedWrite) {
  // Zeros that refuse every write: 1024-byte blocks, no index area.
  std::string zeros(kLargeBlockSize, '\0');
  BlockFile file(std::make_unique<platform::MemoryFile>(&zeros, 0));
  EXPECT_FALSE(file.LargeBlocks());
  BlockImage image{};
  FatalError e = Thrown([&] { file.WriteBlock(0, image); });
  EXPECT_EQ(e.kind(), FatalError::Kind::kMessage);
  EXPECT_EQ(e.message(), Framed("### ファイルの書きこみに失敗しました"_sj));
}

TEST_F(BlockFileTest, SmallBlocksUseHalfTheImage) {
  BlockFile file((Put(SmallBlockDictionary())));
  EXPECT_FALSE(file.LargeBlocks());
  EXPECT_EQ(file.BlockCapacity(), 1023);
  EXPECT_EQ(file.DataBlockBase(), 1);
  ASSERT_EQ(file.IndexNodes().size(), 1u);

  BlockImage image;
  image.fill(0xEE);
  file.ReadDataBlock(0, &image);
  EXPECT_EQ(BlockUsedOf(image), 4);
  EXPECT_TRUE(std::all_of(image.begin() + 4, image.end(),
                          [](std::uint8_t b) { return b == 0; }));

  image[1000] = 0x11;
  image[1500] = 0x22;  // beyond the block: never written
  SetUsedLength(&image, 1001, file.BlockCapacity());
  file.WriteDataBlock(1, image);
  const Bytes bytes = Held();
  ASSERT_EQ(bytes.size(), 3 * kSmallBlockSize);
  EXPECT_EQ(bytes[2 * kSmallBlockSize + 1000], 0x11);

  EncodeFixed16(&image[2], 1024);
  FatalError e = Thrown([&] { file.WriteDataBlock(1, image); });
  EXPECT_EQ(e.message(), Framed("### データの作成に失敗しました"_sj));
}

}  // namespace
}  // namespace moriven
