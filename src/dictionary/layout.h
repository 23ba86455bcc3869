// Dictionary file layout: header, index, data blocks, reading groups.
//
// The file is a sequence of blocks of one size, 2048 bytes (1024 when the
// header's large-block flag is not 1). Block 0 begins with the header; the
// index starts at byte 256 and runs on through the header-and-index area.
// Data blocks follow; data block r is file block r + DataBlockBase.
//
// Header (block 0):
//   OFFSET SIZE DESCRIPTION
//        0    8 signature "KOV" and five blanks
//        8    6 version digits "025000"
//       14    2 index offset (256)
//       16    2 index entry count
//       18    2 index area size in bytes (2048)
//       20    2 data block count: also the number of the next new block
//       22    1 12
//       23    1 large-block flag: 1 for 2048-byte blocks
//       24    4 reserved, zero
//       28    6 date stamp 1 (packed decimal 1993 04 20 20 31)
//       34    6 date stamp 2 (packed decimal 1993 04 26 14 46)
//       40   24 reserved, zero
//       64   16 opening brackets: count byte, then the bytes
//       80   16 closing brackets: count byte, then the bytes
//       96   16 punctuation: count byte, then the bytes
//      112  144 reserved, zero
//
// Index: see index.h.
//
// Data block:
//        0    2 link: next data block in reading order, 0xFFFF for none
//        2    2 used length, counting these 4 bytes; zero bytes after it.
//               At most the block size - 1, so the last byte is always 0.
//        4    - reading groups, ascending by reading
//
// Reading group:
//        0  2|3 group header (below)
//      2|3    t stored reading: the codes after the first p codes, which
//               come from the previous group's reading in the same block
//        -    - word records (see records.h) up to the group length
//
// Group header, short form (bit 7 of b1 set; length 0-31):
//   b0 bits 0-4 length, bits 5-7 tail bits 0-2
//   b1 bits 0-1 tail bits 3-4, bits 2-6 prefix, bit 7 = 1
// Long form (bit 7 of b1 clear):
//   b0 length bits 0-7
//   b1 bits 0-1 length bits 8-9, bits 2-6 prefix, bit 7 = 0
//   b2 bits 0-4 tail, bits 5-7 length bits 10-12
#ifndef MORIVEN_DICTIONARY_LAYOUT_H_
#define MORIVEN_DICTIONARY_LAYOUT_H_

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>

#include "dictionary/coding.h"
#include "text/bounded_text.h"

