// DictionaryFailure: how the dictionary ends a run, as a value.
//
// The dictionary prints nothing. A failure of its file or a damaged
// structure travels up inside a FatalError as one of these (exit code 1),
// and app words it.
#ifndef MORIVEN_BASE_DICTIONARY_FAILURE_H_
#define MORIVEN_BASE_DICTIONARY_FAILURE_H_

#include <cstdint>

namespace moriven {

struct DictionaryFailure {
  enum class Kind {
    kDamagedAt,  // the structure is damaged in data block `block`, at `offset`
    kDamaged,    // the structure is damaged outside the data blocks
    kBuildFailed,         // a block built would pass its capacity
    kBlockNumbersRanOut,  // a new data block would need a number past the
                          // last one the format has (the file is full)
    kBlockPastCapacity,   // a data block to be written holds a used length
                          // past the capacity
    kUnreadable,          // a block read failed or stopped short
    kNotDictionary,       // an existing file without the signature
    kUnwritable,          // a write, the sync or the rename failed
  };

  Kind kind = Kind::kDamaged;
  // kDamagedAt only: the data block and the offset of its damaged group
  // (or of what the check found damaged).
  std::uint16_t block = 0;
  std::uint16_t offset = 0;
  // kBlockNumbersRanOut only: the file's block size in bytes.
  std::uint16_t block_size = 0;

  static DictionaryFailure DamagedAt(std::uint16_t block,
                                     std::uint16_t offset) {
    return {Kind::kDamagedAt, block, offset};
  }

  static DictionaryFailure BlockNumbersRanOut(std::uint16_t block_size) {
    return {Kind::kBlockNumbersRanOut, 0, 0, block_size};
  }

  bool operator==(const DictionaryFailure&) const = default;
};

}  // namespace moriven

#endif  // MORIVEN_BASE_DICTIONARY_FAILURE_H_
