/*
 * Builds the header and data block images of an empty dictionary, and sizes and encodes the
 * headers of reading groups. The new header block also holds the index, whose single entry leads
 * to the one data block. A group header comes in a short and a long form; SizeAsFirstGroup works
 * out the length a group needs when it opens a block, and EncodeGroupHeader packs a description
 * into the form its long_header flag names.
 */
#include "dictionary/layout.h"

#include <cassert>
#include <cstring>

#include "dictionary/coding.h"

namespace moriven {

namespace {

// Values written into the header of a new dictionary.
constexpr std::uint8_t kVersionDigits[] = {'0', '2', '5', '0', '0', '0'};
constexpr std::uint8_t kFixedByteValue = 12;
constexpr std::uint8_t kDateStamps[] = {0x19, 0x93, 0x04, 0x20, 0x20, 0x31,
                                        0x19, 0x93, 0x04, 0x26, 0x14, 0x46};
// Counted lists: a count byte, then the characters.
constexpr std::uint8_t kOpenBrackets[] = {4, 0x28, 0x5B, 0x7B, 0xA2};
// The leading count must equal the number of characters behind it, here 5 in an array of six
// bytes. Put copies the whole array and does not compare the two.
constexpr std::uint8_t kCloseBrackets[] = {5, 0x29, 0x5D, 0x7D, 0xA3, 0x27};
constexpr std::uint8_t kPunctuation[] = {
    12, 0xF8, 0xA1, 0xA4, 0xA5, 0x2C, 0x2E, 0x3A, 0x3B, 0x3F, 0x21, 0x27, 0x22};
// The one index entry: tail 1, prefix 0, the reading 0xFF that sorts after
// every reading; its further byte and the ending entry byte are zeros.
constexpr std::uint8_t kFirstIndexEntry[] = {0x01, 0xFF};
constexpr std::uint16_t kCreatedIndexEntryCount = 1;
constexpr std::uint16_t kCreatedIndexAreaSize = kLargeBlockSize;
constexpr std::uint16_t kCreatedDataBlockCount = 1;

// N comes from the array's type, so the count byte of a list is copied too. The caller keeps
// offset + N within the image; the assertion covers N alone.
template <std::size_t N>
void Put(BlockImage* image, std::uint16_t offset,
         const std::uint8_t (&bytes)[N]) {
  static_assert(N <= kBlockImageSize);
  std::memcpy(image->data() + offset, bytes, N);
}

}  // namespace

// Both images are zeroed before any field is set, because the index entry relies on the zeros
// behind it.
void BuildEmptyDictionary(BlockImage* header_block, BlockImage* data_block) {
  header_block->fill(0);
  Put(header_block, kOffsetSignature, kSignature);
  Put(header_block, kOffsetVersionDigits, kVersionDigits);
  EncodeFixed16(header_block->data() + kOffsetIndexOffset, kIndexOffset);
  EncodeFixed16(header_block->data() + kOffsetIndexEntryCount,
                kCreatedIndexEntryCount);
  EncodeFixed16(header_block->data() + kOffsetIndexAreaSize,
                kCreatedIndexAreaSize);
  EncodeFixed16(header_block->data() + kOffsetDataBlockCount,
                kCreatedDataBlockCount);
  (*header_block)[kOffsetFixedByte] = kFixedByteValue;
  (*header_block)[kOffsetLargeBlockFlag] = kLargeBlockFlagValue;
  Put(header_block, kOffsetDateStamps, kDateStamps);
  Put(header_block, kOffsetOpenBrackets, kOpenBrackets);
  Put(header_block, kOffsetCloseBrackets, kCloseBrackets);
  Put(header_block, kOffsetPunctuation, kPunctuation);
  Put(header_block, kIndexOffset, kFirstIndexEntry);

  data_block->fill(0);
  SetBlockLink(data_block, kNoLink);
  // The used length counts the block's own header, so a block without groups starts at
  // kBlockHeaderSize, not at 0.
  EncodeFixed16(data_block->data() + kOffsetUsedLength, kBlockHeaderSize);
}

// A group that opens a block has no predecessor to share codes with, so its whole reading replaces
// the stored tail. With a short header, length 20, tail 2 and a reading of 5 codes, the body is 20
// - 4 = 16 and the result 2 + 5 + 16 = 23.
std::size_t SizeAsFirstGroup(const GroupDescription& group) {
  const std::size_t stored_head =
      GroupHeaderSize(group.long_header) + group.tail_length;
  // A length smaller than its own head gives an empty body instead of wrapping around.
  const std::size_t body =
      group.length > stored_head ? group.length - stored_head : 0;
  std::size_t size = kShortGroupHeaderSize + group.reading.size() + body;
  // The long header is one byte larger. A group that already has one keeps it, even if the new
  // size would fit the short form.
  if (group.long_header || NeedsLongHeader(size)) ++size;
  return size;
}

// Writes at *pos and moves *pos behind the header. Prefix and tail must be below 32, and the
// length below 32 in the short form or 8192 in the long one, or the packed fields run into each
// other.
void EncodeGroupHeader(BlockImage* buffer, const GroupDescription& group,
                       std::uint16_t* pos) {
  auto& out = *buffer;
  const std::uint16_t at = *pos;
  assert(at + GroupHeaderSize(group.long_header) <= buffer->size());
  const unsigned length = group.length;
  const unsigned tail = group.tail_length;
  const unsigned prefix = group.prefix_length;
  // Length 1300, prefix 3 and tail 5 give the bytes 20, 13 and 37: the length is split into its
  // low eight bits, the next two and the rest.
  if (group.long_header) {
    out[at] = static_cast<std::uint8_t>(length % 256);
    out[at + 1] = static_cast<std::uint8_t>(4 * prefix + (length / 256) % 4);
    out[at + 2] = static_cast<std::uint8_t>(tail + 32 * (length / 1024));
    *pos = static_cast<std::uint16_t>(at + kLongGroupHeaderSize);
  } else {
    // Length 20, prefix 3 and tail 9 give 0x34 and 0x8D. The tail is split over both bytes, and
    // the top bit of the second marks the short form; it stays clear in a long header.
    out[at] = static_cast<std::uint8_t>(length + 32 * (tail % 8));
    out[at + 1] = static_cast<std::uint8_t>(0x80 + 4 * prefix + tail / 8);
    *pos = static_cast<std::uint16_t>(at + kShortGroupHeaderSize);
  }
}

}  // namespace moriven
