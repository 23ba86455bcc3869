// BlockSource: the one reader of a dictionary file's blocks, and the
// opening that learns the file's shape before any data block is read.
//
// The check, the dump, --find, the chain map, registration and removal all
// read blocks through a BlockSource. A read says what stopped it as a
// value (the file ends before the bytes asked for, or the system's read
// failed); whoever reads decides what that means: the check and the dump
// report it, the searches end the run with it (BlockFile).
//
// OpenShape reads what opening needs: the file's size, the header and the
// header-and-index area, parsed. ShapeFaultOf says, in one place, what in
// them keeps the file from being read as a dictionary, in the order the
// check reports it.
#ifndef MORIVEN_DICTIONARY_BLOCK_SOURCE_H_
#define MORIVEN_DICTIONARY_BLOCK_SOURCE_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "dictionary/index.h"
#include "dictionary/layout.h"
#include "platform/file.h"

namespace moriven {

// The header is read from the first 1024 bytes of the file.
inline constexpr std::size_t kHeaderReadSize = 1024;

// The header fields that opening uses.
struct HeaderFields {
  std::uint16_t index_entry_count = 0;
  std::uint16_t index_area_size = 0;
  std::uint16_t data_block_count = 0;
  bool large_blocks = true;

  std::size_t BlockSize() const {
    return large_blocks ? kLargeBlockSize : kSmallBlockSize;
  }
  std::uint16_t BlockCapacity() const {
    return static_cast<std::uint16_t>(BlockSize() - 1);
  }
  // Blocks in front of data block 0.
  std::uint16_t DataBlockBase() const {
    return static_cast<std::uint16_t>(index_area_size / BlockSize());
  }
};

// Decodes the fields from the file's first bytes; missing bytes count as 0.
HeaderFields DecodeHeaderFields(std::span<const std::uint8_t> bytes);

// What stopped a read.
enum class ReadStatus {
  kRead,     // every byte asked for
  kPastEnd,  // the file ends first
  kFailed,   // the system's read failed
};

struct BlockRead {
  ReadStatus status = ReadStatus::kRead;
  std::optional<platform::FileError> error;  // why, for kFailed
  // The bytes read, as many as the file held.
  std::size_t size = 0;

  bool ok() const { return status == ReadStatus::kRead; }
};

class BlockSource {
 public:
  BlockSource(const platform::RandomAccessFile& file, std::size_t block_size,
              std::uint16_t data_block_base)
      : file_(&file), block_size_(block_size), base_(data_block_base) {}

  std::size_t block_size() const { return block_size_; }

  // into.size() bytes at offset: the one read of the file's bytes.
  BlockRead ReadBytes(std::uint64_t offset, std::span<std::uint8_t> into) const;
  // Data block data_block into *image, the bytes after the block size
  // zero; all of it zero unless the whole block was read.
  BlockRead ReadDataBlock(std::uint16_t data_block, BlockImage* image) const;
  // The same for the block's first n bytes (n at most the block size); the
  // rest of *image is zero.
  BlockRead ReadDataBlockHead(std::uint16_t data_block, std::size_t n,
                              BlockImage* image) const;

 private:
  const platform::RandomAccessFile* file_;
  std::size_t block_size_;
  std::uint16_t base_;
};

// What opening learns of a file.
struct DictionaryShape {
  // The file's size; 0 when it cannot be known (size_known false).
  bool size_known = false;
  std::uint64_t file_size = 0;
  // The first kHeaderReadSize bytes, as many as the file holds.
  BlockRead header_read;
  bool signature = false;  // it begins with "KOV" and five blanks
  HeaderFields header;
  // The file's first block, the bytes after the block size zero.
  BlockImage first_block{};
  // The header-and-index area (the blocks in front of data block 0), as
  // far as the file holds it, and the index parsed from it.
  BlockRead area_read;
  std::vector<IndexNode> index;
  bool index_cut = false;  // an entry runs past the area's end

  std::size_t BlockSize() const { return header.BlockSize(); }
  std::uint16_t DataBlockBase() const { return header.DataBlockBase(); }
  std::uint16_t DataBlockCount() const { return header.data_block_count; }
  // Whole blocks the file holds.
  std::uint64_t Blocks() const { return file_size / BlockSize(); }
  bool WholeBlocks() const { return file_size % BlockSize() == 0; }
  bool HasDataArea() const {
    return DataBlockBase() != 0 && DataBlockCount() != 0;
  }
};

DictionaryShape OpenShape(const platform::RandomAccessFile& file);

// What keeps an opened file from being read as a dictionary, first found
// first.
enum class ShapeFault {
  kNone,
  kUnreadable,       // the size, the header or the area cannot be read
  kNoSignature,      // not "KOV" and five blanks
  kPartialBlock,     // not a whole number of blocks, or less than one
  kNoIndexArea,      // an index area smaller than a block
  kNoDataBlock,      // the header counts no data block
  kShort,            // fewer blocks than the header counts
  kIndexCut,         // an index entry runs past the area's end
  kIndexTooLong,     // more index entries than data blocks
  kIndexOutOfOrder,  // an entry that does not sort after the one before
};

struct ShapeCheck {
  ShapeFault fault = ShapeFault::kNone;
  // kUnreadable: the offset of the read that failed; kIndexOutOfOrder:
  // the entry.
  std::uint64_t at = 0;
};

ShapeCheck ShapeFaultOf(const DictionaryShape& shape);

}  // namespace moriven

#endif  // MORIVEN_DICTIONARY_BLOCK_SOURCE_H_
