#include "app/run.h"

#include <array>
#include <new>
#include <utility>

#include "app/command_line.h"
#include "app/deferred_sink.h"
#include "app/form_registration.h"
#include "app/help.h"
#include "app/word_source.h"
#include "conjugation/listing.h"
#include "conjugation/verb_recognition.h"
#include "dictionary/block_file.h"
#include "dictionary/replacement.h"
#include "platform/file_system.h"
#include "platform/console.h"
#include "platform/path.h"
#include "platform/signals.h"
#include "platform/terminal_text.h"
#include "platform/charset.h"
#include "text/dbcs.h"
#include "text/sjis_literal.h"
#include "text/visible_controls.h"
#include "wordfile/line_reader.h"
#include "wordfile/word_line.h"

namespace moriven {
namespace {

constexpr std::string_view kBanner = "ＭＯＲＩＶＥｎ ver. 1.00"_sj;
constexpr std::string_view kUsageLine = "usage : MORIVEN ファイル名"_sj;
// The usage line names no option: on a terminal, where to find them.
constexpr std::string_view kHelpPointer =
    "使いかたとオプションは moriven --help で出ます."_sj;
constexpr std::string_view kNoFileMessage = "### ファイルを指定してください"_sj;
constexpr std::string_view kNoWordFileMessage = "### 単語ファイルがありません"_sj;
constexpr std::string_view kBadParameterMessage = "### パラメータが違います"_sj;
constexpr std::string_view kCannotCreateMessage = "### ファイルが作成できません"_sj;
constexpr std::string_view kExistsText = "はすでに存在します."_sj;
constexpr std::string_view kOverwriteQuestion =
    "上書きしてよろしいですか？(y/n) "_sj;
constexpr std::string_view kCreatedText = "を作成しました"_sj;
constexpr std::string_view kAddedText = "に追加しました"_sj;
constexpr std::string_view kRemovedText = "から削除しました"_sj;
constexpr std::string_view kDoneText = "終了しました"_sj;

constexpr int kStandardInput = 0;
constexpr int kStandardOutput = 1;
constexpr int kConsoleDescriptor = 2;

// The answer keys: "Y", "N" and the half-width katakana bytes that share
// their keys on a Japanese keyboard.
constexpr std::uint8_t kYesKeys[] = {0x59, 0xD7, 0xD0};  // Y ﾗ ﾐ
constexpr std::uint8_t kNoKeys[] = {0x4E, 0xD2, 0xDD};   // N ﾒ ﾝ

std::uint8_t AsciiUpper(std::uint8_t c) {
  return c >= 'a' && c <= 'z' ? static_cast<std::uint8_t>(c - 'a' + 'A') : c;
}

template <std::size_t N>
bool IsOneOf(std::uint8_t key, const std::uint8_t (&keys)[N]) {
  for (std::uint8_t k : keys) {
    if (k == key) return true;
  }
  return false;
}

// A path in double quotes, its bytes as they are.
void WriteQuotedPath(OutputSink* console, std::string_view path) {
  console->Write("\"");
  console->WritePath(path);
  console->Write("\"");
}

void WriteBanner(OutputSink* console) {
  console->Write(kLineEnd);
  console->WriteLine(kBanner);
  console->Write(kLineEnd);
}

void CheckFirstArgument(std::string_view arg) {
  std::string path(arg);
  std::optional<platform::FileError> not_a_file;
  if (!arg.empty()) not_a_file = platform::WhyNotExistingFile(path);
  switch (ClassifyFirstArgument(arg, !not_a_file)) {
    case FirstArgument::kWordFile:
      return;
    case FirstArgument::kUsage:
      FailWithUsage({});
    case FirstArgument::kNoFile:
      // Taken for an option because no such file is there: say why.
      FailWithUsage(kNoFileMessage, platform::DetailOf(
                                        FailureSubject::kFirstArgument,
                                        *not_a_file, path));
  }
}

void OpenWordFile(RunState* state) {
  const std::string& path = state->word_file_name;
  platform::Result<platform::File> opened =
      path == kStandardInputName ? platform::File::OpenStandardInput()
                                 : platform::File::OpenForReading(path);
  if (!opened.ok()) {
    FailWithUsage(kNoWordFileMessage,
                  platform::DetailOf(FailureSubject::kWordFileOpen,
                                     opened.error()));
  }
  // A directory opens on this platform, but it is no word file.
  if (opened.value().IsDirectory()) {
    FailWithUsage(kNoWordFileMessage,
                  {FailureSubject::kWordFileOpen, FileProblem::kDirectory});
  }
  state->word_file = std::move(opened.value());
}

// Returns whether the listing mode is asked for.
bool CheckOptions(const std::vector<std::string>& args) {
  bool extra = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    switch (ClassifyOption(args[i])) {
      case Option::kExtra:
        extra = true;
        break;
      case Option::kNoEffect:
        break;
      case Option::kUsage:
        FailWithUsage({});
      case Option::kBad:
        // "-" too: an option of the GNU style that is none of ours.
        FailWithUsage(kBadParameterMessage,
                      {args[i].starts_with('/') || args[i].starts_with('-')
                           ? FailureSubject::kUnknownOption
                           : FailureSubject::kNotAnOption,
                       FileProblem::kNone, args[i]});
    }
  }
  return extra;
}

// No key is ever read from the word file: when it is standard input, the
// question meets the end of the key input at once.
class NoKeys : public platform::KeySource {
 public:
  std::optional<std::uint8_t> WaitKey() override { return std::nullopt; }
};

[[noreturn]] void FailToCreate(const platform::FileError& error,
                               const std::string& path) {
  FailWithUsage(kCannotCreateMessage,
                platform::DetailOf(FailureSubject::kDictionaryCreate, error,
                                   path));
}

// Asks before the existing dictionary is overwritten; a No ends the run
// with the file left as it was. --yes answers before the question is
// shown; --no-clobber ends the run after its first line.
void ConfirmOverwrite(const std::string& shown_path,
                      const platform::File& word_file,
                      const CommandOptions& options, const RunChannels& io) {
  if (options.yes) return;
  NoKeys no_keys;
  platform::KeySource* keys = word_file.IsStandardInput() ? &no_keys : io.keys;
  keys->Prepare();
  WriteQuotedPath(io.console, shown_path);
  io.console->Write(" ");
  io.console->WriteLine(kExistsText);
  if (options.no_clobber) throw FatalError::Message({}, 1);
  io.console->Write(kLineEnd);
  io.console->Write(kOverwriteQuestion);
  bool yes = false;
  try {
    yes = AskYesNo(keys, io.console);
  } catch (const platform::Interrupted&) {
    // The shell's prompt must not follow "(y/n) " on the same line.
    if (io.console_terminal) io.console->Write(kLineEnd);
    throw;
  }
  if (!yes) {
    throw FatalError::Message({}, 1);  // the file is closed on the way out
  }
  io.console->Write(kLineEnd);
}

// TMP=/tmp/work puts the dictionary into /tmp as /tmp/workKOV$$$.DIC: on a
// terminal, a TMP that lacks its final separator (whether or not it names
// a directory) is pointed out once, before anything is written.
void WriteTmpNote(const std::string& tmp, const std::string& path,
                  OutputSink* console) {
  if (tmp.empty() || platform::EndsWithSeparator(tmp)) return;
  console->Write("TMP の最後に \""_sj);
  console->Write(platform::kDirectorySeparator);
  console->Write("\" がないので、辞書は "_sj);
  WriteQuotedPath(console, platform::AbsolutePath(path));
  console->WriteLine(" に作られます."_sj);
  console->Write("ディレクトリ "_sj);
  WriteQuotedPath(console, tmp);
  console->Write(" の中に作るには TMP="_sj);
  console->WritePath(tmp);
  console->Write(platform::kDirectorySeparator);
  console->WriteLine(" としてください."_sj);
  console->Write(kLineEnd);
}

}  // namespace

