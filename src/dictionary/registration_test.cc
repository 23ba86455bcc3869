#include "dictionary/registration.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "base/fatal_error.h"
#include "dictionary/block_cursor.h"
#include "dictionary/block_file.h"
#include "dictionary/checker.h"
#include "dictionary/coding.h"
#include "dictionary/dictionary.h"
#include "dictionary/file_builder_for_test.h"
#include "dictionary/form_placement.h"
#include "dictionary/layout.h"
#include "dictionary/records.h"
#include "dictionary/registration_fixture_for_test.h"
#include "platform/file.h"
#include "text/reading_code.h"
#include "text/sjis_literal.h"

namespace moriven {
namespace {

using namespace testing_registration;

// --- The first forms -------------------------------------------------------

TEST_F(RegistrationTest, FirstFormFillsTheEmptyBlock) {
  Create(false);
  const ReadingCode reading = Kana("もっていか"_sj);
  // Pins the codes first, so that a change in the conversion shows up here and not as a puzzling
  // difference in the block bytes below.
  ASSERT_EQ(ToBytes(reading), (Bytes{0xE8, 0xC9, 0xCC, 0xAA, 0xB1}));
  const Form f = MakeForm(reading, "もっていか"_sj);

  const RegisterResult first = Result(f);
  EXPECT_EQ(first.status, RegisterStatus::kRegistered);
  EXPECT_TRUE(first.into_empty_block);
  // No link, used length 17, then one group of 13 bytes. The first group byte 0xAD holds length 13
  // in its low five bits and tail length 5 in the upper three. After the five codes, FD 41 stands
  // for a word that is the reading's own kana, and 58 42 00 25 is the item for 66, 80, 1.
  Bytes expected = {0xFF, 0xFF, 0x11, 0x00, 0xAD, 0x80, 0xE8, 0xC9, 0xCC,
                    0xAA, 0xB1, 0xFD, 0x41, 0x58, 0x42, 0x00, 0x25};
  // The rest of the block has to be zero, which the comparison with the full 2048 bytes also
  // checks.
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

  // The whole file is compared, header block included, so a rewrite with different bytes anywhere
  // would show.
  EXPECT_EQ(Register(f), RegisterStatus::kAlreadyRegistered);
  EXPECT_EQ(FileBytes(), before);
  EXPECT_EQ(registrar_->registered_count(), 1);
}

TEST_F(RegistrationTest, SameReadingWordRecordsGrowAndMoveLast) {
  Create(false);
  const ReadingCode ka = Kana("か"_sj);
  RegisterAll({MakeForm(ka, "持"_sj, 66, 80, 1),    // literal 8E 9D
               MakeForm(ka, "か"_sj, 66, 80, 2),    // new word: marker FD 41
               MakeForm(ka, "持"_sj, 66, 80, 3)});  // item added, record last
  // After two forms the records stand as 持, か. The third form adds its item behind the one 持
  // already has and moves that record to the end, which leaves か in front.
  const Bytes expected = DataBlock(kNoLink, Group(0, ToBytes(ka),
                                                  Cat({{0xFD, 0x41},
                                                       CodesItem(66, 80, 2),
                                                       {0x8E, 0x9D},
                                                       CodesItem(66, 80, 1),
                                                       CodesItem(66, 80, 3)})));
  EXPECT_EQ(Used(0), expected);
  ExpectSound();
}

TEST_F(RegistrationTest, GroupHeaderSwitchesAtThirtyTwoBytes) {
  Create(false);
  const ReadingCode ka = Kana("か"_sj);
  // 2 + 1 + 20 + 4 = 27 bytes, then 31 with the short header, then 36.
  const std::string word = Kanji(10);
  // The forms differ only in their first code, so each call adds a four-byte item to the same word
  // record.
  Register(MakeForm(ka, word, 1));
  Register(MakeForm(ka, word, 2));
  EXPECT_EQ(Used(0),
            DataBlock(kNoLink, Group(0, ToBytes(ka),
                                     Cat({ToBytes(word), CodesItem(1, 80, 1),
                                          CodesItem(2, 80, 1)}))));
  EXPECT_EQ(Used(0)[4], 31 + 32);  // short: length 31, tail 1
  Register(MakeForm(ka, word, 3));
  // The third item would make 35 bytes, more than the short header's five length bits can hold;
  // the long header adds one byte, hence 36.
  const Bytes g = Group(0, ToBytes(ka),
                        Cat({ToBytes(word), CodesItem(1, 80, 1),
                             CodesItem(2, 80, 1), CodesItem(3, 80, 1)}));
  ASSERT_EQ(g.size(), 36u);
  EXPECT_EQ(Used(0), DataBlock(kNoLink, g));
  ExpectSound();
}

TEST_F(RegistrationTest, InsertReencodesTheNextGroupWithALongerPrefix) {
  Create(false);
  const ReadingCode ka = Kana("か"_sj);
  const ReadingCode kaki = Kana("かき"_sj);
  const ReadingCode kakiku = Kana("かきく"_sj);
  // か comes first so that the group inserted next has a predecessor to share a code with, and ん
  // gives it a successor that shares nothing and must stay as it is.
  RegisterAll({MakeForm(ka, "か"_sj), MakeForm(Kana("ん"_sj), "ん"_sj)});
  // Inserted in front of ん: it shares the prefix か with its predecessor.
  RegisterAll({MakeForm(kakiku, "かきく"_sj)});
  const Bytes marker = Cat({{0xFD, 0x41}, CodesItem(66, 80, 1)});
  const Bytes ka_group = Group(0, ToBytes(ka), marker);
  const Bytes n_group = Group(0, ToBytes(Kana("ん"_sj)), marker);
  EXPECT_EQ(Used(0),
            DataBlock(kNoLink,
                      Cat({ka_group, Group(1, {kakiku[1], kakiku[2]}, marker),
                           n_group})));
  // 4 + 9 + 10 + 9 = 32 bytes: the block header, then か, かきく with two stored codes, and ん.
  const std::size_t used_before = Used(0).size();

  // かき goes between: かきく now shares two codes and stores one less.
  const Form f = MakeForm(kaki, "かき"_sj);
  // Measured behind か, where かき shares one code and takes 2 + 1 + 6 = 9 bytes.
  const std::size_t L = GroupLengthAfter(f, ka);
  RegisterAll({f});
  EXPECT_EQ(Used(0),
            DataBlock(kNoLink, Cat({ka_group, Group(1, {kaki[1]}, marker),
                                    Group(2, {kakiku[2]}, marker), n_group})));
  // The insert adds 9 bytes and the re-encoded かきく gives one back: 32 + 9 - 1 = 40.
  EXPECT_EQ(Used(0).size(), used_before + L - 1);
  ExpectSound();
}

TEST_F(RegistrationTest, ProperPrefixSortsFirstAndNextBlockTakesLaterReadings) {
  Create(false);
  // The longer reading goes in first, so the second form has to be placed in front of a group that
  // already stores its whole reading.
  RegisterAll({MakeForm(Kana("いける"_sj), "行ける"_sj),
               MakeForm(Kana("いけ"_sj), "行け"_sj)});
  // いけ stands first and いける stores only る behind it.
  const Bytes marker = Cat({{0x8D, 0x73, 0x82, 0xAF}, CodesItem(66, 80, 1)});
  // Only the reading is shortened against the group in front: いける keeps prefix 2 and one code,
  // while its word is still written out in full.
  const ReadingCode ikeru = Kana("いける"_sj);
  EXPECT_EQ(
      Used(0),
      DataBlock(kNoLink, Cat({Group(0, ToBytes(Kana("いけ"_sj)), marker),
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
  // 0xC0 sorts after the last reading of block 0 and before the first of block 1, so either block
  // could take it. Block 0 must come out unchanged, and the 0xD0 group, now second, still stores
  // its whole reading because it shares no code with 0xC0.
  const Form f = MakeForm(Codes({0xC0}), "持"_sj);
  RegisterAll({f});
  EXPECT_EQ(Used(0), Bytes(b0.image.begin(), b0.image.begin() + b0.used));
  EXPECT_EQ(
      Used(1),
      DataBlock(
          kNoLink,
          Cat({Group(0, {0xC0}, Cat({{0x8E, 0x9D}, CodesItem(66, 80, 1)})),
               Group(0, {0xD0}, Cat({{0x8E, 0x9D}, CodesItem(66, 80, 1)}))})));
  ExpectSound();
}

// --- Refused forms ----------------------------------------------------------

TEST_F(RegistrationTest, ThirtyTwoCodeReadingIsRefused) {
  Create(false);
  Register(MakeForm(Kana("か"_sj), "か"_sj));
  const std::string before = FileBytes();
  // Exactly one code over the limit, so the refusal can only come from the length.
  ReadingCode long_reading;
  for (int i = 0; i < 32; ++i) long_reading.push_back(0xB1);
  const Form f = MakeForm(long_reading, "持"_sj);
  EXPECT_EQ(Register(f), RegisterStatus::kBadReading);
  EXPECT_EQ(FileBytes(), before);
  EXPECT_EQ(registrar_->registered_count(), 1);

  // 31 codes are fine.
  long_reading.truncate(31);
  // Uses the same dictionary, which shows that the refusal left it fit for further forms.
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
  // The 0xF0 group keeps the deep group from being the last in its block, and the base group in
  // front gives it the 30 shared codes.
  RegisterAll({MakeForm(base, "持"_sj), MakeForm(Codes({0xF0}), "持"_sj),
               MakeForm(deep, "持"_sj, 1)});
  std::vector<Form> items;
  for (int i = 2; i <= 241; ++i) items.push_back(MakeForm(deep, "持"_sj, i));
  RegisterAll(items);
  // 4 for the header, 39 for the base group, 9 for 0xF0 and 3 + 1 + 2 + 4 * 241 = 970 for the deep
  // group: one byte below the capacity of 1023, and still in a single block.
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
  // One word with 252 different first codes gives a single record with 252 items, so there is no
  // second group that could move to another block.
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
  // One more item would need 1027 bytes, and with the group already alone in its block there is
  // nothing left to move away.
  const Form more = MakeForm(r, "持"_sj, 254);
  EXPECT_EQ(Register(more), RegisterStatus::kGroupFull);
  EXPECT_EQ(FileBytes(), before);
  // The refused form is left out: only last joins the 252 items that must be found again.
  items.push_back(last);
  ExpectAllThere(items);
}

// --- Fit boundaries ----------------------------------------------------------

TEST_F(RegistrationTest, FitBoundaries) {
  // Fillers behind a first group 0xA0; the last filler is renamed 0xB0
  // 0x81 so that the insert lands in front of it.
  const Form insert = MakeForm(Codes({0xB0, 0x80, 0xA8}), "持"_sj);  // 10
  const Form add = MakeForm(Codes({0xA0}), "持"_sj, 2);              // +4
  const Form append = MakeForm(Codes({0xF0}), "持"_sj);              // 9
  struct Case {
    const char* label;
    const Form* form;
    int used;        // before
    int used_after;  // in place; 0 when a new block follows
  };
  // The limits differ by one byte. An insert may fill the block exactly, 1013 + 10 = 1023, but an
  // added item or an appended group must end below that: 1019 + 4 and 1014 + 9 both come to 1023
  // and already need a second block.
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
    // Changing the second code leaves the length alone, since the filler still shares just 0xB0
    // with the one in front of it. The assertion on l.used below confirms this.
    last.set(1, 0x81);
    groups.back().store.reading = last;
    const Layout l = LayOut(groups);
    ASSERT_EQ(l.used, c.used);
    // Each case starts from a new dictionary, so the block count begins at one again.
    Create(true, {l.image});
    RegisterAll({*c.form});
    if (c.used_after != 0) {
      EXPECT_EQ(HeaderCount(), 1);
      EXPECT_EQ(Used(0).size(), static_cast<std::size_t>(c.used_after));
    } else {
      EXPECT_EQ(HeaderCount(), 2);
    }
    ExpectSound();
    // After the edit, whether in place or across two blocks, the old forms and the new one must
    // all be found.
    groups.push_back(*c.form);
    ExpectAllThere(groups);
  }
}

TEST_F(RegistrationTest, ABlockReadFromTheFileIsKept) {
  Create(true);
  const std::vector<Form> forms = InterleavedForms(1);
  RegisterAll(forms);
  // Opened again, as an existing dictionary: its blocks are in the file only.
  Open();
  BlockCache cache(file_->BlockSize(), kDefaultCacheBlocks, file_.get());
  Registrar again(file_.get(), locator_.get(), &cache);
  for (int pass = 0; pass < 2; ++pass) {
    for (const Form& f : forms) {
      ASSERT_EQ(again.Register(f.store).status,
                RegisterStatus::kAlreadyRegistered);
    }
  }
  // Read once each, however often searched.
  EXPECT_GE(HeaderCount(), 3);
  EXPECT_LE(cache.misses(), HeaderCount());
}

// A change that needs no new block is made in the kept image where it
// stands; registering with a cache that keeps every image and with none
// (every changed block built again) must give the same file. A kept
// block with a stray byte after its used length is built again once,
// which zeroes it.
TEST_F(RegistrationTest, ChangesWhereTheKeptImageStandsGiveTheRebuiltBytes) {
  const ReadingCode ka = Kana("か"_sj);
  const std::string ten = Kanji(10);
  BlockImage stray = LayOut({MakeForm(Codes({0xA0}), "持"_sj)}).image;
  stray[900] = 0x5A;
  struct Case {
    const char* label;
    bool small_blocks;
    std::vector<BlockImage> blocks;
    std::vector<Form> forms;
    // Forms registered without a new block, but not in place.
    int rebuilt;
  };
  const Case cases[] = {
      {"an item, a word record, the long header",
       false,
       {},
       {MakeForm(ka, "持"_sj, 66, 80, 1), MakeForm(ka, "か"_sj, 66, 80, 2),
        MakeForm(ka, "持"_sj, 66, 80, 3), MakeForm(ka, ten, 1),
        MakeForm(ka, ten, 2), MakeForm(ka, ten, 3)},
       0},
      {"inserts in front, the next group stores fewer codes",
       false,
       {},
       {MakeForm(ka, "か"_sj), MakeForm(Kana("ん"_sj), "ん"_sj),
        MakeForm(Kana("かきく"_sj), "かきく"_sj),
        MakeForm(Kana("かき"_sj), "かき"_sj), MakeForm(Kana("あ"_sj), "あ"_sj)},
       0},
      {"appends after the last group",
       true,
       {},
       {MakeForm(Codes({0xA1}), "持"_sj), MakeForm(Codes({0xA2}), "持"_sj),
        MakeForm(Codes({0xA2, 0xA3}), ten)},
       0},
      {"a stray byte after the used length",
       false,
       {stray},
       {MakeForm(Codes({0xA1}), "持"_sj), MakeForm(Codes({0xA2}), "持"_sj)},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Create(c.small_blocks, c.blocks, kDefaultCacheBlocks);
    RegisterAll(c.forms);
    registrar_->WriteBack();
    const std::string in_place = FileBytes();
    EXPECT_EQ(registrar_->edits_in_place(), c.forms.size() - c.rebuilt);
    Create(c.small_blocks, c.blocks);
    RegisterAll(c.forms);
    EXPECT_EQ(registrar_->edits_in_place(), 0u);
    EXPECT_TRUE(FileBytes() == in_place);
    ExpectSound();
  }
  // Among splits, both ways are taken.
  Create(true, {}, kDefaultCacheBlocks);
  const std::vector<Form> forms = InterleavedForms(3);
  RegisterAll(forms);
  registrar_->WriteBack();
  const std::string in_place = FileBytes();
  EXPECT_GT(registrar_->edits_in_place(), forms.size() / 2);
  EXPECT_GT(HeaderCount(), 8);
  Create(true);
  RegisterAll(forms);
  EXPECT_TRUE(FileBytes() == in_place);
}

// Notes, at every data block write, the block count the header block on
// disk holds at that moment.
class RecordingLocator : public BlockLocator {
 public:
  RecordingLocator(const BlockFile& file, const std::string* bytes)
      : file_(file), bytes_(bytes) {}
  // Looks up the start block in the file's index nodes, so registration still gets a real starting
  // point while it is being recorded.
  std::uint16_t StartBlock(const ReadingCode& reading) override {
    return FindStartBlock(file_.IndexNodes(), reading);
  }
  // Reads the count from the file bytes at the moment of the call, so each pair shows how the
  // block write and the header write were ordered.
  void BlockWritten(std::uint16_t number, const BlockImage&) override {
    writes.emplace_back(
        number,
        DecodeFixed16(reinterpret_cast<const std::uint8_t*>(bytes_->data()) +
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
      {"spread over two blocks",
       1020,
       MakeForm(Codes({0xA8, 0xA8}), Kanji(30)),
       {{2, 1}, {1, 1}, {0, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Create(true,
           {LayOut(FillTo({MakeForm(Codes({0xA0}), "持"_sj)}, c.used, 0x40))
                .image});
    RecordingLocator locator(*file_, &bytes_);
    Registrar registrar(file_.get(), &locator, cache_.get());
    registrar.Register(c.form.store);
    EXPECT_EQ(locator.writes, c.writes);
    registrar.WriteBack();
    EXPECT_EQ(HeaderCount(), c.writes.size());
    ExpectSound();
  }
}

// --- Written forms -----------------------------------------------------------

TEST_F(RegistrationTest, DoubledQuoteWordIsFoundAgain) {
  Create(false);
  const ReadingCode r = Kana("いく"_sj);
  const std::string word = "A\"\"B";  // as the word file escapes it
  // The second form has to match the stored word although its quote is doubled in the input and
  // single in the block. If it did not, a second word record would appear instead of a second
  // item.
  RegisterAll({MakeForm(r, word, 1), MakeForm(r, word, 2)});
  EXPECT_EQ(Used(0),
            DataBlock(kNoLink, Group(0, ToBytes(r),
                                     Cat({{0x80, 'A', 0x80, '"', 0x80, 'B'},
                                          CodesItem(1, 80, 1),
                                          CodesItem(2, 80, 1)}))));
  ExpectAllThere({MakeForm(r, word, 1)});
  ExpectSound();
}

TEST_F(RegistrationTest, SplitEntryGetsAZItem) {
  Create(false);
  Form f = MakeForm(Kana("きいか"_sj), "気"_sj);
  // The second word and the split position make this a split entry. The position 2 is stored as 1,
  // and the item comes to 2 + 3 + 4 + 1 + 3 = 13 bytes.
  f.store.word2 = "行か"_sj;
  f.store.split_pos = 2;
  RegisterAll({f});
  // Tag, length 9 + 2 units, the first part's codes 48,48,0, the second
  // written form, SplitPos - 1, the form's codes 66,80,1.
  const Bytes item = {kItemZ, 13,   0x30, 0x00, 0x03, 0x8D, 0x73,
                      0x82,   0xA9, 0x01, 0x42, 0x00, 0x25};
  EXPECT_EQ(Used(0), DataBlock(kNoLink, Group(0, ToBytes(f.store.reading),
                                              Cat({ToBytes("気"_sj), item}))));
  // Decodes the bytes written by hand above, not the registrar's output, so a mistake common to
  // encoder and decoder would still be noticed.
  const std::optional<SplitItem> split = DecodeSplitItem(item);
  ASSERT_TRUE(split.has_value());
  EXPECT_EQ(split->length, item.size());
  EXPECT_EQ(split->word2_units, "行か"_sj);
  EXPECT_EQ(split->first_part_codes, 1);
  EXPECT_EQ(split->first_codes.pos_code, kSplitFirstPosCode);
  EXPECT_EQ(split->first_codes.conn_code, kSplitFirstConnCode);
  EXPECT_EQ(split->first_codes.form_code, kSplitFirstFormCode);
  EXPECT_EQ(split->codes.pos_code, 66);
  EXPECT_EQ(split->codes.conn_code, 80);
  EXPECT_EQ(split->codes.form_code, 1);
  // The duplicate test has to recognise this kind of item as well, not just the four-byte one.
  ExpectAllThere({f});
  ExpectSound();
}

// --- Damaged dictionaries
// ------------------------------------------------------

class DamagedTest : public RegistrationTest {
 protected:
  // The failure registering f ends the run with.
  DictionaryFailure Fatal(const Form& f) {
    // Only FatalError is caught, and its kind is checked before the failure is handed on. If
    // nothing is thrown, the test is marked as failed and an empty value lets the caller go on.
    try {
      Register(f);
    } catch (const FatalError& e) {
      EXPECT_EQ(e.kind(), FatalError::Kind::kDictionary);
      return e.dictionary_failure();
    }
    ADD_FAILURE() << "no error";
    return {};
  }
};

TEST_F(DamagedTest, DamageIsReportedNeverWalkedPast) {
  const ReadingCode r = Codes({0xB1});
  const Bytes text = {0x8E, 0x9D};
  struct Case {
    const char* label;
    Bytes groups;          // data block 0's groups after a first group
    std::uint16_t offset;  // reported offset
  };
  // A sound group in front, so the search for 0xB1 has to pass it and then meets the damage in the
  // second group.
  const Bytes first = Group(0, {0xA0}, Cat({text, CodesItem(1, 1, 1)}));
  // 4 + 9 = 13, the start of the second group. Damage inside a group is reported at the group's
  // start, not at the byte that is wrong, so all the cases expect this offset.
  const std::uint16_t g = static_cast<std::uint16_t>(4 + first.size());
  // A Z item's count covers its tag and the count byte, so 0 and 1 are too small, and 0x20 reaches
  // past an eight-byte group. In the last case 0x1F claims 31 bytes from offset 13, while the used
  // length ends at 15.
  const Case cases[] = {
      {"Z item with count 0", Group(0, ToBytes(r), Cat({text, {0x5A, 0x00}})),
       g},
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
    // DataBlock works out a used length that matches the bytes, so the group is the only thing
    // wrong with the block.
    Bytes block = DataBlock(kNoLink, Cat({first, c.groups}));
    BlockImage image{};
    std::copy(block.begin(), block.end(), image.begin());
    Create(false, {image});
    EXPECT_EQ(Fatal(MakeForm(r, "持"_sj, 2)),
              DictionaryFailure::DamagedAt(0, c.offset));
  }
}

TEST_F(DamagedTest, UnknownTagIsSteppedOverInTheDuplicateTest) {
  // 'H' stands among the items: the walk takes it as a one-byte item, the
  // duplicate test steps over it.
  const ReadingCode r = Codes({0xB1});
  Bytes block = DataBlock(
      kNoLink,
      Group(0, ToBytes(r), Cat({{0x8E, 0x9D}, {0x48}, CodesItem(1, 80, 1)})));
  BlockImage image{};
  std::copy(block.begin(), block.end(), image.begin());
  Create(false, {image});
  EXPECT_EQ(Register(MakeForm(r, "持"_sj, 1)),
            RegisterStatus::kAlreadyRegistered);
  // With a different first code the walk must get past the 0x48 byte, find no equal item and then
  // add one.
  RegisterAll({MakeForm(r, "持"_sj, 2)});
}

TEST_F(DamagedTest, BlockLevelDamage) {
  // 0xF0 sorts after every group below, so the search has to follow the link instead of stopping
  // inside a block.
  const Form f = MakeForm(Codes({0xF0}), "持"_sj);
  {
    SCOPED_TRACE("used length above the capacity");
    BlockImage image{};
    SetBlockLink(&image, kNoLink);
    // 2048 is one more than a large block may use. The failure names offset 2, where the used
    // length is stored.
    EncodeFixed16(image.data() + 2, 2048);
    Create(false, {image});
    EXPECT_EQ(Fatal(f), DictionaryFailure::DamagedAt(0, 2));
  }
  {
    SCOPED_TRACE("a chain that runs in a circle");
    // Block 0 links to 1 and block 1 back to 0. The failure names block 1, whose link closes the
    // circle, with the offset just behind the block header.
    Layout b0 = LayOut({MakeForm(Codes({0xA0}), "持"_sj)}, 1);
    Layout b1 = LayOut({MakeForm(Codes({0xA1}), "持"_sj)}, 0);
    Create(false, {b0.image, b1.image});
    EXPECT_EQ(Fatal(f), DictionaryFailure::DamagedAt(1, 4));
  }
}

}  // namespace
}  // namespace moriven
