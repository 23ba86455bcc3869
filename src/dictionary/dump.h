// DumpDictionary: a dictionary file as printable lines.
//
// Bytes in, lines out (each ending in CR LF, texts in Shift_JIS):
//
//   ; block size 2048, 3 blocks: 1 header and index, 2 data (2 counted)
//   ; index entries 1 (header count 1)
//   ; index 0, data block 0: ｿ (FF)
//   ; data block 0: link 1, used 37
//   もっていか<TAB>"持って行か":X 66,80,1 未然
//   もって/いか<TAB>"持って"/"行か":Z split 3: 48,48,0 / 66,80,1 未然
//   もっていか<TAB>"持って行か":R, 2 bytes
//   ; data block 1: link none, used 4
//   ; check: sound
//
// The data blocks come in chain order from data block 0, each group's
// records as word-file-like lines, one line per item: the reading in kana
// (a split item puts "/" after its first part), the decoded written form
// (and a split item's second form), a colon, then the item: 'X' and 'Z'
// with their codes and the form's name, any other tag by name and length.
// Comment lines (";") give the header, the index and each block, and a
// walk that meets damage says so in a "; damaged:" line and goes on where
// it safely can. The last line is the structural checker's verdict, whose
// report is returned.
//
// Safe on any bytes: every read is bounds-checked and every walk ends.
#ifndef MORIVEN_DICTIONARY_DUMP_H_
#define MORIVEN_DICTIONARY_DUMP_H_

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/sink.h"
#include "dictionary/checker.h"
#include "platform/file.h"
#include "text/bounded_text.h"

namespace moriven {

// The name of a form code ("未然"), or empty for none; the dictionary knows
// codes, not the names its callers give them.
using FormCodeNames = std::string_view (*)(std::uint16_t form_code);

// Dumps file on out; an 'X' or 'Z' item line ends in its form's name when
// form_names gives one. The file is read a block at a time along the
// chain, whatever its size; the verdict is CheckDictionaryFile's.
CheckReport DumpDictionary(const platform::RandomAccessFile& file,
                           OutputSink* out, FormCodeNames form_names = nullptr);

// What a look-up of one reading found.
enum class FindStatus {
  kFound,
  kAbsent,
  kDamaged,  // damage met on the way (or a file with no KOV header)
};

struct FindReport {
  FindStatus status = FindStatus::kAbsent;
  std::string damage;  // where and what, for kDamaged
  // Blocks passed by from their first bytes alone.
  std::uint64_t blocks_passed = 0;
};

// How a look-up passes the blocks on its way.
enum class FindWalk {
  // A block is passed by when the next one's first group, which stores its
  // whole reading, does not sort after the reading: in a sound chain all
  // of the block sorts before it. Only the first bytes of such a block and
  // of the next are read, and nothing of it is decoded or checked.
  kByFirstGroups,
  // Every block on the way is read whole and its groups compared in turn.
  kEveryGroup,
};

// Looks reading up as a search would: from the block the index names for
// it along the links, stopping at the group of the reading or at the first
// group past it. When found, writes the block's line as the dump writes
// it, a line naming the group, and the group's items as the dump's lines.
// Nothing else of the file is read or checked. In a sound dictionary both
// walks give the same answer and lines.
FindReport FindReading(const platform::RandomAccessFile& file,
                       const ReadingCode& reading, OutputSink* out,
                       FormCodeNames form_names = nullptr,
                       FindWalk walk = FindWalk::kByFirstGroups);

// The verdict line without its line end: "; check: sound", or
// "; check: <fault> at block B offset 0xO: <text>".
std::string CheckLine(const CheckReport& report);

}  // namespace moriven

#endif  // MORIVEN_DICTIONARY_DUMP_H_