void OpenRunDictionary(const std::string& path, const platform::File& word_file,
                       const CommandOptions& options, const RunChannels& io,
                       RunDictionaryFiles* run_files, bool* kept) {
  *kept = false;
  RunDictionaryFiles& files = *run_files;
  platform::Result<platform::PathLock> lock = platform::PathLock::Take(path);
  if (!lock.ok()) {
    // A lock another run holds, or something at the lock's name that is
    // not a lock file of this user's, is named; else the dictionary.
    const FileProblem problem = lock.error().problem;
    const bool about_lock = problem == FileProblem::kLocked ||
                            problem == FileProblem::kSymbolicLink ||
                            problem == FileProblem::kNotRegular ||
                            problem == FileProblem::kOtherUsersFile;
    FailToCreate(lock.error(),
                 about_lock ? platform::PathLock::LockPathOf(path) : path);
  }
  files.lock = std::move(lock.value());
  platform::File old_file;
  platform::Result<platform::File> existing =
      platform::File::OpenForUpdate(path);
  if (existing.ok()) {
    old_file = std::move(existing.value());
    if (old_file.SameFileAs(word_file)) {
      FailToCreate({FileProblem::kWordFile}, path);
    }
    if (options.add || options.remove) {
      *kept = true;  // registration and removal check it before they write
    } else {
      ConfirmOverwrite(platform::AbsolutePathNaming(path, old_file), word_file,
                       options, io);
    }
  } else if (existing.error().problem != FileProblem::kNotFound ||
             options.remove) {
    // Whatever stands at the path and was refused is never replaced; with
    // nothing there to take forms out of, no file is made for a removal.
    FailToCreate(existing.error(), path);
  }
  files.lock.RemoveLeftover();
  platform::Result<platform::File> created =
      files.lock.CreateBeside(&files.new_path);
  if (!created.ok()) FailToCreate(created.error(), path);
  files.new_file = std::move(created.value());
  if (old_file.is_open()) {
    if (auto error = files.new_file.KeepModeOf(old_file)) {
      FailToCreate(*error, path);
    }
  }
  if (*kept) {
    if (auto error = files.new_file.CopyFrom(old_file)) {
      throw WriteFailed(*error);
    }
  } else {
    CreateEmptyDictionary(files.new_file);
  }
}

