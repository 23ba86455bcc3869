/*
 * Checks the structure of a dictionary file and reports the first fault met. Checker takes the
 * file's shape, follows the links from data block 0, and descends in each block through groups and
 * word records to the items. The last reading seen and the set of blocks reached carry over from
 * block to block and feed later tests, so the steps depend on their order. Damage is looked for
 * before space that is merely unused, which leaves the file sound. The two CheckDictionaryFile
 * functions differ only in whether the walked chain is handed back.
 */
#include "dictionary/checker.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

#include "dictionary/block_cursor.h"
#include "dictionary/block_source.h"
#include "dictionary/chain_walker.h"
#include "dictionary/checked_chain.h"
#include "dictionary/layout.h"
#include "dictionary/reading_order.h"
#include "dictionary/records.h"
#include "dictionary/report_text.h"
#include "platform/file.h"

namespace moriven {

namespace {

// Bytes beyond the image count as zero.
std::uint8_t At(const BlockImage& image, std::size_t pos) {
  // Lets a test or a message look at the byte after a tag even when the tag is the image's last
  // byte.
  return pos < image.size() ? image[pos] : 0;
}

// The first byte in [from, to) of image that is not zero, or to. Every
// block's unused tail is checked, so eight bytes are tested at a time.
std::size_t FirstNonZeroByte(const BlockImage& image, std::size_t from,
                             std::size_t to) {
  constexpr std::size_t kWord = sizeof(std::uint64_t);
  std::size_t pos = from;
  for (; pos + kWord <= to; pos += kWord) {
    std::uint64_t word;
    // Copied rather than read through a pointer, since pos need not be aligned for a 64-bit load.
    std::memcpy(&word, image.data() + pos, kWord);
    // The word only tells that one of its bytes is set; the byte loop below finds which. From 4
    // with the first nonzero byte at 14, the words at 4 and 12 are tested, and the loop then steps
    // from 12 to 14.
    if (word != 0) break;
  }
  while (pos < to && image[pos] == 0) ++pos;
  return pos;
}

// The offset counts from the start of the block when one is given, and from the start of the file
// otherwise.
CheckReport Fault(FaultKind kind, std::optional<std::uint16_t> block,
                  std::uint64_t offset, std::string text) {
  CheckReport report;
  report.kind = kind;
  report.block = block;
  report.offset = offset;
  report.text = std::move(text);
  return report;
}

using MaybeFault = std::optional<CheckReport>;

CheckReport Unreadable(std::uint64_t offset) {
  return Fault(FaultKind::kUnreadable, std::nullopt, offset,
               "the file cannot be read");
}

// Walks the chain from data block 0 reading one block at a time, so that
// only the header-and-index area and one block are held, whatever the
// file's size.
class Checker {
 public:
  // Members are initialised in the order of their declaration, so shape_ must stay declared before
  // source_, which takes its block size and base from it. source_ keeps a pointer to file, so file
  // must outlive the Checker.
  Checker(const platform::RandomAccessFile& file, ChainLayout* layout)
      : shape_(OpenShape(file)),
        source_(file, shape_.BlockSize(), shape_.DataBlockBase()),
        layout_(layout) {}

  // CheckShape comes first because it sets the counts and sizes that the others use. The last two
  // steps ask the walker which blocks it reached, an answer that is complete only after CheckChain
  // has run to the chain's end.
  CheckReport Run() {
    if (MaybeFault f = CheckShape()) return *f;
    if (MaybeFault f = CheckChain()) return *f;
    if (MaybeFault f = CheckIndexedBlocksReached()) return *f;
    if (MaybeFault f = CheckUnused()) return *f;
    return CheckReport{};
  }

