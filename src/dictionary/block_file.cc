#include "dictionary/block_file.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "dictionary/coding.h"
#include "text/fatal_error.h"
#include "text/sink.h"
#include "text/sjis_literal.h"

namespace moriven {

namespace {

// A line end, the message, a line end.
FatalError FramedMessage(std::string_view message) {
  std::string text(kLineEnd);
  text.append(message);
  text.append(kLineEnd);
  return FatalError::Message(text);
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

FatalError ReadFailed(const platform::Status& error) {
  const FailureDetail detail =
      error ? platform::DetailOf(FailureSubject::kDictionaryRead, *error)
            : FailureDetail{FailureSubject::kDictionaryRead,
                            FileProblem::kFileEndsEarly};
  std::string text(
      "### ファイルが読めません"_sj);
  text.append(kLineEnd);
  return FatalError::Message(text).About(detail);
}

HeaderFields DecodeHeaderFields(std::span<const std::uint8_t> bytes) {
  auto word = [&](std::size_t offset) -> std::uint16_t {
    if (offset + 2 > bytes.size()) return 0;
    return DecodeFixed16(bytes.data() + offset);
  };
  HeaderFields fields;
  fields.IndexEntryCount = word(kOffsetIndexEntryCount);
  fields.IndexAreaSize = word(kOffsetIndexAreaSize);
  fields.DataBlockCount = word(kOffsetDataBlockCount);
  fields.LargeBlocks = bytes.size() > kOffsetLargeBlockFlag &&
                       bytes[kOffsetLargeBlockFlag] == kLargeBlockFlagValue;
  return fields;
}

void CreateEmptyDictionary(const platform::RandomAccessFile& file) {
  BlockImage header_block;
  BlockImage data_block;
  BuildEmptyDictionary(&header_block, &data_block);
  // A failed or short write is run-time error 101, whatever the cause.
  if (auto error = file.WriteAt(0, header_block.data(), header_block.size())) {
    throw CreateWriteFailed(*error, kSiteCreateHeaderBlock);
  }
  if (auto error =
          file.WriteAt(kLargeBlockSize, data_block.data(), data_block.size())) {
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
  IndexEntryCount_ = fields.IndexEntryCount;
  DataBlockCount_ = fields.DataBlockCount;
  LargeBlocks_ = fields.LargeBlocks;
  BlockCapacity_ = fields.BlockCapacity();
  DataBlockBase_ = fields.DataBlockBase();

  const platform::Result<std::uint64_t> size = file_->Size();
  FileBlocks_ = (size.ok() ? size.value() : 0) / BlockSize();

  // Block 0 always; the rest of the header-and-index area after it.
  std::vector<BlockImage> IndexImages(std::max<std::size_t>(DataBlockBase_, 1));
  for (std::size_t i = 0; i < IndexImages.size(); ++i) {
    ReadAbsolute(i, &IndexImages[i]);
  }
  HeaderImage_ = IndexImages[0];
  LoadIndex(IndexImages);
}

void BlockFile::LoadIndex(const std::vector<BlockImage>& IndexImages) {
  std::vector<std::uint8_t> area;
  area.reserve(IndexImages.size() * BlockSize());
  for (const BlockImage& image : IndexImages) {
    area.insert(area.end(), image.begin(), image.begin() + BlockSize());
  }
  IndexNodes_ = ParseIndex(area, IndexEntryCount_);
}

void BlockFile::ReadAbsolute(std::uint64_t n, BlockImage* image) const {
  image->fill(0);
  const std::size_t size = BlockSize();
  const platform::Result<std::size_t> read =
      file_->ReadAt(n * size, image->data(), size);
  if (!read.ok() || read.value() != size) {
    image->fill(0);
    throw ReadFailed(read.ok() ? platform::Status() : read.error());
  }
}

void BlockFile::WriteAbsolute(std::uint64_t n, const BlockImage& image) const {
  if (n >= DataBlockBase_ && BlockUsedOf(image) > BlockCapacity_) {
    throw FramedMessage("### データの作成に失敗しました"_sj);
  }
  const std::size_t size = BlockSize();
  if (auto error = file_->WriteAt(n * size, image.data(), size)) {
    const FailureDetail detail =
        platform::DetailOf(FailureSubject::kDictionaryWrite, *error);
    // A block that was to lengthen the file may stand there in part (a
    // full disk): cut it off, so the file keeps whole blocks only.
    if (n >= FileBlocks_) file_->Truncate(FileBlocks_ * size);
    throw FramedMessage("### ファイルの書きこみに失敗しました"_sj)
        .About(detail);
  }
  FileBlocks_ = std::max(FileBlocks_, n + 1);
}

void BlockFile::ReadBlock(std::uint16_t n, BlockImage* image) const {
  ReadAbsolute(n, image);
}

void BlockFile::WriteBlock(std::uint16_t n, const BlockImage& image) const {
  WriteAbsolute(n, image);
}

void BlockFile::ReadDataBlock(std::uint16_t r, BlockImage* image) const {
  ReadAbsolute(std::uint64_t{r} + DataBlockBase_, image);
}

void BlockFile::WriteDataBlock(std::uint16_t r, const BlockImage& image) const {
  WriteAbsolute(std::uint64_t{r} + DataBlockBase_, image);
}

}  // namespace moriven