std::string ShownPathOf(const std::string& path,
                        const RunDictionaryFiles& files) {
  // The new file stands beside the path under a longer name: the name that
  // the system resolves for it, less what the new file's name adds.
  const std::string shown =
      platform::AbsolutePathNaming(files.new_path, files.new_file);
  return shown.substr(0, shown.size() - (files.new_path.size() - path.size()));
}

void CommitDictionary(RunState* state) {
  if (!state->dictionary) return;
  state->dictionary->Finish();
  state->dictionary.reset();  // closed before the rename, as Windows needs
  platform::SystemFileSystem system;
  RunDictionaryFiles& files = state->dictionary_files;
  ReplaceDictionary(&system, files.new_path, state->dictionary_path);
  files.new_path.clear();
  files.lock.Release();
}

void FailWithUsage(std::string_view message) {
  throw FatalError::Usage(message);
}

void FailWithUsage(std::string_view message, FailureDetail detail) {
  throw FatalError::Usage(message).About(std::move(detail));
}

bool AskYesNo(platform::KeySource* keys, OutputSink* console) {
  for (;;) {
    std::optional<std::uint8_t> key = keys->WaitKey();
    bool yes = key && IsOneOf(AsciiUpper(*key), kYesKeys);
    if (yes || !key || IsOneOf(AsciiUpper(*key), kNoKeys)) {
      console->WriteLine(yes ? "Yes" : "No");
      return yes;
    }
  }
}

void PrepareRun(const ParsedArguments& line,
                const std::optional<std::string>& tmp, const RunChannels& io,
                RunState* state) {
  const std::vector<std::string>& args = line.ordinary;
  if (!state->options.quiet) WriteBanner(io.console);
  if (args.empty() || args[0].empty()) FailWithUsage(kNoFileMessage);
  CheckFirstArgument(args[0]);
  state->word_file_name = args[0];
  OpenWordFile(state);  // before the options are looked at
  // Its encoding decides the console's when that is redirected.
  state->word_source =
      std::make_unique<WordFileSource>(&state->word_file, state->input_encoding);
  state->likely_encoding = state->word_source->likely_encoding();
  if (io.word_file_read) io.word_file_read(state->word_source->utf8());
  state->extra_mode = CheckOptions(args) || state->options.list;
  // The options taken out of the line are judged after the line's own,
  // those of the environment first.
  if (state->refused_environment_option) {
    FailWithUsage(kBadParameterMessage,
                  {FailureSubject::kEnvironmentOption, FileProblem::kNone,
                   *state->refused_environment_option});
  }
  if (!line.missing_value.empty()) {
    FailWithUsage(kBadParameterMessage,
                  {FailureSubject::kOptionValue, FileProblem::kNone,
                   std::string(line.missing_value)});
  }
  if (auto conflict = FindBadCombination(state->options, state->extra_mode)) {
    std::string pair(conflict->first);
    pair.append(" と "_sj);
    pair.append(conflict->second);
    FailWithUsage(kBadParameterMessage,
                  {FailureSubject::kOptionMix, FileProblem::kNone, pair});
  }
  std::optional<OutputEncoding> output_encoding;
  if (!EncodingsOf(state->options, &state->input_encoding, &output_encoding)) {
    const std::optional<std::string>& input = state->options.input_encoding;
    const bool input_unknown = input && !InputEncodingNamed(*input);
    FailWithUsage(kBadParameterMessage,
                  {FailureSubject::kEncodingName, FileProblem::kNone,
                   input_unknown ? *input : state->options.encoding.value_or("")});
  }
  if (state->extra_mode) return;  // no dictionary is touched

  state->dictionary_path = state->options.output.value_or(
      tmp.value_or("") + std::string(kDictionaryName));
  if (!state->options.output && tmp && io.console_terminal) {
    WriteTmpNote(*tmp, state->dictionary_path, io.console);
  }
  OpenRunDictionary(state->dictionary_path, state->word_file, state->options,
                    io, &state->dictionary_files,
                    &state->dictionary_options.existing);
  state->dictionary_shown_path =
      ShownPathOf(state->dictionary_path, state->dictionary_files);
}

