#include "dictionary/checker.h"

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <utility>
#include <vector>

#include "dictionary/block_file.h"
#include "dictionary/layout.h"
#include "dictionary/records.h"
#include "platform/file.h"

namespace moriven {

namespace {

constexpr std::size_t kReadChunk = 64 * 1024;
// The longest reading a group can store whole behind a 5-bit tail length.
constexpr std::size_t kMaxStoredTail = 31;

std::string Hex(unsigned value) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%X", value);
  return buf;
}

std::string Num(std::size_t value) { return std::to_string(value); }

// Bytes beyond the image count as zero.
std::uint8_t At(const BlockImage& image, std::size_t pos) {
  return pos < image.size() ? image[pos] : 0;
}

CheckReport Fault(FaultKind kind, std::optional<std::uint16_t> block,
                  std::uint32_t offset, std::string text) {
  CheckReport report;
  report.kind = kind;
  report.block = block;
  report.offset = offset;
  report.text = std::move(text);
  return report;
}

using MaybeFault = std::optional<CheckReport>;

class Checker {
 public:
  explicit Checker(std::span<const std::uint8_t> file) : file_(file) {}

  CheckReport Run() {
    if (MaybeFault f = CheckHeader()) return *f;
    if (MaybeFault f = CheckIndex()) return *f;
    if (MaybeFault f = CheckChain()) return *f;
    if (MaybeFault f = CheckUnused()) return *f;
    return CheckReport{};
  }

 private:
  MaybeFault CheckHeader() {
    header_ = DecodeHeaderFields(
        file_.first(std::min(file_.size(), kHeaderReadSize)));
    block_size_ = header_.BlockSize();
    capacity_ = header_.BlockCapacity();
    if (file_.size() < block_size_ || file_.size() % block_size_ != 0) {
      return Fault(FaultKind::kFileSize, std::nullopt,
                   static_cast<std::uint32_t>(file_.size()),
                   "file size " + Num(file_.size()) +
                       " is not a whole number of " + Num(block_size_) +
                       "-byte blocks");
    }
    base_ = header_.DataBlockBase();
    if (base_ == 0) {
      return Fault(FaultKind::kHeader, std::nullopt, kOffsetIndexAreaSize,
                   "index area size " + Num(header_.IndexAreaSize) +
                       " is smaller than a block");
    }
    count_ = header_.DataBlockCount;
    if (count_ == 0) {
      return Fault(FaultKind::kHeader, std::nullopt, kOffsetDataBlockCount,
                   "the header counts no data block");
    }
    const std::size_t blocks = file_.size() / block_size_;
    if (blocks < std::size_t{base_} + count_) {
      return Fault(FaultKind::kFileSize, std::nullopt,
                   static_cast<std::uint32_t>(file_.size()),
                   "file holds " + Num(blocks) + " blocks, the header needs " +
                       Num(std::size_t{base_} + count_));
    }
    return std::nullopt;
  }

  MaybeFault CheckIndex() {
    bool cut = false;
    const std::vector<IndexNode> nodes = ParseIndex(
        file_.first(std::size_t{base_} * block_size_), header_.IndexEntryCount,
        &cut);
    if (cut) {
      return Fault(FaultKind::kIndex, std::nullopt, kIndexOffset,
                   "index entry " + Num(nodes.size()) +
                       " runs past the header-and-index area");
    }
    if (nodes.size() > count_) {
      return Fault(FaultKind::kIndex, std::nullopt, kIndexOffset,
                   Num(nodes.size()) + " index entries for " + Num(count_) +
                       " data blocks");
    }
    for (std::size_t i = 1; i < nodes.size(); ++i) {
      if (CompareReadings(nodes[i - 1].Reading, nodes[i].Reading) >= 0) {
        return Fault(FaultKind::kIndex, std::nullopt, kIndexOffset,
                     "index entry " + Num(i) + " does not sort after entry " +
                         Num(i - 1));
      }
    }
    return std::nullopt;
  }