 private:
  // The header and the index, as opening finds them.
  MaybeFault CheckShape() {
    const ShapeCheck check = ShapeFaultOf(shape_);
    const std::uint64_t file_size = shape_.file_size;
    const std::size_t block_size = shape_.BlockSize();
    const HeaderFields& header = shape_.header;
    // These fields are set before the fault is judged, since some of the messages below use them.
    base_ = shape_.DataBlockBase();
    count_ = shape_.DataBlockCount();
    capacity_ = header.BlockCapacity();
    block_size_ = block_size;
    const std::vector<IndexNode>& nodes = shape_.index;
    switch (check.fault) {
      case ShapeFault::kNone:
        return std::nullopt;
      case ShapeFault::kUnreadable:
        return Unreadable(check.at);
      case ShapeFault::kNoSignature:
        return Fault(FaultKind::kHeader, std::nullopt, kOffsetSignature,
                     kNoSignatureText);
      case ShapeFault::kPartialBlock:
        return Fault(FaultKind::kFileSize, std::nullopt, file_size,
                     "file size " + DecimalText(file_size) +
                         " is not a whole number of " +
                         DecimalText(block_size) + "-byte blocks");
      case ShapeFault::kNoIndexArea:
        return Fault(FaultKind::kHeader, std::nullopt, kOffsetIndexAreaSize,
                     "index area size " + DecimalText(header.index_area_size) +
                         " is smaller than a block");
      case ShapeFault::kNoDataBlock:
        return Fault(FaultKind::kHeader, std::nullopt, kOffsetDataBlockCount,
                     "the header counts no data block");
      case ShapeFault::kShort:
        return Fault(FaultKind::kFileSize, std::nullopt, file_size,
                     "file holds " + DecimalText(shape_.Blocks()) +
                         " blocks, the header needs " +
                         DecimalText(std::size_t{base_} + count_));
      case ShapeFault::kIndexCut:
        return Fault(FaultKind::kIndex, std::nullopt, kIndexOffset,
                     "index entry " + DecimalText(nodes.size()) +
                         " runs past the header-and-index area");
      case ShapeFault::kIndexTooLong:
        return Fault(FaultKind::kIndex, std::nullopt, kIndexOffset,
                     DecimalText(nodes.size()) + " index entries for " +
                         DecimalText(count_) + " data blocks");
      // The order test starts at entry 1, so check.at - 1 cannot wrap.
      case ShapeFault::kIndexOutOfOrder:
        return Fault(FaultKind::kIndex, std::nullopt, kIndexOffset,
                     "index entry " + DecimalText(check.at) +
                         " does not sort after entry " +
                         DecimalText(check.at - 1));
    }
    return std::nullopt;
  }

  MaybeFault CheckChain() {
    // walk_ was built with a count of 0, under which even block 0 would be uncounted; the header's
    // count is passed in here.
    walk_.Start(0, count_);
    BlockImage image{};
    for (; walk_.Valid(); walk_.Follow(BlockLinkOf(image))) {
      const std::uint16_t data_block = walk_.block();
      // This has to run before CheckBlock, while chain_last_ is still the last reading of the
      // blocks already passed. Afterwards it would belong to this block.
      if (MaybeFault f = CheckIndexedStart(data_block)) return f;
      // A short read is unreadable as well: the shape has already shown that the file's size
      // covers every counted block.
      if (!source_.ReadDataBlock(data_block, &image).ok()) {
        return Unreadable((std::uint64_t{base_} + data_block) * block_size_);
      }
      if (MaybeFault f = CheckBlock(data_block, image)) return f;
      if (layout_ != nullptr) {
        // An empty block's last reading is the empty one.
        const bool empty = BlockUsedOf(image) == kBlockHeaderSize;
        // A block is added only after it has passed its checks, so on damage the layout ends
        // before the faulty block.
        layout_->chain.push_back(
            {data_block, empty ? ReadingCode() : chain_last_});
        // Links need not ascend, so the maximum is kept: the chain 0, 2, 1 gives 1, then 3, and
        // stays at 3. The sum fits 16 bits because data_block is below count_.
        layout_->used_block_count =
            std::max<std::uint16_t>(layout_->used_block_count,
                                    static_cast<std::uint16_t>(data_block + 1));
      }
    }
    // The start cannot be what failed, as the shape guarantees at least one data block. Damage
    // here therefore came from a link, and from() names the block that holds it.
    switch (walk_.damage()) {
      case ChainDamage::kNone:
        return std::nullopt;
      case ChainDamage::kRevisited:
        return Fault(FaultKind::kBlockRevisited, walk_.from(), kOffsetBlockLink,
                     "link to block " + DecimalText(walk_.link()) +
                         ", which the chain has passed");
      case ChainDamage::kUncountedBlock:
        break;
    }
    return Fault(FaultKind::kLink, walk_.from(), kOffsetBlockLink,
                 "link " + DecimalText(walk_.link()) +
                     " names no counted data block (" + DecimalText(count_) +
                     " counted)");
  }

