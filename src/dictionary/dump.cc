#include "dictionary/dump.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include "dictionary/block_cursor.h"
#include "dictionary/block_file.h"
#include "dictionary/chain_walker.h"
#include "dictionary/layout.h"
#include "dictionary/reading_order.h"
#include "dictionary/records.h"
#include "dictionary/report_text.h"
#include "platform/file.h"
#include "text/bounded_text.h"
#include "text/dbcs.h"
#include "text/reading_code.h"

namespace moriven {

namespace {

constexpr std::uint8_t kTab = 0x09;
constexpr std::uint8_t kFirstPrintable = 0x20;
constexpr std::uint8_t kDelete = 0x7F;
constexpr std::uint8_t kFirstLetterTag = 0x41;  // 'A'
constexpr std::uint8_t kLastLetterTag = 0x5B;   // '['

// Bytes beyond the image count as zero.
std::uint8_t At(const BlockImage& image, std::size_t pos) {
  return pos < image.size() ? image[pos] : 0;
}

// A decoded text as it may stand in a line: control bytes of a damaged
// record would break the line, so they are shown as \xNN.
std::string Printable(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<std::uint8_t>(text[i]);
    if (IsLeadByte(b) && i + 1 < text.size() &&
        static_cast<std::uint8_t>(text[i + 1]) >= 0x40) {
      out += text.substr(i, 2);
      ++i;
    } else if (b < kFirstPrintable || b == kDelete) {
      out += "\\x" + ByteHexText(b);
    } else {
      out += static_cast<char>(b);
    }
  }
  return out;
}

// A split item's second written form, as a word file writes it (a quote
// doubled).
std::string DecodeUnits(std::string_view units) {
  std::string out;
  ForEachDecodedByte(units, [&out](std::uint8_t b) {
    out += static_cast<char>(b);
    return true;
  });
  return out;
}

std::string HexCodes(const ReadingCode& reading) {
  std::string out;
  for (std::size_t i = 0; i < reading.size(); ++i) {
    if (i > 0) out += ' ';
    out += ByteHexText(reading[i]);
  }
  return out;
}

std::string TripleText(const CodeTriple& codes) {
  return DecimalText(codes.pos_code) + "," + DecimalText(codes.conn_code) +
         "," + DecimalText(codes.form_code);
}

std::string FormName(const CodeTriple& codes, FormCodeNames form_names) {
  if (form_names == nullptr) return std::string();
  const std::string_view name = form_names(codes.form_code);
  return name.empty() ? std::string() : std::string(" ").append(name);
}

std::string TagName(std::uint8_t tag) {
  if (tag >= kFirstLetterTag && tag <= kLastLetterTag) {
    return std::string(1, static_cast<char>(tag));
  }
  return "tag 0x" + ByteHexText(tag);
}

class Dumper {
 public:
  Dumper(const platform::RandomAccessFile& file, std::uint64_t file_size,
         OutputSink* out, FormCodeNames form_names)
      : file_(file),
        file_size_(file_size),
        out_(out),
        form_names_(form_names) {}

  void Run() {
    DumpHeader();
    DumpIndex();
    DumpChain();
  }

  FindReport Find(const ReadingCode& reading, FindWalk walk) {
    finding_ = true;
    FindReport report;
    report.status = Search(reading, walk == FindWalk::kByFirstGroups);
    report.blocks_passed = blocks_passed_;
    if (!damage_.empty()) {
      report.status = FindStatus::kDamaged;
      report.damage = damage_;
    }
    return report;
  }

 private:
  void Comment(const std::string& text) {
    if (!finding_) out_->WriteLine("; " + text);
  }

  void Damage(std::optional<std::uint16_t> block, std::uint64_t offset,
              const std::string& text) {
    std::string where;
    if (block) where = "block " + DecimalText(*block) + " ";
    const std::string line =
        "damaged: " + where + "offset " + OffsetText(offset) + ": " + text;
    if (damage_.empty()) damage_ = line;
    Comment(line);
  }

  // The data block at data_block into *image; false (damage noted) when
  // the file does not hold it whole.
  bool ReadDataBlock(std::uint16_t data_block, BlockImage* image) {
    const std::uint64_t block = std::uint64_t{base_} + data_block;
    image->fill(0);
    const std::vector<std::uint8_t> bytes =
        block < blocks_ ? ReadUpTo(block * block_size_, block_size_)
                        : std::vector<std::uint8_t>();
    if (bytes.size() != block_size_) {
      Damage(data_block, 0, "beyond the end of the file");
      return false;
    }
    std::copy(bytes.begin(), bytes.end(), image->begin());
    return true;
  }

  std::string BlockLine(std::uint16_t data_block, const BlockImage& image) {
    const std::uint16_t link = BlockLinkOf(image);
    return "data block " + DecimalText(data_block) + ": link " +
           (link == kNoLink ? std::string("none") : DecimalText(link)) +
           ", used " + DecimalText(BlockUsedOf(image));
  }

