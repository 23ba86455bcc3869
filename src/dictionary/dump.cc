/*
 * Prints a dictionary file as lines of text, and looks up one reading in it. Dumper and Finder
 * each open the file's shape once, read data blocks through DataBlocks, let ChainWalker lead them
 * from link to link, and hand a group's records to ItemLines, so both write item lines alike.
 * Damage travels as an optional value: Dumper writes it as a comment line, while Finder keeps the
 * first one for its report. Both hold their shape as a member declared ahead of the DataBlocks
 * that refers to it, and that order has to stay.
 */
#include "dictionary/dump.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include "dictionary/block_cursor.h"
#include "dictionary/block_locator.h"
#include "dictionary/block_source.h"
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
// The range runs one past 'Z', so 0x5B is shown as "[" while 0x5C becomes "tag 0x5C".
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
    // A two-byte character is copied whole, because its second byte may be 0x7F, which the test
    // below would escape. A lead byte at the end, or before a byte under 0x40, is copied alone and
    // the next byte is judged by itself: 0x83 0x0A gives 0x83 and then \x0A.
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
    // The space goes in front of each code but the first, so an empty reading gives an empty text.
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
  // The separating space is part of the result, so a code without a name leaves no trailing blank
  // on the item line.
  return name.empty() ? std::string() : std::string(" ").append(name);
}

std::string TagName(std::uint8_t tag) {
  if (tag >= kFirstLetterTag && tag <= kLastLetterTag) {
    return std::string(1, static_cast<char>(tag));
  }
  return "tag 0x" + ByteHexText(tag);
}

// Damage a walk met, as a "damaged:" line says it.
struct Damage {
  // Empty when the damage belongs to the file or the chain and not to one block. The offset counts
  // from the block's start when a block is given; otherwise it is a file position, or zero for a
  // bad link.
  std::optional<std::uint16_t> block;
  std::uint64_t offset = 0;
  std::string text;

  std::string Line() const {
    std::string where;
    // This tests for presence and not for a nonzero number, so data block 0 is named too.
    if (block) where = "block " + DecimalText(*block) + " ";
    return "damaged: " + where + "offset " + OffsetText(offset) + ": " + text;
  }
};

using MaybeDamage = std::optional<Damage>;

std::string BlockLine(std::uint16_t data_block, const BlockImage& image) {
  const std::uint16_t link = BlockLinkOf(image);
  return "data block " + DecimalText(data_block) + ": link " +
         (link == kNoLink ? std::string("none") : DecimalText(link)) +
         ", used " + DecimalText(BlockUsedOf(image));
}

// Meant for a walk that has stopped: it tells a chain that simply ended from one stopped by a bad
// link.
MaybeDamage ChainDamageOf(const ChainWalker& walk) {
  switch (walk.damage()) {
    case ChainDamage::kNone:
      return std::nullopt;
    case ChainDamage::kUncountedBlock:
      // The link leads outside the counted blocks, so its number goes into the text and the block
      // field stays empty.
      return Damage{std::nullopt, 0,
                    "link to uncounted block " + DecimalText(walk.link())};
    case ChainDamage::kRevisited:
      return Damage{walk.link(), 0, "the chain reaches this block again"};
  }
  // Reached only by a value that none of the cases names.
  return std::nullopt;
}

MaybeDamage NoDataArea() {
  return Damage{std::nullopt, kOffsetIndexAreaSize,
                "the header gives no data area"};
}

MaybeDamage IndexCut() {
  return Damage{std::nullopt, kIndexOffset, "index cut by the area's end"};
}

MaybeDamage PartialBlock(const DictionaryShape& shape) {
  if (shape.WholeBlocks()) return std::nullopt;
  // The offset is the file's size, the point where the incomplete last block breaks off.
  return Damage{std::nullopt, shape.file_size,
                "file size " + DecimalText(shape.file_size) +
                    " is not a whole number of blocks"};
}

// The file's blocks for the dump and the look-up: a block the file does
// not hold whole is damage.
class DataBlocks {
 public:
  // Keeps a reference to shape, which must therefore outlive this object.
  explicit DataBlocks(const DictionaryShape& shape,
                      const platform::RandomAccessFile& file)
      : shape_(shape),
        source_(file, shape.BlockSize(), shape.DataBlockBase()) {}

