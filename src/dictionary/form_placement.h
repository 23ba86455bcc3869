// Every way of placing a form inside a block: adding it to its group, a
// new group in front of another or after the chain's last, and the three
// ways a full block is cut to make room.
//
// Nothing here touches the file. Every operation reads copies of block
// images and leaves what must be stored in a BlockEdit: the new image of
// the block being worked on and the new blocks to link directly after it,
// in chain order. Their numbers are BlockContext::data_block_count, + 1,
// ...; the caller counts them in the header. The image an operation reads
// is never the edit's own current image, which the operation fills; it
// may be the edit's in_place image, which only a change without new
// blocks writes, once everything it needs of the old bytes is read.
//
// Each operation returns what became of the form: kRegistered (the edit
// holds what to store), kAlreadyRegistered or kGroupFull (nothing to
// store). An image whose used length would pass the capacity is never
// built: the edit says overflow, and nothing of it may be stored. A
// damaged group the operation reads ends the run (FatalError): the
// damage lies in BlockContext::block, at the operation's group.
#ifndef MORIVEN_DICTIONARY_FORM_PLACEMENT_H_
#define MORIVEN_DICTIONARY_FORM_PLACEMENT_H_

#include <cstdint>
#include <memory>
#include <vector>

#include "dictionary/group_codec.h"
#include "dictionary/layout.h"
#include "dictionary/outcomes.h"
#include "text/bounded_text.h"

namespace moriven {

struct BlockContext {
  std::uint16_t capacity = kLargeBlockCapacity;
  std::uint16_t data_block_count = 1;  // the number the first new block gets
  std::uint16_t block = 0;             // the block worked on, to name damage
};

// What an operation leaves to be stored.
struct BlockEdit {
  // The block worked on, to write back: the edit's own image, or one a
  // block cache lent. Held by pointer so that the cache can take it in
  // exchange for the image it replaces, uncopied.
  std::unique_ptr<BlockImage> own_image = std::make_unique<BlockImage>();
  BlockImage* current_image = own_image.get();
  std::vector<BlockImage> added;  // new blocks in chain order
  bool extension = false;         // a block added at the end of the chain
  bool overflow = false;          // an image would have passed the capacity
  // The image the operation reads, when the caller lets the operation
  // change it where it stands (its bytes after the used length zero): a
  // change that needs no new block then moves the bytes behind the group
  // once instead of building the block again in current().
  BlockImage* in_place = nullptr;
  bool changed_in_place = false;  // in_place holds the result, not current()

  BlockImage& current() { return *current_image; }

  void Reset() {
    added.clear();
    extension = false;
    overflow = false;
    changed_in_place = false;
  }
};

// Adds form to group (whose reading is form's, first word record at
// first_record): to its word record of the same word, or as a new word
// record; the extended or new record becomes the group's last.
// REQUIRES: the group lies within the block's used length.
RegisterStatus AddToGroup(const BlockImage& block, const FormBytes& form,
                          GroupDescription group, std::uint16_t first_record,
                          const BlockContext& context, BlockEdit* edit);

// A new group for form directly in front of group, whose reading sorts
// after form's.
RegisterStatus InsertGroupBefore(const BlockImage& block, const FormBytes& form,
                                 const GroupDescription& group,
                                 const BlockContext& context, BlockEdit* edit);

// A new group for form at offset at: the end of the chain's last group,
// or 4 in an empty block. previous_reading is the reading of the group in
// front of that last group (empty in an empty block).
RegisterStatus AppendGroup(const BlockImage& block, const FormBytes& form,
                           const ReadingCode& previous_reading,
                           std::uint16_t at, const BlockContext& context,
                           BlockEdit* edit);

}  // namespace moriven

#endif  // MORIVEN_DICTIONARY_FORM_PLACEMENT_H_
