/*
 * Reads a dictionary file by byte range or by data block, and turns its first bytes into a shape
 * that tells whether it can be read as a dictionary. Reads go through ReadBytes, which returns a
 * short or failed read as a status. OpenShape decodes the header first, because the block size and
 * the extent of the index area come from it, and then reads and parses that area. ShapeFaultOf
 * works on the finished shape alone, so opening records problems and leaves judging them to that
 * later step.
 */
#include "dictionary/block_source.h"

#include <algorithm>
#include <cstring>

#include "dictionary/coding.h"
#include "dictionary/reading_order.h"

namespace moriven {

HeaderFields DecodeHeaderFields(std::span<const std::uint8_t> bytes) {
  auto word = [&](std::size_t offset) -> std::uint16_t {
    if (offset + 2 > bytes.size()) return 0;
    return DecodeFixed16(bytes.data() + offset);
  };
  HeaderFields fields;
  fields.index_entry_count = word(kOffsetIndexEntryCount);
  fields.index_area_size = word(kOffsetIndexAreaSize);
  fields.data_block_count = word(kOffsetDataBlockCount);
  // A header too short to hold the flag selects small blocks, although the struct's own default is
  // large.
  fields.large_blocks = bytes.size() > kOffsetLargeBlockFlag &&
                        bytes[kOffsetLargeBlockFlag] == kLargeBlockFlagValue;
  return fields;
}

BlockRead BlockSource::ReadBytes(std::uint64_t offset,
                                 std::span<std::uint8_t> into) const {
  if (into.empty()) return {};
  const platform::Result<std::size_t> read =
      file_->ReadAt(offset, into.data(), into.size());
  if (!read.ok()) return {ReadStatus::kFailed, read.error(), 0};
  if (read.value() != into.size()) {
    return {ReadStatus::kPastEnd, std::nullopt, read.value()};
  }
  return {ReadStatus::kRead, std::nullopt, read.value()};
}

BlockRead BlockSource::ReadDataBlockHead(std::uint16_t data_block,
                                         std::size_t n,
                                         BlockImage* image) const {
  image->fill(0);
  // Counted in 64 bits from the file's start: with base_ 1, data block 2 is the file's block 3, at
  // 3 * block_size_.
  const std::uint64_t number = std::uint64_t{base_} + data_block;
  const BlockRead read = ReadBytes(
      number * block_size_, std::span(*image).first(std::min(n, block_size_)));
  // A short read may have filled part of the image, so it is cleared again; read.size still tells
  // how much arrived.
  if (!read.ok()) image->fill(0);
  return read;
}

BlockRead BlockSource::ReadDataBlock(std::uint16_t data_block,
                                     BlockImage* image) const {
  return ReadDataBlockHead(data_block, block_size_, image);
}

DictionaryShape OpenShape(const platform::RandomAccessFile& file) {
  DictionaryShape shape;
  const platform::Result<std::uint64_t> size = file.Size();
  shape.size_known = size.ok();
  shape.file_size = size.ok() ? size.value() : 0;

  std::array<std::uint8_t, kHeaderReadSize> head{};
  // The header comes before the block size is known.
  const BlockSource bytes(file, kHeaderReadSize, 0);
  shape.header_read = bytes.ReadBytes(0, head);
  const std::span<const std::uint8_t> held =
      std::span(head).first(shape.header_read.size);
  shape.signature = HasSignature(held);
  shape.header = DecodeHeaderFields(held);

  // Block 0 always; the rest of the header-and-index area after it.
  const std::size_t block_size = shape.BlockSize();
  const std::size_t area_size = std::size_t{shape.DataBlockBase()} * block_size;
  std::vector<std::uint8_t> area(std::max(area_size, block_size));
  shape.area_read = bytes.ReadBytes(0, area);
  area.resize(shape.area_read.size);
  std::copy_n(area.begin(), std::min(area.size(), block_size),
              shape.first_block.begin());
  // With an index area size of 100 the base is 0 and area_size is 0. The block read for
  // first_block is then dropped here and not parsed as index bytes.
  area.resize(std::min(area.size(), area_size));
  shape.index =
      ParseIndex(area, shape.header.index_entry_count, &shape.index_cut);
  return shape;
}

ShapeCheck ShapeFaultOf(const DictionaryShape& shape) {
  if (!shape.size_known) return {ShapeFault::kUnreadable, 0};
  // The header as far as the file holds it: a short file is no dictionary,
  // not an unreadable one.
  if (shape.header_read.status == ReadStatus::kFailed ||
      shape.header_read.size <
          std::min<std::uint64_t>(shape.file_size, kHeaderReadSize)) {
    return {ShapeFault::kUnreadable, 0};
  }
  // The signature first: a file without it is no dictionary, whatever its
  // size.
  if (!shape.signature) return {ShapeFault::kNoSignature, 0};
  if (shape.file_size < shape.BlockSize() || !shape.WholeBlocks()) {
    return {ShapeFault::kPartialBlock, 0};
  }
  if (shape.DataBlockBase() == 0) return {ShapeFault::kNoIndexArea, 0};
  if (shape.DataBlockCount() == 0) return {ShapeFault::kNoDataBlock, 0};
  // Only too few blocks are a fault here: base 1 and count 2 need three. Surplus blocks pass.
  if (shape.Blocks() <
      std::uint64_t{shape.DataBlockBase()} + shape.DataBlockCount()) {
    return {ShapeFault::kShort, 0};
  }
  // The file's size is now known to cover the area, so even a short read means that it could not
  // be read.
  if (!shape.area_read.ok()) return {ShapeFault::kUnreadable, 0};
  if (shape.index_cut) return {ShapeFault::kIndexCut, 0};
  if (shape.index.size() > shape.DataBlockCount()) {
    return {ShapeFault::kIndexTooLong, 0};
  }
  for (std::size_t i = 1; i < shape.index.size(); ++i) {
    // Equal readings are refused too, and i names the later entry of the pair.
    if (CompareReadings(shape.index[i - 1].reading, shape.index[i].reading) >=
        0) {
      return {ShapeFault::kIndexOutOfOrder, i};
    }
  }
  return {};
}

}  // namespace moriven
