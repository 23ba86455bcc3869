#include "dictionary/group_codec.h"

#include <gtest/gtest.h>

#include <vector>

#include "dictionary/block_cursor.h"
#include "dictionary/file_builder_for_test.h"
#include "dictionary/layout.h"
#include "text/sjis_literal.h"

namespace moriven {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Takes ints so that a test can list codes without casts.
ReadingCode Codes(std::initializer_list<int> codes) {
  ReadingCode r;
  for (int c : codes) r.push_back(static_cast<std::uint8_t>(c));
  return r;
}

// Header, stored codes and body of a group, as the format lays it out.
Bytes Group(int length, int prefix, const Bytes& tail, const Bytes& body,
            bool long_header) {
  const Bytes g =
      testing_files::GroupBytes(length, prefix, tail, body, long_header);
  // Catches a case whose hand-written length does not fit its parts.
  EXPECT_EQ(g.size(), static_cast<std::size_t>(length));
  return g;
}

// Consecutive values, so a body moved by the wrong distance cannot compare equal.
Bytes Body(int n) {
  Bytes body;
  for (int i = 0; i < n; ++i)
    body.push_back(static_cast<std::uint8_t>(0x41 + i));
  return body;
}

TEST(ReencodeGroupTest, FollowsTheNewPreviousReading) {
  const ReadingCode reading = Codes({0xAA, 0xB5, 0xF1});
  struct Case {
    const char* label;
    int prefix, length;  // before
    bool long_header;
    ReadingCode previous;
    int body;
    int new_prefix, new_length;
    bool new_long;
  };
  const Case cases[] = {
      {"longer prefix stores less", 0, 11, false, Codes({0xAA, 0xB5}), 6, 2, 9,
       false},
      {"empty previous stores everything", 2, 9, false, ReadingCode(), 6, 0, 11,
       false},
      {"reaching 32 bytes takes the long header", 2, 30, false, ReadingCode(),
       27, 0, 33, true},
      {"31 bytes keep the short header", 2, 29, false, ReadingCode(), 26, 0, 31,
       false},
      {"a long header is kept", 0, 20, true, Codes({0xAA, 0xB5, 0x20}), 14, 2,
       18, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Bytes tail(reading.view().begin() + c.prefix, reading.view().end());
    const Bytes before =
        Group(c.length, c.prefix, tail, Body(c.body), c.long_header);
    BlockImage image{};
    std::copy(before.begin(), before.end(), image.begin());
    // The reading before supplies the prefix.
    GroupDescription cursor =
        BlockCursor(image, 0, static_cast<std::uint16_t>(before.size()),
                    Codes({0xAA, 0xB5, 0x20}))
            .group();
    ASSERT_EQ(cursor.reading, reading);

    std::int16_t delta = 99;
    ReencodeGroup(&image, c.previous, &cursor, &delta);
    EXPECT_EQ(delta, c.new_length - c.length);
    EXPECT_EQ(cursor.length, c.new_length);
    EXPECT_EQ(cursor.prefix_length, c.new_prefix);
    EXPECT_EQ(cursor.long_header, c.new_long);
    const Bytes new_tail(reading.view().begin() + c.new_prefix,
                         reading.view().end());
    Bytes expected =
        Group(c.new_length, c.new_prefix, new_tail, Body(c.body), c.new_long);
    expected.resize(64);
    EXPECT_EQ(Bytes(image.begin(), image.begin() + 64), expected);
  }
}

TEST(DescribeNewGroupTest, ThirtyTwoBytesTakeTheLongHeader) {
  FormToStore form;
  form.reading = Codes({0xAA, 0xAA, 0xAA, 0xAA, 0xAA});
  // 2 + 5 + 20 + 4 = 31; one more unit of word text makes 33 parts' worth.
  form.word = "持持持持持持持持持持"_sj;
  EXPECT_EQ(DescribeNewGroup(PrepareForm(form), 0).length, 31);
  EXPECT_FALSE(DescribeNewGroup(PrepareForm(form), 0).long_header);
  form.reading.push_back(0xAA);  // 32 parts: the group is 33 bytes
  // 2 + 6 + 20 + 4 = 32 takes the extra header byte. With one code shared, 2 + 5 + 20 + 4 = 31
  // fits the short header again.
  const GroupDescription group = DescribeNewGroup(PrepareForm(form), 0);
  EXPECT_EQ(group.length, 33);
  EXPECT_TRUE(group.long_header);
  // Stored behind a shared prefix it is short again.
  EXPECT_EQ(DescribeNewGroup(PrepareForm(form), 1).length, 31);
}

}  // namespace
}  // namespace moriven