  // A search that the index starts at data block data_block (data_block >= 1)
  // must not pass a reading stored before data_block in the chain: it would be
  // registered twice. The index sends there only readings after entry
  // data_block - 1's, so every reading before data_block must sort at or before
  // that one.
  MaybeFault CheckIndexedStart(std::uint16_t data_block) {
    // Data block 0 has no entry before it, and blocks from index.size() on are not named by the
    // index. Without a reading so far there is nothing that a search could pass.
    if (data_block == 0 || data_block >= shape_.index.size() || !have_last_)
      return std::nullopt;
    // Comparing the last reading is enough, since CheckGroup has shown that readings ascend along
    // the chain. Equality passes: if entry 0 equals the last reading before data block 1, a search
    // for that reading is not sent to block 1.
    if (CompareReadings(chain_last_, shape_.index[data_block - 1].reading) <=
        0) {
      return std::nullopt;
    }
    return Fault(FaultKind::kIndex, std::nullopt, kIndexOffset,
                 "a reading before data block " + DecimalText(data_block) +
                     " in the chain sorts after index entry " +
                     DecimalText(data_block - 1));
  }

  // Every block the index names must lie on the chain, or a search would
  // start where no link leads.
  MaybeFault CheckIndexedBlocksReached() {
    // Block 0 is skipped because the walk started there. The shape limits the index to the counted
    // blocks, so the cast loses nothing.
    for (std::size_t i = 1; i < shape_.index.size(); ++i) {
      if (!walk_.Reached(static_cast<std::uint16_t>(i))) {
        return Fault(FaultKind::kIndex, std::nullopt, kIndexOffset,
                     "index entry " + DecimalText(i) + " names data block " +
                         DecimalText(i) + ", which the chain does not reach");
      }
    }
    return std::nullopt;
  }

  MaybeFault CheckUnused() {
    // Only the lowest unreached block is reported. count_ is at most 65535, so the 16-bit counter
    // reaches it and the loop ends.
    for (std::uint16_t data_block = 0; data_block < count_; ++data_block) {
      if (!walk_.Reached(data_block)) {
        return Fault(FaultKind::kUnreachedBlock, data_block, 0,
                     "no link reaches this counted block");
      }
    }
    const std::uint64_t blocks = shape_.Blocks();
    const std::uint64_t counted = std::uint64_t{base_} + count_;
    // With base 1, three counted blocks and six in the file, counted is 4, two blocks are surplus,
    // and the first of them lies at 4 * block_size_.
    if (blocks > counted) {
      return Fault(FaultKind::kBlockBeyondCount, std::nullopt,
                   counted * block_size_,
                   DecimalText(blocks - counted) +
                       " blocks beyond the counted " + DecimalText(count_));
    }
    return std::nullopt;
  }

  MaybeFault CheckBlock(std::uint16_t data_block, const BlockImage& image) {
    BlockCursor groups = BlockCursor::OverBlock(image, capacity_);
    const std::uint16_t used = BlockUsedOf(image);
    // This test comes first because the scan of the tail and the walk over the groups both rely on
    // a used length within the block.
    if (groups.damage() == BlockDamage::kUsedLength) {
      return Fault(FaultKind::kUsedLength, data_block, kOffsetUsedLength,
                   "used length " + DecimalText(used) + " outside 4.." +
                       DecimalText(capacity_));
    }
    // The scan runs to the block size, not to the capacity, so the block's last byte must be zero
    // as well.
    const std::size_t nonzero = FirstNonZeroByte(image, used, block_size_);
    if (nonzero < block_size_) {
      return Fault(FaultKind::kBytesAfterUsed, data_block, nonzero,
                   "byte " + OffsetText(image[nonzero]) +
                       " after the used length " + DecimalText(used));
    }
    // A search puts a form into the first empty block it meets, whatever
    // the blocks after it hold: only a dictionary's one block may be empty.
    if (used == kBlockHeaderSize &&
        (data_block != 0 || BlockLinkOf(image) != kNoLink)) {
      return Fault(FaultKind::kEmptyBlock, data_block, kOffsetUsedLength,
                   "an empty data block in a chain of more than one");
    }
    // The end is tested after CheckGroup, not in the loop's condition. A cursor stopped by damage
    // is no longer valid either, and CheckGroup must see it once in that state to name the damage.
    for (;; groups.Next()) {
      if (MaybeFault f = CheckGroup(data_block, image, groups)) return f;
      if (!groups.Valid()) return std::nullopt;
    }
  }

