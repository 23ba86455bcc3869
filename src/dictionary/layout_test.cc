#include "dictionary/layout.h"

#include <cstdint>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace moriven {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Slice(const BlockImage& image, std::size_t from, std::size_t n) {
  return Bytes(image.begin() + from, image.begin() + from + n);
}

TEST(Layout, EmptyDictionaryHeaderAndIndexBytes) {
  BlockImage header;
  BlockImage data;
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
      {96, {12, 0xF8, 0xA1, 0xA4, 0xA5, 0x2C, 0x2E, 0x3A, 0x3B, 0x3F, 0x21,
            0x27, 0x22}},
      {256, {0x01, 0xFF, 0x00, 0x00}},
  };
  BlockImage expected{};
  for (const auto& f : fields) {
    EXPECT_EQ(Slice(header, f.offset, f.bytes.size()), f.bytes)
        << "offset " << f.offset;
    std::copy(f.bytes.begin(), f.bytes.end(), expected.begin() + f.offset);
  }
  EXPECT_EQ(header, expected) << "every other header byte is zero";

  BlockImage expected_data{};
  expected_data[0] = 0xFF;
  expected_data[1] = 0xFF;
  expected_data[2] = 0x04;
  EXPECT_EQ(data, expected_data);
}

struct HeaderCase {
  std::uint16_t length;
  std::uint8_t tail;
  std::uint8_t prefix;
  bool long_header;
  Bytes bytes;
};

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
    GroupCursor g;
    g.GroupLength = c.length;
    g.TailLength = c.tail;
    g.PrefixLength = c.prefix;
    g.LongHeader = c.long_header;
    BlockImage image{};
    std::uint16_t pos = 100;
    EncodeGroupHeader(&image, g, &pos);
    EXPECT_EQ(pos, 100 + c.bytes.size()) << c.length;
    EXPECT_EQ(Slice(image, 100, 4), [&] {
      Bytes b = c.bytes;
      b.resize(4, 0);
      return b;
    }()) << "length " << c.length;
  }
}

TEST(Layout, GroupHeaderDecodesBackWithReadingAndPosition) {
  for (const HeaderCase& c : kHeaderCases) {
    BlockImage image{};
    std::copy(c.bytes.begin(), c.bytes.end(), image.begin() + 10);
    for (std::size_t i = 0; i < c.tail; ++i) {
      image[10 + c.bytes.size() + i] = static_cast<std::uint8_t>(0xA7 + i);
    }
    ReadingCode last("\xB0\xB1\xB2\xB3\xB4\xB5\xB6\xB7\xB8\xB9\xBA\xBB\xBC"
                     "\xBD\xBE\xBF\xC0\xC1\xC2\xC3\xC4\xC5\xC6\xC7\xC8\xC9"
                     "\xCA\xCB\xCC\xCD\xCE\xCF");
    const ReadingCode before = last;
    std::uint16_t pos = 10;
    GroupCursor g;
    DecodeGroupHeader(image, &pos, &g, &last);
    EXPECT_EQ(g.GroupStart, 10);
    EXPECT_EQ(g.GroupLength, c.length);
    EXPECT_EQ(g.TailLength, c.tail);
    EXPECT_EQ(g.PrefixLength, c.prefix);
    EXPECT_EQ(g.LongHeader, c.long_header);
    EXPECT_EQ(g.GroupEnd, 10 + c.length);
    EXPECT_EQ(pos, 10 + c.bytes.size() + c.tail);
    ReadingCode want(before.view().substr(0, c.prefix));
    for (std::size_t i = 0; i < c.tail; ++i) want.push_back(0xA7 + i);
    EXPECT_EQ(g.GroupReading, want) << "length " << c.length;
    EXPECT_EQ(g.PreviousReading, before);
    EXPECT_EQ(last, want);
  }
}

TEST(Layout, GroupsDecodeAgainstTheGroupBeforeThem) {
  // Readings 0xAA 0xB5 and 0xAA 0xB5 0xF1: the second stores one code.
  BlockImage image{};
  const Bytes groups = {0x4A, 0x80, 0xAA, 0xB5, 0xFD, 0x41, 0x58, 0x42,
                        0x00, 0x25, 0x29, 0x88, 0xF1, 0xFD, 0x41, 0x58,
                        0x42, 0x00, 0x25};
  std::copy(groups.begin(), groups.end(), image.begin() + 4);
  ReadingCode last;
  GroupCursor g;
  std::uint16_t pos = 4;
  DecodeGroupHeader(image, &pos, &g, &last);
  EXPECT_TRUE(g.PreviousReading.empty());
  EXPECT_EQ(g.GroupReading, ReadingCode("\xAA\xB5"));
  pos = g.GroupEnd;
  DecodeGroupHeader(image, &pos, &g, &last);
  EXPECT_EQ(g.PrefixLength, 2);
  EXPECT_EQ(g.TailLength, 1);
  EXPECT_EQ(g.GroupReading, ReadingCode("\xAA\xB5\xF1"));
  EXPECT_EQ(g.PreviousReading, ReadingCode("\xAA\xB5"));
  EXPECT_EQ(g.GroupEnd, 4 + 10 + 9);
}

TEST(Layout, DecodingAtTheImageEndReadsZerosBeyondIt) {
  BlockImage image{};
  image[2046] = 0xE5;  // short form needs b1 with bit 7: b1 is image[2047]
  image[2047] = 0x83;  // tail 3 + 24 = 31 codes, all beyond the image
  ReadingCode last;
  GroupCursor g;
  std::uint16_t pos = 2046;
  DecodeGroupHeader(image, &pos, &g, &last);
  EXPECT_EQ(g.TailLength, 31);
  EXPECT_EQ(g.GroupReading, ReadingCode(std::string(31, '\0')));
  EXPECT_EQ(pos, 2048 + 31);

  pos = 2047;  // long form: b1 and b2 lie beyond the image
  image[2047] = 0x10;
  DecodeGroupHeader(image, &pos, &g, &last);
  EXPECT_TRUE(g.LongHeader);
  EXPECT_EQ(g.GroupLength, 0x10);
  EXPECT_EQ(g.TailLength, 0);
}

TEST(Layout, ReadingIsCutAtThirtyTwoCodes) {
  BlockImage image{};
  // Long form, prefix 31, tail 31: 62 codes in the header, 32 kept.
  const Bytes header = {0x40, 0x7C, 0x1F};
  std::copy(header.begin(), header.end(), image.begin() + 4);
  for (int i = 0; i < 31; ++i) image[7 + i] = 0xC0;
  ReadingCode last(std::string(32, '\xB0'));
  GroupCursor g;
  std::uint16_t pos = 4;
  DecodeGroupHeader(image, &pos, &g, &last);
  EXPECT_EQ(g.GroupReading, ReadingCode(std::string(31, '\xB0') + "\xC0"));
  EXPECT_EQ(pos, 7 + 31);
}

}  // namespace
}  // namespace moriven
