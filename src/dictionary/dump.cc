#include "dictionary/dump.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>

#include "dictionary/block_cursor.h"
#include "dictionary/block_file.h"
#include "dictionary/layout.h"
#include "dictionary/records.h"
#include "text/bounded_text.h"
#include "text/reading_code.h"

namespace moriven {

namespace {

constexpr std::uint8_t kDoubleQuote = 0x22;
constexpr std::uint8_t kTab = 0x09;
constexpr std::uint8_t kFirstPrintable = 0x20;
constexpr std::uint8_t kDelete = 0x7F;
constexpr std::uint8_t kFirstLetterTag = 0x41;   // 'A'
constexpr std::uint8_t kLastLetterTag = 0x5B;    // '['

std::string Num(std::size_t value) { return std::to_string(value); }

std::string Hex2(unsigned value) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02X", value & 0xFF);
  return buf;
}

// Bytes beyond the image count as zero.
std::uint8_t At(const BlockImage& image, std::size_t pos) {
  return pos < image.size() ? image[pos] : 0;
}

bool IsLead(std::uint8_t b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// A decoded text as it may stand in a line: control bytes of a damaged
// record would break the line, so they are shown as \xNN.
std::string Printable(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<std::uint8_t>(text[i]);
    if (IsLead(b) && i + 1 < text.size() &&
        static_cast<std::uint8_t>(text[i + 1]) >= 0x40) {
      out += text.substr(i, 2);
      ++i;
    } else if (b < kFirstPrintable || b == kDelete) {
      out += "\\x" + Hex2(b);
    } else {
      out += static_cast<char>(b);
    }
  }
  return out;
}

// The units of a split item's second written form, as a word file writes
// it (a quote doubled).
std::string DecodeUnits(const BlockImage& image, std::size_t pos,
                        std::size_t units) {
  std::string out;
  for (std::size_t u = 0; u < units; ++u, pos += 2) {
    const std::uint8_t first = At(image, pos);
    const std::uint8_t second = At(image, pos + 1);
    if (first == kSingleByteUnit) {
      out += static_cast<char>(second);
      if (second == kDoubleQuote) out += static_cast<char>(second);
    } else {
      out += static_cast<char>(first);
      out += static_cast<char>(second);
    }
  }
  return out;
}

std::string HexCodes(const ReadingCode& reading) {
  std::string out;
  for (std::size_t i = 0; i < reading.size(); ++i) {
    if (i > 0) out += ' ';
    out += Hex2(reading[i]);
  }
  return out;
}

std::string TripleText(const BlockImage& image, std::size_t pos) {
  std::uint8_t bytes[kCodeTripleSize] = {At(image, pos), At(image, pos + 1),
                                         At(image, pos + 2)};
  const CodeTriple codes = UnpackCodeTriple(bytes);
  return Num(codes.pos_code) + "," + Num(codes.conn_code) + "," +
         Num(codes.form_code);
}

std::string FormName(const BlockImage& image, std::size_t triple_pos,
                     FormCodeNames form_names) {
  if (form_names == nullptr) return std::string();
  std::uint8_t bytes[kCodeTripleSize] = {At(image, triple_pos),
                                         At(image, triple_pos + 1),
                                         At(image, triple_pos + 2)};
  const std::string_view name =
      form_names(UnpackCodeTriple(bytes).form_code);
  return name.empty() ? std::string() : " " + std::string(name);
}

std::string TagName(std::uint8_t tag) {
  if (tag >= kFirstLetterTag && tag <= kLastLetterTag) {
    return std::string(1, static_cast<char>(tag));
  }
  return "tag 0x" + Hex2(tag);
}

class Dumper {
 public:
  Dumper(std::span<const std::uint8_t> file, OutputSink* out,
         FormCodeNames form_names)
      : file_(file), out_(out), form_names_(form_names) {}

  void Run() {
    DumpHeader();
    DumpIndex();
    DumpChain();
  }

 private:
  void Comment(const std::string& text) { out_->WriteLine("; " + text); }

  void Damage(std::optional<std::uint16_t> block, std::size_t offset,
              const std::string& text) {
    std::string where;
    if (block) where = "block " + Num(*block) + " ";
    char off[24];
    std::snprintf(off, sizeof off, "offset 0x%zX", offset);
    Comment("damaged: " + where + off + ": " + text);
  }

  void DumpHeader() {
    header_ = DecodeHeaderFields(
        file_.first(std::min(file_.size(), kHeaderReadSize)));
    block_size_ = header_.BlockSize();
    capacity_ = header_.BlockCapacity();
    base_ = header_.DataBlockBase();
    count_ = header_.data_block_count;
    blocks_ = file_.size() / block_size_;
    const std::size_t data = blocks_ > base_ ? blocks_ - base_ : 0;
    Comment("block size " + Num(block_size_) + ", " + Num(blocks_) +
            " blocks: " + Num(base_) + " header and index, " + Num(data) +
            " data (" + Num(count_) + " counted)");
    if (file_.size() % block_size_ != 0) {
      Damage(std::nullopt, file_.size(),
             "file size " + Num(file_.size()) +
                 " is not a whole number of blocks");
    }
  }

