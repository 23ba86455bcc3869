// Registration of forms into an opened dictionary, or their removal from
// it: two types, as one update either registers or removes.
//
// The update (update.h) opens the dictionary it has just created (or
// a copy of the one that is there) and the run hands it every form of the
// normal mode as a FormToStore (form_to_store.h). Register and Remove say
// what became of the form; Finish puts the changes in the file. Nothing
// here prints: the caller reports.
#ifndef MORIVEN_DICTIONARY_DICTIONARY_H_
#define MORIVEN_DICTIONARY_DICTIONARY_H_

#include <cstddef>
#include <cstdint>
#include <memory>

#include "dictionary/form_to_store.h"
#include "dictionary/outcomes.h"
#include "platform/file.h"

namespace moriven {

// A run keeps up to 48 MiB of block images (2048 bytes each, the largest
// block): the whole of a dictionary of a million forms.
inline constexpr std::size_t kDefaultCacheBlocks = 48 * 1024 * 1024 / 2048;

struct DictionaryOptions {
  // The file was there before the run: its whole structure is checked
  // (checker.h) before anything is written, and a damaged one ends the run
  // with a DictionaryFailure that says where the damage lies. The check's
  // walk along the chain also gives the chain map, so no block is read
  // twice to make it.
  bool existing = false;
  // Block images the run keeps, changed ones included.
  std::size_t cache_blocks = kDefaultCacheBlocks;
};

// Registration into an opened dictionary.
class DictionaryRegistration {
 public:
  // Takes the dictionary's open file over (header, index) and keeps it
  // until destroyed.
  static std::unique_ptr<DictionaryRegistration> Open(
      std::unique_ptr<platform::RandomAccessFile> file,
      const DictionaryOptions& options = {});
  virtual ~DictionaryRegistration() = default;

  // Registers one form (Registrar::Register). A changed block may stay in
  // memory until Finish.
  virtual RegisterResult Register(const FormToStore& form) = 0;
  // Writes every changed block, then syncs the file; a failure ends the
  // run (DictionaryFailure::Kind::kUnwritable).
  virtual void Finish() = 0;

  // Forms registered so far, forms found already present, and forms that
  // could not be registered.
  virtual std::int32_t RegisteredCount() const = 0;
  virtual std::int32_t PresentCount() const = 0;
  virtual std::int32_t RefusedCount() const = 0;
};

// Removal from an opened dictionary, whose chain is checked first.
class DictionaryRemoval {
 public:
  static std::unique_ptr<DictionaryRemoval> Open(
      std::unique_ptr<platform::RandomAccessFile> file,
      const DictionaryOptions& options = {});
  virtual ~DictionaryRemoval() = default;

  // Takes one form out (Remover::Remove).
  virtual RemoveStatus Remove(const FormToStore& form) = 0;
  // Gives back the blocks the removals emptied and writes every changed
  // block, then syncs the file; a failure ends the run.
  virtual void Finish() = 0;

  // Forms removed so far, forms that were not there, and forms that could
  // not be removed.
  virtual std::int32_t RemovedCount() const = 0;
  virtual std::int32_t AbsentCount() const = 0;
  virtual std::int32_t RefusedCount() const = 0;
};

}  // namespace moriven

#endif  // MORIVEN_DICTIONARY_DICTIONARY_H_
