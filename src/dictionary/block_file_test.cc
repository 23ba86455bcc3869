/*
 * Tests creating, opening, reading and writing a dictionary through BlockFile, mostly on a file
 * held in memory. A test builds the file's bytes, hands them to a BlockFile and then compares the
 * bytes left behind, or the fields of the FatalError that Thrown catches. The fixture's held_ is
 * the storage under the open file, so writes show up in Held() at once and a second BlockFile can
 * open the result.
 */
#include "dictionary/block_file.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/dictionary_failure.h"
#include "base/fatal_error.h"
#include "dictionary/coding.h"
#include "gtest/gtest.h"

namespace moriven {
namespace {

using Bytes = std::vector<std::uint8_t>;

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
  // Keeps just the old 2048-byte header block; its second half becomes data block 0.
  file.resize(2 * kSmallBlockSize);
  file[kOffsetLargeBlockFlag] = 0;
  // An index area of one small block puts the data block base at 1.
  EncodeFixed16(&file[kOffsetIndexAreaSize], kSmallBlockSize);
  // Used length 4, low byte first, covers these four bytes themselves: a block without groups.
  const Bytes empty_block = {0xFF, 0xFF, 0x04, 0x00};
  std::copy(empty_block.begin(), empty_block.end(),
            file.begin() + kSmallBlockSize);
  return file;
}

ReadingCode RawReading(std::string_view codes) { return ReadingCode(codes); }

// The dictionary file in memory.
class BlockFileTest : public ::testing::Test {
 protected:
  std::unique_ptr<platform::MemoryFile> Put(const Bytes& bytes) {
    // The file works on held_ itself, so a second Put would change the bytes under a BlockFile
    // still open.
    held_.assign(bytes.begin(), bytes.end());
    return std::make_unique<platform::MemoryFile>(&held_);
  }
  Bytes Held() const { return Bytes(held_.begin(), held_.end()); }
  std::string held_;
};

TEST_F(BlockFileTest, CreateWritesTheTwoBlocks) {
  platform::MemoryFile held_file(&held_);
  CreateEmptyDictionary(&held_file);
  EXPECT_EQ(Held(), CreatedDictionary());
}

TEST(BlockFile, CreateOnAFullDiskIsARunTimeError) {
  std::string bytes;
  platform::MemoryFile full(&bytes, /*size_limit=*/0);
  FatalError e = Thrown([&] { CreateEmptyDictionary(&full); });
  EXPECT_EQ(e.kind(), FatalError::Kind::kRuntime);
  // Creation reports 101 in place of the file's own error number; a failed header read at opening
  // keeps that number.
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
  EXPECT_EQ(file.IndexNodes()[0].reading, RawReading("\xFF"));
  EXPECT_EQ(file.IndexNodes()[0].block_number, 0);
  // With a single index node the answer is block 0 for readings shorter than, equal to and longer
  // than the node's own, the empty one included.
  for (std::string_view reading :
       {"", "\xA7", "\xFE\xFE", "\xFF", "\xFF\xAA"}) {
    EXPECT_EQ(FindStartBlock(file.IndexNodes(), RawReading(reading)), 0)
        << reading.size();
  }
}

TEST_F(BlockFileTest, AHeaderThatCannotBeReadIsARunTimeError) {
  // A File that was never opened fails at the header read, before any header field is used.
  FatalError e =
      Thrown([&] { BlockFile file(std::make_unique<platform::File>()); });
  EXPECT_EQ(e.kind(), FatalError::Kind::kRuntime);
  EXPECT_EQ(e.exit_code(), 6);  // invalid handle
  EXPECT_EQ(e.segment(), kDictionarySegment);
  EXPECT_EQ(e.offset(), kSiteReadHeader);
}

TEST_F(BlockFileTest, ReadAndWriteDataBlocks) {
  BlockFile file((Put(CreatedDictionary())));
  BlockImage image;
  file.ReadDataBlock(0, &image);
  EXPECT_EQ(BlockLinkOf(image), kNoLink);
  EXPECT_EQ(BlockUsedOf(image), 4);

  image[4] = 0xAB;
  EncodeFixed16(&image[kOffsetUsedLength], 5);
  // Data block 1 begins at byte 4096, the end of the file, which grows to 6144. The header still
  // counts one data block: reading and writing do not consult that count.
  file.WriteDataBlock(1, image);  // a new block at the end of the file
  BlockImage back;
  file.ReadDataBlock(1, &back);
  EXPECT_EQ(back, image);
  EXPECT_EQ(Held().size(), 3 * kLargeBlockSize);
}

TEST_F(BlockFileTest, ReadingBeyondTheFileEnds) {
  Bytes bytes = CreatedDictionary();
  bytes.resize(bytes.size() + 100);  // a partial third block
  BlockFile file((Put(bytes)));
  // Data block 1 has 100 of its 2048 bytes, a short read; block 2 starts past the end. 0xFFFF plus
  // base 1 must not wrap to block 0, which could be read.
  for (std::uint16_t n : {1, 2, 0xFFFF}) {
    BlockImage image;
    FatalError e = Thrown([&] { file.ReadDataBlock(n, &image); });
    EXPECT_EQ(e.kind(), FatalError::Kind::kDictionary);
    EXPECT_EQ(e.exit_code(), 1);
    EXPECT_EQ(e.dictionary_failure().kind,
              DictionaryFailure::Kind::kUnreadable);
  }
}

TEST_F(BlockFileTest, WriteRefusesAnOverfullDataBlockOnly) {
  const Bytes before = CreatedDictionary();
  BlockFile file((Put(before)));
  BlockImage image{};
  // One more than the capacity of 2047, the smallest used length refused.
  EncodeFixed16(&image[2], 2048);
  // Absolute block 1 is data block 0 here, so the capacity test applies.
  FatalError e = Thrown([&] { file.WriteBlock(1, image); });
  EXPECT_EQ(e.dictionary_failure().kind,
            DictionaryFailure::Kind::kBlockPastCapacity);
  EXPECT_EQ(Held(), before) << "nothing written";

  // The header block is never tested: its bytes 2-3 are the signature.
  BlockImage header = file.HeaderImage();
  // As a used length 0xFFFF would be refused; block 0 lies below the base and is written as it
  // stands.
  EncodeFixed16(&header[2], 0xFFFF);
  file.WriteBlock(0, header);
  const BlockFile reopened(std::make_unique<platform::MemoryFile>(&held_));
  EXPECT_EQ(reopened.HeaderImage(), header);
}

TEST(BlockFile, FailedWrite) {
  // Zeros that refuse every write: 1024-byte blocks, no index area.
  std::string zeros(kLargeBlockSize, '\0');
  BlockFile file(std::make_unique<platform::MemoryFile>(&zeros, 0));
  EXPECT_FALSE(file.LargeBlocks());
  // Used length 0 passes the capacity test, so the error comes from the file refusing the write.
  BlockImage image{};
  FatalError e = Thrown([&] { file.WriteBlock(0, image); });
  EXPECT_EQ(e.kind(), FatalError::Kind::kDictionary);
  EXPECT_EQ(e.dictionary_failure().kind, DictionaryFailure::Kind::kUnwritable);
}

TEST_F(BlockFileTest, SmallBlocksUseHalfTheImage) {
  BlockFile file((Put(SmallBlockDictionary())));
  EXPECT_FALSE(file.LargeBlocks());
  EXPECT_EQ(file.BlockCapacity(), 1023);
  EXPECT_EQ(file.DataBlockBase(), 1);
  ASSERT_EQ(file.IndexNodes().size(), 1u);

  BlockImage image;
  // Filled beforehand so that the zeros found below, up to byte 2047, must come from
  // ReadDataBlock.
  image.fill(0xEE);
  file.ReadDataBlock(0, &image);
  EXPECT_EQ(BlockUsedOf(image), 4);
  EXPECT_TRUE(std::all_of(image.begin() + 4, image.end(),
                          [](std::uint8_t b) { return b == 0; }));

  image[1000] = 0x11;
  image[1500] = 0x22;  // beyond the block: never written
  // Counts bytes 0 to 1000, so the byte set at 1000 is the last one in use.
  EncodeFixed16(&image[kOffsetUsedLength], 1001);
  file.WriteDataBlock(1, image);
  const Bytes bytes = Held();
  // 3072 bytes: data block 1 starts at 2048 and adds 1024. Writing the whole image would have left
  // 4096.
  ASSERT_EQ(bytes.size(), 3 * kSmallBlockSize);
  EXPECT_EQ(bytes[2 * kSmallBlockSize + 1000], 0x11);

  // Fits a 2048-byte block but is one past the 1023 of a small one: the limit follows the block
  // size read at opening.
  EncodeFixed16(&image[2], 1024);
  FatalError e = Thrown([&] { file.WriteDataBlock(1, image); });
  EXPECT_EQ(e.dictionary_failure().kind,
            DictionaryFailure::Kind::kBlockPastCapacity);
}

}  // namespace
}  // namespace moriven
