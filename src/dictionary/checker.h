// CheckDictionaryFile: a structural check of a whole dictionary file.
//
// Reads the file (2048- or 1024-byte blocks) and returns the first fault
// found, or a sound result. It checks, in this order: the file size and
// the header (the signature "KOV" and five blanks among it); the index; the
// chain of data blocks from data block 0, block by block: that no reading
// before an indexed block sorts after the index entry in front of that block's
// (else a search the index starts there would miss it), the used length, the
// zero bytes after it, that the block is not empty unless it is the chain's
// only one, the reading groups (headers, bounds, readings strictly ascending
// along the whole chain, every group able to start a block) and their word
// records; then that the chain reaches every block the index names and every
// counted data block. A counted block that no link
// reaches, or whole blocks beyond the count (what a run cut short between
// the writes of a split leaves), is unused space, not damage.
//
// Safe on any bytes: every read is bounds-checked and every walk moves on.
#ifndef MORIVEN_DICTIONARY_CHECKER_H_
#define MORIVEN_DICTIONARY_CHECKER_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/file.h"
#include "text/bounded_text.h"

namespace moriven {

enum class CheckStatus {
  kSound,
  kUnusedSpace,  // sound, but with blocks nothing reaches
  kDamaged,
};

enum class FaultKind {
  kNone,
  kUnreadable,        // the file cannot be opened or read
  kFileSize,          // not whole blocks, or fewer blocks than counted
  kHeader,            // header fields that give no data area
  kIndex,             // index cut by the area's end, out of order or too long
  kLink,              // a link to no counted data block
  kBlockRevisited,    // the chain reaches a block a second time
  kUsedLength,        // used length below 4 or above the capacity
  kEmptyBlock,        // an empty data block in a chain of more than one
  kBytesAfterUsed,    // a non-zero byte after the used length
  kGroupHeader,       // prefix or reading length impossible
  kGroupBounds,       // group shorter than its header or past the used length
  kGroupTooLarge,     // the group could not start a block
  kReadingOrder,      // readings not strictly ascending along the chain
  kWordText,          // empty, too long, cut or malformed word text
  kItem,              // missing, unknown, malformed or overlong item
  kUnreachedBlock,    // unused space: a counted block no link reaches
  kBlockBeyondCount,  // unused space: whole blocks beyond the count
};

struct CheckReport {
  FaultKind kind = FaultKind::kNone;
  // The data block (relative number) of the fault; none for the file, the
  // header and the index.
  std::optional<std::uint16_t> block;
  // Byte offset in that block, or in the file when block is none.
  std::uint64_t offset = 0;
  std::string text;  // what is wrong, in words

  CheckStatus status() const;
  bool sound() const { return kind == FaultKind::kNone; }
};

const char* FaultKindName(FaultKind kind);

// What the check, the dump and a look-up say of a file without it.
inline constexpr const char* kNoSignatureText =
    "not a KOV dictionary: it does not begin with \"KOV\" and five blanks";
// Whether the file begins with a KOV dictionary's signature (layout.h);
// nothing when its first bytes cannot be read. A file without it is no
// dictionary, whatever else it holds.
std::optional<bool> HasDictionarySignature(
    const platform::RandomAccessFile& file);
// "sound", "sound, with unused space at ...", or
// "<kind> at block B offset 0xO: text".
std::string DescribeCheckReport(const CheckReport& report);

// Reads the file block by block along the chain: the header-and-index
// area and one block are held at a time, whatever the file's size.
// (checked_chain.h's overload also gives what the walk learns of the
// chain.)
CheckReport CheckDictionaryFile(const platform::RandomAccessFile& file);

}  // namespace moriven

#endif  // MORIVEN_DICTIONARY_CHECKER_H_
