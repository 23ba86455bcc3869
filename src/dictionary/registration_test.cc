#include "dictionary/registration.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "dictionary/block_cursor.h"
#include "dictionary/block_file.h"
#include "dictionary/checker.h"
#include "dictionary/coding.h"
#include "dictionary/file_builder_for_test.h"
#include "dictionary/block_split.h"
#include "dictionary/layout.h"
#include "dictionary/records.h"
#include "platform/file.h"
#include "platform/file.h"
#include "base/fatal_error.h"
#include "text/reading_code.h"
#include "text/sjis_literal.h"

namespace moriven {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint16_t kCap1024 = 1023;

ReadingCode Kana(std::string_view sjis) {
  ReadingCode r;
  EXPECT_TRUE(TextToReading(sjis, &r)) << sjis;
  return r;
}

ReadingCode Codes(std::initializer_list<int> codes) {
  ReadingCode r;
  for (int c : codes) r.push_back(static_cast<std::uint8_t>(c));
  return r;
}

ReadingCode Append(ReadingCode r, std::initializer_list<int> codes) {
  for (int c : codes) r.push_back(static_cast<std::uint8_t>(c));
  return r;
}

std::string Kanji(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s.append("持"_sj);
  return s;
}

Bytes ToBytes(std::string_view s) { return Bytes(s.begin(), s.end()); }
Bytes ToBytes(const ReadingCode& r) { return ToBytes(r.view()); }

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// The 'X' item of the codes.
Bytes CodesItem(int pos_code, int conn_code, int form_code) {
  return {0x58, static_cast<std::uint8_t>(pos_code % 256),
          static_cast<std::uint8_t>(pos_code / 256 + 16 * (conn_code % 16)),
          static_cast<std::uint8_t>(conn_code / 16 + 32 * form_code)};
}

// A reading group as the format lays it out.
Bytes Group(int prefix, const Bytes& tail, const Bytes& records,
            bool force_long = false) {
  int length = 2 + static_cast<int>(tail.size() + records.size());
  const bool long_header = force_long || length >= 32;
  if (long_header) ++length;
  return testing_files::GroupBytes(length, prefix, tail, records, long_header);
}

// A data block image from its link and groups.
Bytes DataBlock(std::uint16_t link, const Bytes& groups) {
  Bytes b = {static_cast<std::uint8_t>(link & 0xFF),
             static_cast<std::uint8_t>(link >> 8),
             static_cast<std::uint8_t>((groups.size() + 4) & 0xFF),
             static_cast<std::uint8_t>((groups.size() + 4) >> 8)};
  return Cat({b, groups});
}

struct Form {
  FormToStore store;
};

Form MakeForm(const ReadingCode& reading, std::string_view word, int pos = 66,
              int conn = 80, int form_code = 1) {
  Form f;
  f.store.reading = reading;
  f.store.word = word;
  f.store.codes = {static_cast<std::uint16_t>(pos),
                   static_cast<std::uint16_t>(conn),
                   static_cast<std::uint16_t>(form_code)};
  return f;
}

std::uint16_t GroupLengthAfter(const Form& f, const ReadingCode& previous) {
  const FormBytes bytes = PrepareForm(f.store);
  return DescribeNewGroup(bytes, SharedPrefixLength(previous, bytes.reading))
      .length;
}

// A filler group of exactly length bytes (9..99, not 32) behind a group
// with the reading previous: reading 0xB0, index and pad codes.
Form Filler(int index, int length, const ReadingCode& previous) {
  for (int n = 1; n <= 32; ++n) {
    for (int pad = 0; pad <= 28; ++pad) {
      ReadingCode r = Codes({0xB0, index});
      for (int i = 0; i < pad; ++i) r.push_back(0xA8);
      Form f = MakeForm(r, Kanji(n));
      if (GroupLengthAfter(f, previous) == length) return f;
    }
  }
  ADD_FAILURE() << "no filler of length " << length;
  return MakeForm(Codes({0xB0, index}), Kanji(1));
}

// Groups laid out as registration lays them, each sharing its prefix with
// the group in front of it.
struct Layout {
  std::vector<Form> groups;
  BlockImage image{};
  std::uint16_t used = kBlockHeaderSize;
};

Layout LayOut(const std::vector<Form>& groups, std::uint16_t link = kNoLink) {
  Layout l;
  l.groups = groups;
  ReadingCode previous;
  for (const Form& g : groups) {
    const FormBytes bytes = PrepareForm(g.store);
    const GroupDescription c =
        DescribeNewGroup(bytes, SharedPrefixLength(previous, bytes.reading));
    WriteNewGroup(&l.image, l.used, bytes, c);
    l.used = static_cast<std::uint16_t>(l.used + c.length);
    previous = bytes.reading;
  }
  SetBlockLink(&l.image, link);
  EncodeFixed16(l.image.data() + kOffsetUsedLength, l.used);
  return l;
}

// Fillers with indexes from first on, after front, up to the used length.
std::vector<Form> FillTo(std::vector<Form> front, int used, int first_index) {
  int have = LayOut(front).used;
  ReadingCode previous =
      front.empty() ? ReadingCode() : front.back().store.reading;
  int index = first_index;
  auto add = [&](int length) {
    front.push_back(Filler(index++, length, previous));
    previous = front.back().store.reading;
    have += length;
  };
  while (used - have > 160) add(80);
  const int rest = used - have;
  if (rest == 0) return front;
  int a = rest / 2;
  if (a == 32 || rest - a == 32) ++a;
  add(a);
  add(rest - a);
  EXPECT_EQ(LayOut(front).used, used);
  return front;
}

BlockImage Image(const Bytes& bytes) {
  BlockImage image{};
  std::copy(bytes.begin(), bytes.end(), image.begin());
  return image;
}

// The groups of a sound block, decoded in order.
std::vector<GroupDescription> Groups(const BlockImage& block) {
  std::vector<GroupDescription> groups;
  BlockCursor cursor = BlockCursor::OverBlock(block, kBlockImageSize - 1);
  for (; cursor.Valid(); cursor.Next()) groups.push_back(cursor.group());
  EXPECT_EQ(cursor.damage(), BlockDamage::kNone);
  return groups;
}

class RegistrationTest : public ::testing::Test {
 protected:
  // A new dictionary of data blocks (the header counts them), or the empty
  // one when blocks is empty.
  void Create(bool small_blocks, std::vector<BlockImage> blocks = {}) {
    small_ = small_blocks;
    BlockImage header;
    BlockImage empty;
    BuildEmptyDictionary(&header, &empty);
    if (blocks.empty()) blocks.push_back(empty);
    if (small_blocks) header[kOffsetLargeBlockFlag] = 0;
    EncodeFixed16(header.data() + kOffsetDataBlockCount,
                  static_cast<std::uint16_t>(blocks.size()));
    std::string bytes(header.begin(), header.end());
    for (const BlockImage& b : blocks) {
      bytes.append(b.begin(), b.begin() + BlockSize());
    }
    bytes_ = bytes;
    Open();
  }