  void DumpIndex() {
    const std::size_t area =
        std::min(file_.size(), std::size_t{base_} * block_size_);
    bool cut = false;
    const std::vector<IndexNode> nodes =
        ParseIndex(file_.first(area), header_.index_entry_count, &cut);
    Comment("index entries " + Num(nodes.size()) + " (header count " +
            Num(header_.index_entry_count) + ")");
    for (const IndexNode& node : nodes) {
      Comment("index " + Num(node.block_number) + ", data block " +
              Num(node.block_number) + ": " +
              std::string(ReadingToText(node.reading).view()) + " (" +
              HexCodes(node.reading) + ")");
    }
    if (cut) Damage(std::nullopt, kIndexOffset, "index cut by the area's end");
  }

  void DumpChain() {
    if (base_ == 0 || count_ == 0) {
      Damage(std::nullopt, kOffsetIndexAreaSize, "the header gives no data area");
      return;
    }
    std::vector<bool> visited(count_, false);
    std::uint16_t data_block = 0;
    while (true) {
      if (data_block >= count_) {
        Damage(std::nullopt, 0, "link to uncounted block " + Num(data_block));
        return;
      }
      if (visited[data_block]) {
        Damage(data_block, 0, "the chain reaches this block again");
        return;
      }
      visited[data_block] = true;
      const std::size_t block = std::size_t{base_} + data_block;
      if (block >= blocks_) {
        Damage(data_block, 0, "beyond the end of the file");
        return;
      }
      BlockImage image{};
      std::copy_n(file_.begin() + static_cast<std::ptrdiff_t>(block * block_size_),
                  block_size_, image.begin());
      const std::uint16_t link = BlockLinkOf(image);
      Comment("data block " + Num(data_block) + ": link " +
              (link == kNoLink ? std::string("none") : Num(link)) + ", used " +
              Num(BlockUsedOf(image)));
      DumpBlock(data_block, image);
      if (link == kNoLink) return;
      data_block = link;
    }
  }

  void DumpBlock(std::uint16_t data_block, const BlockImage& image) {
    std::uint16_t limit = BlockUsedOf(image);
    if (limit < kBlockHeaderSize || limit > capacity_) {
      Damage(data_block, kOffsetUsedLength,
             "used length " + Num(limit) + " outside 4.." + Num(capacity_));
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
      Damage(data_block, groups.start(), "group header runs past the used length");
    } else if (groups.damage() != BlockDamage::kNone || groups.Valid()) {
      Damage(data_block, groups.start(),
             "group of " + Num(groups.header().length) + " bytes with " +
                 Num(groups.header().tail_length) + " reading codes does not fit");
    }
  }

  void DumpRecords(std::uint16_t data_block, const BlockImage& image,
                   std::uint16_t first_record, std::uint16_t end,
                   const ReadingCode& reading) {
    const Text64 reading_text = ReadingToText(reading);
    RecordCursor records(image, first_record, end, ItemRule::kExact);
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
      const std::string word = Printable(
          DecodeWordText(records.text().substr(0, kMaxWordTextBytes),
                         reading_text.view())
              .view());
      ItemCursor items = records.items();
      for (; items.Valid(); items.Next()) {
        DumpItem(image, items.start(), items.length(), reading, word);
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

  void DumpItem(const BlockImage& image, std::size_t pos, std::size_t length,
                const ReadingCode& reading, const std::string& word) {
    const std::uint8_t tag = At(image, pos);
    const std::string kana(ReadingToText(reading).view());
    std::string line;
    if (tag == kItemX && length == kItemXSize) {
      line = kana + static_cast<char>(kTab) + '"' + word + "\":X " +
             TripleText(image, pos + 1) + FormName(image, pos + 1, form_names_);
    } else if (tag == kItemZ && length >= kItemZFixedSize &&
               (length - kItemZFixedSize) % 2 == 0) {
      const std::size_t units = (length - kItemZFixedSize) / 2;
      const std::size_t split_pos = pos + 5 + 2 * units;
      const std::uint8_t split = At(image, split_pos);
      std::string split_kana = kana;
      // Two bytes of kana per code: the "/" goes in front of the second part.
      if (split > 0 && split < reading.size()) {
        split_kana.insert(2 * std::size_t{split}, "/");
      }
      line = split_kana + static_cast<char>(kTab) + '"' + word + "\"/\"" +
             Printable(DecodeUnits(image, pos + 5, units)) + "\":Z split " +
             Num(split) + ": " + TripleText(image, pos + 2) + " / " +
             TripleText(image, split_pos + 1) + FormName(image, split_pos + 1, form_names_);
    } else {
      line = kana + static_cast<char>(kTab) + '"' + word + "\":" +
             TagName(tag) + ", " + Num(length) +
             (length == 1 ? " byte" : " bytes");
    }
    out_->WriteLine(line);
  }

  std::span<const std::uint8_t> file_;
  OutputSink* out_;
  FormCodeNames form_names_;
  HeaderFields header_;
  std::size_t block_size_ = kLargeBlockSize;
  std::uint16_t capacity_ = 0;
  std::uint16_t base_ = 0;
  std::uint16_t count_ = 0;
  std::size_t blocks_ = 0;
};

}  // namespace

std::string CheckLine(const CheckReport& report) {
  return "; check: " + DescribeCheckReport(report);
}

CheckReport DumpDictionary(std::span<const std::uint8_t> file,
                           OutputSink* out, FormCodeNames form_names) {
  Dumper(file, out, form_names).Run();
  const CheckReport report = CheckDictionaryBytes(file);
  out->WriteLine(CheckLine(report));
  return report;
}

}  // namespace moriven
