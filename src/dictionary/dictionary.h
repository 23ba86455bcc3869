// Dictionary: registration of generated forms into an opened dictionary.
//
// The run opens the dictionary it has just created and hands it every form
// of the normal mode. Each form ends with one report line on out and, when
// standard output is redirected, the progress line on console. Every
// changed block is written before AcceptForm returns.
#ifndef MORIVEN_DICTIONARY_DICTIONARY_H_
#define MORIVEN_DICTIONARY_DICTIONARY_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "conjugation/expansion.h"
#include "platform/file.h"
#include "text/sink.h"

namespace moriven {

// How a search finds the block where a form's reading belongs.
enum class BlockSearch {
  kChainMap,   // the chain map (block_locator.h), with the block cache
  kPlainWalk,  // from the index's block along the links, keeping nothing
};

struct DictionaryOptions {
  BlockSearch search = BlockSearch::kChainMap;
  // The file was there before the run: its whole structure is checked
  // (checker.h) before anything is written, and a damaged one ends the run
  // with "### 辞書の構造が異常です" and where the damage lies. The check's
  // walk along the chain also gives the chain map, so no block is read
  // twice to make it.
  bool existing = false;
};

class Dictionary : public FormSink {
 public:
  // Takes the dictionary's open file over (header, index) and keeps it
  // until destroyed.
  static std::unique_ptr<Dictionary> Open(
      std::unique_ptr<platform::RandomAccessFile> file, OutputSink* out,
      OutputSink* console, bool OutputRedirected,
      const DictionaryOptions& options = {});
  ~Dictionary() override = default;

  // Registers one form (RegisterForm).
  void AcceptForm(const WordEntry& entry, const FormEntry& form,
                  std::string_view CurrentLine) override = 0;

  // Forms registered so far in this run.
  virtual std::int32_t RegisteredCount() const = 0;
  // Forms found already present, and forms that could not be registered.
  virtual std::int32_t PresentCount() const = 0;
  virtual std::int32_t RefusedCount() const = 0;
};

}  // namespace moriven

#endif  // MORIVEN_DICTIONARY_DICTIONARY_H_