void RunMainLoop(const RunChannels& io, RunState* state) {
  WordFileSource& source = *state->word_source;
  OutputSink* out = source.utf8() && io.utf8_out != nullptr ? io.utf8_out
                                                            : io.out;
  state->report = std::make_unique<RunReport>(
      io.console, state->word_file_name, state->options.verbose);
  RunReport* report = state->report.get();
  std::optional<RegisteringSink> registering;
  std::optional<RemovingSink> removing;
  FormSink* forms = nullptr;
  if (!state->extra_mode) {
    state->dictionary = Dictionary::Open(
        std::make_unique<platform::File>(
            std::move(state->dictionary_files.new_file)),
        state->dictionary_options);
    // Quiet: no progress line.
    if (state->options.remove) {
      forms = &removing.emplace(state->dictionary.get(), out);
    } else {
      forms = &registering.emplace(
          state->dictionary.get(), out, report->progress_console(),
          state->output_redirected && !state->options.quiet);
    }
  }
  // Forms each verb's entry lists, counted once rather than per entry.
  std::array<int, 4> listed_per_verb{};
  for (VerbKind kind : {kVerbIku, kVerbYuku, kVerbKuru, kVerbSuru}) {
    listed_per_verb[kind] = ListingFormCount(kind);
  }
  LineReader reader(&source);
  SpecialVerbCheck check;
  Text255 line;  // the line read last; the forms' lines are composed here
  WordEntry entry;
  while (!reader.AtEnd()) {
    platform::ThrowIfInterrupted();
    if (!NextEntry(&reader, &line, out, &check, &entry, report)) {
      continue;  // the file ended after refused lines
    }
    if (state->extra_mode) {
      ListEntry(entry, check.last(), &line, out);
      report->FormsListed(listed_per_verb[check.last().verb_kind]);
    } else {
      ExpandEntry(entry, check.last(), false, &line, forms);
    }
  }
  if (state->dictionary && state->options.remove) {
    state->tally = {state->dictionary->RemovedCount(),
                    state->dictionary->AbsentCount(),
                    state->dictionary->RefusedCount()};
  } else if (state->dictionary) {
    state->tally = {state->dictionary->RegisteredCount(),
                    state->dictionary->PresentCount(),
                    state->dictionary->RefusedCount()};
  }
  // A signal during the last read ends the run by it, not with the
  // closing line.
  platform::ThrowIfInterrupted();
}

void WriteClosingLine(const RunState& state, OutputSink* console) {
  if (state.extra_mode) {
    console->WriteLine(kDoneText);
    return;
  }
  // The extra line end ends the progress line, which stops at a bare CR.
  if (state.output_redirected && !state.options.quiet) {
    console->Write(kLineEnd);
  }
  console->Write(kLineEnd);
  WriteQuotedPath(console, state.dictionary_shown_path);
  console->Write(" ");
  console->WriteLine(state.options.remove ? kRemovedText
                     : state.dictionary_options.existing ? kAddedText
                                                         : kCreatedText);
}

