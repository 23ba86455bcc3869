/*
 * Tests block reads and the opening of files, on dictionaries built in memory. FailingFile refuses
 * reads beyond a chosen offset, so that a failed read can be told from one that meets the file's
 * end. The remaining cases cover the zero fill of the block image and the order in which
 * ShapeFaultOf names its faults.
 */
#include "dictionary/block_source.h"

#include <cstdint>
#include <string>

#include "dictionary/coding.h"
#include "dictionary/file_builder_for_test.h"
#include "gtest/gtest.h"
#include "platform/file.h"

namespace moriven {
namespace {

using testing_files::Bytes;
using testing_files::MakeFile;

std::string Held(const Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// Refuses every read from offset failing_from on.
class FailingFile : public platform::MemoryFile {
 public:
  FailingFile(std::string* bytes, std::uint64_t failing_from)
      : MemoryFile(bytes), failing_from_(failing_from) {}
  platform::Result<std::size_t> ReadAt(std::uint64_t offset, void* buf,
                                       std::size_t n) const override {
    // The end of the request decides: a read that starts before failing_from_ and crosses it fails
    // whole, while one that ends exactly there goes through.
    if (offset + n > failing_from_) {
      return platform::FileError{FileProblem::kOther, 30};
    }
    return MemoryFile::ReadAt(offset, buf, n);
  }

 private:
  std::uint64_t failing_from_;
};

TEST(BlockSource, AReadSaysWhatStoppedIt) {
  // The first value of each block is its link: data block 0 leads to 1, and 1 ends the chain.
  std::string bytes = Held(MakeFile({{1, {}}, {0xFFFF, {}}}));
  bytes.resize(bytes.size() - 100);  // data block 1 cut short
  // The refusal starts well past the file's three blocks, which leaves room between for reads that
  // merely meet the end.
  const FailingFile file(&bytes, 10 * kLargeBlockSize);
  const BlockSource source(file, kLargeBlockSize, 1);
  BlockImage image;
  image.fill(0xEE);
  const BlockRead whole = source.ReadDataBlock(0, &image);
  EXPECT_TRUE(whole.ok());
  EXPECT_EQ(whole.size, kLargeBlockSize);
  EXPECT_EQ(BlockLinkOf(image), 1);

  const BlockRead cut = source.ReadDataBlock(1, &image);
  EXPECT_EQ(cut.status, ReadStatus::kPastEnd);
  EXPECT_FALSE(cut.error);
  EXPECT_EQ(image, BlockImage{}) << "nothing of a cut block is kept";

  // Data block 2 is the file's block 3: past the end, but below the refused range.
  EXPECT_EQ(source.ReadDataBlock(2, &image).status, ReadStatus::kPastEnd);
  // Data block 20 is the file's block 21, inside the refused range, so the error number must come
  // through.
  const BlockRead failed = source.ReadDataBlock(20, &image);
  EXPECT_EQ(failed.status, ReadStatus::kFailed);
  ASSERT_TRUE(failed.error);
  EXPECT_EQ(failed.error->number, 30);

  // A block's head: the rest of the image is zero.
  ASSERT_TRUE(source.ReadDataBlockHead(0, 4, &image).ok());
  EXPECT_EQ(BlockLinkOf(image), 1);
  EXPECT_EQ(image[4], 0);
}

TEST(BlockSource, SmallBlocksLeaveTheImagesSecondHalfZero) {
  std::string bytes = Held(MakeFile({{0xFFFF, {}}}, /*large=*/false));
  const platform::MemoryFile file(&bytes);
  const DictionaryShape shape = OpenShape(file);
  EXPECT_EQ(shape.BlockSize(), kSmallBlockSize);
  EXPECT_EQ(shape.DataBlockBase(), 1);
  EXPECT_TRUE(ShapeFaultOf(shape).fault == ShapeFault::kNone);
  BlockImage image;
  // The nonzero fill proves that the zero expected at kSmallBlockSize was written by the read.
  image.fill(0xEE);
  ASSERT_TRUE(
      BlockSource(file, kSmallBlockSize, 1).ReadDataBlock(0, &image).ok());
  // A block without groups still counts its own header as used.
  EXPECT_EQ(BlockUsedOf(image), kBlockHeaderSize);
  EXPECT_EQ(image[kSmallBlockSize], 0);
  EXPECT_EQ(shape.first_block[kSmallBlockSize], 0);
}

// What keeps a file from being opened as a dictionary, first found first:
// the texts are the check's (checker_test.cc); here, the order.
TEST(BlockSource, TheShapesFirstFault) {
  const Bytes sound = MakeFile({{0xFFFF, {}}});
  // Each case changes its own copy, so no damage carries over to the next.
  const auto with = [&](auto change) {
    Bytes bytes = sound;
    change(&bytes);
    return bytes;
  };
  const struct {
    const char* label;
    Bytes bytes;
    ShapeFault fault;
  } cases[] = {
      {"sound", sound, ShapeFault::kNone},
      {"empty file", {}, ShapeFault::kNoSignature},
      {"no signature and cut", with([](Bytes* b) {
         (*b)[0] = 'X';
         // The file now has two faults, and the missing signature must be named ahead of the
         // partial block.
         b->resize(100);
       }),
       ShapeFault::kNoSignature},
      {"cut inside a block", with([](Bytes* b) { b->resize(b->size() - 1); }),
       ShapeFault::kPartialBlock},
      {"no index area",
       with([](Bytes* b) { EncodeFixed16(&(*b)[kOffsetIndexAreaSize], 100); }),
       ShapeFault::kNoIndexArea},
      {"no data block",
       with([](Bytes* b) { EncodeFixed16(&(*b)[kOffsetDataBlockCount], 0); }),
       ShapeFault::kNoDataBlock},
      {"fewer blocks than counted",
       with([](Bytes* b) { EncodeFixed16(&(*b)[kOffsetDataBlockCount], 2); }),
       ShapeFault::kShort},
      {"more index entries than blocks", with([](Bytes* b) {
         // Two entries stand against one data block. Both have to parse within the area, or
         // kIndexCut would be named first.
         EncodeFixed16(&(*b)[kOffsetIndexEntryCount], 2);
         const Bytes entries = {0x01, 0x30, 0x00, 0x01, 0x31, 0x00};
         std::copy(entries.begin(), entries.end(), b->begin() + kIndexOffset);
       }),
       ShapeFault::kIndexTooLong},
  };
  for (const auto& c : cases) {
    std::string bytes = Held(c.bytes);
    const DictionaryShape shape = OpenShape(platform::MemoryFile(&bytes));
    EXPECT_TRUE(ShapeFaultOf(shape).fault == c.fault) << c.label;
  }
  // A failed read of the header is no missing signature.
  std::string bytes = Held(sound);
  // The refused header read also leaves the signature unset, so this passes only because the
  // read's status is tested before the signature.
  EXPECT_TRUE(ShapeFaultOf(OpenShape(FailingFile(&bytes, 0))).fault ==
              ShapeFault::kUnreadable);
}

}  // namespace
}  // namespace moriven