  void ChainDamageMet(const ChainWalker& walk) {
    switch (walk.damage()) {
      case ChainDamage::kNone:
        return;
      case ChainDamage::kUncountedBlock:
        Damage(std::nullopt, 0,
               "link to uncounted block " + DecimalText(walk.link()));
        return;
      case ChainDamage::kRevisited:
        Damage(walk.link(), 0, "the chain reaches this block again");
        return;
    }
  }

  // A block's link and the reading of its first group, from the block's
  // first bytes.
  struct BlockHead {
    std::uint16_t block = kNoLink;
    std::uint16_t link = kNoLink;
    ReadingCode first;
  };
  // The block header, the longest group header and the most codes a
  // reading has: a first group's whole reading.
  static constexpr std::size_t kHeadSize = 64;
  static_assert(kHeadSize >=
                kBlockHeaderSize + kLongGroupHeaderSize + kMaxReadingCodes);
  static_assert(kHeadSize <= kSmallBlockSize);

  // None when the file does not hold the block or its first group does not
  // decode from those bytes (the whole block's walk then says why).
  std::optional<BlockHead> ReadHead(std::uint16_t data_block) const {
    const std::uint64_t block = std::uint64_t{base_} + data_block;
    if (block >= blocks_) return std::nullopt;
    const std::vector<std::uint8_t> bytes =
        ReadUpTo(block * block_size_, kHeadSize);
    if (bytes.size() != kHeadSize) return std::nullopt;
    BlockImage head{};
    std::copy(bytes.begin(), bytes.end(), head.begin());
    const BlockCursor groups = BlockCursor::OverBlock(head, capacity_);
    if (!groups.Valid()) return std::nullopt;
    return BlockHead{data_block, BlockLinkOf(head), groups.reading()};
  }

  // True when the walk may pass data_block by: its first group and the next
  // block's sort before reading, or the next one's is reading. *head is
  // data_block's when read; it becomes the next block's.
  bool PassesBy(std::uint16_t data_block, const ReadingCode& reading,
                std::optional<BlockHead>* head) const {
    if (!*head || (*head)->block != data_block) *head = ReadHead(data_block);
    if (!*head || CompareReadings((*head)->first, reading) >= 0) return false;
    const std::uint16_t link = (*head)->link;
    if (link == kNoLink || link >= count_) return false;
    *head = ReadHead(link);
    return *head && CompareReadings((*head)->first, reading) <= 0;
  }

  // The look-up's walk: found, absent, or damaged (noted in damage_).
  FindStatus Search(const ReadingCode& reading, bool by_first_groups) {
    const std::vector<std::uint8_t> head = ReadUpTo(0, kHeaderReadSize);
    if (!HasSignature(head)) {
      Damage(std::nullopt, kOffsetSignature, kNoSignatureText);
      return FindStatus::kDamaged;
    }
    DumpHeader();
    if (!damage_.empty()) return FindStatus::kDamaged;
    if (base_ == 0 || count_ == 0) {
      Damage(std::nullopt, kOffsetIndexAreaSize,
             "the header gives no data area");
      return FindStatus::kDamaged;
    }
    bool cut = false;
    const std::vector<IndexNode> nodes =
        ParseIndex(ReadUpTo(0, std::size_t{base_} * block_size_),
                   header_.index_entry_count, &cut);
    if (cut) {
      Damage(std::nullopt, kIndexOffset, "index cut by the area's end");
      return FindStatus::kDamaged;
    }
    ChainWalker walk(count_);
    BlockImage image{};
    std::optional<BlockHead> ahead;
    std::uint16_t link = kNoLink;
    for (walk.Start(FindStartBlock(nodes, reading)); walk.Valid();
         walk.Follow(link)) {
      const std::uint16_t data_block = walk.block();
      if (by_first_groups && PassesBy(data_block, reading, &ahead)) {
        link = ahead->block;
        ++blocks_passed_;
        continue;
      }
      if (!ReadDataBlock(data_block, &image)) return FindStatus::kDamaged;
      link = BlockLinkOf(image);
      BlockCursor groups = BlockCursor::OverBlock(image, capacity_);
      for (; groups.Valid(); groups.Next()) {
        const int order = CompareReadings(groups.reading(), reading);
        if (order < 0) continue;
        if (order > 0) return FindStatus::kAbsent;
        finding_ = false;
        Comment(BlockLine(data_block, image));
        Comment("group at offset " + OffsetText(groups.start()) + ": " +
                std::string(ReadingToText(reading).view()) + " (" +
                HexCodes(reading) + ")");
        DumpRecords(data_block, image, groups.first_record(), groups.end(),
                    groups.reading());
        finding_ = true;
        return FindStatus::kFound;
      }
      if (groups.damage() == BlockDamage::kUsedLength) {
        Damage(data_block, kOffsetUsedLength,
               "used length " + DecimalText(BlockUsedOf(image)) +
                   " outside 4.." + DecimalText(capacity_));
        return FindStatus::kDamaged;
      }
      if (groups.damage() != BlockDamage::kNone) {
        Damage(data_block, groups.damage_offset(), "group does not fit");
        return FindStatus::kDamaged;
      }
    }
    ChainDamageMet(walk);
    return FindStatus::kAbsent;
  }