  MaybeDamage Read(std::uint16_t data_block, BlockImage* image) const {
    // Holds comes first, so a block past the file's end is never asked of the source.
    if (Holds(data_block) && source_.ReadDataBlock(data_block, image).ok()) {
      return std::nullopt;
    }
    // Clears what an earlier read left in the caller's image, so a failed read cannot pass for the
    // previous block.
    image->fill(0);
    return Damage{data_block, 0, "beyond the end of the file"};
  }
  // The block's first n bytes; false when the file does not hold them.
  bool ReadHead(std::uint16_t data_block, std::size_t n,
                BlockImage* image) const {
    return Holds(data_block) &&
           source_.ReadDataBlockHead(data_block, n, image).ok();
  }

 private:
  bool Holds(std::uint16_t data_block) const {
    // The sum is made in 64 bits and cannot wrap. With a base of 1 and 3 blocks in the file, data
    // block 1 is held (2 < 3) and data block 2 is not (3 < 3).
    return std::uint64_t{shape_.DataBlockBase()} + data_block < shape_.Blocks();
  }

  const DictionaryShape& shape_;
  BlockSource source_;
};

// A group's word records as lines, one line per item.
class ItemLines {
 public:
  ItemLines(OutputSink* out, FormCodeNames form_names)
      : out_(out), form_names_(form_names) {}

  // Writes the lines of the group's records up to the first damage, which
  // is returned.
  MaybeDamage Write(std::uint16_t data_block, const BlockImage& image,
                    std::uint16_t first_record, std::uint16_t end,
                    const ReadingCode& reading) {
    // Made once per group: it opens each item line and is also what DecodeWordText needs beside
    // the stored text.
    const Text64 reading_text = ReadingToText(reading);
    RecordCursor records(image, first_record, end, ItemRule::kStrict);
    // The loop is also entered when the cursor has stopped on damage, so that the damage is
    // reported. Every kind of damage returns from within the body; a new kind that did not would
    // keep the loop from ending properly.
    for (; records.Valid() || records.damage() != BlockDamage::kNone;
         records.Next()) {
      const std::size_t at = records.damage_offset();
      switch (records.damage()) {
        // These two kinds leave no usable word text, so they return before any line of the record
        // is written. The other kinds are looked at only after the item loop.
        case BlockDamage::kTextCut:
          return Damage{data_block, at,
                        "word text unit cut by the group's end"};
        case BlockDamage::kNoText:
          return Damage{data_block, at, "word record without a word text"};
        default:
          break;
      }
      // The stored text is cut to kMaxWordTextBytes before decoding, and control bytes are escaped
      // after it, since only the decoded bytes reach the line.
      const std::string word =
          Printable(DecodeWordText(records.text().substr(0, kMaxWordTextBytes),
                                   reading_text.view())
                        .view());
      ItemCursor items = records.items();
      for (; items.Valid(); items.Next()) {
        WriteItem(image, items.start(), items.length(), reading,
                  reading_text.view(), word);
      }
      // Checked after the items, so that items standing before the damage in the same record still
      // get their lines.
      if (records.damage() == BlockDamage::kNoItem) {
        return Damage{data_block, at, "word text without an item"};
      }
      if (records.damage() != BlockDamage::kNone) {
        return Damage{
            data_block, at,
            "item " + TagName(At(image, at)) + " of no length that fits"};
      }
    }
    return std::nullopt;
  }

