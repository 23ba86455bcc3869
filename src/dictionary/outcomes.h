// What became of one form handed to the dictionary, and the ends of a run
// whose dictionary cannot be read or written: the outcomes the caller
// words.
#ifndef MORIVEN_DICTIONARY_OUTCOMES_H_
#define MORIVEN_DICTIONARY_OUTCOMES_H_

#include <cstdint>
#include <optional>
#include <string>

#include "base/fatal_error.h"
#include "platform/file.h"

namespace moriven {

// What became of one form.
enum class RegisterStatus {
  kRegistered,         // its item was stored
  kAlreadyRegistered,  // the same item stands in its word record
  kGroupFull,          // its group cannot grow any more
  kBadReading,         // a reading too long to store whole; nothing read
};

struct RegisterResult {
  RegisterStatus status = RegisterStatus::kRegistered;
  // The form went into an empty block, found without walking any group.
  bool into_empty_block = false;
  // The number of the block added at the chain's end for it, if any.
  std::optional<std::uint16_t> extension_block;
};

enum class RemoveStatus {
  kRemoved,     // its item was taken out
  kAbsent,      // no such item is stored
  kBadReading,  // a reading too long to be stored; nothing read
  // Its item is all that is left of a block the index names, between
  // blocks the index names too (or at the chain's end): it stays, as the
  // block must stay on the chain and no block may be empty.
  kIndexedBlock,
};

// The numbers data blocks may take: a form that needs one more ends the
// run (DictionaryFailure::Kind::kBlockNumbersRanOut).
inline constexpr std::uint32_t kDataBlockNumbers = 0xFFFF;

// The end of a run whose dictionary cannot be read (kUnreadable). error:
// why the read failed; none when it stopped short at the file's end.
FatalError ReadFailed(const platform::MaybeError& error);

// The end of a run whose dictionary cannot be written, synced or put in
// place (kUnwritable); the detail names name, or the dictionary's path
// when name is empty.
FatalError WriteFailed(const platform::FileError& error, std::string name = {});

}  // namespace moriven

#endif  // MORIVEN_DICTIONARY_OUTCOMES_H_