namespace moriven {

inline constexpr std::size_t kLargeBlockSize = 2048;
inline constexpr std::size_t kSmallBlockSize = 1024;
// A block image in memory is always 2048 bytes; with 1024-byte blocks only
// its first half is read and written.
inline constexpr std::size_t kBlockImageSize = kLargeBlockSize;
using BlockImage = std::array<std::uint8_t, kBlockImageSize>;

// The most a data block's used length may be: its last byte stays 0.
inline constexpr std::uint16_t kLargeBlockCapacity = kLargeBlockSize - 1;

// Header fields, as in the table above.
inline constexpr std::uint16_t kHeaderSize = 256;
inline constexpr std::uint16_t kOffsetSignature = 0;
inline constexpr std::uint16_t kOffsetVersionDigits = 8;
inline constexpr std::uint16_t kOffsetIndexOffset = 14;
inline constexpr std::uint16_t kOffsetIndexEntryCount = 16;
inline constexpr std::uint16_t kOffsetIndexAreaSize = 18;
inline constexpr std::uint16_t kOffsetDataBlockCount = 20;
// A byte that every dictionary of this format holds as 12; nothing reads
// it, and no meaning is given to it.
inline constexpr std::uint16_t kOffsetFixedByte = 22;
inline constexpr std::uint16_t kOffsetLargeBlockFlag = 23;
inline constexpr std::uint16_t kOffsetDateStamps = 28;
inline constexpr std::uint16_t kOffsetOpenBrackets = 64;
inline constexpr std::uint16_t kOffsetCloseBrackets = 80;
inline constexpr std::uint16_t kOffsetPunctuation = 96;
inline constexpr std::uint16_t kIndexOffset = kHeaderSize;
inline constexpr std::uint8_t kLargeBlockFlagValue = 1;
// What a file this program writes carries at kOffsetSignature. The version
// digits after it vary between writers and are not tested.
inline constexpr std::uint8_t kSignature[] = {'K', 'O', 'V', ' ',
                                              ' ', ' ', ' ', ' '};
inline constexpr std::size_t kSignatureSize = sizeof kSignature;
static_assert(kOffsetSignature + kSignatureSize == kOffsetVersionDigits);

// Whether head, the file's first bytes, begins with the signature: whether
// the file is a KOV dictionary at all, damaged or not.
inline bool HasSignature(std::span<const std::uint8_t> head) {
  return head.size() >= kOffsetSignature + kSignatureSize &&
         std::equal(std::begin(kSignature), std::end(kSignature),
                    head.begin() + kOffsetSignature);
}

inline constexpr std::uint16_t kBlockHeaderSize = 2 + 2;  // link, used length
inline constexpr std::uint16_t kOffsetBlockLink = 0;
inline constexpr std::uint16_t kOffsetUsedLength = 2;
inline constexpr std::uint16_t kNoLink = 0xFFFF;
// Data blocks are numbered from 0 up to below kNoLink: at most this many.
inline constexpr std::uint32_t kMaxDataBlockCount = kNoLink;
inline constexpr std::uint16_t kShortGroupHeaderSize = 2;
inline constexpr std::uint16_t kLongGroupHeaderSize = 3;
inline constexpr std::uint16_t kMaxShortGroupLength = 31;

// Whether a group of length bytes needs the long header.
constexpr bool NeedsLongHeader(std::size_t length) {
  return length > kMaxShortGroupLength;
}
constexpr std::uint16_t GroupHeaderSize(bool long_header) {
  return long_header ? kLongGroupHeaderSize : kShortGroupHeaderSize;
}
inline constexpr std::size_t kMaxReadingCodes = 32;
// The longest reading a group can store whole: its tail length has 5 bits.
inline constexpr std::size_t kMaxStoredTail = (1u << 5) - 1;
static_assert(kMaxStoredTail < kMaxReadingCodes);
static_assert(ReadingCode::kCapacity == kMaxReadingCodes);

// The block header fields of an image.
inline std::uint16_t BlockLinkOf(const BlockImage& image) {
  return DecodeFixed16(image.data() + kOffsetBlockLink);
}
inline std::uint16_t BlockUsedOf(const BlockImage& image) {
  return DecodeFixed16(image.data() + kOffsetUsedLength);
}
inline void SetBlockLink(BlockImage* image, std::uint16_t link) {
  EncodeFixed16(image->data() + kOffsetBlockLink, link);
}

// A reading group: where it stands in its image and what it holds.
struct GroupDescription {
  std::uint16_t start = 0;         // first header byte
  std::uint16_t length = 0;        // header, stored reading and records
  std::uint8_t tail_length = 0;    // stored reading codes
  std::uint8_t prefix_length = 0;  // codes taken from the previous reading
  std::uint16_t end = 0;           // start + length
  ReadingCode reading;             // the whole reading
  ReadingCode previous_reading;    // of the group in front, in this block
  bool long_header = false;
};

// The fields of a group header, without the reading behind it.
struct GroupHeaderFields {
  std::uint16_t length = 0;
  std::uint8_t tail_length = 0;
  std::uint8_t prefix_length = 0;
  bool long_header = false;
  std::uint16_t header_size = 0;  // 2 or 3 bytes
};

// Reads the header at start; bytes beyond the image count as zero.
inline GroupHeaderFields ReadGroupHeaderFields(const BlockImage& block,
                                               std::size_t start) {
  const auto at = [&block](std::size_t pos) -> std::uint8_t {
    return pos < block.size() ? block[pos] : 0;
  };
  const std::uint8_t b0 = at(start);
  const std::uint8_t b1 = at(start + 1);
  GroupHeaderFields fields;
  fields.long_header = (b1 & 0x80) == 0;
  if (fields.long_header) {
    const std::uint8_t b2 = at(start + 2);
    fields.length =
        static_cast<std::uint16_t>(b0 + 256 * (b1 % 4) + 1024 * (b2 / 32));
    fields.tail_length = b2 % 32;
  } else {
    fields.length = b0 % 32;
    fields.tail_length = static_cast<std::uint8_t>(8 * (b1 % 4) + b0 / 32);
  }
  fields.header_size = GroupHeaderSize(fields.long_header);
  fields.prefix_length = (b1 / 4) % 32;
  return fields;
}

// The bytes group needs as the first group of a block: header, its whole
// reading and its records, the long header kept (and taken at 32 bytes).
std::size_t SizeAsFirstGroup(const GroupDescription& group);

// Whether group could start a block of capacity bytes: a block split may
// have to put it first, so no group may grow past this.
inline bool CanStartBlock(const GroupDescription& group,
                          std::uint16_t capacity) {
  return group.reading.size() <= kMaxStoredTail &&
         SizeAsFirstGroup(group) + kBlockHeaderSize <= capacity;
}

// Fills the two blocks of a new, empty dictionary: the header-and-index
// block and the empty data block 0.
void BuildEmptyDictionary(BlockImage* header_block, BlockImage* data_block);

// Writes the 2- or 3-byte header of group at *pos and moves *pos past it.
// REQUIRES: room for the header at *pos.
void EncodeGroupHeader(BlockImage* buffer, const GroupDescription& group,
                       std::uint16_t* pos);

}  // namespace moriven

#endif  // MORIVEN_DICTIONARY_LAYOUT_H_