 private:
  // kana: the reading's text, made once for the group's items. The line
  // is composed in one buffer kept from item to item.
  void WriteItem(const BlockImage& image, std::size_t pos, std::size_t length,
                 const ReadingCode& reading, std::string_view kana,
                 const std::string& word) {
    const std::uint8_t tag = At(image, pos);
    std::string& line = line_;
    line.assign(kana);
    // Both tag and length must match. An 'X' of another length falls through to the last branch
    // and is shown by name and length, without codes.
    if (tag == kItemX && length == kItemXSize) {
      // The packed codes are the three bytes right after the tag.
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
      // A first part of no codes, or of the whole reading, gets no slash. The insertion has to
      // happen while the line holds nothing but the kana, as the offset counts from its start: 3
      // codes put the slash at byte 6, giving もって/いか.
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
      // Only the second triple's form is named; the first part shows its bare codes.
      line += FormName(split->codes, form_names_);
    } else {
      // Fallback for other tags and for 'X' or 'Z' items that do not fit their layout, for example
      // "持って行か":R, 2 bytes.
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

  OutputSink* out_;
  FormCodeNames form_names_;
  std::string line_;  // the item line being composed
};

class Dumper {
 public:
  // blocks_ is built from shape_, so shape_ must be initialised first; that follows the order of
  // the member declarations, not of this list.
  Dumper(const platform::RandomAccessFile& file, OutputSink* out,
         FormCodeNames form_names)
      : shape_(OpenShape(file)),
        blocks_(shape_, file),
        out_(out),
        lines_(out, form_names) {}

  void Run() {
    DumpHeader();
    DumpIndex();
    DumpChain();
  }

 private:
  void Comment(const std::string& text) { out_->WriteLine("; " + text); }
  // Writes nothing for an empty value, so callers can pass a check's result straight in.
  void Note(const MaybeDamage& damage) {
    if (damage) Comment(damage->Line());
  }

  void DumpHeader() {
    const std::uint64_t blocks = shape_.Blocks();
    const std::uint16_t base = shape_.DataBlockBase();
    // Guards the unsigned subtraction: 3 blocks with a base of 1 give 2 data blocks, while a file
    // shorter than its base gives 0 and not a huge number.
    const std::size_t data = blocks > base ? blocks - base : 0;
    Comment("block size " + DecimalText(shape_.BlockSize()) + ", " +
            DecimalText(blocks) + " blocks: " + DecimalText(base) +
            " header and index, " + DecimalText(data) + " data (" +
            DecimalText(shape_.DataBlockCount()) + " counted)");
    // A partial last block is only noted here and the dump goes on, whereas Finder gives up on it.
    Note(PartialBlock(shape_));
  }

  void DumpIndex() {
    Comment("index entries " + DecimalText(shape_.index.size()) +
            " (header count " + DecimalText(shape_.header.index_entry_count) +
            ")");
    for (const IndexNode& node : shape_.index) {
      Comment("index " + DecimalText(node.block_number) + ", data block " +
              DecimalText(node.block_number) + ": " +
              std::string(ReadingToText(node.reading).view()) + " (" +
              HexCodes(node.reading) + ")");
    }
    // Comes after the entries that could be read, at the place where the list breaks off.
    if (shape_.index_cut) Note(IndexCut());
  }

  void DumpChain() {
    if (!shape_.HasDataArea()) {
      Note(NoDataArea());
      return;
    }
    ChainWalker walk(shape_.DataBlockCount());
    BlockImage image{};
    // The next link is taken from the image this pass has filled, so the image must stay untouched
    // until the end of the body. ChainWalker gets the counted blocks as its bound.
    for (walk.Start(0); walk.Valid(); walk.Follow(BlockLinkOf(image))) {
      const std::uint16_t data_block = walk.block();
      // Without the block there is no link to follow, so the dump of the chain ends here.
      if (const MaybeDamage damage = blocks_.Read(data_block, &image)) {
        Note(damage);
        return;
      }
      Comment(BlockLine(data_block, image));
      DumpBlock(data_block, image);
    }
    // Writes a line only if a link stopped the walk; a chain that ended normally adds nothing.
    Note(ChainDamageOf(walk));
  }

  void DumpBlock(std::uint16_t data_block, const BlockImage& image) {
    const std::uint16_t capacity = shape_.header.BlockCapacity();
    std::uint16_t limit = BlockUsedOf(image);
    // The used length includes the block header, so a value below the header's size is as wrong as
    // one above the capacity.
    if (limit < kBlockHeaderSize || limit > capacity) {
      Note(Damage{data_block, kOffsetUsedLength,
                  "used length " + DecimalText(limit) + " outside 4.." +
                      DecimalText(capacity)});
      // This only lowers the limit: with a capacity of 2048, a used length of 5000 becomes 2048,
      // while 2 stays 2.
      limit = std::min(limit, capacity);
    }
    // A damaged used length is walked as far as the block goes.
    BlockCursor groups(image, kBlockHeaderSize, limit);
    for (; groups.Valid(); groups.Next()) {
      const GroupHeaderFields& head = groups.header();
      // A group with no room for records after its header ends the walk. The cursor stays valid,
      // and the check after the loop relies on that to report the group.
      if (head.length <= head.header_size) break;
      // Damage inside a group's records is noted and the walk goes on, because the next group is
      // found from the cursor and not from the records.
      Note(lines_.Write(data_block, image, groups.first_record(), groups.end(),
                        groups.reading()));
    }
    // Kept apart from the other kinds because the header is incomplete, so its fields are left out
    // of the message.
    if (groups.damage() == BlockDamage::kGroupHeaderPastEnd) {
      Note(Damage{data_block, groups.start(),
                  "group header runs past the used length"});
    } else if (groups.damage() != BlockDamage::kNone || groups.Valid()) {
      Note(Damage{data_block, groups.start(),
                  "group of " + DecimalText(groups.header().length) +
                      " bytes with " +
                      DecimalText(groups.header().tail_length) +
                      " reading codes does not fit"});
    }
  }

  const DictionaryShape shape_;
  const DataBlocks blocks_;
  OutputSink* out_;
  ItemLines lines_;
};

// The look-up of one reading: only the lines of what it finds.
class Finder {
 public:
  // Good for one look-up: the count of passed blocks and the first damage are not reset between
  // calls to Find.
  Finder(const platform::RandomAccessFile& file, OutputSink* out,
         FormCodeNames form_names)
      : shape_(OpenShape(file)),
        blocks_(shape_, file),
        out_(out),
        lines_(out, form_names) {}

  FindReport Find(const ReadingCode& reading, FindWalk walk) {
    FindReport report;
    report.status = Search(reading, walk == FindWalk::kByFirstGroups);
    report.blocks_passed = blocks_passed_;
    // Damage outranks what Search returned. A group that was found but has a bad record, or a
    // chain that broke before the reading turned up, is reported as damaged, even though lines may
    // already have been written.
    if (damage_) {
      report.status = FindStatus::kDamaged;
      report.damage = damage_->Line();
    }
    return report;
  }

 private:
  // Keeps the first damage met; true when there was one.
  bool Met(MaybeDamage damage) {
    if (!damage) return false;
    // Later damage is dropped but still answered with true, so the caller stops either way.
    if (!damage_) damage_ = std::move(damage);
    return true;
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
  // The head must fit even into the smallest block, or reading it would run into the next one.
  static_assert(kHeadSize <= kSmallBlockSize);

  // None when the file does not hold the block or its first group does not
  // decode from those bytes (the whole block's walk then says why).
  std::optional<BlockHead> ReadHead(std::uint16_t data_block) const {
    BlockImage head;
    if (!blocks_.ReadHead(data_block, kHeadSize, &head)) return std::nullopt;
    // Only the first group is looked at; the bytes after the head are not read, so this cursor
    // must not be moved on.
    const BlockCursor groups =
        BlockCursor::OverBlock(head, shape_.header.BlockCapacity());
    if (!groups.Valid()) return std::nullopt;
    return BlockHead{data_block, BlockLinkOf(head), groups.reading()};
  }

  // True when the walk may pass data_block by: its first group and the next
  // block's sort before reading, or the next one's is reading. *head is
  // data_block's when read; it becomes the next block's.
  bool PassesBy(std::uint16_t data_block, const ReadingCode& reading,
                std::optional<BlockHead>* head) const {
    // The head read ahead for the previous block is used again, so in a run of passed blocks each
    // head is read once.
    if (!*head || (*head)->block != data_block) *head = ReadHead(data_block);
    // If the first group is the reading itself or already past it, the answer lies in this block,
    // which must be read whole.
    if (!*head || CompareReadings((*head)->first, reading) >= 0) return false;
    const std::uint16_t link = (*head)->link;
    // The last block, or one whose link is out of range, is not passed by. Reading it whole lets
    // the walk end or report the link in the usual way.
    if (link == kNoLink || link >= shape_.DataBlockCount()) return false;
    *head = ReadHead(link);
    // Equality passes too, as the reading then opens the next block. With first groups sorting as
    // 10, 20 and 30, a search for 20 passes the first block and stops at the second, while a
    // search for 15 reads the first one whole.
    return *head && CompareReadings((*head)->first, reading) <= 0;
  }

  // The look-up's walk: found, absent, or damaged (noted in damage_).
  FindStatus Search(const ReadingCode& reading, bool by_first_groups) {
    // These checks run before any block is read, and the first that fails ends the look-up with
    // its damage noted.
    if (!shape_.signature) {
      Met(Damage{std::nullopt, kOffsetSignature, kNoSignatureText});
      return FindStatus::kDamaged;
    }
    if (Met(PartialBlock(shape_))) return FindStatus::kDamaged;
    if (!shape_.HasDataArea() && Met(NoDataArea())) {
      return FindStatus::kDamaged;
    }
    if (shape_.index_cut && Met(IndexCut())) return FindStatus::kDamaged;
    const std::uint16_t capacity = shape_.header.BlockCapacity();
    ChainWalker walk(shape_.DataBlockCount());
    BlockImage image{};
    // Lives across the passes of the loop, so that PassesBy can reuse the head it read ahead.
    std::optional<BlockHead> ahead;
    // Both ways through the body must set this before the loop follows it, including the one that
    // leaves by continue.
    std::uint16_t link = kNoLink;
    // Nothing else of the chain is read: the locator has the index alone.
    ChainMapLocator locator(shape_.index, capacity);
    for (walk.Start(locator.StartBlock(reading)); walk.Valid();
         walk.Follow(link)) {
      const std::uint16_t data_block = walk.block();
      if (by_first_groups && PassesBy(data_block, reading, &ahead)) {
        // After PassesBy returns true, ahead describes the next block, so its number is the link
        // out of the current one.
        link = ahead->block;
        ++blocks_passed_;
        continue;
      }
      if (Met(blocks_.Read(data_block, &image))) return FindStatus::kDamaged;
      // Taken before the groups are walked, ready for when the reading sorts after all of them.
      link = BlockLinkOf(image);
      BlockCursor groups = BlockCursor::OverBlock(image, capacity);
      for (; groups.Valid(); groups.Next()) {
        const int order = CompareReadings(groups.reading(), reading);
        if (order < 0) continue;
        // Groups stand in ascending order along the chain, so the first one past the reading
        // proves it absent and nothing further is read.
        if (order > 0) return FindStatus::kAbsent;
        out_->WriteLine("; " + BlockLine(data_block, image));
        out_->WriteLine("; group at offset " + OffsetText(groups.start()) +
                        ": " + std::string(ReadingToText(reading).view()) +
                        " (" + HexCodes(reading) + ")");
        // Damage among the items is written after the lines that came before it and is also kept,
        // which turns the kFound below into kDamaged in Find.
        if (MaybeDamage damage =
                lines_.Write(data_block, image, groups.first_record(),
                             groups.end(), groups.reading())) {
          out_->WriteLine("; " + damage->Line());
          // The line above must be written first, since this moves the damage away.
          Met(std::move(damage));
        }
        return FindStatus::kFound;
      }
      // The loop has ended without reaching the reading's place, so it must be settled whether the
      // block really ended or the cursor stopped on damage. Following the link after damage could
      // turn an unread group into a false "absent".
      if (groups.damage() == BlockDamage::kUsedLength) {
        Met(Damage{data_block, kOffsetUsedLength,
                   "used length " + DecimalText(BlockUsedOf(image)) +
                       " outside 4.." + DecimalText(capacity)});
        return FindStatus::kDamaged;
      }
      if (groups.damage() != BlockDamage::kNone) {
        Met(Damage{data_block, groups.damage_offset(), "group does not fit"});
        return FindStatus::kDamaged;
      }
    }
    // The chain ran out before the reading's place. If a bad link ended it, the damage noted here
    // makes Find report kDamaged instead of the kAbsent returned below.
    Met(ChainDamageOf(walk));
    return FindStatus::kAbsent;
  }

  const DictionaryShape shape_;
  const DataBlocks blocks_;
  OutputSink* out_;
  ItemLines lines_;
  std::uint64_t blocks_passed_ = 0;
  MaybeDamage damage_;  // the first damage met
};

}  // namespace

std::string CheckLine(const CheckReport& report) {
  return "; check: " + DescribeCheckReport(report);
}

CheckReport DumpDictionary(const platform::RandomAccessFile& file,
                           OutputSink* out, FormCodeNames form_names) {
  // A file whose size cannot be had gets no dump lines, but the check still runs and its verdict
  // line is still written.
  if (file.Size().ok()) Dumper(file, out, form_names).Run();
  // The verdict is the checker's on the same file.
  const CheckReport report = CheckDictionaryFile(file);
  out->WriteLine(CheckLine(report));
  return report;
}

FindReport FindReading(const platform::RandomAccessFile& file,
                       const ReadingCode& reading, OutputSink* out,
                       FormCodeNames form_names, FindWalk walk) {
  const platform::Result<std::uint64_t> size = file.Size();
  // Returns before a Finder is built, so the shape is not opened and nothing is written to out.
  if (!size.ok()) {
    return {FindStatus::kDamaged, "the file's size is unknown", 0};
  }
  return Finder(file, out, form_names).Find(reading, walk);
}

}  // namespace moriven