  // The bytes at offset, as many of them as the file holds there (none
  // when the read fails).
  std::vector<std::uint8_t> ReadUpTo(std::uint64_t offset,
                                     std::size_t n) const {
    std::vector<std::uint8_t> bytes(n);
    if (n == 0) return bytes;
    const platform::Result<std::size_t> read =
        file_.ReadAt(offset, bytes.data(), n);
    bytes.resize(read.ok() ? read.value() : 0);
    return bytes;
  }

  void DumpHeader() {
    header_ = DecodeHeaderFields(ReadUpTo(0, kHeaderReadSize));
    block_size_ = header_.BlockSize();
    capacity_ = header_.BlockCapacity();
    base_ = header_.DataBlockBase();
    count_ = header_.data_block_count;
    blocks_ = file_size_ / block_size_;
    const std::size_t data = blocks_ > base_ ? blocks_ - base_ : 0;
    Comment("block size " + DecimalText(block_size_) + ", " +
            DecimalText(blocks_) + " blocks: " + DecimalText(base_) +
            " header and index, " + DecimalText(data) + " data (" +
            DecimalText(count_) + " counted)");
    if (file_size_ % block_size_ != 0) {
      Damage(std::nullopt, file_size_,
             "file size " + DecimalText(file_size_) +
                 " is not a whole number of blocks");
    }
  }

  void DumpIndex() {
    bool cut = false;
    const std::vector<IndexNode> nodes =
        ParseIndex(ReadUpTo(0, std::size_t{base_} * block_size_),
                   header_.index_entry_count, &cut);
    Comment("index entries " + DecimalText(nodes.size()) + " (header count " +
            DecimalText(header_.index_entry_count) + ")");
    for (const IndexNode& node : nodes) {
      Comment("index " + DecimalText(node.block_number) + ", data block " +
              DecimalText(node.block_number) + ": " +
              std::string(ReadingToText(node.reading).view()) + " (" +
              HexCodes(node.reading) + ")");
    }
    if (cut) Damage(std::nullopt, kIndexOffset, "index cut by the area's end");
  }

  void DumpChain() {
    if (base_ == 0 || count_ == 0) {
      Damage(std::nullopt, kOffsetIndexAreaSize,
             "the header gives no data area");
      return;
    }
    ChainWalker walk(count_);
    BlockImage image{};
    for (walk.Start(0); walk.Valid(); walk.Follow(BlockLinkOf(image))) {
      const std::uint16_t data_block = walk.block();
      if (!ReadDataBlock(data_block, &image)) return;
      Comment(BlockLine(data_block, image));
      DumpBlock(data_block, image);
    }
    ChainDamageMet(walk);
  }

  void DumpBlock(std::uint16_t data_block, const BlockImage& image) {
    std::uint16_t limit = BlockUsedOf(image);
    if (limit < kBlockHeaderSize || limit > capacity_) {
      Damage(data_block, kOffsetUsedLength,
             "used length " + DecimalText(limit) + " outside 4.." +
                 DecimalText(capacity_));
      limit = std::min(limit, capacity_);
    }
    // A damaged used length is walked as far as the block goes.
    BlockCursor groups(image, kBlockHeaderSize, limit);
    for (; groups.Valid(); groups.Next()) {
      const GroupHeaderFields& head = groups.header();
      if (head.length <= head.header_size) break;
      DumpRecords(data_block, image, groups.first_record(), groups.end(),
                  groups.reading());
    }
    if (groups.damage() == BlockDamage::kGroupHeaderPastEnd) {
      Damage(data_block, groups.start(),
             "group header runs past the used length");
    } else if (groups.damage() != BlockDamage::kNone || groups.Valid()) {
      Damage(data_block, groups.start(),
             "group of " + DecimalText(groups.header().length) +
                 " bytes with " + DecimalText(groups.header().tail_length) +
                 " reading codes does not fit");
    }
  }