  // Checks the group the walk stands at (or stopped at).
  MaybeFault CheckGroup(std::uint16_t data_block, const BlockImage& image,
                        const BlockCursor& groups) {
    if (!groups.Valid() && groups.damage() == BlockDamage::kNone) {
      return std::nullopt;  // past the last group
    }
    const std::uint16_t start = groups.start();
    const std::uint16_t used = groups.limit();
    const GroupHeaderFields& head = groups.header();
    // Tested before the lengths in head are used, because a header that is cut off does not supply
    // them all.
    if (groups.damage() == BlockDamage::kGroupHeaderPastEnd) {
      return Fault(
          FaultKind::kGroupBounds, data_block, start,
          "group header runs past the used length " + DecimalText(used));
    }
    const ReadingCode& previous = groups.previous_reading();
    // A search may start at this block from the index, with no earlier block read, so its first
    // group cannot borrow codes from a reading before it.
    if (start == kBlockHeaderSize && head.prefix_length != 0) {
      return Fault(FaultKind::kGroupHeader, data_block, start,
                   "first group of the block has prefix length " +
                       DecimalText(head.prefix_length));
    }
    // A prefix of 3 after a reading of 2 codes would have no third code to copy.
    if (head.prefix_length > previous.size()) {
      return Fault(FaultKind::kGroupHeader, data_block, start,
                   "prefix length " + DecimalText(head.prefix_length) +
                       " exceeds the previous reading's " +
                       DecimalText(previous.size()) + " codes");
    }
    if (std::size_t{head.prefix_length} + head.tail_length > kMaxReadingCodes) {
      return Fault(FaultKind::kGroupHeader, data_block, start,
                   "reading of " +
                       DecimalText(head.prefix_length + head.tail_length) +
                       " codes exceeds " + DecimalText(kMaxReadingCodes));
    }
    // Equality fails too: a header of 2 bytes and a tail of 3 in a group of 5 leave nothing for a
    // record.
    if (head.length <= head.header_size + head.tail_length) {
      return Fault(FaultKind::kGroupBounds, data_block, start,
                   "group length " + DecimalText(head.length) +
                       " leaves no room for a word record");
    }
    // Tested after the header's own contradictions, so that these are named ahead of a length that
    // only runs too far.
    if (groups.damage() == BlockDamage::kGroupPastEnd) {
      return Fault(FaultKind::kGroupBounds, data_block, start,
                   "group of " + DecimalText(head.length) +
                       " bytes runs past the used length " + DecimalText(used));
    }
    // The reading is used only now that its prefix and tail lengths have been found consistent.
    const GroupDescription group = groups.group();
    // chain_last_ is not reset between blocks, so the first group of a block is compared with the
    // last one of the block before. Equal readings are a fault.
    if (have_last_ && CompareReadings(chain_last_, group.reading) >= 0) {
      return Fault(FaultKind::kReadingOrder, data_block, start,
                   "reading does not sort after the one before it");
    }
    have_last_ = true;
    chain_last_ = group.reading;
    // A group that starts a block has to carry its whole reading: prefix 3 and tail 2 become a
    // stored tail of 5. A group that fits where it stands can therefore still be too large to be
    // moved to the front.
    if (!CanStartBlock(group, capacity_)) {
      // There are two ways to fail: a reading too long for a stored tail, or a group that is too
      // many bytes once written out.
      if (group.reading.size() > kMaxStoredTail) {
        return Fault(FaultKind::kGroupTooLarge, data_block, start,
                     "reading of " + DecimalText(group.reading.size()) +
                         " codes cannot be stored whole");
      }
      return Fault(FaultKind::kGroupTooLarge, data_block, start,
                   "group would need " + DecimalText(SizeAsFirstGroup(group)) +
                       " bytes to start a block");
    }
    return CheckRecords(data_block, image, groups.first_record(), groups.end());
  }

