// Registration: where a form goes, and writing what its group operation
// changed.
//
// A search starts at the block a BlockLocator names and follows the chain
// of links, reading one block at a time, until a group operation (groups.h)
// places the form. Every changed block is written before RegisterForm
// returns, all through one place: new blocks first, then the header block
// with the raised block count, then the block worked on. Each block is
// written whole, in one positioned write.
#ifndef MORIVEN_DICTIONARY_REGISTRATION_H_
#define MORIVEN_DICTIONARY_REGISTRATION_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "conjugation/form_entry.h"
#include "dictionary/block_cache.h"
#include "dictionary/block_file.h"
#include "dictionary/groups.h"
#include "dictionary/layout.h"
#include "text/bounded_text.h"
#include "text/sink.h"
#include "wordfile/word_entry.h"

namespace moriven {

// Names the data block where the search for a reading starts. The search
// goes on along the links from there, so any block at or before the
// reading's place in the chain is right.
class BlockLocator {
 public:
  virtual ~BlockLocator() = default;
  virtual std::uint16_t StartBlock(const ReadingCode& reading) = 0;
  // Data block number now holds image (a changed block or a new one).
  virtual void BlockWritten(std::uint16_t number, const BlockImage& image) = 0;
};

// The dictionary's own index; it never changes, and nothing is kept.
class IndexLocator : public BlockLocator {
 public:
  explicit IndexLocator(const BlockFile& file) : file_(file) {}
  std::uint16_t StartBlock(const ReadingCode& reading) override {
    return file_.FindStartBlock(reading);
  }
  void BlockWritten(std::uint16_t, const BlockImage&) override {}

 private:
  const BlockFile& file_;
};

class Registrar {
 public:
  // Reports go to out; the progress line goes to console when
  // OutputRedirected. A block that cache holds is not read from file.
  // Without resume, every search in a block starts at its first group
  // (the plain walk keeps nothing between forms). New blocks are numbered
  // from DataBlockCount on (the header's count when not given).
  Registrar(const BlockFile& file, BlockLocator* locator, BlockCache* cache,
            OutputSink* out, OutputSink* console, bool OutputRedirected,
            bool resume = true,
            std::optional<std::uint16_t> DataBlockCount = std::nullopt);
  Registrar(const Registrar&) = delete;
  Registrar& operator=(const Registrar&) = delete;

  // Registers one form and reports it after CurrentLine. A damaged
  // dictionary ends the run (FatalError), as do failed block I/O and
  // overlong used lengths.
  void RegisterForm(const WordEntry& entry, const FormEntry& form,
                    std::string_view CurrentLine);

  std::int32_t RegisteredCount() const { return RegisteredCount_; }
  // Forms already present, and forms that could not be registered.
  std::int32_t PresentCount() const { return present_count_; }
  std::int32_t RefusedCount() const { return refused_count_; }
  std::uint16_t DataBlockCount() const { return DataBlockCount_; }
  // Searches that started at a resume point instead of a first group.
  std::uint64_t ResumedSearches() const { return resumed_searches_; }

 private:
  // Searches block CurrentBlock; true once an operation has been called.
  bool RegisterInBlock(std::string_view CurrentLine);
  void Finish(Outcome outcome, std::string_view CurrentLine);
  void WriteEdit();
  void WriteDataBlock(std::uint16_t number, const BlockImage& image);
  void WriteProgress();
  [[noreturn]] void ReportBrokenDictionary(std::uint16_t offset) const;

  const BlockFile& file_;
  BlockLocator* locator_;
  BlockCache* cache_;
  OutputSink* out_;
  OutputSink* console_;
  bool OutputRedirected_;

  std::int32_t RegisteredCount_ = 0;
  std::int32_t present_count_ = 0;
  std::int32_t refused_count_ = 0;
  std::uint16_t DataBlockCount_;
  std::uint16_t CurrentBlock_ = 0;
  std::uint16_t BlockLink_ = kNoLink;
  std::uint16_t BlockUsed_ = 0;
  GroupCursor GroupCursor_;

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

  // Working state of one call, kept to spare allocations.
  FormBytes form_;
  BlockImage read_{};  // a block not in the cache, as read
  BlockEdit edit_;
  std::string progress_;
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
// REQUIRES: tail holds head.TailLength codes.
int OrderStoredTail(const GroupHeaderFields& head, const std::uint8_t* tail,
                    std::size_t previous_size, const ReadingCode& reading,
                    std::size_t* shared);

// Text of the report that ends the run on a damaged group: the block and
// the group's offset.
std::string BrokenDictionaryText(std::uint16_t CurrentBlock,
                                 std::uint16_t GroupStart);

}  // namespace moriven

#endif  // MORIVEN_DICTIONARY_REGISTRATION_H_
