// A simulated power cut at every change of a run that writes a dictionary
// (each write, truncation, sync, creation and rename of the in-memory file
// system), with several random choices of what the disk kept at each:
// sectors of 512 bytes written since the last sync kept or lost one by
// one (so a block is torn), the file's size old or new, name changes since
// the directory's last sync kept up to a point. After the next opening's
// recovery (the new file beside the path removed) the path holds exactly
// the old dictionary or exactly the new one; once the run has returned, the
// new one whatever the cut forgets. A run that keeps a backup leaves the old
// dictionary at the backup name whenever the new one is at the path.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include "app/form_registration.h"
#include "base/sink.h"
#include "conjugation/expansion.h"
#include "conjugation/verb_recognition.h"
#include "dictionary/block_file.h"
#include "dictionary/dictionary.h"
#include "dictionary/replacement.h"
#include "faults/fault_util.h"
#include "platform/file_system.h"
#include "wordfile/line_reader.h"
#include "wordfile/word_line.h"

namespace moriven::faults {
namespace {

const std::string kPath = "dir/KOV$$$.DIC";
const std::string kNewPath = "dir/KOV$$$.DIC.new";
const std::string kBackupPath = "dir/KOV$$$.DIC~";
// What the backup name held before the run.
const std::string kEarlierBackup = "an earlier backup";

// What a run does to the dictionary.
enum class Step { kOverOld, kAdd, kRemove };

// The forms of words registered, or taken out for kRemove.
void RunForms(const std::string& words, Step step, Dictionary* dictionary) {
  StringSink out;
  StringSink console;
  RegisteringSink registering(dictionary, &out, &console, false);
  RemovingSink removing(dictionary, &out);
  FormSink& reports = step == Step::kRemove
                          ? static_cast<FormSink&>(removing)
                          : static_cast<FormSink&>(registering);
  MemoryByteSource source(words);
  LineReader reader(&source);
  SpecialVerbCheck check;
  Text255 line;
  WordEntry entry;
  while (!reader.AtEnd()) {
    if (NextEntry(&reader, &line, &out, &check, &entry)) {
      ExpandEntry(entry, check.last(), false, &line, &reports);
    }
  }
}

// The run's steps on the dictionary's files, as the program takes them:
// the new file beside the path, empty or a copy of the old one, the forms
// registered or removed, every block written and the file synced, the rename
// over the path and the directory's sync.
void WriteDictionary(platform::MemoryFileSystem* files,
                     const std::string& words, Step step,
                     std::size_t cache_blocks, bool backup = false) {
  const bool from_old = step != Step::kOverOld;
  platform::Result<std::unique_ptr<platform::RandomAccessFile>> created =
      files->CreateExclusive(kNewPath);
  ASSERT_TRUE(created.ok());
  std::unique_ptr<platform::RandomAccessFile> file = std::move(created.value());
  if (from_old) {
    ASSERT_FALSE(file->CopyFrom(*files->Open(kPath)));
  } else {
    CreateEmptyDictionary(file.get());
  }
  DictionaryOptions options;
  options.existing = from_old;
  options.cache_blocks = cache_blocks;
  std::unique_ptr<Dictionary> dictionary =
      Dictionary::Open(std::move(file), options);
  RunForms(words, step, dictionary.get());
  dictionary->Finish();
  dictionary.reset();
  ReplaceDictionary(files, kNewPath, kPath,
                    backup ? std::optional(kBackupPath) : std::nullopt);
}

// The dictionary of words, made in memory.
std::string DictionaryOf(const std::string& words) {
  platform::MemoryFileSystem files;
  WriteDictionary(&files, words, Step::kOverOld, kDefaultCacheBlocks);
  return *files.Contents(kPath);
}

struct Case {
  const char* label;
  Step step;
  std::size_t cache_blocks;  // 4: blocks leave the cache during the run
  bool backup = false;       // the old file kept, over an earlier backup
};

// The case as test listings show it.
void PrintTo(const Case& c, std::ostream* os) { *os << c.label; }

class PowerCut : public ::testing::TestWithParam<Case> {};

TEST_P(PowerCut, EveryPointLeavesOldOrNew) {
  const Case& c = GetParam();
  const std::string words = SplittingWordFile();
  std::size_t cut = 0;
  for (int line = 0; line < 30; ++line) cut = words.find('\n', cut) + 1;
  // A removal takes the first 30 entries out of the whole file's
  // dictionary; the other runs start from their dictionary.
  const std::string first = words.substr(0, cut);
  const std::string old = DictionaryOf(c.step == Step::kRemove ? words : first);
  const std::string run_words = c.step == Step::kAdd      ? words.substr(cut)
                                : c.step == Step::kRemove ? first
                                                          : words;

  std::string after;
  long points = 0;
  {
    platform::MemoryFileSystem files;
    files.Put(kPath, old);
    if (c.backup) files.Put(kBackupPath, kEarlierBackup);
    WriteDictionary(&files, run_words, c.step, c.cache_blocks, c.backup);
    after = *files.Contents(kPath);
    points = files.changes();
    if (c.backup) {
      EXPECT_TRUE(files.Contents(kBackupPath) == old);
    }
  }
  ASSERT_NE(after, old);
  // The removal empties blocks: the chain is numbered afresh and the file
  // shrinks, under the cuts too.
  if (c.step == Step::kRemove) {
    EXPECT_LT(after.size(), old.size());
  }
  // Blocks written as they leave a small cache give the same bytes.
  if (c.step == Step::kOverOld) {
    EXPECT_TRUE(after == DictionaryOf(run_words));
  } else {
    platform::MemoryFileSystem files;
    files.Put(kPath, old);
    WriteDictionary(&files, run_words, c.step, kDefaultCacheBlocks);
    EXPECT_TRUE(after == *files.Contents(kPath));
  }
  // Enough points that blocks were written before the end (the small
  // cache; a removal changes 14 blocks), or only then, neighbours in the
  // file as one write.
  if (c.cache_blocks == kDefaultCacheBlocks) {
    EXPECT_GT(points, 7);
  } else {
    EXPECT_GT(points, c.step == Step::kRemove ? 16 : 20);
  }

  int old_kept = 0;
  int new_kept = 0;
  for (long point = 1; point <= points + 1; ++point) {
    for (std::uint32_t seed = 0; seed < 4; ++seed) {
      SCOPED_TRACE("point " + std::to_string(point) + ", seed " +
                   std::to_string(seed));
      platform::MemoryFileSystem files;
      files.Put(kPath, old);
      if (c.backup) files.Put(kBackupPath, kEarlierBackup);
      files.CutAt(point);
      bool struck = false;
      try {
        WriteDictionary(&files, run_words, c.step, c.cache_blocks, c.backup);
      } catch (const platform::PowerCutStruck&) {
        struck = true;
      }
      ASSERT_EQ(struck, point <= points);
      files.PowerCut(seed);
      // The next opening: the new file a cut run left is removed.
      if (files.Contents(kNewPath)) files.Remove(kNewPath);
      const std::optional<std::string> at_path = files.Contents(kPath);
      ASSERT_TRUE(at_path == old || at_path == after) << "a third state";
      if (!struck) {
        EXPECT_TRUE(at_path == after) << "the finished run was forgotten";
      }
      if (c.backup) {
        // The earlier backup, none or the old file while the old file is
        // at the path; the old file once the new one is.
        const std::optional<std::string> backup = files.Contents(kBackupPath);
        if (at_path == after) {
          EXPECT_TRUE(backup == old) << "the new file without its backup";
        } else {
          EXPECT_TRUE(!backup || backup == kEarlierBackup || backup == old);
        }
      }
      old_kept += at_path == old;
      new_kept += at_path == after;
    }
  }
  // Cuts before the rename and after it.
  EXPECT_GT(old_kept, 0);
  EXPECT_GT(new_kept, 4);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, PowerCut,
    ::testing::Values(Case{"over_old", Step::kOverOld, kDefaultCacheBlocks},
                      Case{"over_old_small_cache", Step::kOverOld, 4},
                      Case{"add", Step::kAdd, kDefaultCacheBlocks},
                      Case{"add_small_cache", Step::kAdd, 4},
                      Case{"remove", Step::kRemove, kDefaultCacheBlocks},
                      Case{"remove_small_cache", Step::kRemove, 4},
                      Case{"over_old_backup", Step::kOverOld,
                           kDefaultCacheBlocks, true},
                      Case{"add_backup", Step::kAdd, 4, true},
                      Case{"remove_backup", Step::kRemove, 4, true}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace moriven::faults