  MaybeFault CheckRecords(std::uint16_t data_block, const BlockImage& image,
                          std::uint16_t first_record, std::uint16_t end) {
    RecordCursor records(image, first_record, end, ItemRule::kStrict);
    for (;; records.Next()) {
      // As with the groups, a walk stopped by damage is passed to CheckRecord once more before the
      // loop ends.
      if (!records.Valid() && records.damage() == BlockDamage::kNone) {
        return std::nullopt;
      }
      if (MaybeFault f = CheckRecord(data_block, image, records)) return f;
      if (!records.Valid()) return std::nullopt;
    }
  }

  // Checks the record the walk stands at (or stopped at).
  MaybeFault CheckRecord(std::uint16_t data_block, const BlockImage& image,
                         const RecordCursor& records) {
    const std::string_view text = records.text();
    const std::size_t text_start = records.start();
    // Stepping by whole units keeps a later byte of a unit that happens to equal kMarkerLead from
    // being taken for a marker.
    for (WordTextUnits units(text); units.Valid(); units.Next()) {
      if (units.offset() > 0 && units.first() == kMarkerLead) {
        return Fault(FaultKind::kWordText, data_block,
                     text_start + units.offset(),
                     "marker unit after the first unit");
      }
    }
    // Missing or cut text is settled here, before the bytes of text are indexed below. Damage to
    // items waits until the text has been judged.
    switch (records.damage()) {
      case BlockDamage::kTextCut:
        return Fault(FaultKind::kWordText, data_block, records.damage_offset(),
                     "word text unit cut by the group's end");
      case BlockDamage::kNoText:
        return Fault(FaultKind::kWordText, data_block, records.damage_offset(),
                     "word record without a word text");
      default:
        break;
    }
    if (text.size() > kMaxWordTextBytes) {
      return Fault(FaultKind::kWordText, data_block, text_start,
                   "word text of " + DecimalText(text.size()) + " bytes");
    }
    if (static_cast<std::uint8_t>(text[0]) == kMarkerLead) {
      const std::uint8_t kind = static_cast<std::uint8_t>(text[1]);
      // A marker must be the entire text. The lead byte with a valid kind but further text after
      // it is refused by the size.
      if (text.size() != 2 ||
          (kind != kHiraganaMarker && kind != kKatakanaMarker)) {
        return Fault(FaultKind::kWordText, data_block, text_start,
                     "malformed marker word text");
      }
    }
    // The items are walked again on their own to look inside split items. A malformed one is thus
    // reported ahead of damage at a later item in the same record.
    ItemCursor items(image, records.items_start(), records.end(),
                     ItemRule::kStrict);
    for (; items.Valid(); items.Next()) {
      if (MaybeFault f =
              CheckSplitItem(data_block, image, items, records.end())) {
        return f;
      }
    }
    // The record walk stopped at the same item when it did.
    const std::size_t at = records.damage_offset();
    const std::uint8_t tag = At(image, at);
    switch (records.damage()) {
      case BlockDamage::kNoItem:
        return Fault(FaultKind::kItem, data_block, at,
                     "word text without an item");
      case BlockDamage::kUnknownTag:
        return Fault(FaultKind::kItem, data_block, at,
                     "tag " + OffsetText(tag) + " of no known length");
      case BlockDamage::kCountBelowTwo:
        return Fault(
            FaultKind::kItem, data_block, at,
            "item count byte " + DecimalText(At(image, at + 1)) + " below 2");
      // The item is measured again only to give its length in the message.
      case BlockDamage::kItemPastEnd:
        return Fault(
            FaultKind::kItem, data_block, at,
            "item of " +
                DecimalText(
                    MeasureItem(image, static_cast<std::uint16_t>(at)).length) +
                " bytes runs past the group's end");
      // An undamaged record ends here too; the damages of its text have already returned above.
      default:
        return std::nullopt;
    }
  }

  // A 'Z' item, alone or after a 'Q', must hold whole units.
  MaybeFault CheckSplitItem(std::uint16_t data_block, const BlockImage& image,
                            const ItemCursor& item, std::size_t end) {
    // 0 can stand for no split item, because offset 0 lies in the block's header, where no item
    // starts.
    std::size_t split_at = 0;
    if (item.tag_byte() == kItemZ) split_at = item.start();
    // For a 'Q' at 40 followed by a 'Z' at 41, the split item to decode starts at 41.
    if (item.tag_byte() == kItemQ && At(image, item.start() + 1) == kItemZ) {
      split_at = item.start() + 1;
    }
    if (split_at == 0) return std::nullopt;
    // A 'Q' in the record's last byte puts split_at at end, and the byte seen there belongs to
    // what follows. The span is then empty, and the test also keeps end - split_at from wrapping.
    const std::span<const std::uint8_t> bytes =
        split_at < end ? std::span(image).subspan(split_at, end - split_at)
                       : std::span<const std::uint8_t>();
    if (!DecodeSplitItem(bytes)) {
      return Fault(FaultKind::kItem, data_block, split_at,
                   "split item of malformed length " +
                       DecimalText(At(image, split_at + 1)));
    }
    return std::nullopt;
  }

