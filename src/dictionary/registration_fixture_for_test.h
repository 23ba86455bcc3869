// The registration tests' fixture and the helpers that lay out groups and
// blocks by hand: shared by registration_test.cc and form_placement_test.cc.
#ifndef MORIVEN_DICTIONARY_REGISTRATION_FIXTURE_FOR_TEST_H_
#define MORIVEN_DICTIONARY_REGISTRATION_FIXTURE_FOR_TEST_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dictionary/block_cache.h"
#include "dictionary/block_cursor.h"
#include "dictionary/block_file.h"
#include "dictionary/checker.h"
#include "dictionary/checker_for_test.h"
#include "dictionary/coding.h"
#include "dictionary/file_builder_for_test.h"
#include "dictionary/form_placement.h"
#include "dictionary/layout.h"
#include "dictionary/records.h"
#include "dictionary/registration.h"
#include "platform/file.h"
#include "text/reading_code.h"
#include "text/sjis_literal.h"

namespace moriven::testing_registration {

using Bytes = std::vector<std::uint8_t>;

// A conversion failure is recorded with the text but does not stop the test, and r is returned as
// it stands. From the tests: もっていか gives E8 C9 CC AA B1.
inline ReadingCode Kana(std::string_view sjis) {
  ReadingCode r;
  EXPECT_TRUE(TextToReading(sjis, &r)) << sjis;
  return r;
}

inline ReadingCode Codes(std::initializer_list<int> codes) {
  ReadingCode r;
  for (int c : codes) r.push_back(static_cast<std::uint8_t>(c));
  return r;
}

inline ReadingCode Append(ReadingCode r, std::initializer_list<int> codes) {
  for (int c : codes) r.push_back(static_cast<std::uint8_t>(c));
  return r;
}

// The character takes two bytes, 8E 9D, so the word is 2n bytes long: Kanji(10) is 20 bytes.
inline std::string Kanji(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s.append("持"_sj);
  return s;
}

inline Bytes ToBytes(std::string_view s) { return Bytes(s.begin(), s.end()); }
inline Bytes ToBytes(const ReadingCode& r) { return ToBytes(r.view()); }

inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// The 'X' item of the codes.
inline Bytes CodesItem(int pos_code, int conn_code, int form_code) {
  // The codes are packed across byte borders: 66, 80, 1 gives 58 42 00 25, the last byte being 80
  // / 16 + 32 * 1 = 37. They fit only while pos_code is below 4096, conn_code below 512 and
  // form_code below 8.
  return {0x58, static_cast<std::uint8_t>(pos_code % 256),
          static_cast<std::uint8_t>(pos_code / 256 + 16 * (conn_code % 16)),
          static_cast<std::uint8_t>(conn_code / 16 + 32 * form_code)};
}

// A reading group as the format lays it out.
inline Bytes Group(int prefix, const Bytes& tail, const Bytes& records,
                   bool force_long = false) {
  // The length counts the header: two bytes, or three once the short form would reach 32. So 31
  // stays short, while 32 becomes 33 with the long header; a length of exactly 32 arises only
  // through force_long.
  int length = 2 + static_cast<int>(tail.size() + records.size());
  const bool long_header = force_long || length >= 32;
  if (long_header) ++length;
  return testing_files::GroupBytes(length, prefix, tail, records, long_header);
}

// A data block image from its link and groups.
inline Bytes DataBlock(std::uint16_t link, const Bytes& groups) {
  // The used length counts these four header bytes too, low byte first. The result ends with the
  // groups, without the padding of a whole block, so it compares directly with Used().
  Bytes b = {static_cast<std::uint8_t>(link & 0xFF),
             static_cast<std::uint8_t>(link >> 8),
             static_cast<std::uint8_t>((groups.size() + 4) & 0xFF),
             static_cast<std::uint8_t>((groups.size() + 4) >> 8)};
  return Cat({b, groups});
}

struct Form {
  FormToStore store;
};

inline Form MakeForm(const ReadingCode& reading, std::string_view word,
                     int pos = 66, int conn = 80, int form_code = 1) {
  Form f;
  f.store.reading = reading;
  f.store.word = word;
  f.store.codes = {static_cast<std::uint16_t>(pos),
                   static_cast<std::uint16_t>(conn),
                   static_cast<std::uint16_t>(form_code)};
  return f;
}

// Only describes the group, writing nothing. The same form gives different lengths behind
// different readings, because the codes shared with previous are not stored.
inline std::uint16_t GroupLengthAfter(const Form& f,
                                      const ReadingCode& previous) {
  const FormBytes bytes = PrepareForm(f.store);
  return DescribeNewGroup(bytes, SharedPrefixLength(previous, bytes.reading))
      .length;
}

// A filler group of exactly length bytes (9..99, not 32) behind a group
// with the reading previous: reading 0xB0, index and pad codes.
inline Form Filler(int index, int length, const ReadingCode& previous) {
  // One more character adds two bytes and one more pad code a single byte, so the two loops
  // together reach odd and even lengths. With 28 pads the reading has 30 codes, still within the
  // 31 that registration accepts. Length 9 needs a previous reading that starts with 0xB0 as well:
  // 2 header + 1 code + 2 word + 4 item.
  for (int n = 1; n <= 32; ++n) {
    for (int pad = 0; pad <= 28; ++pad) {
      ReadingCode r = Codes({0xB0, index});
      for (int i = 0; i < pad; ++i) r.push_back(0xA8);
      Form f = MakeForm(r, Kanji(n));
      if (GroupLengthAfter(f, previous) == length) return f;
    }
  }
  // Records the failure and still returns a usable form, since a function with a result cannot use
  // gtest's fatal assertions.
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

// The groups must come in ascending reading order and fit into one block: nothing here sorts them
// or checks the space.
inline Layout LayOut(const std::vector<Form>& groups,
                     std::uint16_t link = kNoLink) {
  Layout l;
  l.groups = groups;
  // Empty for the first group, which therefore shares nothing and stores its whole reading, as a
  // block's first group must.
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
inline std::vector<Form> FillTo(std::vector<Form> front, int used,
                                int first_index) {
  int have = LayOut(front).used;
  ReadingCode previous =
      front.empty() ? ReadingCode() : front.back().store.reading;
  int index = first_index;
  // Each filler is measured against the reading just added, so previous has to move along with it.
  // The rising index keeps the readings in order.
  auto add = [&](int length) {
    front.push_back(Filler(index++, length, previous));
    previous = front.back().store.reading;
    have += length;
  };
  while (used - have > 160) add(80);
  // At most 160 is left here, so two halves stay within the lengths a filler can have. For used
  // 1020 behind one 9-byte group, have starts at 13; eleven fillers of 80 leave 127, split into 63
  // and 64.
  const int rest = used - have;
  if (rest == 0) return front;
  int a = rest / 2;
  if (a == 32 || rest - a == 32) ++a;
  add(a);
  add(rest - a);
  EXPECT_EQ(LayOut(front).used, used);
  return front;
}

// Interleaved readings, 120 a round: into small blocks, every kind of
// split, many times over.
inline std::vector<Form> InterleavedForms(int rounds) {
  std::vector<Form> forms;
  for (int round = 0; round < rounds; ++round) {
    for (int i = 0; i < 120; ++i) {
      // In a round, a and b both repeat after 80 steps, so the last 40 forms meet readings already
      // there, but with another word: i = 0 and i = 80 share a reading with words of 1 and 9
      // characters. The third code keeps the rounds apart.
      const int a = 0xA7 + (i * 37 + round * 11) % 80;
      const int b = 0xA7 + (i * 13) % 40;
      forms.push_back(
          MakeForm(Codes({a, b, 0xB1 + round}), Kanji(1 + i % 9), round + 1));
    }
  }
  return forms;
}

inline BlockImage Image(const Bytes& bytes) {
  BlockImage image{};
  std::copy(bytes.begin(), bytes.end(), image.begin());
  return image;
}

// The groups of a sound block, decoded in order.
inline std::vector<GroupDescription> Groups(const BlockImage& block) {
  std::vector<GroupDescription> groups;
  BlockCursor cursor = BlockCursor::OverBlock(block, kBlockImageSize - 1);
  for (; cursor.Valid(); cursor.Next()) groups.push_back(cursor.group());
  // The loop ends at damage just as it does at the last group; only this check tells the two
  // apart.
  EXPECT_EQ(cursor.damage(), BlockDamage::kNone);
  return groups;
}

// Create() must run before anything is registered, as registrar_ is null until then.
class RegistrationTest : public ::testing::Test {
 protected:
  // A new dictionary of data blocks (the header counts them), or the empty
  // one when blocks is empty.
  // Registration keeps up to cache_images block images.
  void Create(bool small_blocks, std::vector<BlockImage> blocks = {},
              std::size_t cache_images = 0) {
    small_ = small_blocks;
    BlockImage header;
    BlockImage empty;
    BuildEmptyDictionary(&header, &empty);
    if (blocks.empty()) blocks.push_back(empty);
    if (small_blocks) header[kOffsetLargeBlockFlag] = 0;
    EncodeFixed16(header.data() + kOffsetDataBlockCount,
                  static_cast<std::uint16_t>(blocks.size()));
    // The header goes in as a whole image, but each data block only up to the block size in use.
    // Block() counts on this when it skips two small blocks or one large one.
    std::string bytes(header.begin(), header.end());
    for (const BlockImage& b : blocks) {
      bytes.append(b.begin(), b.begin() + BlockSize());
    }
    bytes_ = bytes;
    Open(cache_images);
  }

  void Open(std::size_t cache_images = 0) {
    // The registrar goes first because it was given plain pointers to the three objects replaced
    // below. bytes_ stays, so opening again sees the dictionary as written so far.
    registrar_.reset();
    file_ = std::make_unique<BlockFile>(
        std::make_unique<platform::MemoryFile>(&bytes_));
    locator_ = std::make_unique<ChainMapLocator>(file_->IndexNodes(),
                                                 file_->BlockCapacity());
    cache_ = std::make_unique<BlockCache>(file_->BlockSize(), cache_images,
                                          file_.get());
    registrar_ =
        std::make_unique<Registrar>(file_.get(), locator_.get(), cache_.get());
  }

  std::size_t BlockSize() const { return small_ ? 1024 : 2048; }

  RegisterStatus Register(const Form& f) { return Result(f).status; }
  RegisterResult Result(const Form& f) { return registrar_->Register(f.store); }
  // The assertion leaves only this function at the first refused form; the calling test runs on.
  void RegisterAll(const std::vector<Form>& forms) {
    for (const Form& f : forms) {
      ASSERT_EQ(Register(f), RegisterStatus::kRegistered);
    }
  }

  // With a cache that keeps images, call registrar_->WriteBack() first, or changes may still be
  // missing here.
  const std::string& FileBytes() const { return bytes_; }

  Bytes Block(int r) const {
    const std::string all = FileBytes();
    // Data block 1 starts at 3 * 1024 = 3072 with small blocks and at 2 * 2048 = 4096 with large
    // ones.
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
    return DecodeFixed16(reinterpret_cast<const std::uint8_t*>(all.data()) +
                         kOffsetDataBlockCount);
  }

  void ExpectSound() const {
    const CheckReport report = CheckDictionaryBytes(std::span(
        reinterpret_cast<const std::uint8_t*>(bytes_.data()), bytes_.size()));
    EXPECT_TRUE(report.sound()) << report;
  }

  // Every form can be found again: registering it again is a duplicate.
  void ExpectAllThere(const std::vector<Form>& forms) {
    // A form that is missing gets registered by this very check, so compare file bytes before
    // calling it.
    for (const Form& f : forms)
      EXPECT_EQ(Register(f), RegisterStatus::kAlreadyRegistered);
  }

  // Declared first and so destroyed last: the memory file inside file_ works on this string
  // through a pointer.
  std::string bytes_;  // the dictionary file, in memory
  bool small_ = false;
  std::unique_ptr<BlockFile> file_;
  std::unique_ptr<ChainMapLocator> locator_;  // the index alone
  std::unique_ptr<BlockCache> cache_;
  std::unique_ptr<Registrar> registrar_;
};

}  // namespace moriven::testing_registration

#endif  // MORIVEN_DICTIONARY_REGISTRATION_FIXTURE_FOR_TEST_H_