  MaybeFault CheckChain() {
    visited_.assign(count_, false);
    std::uint16_t r = 0;
    std::optional<std::uint16_t> from;
    while (true) {
      if (visited_[r]) {
        return Fault(FaultKind::kBlockRevisited, from, kOffsetBlockLink,
                     "link to block " + Num(r) + ", which the chain has passed");
      }
      visited_[r] = true;
      BlockImage image{};
      const std::size_t at = (std::size_t{base_} + r) * block_size_;
      std::copy_n(file_.begin() + static_cast<std::ptrdiff_t>(at), block_size_,
                  image.begin());
      if (MaybeFault f = CheckBlock(r, image)) return f;
      const std::uint16_t link = BlockLinkOf(image);
      if (link == kNoLink) return std::nullopt;
      if (link >= count_) {
        return Fault(FaultKind::kLink, r, kOffsetBlockLink,
                     "link " + Num(link) + " names no counted data block (" +
                         Num(count_) + " counted)");
      }
      from = r;
      r = link;
    }
  }

  MaybeFault CheckUnused() {
    for (std::uint16_t r = 0; r < count_; ++r) {
      if (!visited_[r]) {
        return Fault(FaultKind::kUnreachedBlock, r, 0,
                     "no link reaches this counted block");
      }
    }
    const std::size_t blocks = file_.size() / block_size_;
    const std::size_t counted = std::size_t{base_} + count_;
    if (blocks > counted) {
      return Fault(FaultKind::kBlockBeyondCount, std::nullopt,
                   static_cast<std::uint32_t>(counted * block_size_),
                   Num(blocks - counted) + " blocks beyond the counted " +
                       Num(count_));
    }
    return std::nullopt;
  }

  MaybeFault CheckBlock(std::uint16_t r, const BlockImage& image) {
    const std::uint16_t used = BlockUsedOf(image);
    if (used < kBlockHeaderSize || used > capacity_) {
      return Fault(FaultKind::kUsedLength, r, kOffsetUsedLength,
                   "used length " + Num(used) + " outside 4.." +
                       Num(capacity_));
    }
    for (std::size_t i = used; i < block_size_; ++i) {
      if (image[i] != 0) {
        return Fault(FaultKind::kBytesAfterUsed, r, static_cast<std::uint32_t>(i),
                     "byte " + Hex(image[i]) + " after the used length " +
                         Num(used));
      }
    }
    ReadingCode last_in_block;
    std::uint16_t pos = kBlockHeaderSize;
    while (pos < used) {
      if (MaybeFault f = CheckGroup(r, image, used, &pos, &last_in_block)) {
        return f;
      }
    }
    return std::nullopt;
  }

  // Checks the group at *pos and moves *pos to its end.
  MaybeFault CheckGroup(std::uint16_t r, const BlockImage& image,
                        std::uint16_t used, std::uint16_t* pos,
                        ReadingCode* last_in_block) {
    const std::uint16_t start = *pos;
    const bool first = start == kBlockHeaderSize;
    const bool long_header = (At(image, start + 1) & 0x80) == 0;
    const unsigned header_size =
        long_header ? kLongGroupHeaderSize : kShortGroupHeaderSize;
    if (start + header_size > used) {
      return Fault(FaultKind::kGroupBounds, r, start,
                   "group header runs past the used length " + Num(used));
    }
    const ReadingCode previous = *last_in_block;
    GroupCursor g;
    std::uint16_t records = start;
    DecodeGroupHeader(image, &records, &g, last_in_block);
    if (first && g.PrefixLength != 0) {
      return Fault(FaultKind::kGroupHeader, r, start,
                   "first group of the block has prefix length " +
                       Num(g.PrefixLength));
    }
    if (g.PrefixLength > previous.size()) {
      return Fault(FaultKind::kGroupHeader, r, start,
                   "prefix length " + Num(g.PrefixLength) +
                       " exceeds the previous reading's " +
                       Num(previous.size()) + " codes");
    }
    if (std::size_t{g.PrefixLength} + g.TailLength > kMaxReadingCodes) {
      return Fault(FaultKind::kGroupHeader, r, start,
                   "reading of " + Num(g.PrefixLength + g.TailLength) +
                       " codes exceeds " + Num(kMaxReadingCodes));
    }
    if (g.GroupLength <= header_size + g.TailLength) {
      return Fault(FaultKind::kGroupBounds, r, start,
                   "group length " + Num(g.GroupLength) +
                       " leaves no room for a word record");
    }
    if (g.GroupEnd > used) {
      return Fault(FaultKind::kGroupBounds, r, start,
                   "group of " + Num(g.GroupLength) +
                       " bytes runs past the used length " + Num(used));
    }
    if (have_last_ && CompareReadings(chain_last_, g.GroupReading) >= 0) {
      return Fault(FaultKind::kReadingOrder, r, start,
                   "reading does not sort after the one before it");
    }
    have_last_ = true;
    chain_last_ = g.GroupReading;
    if (MaybeFault f = CheckCanStartBlock(r, g, header_size)) return f;
    if (MaybeFault f = CheckRecords(r, image, records, g.GroupEnd)) return f;
    *pos = g.GroupEnd;
    return std::nullopt;
  }

