// Registration: where a form goes, and storing what its placement
// changed.
//
// A search starts at the block a BlockLocator names and follows the chain
// of links, reading one block at a time, until a placement
// (form_placement.h) places the form. The changed and new blocks go to the
// block cache, which writes each once, when it leaves the cache or at
// WriteBack; the header block, with the raised block count, is written at
// WriteBack. A placement that needs no new block changes the kept image
// where it stands.
#ifndef MORIVEN_DICTIONARY_REGISTRATION_H_
#define MORIVEN_DICTIONARY_REGISTRATION_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "dictionary/block_cache.h"
#include "dictionary/block_file.h"
#include "dictionary/block_locator.h"
#include "dictionary/chain_walker.h"
#include "dictionary/form_placement.h"
#include "dictionary/group_codec.h"
#include "dictionary/layout.h"
#include "dictionary/outcomes.h"
#include "dictionary/reading_order.h"
#include "dictionary/records.h"
#include "text/bounded_text.h"

namespace moriven {

class Registrar {
 public:
  // A block that cache holds is not read from file; changed blocks go to
  // the cache, which writes them (and the header, at WriteBack, unless the
  // cache keeps nothing: then at once). Without resume, every
  // search in a block starts at its first group, as a walk that keeps
  // nothing between forms does (the tests' twin of the run's search). New
  // blocks are numbered from data_block_count on (the header's count when
  // not given).
  Registrar(BlockFile* file, BlockLocator* locator, BlockCache* cache,
            bool resume = true,
            std::optional<std::uint16_t> data_block_count = std::nullopt);
  Registrar(const Registrar&) = delete;
  Registrar& operator=(const Registrar&) = delete;

  // Registers one form. A damaged dictionary ends the run (FatalError), as
  // do failed block I/O and a block split whose blocks would overflow.
  RegisterResult Register(const FormToStore& form);
  // Writes every changed block the cache and the header hold.
  void WriteBack();

  std::int32_t registered_count() const { return registered_count_; }
  // Forms already present, and forms that could not be registered.
  std::int32_t present_count() const { return present_count_; }
  std::int32_t refused_count() const { return refused_count_; }
  // Searches that started at a resume point instead of a first group.
  std::uint64_t resumed_searches() const { return resumed_searches_; }
  // Blocks the searches stood at, each search's start block included.
  std::uint64_t blocks_searched() const { return blocks_searched_; }
  // Changes made where the kept image stands, without rebuilding it.
  std::uint64_t edits_in_place() const { return edits_in_place_; }

 private:
  // Searches block current_block_; set once an operation has been called.
  std::optional<RegisterResult> RegisterInBlock();
  RegisterResult Outcome(RegisterStatus status, bool into_empty_block);
  void StoreEdit();
  void StoreNewBlock(std::uint16_t number, const BlockImage& image);
  void WriteHeader();
  [[noreturn]] void ReportBrokenDictionary(std::uint16_t offset) const;

  BlockFile& file_;
  BlockLocator* locator_;
  BlockCache* cache_;

  std::int32_t registered_count_ = 0;
  std::int32_t present_count_ = 0;
  std::int32_t refused_count_ = 0;
  std::uint16_t data_block_count_;
  // The search's walk along the links, kept to spare allocations.
  ChainWalker walk_;
  std::uint16_t current_block_ = 0;
  std::uint16_t block_link_ = kNoLink;
  bool header_changed_ = false;
  // The group of the last operation, or the last group of the block the
  // search left: where a damaged chain is reported.
  std::uint16_t group_start_ = kBlockHeaderSize;

  // Where the last search that reached a group stopped: block, the
  // group's offset and the reading of the group in front of it. Forms of
  // one entry mostly go to one block in reading order, so the next search
  // in that block starts there when its reading sorts after that previous
  // reading, instead of passing every group from the block's start again.
  struct ResumePoint {
    std::uint16_t block = kNoLink;
    std::uint16_t offset = 0;
    ReadingCode previous;
  };
  bool resume_enabled_;
  ResumePoint resume_;
  std::uint64_t resumed_searches_ = 0;
  std::uint64_t blocks_searched_ = 0;
  std::uint64_t edits_in_place_ = 0;

  // Working state of one call, kept to spare allocations.
  FormBytes form_;
  BlockImage read_{};  // a block not in the cache, as read
  BlockEdit edit_;
  // The file's first block; only its block count changes, so it is kept
  // here and written, never read again.
  BlockImage header_;
};

// CompareReadings(group's reading, reading) for the groups of a block in
// turn, knowing that the group before it sorted before reading and shared
// *shared codes with it (start with 0 at the block's first group): often
// without looking at a code. The group is known by its header fields and
// its stored codes tail, after a reading of previous_size codes, so
// nothing is copied. *shared becomes the group's count.
// REQUIRES: tail holds head.tail_length codes.
// Defined here so that the search's loop takes it in.
inline int OrderStoredTail(const GroupHeaderFields& head,
                           const std::uint8_t* tail, std::size_t previous_size,
                           const ReadingCode& reading, std::size_t* shared) {
  // The min(prefix length, previous length) codes are the previous
  // group's: when they reach past the shared codes, the group differs from
  // reading where the previous one did, in the same way, and sorts before
  // it too. Otherwise only the codes after them need comparing.
  const std::size_t taken =
      std::min<std::size_t>(head.prefix_length, previous_size);
  if (taken > *shared) return -1;
  // The decoded reading is cut at its capacity.
  const std::size_t size =
      std::min(ReadingCode::kCapacity, taken + head.tail_length);
  const std::size_t common = std::min(size, reading.size());
  std::size_t i = taken;
  while (i < common && tail[i - taken] == reading[i]) ++i;
  *shared = i;
  if (i < common) return tail[i - taken] < reading[i] ? -1 : 1;
  if (size == reading.size()) return 0;
  return size < reading.size() ? -1 : 1;
}

}  // namespace moriven

#endif  // MORIVEN_DICTIONARY_REGISTRATION_H_
