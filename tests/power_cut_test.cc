// A simulated power cut at every change of the program's update of a
// dictionary (each write, truncation, sync, creation, link and rename of
// the in-memory file system), with several random choices of what the disk
// kept at each: sectors of 512 bytes written since the last sync kept or
// lost one by one (so a block is torn), the file's size old or new, name
// changes since the directory's last sync kept up to a point. After the
// next update's recovery (the new file the cut one left removed) the path
// holds exactly the old dictionary or exactly the new one, and nothing of
// the cut update stays beside it; once the commit has returned, the new
// one whatever the cut forgets. An update that keeps a backup leaves the
// old dictionary at the backup name whenever the new one is at the path,
// and never loses the earlier backup before that.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include "app/form_registration.h"
#include "base/sink.h"
#include "conjugation/entry_loop.h"
#include "dictionary/dictionary.h"
#include "dictionary/update.h"
#include "faults/fault_util.h"
#include "faults/memory_file_system.h"
#include "wordfile/line_reader.h"

namespace moriven::faults {
namespace {

const std::string kPath = "dir/KOV$$$.DIC";
const std::string kBackupPath = "dir/KOV$$$.DIC~";
// What the backup name held before the run.
const std::string kEarlierBackup = "an earlier backup";

// What a run does to the dictionary.
enum class Step { kOverOld, kAdd, kRemove };

// The forms of words, handed to forms.
void RunForms(const std::string& words, FormSink* forms, OutputSink* out) {
  MemoryByteSource source(words);
  LineReader reader(&source);
  ExpandWordFile(&reader, out, forms);
}

// The program's update of the dictionary at kPath: begun, the forms of
// words registered (or removed, for kRemove), committed.
void UpdateDictionary(MemoryFileSystem* files, const std::string& words,
                      Step step, std::size_t cache_blocks,
                      bool backup = false) {
  DictionaryUpdate update(files, kPath, nullptr);
  ASSERT_FALSE(update.Lock());
  BackupPolicy policy;
  if (backup) policy.control = BackupControl::kSimple;
  ASSERT_FALSE(update.Start(
      step == Step::kOverOld ? UpdateStart::kEmpty : UpdateStart::kCopy,
      policy));
  DictionaryOptions options;
  options.cache_blocks = cache_blocks;
  StringSink out;
  StringSink console;
  if (step == Step::kRemove) {
    RemovingSink removing(update.Removals(options), &out);
    RunForms(words, &removing, &out);
  } else {
    RegisteringSink registering(update.Registrations(options), &out, &console,
                                false);
    RunForms(words, &registering, &out);
  }
  update.Commit();
}

// The next update of the path after a cut: begun, which removes what the
// cut one left, and abandoned.
void RecoverDictionary(MemoryFileSystem* files) {
  DictionaryUpdate next(files, kPath, nullptr);
  ASSERT_FALSE(next.Lock());
  ASSERT_FALSE(next.Start(UpdateStart::kEmpty, {}));
}

// The dictionary of words, made in memory.
std::string DictionaryOf(const std::string& words) {
  MemoryFileSystem files;
  UpdateDictionary(&files, words, Step::kOverOld, kDefaultCacheBlocks);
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
    MemoryFileSystem files;
    files.Put(kPath, old);
    if (c.backup) files.Put(kBackupPath, kEarlierBackup);
    UpdateDictionary(&files, run_words, c.step, c.cache_blocks, c.backup);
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
    MemoryFileSystem files;
    files.Put(kPath, old);
    UpdateDictionary(&files, run_words, c.step, kDefaultCacheBlocks);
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
      MemoryFileSystem files;
      files.Put(kPath, old);
      if (c.backup) files.Put(kBackupPath, kEarlierBackup);
      files.CutAt(point);
      bool struck = false;
      try {
        UpdateDictionary(&files, run_words, c.step, c.cache_blocks, c.backup);
      } catch (const PowerCutStruck&) {
        struck = true;
      }
      ASSERT_EQ(struck, point <= points);
      files.PowerCut(seed);
      RecoverDictionary(&files);
      for (const std::string& name : files.Names()) {
        EXPECT_TRUE(name == kPath || name == kBackupPath ||
                    name == BackupInMakingOf(kBackupPath))
            << name << " is left";
      }
      const std::optional<std::string> at_path = files.Contents(kPath);
      ASSERT_TRUE(at_path == old || at_path == after) << "a third state";
      if (!struck) {
        EXPECT_TRUE(at_path == after) << "the finished run was forgotten";
      }
      if (c.backup) {
        // The earlier backup or the old file while the old file is at the
        // path; the old file once the new one is.
        const std::optional<std::string> backup = files.Contents(kBackupPath);
        if (at_path == after) {
          EXPECT_TRUE(backup == old) << "the new file without its backup";
        } else {
          EXPECT_TRUE(backup == kEarlierBackup || backup == old) << "no backup";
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
