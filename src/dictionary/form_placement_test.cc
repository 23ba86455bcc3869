#include "dictionary/form_placement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "dictionary/block_cursor.h"
#include "dictionary/coding.h"
#include "dictionary/layout.h"
#include "dictionary/reading_order.h"
#include "dictionary/records.h"
#include "dictionary/registration.h"
#include "dictionary/registration_fixture_for_test.h"
#include "text/reading_code.h"
#include "text/sjis_literal.h"

namespace moriven {
namespace {

using namespace testing_registration;

constexpr std::uint16_t kCap1024 = 1023;

// Splits, driven through registration as a full block meets a new form.
class BlockSplitTest : public RegistrationTest {};

TEST_F(BlockSplitTest, AppendToAFullLastBlockMakesAnExtensionBlock) {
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
  EXPECT_EQ(
      Used(1),
      DataBlock(kNoLink, Group(0, ToBytes(reading),
                               Cat({{0x8E, 0x9D}, CodesItem(66, 80, 1)}))));
  EXPECT_EQ(HeaderCount(), 2);
  EXPECT_EQ(FileBytes().substr(256, 2048 - 256), index_before);
  EXPECT_EQ(FileBytes().size(), 3u * 2048);
  ExpectSound();
}

TEST_F(BlockSplitTest, InsertInFrontOfAFullBlockMovesTheWholeBlock) {
  Layout next = LayOut({MakeForm(Codes({0xF0}), "持"_sj)});
  Layout full = LayOut(FillTo({}, 1020, 0x40), 1);
  Create(true, {full.image, next.image});
  const Form f = MakeForm(Codes({0xA0, 0xA1}), "持"_sj);
  RegisterAll({f});

  // Block 0 holds the new group alone; block 2 is the old block 0, link
  // and all.
  EXPECT_EQ(Used(0),
            DataBlock(2, Group(0, {0xA0, 0xA1},
                               Cat({{0x8E, 0x9D}, CodesItem(66, 80, 1)}))));
  EXPECT_EQ(Block(2), Bytes(full.image.begin(), full.image.begin() + 1024));
  EXPECT_EQ(HeaderCount(), 3);
  ExpectSound();
  ExpectAllThere(full.groups);
}

TEST_F(BlockSplitTest, InsertInsideAFullBlockSplitsAtTheGroup) {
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
  EXPECT_EQ(Used(1),
            Bytes(moved.image.begin(), moved.image.begin() + moved.used));
  EXPECT_EQ(HeaderCount(), 2);
  ExpectSound();
  groups.push_back(f);
  ExpectAllThere(groups);
}

TEST_F(BlockSplitTest, GrowingAGroupInsideAFullBlockSplitsAtTheGroup) {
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
  EXPECT_EQ(
      Bytes(block1.begin() + moved[0].end - 4, block1.begin() + moved[0].end),
      CodesItem(7, 80, 1));
  EXPECT_EQ(moved[1].reading, groups.back().store.reading);
  ExpectSound();
  groups.push_back(f);
  ExpectAllThere(groups);
}

TEST_F(BlockSplitTest, GrowingTheFirstGroupSharesTheBlockOut) {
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
                         l.image.begin() + l.used, b1.begin() + g1[1].start));
  ExpectSound();
  groups.push_back(f);
  ExpectAllThere(groups);
}

TEST_F(BlockSplitTest, SplitThatWouldOverflowSpreadsOverNewBlocks) {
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

TEST_F(BlockSplitTest, SplitsKeepTheChainSoundUnderManyForms) {
  Create(true);
  const std::vector<Form> forms = InterleavedForms(3);
  RegisterAll(forms);
  ExpectSound();
  ExpectAllThere(forms);
  EXPECT_EQ(registrar_->registered_count(), static_cast<int>(forms.size()));
}

TEST_F(BlockSplitTest, AnImagePastTheCapacityIsNeverBuilt) {
  // A capacity too small for the new group's own block: nothing to write.
  BlockImage empty{};
  SetBlockLink(&empty, kNoLink);
  EncodeFixed16(empty.data() + kOffsetUsedLength, kBlockHeaderSize);
  const FormBytes form = PrepareForm(MakeForm(Codes({0xB1}), "持"_sj).store);
  BlockEdit edit;
  AppendGroup(empty, form, ReadingCode(), kBlockHeaderSize,
              {/*capacity=*/12, /*data_block_count=*/1}, &edit);
  EXPECT_TRUE(edit.overflow);
}

}  // namespace
}  // namespace moriven