  // The group stored first in a block: its whole reading behind a header.
  MaybeFault CheckCanStartBlock(std::uint16_t r, const GroupCursor& g,
                                unsigned header_size) {
    const std::size_t codes = g.GroupReading.size();
    if (codes > kMaxStoredTail) {
      return Fault(FaultKind::kGroupTooLarge, r, g.GroupStart,
                   "reading of " + Num(codes) +
                       " codes cannot be stored whole");
    }
    const std::size_t body = g.GroupLength - header_size - g.TailLength;
    std::size_t full = kShortGroupHeaderSize + codes + body;
    if (g.LongHeader || full > kMaxShortGroupLength) ++full;
    if (full + kBlockHeaderSize > capacity_) {
      return Fault(FaultKind::kGroupTooLarge, r, g.GroupStart,
                   "group would need " + Num(full) +
                       " bytes to start a block");
    }
    return std::nullopt;
  }

  MaybeFault CheckRecords(std::uint16_t r, const BlockImage& image,
                          std::size_t pos, std::size_t end) {
    while (pos < end) {
      const std::size_t text_start = pos;
      while (pos < end && IsWordTextUnitStart(At(image, pos))) {
        if (pos + 2 > end) {
          return Fault(FaultKind::kWordText, r, Off(pos),
                       "word text unit cut by the group's end");
        }
        if (pos > text_start && At(image, pos) == kMarkerLead) {
          return Fault(FaultKind::kWordText, r, Off(pos),
                       "marker unit after the first unit");
        }
        pos += 2;
      }
      const std::size_t bytes = pos - text_start;
      if (bytes == 0) {
        return Fault(FaultKind::kWordText, r, Off(pos),
                     "word record without a word text");
      }
      if (bytes > kMaxWordTextBytes) {
        return Fault(FaultKind::kWordText, r, Off(text_start),
                     "word text of " + Num(bytes) + " bytes");
      }
      if (At(image, text_start) == kMarkerLead) {
        const std::uint8_t kind = At(image, text_start + 1);
        if (bytes != 2 || (kind != kHiraganaMarker && kind != kKatakanaMarker)) {
          return Fault(FaultKind::kWordText, r, Off(text_start),
                       "malformed marker word text");
        }
      }
      const std::size_t items_start = pos;
      while (pos < end && !IsWordTextUnitStart(At(image, pos))) {
        if (MaybeFault f = CheckItem(r, image, &pos, end)) return f;
      }
      if (pos == items_start) {
        return Fault(FaultKind::kItem, r, Off(pos),
                     "word text without an item");
      }
    }
    return std::nullopt;
  }