  const DictionaryShape shape_;
  const BlockSource source_;
  ChainLayout* layout_;  // filled along the chain when not null
  std::size_t block_size_ = kLargeBlockSize;
  std::uint16_t capacity_ = 0;
  std::uint16_t base_ = 0;
  std::uint16_t count_ = 0;
  // Kept as a member because the steps after CheckChain still ask it which blocks were reached.
  ChainWalker walk_;
  // Tells the state before the first group apart from a stored reading, as chain_last_ starts out
  // as an ordinary empty ReadingCode.
  bool have_last_ = false;
  ReadingCode chain_last_;
};

}  // namespace

// Only the two kinds listed as unused space are spared. Everything else counts as damage, an
// unreadable file included, and so would a new kind until it is listed here.
CheckStatus CheckReport::status() const {
  switch (kind) {
    case FaultKind::kNone:
      return CheckStatus::kSound;
    case FaultKind::kUnreachedBlock:
    case FaultKind::kBlockBeyondCount:
      return CheckStatus::kUnusedSpace;
    default:
      return CheckStatus::kDamaged;
  }
}

std::optional<bool> HasDictionarySignature(
    const platform::RandomAccessFile& file) {
  const DictionaryShape shape = OpenShape(file);
  // Only a failed read leaves the question open. A file shorter than the header read is still
  // answered, and an empty one gives false.
  if (shape.header_read.status == ReadStatus::kFailed) return std::nullopt;
  return shape.signature;
}

const char* FaultKindName(FaultKind kind) {
  switch (kind) {
    case FaultKind::kNone:
      return "sound";
    case FaultKind::kUnreadable:
      return "unreadable";
    case FaultKind::kFileSize:
      return "file size";
    case FaultKind::kHeader:
      return "header";
    case FaultKind::kIndex:
      return "index";
    case FaultKind::kLink:
      return "link";
    case FaultKind::kBlockRevisited:
      return "block revisited";
    case FaultKind::kUsedLength:
      return "used length";
    case FaultKind::kEmptyBlock:
      return "empty block";
    case FaultKind::kBytesAfterUsed:
      return "bytes after used length";
    case FaultKind::kGroupHeader:
      return "group header";
    case FaultKind::kGroupBounds:
      return "group bounds";
    case FaultKind::kGroupTooLarge:
      return "group too large";
    case FaultKind::kReadingOrder:
      return "reading order";
    case FaultKind::kWordText:
      return "word text";
    case FaultKind::kItem:
      return "item";
    case FaultKind::kUnreachedBlock:
      return "unreached block";
    case FaultKind::kBlockBeyondCount:
      return "block beyond count";
  }
  return "?";
}

std::string DescribeCheckReport(const CheckReport& report) {
  if (report.sound()) return "sound";
  // Space nothing reaches is no damage: the file is sound.
  std::string text = report.status() == CheckStatus::kUnusedSpace
                         ? std::string("sound, with unused space")
                         : std::string(FaultKindName(report.kind));
  text += " at ";
  // Faults of the header, the index or the file's size carry no block, so their text goes straight
  // on to the offset. A link fault in block 3 begins with "link at block 3 offset".
  if (report.block) text += "block " + DecimalText(*report.block) + " ";
  text += "offset " + OffsetText(report.offset) + ": " + report.text;
  return text;
}

CheckReport CheckDictionaryFile(const platform::RandomAccessFile& file) {
  return Checker(file, nullptr).Run();
}

CheckReport CheckDictionaryFile(const platform::RandomAccessFile& file,
                                ChainLayout* layout) {
  *layout = ChainLayout();
  // If the shape already fails, *layout stays empty; if the chain fails later, it keeps the blocks
  // passed until then. Only a report without damage makes it a complete chain.
  return Checker(file, layout).Run();
}

}  // namespace moriven
