/*
 * Turns block numbers into byte offsets in the dictionary file, and failed file calls into thrown
 * FatalErrors. Opening reads the header once and fixes block size, capacity and the first data
 * block's number; later reads and writes take their offsets from these. Reads go through source_,
 * writes straight to file_, both on one file object. Relative numbers gain data_block_base_, so
 * with base 1 data block 0 is the file's block 1.
 */
#include "dictionary/block_file.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "base/dictionary_failure.h"
#include "base/fatal_error.h"
#include "dictionary/coding.h"

namespace moriven {

namespace {

FatalError Failed(DictionaryFailure::Kind kind) {
  return FatalError::Dictionary({kind});
}

// The run-time error of a failed call into the system at site.
FatalError RuntimeHere(const platform::FileError& error, std::uint16_t site,
                       FailureSubject subject) {
  return FatalError::Runtime(error.number, kDictionarySegment, site)
      .About(platform::DetailOf(subject, error));
}

// A write of the empty dictionary failed: 101 whatever the cause.
FatalError CreateWriteFailed(const platform::FileError& error,
                             std::uint16_t site) {
  return FatalError::Runtime(kErrorShortWrite, kDictionarySegment, site)
      .About(platform::DetailOf(FailureSubject::kDictionaryWrite, error));
}

}  // namespace

void CreateEmptyDictionary(platform::RandomAccessFile* file) {
  BlockImage header_block;
  BlockImage data_block;
  BuildEmptyDictionary(&header_block, &data_block);
  // A failed or short write is run-time error 101, whatever the cause.
  if (auto error = file->WriteAt(0, header_block.data(), header_block.size())) {
    throw CreateWriteFailed(*error, kSiteCreateHeaderBlock);
  }
  if (auto error = file->WriteAt(kLargeBlockSize, data_block.data(),
                                 data_block.size())) {
    throw CreateWriteFailed(*error, kSiteCreateDataBlock);
  }
}

// Size 2048 and base 1 stand in until OpenDictionary has the header and rebuilds source_. file_ is
// declared before source_, so *file_ exists when source_ is built.
BlockFile::BlockFile(std::unique_ptr<platform::RandomAccessFile> file)
    : file_(std::move(file)), source_(*file_, kLargeBlockSize, 1) {
  OpenDictionary();
}

void BlockFile::OpenDictionary() {
  const DictionaryShape shape = OpenShape(*file_);
  if (const std::optional<platform::FileError>& error =
          shape.header_read.error) {
    throw RuntimeHere(*error, kSiteReadHeader, FailureSubject::kDictionaryRead);
  }
  index_entry_count_ = shape.header.index_entry_count;
  data_block_count_ = shape.header.data_block_count;
  // BlockSize() depends on large_blocks_, so this flag and the base must be set before source_ is
  // rebuilt.
  large_blocks_ = shape.header.large_blocks;
  block_capacity_ = shape.header.BlockCapacity();
  data_block_base_ = shape.DataBlockBase();
  source_ = BlockSource(*file_, BlockSize(), data_block_base_);
  // Block 0 always, and the rest of the header-and-index area after it.
  if (!shape.area_read.ok()) throw ReadFailed(shape.area_read.error);
  header_image_ = shape.first_block;
  index_nodes_ = shape.index;
}

void BlockFile::ReadDataBlock(std::uint16_t data_block,
                              BlockImage* image) const {
  const BlockRead read = source_.ReadDataBlock(data_block, image);
  if (!read.ok()) throw ReadFailed(read.error);
}

void BlockFile::WriteAbsolute(std::uint64_t number, const BlockImage& image) {
  // Blocks in front of the base hold header and index, where bytes 2-3 are no used length. In a
  // 2048-byte data block a used length of 2047 passes; 2048 throws before the write.
  if (number >= data_block_base_ && BlockUsedOf(image) > block_capacity_) {
    throw Failed(DictionaryFailure::Kind::kBlockPastCapacity);
  }
  const std::size_t size = BlockSize();
  if (auto error = file_->WriteAt(number * size, image.data(), size)) {
    throw WriteFailed(*error);
  }
}

void BlockFile::WriteDataBlocks(std::uint16_t first,
                                std::span<const BlockImage* const> images) {
  const std::size_t size = BlockSize();
  // Sized for the first run, which no later run exceeds: 1000 images go out as 512, then 488. An
  // empty span writes nothing.
  std::vector<std::uint8_t> run(std::min(images.size(), kWriteRunBlocks) *
                                size);
  std::uint64_t number = std::uint64_t{first} + data_block_base_;
  while (!images.empty()) {
    const std::size_t count = std::min(images.size(), kWriteRunBlocks);
    for (std::size_t i = 0; i < count; ++i) {
      // A refusal leaves its whole run unwritten, but the runs before it are already in the file.
      if (BlockUsedOf(*images[i]) > block_capacity_) {
        throw Failed(DictionaryFailure::Kind::kBlockPastCapacity);
      }
      std::memcpy(run.data() + i * size, images[i]->data(), size);
    }
    if (auto error = file_->WriteAt(number * size, run.data(), count * size)) {
      throw WriteFailed(*error);
    }
    number += count;
    images = images.subspan(count);
  }
}

void BlockFile::WriteBlock(std::uint16_t number, const BlockImage& image) {
  WriteAbsolute(number, image);
}

void BlockFile::WriteDataBlock(std::uint16_t data_block,
                               const BlockImage& image) {
  // Data block 65535 over base 1 is block 65536; cut to 16 bits it would be 0, the header block.
  WriteAbsolute(std::uint64_t{data_block} + data_block_base_, image);
}

void BlockFile::CutAfterDataBlocks(std::uint16_t count) {
  // The header-and-index area is kept on top of count: base 1, count 3 and 2048-byte blocks end
  // the file at 8192.
  const std::uint64_t size =
      (std::uint64_t{data_block_base_} + count) * BlockSize();
  if (auto error = file_->Truncate(size)) throw WriteFailed(*error);
}

void BlockFile::Sync() {
  if (auto error = file_->Sync()) throw WriteFailed(*error);
}

}  // namespace moriven