void WriteRunSummary(const RunState& state) {
  if (!state.report) return;
  state.report->WriteEncodingHint(state.likely_encoding);
  if (state.extra_mode) {
    state.report->WriteListingSummary();
  } else {
    state.report->WriteSummary(state.tally, state.options.remove);
  }
  state.report->WriteNothingAccepted();
}

int CompleteRunCode(const RunState& state) {
  const bool refused = (state.report && state.report->refused_lines() != 0) ||
                       state.tally.refused != 0;
  return state.options.strict && refused ? kStrictExitCode : 0;
}

namespace {

// Where a detail line takes the name of what failed from: none, given
// (in quotes, as the user's bytes), given as the program's own text, the
// run's paths.
enum class DetailName { kNone, kGiven, kGivenText, kWordFile, kDictionary };

// A detail line's subject: before, the name in double quotes, after; and
// the reason, for a subject that is its own reason.
struct SubjectWords {
  std::string_view before;
  DetailName name;
  std::string_view after;
  std::string_view reason;
};

SubjectWords WordsOf(FailureSubject subject) {
  using enum FailureSubject;
  constexpr std::string_view kArgument = "引数 "_sj;
  constexpr std::string_view kWordFile = "単語ファイル "_sj;
  constexpr std::string_view kDictionary = "辞書ファイル "_sj;
  switch (subject) {
    case kFirstArgument:
      return {kArgument, DetailName::kGiven, {}, {}};
    case kUnknownOption:
      return {kArgument, DetailName::kGiven, {},
              "そのようなオプションはありません"_sj};
    case kNotAnOption:
      return {kArgument, DetailName::kGiven, {},
              "オプションは \"/\" で始まります"_sj};
    case kOptionValue:
      return {kArgument, DetailName::kGiven, {}, "値がありません"_sj};
    case kOptionMix:
      return {"オプション "_sj, DetailName::kGivenText, {},
              "いっしょには指定できません"_sj};
    case kEncodingName:
      return {"文字コード "_sj, DetailName::kGiven, {},
              "その名前のものはありません"_sj};
    case kEnvironmentOption:
      return {"環境変数 MORIVEN_OPTIONS の "_sj, DetailName::kGiven, {},
              "ここには書けません (書けるのは -n -v -q --strict "
              "--input-encoding --encoding)"_sj};
    case kWordFileOpen:
      return {kWordFile, DetailName::kWordFile, {}, {}};
    case kWordFileRead:
      return {kWordFile, DetailName::kWordFile, " の読みこみ"_sj, {}};
    case kDictionaryCreate:
      return {kDictionary, DetailName::kDictionary, " の作成"_sj, {}};
    case kDictionaryRead:
      return {kDictionary, DetailName::kDictionary, " の読みこみ"_sj, {}};
    case kDictionaryWrite:
      return {kDictionary, DetailName::kDictionary, " への書きこみ"_sj, {}};
    case kStandardOutputWrite:
      return {"標準出力への書きこみ"_sj, DetailName::kNone, {}, {}};
    case kMemory:
      return {"メモリ"_sj, DetailName::kNone, {}, "足りません"_sj};
  }
  return {};
}

std::string_view ProblemText(FileProblem problem) {
  using enum FileProblem;
  switch (problem) {
    case kNone:
      break;
    case kNotFound:
      return "そのファイルまたはディレクトリはありません"_sj;
    case kPermissionDenied:
      return "アクセスが許可されていません"_sj;
    case kSymbolicLink:
      return "シンボリックリンクです"_sj;
    case kFifo:
      return "FIFO です"_sj;
    case kDevice:
      return "デバイスです"_sj;
    case kDirectory:
      return "ディレクトリです"_sj;
    case kNotRegular:
      return "ふつうのファイルではありません"_sj;
    case kOtherUsersFile:
      return "ほかのユーザーのファイルです"_sj;
    case kOtherUsersLink:
      return "途中にほかのユーザーのシンボリックリンクがあります"_sj;
    case kHardLinked:
      return "ほかの名前でもリンクされたファイルです"_sj;
    case kReadOnly:
      return "読みこみ専用のファイルです"_sj;
    case kLocked:
      return "ほかの実行がロックしています"_sj;
    case kWordFile:
      return "単語ファイルそのものです"_sj;
    case kExists:
      return "作成のあいだにファイルがあらわれました"_sj;
    case kDiskFull:
      return "ディスクに空きがありません"_sj;
    case kFileTooLarge:
      return "ファイルが大きすぎます"_sj;
    case kOutputClosed:
      return "読み手が閉じました"_sj;
    case kFileEndsEarly:
      return "ファイルが途中で終わっています"_sj;
    case kUnnamable:
      return "Shift_JIS にない文字 (?) があって名指しできません"_sj;
    case kOther:
      return "失敗しました"_sj;
  }
  return {};
}

// What failed and why, on one line. A name the detail does not give is
// the run's own path for its subject, as tried (TMP's value unchanged).
void WriteDetailLine(const FailureDetail& detail, const RunState& run,
                     OutputSink* console) {
  const SubjectWords words = WordsOf(detail.subject);
  console->Write(words.before);
  std::string_view name = detail.name;
  if (name.empty() && words.name == DetailName::kWordFile) {
    name = run.word_file_name;
  } else if (name.empty() && words.name == DetailName::kDictionary) {
    name = run.dictionary_path;
  }
  if (words.name == DetailName::kGivenText) {
    console->Write(name);
  } else if (words.name != DetailName::kNone) {
    WriteQuotedPath(console, name);
  }
  console->Write(words.after);
  console->Write(": ");
  console->Write(words.reason.empty() ? ProblemText(detail.problem)
                                      : words.reason);
  // The system's own words for a cause that has none of ours.
  if (detail.problem == FileProblem::kOther && !detail.system_text.empty()) {
    console->Write(" (");
    console->Write(detail.system_text);
    console->Write(")");
  }
  console->Write(kLineEnd);
}

}  // namespace