  MaybeFault CheckItem(std::uint16_t r, const BlockImage& image,
                       std::size_t* pos, std::size_t end) {
    const std::size_t at = *pos;
    const std::uint8_t tag = At(image, at);
    const std::optional<std::uint16_t> length =
        ItemLength(image, static_cast<std::uint16_t>(at));
    if (!length) {
      return Fault(FaultKind::kItem, r, Off(at),
                   "tag " + Hex(tag) + " of no known length");
    }
    std::size_t split_at = 0;  // where a 'Z' item starts, if any
    if (tag == kItemZ) split_at = at;
    if (tag == kItemQ && At(image, at + 1) == kItemZ) split_at = at + 1;
    if ((tag == kItemZ || tag == kItemBracket) && *length < 2) {
      return Fault(FaultKind::kItem, r, Off(at),
                   "item count byte " + Num(*length) + " below 2");
    }
    if (at + *length > end) {
      return Fault(FaultKind::kItem, r, Off(at),
                   "item of " + Num(*length) + " bytes runs past the group's end");
    }
    if (split_at != 0) {
      const std::size_t split_length = At(image, split_at + 1);
      if (split_length < kItemZFixedSize ||
          (split_length - kItemZFixedSize) % 2 != 0 ||
          split_at + split_length > end) {
        return Fault(FaultKind::kItem, r, Off(split_at),
                     "split item of malformed length " + Num(split_length));
      }
    }
    *pos = at + *length;
    return std::nullopt;
  }

  static std::uint32_t Off(std::size_t pos) {
    return static_cast<std::uint32_t>(pos);
  }

  std::span<const std::uint8_t> file_;
  HeaderFields header_;
  std::size_t block_size_ = kLargeBlockSize;
  std::uint16_t capacity_ = 0;
  std::uint16_t base_ = 0;
  std::uint16_t count_ = 0;
  std::vector<bool> visited_;
  bool have_last_ = false;
  ReadingCode chain_last_;
};

}  // namespace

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

const char* FaultKindName(FaultKind kind) {
  switch (kind) {
    case FaultKind::kNone: return "sound";
    case FaultKind::kUnreadable: return "unreadable";
    case FaultKind::kFileSize: return "file size";
    case FaultKind::kHeader: return "header";
    case FaultKind::kIndex: return "index";
    case FaultKind::kLink: return "link";
    case FaultKind::kBlockRevisited: return "block revisited";
    case FaultKind::kUsedLength: return "used length";
    case FaultKind::kBytesAfterUsed: return "bytes after used length";
    case FaultKind::kGroupHeader: return "group header";
    case FaultKind::kGroupBounds: return "group bounds";
    case FaultKind::kGroupTooLarge: return "group too large";
    case FaultKind::kReadingOrder: return "reading order";
    case FaultKind::kWordText: return "word text";
    case FaultKind::kItem: return "item";
    case FaultKind::kUnreachedBlock: return "unreached block";
    case FaultKind::kBlockBeyondCount: return "block beyond count";
  }
  return "?";
}

std::string DescribeCheckReport(const CheckReport& report) {
  if (report.sound()) return "sound";
  std::string text = FaultKindName(report.kind);
  text += " at ";
  if (report.block) text += "block " + Num(*report.block) + " ";
  text += "offset " + Hex(report.offset) + ": " + report.text;
  return text;
}

std::ostream& operator<<(std::ostream& os, const CheckReport& report) {
  return os << DescribeCheckReport(report);
}

CheckReport CheckDictionaryBytes(std::span<const std::uint8_t> file) {
  return Checker(file).Run();
}

CheckReport CheckDictionary(const std::string& path) {
  const platform::File file = platform::File::OpenForReading(path);
  if (!file.is_open()) {
    return Fault(FaultKind::kUnreadable, std::nullopt, 0,
                 "cannot open " + path);
  }
  std::vector<std::uint8_t> bytes;
  while (true) {
    const std::size_t have = bytes.size();
    bytes.resize(have + kReadChunk);
    const ssize_t got = file.ReadAt(have, bytes.data() + have, kReadChunk);
    if (got < 0) {
      return Fault(FaultKind::kUnreadable, std::nullopt,
                   static_cast<std::uint32_t>(have), "cannot read " + path);
    }
    bytes.resize(have + static_cast<std::size_t>(got));
    if (static_cast<std::size_t>(got) < kReadChunk) break;
  }
  return CheckDictionaryBytes(bytes);
}

}  // namespace moriven
