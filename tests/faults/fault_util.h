// Helpers of the fault tests: runs under the preloaded fault library,
// eight points at a time, and a model of what a whole run writes.
#ifndef MORIVEN_TESTS_FAULTS_FAULT_UTIL_H_
#define MORIVEN_TESTS_FAULTS_FAULT_UTIL_H_

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "app/form_registration.h"
#include "base/sink.h"
#include "conjugation/entry_loop.h"
#include "dictionary/block_file.h"
#include "dictionary/dictionary.h"
#include "e2e_util.h"
#include "platform/file.h"
#include "test_strings.h"
#include "wordfile/line_reader.h"

namespace moriven::faults {

// A word file of 65 entries whose 789 forms fill 17 data blocks: splits at
// the first group and further in, and an extension block at the end.
inline std::string SplittingWordFile() {
  std::ifstream in(
      std::string(MORIVEN_SOURCE_DIR) + "/tests/faults/data/words.txt",
      std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Writes the splitting word file into dir and gives the options of a run
// there: dir as working directory and TMP, standard input at its end.
inline e2e::RunOptions SplittingRunIn(const e2e::TempDir& dir) {
  dir.WriteFile("words.txt", SplittingWordFile());
  e2e::RunOptions base;
  base.cwd = dir.path();
  base.tmp = dir.path() + "/";
  base.stdin_kind = e2e::Stdin::kDevNull;
  return base;
}

// A run the fault tests strike at every point: the dictionary there
// before it (none, or that of old_words), and the run's arguments.
struct Scenario {
  const char* label;
  const char* old_words;  // a word file of WriteSplitWordFiles, or null
  std::vector<std::string> args;
};

// The case as test listings show it.
inline void PrintTo(const Scenario& c, std::ostream* os) { *os << c.label; }

// The splitting word file in dir as words.txt's parts: a.txt its first 30
// entries, b.txt the rest.
inline void WriteSplitWordFiles(const e2e::TempDir& dir) {
  const std::string words = SplittingWordFile();
  std::size_t cut = 0;
  for (int line = 0; line < 30; ++line) cut = words.find('\n', cut) + 1;
  dir.WriteFile("a.txt", words.substr(0, cut));
  dir.WriteFile("b.txt", words.substr(cut));
}

// What the preloaded library is to do.
struct Fault {
  long write_at = 0;            // the k-th write to the dictionary, from 1
  std::string action = "fail";  // fail, kill or signal (FAULT_SIGNALS)
  std::string error = "ENOSPC";
  // Counts every call that changes one of the dictionary's files (the
  // lock file and the directory's sync included), not only writes.
  bool every_change = false;
};

// Options that run the program with the library preloaded; fired names a
// file that the library creates when the fault strikes.
inline e2e::RunOptions WithFault(e2e::RunOptions opts, const Fault& f,
                                 const std::string& fired) {
  opts.env.push_back({"LD_PRELOAD", FAULT_SHIM});
  // A sanitized program must accept a library loaded in front of its
  // runtime.
  opts.env.push_back({"ASAN_OPTIONS", "verify_asan_link_order=0"});
  opts.env.push_back({"FAULT_WRITE_AT", std::to_string(f.write_at)});
  opts.env.push_back({"FAULT_ACTION", f.action});
  opts.env.push_back({"FAULT_ERRNO", f.error});
  opts.env.push_back({"FAULT_FIRED_FILE", fired});
  opts.env.push_back({"FAULT_CALLS", f.every_change ? "changes" : "writes"});
  return opts;
}

// What one run at a fault point left: whether the fault struck and at
// which call (the library's fired file), the run, the dictionary's bytes
// and every name left in the directory.
struct PointRun {
  long point = 0;
  bool fired = false;
  std::string call;  // "pwrite /path", "rename /path", ...
  e2e::RunResult result;
  std::optional<std::string> dictionary;
  std::vector<std::string> names;  // sorted
};

// The names in dir, sorted.
inline std::vector<std::string> NamesIn(const e2e::TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Runs point(k, dir) for k = 1, 2, ..., each in a fresh directory of its
// own, eight at a time, until a batch holds a run the fault did not strike
// (it had fewer than k points): the points are independent, so the loop
// takes the time of a few runs, not of all of them. Results by k.
template <typename Point>
std::vector<PointRun> AtEveryPoint(Point point) {
  constexpr long kBatch = 8;
  std::vector<PointRun> runs;
  for (long first = 1;; first += kBatch) {
    std::vector<std::future<PointRun>> batch;
    for (long k = first; k < first + kBatch; ++k) {
      batch.push_back(std::async(std::launch::async, [k, &point] {
        e2e::TempDir dir;
        PointRun run = point(k, dir);
        run.point = k;
        run.fired = dir.Exists("fired");
        if (run.fired) {
          run.call = *dir.ReadFile("fired");
          if (!run.call.empty() && run.call.back() == '\n') run.call.pop_back();
          std::filesystem::remove(dir.Path("fired"));
        }
        run.dictionary = dir.ReadFile(kDic);
        run.names = NamesIn(dir);
        return run;
      }));
    }
    bool ended = false;
    for (auto& future : batch) {
      runs.push_back(future.get());
      ended = ended || !runs.back().fired;
    }
    if (ended) {
      while (!runs.back().fired && runs.size() > 1 &&
             !runs[runs.size() - 2].fired) {
        runs.pop_back();  // one run past the last point is enough
      }
      return runs;
    }
  }
}

// What a whole run on a word file writes: the dictionary registered in
// this process, form by form, and the reports on standard output.
class DictionaryModel {
 public:
  explicit DictionaryModel(const std::string& word_file) {
    {
      platform::File f =
          std::move(platform::File::Create(dir_.Path(kDic)).value());
      CreateEmptyDictionary(&f);
    }
    std::unique_ptr<DictionaryRegistration> dic =
        DictionaryRegistration::Open(std::make_unique<platform::File>(std::move(
            platform::File::OpenForReadWrite(dir_.Path(kDic)).value())));
    RegisteringSink reports(dic.get(), &out_, &console_, false);
    MemoryByteSource source(word_file);
    LineReader reader(&source);
    ExpandWordFile(&reader, &out_, &reports);
    dic->Finish();
    final_file_ = *dir_.ReadFile(kDic);
  }

  const std::string& out() const { return out_.bytes(); }
  const std::string& final_file() const { return final_file_; }

 private:
  e2e::TempDir dir_;
  StringSink out_;
  StringSink console_;
  std::string final_file_;
};

}  // namespace moriven::faults

#endif  // MORIVEN_TESTS_FAULTS_FAULT_UTIL_H_
