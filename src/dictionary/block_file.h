// BlockFile: the dictionary file as numbered blocks, and its index.
//
// Knows nothing of what a block holds besides the header fields needed to
// open it and the used length it refuses to exceed. Failures end the run
// with a FatalError: a failed block read or write with its
// DictionaryFailure, a failed open with a run-time error (segment 4, the
// sites below).
#ifndef MORIVEN_DICTIONARY_BLOCK_FILE_H_
#define MORIVEN_DICTIONARY_BLOCK_FILE_H_

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/error_sites.h"
#include "base/fatal_error.h"
#include "dictionary/block_source.h"
#include "dictionary/index.h"
#include "dictionary/layout.h"
#include "dictionary/outcomes.h"
#include "platform/file.h"
#include "text/bounded_text.h"

namespace moriven {

// Writes the empty dictionary into file, freshly created: 4096 bytes.
// A failed write is run-time error 101, whatever the cause; its detail
// tells the cause.
void CreateEmptyDictionary(platform::RandomAccessFile* file);

class BlockFile {
 public:
  // Takes the dictionary's open file over and opens it (OpenShape): the
  // header, the block size, the index. A failed header read is a run-time
  // error (kSiteReadHeader), a failed or short read of the
  // header-and-index area ends the run (ReadFailed). Nothing is checked:
  // the run checks a file it did not make itself (CheckDictionaryFile).
  explicit BlockFile(std::unique_ptr<platform::RandomAccessFile> file);
  BlockFile(const BlockFile&) = delete;
  BlockFile& operator=(const BlockFile&) = delete;

  bool LargeBlocks() const { return large_blocks_; }
  std::size_t BlockSize() const {
    return large_blocks_ ? kLargeBlockSize : kSmallBlockSize;
  }
  std::uint16_t BlockCapacity() const { return block_capacity_; }
  std::uint16_t DataBlockBase() const { return data_block_base_; }
  std::uint16_t IndexEntryCount() const { return index_entry_count_; }
  // As read from the header at opening.
  std::uint16_t DataBlockCountAtOpen() const { return data_block_count_; }
  const std::vector<IndexNode>& IndexNodes() const { return index_nodes_; }
  // The file's first block as read at opening.
  const BlockImage& HeaderImage() const { return header_image_; }
  // The open file, for reads that go past the block access (the check).
  const platform::RandomAccessFile& file() const { return *file_; }
  // The file's blocks, read with damage as a value.
  const BlockSource& source() const { return source_; }

  // Data block data_block (relative: DataBlockBase added) into *image. A
  // failed or short read ends the run (ReadFailed); with 1024-byte blocks
  // the second half of the image is zero.
  void ReadDataBlock(std::uint16_t data_block, BlockImage* image) const;

  // Absolute block numbers. A data block whose used length exceeds
  // BlockCapacity is refused (kBlockPastCapacity); a failed write ends the
  // run (WriteFailed). Writes one block.
  void WriteBlock(std::uint16_t number, const BlockImage& image);
  // The same by relative data block number.
  void WriteDataBlock(std::uint16_t data_block, const BlockImage& image);
  // images[i] to data block first + i, each refused as WriteDataBlock
  // refuses it, in one positioned write a kWriteRunBlocks blocks.
  static constexpr std::size_t kWriteRunBlocks = 512;
  void WriteDataBlocks(std::uint16_t first,
                       std::span<const BlockImage* const> images);
  // Cuts the file after data block count - 1; puts every byte written on
  // the disk. A failure ends the run (WriteFailed).
  void CutAfterDataBlocks(std::uint16_t count);
  void Sync();

 private:
  void OpenDictionary();
  void WriteAbsolute(std::uint64_t number, const BlockImage& image);

  std::unique_ptr<platform::RandomAccessFile> file_;
  BlockSource source_;
  bool large_blocks_ = true;
  std::uint16_t block_capacity_ = kLargeBlockCapacity;
  std::uint16_t data_block_base_ = 1;
  std::uint16_t index_entry_count_ = 0;
  std::uint16_t data_block_count_ = 0;
  std::vector<IndexNode> index_nodes_;
  BlockImage header_image_{};
};

}  // namespace moriven

#endif  // MORIVEN_DICTIONARY_BLOCK_FILE_H_
