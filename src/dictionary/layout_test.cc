/*
 * Checks the dictionary's byte layout against fixed bytes instead of against its own constants, so
 * a changed offset or bit position shows up. One test builds an empty dictionary and compares both
 * blocks whole. The other two share one table of group headers: the encoder must produce its
 * bytes, and the decoder must turn the same bytes back into the fields.
 */
#include "dictionary/layout.h"

#include <cstdint>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace moriven {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The range is not checked: from + n must stay within the 2048-byte image.
Bytes Slice(const BlockImage& image, std::size_t from, std::size_t n) {
  return Bytes(image.begin() + from, image.begin() + from + n);
}

TEST(Layout, EmptyDictionaryHeaderAndIndexBytes) {
  BlockImage header;
  BlockImage data;
  // A nonzero fill proves that the zero bytes are written too; one left untouched would stay 0xEE
  // and fail the whole-image comparisons.
  header.fill(0xEE);
  data.fill(0xEE);
  BuildEmptyDictionary(&header, &data);

  const struct {
    std::size_t offset;
    Bytes bytes;
  } fields[] = {
      {0, {'K', 'O', 'V', ' ', ' ', ' ', ' ', ' '}},
      {8, {0x30, 0x32, 0x35, 0x30, 0x30, 0x30}},
      {14, {0x00, 0x01}},  // index offset 256
      {16, {0x01, 0x00}},  // one index entry
      {18, {0x00, 0x08}},  // index area 2048 bytes
      {20, {0x01, 0x00}},  // one data block
      {22, {0x0C, 0x01}},
      {28, {0x19, 0x93, 0x04, 0x20, 0x20, 0x31}},
      {34, {0x19, 0x93, 0x04, 0x26, 0x14, 0x46}},
      {64, {4, 0x28, 0x5B, 0x7B, 0xA2}},
      {80, {5, 0x29, 0x5D, 0x7D, 0xA3, 0x27}},
      {96,
       {12, 0xF8, 0xA1, 0xA4, 0xA5, 0x2C, 0x2E, 0x3A, 0x3B, 0x3F, 0x21, 0x27,
        0x22}},
      {256, {0x01, 0xFF, 0x00, 0x00}},
  };
  // Gathers the same fields over zeros, so that a stray byte between them fails the final
  // comparison.
  BlockImage expected{};
  for (const auto& f : fields) {
    EXPECT_EQ(Slice(header, f.offset, f.bytes.size()), f.bytes)
        << "offset " << f.offset;
    std::copy(f.bytes.begin(), f.bytes.end(), expected.begin() + f.offset);
  }
  EXPECT_EQ(header, expected) << "every other header byte is zero";

  BlockImage expected_data{};
  // Link 0xFFFF for no next block, then used length 4, low byte first: the block header alone.
  expected_data[0] = 0xFF;
  expected_data[1] = 0xFF;
  expected_data[2] = 0x04;
  EXPECT_EQ(data, expected_data);
}

// The size of bytes doubles as the expected header size, 2 or 3.
struct HeaderCase {
  std::uint16_t length;
  std::uint8_t tail;
  std::uint8_t prefix;
  bool long_header;
  Bytes bytes;
};

// Length 1500 with tail 31 and prefix 31: b0 is 1500 % 256 = 0xDC, b1 is 1 + 4 * 31 = 0x7D, b2 is
// 31 + 32 * 1 = 0x3F.
const HeaderCase kHeaderCases[] = {
    {31, 5, 2, false, {0xBF, 0x88}},
    {13, 5, 0, false, {0xAD, 0x80}},
    {0, 31, 31, false, {0xE0, 0xFF}},
    {32, 3, 0, true, {0x20, 0x00, 0x03}},
    {1500, 31, 31, true, {0xDC, 0x7D, 0x3F}},
    {2046, 12, 0, true, {0xFE, 0x03, 0x2C}},
    {8191, 0, 1, true, {0xFF, 0x07, 0xE0}},
    // A long header on a short group: kept once a group has it.
    {20, 2, 1, true, {0x14, 0x04, 0x02}},
};

TEST(Layout, GroupHeaderEncodesToTheFixedBytes) {
  for (const HeaderCase& c : kHeaderCases) {
    GroupDescription g;
    g.length = c.length;
    g.tail_length = c.tail;
    g.prefix_length = c.prefix;
    g.long_header = c.long_header;
    BlockImage image{};
    std::uint16_t pos = 100;
    EncodeGroupHeader(&image, g, &pos);
    EXPECT_EQ(pos, 100 + c.bytes.size()) << c.length;
    // Four bytes are compared, zero-padded, so a nonzero byte written behind the header fails too.
    EXPECT_EQ(Slice(image, 100, 4),
              [&] {
                Bytes b = c.bytes;
                b.resize(4, 0);
                return b;
              }())
        << "length " << c.length;
  }
}

TEST(Layout, GroupHeaderDecodesBack) {
  for (const HeaderCase& c : kHeaderCases) {
    BlockImage image{};
    std::copy(c.bytes.begin(), c.bytes.end(), image.begin() + 10);
    const GroupHeaderFields fields = ReadGroupHeaderFields(image, 10);
    EXPECT_EQ(fields.length, c.length);
    EXPECT_EQ(fields.tail_length, c.tail);
    EXPECT_EQ(fields.prefix_length, c.prefix);
    EXPECT_EQ(fields.long_header, c.long_header);
    EXPECT_EQ(fields.header_size, c.bytes.size()) << "length " << c.length;
  }
  // At the image's end the bytes beyond it count as zero: a long header
  // whose second and third bytes lie beyond.
  BlockImage image{};
  // The missing second byte reads as 0, whose clear bit 7 selects the long form.
  image[2047] = 0x10;
  const GroupHeaderFields fields = ReadGroupHeaderFields(image, 2047);
  EXPECT_TRUE(fields.long_header);
  EXPECT_EQ(fields.length, 0x10);
  EXPECT_EQ(fields.tail_length, 0);
}

}  // namespace
}  // namespace moriven
