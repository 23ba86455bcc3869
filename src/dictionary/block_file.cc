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

HeaderFields DecodeHeaderFields(std::span<const std::uint8_t> bytes) {
  auto word = [&](std::size_t offset) -> std::uint16_t {
    if (offset + 2 > bytes.size()) return 0;
    return DecodeFixed16(bytes.data() + offset);
  };
  HeaderFields fields;
  fields.index_entry_count = word(kOffsetIndexEntryCount);
  fields.index_area_size = word(kOffsetIndexAreaSize);
  fields.data_block_count = word(kOffsetDataBlockCount);
  fields.large_blocks = bytes.size() > kOffsetLargeBlockFlag &&
                        bytes[kOffsetLargeBlockFlag] == kLargeBlockFlagValue;
  return fields;
}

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

BlockFile::BlockFile(std::unique_ptr<platform::RandomAccessFile> file)
    : file_(std::move(file)) {
  OpenDictionary();
}

void BlockFile::OpenDictionary() {
  std::array<std::uint8_t, kHeaderReadSize> header{};
  const platform::Result<std::size_t> read =
      file_->ReadAt(0, header.data(), header.size());
  if (!read.ok()) {
    throw RuntimeHere(read.error(), kSiteReadHeader,
                      FailureSubject::kDictionaryRead);
  }
  const HeaderFields fields = DecodeHeaderFields(header);
  index_entry_count_ = fields.index_entry_count;
  data_block_count_ = fields.data_block_count;
  large_blocks_ = fields.large_blocks;
  block_capacity_ = fields.BlockCapacity();
  data_block_base_ = fields.DataBlockBase();

  // Block 0 always; the rest of the header-and-index area after it.
  std::vector<BlockImage> index_images(
      std::max<std::size_t>(data_block_base_, 1));
  for (std::size_t i = 0; i < index_images.size(); ++i) {
    ReadAbsolute(i, &index_images[i]);
  }
  header_image_ = index_images[0];
  LoadIndex(index_images);
}

void BlockFile::LoadIndex(const std::vector<BlockImage>& index_images) {
  std::vector<std::uint8_t> area;
  area.reserve(index_images.size() * BlockSize());
  for (const BlockImage& image : index_images) {
    area.insert(area.end(), image.begin(), image.begin() + BlockSize());
  }
  index_nodes_ = ParseIndex(area, index_entry_count_);
}

void BlockFile::ReadAbsolute(std::uint64_t number, BlockImage* image) const {
  image->fill(0);
  const std::size_t size = BlockSize();
  const platform::Result<std::size_t> read =
      file_->ReadAt(number * size, image->data(), size);
  if (!read.ok() || read.value() != size) {
    image->fill(0);
    throw ReadFailed(read.ok() ? platform::MaybeError() : read.error());
  }
}

void BlockFile::WriteAbsolute(std::uint64_t number,
                              const BlockImage& image) const {
  if (number >= data_block_base_ && BlockUsedOf(image) > block_capacity_) {
    throw Failed(DictionaryFailure::Kind::kBlockPastCapacity);
  }
  const std::size_t size = BlockSize();
  if (auto error = file_->WriteAt(number * size, image.data(), size)) {
    throw WriteFailed(*error);
  }
}

void BlockFile::WriteDataBlocks(
    std::uint16_t first, std::span<const BlockImage* const> images) const {
  const std::size_t size = BlockSize();
  std::vector<std::uint8_t> run(std::min(images.size(), kWriteRunBlocks) *
                                size);
  std::uint64_t number = std::uint64_t{first} + data_block_base_;
  while (!images.empty()) {
    const std::size_t count = std::min(images.size(), kWriteRunBlocks);
    for (std::size_t i = 0; i < count; ++i) {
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

void BlockFile::ReadBlock(std::uint16_t number, BlockImage* image) const {
  ReadAbsolute(number, image);
}

void BlockFile::WriteBlock(std::uint16_t number,
                           const BlockImage& image) const {
  WriteAbsolute(number, image);
}

void BlockFile::ReadDataBlock(std::uint16_t data_block,
                              BlockImage* image) const {
  ReadAbsolute(std::uint64_t{data_block} + data_block_base_, image);
}

void BlockFile::WriteDataBlock(std::uint16_t data_block,
                               const BlockImage& image) const {
  WriteAbsolute(std::uint64_t{data_block} + data_block_base_, image);
}

void BlockFile::CutAfterDataBlocks(std::uint16_t count) const {
  const std::uint64_t size =
      (std::uint64_t{data_block_base_} + count) * BlockSize();
  if (auto error = file_->Truncate(size)) throw WriteFailed(*error);
}

void BlockFile::Sync() const {
  if (auto error = file_->Sync()) throw WriteFailed(*error);
}

}  // namespace moriven