void WriteFailure(const FatalError& error, const RunState* detail_run,
                  OutputSink* console) {
  auto write_detail = [&] {
    if (detail_run != nullptr && error.detail()) {
      WriteDetailLine(*error.detail(), *detail_run, console);
    }
  };
  switch (error.kind()) {
    case FatalError::Kind::kMessage:
      // A message with a detail ends with its "### " line.
      console->Write(error.message());
      if (!error.message().empty()) write_detail();
      return;
    case FatalError::Kind::kUsage:
      if (!error.message().empty()) {
        console->WriteLine(error.message());
        write_detail();
        console->Write(kLineEnd);
      }
      console->WriteLine(kUsageLine);
      return;
    case FatalError::Kind::kRuntime: {
      std::string line = "Runtime Error ";
      line.append(NumberToText(error.exit_code(), 4, 10));
      line.append(" at ");
      line.append(NumberToText(error.segment(), 4, 16));
      line.append(":");
      line.append(NumberToText(error.offset(), 4, 16));
      console->WriteLine(line);
      write_detail();
      return;
    }
  }
}

namespace {

// The run's channels, converted where they show on a terminal: console and
// standard output to the terminal's charset, typed keys from UTF-8. A
// stream that is no terminal gets the program's own bytes.
class TerminalChannels {
 public:
  // encoding: standard output's (and a redirected console's) encoding as
  // --encoding names it; empty for the run's own rule.
  TerminalChannels(platform::BufferedFdSink* out, OutputSink* console,
                   platform::Keyboard* keyboard,
                   std::optional<OutputEncoding> encoding)
      : channels_{out, console, keyboard} {
    channels_.console_terminal = platform::IsConsoleHandle(kConsoleDescriptor);
    const bool utf8 = encoding == OutputEncoding::kUtf8;
    if (encoding) {
      // Asked for: UTF-8 with LF line ends, or the program's own bytes.
      if (utf8) {
        out_ = platform::ConvertingSink::Open(kUtf8Charset, out,
                                              platform::LineEnds::kLf);
      }
    } else if (auto charset = platform::TerminalCharset(kStandardOutput)) {
      out_ = platform::ConvertingSink::Open(charset->c_str(), out);
    }
    if (auto charset = platform::TerminalCharset(kConsoleDescriptor)) {
      console_ = platform::ConvertingSink::Open(charset->c_str(), console);
    } else if (!channels_.console_terminal && (utf8 || !encoding)) {
      // Redirected: in UTF-8 with LF whenever standard output is UTF-8.
      console_ = platform::ConvertingSink::Open(kUtf8Charset, console,
                                                platform::LineEnds::kCrLfToLf);
    }
    if (out_) channels_.out = out_.get();
    if (console_ && (encoding || channels_.console_terminal)) {
      channels_.console = console_.get();
    } else if (!channels_.console_terminal) {
      // The word file's encoding decides; what comes before is held.
      deferred_console_ = std::make_unique<DeferredSink>();
      channels_.console = deferred_console_.get();
      channels_.word_file_read = [this, console](bool utf8_file) {
        deferred_console_->Choose(utf8_file && console_ ? console_.get()
                                                        : console);
      };
    }
    // What a terminal would obey is shown instead, in front of any
    // conversion (the control bytes are the same in every charset).
    if (platform::IsConsoleHandle(kStandardOutput)) {
      visible_out_ = std::make_unique<VisibleControlsSink>(channels_.out);
      channels_.out = visible_out_.get();
    }
    if (platform::IsConsoleHandle(kConsoleDescriptor)) {
      visible_console_ =
          std::make_unique<VisibleControlsSink>(channels_.console);
      channels_.console = visible_console_.get();
    }
    if (encoding || platform::IsConsoleHandle(kStandardOutput)) {
      channels_.utf8_out = channels_.out;  // the option's or terminal's rule
    } else {
      utf8_out_ = platform::ConvertingSink::Open(kUtf8Charset, out,
                                                 platform::LineEnds::kLf);
      channels_.utf8_out = utf8_out_.get();
    }
    auto key_charset = platform::TerminalCharset(kStandardInput);
    if (key_charset && IsUtf8Name(*key_charset)) {
      keys_ = std::make_unique<platform::Utf8Keys>(keyboard);
      channels_.keys = keys_.get();
    }
  }

