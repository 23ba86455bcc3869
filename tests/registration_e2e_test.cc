// The normal mode of the real program with standard output redirected:
// reports, progress lines, closing line and the dictionary, byte for byte.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/form_registration.h"
#include "base/sink.h"
#include "conjugation/expansion.h"
#include "conjugation/verb_recognition.h"
#include "dictionary/block_file.h"
#include "dictionary/checker.h"
#include "dictionary/checker_for_test.h"
#include "dictionary/dictionary.h"
#include "e2e_util.h"
#include "platform/file.h"
#include "test_strings.h"
#include "text/sjis_literal.h"
#include "wordfile/word_line.h"

namespace moriven {
namespace {

const std::string kRegistered(" を登録しました"_sj);
const std::string kAlready(" は登録されています"_sj);
const std::string kBadReading(" は読みが不正です"_sj);

std::string Progress(int count) {
  return std::string("登録中です.. "_sj) + std::to_string(count) +
         std::string(" 件"_sj) + "\r";
}

// What a console sent to a file keeps of progress lines: the last one,
// written before the closing line.
std::string LastProgress(const std::string& lines) {
  if (lines.empty()) return lines;
  const std::size_t end = lines.rfind('\r', lines.size() - 2);
  return end == std::string::npos ? lines : lines.substr(end + 1);
}

// The line ends of a word file.
std::string WordFile(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

struct ProgramRun {
  e2e::RunResult result;
  std::string dictionary;
};

ProgramRun RunNormalMode(const std::string& words) {
  e2e::TempDir dir;
  dir.WriteFile("words.txt", words);
  e2e::RunOptions options;
  options.cwd = dir.path();
  options.tmp = dir.path() + "/";
  // A key waiting on standard input changes nothing: duplicates are still
  // found.
  options.stdin_bytes = "x";
  ProgramRun run;
  run.result = e2e::RunMoriven({"words.txt"}, options);
  run.dictionary = dir.ReadFile("KOV$$$.DIC").value_or("");
  const CheckReport report = CheckDictionary(dir.Path("KOV$$$.DIC"));
  EXPECT_TRUE(report.sound()) << report;
  // The closing line names the dictionary; the rest of the console is the
  // banner in front of the progress lines.
  const std::string closing = "\r\n\r\n\"" + dir.Path("KOV$$$.DIC") + "\" " +
                              std::string("を作成しました"_sj) + "\r\n";
  std::string& err = run.result.err;
  EXPECT_GE(err.size(), closing.size());
  EXPECT_EQ(err.substr(err.size() - std::min(err.size(), closing.size())),
            closing);
  err.resize(err.size() - std::min(err.size(), closing.size()));
  return run;
}

// The forms each line gives, with the line that reports quote.
struct Form {
  std::string line;
  std::size_t reading_codes;
};

class FormCollector : public FormSink {
 public:
  void AcceptForm(const WordEntry& entry, const FormEntry&,
                  std::string_view line) override {
    forms.push_back({std::string(line), entry.reading.size()});
  }
  std::vector<Form> forms;
};

template <typename Sink>
void Expand(const std::string& line, Sink* sink) {
  WordEntry entry;
  Recognition recognition;
  StringSink refused;
  ASSERT_TRUE(ParseWordLine(line, &refused, &entry)) << refused.bytes();
  ASSERT_TRUE(RecognizeSpecialVerb(&entry, &recognition));
  Text255 form_line;
  ExpandEntry(entry, recognition, /*listing_mode=*/false, &form_line, sink);
}

TEST(RegistrationEndToEndTest, ReportsAndProgressLines) {
  const std::string motteiku("もっていく\t\"持って行く\":いく"_sj);
  // A 28-code stem: its forms with endings of four codes have 32.
  std::string long_line;
  for (int i = 0; i < 28; ++i) long_line.append("か"_sj);
  long_line += std::string("いく\t\"行く\":いく"_sj);

  FormCollector first;
  Expand(motteiku, &first);
  ASSERT_EQ(first.forms.size(), 16u);
  EXPECT_EQ(first.forms[0].line,
            std::string("もっていか\t\"持って行か\":拡.(未然)"_sj));
  FormCollector long_forms;
  Expand(long_line, &long_forms);

  std::string out;
  std::string progress;
  int count = 0;
  for (const Form& f : first.forms) {
    out += f.line + kRegistered + "\r\n";
    // The first form went into the empty block: no progress line.
    if (++count > 1) progress += Progress(count);
  }
  for (const Form& f : first.forms) {
    out += f.line + kAlready + "\r\n";
    progress += Progress(count);
  }
  int refused = 0;
  for (const Form& f : long_forms.forms) {
    if (f.reading_codes == 32) {
      out += f.line + kBadReading + "\r\n";
      ++refused;
      continue;
    }
    out += f.line + kRegistered + "\r\n";
    progress += Progress(++count);
  }
  ASSERT_GT(refused, 0);

  const ProgramRun run =
      RunNormalMode(WordFile({motteiku, motteiku, long_line}));
  EXPECT_EQ(run.result.exit_code, 0);
  EXPECT_EQ(run.result.out, out);
  EXPECT_EQ(run.result.err, Banner() + LastProgress(progress));
  EXPECT_EQ(LastProgress(progress), Progress(count));
}

// Runs the lines through the library as the program does, to the same
// standard output, console and file.
struct LibraryRun {
  std::string out;
  std::string progress;
  std::string dictionary;
};

LibraryRun RunInProcess(const std::vector<std::string>& lines) {
  e2e::TempDir dir;
  const std::string path = dir.Path("KOV$$$.DIC");
  {
    platform::File file = std::move(platform::File::Create(path).value());
    CreateEmptyDictionary(&file);
  }
  StringSink out;
  StringSink console;
  {
    std::unique_ptr<DictionaryRegistration> dictionary =
        DictionaryRegistration::Open(std::make_unique<platform::File>(
            std::move(platform::File::OpenForReadWrite(path).value())));
    RegisteringSink reports(dictionary.get(), &out, &console,
                            /*output_redirected=*/true);
    for (const std::string& line : lines) Expand(line, &reports);
    dictionary->Finish();
  }
  return {out.bytes(), console.bytes(), *dir.ReadFile("KOV$$$.DIC")};
}

TEST(RegistrationEndToEndTest, ExtensionBlocksAndSplits) {
  // Ascending stems: new groups mostly go after the last one, so the last
  // block fills and the chain grows at its end; the いく forms that sort in
  // front of いけ split full blocks on the way.
  std::vector<std::string> lines;
  const std::string_view kKana[] = {"あ"_sj, "か"_sj, "さ"_sj, "た"_sj,
                                    "な"_sj, "は"_sj, "ま"_sj, "や"_sj};
  for (std::string_view a : kKana) {
    for (std::string_view b : kKana) {
      lines.push_back(std::string(a) + std::string(b) +
                      std::string("いく\t\"持って行く\":いく"_sj));
    }
  }
  const LibraryRun expected = RunInProcess(lines);
  ASSERT_NE(expected.out.find("### 拡張ブロックを作成します #1\r\n"_sj),
            std::string::npos);

  const ProgramRun run = RunNormalMode(WordFile(lines));
  EXPECT_EQ(run.result.exit_code, 0);
  EXPECT_EQ(run.result.out, expected.out);
  EXPECT_EQ(run.result.err, Banner() + LastProgress(expected.progress));
  EXPECT_EQ(run.dictionary, expected.dictionary);
}

}  // namespace
}  // namespace moriven