  void Open() {
    registrar_.reset();
    file_ = std::make_unique<BlockFile>(
        std::make_unique<platform::MemoryFile>(&bytes_));
    locator_ = std::make_unique<IndexLocator>(*file_);
    cache_ = std::make_unique<BlockCache>(file_->BlockSize(), 0);
    registrar_ =
        std::make_unique<Registrar>(*file_, locator_.get(), cache_.get());
  }

  std::size_t BlockSize() const { return small_ ? 1024 : 2048; }

  RegisterStatus Register(const Form& f) { return Result(f).status; }
  RegisterResult Result(const Form& f) {
    return registrar_->Register(f.store);
  }
  void RegisterAll(const std::vector<Form>& forms) {
    for (const Form& f : forms) {
      ASSERT_EQ(Register(f), RegisterStatus::kRegistered);
    }
  }

  const std::string& FileBytes() const { return bytes_; }

  Bytes Block(int r) const {
    const std::string all = FileBytes();
    const std::size_t at = (r + (small_ ? 2 : 1)) * BlockSize();
    return Bytes(all.begin() + at, all.begin() + at + BlockSize());
  }
  // The used part of data block r.
  Bytes Used(int r) const {
    Bytes b = Block(r);
    b.resize(DecodeFixed16(b.data() + 2));
    return b;
  }
  std::uint16_t HeaderCount() const {
    const std::string all = FileBytes();
    return DecodeFixed16(
        reinterpret_cast<const std::uint8_t*>(all.data()) + kOffsetDataBlockCount);
  }

  void ExpectSound() const {
    const CheckReport report = CheckDictionaryBytes(std::span(
        reinterpret_cast<const std::uint8_t*>(bytes_.data()), bytes_.size()));
    EXPECT_TRUE(report.sound()) << report;
  }

  // Every form can be found again: registering it again is a duplicate.
  void ExpectAllThere(const std::vector<Form>& forms) {
    for (const Form& f : forms) EXPECT_EQ(Register(f), RegisterStatus::kAlreadyRegistered);
  }