  const RunChannels& channels() const { return channels_; }

  // Writes what a conversion keeps of a cut character.
  void Finish() {
    for (auto* sink : {out_.get(), utf8_out_.get()}) {
      if (sink != nullptr) sink->Finish();
    }
  }

  // A run that ends before its word file was read writes its console in
  // the program's own bytes.
  void SettleConsole(OutputSink* console) {
    if (deferred_console_) deferred_console_->Choose(console);
  }

 private:
  RunChannels channels_;
  std::unique_ptr<platform::ConvertingSink> out_, console_, utf8_out_;
  std::unique_ptr<VisibleControlsSink> visible_out_, visible_console_;
  std::unique_ptr<DeferredSink> deferred_console_;
  std::unique_ptr<platform::Utf8Keys> keys_;
};

// A write to standard output refused because the program reading it
// closed the pipe ("| head"): the run ends as a filter does, quietly.
bool IsClosedOutput(const FatalError& error) {
  return error.detail() &&
         error.detail()->subject == FailureSubject::kStandardOutputWrite &&
         error.detail()->problem == FileProblem::kOutputClosed;
}

// On a terminal, after standard output was closed: the run ended there,
// nothing was committed, and the path holds what it held before the run.
void WriteClosedOutputNote(const RunState& state, OutputSink* console) {
  if (state.output_redirected && !state.options.quiet) {
    console->Write(kLineEnd);  // ends a progress line
  }
  console->Write("標準出力が閉じられたので終了しました. 辞書 "_sj);
  // The path as the closing line would have shown it.
  WriteQuotedPath(console, state.dictionary_shown_path.empty()
                               ? platform::AbsolutePath(state.dictionary_path)
                               : state.dictionary_shown_path);
  console->WriteLine(" はこの実行の前のままです."_sj);
}

// The exit steps of every run. Standard output is flushed before the
// failure is shown; when that flush fails, its run-time error is the one
// shown (the sink discards everything after a failure), unless the reader
// went away after another failure, which then stays the run's.
// With show_detail, a failure's detail line is shown too; on a terminal,
// the usage line after an error is followed by a pointer to --help.
int EndRun(std::optional<FatalError>* failure, bool show_detail,
           bool console_terminal, platform::BufferedFdSink* out,
           OutputSink* console, platform::Keyboard* keyboard,
           RunState* state) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      out->Flush();
      if (*failure && !IsClosedOutput(**failure)) {
        WriteFailure(**failure, show_detail ? state : nullptr, console);
        if (console_terminal &&
            (*failure)->kind() == FatalError::Kind::kUsage &&
            !(*failure)->message().empty()) {
          console->WriteLine(kHelpPointer);
        }
      }
      break;
    } catch (const FatalError& e) {
      if (!*failure || !IsClosedOutput(e)) *failure = e;
    }
  }
  // Close errors are discarded here. A new dictionary that did not replace
  // the old one is removed, the old file left as it was.
  state->dictionary.reset();
  RunDictionaryFiles& files = state->dictionary_files;
  files.new_file.Close();
  if (!files.new_path.empty()) {
    platform::SystemFileSystem().Remove(files.new_path);
    files.new_path.clear();
  }
  files.lock.Release();
  state->word_file.Close();
  keyboard->FlushKeyboard();  // keys typed during the run stay here
  keyboard->Restore();
  return *failure ? (*failure)->exit_code() : 0;
}

}  // namespace

