// Reading groups inside data block images: adding a form to its group,
// new groups, re-encoding a group for a new predecessor, and the block
// splits that make room.
//
// Nothing here touches the file. Every operation reads copies of block
// images and leaves what must be written in a BlockEdit: the new image of
// the block being worked on and the new blocks to link directly after it,
// in chain order. Their numbers are BlockContext::DataBlockCount, + 1, ...
// The caller writes the new blocks, then the header block with the raised
// count, then the current block, so a run cut short never leaves a link to
// a block the header does not count. The image an operation reads is
// never the edit's own current image, which the operation fills.
//
// Used lengths above BlockCapacity end the run through SetUsedLength
// (block_file.h); nothing of the edit is written then.
#ifndef MORIVEN_DICTIONARY_GROUPS_H_
#define MORIVEN_DICTIONARY_GROUPS_H_

#include <array>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "conjugation/form_entry.h"
#include "dictionary/layout.h"
#include "dictionary/records.h"
#include "text/bounded_text.h"
#include "wordfile/word_entry.h"

namespace moriven {

// How one attempt to place a form ended.
enum class Outcome {
  kRegistered,         // the form's item was stored
  kAlreadyRegistered,  // its word record already holds the same item
  kGroupFull,          // the group cannot grow any more
  kBroken,             // the group or block is damaged; nothing changed
};

// The bytes a form brings, computed once per form.
struct FormBytes {
  // The largest item: a 'Z' item with a second written form of 64
  // one-byte characters.
  static constexpr std::size_t kMaxItemBytes = 9 + 2 * 64;

  ReadingCode Reading;
  Text64 Word;         // as the word file writes it: what a match decodes to
  MarkerMatch Markers;  // whether Word is one of the marker texts of Reading
  Text64 WordText;     // Word as stored in a new word record
  std::array<std::uint8_t, kMaxItemBytes> Item{};
  std::uint16_t ItemSize = 0;
};

FormBytes PrepareForm(const WordEntry& entry, const FormEntry& form);

struct BlockContext {
  std::uint16_t BlockCapacity = 2047;
  std::uint16_t DataBlockCount = 1;  // the number the first new block gets
};

// What an operation leaves to be written.
struct BlockEdit {
  BlockImage current{};           // the block worked on, to write back
  std::vector<BlockImage> added;  // new blocks in chain order
  bool extension = false;         // a block added at the end of the chain

  void Reset() {
    added.clear();
    extension = false;
  }
};

// The group's description for a new group of form whose reading shares
// PrefixLength codes with the group in front of it.
GroupCursor DescribeNewGroup(const FormBytes& form, std::uint8_t PrefixLength);

// Writes the new group at pos: header, stored codes, word text, item.
// REQUIRES: pos + group.GroupLength <= image size.
void WriteNewGroup(BlockImage* image, std::uint16_t pos, const FormBytes& form,
                   const GroupCursor& group);

enum class WordSearch { kFound, kNotFound, kBroken };

// Looks in the group of cursor for the word record whose text decodes to
// form.Word. *pos starts at the group's first word record; when found it
// ends at the record's end, with *TextStart and *ItemsStart the record's
// start and first item. A record without text or items, or an item that
// is malformed or runs past the group's end, makes the group damaged.
WordSearch FindWordEntry(const BlockImage& block, const GroupCursor& cursor,
                         const FormBytes& form, std::uint16_t* pos,
                         std::uint16_t* TextStart, std::uint16_t* ItemsStart);

// Adds form to the group of cursor, whose reading is form's; R0 is the
// group's first word record. The extended or new word record becomes the
// group's last. REQUIRES: the group lies within the block's used length.
Outcome AddToGroup(const BlockImage& block, const FormBytes& form,
                   GroupCursor cursor, std::uint16_t R0,
                   const BlockContext& context, BlockEdit* edit);

// A new group for form directly in front of the group of cursor, whose
// reading sorts after form's. Gives kRegistered or kBroken.
Outcome InsertGroupBefore(const BlockImage& block, const FormBytes& form,
                          GroupCursor cursor, const BlockContext& context,
                          BlockEdit* edit);

// A new group for form at P, the end of the chain's last group (or 4 in an
// empty block); PreviousReading is the reading of the group in front of
// that last group.
void AppendGroup(const BlockImage& block, const FormBytes& form,
                 const ReadingCode& PreviousReading, std::uint16_t P,
                 const BlockContext& context, BlockEdit* edit);

// Re-encodes the group at offset 0 of group for a new previous reading:
// its stored codes, header and length change by *Delta. A long header is
// kept; a group reaching 32 bytes takes one.
void ReencodeGroupHeader(BlockImage* group, const ReadingCode& previous,
                         GroupCursor* cursor, std::int16_t* Delta);

// Cuts the block at the group S..E (U its used length): the block keeps
// the groups in front of S; new blocks take B's D bytes (its header room
// and the caller's groups, the first of them storing its whole reading)
// and the groups E..U. One new block when they fit, else as many as they
// need. Gives kRegistered or kBroken.
Outcome SplitBlockAtGroup(const BlockImage& old_image, std::uint16_t S,
                          std::uint16_t E, std::uint16_t U,
                          const BlockImage& B, std::uint16_t D,
                          const BlockContext& context, BlockEdit* edit);

// Y (used length M) becomes the current block, linked to X, the new block
// with its own link and used length.
void SplitBlockInTwo(const BlockImage& X, BlockImage Y, std::uint16_t M,
                     const BlockContext& context, BlockEdit* edit);

// Y (used length M) is linked after X, the chain's last block.
void AppendExtensionBlock(BlockImage X, BlockImage Y, std::uint16_t M,
                          const BlockContext& context, BlockEdit* edit);

}  // namespace moriven

#endif  // MORIVEN_DICTIONARY_GROUPS_H_