  std::string bytes_;  // the dictionary file, in memory
  bool small_ = false;
  std::unique_ptr<BlockFile> file_;
  std::unique_ptr<IndexLocator> locator_;
  std::unique_ptr<BlockCache> cache_;
  std::unique_ptr<Registrar> registrar_;
};

// --- The first forms -------------------------------------------------------

TEST_F(RegistrationTest, FirstFormFillsTheEmptyBlock) {
  Create(false);
  const ReadingCode reading = Kana("もっていか"_sj);
  ASSERT_EQ(ToBytes(reading), (Bytes{0xE8, 0xC9, 0xCC, 0xAA, 0xB1}));
  const Form f = MakeForm(reading, "もっていか"_sj);

  const RegisterResult first = Result(f);
  EXPECT_EQ(first.status, RegisterStatus::kRegistered);
  EXPECT_TRUE(first.into_empty_block);
  Bytes expected = {0xFF, 0xFF, 0x11, 0x00, 0xAD, 0x80, 0xE8, 0xC9, 0xCC,
                    0xAA, 0xB1, 0xFD, 0x41, 0x58, 0x42, 0x00, 0x25};
  expected.resize(2048);
  EXPECT_EQ(Block(0), expected);
  EXPECT_EQ(registrar_->registered_count(), 1);

  // The next form meets that group.
  EXPECT_FALSE(Result(MakeForm(Kana("もっていき"_sj), "持って行き"_sj))
                   .into_empty_block);
  EXPECT_EQ(registrar_->registered_count(), 2);
  ExpectSound();
}

TEST_F(RegistrationTest, DuplicateChangesNothing) {
  Create(false);
  const Form f = MakeForm(Kana("いけ"_sj), "行け"_sj);
  Register(f);
  const std::string before = FileBytes();

  EXPECT_EQ(Register(f), RegisterStatus::kAlreadyRegistered);
  EXPECT_EQ(FileBytes(), before);
  EXPECT_EQ(registrar_->registered_count(), 1);
}

TEST_F(RegistrationTest, SameReadingWordRecordsGrowAndMoveLast) {
  Create(false);
  const ReadingCode ka = Kana("か"_sj);
  RegisterAll({MakeForm(ka, "持"_sj, 66, 80, 1),   // literal 8E 9D
               MakeForm(ka, "か"_sj, 66, 80, 2),   // new word: marker FD 41
               MakeForm(ka, "持"_sj, 66, 80, 3)});  // item added, record last
  const Bytes expected = DataBlock(
      kNoLink, Group(0, ToBytes(ka),
                     Cat({{0xFD, 0x41}, CodesItem(66, 80, 2), {0x8E, 0x9D},
                          CodesItem(66, 80, 1), CodesItem(66, 80, 3)})));
  EXPECT_EQ(Used(0), expected);
  ExpectSound();
}

TEST_F(RegistrationTest, GroupHeaderSwitchesAtThirtyTwoBytes) {
  Create(false);
  const ReadingCode ka = Kana("か"_sj);
  // 2 + 1 + 20 + 4 = 27 bytes, then 31 with the short header, then 36.
  const std::string word = Kanji(10);
  Register(MakeForm(ka, word, 1));
  Register(MakeForm(ka, word, 2));
  EXPECT_EQ(Used(0), DataBlock(kNoLink, Group(0, ToBytes(ka),
                                             Cat({ToBytes(word), CodesItem(1, 80, 1),
                                                  CodesItem(2, 80, 1)}))));
  EXPECT_EQ(Used(0)[4], 31 + 32);  // short: length 31, tail 1
  Register(MakeForm(ka, word, 3));
  const Bytes g = Group(0, ToBytes(ka),
                        Cat({ToBytes(word), CodesItem(1, 80, 1), CodesItem(2, 80, 1),
                             CodesItem(3, 80, 1)}));
  ASSERT_EQ(g.size(), 36u);
  EXPECT_EQ(Used(0), DataBlock(kNoLink, g));
  ExpectSound();
}

TEST_F(RegistrationTest, InsertReencodesTheNextGroupWithALongerPrefix) {
  Create(false);
  const ReadingCode ka = Kana("か"_sj);
  const ReadingCode kaki = Kana("かき"_sj);
  const ReadingCode kakiku = Kana("かきく"_sj);
  RegisterAll({MakeForm(ka, "か"_sj), MakeForm(Kana("ん"_sj), "ん"_sj)});
  // Inserted in front of ん: it shares the prefix か with its predecessor.
  RegisterAll({MakeForm(kakiku, "かきく"_sj)});
  const Bytes marker = Cat({{0xFD, 0x41}, CodesItem(66, 80, 1)});
  const Bytes ka_group = Group(0, ToBytes(ka), marker);
  const Bytes n_group = Group(0, ToBytes(Kana("ん"_sj)), marker);
  EXPECT_EQ(Used(0), DataBlock(kNoLink, Cat({ka_group,
                                            Group(1, {kakiku[1], kakiku[2]},
                                                  marker),
                                            n_group})));
  const std::size_t used_before = Used(0).size();

  // かき goes between: かきく now shares two codes and stores one less.
  const Form f = MakeForm(kaki, "かき"_sj);
  const std::size_t L = GroupLengthAfter(f, ka);
  RegisterAll({f});
  EXPECT_EQ(Used(0), DataBlock(kNoLink, Cat({ka_group,
                                            Group(1, {kaki[1]}, marker),
                                            Group(2, {kakiku[2]}, marker),
                                            n_group})));
  EXPECT_EQ(Used(0).size(), used_before + L - 1);
  ExpectSound();
}

TEST_F(RegistrationTest, ProperPrefixSortsFirstAndNextBlockTakesLaterReadings) {
  Create(false);
  RegisterAll({MakeForm(Kana("いける"_sj), "行ける"_sj),
               MakeForm(Kana("いけ"_sj), "行け"_sj)});
  // いけ stands first and いける stores only る behind it.
  const Bytes marker = Cat({{0x8D, 0x73, 0x82, 0xAF}, CodesItem(66, 80, 1)});
  const ReadingCode ikeru = Kana("いける"_sj);
  EXPECT_EQ(Used(0),
            DataBlock(kNoLink,
                      Cat({Group(0, ToBytes(Kana("いけ"_sj)), marker),
                           Group(2, {ikeru[2]},
                                 Cat({{0x8D, 0x73, 0x82, 0xAF, 0x82, 0xE9},
                                      CodesItem(66, 80, 1)}))})));
  ExpectSound();
}

TEST_F(RegistrationTest, ReadingAfterABlockGoesToTheStartOfTheNext) {
  // Block 0 ends with 0xB0 0x41; block 1 starts with 0xD0.
  Layout b0 = LayOut({MakeForm(Codes({0xB0, 0x40}), "持"_sj),
                      MakeForm(Codes({0xB0, 0x41}), "持"_sj)},
                     1);
  Layout b1 = LayOut({MakeForm(Codes({0xD0}), "持"_sj)});
  Create(false, {b0.image, b1.image});
  const Form f = MakeForm(Codes({0xC0}), "持"_sj);
  RegisterAll({f});
  EXPECT_EQ(Used(0), Bytes(b0.image.begin(), b0.image.begin() + b0.used));
  EXPECT_EQ(Used(1),
            DataBlock(kNoLink, Cat({Group(0, {0xC0}, Cat({{0x8E, 0x9D},
                                                           CodesItem(66, 80, 1)})),
                                    Group(0, {0xD0}, Cat({{0x8E, 0x9D},
                                                           CodesItem(66, 80, 1)}))})));
  ExpectSound();
}

// --- Refused forms ----------------------------------------------------------

TEST_F(RegistrationTest, ThirtyTwoCodeReadingIsRefused) {
  Create(false);
  Register(MakeForm(Kana("か"_sj), "か"_sj));
  const std::string before = FileBytes();
  ReadingCode long_reading;
  for (int i = 0; i < 32; ++i) long_reading.push_back(0xB1);
  const Form f = MakeForm(long_reading, "持"_sj);
  EXPECT_EQ(Register(f), RegisterStatus::kBadReading);
  EXPECT_EQ(FileBytes(), before);
  EXPECT_EQ(registrar_->registered_count(), 1);

  // 31 codes are fine.
  long_reading.truncate(31);
  RegisterAll({MakeForm(long_reading, "持"_sj)});
  ExpectSound();
}

TEST_F(RegistrationTest, GroupThatCouldNotStartABlockIsRefused) {
  // か x 30 first; the 31-code reading behind it shares 30 codes and stores
  // one, so its whole reading makes it 30 bytes longer at a block's start.
  ReadingCode base;
  for (int i = 0; i < 30; ++i) base.push_back(0xB1);
  const ReadingCode deep = Append(base, {0xB2});
  Create(true);
  RegisterAll({MakeForm(base, "持"_sj), MakeForm(Codes({0xF0}), "持"_sj),
               MakeForm(deep, "持"_sj, 1)});
  std::vector<Form> items;
  for (int i = 2; i <= 241; ++i) items.push_back(MakeForm(deep, "持"_sj, i));
  RegisterAll(items);
  ASSERT_EQ(Used(0).size(), 1022u);
  ASSERT_EQ(HeaderCount(), 1);
  const std::string before = FileBytes();

  // 970 + 24 = 994 bytes: below the capacity, but 1024 with its whole
  // reading, which no block holds with its header.
  const Form f = MakeForm(deep, Kanji(10));
  EXPECT_EQ(Register(f), RegisterStatus::kGroupFull);
  EXPECT_EQ(FileBytes(), before);
  ExpectSound();
}

TEST_F(RegistrationTest, GroupAloneFillsItsBlockThenIsFull) {
  // 3 + 2 + 2 + 4 x 252 = 1015 bytes: one more item makes used 1023.
  Create(true);
  const ReadingCode r = Kana("いく"_sj);
  std::vector<Form> items;
  for (int i = 1; i <= 252; ++i) items.push_back(MakeForm(r, "持"_sj, i));
  RegisterAll(items);
  ASSERT_EQ(Used(0).size(), 4u + 1015);

  // Used + growth = capacity: the group is rebuilt alone in its block.
  const Form last = MakeForm(r, "持"_sj, 253);
  RegisterAll({last});
  EXPECT_EQ(Used(0).size(), 1023u);
  EXPECT_EQ(HeaderCount(), 1);
  ExpectSound();

  const std::string before = FileBytes();
  const Form more = MakeForm(r, "持"_sj, 254);
  EXPECT_EQ(Register(more), RegisterStatus::kGroupFull);
  EXPECT_EQ(FileBytes(), before);
  items.push_back(last);
  ExpectAllThere(items);
}

// --- Fit boundaries ----------------------------------------------------------

TEST_F(RegistrationTest, FitBoundaries) {
  // Fillers behind a first group 0xA0; the last filler is renamed 0xB0
  // 0x81 so that the insert lands in front of it.
  const Form insert = MakeForm(Codes({0xB0, 0x80, 0xA8}), "持"_sj);  // 10
  const Form add = MakeForm(Codes({0xA0}), "持"_sj, 2);               // +4
  const Form append = MakeForm(Codes({0xF0}), "持"_sj);                // 9
  struct Case {
    const char* label;
    const Form* form;
    int used;        // before
    int used_after;  // in place; 0 when a new block follows
  };
  const Case cases[] = {
      {"insert fills the block to the capacity", &insert, 1013, 1023},
      {"insert one byte more splits", &insert, 1014, 0},
      {"add leaves one byte", &add, 1018, 1022},
      {"add reaching the capacity splits", &add, 1019, 0},
      {"append leaves one byte", &append, 1013, 1022},
      {"append reaching the capacity extends", &append, 1014, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<Form> groups =
        FillTo({MakeForm(Codes({0xA0}), "持"_sj)}, c.used, 0x40);
    ReadingCode last = groups.back().store.reading;
    last.set(1, 0x81);
    groups.back().store.reading = last;
    const Layout l = LayOut(groups);
    ASSERT_EQ(l.used, c.used);
    Create(true, {l.image});
    RegisterAll({*c.form});
    if (c.used_after != 0) {
      EXPECT_EQ(HeaderCount(), 1);
      EXPECT_EQ(Used(0).size(), static_cast<std::size_t>(c.used_after));
    } else {
      EXPECT_EQ(HeaderCount(), 2);
    }
    ExpectSound();
    groups.push_back(*c.form);
    ExpectAllThere(groups);
  }
}

// --- Splits ------------------------------------------------------------------

TEST_F(RegistrationTest, AppendToAFullLastBlockMakesAnExtensionBlock) {
  // 2048-byte blocks; the dictionary had one data block.
  const std::vector<Form> groups = FillTo({}, 2040, 0x40);
  const Layout l = LayOut(groups);
  Create(false, {l.image});
  const std::string index_before = FileBytes().substr(256, 2048 - 256);
  const ReadingCode reading = Codes({0xB0, 0xF0, 0xA8});
  const Form f = MakeForm(reading, "持"_sj);

  const RegisterResult result = Result(f);
  EXPECT_EQ(result.status, RegisterStatus::kRegistered);
  EXPECT_EQ(result.extension_block, 1);
  // Block 0 is unchanged but for its link; the new group stores its whole
  // reading.
  Bytes old_block(l.image.begin(), l.image.end());
  old_block[0] = 1;
  old_block[1] = 0;
  EXPECT_EQ(Block(0), old_block);
  EXPECT_EQ(Used(1), DataBlock(kNoLink, Group(0, ToBytes(reading),
                                             Cat({{0x8E, 0x9D},
                                                  CodesItem(66, 80, 1)}))));
  EXPECT_EQ(HeaderCount(), 2);
  EXPECT_EQ(FileBytes().substr(256, 2048 - 256), index_before);
  EXPECT_EQ(FileBytes().size(), 3u * 2048);
  ExpectSound();
}

TEST_F(RegistrationTest, InsertInFrontOfAFullBlockMovesTheWholeBlock) {
  Layout next = LayOut({MakeForm(Codes({0xF0}), "持"_sj)});
  Layout full = LayOut(FillTo({}, 1020, 0x40), 1);
  Create(true, {full.image, next.image});
  const Form f = MakeForm(Codes({0xA0, 0xA1}), "持"_sj);
  RegisterAll({f});

  // Block 0 holds the new group alone; block 2 is the old block 0, link
  // and all.
  EXPECT_EQ(Used(0), DataBlock(2, Group(0, {0xA0, 0xA1},
                                        Cat({{0x8E, 0x9D}, CodesItem(66, 80, 1)}))));
  EXPECT_EQ(Block(2), Bytes(full.image.begin(), full.image.begin() + 1024));
  EXPECT_EQ(HeaderCount(), 3);
  ExpectSound();
  ExpectAllThere(full.groups);
}

TEST_F(RegistrationTest, InsertInsideAFullBlockSplitsAtTheGroup) {
  // The form goes in front of the last filler, which moves with it.
  std::vector<Form> groups = FillTo({}, 1015, 0x40);
  const Layout l = LayOut(groups);
  Create(true, {l.image});
  const ReadingCode last_reading = groups.back().store.reading;
  const ReadingCode reading = Codes({0xB0, last_reading[1], 0x20});
  ASSERT_LT(CompareReadings(reading, last_reading), 0);
  const Form f = MakeForm(reading, "持"_sj);
  RegisterAll({f});

  const Layout kept = LayOut({groups.begin(), groups.end() - 1}, 1);
  EXPECT_EQ(Used(0), Bytes(kept.image.begin(), kept.image.begin() + kept.used));
  // The new block: the new group with its whole reading, then the moved
  // group encoded against it.
  const Layout moved = LayOut({f, groups.back()});
  EXPECT_EQ(Used(1), Bytes(moved.image.begin(), moved.image.begin() + moved.used));
  EXPECT_EQ(HeaderCount(), 2);
  ExpectSound();
  groups.push_back(f);
  ExpectAllThere(groups);
}

TEST_F(RegistrationTest, GrowingAGroupInsideAFullBlockSplitsAtTheGroup) {
  std::vector<Form> groups = FillTo({}, 1019, 0x40);
  const Layout l = LayOut(groups);
  Create(true, {l.image});
  // A second item for the second-to-last filler.
  Form f = groups[groups.size() - 2];
  f.store.codes.pos_code = 7;
  RegisterAll({f});

  const Layout kept = LayOut({groups.begin(), groups.end() - 2}, 1);
  EXPECT_EQ(Used(0), Bytes(kept.image.begin(), kept.image.begin() + kept.used));
  const BlockImage block1 = Image(Used(1));
  EXPECT_EQ(BlockLinkOf(block1), kNoLink);
  // The grown group stores its whole reading and ends with the new item;
  // the last filler follows it.
  const std::vector<GroupDescription> moved = Groups(block1);
  ASSERT_EQ(moved.size(), 2u);
  EXPECT_EQ(moved[0].prefix_length, 0);
  EXPECT_EQ(moved[0].reading, f.store.reading);
  EXPECT_EQ(Bytes(block1.begin() + moved[0].end - 4,
                  block1.begin() + moved[0].end),
            CodesItem(7, 80, 1));
  EXPECT_EQ(moved[1].reading, groups.back().store.reading);
  ExpectSound();
  groups.push_back(f);
  ExpectAllThere(groups);
}

TEST_F(RegistrationTest, GrowingTheFirstGroupSharesTheBlockOut) {
  // The first group grows by a new word; the fillers after it that still
  // fit stay with it, the first that does not starts the new block with
  // its whole reading, and the rest follow it unchanged.
  std::vector<Form> groups =
      FillTo({MakeForm(Codes({0xA0}), "持"_sj)}, 1015, 0x40);
  const Layout l = LayOut(groups);
  const std::vector<GroupDescription> old_groups = Groups(l.image);
  Create(true, {l.image});
  const Form f = MakeForm(Codes({0xA0}), Kanji(32), 9);
  RegisterAll({f});
  EXPECT_EQ(HeaderCount(), 2);

  const BlockImage b0 = Image(Used(0));
  const BlockImage b1 = Image(Used(1));
  EXPECT_EQ(BlockLinkOf(b0), 1);
  EXPECT_EQ(BlockLinkOf(b1), kNoLink);
  const std::vector<GroupDescription> g0 = Groups(b0);
  const std::vector<GroupDescription> g1 = Groups(b1);
  ASSERT_EQ(g0.size() + g1.size(), old_groups.size());
  ASSERT_GE(g0.size(), 2u);
  ASSERT_GE(g1.size(), 2u);
  // 9 + 64 + 4 bytes, and the long header.
  EXPECT_EQ(g0[0].length, 78);
  const GroupDescription& moved_first = old_groups[g0.size()];
  EXPECT_GE(BlockUsedOf(b0) + moved_first.length, kCap1024);
  EXPECT_EQ(g1[0].prefix_length, 0);
  EXPECT_EQ(g1[0].reading, moved_first.reading);
  // The groups behind the first ones stand unchanged.
  const GroupDescription& kept_last = old_groups[g0.size() - 1];
  EXPECT_TRUE(std::equal(l.image.begin() + old_groups[1].start,
                         l.image.begin() + kept_last.end,
                         b0.begin() + g0[1].start));
  EXPECT_TRUE(std::equal(l.image.begin() + moved_first.end,
                         l.image.begin() + l.used,
                         b1.begin() + g1[1].start));
  ExpectSound();
  groups.push_back(f);
  ExpectAllThere(groups);
}

TEST_F(RegistrationTest, SplitThatWouldOverflowSpreadsOverNewBlocks) {
  // A full block whose first group is small; the form goes right after
  // it, so nearly the whole block moves with it.
  std::vector<Form> groups =
      FillTo({MakeForm(Codes({0xA0}), "持"_sj)}, 1020, 0x40);
  const Layout l = LayOut(groups);
  Create(true, {l.image});
  const Form f = MakeForm(Codes({0xA8, 0xA8}), Kanji(30));
  RegisterAll({f});

  // 0 -> 1 -> 2 -> end; block 0 keeps its first group.
  EXPECT_EQ(HeaderCount(), 3);
  EXPECT_EQ(DecodeFixed16(Block(0).data()), 1);
  EXPECT_EQ(DecodeFixed16(Block(1).data()), 2);
  EXPECT_EQ(DecodeFixed16(Block(2).data()), kNoLink);
  const Layout kept = LayOut({groups[0]}, 1);
  EXPECT_EQ(Used(0), Bytes(kept.image.begin(), kept.image.begin() + kept.used));
  ExpectSound();
  groups.push_back(f);
  ExpectAllThere(groups);
}

TEST_F(RegistrationTest, SplitsKeepTheChainSoundUnderManyForms) {
  // Interleaved readings into small blocks: every kind of split, many
  // times over.
  Create(true);
  std::vector<Form> forms;
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 120; ++i) {
      const int a = 0xA7 + (i * 37 + round * 11) % 80;
      const int b = 0xA7 + (i * 13) % 40;
      forms.push_back(MakeForm(Codes({a, b, 0xB1 + round}), Kanji(1 + i % 9),
                               round + 1));
    }
  }
  RegisterAll(forms);
  ExpectSound();
  ExpectAllThere(forms);
  EXPECT_EQ(registrar_->registered_count(), static_cast<int>(forms.size()));
}