int RunMoriven(int argc, char** argv, const DictionaryOptions& options) {
  platform::EnsureStandardDescriptors();
  platform::SignalGuard signals;
  platform::BufferedFdSink out(kStandardOutput);
  bool shared = platform::SameScreen(kStandardOutput, kConsoleDescriptor);
  platform::ConsoleSink console(kConsoleDescriptor, shared ? &out : nullptr);
  platform::Keyboard keyboard(kStandardInput);
  RunState state;
  const std::vector<std::string> args = platform::ProgramArguments(argc, argv);
  if (auto value = platform::EnvironmentValue(kOptionsVariable)) {
    state.refused_environment_option =
        TakeEnvironmentOptions(*value, &state.options);
  }
  const ParsedArguments line = ParseLineOverEnvironment(args, &state.options);
  // A bad name is refused by PrepareRun; the channels keep their own rule.
  std::optional<OutputEncoding> output_encoding;
  EncodingsOf(state.options, &state.input_encoding, &output_encoding);
  TerminalChannels terminal(&out, &console, &keyboard, output_encoding);
  const RunChannels& io = terminal.channels();
  state.dictionary_options = options;
  state.output_redirected = !platform::IsConsoleHandle(kStandardOutput);

  std::optional<FatalError> failure;
  int signal = 0;
  int code = 0;
  try {
    if (state.options.help || state.options.version) {
      // The program's own texts, standing alone: in a file or pipe they
      // follow the locale unless --encoding says otherwise.
      std::unique_ptr<platform::ConvertingSink> utf8_help;
      if (!output_encoding && state.output_redirected &&
          platform::LocaleIsUtf8()) {
        utf8_help = platform::ConvertingSink::Open(kUtf8Charset, &out,
                                                   platform::LineEnds::kLf);
      }
      OutputSink* help_out = utf8_help ? utf8_help.get() : io.out;
      if (state.options.help) {
        WriteHelp(help_out);
      } else {
        WriteVersion(help_out);
      }
    } else {
      PrepareRun(line, platform::EnvironmentValue("TMP"), io, &state);
      if (state.extra_mode && state.output_redirected) {
        out.SetCapacity(platform::BufferedFdSink::kLargeBufferSize);
      }
      RunMainLoop(io, &state);
      terminal.Finish();
      out.Flush();  // a failed report must not be followed by the closing line
      CommitDictionary(&state);
      WriteClosingLine(state, io.console);
      if (io.console_terminal || state.options.verbose) {
        WriteRunSummary(state);
      }
      code = CompleteRunCode(state);
    }
  } catch (const FatalError& e) {
    // A reader that went away ends the run as any early end does: nothing
    // is committed, the old dictionary stays.
    failure = e;
  } catch (const std::bad_alloc&) {
    failure = FatalError::Runtime(kErrorMemoryExhausted, kAppSegment,
                                  kSiteMemory)
                  .About({FailureSubject::kMemory});
  } catch (const platform::Interrupted& i) {
    signal = i.signal;
  }
  // The person at a terminal, or one who asks with --verbose, is told what
  // failed and why; a console sent to a file or pipe otherwise keeps the
  // failure's own bytes.
  const bool show_detail = io.console_terminal || state.options.verbose;
  terminal.SettleConsole(&console);
  const int failure_code =
      EndRun(&failure, show_detail, io.console_terminal, &out, io.console,
             &keyboard, &state);
  if (failure && IsClosedOutput(*failure)) {
    if (!state.extra_mode && !state.dictionary_path.empty() &&
        io.console_terminal) {
      WriteClosedOutputNote(state, io.console);
    }
    console.WriteHeldProgress();
    platform::EndAsClosedOutput();
  }
  if (signal != 0) {
    console.WriteHeldProgress();  // the count the run had reached
    platform::EndBySignal(signal);
  }
  return failure_code != 0 ? failure_code : code;
}

}  // namespace moriven