  void DumpRecords(std::uint16_t data_block, const BlockImage& image,
                   std::uint16_t first_record, std::uint16_t end,
                   const ReadingCode& reading) {
    const Text64 reading_text = ReadingToText(reading);
    RecordCursor records(image, first_record, end, ItemRule::kStrict);
    for (; records.Valid() || records.damage() != BlockDamage::kNone;
         records.Next()) {
      const std::size_t at = records.damage_offset();
      switch (records.damage()) {
        case BlockDamage::kTextCut:
          Damage(data_block, at, "word text unit cut by the group's end");
          return;
        case BlockDamage::kNoText:
          Damage(data_block, at, "word record without a word text");
          return;
        default:
          break;
      }
      const std::string word =
          Printable(DecodeWordText(records.text().substr(0, kMaxWordTextBytes),
                                   reading_text.view())
                        .view());
      ItemCursor items = records.items();
      for (; items.Valid(); items.Next()) {
        DumpItem(image, items.start(), items.length(), reading,
                 reading_text.view(), word);
      }
      if (records.damage() == BlockDamage::kNoItem) {
        Damage(data_block, at, "word text without an item");
        return;
      }
      if (records.damage() != BlockDamage::kNone) {
        Damage(data_block, at,
               "item " + TagName(At(image, at)) + " of no length that fits");
        return;
      }
    }
  }

  // kana: the reading's text, made once for the group's items. The line
  // is composed in one buffer kept from item to item.
  void DumpItem(const BlockImage& image, std::size_t pos, std::size_t length,
                const ReadingCode& reading, std::string_view kana,
                const std::string& word) {
    const std::uint8_t tag = At(image, pos);
    std::string& line = line_;
    line.assign(kana);
    if (tag == kItemX && length == kItemXSize) {
      const std::uint8_t bytes[kCodeTripleSize] = {
          At(image, pos + 1), At(image, pos + 2), At(image, pos + 3)};
      const CodeTriple codes = UnpackCodeTriple(bytes);
      line += static_cast<char>(kTab);
      line += '"';
      line += word;
      line += "\":X ";
      line += TripleText(codes);
      line += FormName(codes, form_names_);
    } else if (const std::optional<SplitItem> split =
                   tag == kItemZ
                       ? DecodeSplitItem(std::span(image).subspan(
                             pos, std::min(length, image.size() - pos)))
                       : std::nullopt) {
      // Two bytes of kana per code: the "/" goes in front of the second part.
      const std::size_t first_part = split->first_part_codes;
      if (first_part > 0 && first_part < reading.size()) {
        line.insert(2 * first_part, 1, '/');
      }
      line += static_cast<char>(kTab);
      line += '"';
      line += word;
      line += "\"/\"";
      line += Printable(DecodeUnits(split->word2_units));
      line += "\":Z split ";
      line += DecimalText(first_part);
      line += ": ";
      line += TripleText(split->first_codes);
      line += " / ";
      line += TripleText(split->codes);
      line += FormName(split->codes, form_names_);
    } else {
      line += static_cast<char>(kTab);
      line += '"';
      line += word;
      line += "\":";
      line += TagName(tag);
      line += ", ";
      line += DecimalText(length);
      line += length == 1 ? " byte" : " bytes";
    }
    out_->WriteLine(line);
  }

  const platform::RandomAccessFile& file_;
  std::uint64_t file_size_;
  OutputSink* out_;
  FormCodeNames form_names_;
  HeaderFields header_;
  std::size_t block_size_ = kLargeBlockSize;
  std::uint16_t capacity_ = 0;
  std::uint16_t base_ = 0;
  std::uint16_t count_ = 0;
  std::uint64_t blocks_ = 0;
  // A look-up writes only the lines of what it found.
  bool finding_ = false;
  std::uint64_t blocks_passed_ = 0;
  std::string damage_;  // the first damage met
  std::string line_;    // the item line being composed
};

}  // namespace

std::string CheckLine(const CheckReport& report) {
  return "; check: " + DescribeCheckReport(report);
}

CheckReport DumpDictionary(const platform::RandomAccessFile& file,
                           OutputSink* out, FormCodeNames form_names) {
  const platform::Result<std::uint64_t> size = file.Size();
  if (size.ok()) Dumper(file, size.value(), out, form_names).Run();
  // The verdict is the checker's on the same file.
  const CheckReport report = CheckDictionaryFile(file);
  out->WriteLine(CheckLine(report));
  return report;
}

FindReport FindReading(const platform::RandomAccessFile& file,
                       const ReadingCode& reading, OutputSink* out,
                       FormCodeNames form_names, FindWalk walk) {
  const platform::Result<std::uint64_t> size = file.Size();
  if (!size.ok()) {
    return {FindStatus::kDamaged, "the file's size is unknown", 0};
  }
  return Dumper(file, size.value(), out, form_names).Find(reading, walk);
}

CheckReport DumpDictionary(std::span<const std::uint8_t> file, OutputSink* out,
                           FormCodeNames form_names) {
  std::string held(file.begin(), file.end());
  return DumpDictionary(platform::MemoryFile(&held), out, form_names);
}

}  // namespace moriven