// Notes, at every data block write, the block count the header block on
// disk holds at that moment.
class RecordingLocator : public BlockLocator {
 public:
  RecordingLocator(const BlockFile& file, const std::string* bytes)
      : file_(file), bytes_(bytes) {}
  std::uint16_t StartBlock(const ReadingCode& reading) override {
    return FindStartBlock(file_.IndexNodes(), reading);
  }
  void BlockWritten(std::uint16_t number, const BlockImage&) override {
    writes.emplace_back(number,
                        DecodeFixed16(reinterpret_cast<const std::uint8_t*>(
                                          bytes_->data()) +
                                      kOffsetDataBlockCount));
  }
  std::vector<std::pair<int, int>> writes;  // block, count on disk

 private:
  const BlockFile& file_;
  const std::string* bytes_;  // the file as written so far
};

TEST_F(RegistrationTest, NewBlocksAreCountedBeforeALinkNamesThem) {
  using Writes = std::vector<std::pair<int, int>>;
  struct Case {
    const char* label;
    int used;
    Form form;
    Writes writes;
  };
  // New blocks last-first under the old count, then the current block
  // under the raised one.
  const Case cases[] = {
      {"in place", 100, MakeForm(Codes({0xF0}), "持"_sj), {{0, 1}}},
      {"extension", 1020, MakeForm(Codes({0xF0}), "持"_sj), {{1, 1}, {0, 2}}},
      {"spread over two blocks", 1020, MakeForm(Codes({0xA8, 0xA8}), Kanji(30)),
       {{2, 1}, {1, 1}, {0, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Create(true, {LayOut(FillTo({MakeForm(Codes({0xA0}), "持"_sj)}, c.used,
                                0x40))
                      .image});
    RecordingLocator locator(*file_, &bytes_);
    Registrar registrar(*file_, &locator, cache_.get());
    registrar.Register(c.form.store);
    EXPECT_EQ(locator.writes, c.writes);
    EXPECT_EQ(registrar.data_block_count(), c.writes.size());
    ExpectSound();
  }
}

// --- Written forms -----------------------------------------------------------

TEST_F(RegistrationTest, DoubledQuoteWordIsFoundAgain) {
  Create(false);
  const ReadingCode r = Kana("いく"_sj);
  const std::string word = "A\"\"B";  // as the word file escapes it
  RegisterAll({MakeForm(r, word, 1), MakeForm(r, word, 2)});
  EXPECT_EQ(Used(0),
            DataBlock(kNoLink, Group(0, ToBytes(r),
                                     Cat({{0x80, 'A', 0x80, '"', 0x80, 'B'},
                                          CodesItem(1, 80, 1), CodesItem(2, 80, 1)}))));
  ExpectAllThere({MakeForm(r, word, 1)});
  ExpectSound();
}

TEST_F(RegistrationTest, SplitEntryGetsAZItem) {
  Create(false);
  Form f = MakeForm(Kana("きいか"_sj), "気"_sj);
  f.store.second_word = "行か"_sj;
  f.store.split_pos = 2;
  RegisterAll({f});
  ExpectAllThere({f});
  ExpectSound();
}

TEST(BlockSplitTest, AnImagePastTheCapacityIsNeverBuilt) {
  // A capacity too small for the new group's own block: nothing to write.
  BlockImage empty{};
  SetBlockLink(&empty, kNoLink);
  EncodeFixed16(empty.data() + kOffsetUsedLength, kBlockHeaderSize);
  const FormBytes form = PrepareForm(MakeForm(Codes({0xB1}), "持"_sj).store);
  BlockEdit edit;
  EXPECT_EQ(AppendGroup(empty, form, ReadingCode(), kBlockHeaderSize,
                        {/*capacity=*/12, /*data_block_count=*/1}, &edit),
            Outcome::kOverflow);
  EXPECT_TRUE(edit.overflow);
}

// --- Damaged dictionaries ------------------------------------------------------

class DamagedTest : public RegistrationTest {
 protected:
  std::string Fatal(const Form& f) {
    try {
      Register(f);
    } catch (const FatalError& e) {
      return e.message();
    }
    return "<no error>";
  }
};

TEST_F(DamagedTest, BrokenDictionaryMessage) {
  EXPECT_EQ(BrokenDictionaryText(12, 0x1AF),
            "\r\n" + std::string("### 辞書の構造が異常です"_sj) + "\r\n" +
                std::string("辞書ブロック"_sj) + "               : 12\r\n" +
                std::string("単語レコード先頭オフセット : $1AF"_sj) + "\r\n");
}

TEST_F(DamagedTest, DamageIsReportedNeverWalkedPast) {
  const ReadingCode r = Codes({0xB1});
  const Bytes text = {0x8E, 0x9D};
  struct Case {
    const char* label;
    Bytes groups;          // data block 0's groups after a first group
    std::uint16_t offset;  // reported offset
  };
  const Bytes first = Group(0, {0xA0}, Cat({text, CodesItem(1, 1, 1)}));
  const std::uint16_t g = static_cast<std::uint16_t>(4 + first.size());
  const Case cases[] = {
      {"Z item with count 0", Group(0, ToBytes(r), Cat({text, {0x5A, 0x00}})), g},
      {"Z item with count 1",
       Group(0, ToBytes(r), Cat({text, {0x5A, 0x01, 0x00}})), g},
      {"item past the group's end",
       Group(0, ToBytes(r), Cat({text, {0x5A, 0x20, 0x00}})), g},
      {"record without text", Group(0, ToBytes(r), CodesItem(1, 1, 1)), g},
      {"record without items", Group(0, ToBytes(r), Cat({text, text})), g},
      {"group of length zero", Bytes{0x00, 0x00, 0x00, 0x00}, g},
      {"group past the used length", Bytes{0x1F, 0x81}, g},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Bytes block = DataBlock(kNoLink, Cat({first, c.groups}));
    BlockImage image{};
    std::copy(block.begin(), block.end(), image.begin());
    Create(false, {image});
    EXPECT_EQ(Fatal(MakeForm(r, "持"_sj, 2)), BrokenDictionaryText(0, c.offset));
  }
}

TEST_F(DamagedTest, UnknownTagIsSteppedOverInTheDuplicateTest) {
  // 'H' stands among the items: the walk takes it as a one-byte item, the
  // duplicate test steps over it.
  const ReadingCode r = Codes({0xB1});
  Bytes block = DataBlock(
      kNoLink, Group(0, ToBytes(r), Cat({{0x8E, 0x9D}, {0x48}, CodesItem(1, 80, 1)})));
  BlockImage image{};
  std::copy(block.begin(), block.end(), image.begin());
  Create(false, {image});
  EXPECT_EQ(Register(MakeForm(r, "持"_sj, 1)),
            RegisterStatus::kAlreadyRegistered);
  RegisterAll({MakeForm(r, "持"_sj, 2)});
}

TEST_F(DamagedTest, BlockLevelDamage) {
  const Form f = MakeForm(Codes({0xF0}), "持"_sj);
  {
    SCOPED_TRACE("used length above the capacity");
    BlockImage image{};
    SetBlockLink(&image, kNoLink);
    EncodeFixed16(image.data() + 2, 2048);
    Create(false, {image});
    EXPECT_EQ(Fatal(f), BrokenDictionaryText(0, 2));
  }
  {
    SCOPED_TRACE("a chain that runs in a circle");
    Layout b0 = LayOut({MakeForm(Codes({0xA0}), "持"_sj)}, 1);
    Layout b1 = LayOut({MakeForm(Codes({0xA1}), "持"_sj)}, 0);
    Create(false, {b0.image, b1.image});
    EXPECT_EQ(Fatal(f), BrokenDictionaryText(1, 4));
  }
}

}  // namespace
}  // namespace moriven
