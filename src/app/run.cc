#include "app/run.h"

#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/command_line.h"
#include "app/help.h"
#include "app/run_channels.h"
#include "app/run_texts.h"
#include "platform/charset.h"
#include "platform/console.h"
#include "platform/path.h"
#include "platform/signals.h"
#include "text/sjis_literal.h"

namespace moriven {
namespace {

constexpr std::string_view kBanner = "ＭＯＲＩＶＥｎ ver. 1.00"_sj;
// The usage line names no option: on a terminal, where to find them.
constexpr std::string_view kHelpPointer =
    "使いかたとオプションは moriven --help で出ます."_sj;
constexpr std::string_view kNoFileMessage = "### ファイルを指定してください"_sj;
constexpr std::string_view kNoWordFileMessage =
    "### 単語ファイルがありません"_sj;
constexpr std::string_view kBadParameterMessage = "### パラメータが違います"_sj;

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
      FailWithUsage(kNoFileMessage,
                    platform::DetailOf(FailureSubject::kFirstArgument,
                                       *not_a_file, path));
  }
}

std::unique_ptr<platform::File> OpenWordFile(const std::string& path) {
  platform::Result<platform::File> opened =
      path == kStandardInputName ? platform::File::OpenStandardInput()
                                 : platform::File::OpenForReading(path);
  if (!opened.ok()) {
    FailWithUsage(
        kNoWordFileMessage,
        platform::DetailOf(FailureSubject::kWordFileOpen, opened.error()));
  }
  // A directory opens on this platform, but it is no word file.
  if (opened.value().IsDirectory()) {
    FailWithUsage(kNoWordFileMessage,
                  {FailureSubject::kWordFileOpen, FileProblem::kDirectory});
  }
  return std::make_unique<platform::File>(std::move(opened.value()));
}

// Returns whether the listing mode is asked for.
bool CheckOptions(const std::vector<std::string>& args) {
  bool listing = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    switch (ClassifyOption(args[i])) {
      case Option::kExtra:
        listing = true;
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
  return listing;
}

// The paths the run names, from the line and TMP's value alone.
RunNames NamesOf(const ParsedArguments& line,
                 const std::optional<std::string>& tmp,
                 const CommandOptions& options) {
  RunNames names;
  if (!line.ordinary.empty()) names.word_file = line.ordinary[0];
  names.dictionary =
      options.output.value_or(tmp.value_or("") + std::string(kDictionaryName));
  return names;
}

}  // namespace

RunPlan PrepareRun(const ParsedArguments& line,
                   const std::optional<std::string>& tmp,
                   const RunRequest& request, const RunChannels& io,
                   platform::FileSystem* files) {
  const CommandOptions& options = request.options;
  const std::vector<std::string>& args = line.ordinary;
  if (!options.quiet) WriteBanner(io.console);
  if (args.empty() || args[0].empty()) FailWithUsage(kNoFileMessage);
  CheckFirstArgument(args[0]);
  RunPlan plan;
  // Before the options are looked at.
  plan.word_file = OpenWordFile(request.names.word_file);
  // Its encoding decides the console's when that is redirected.
  plan.word_source = std::make_unique<WordFileSource>(plan.word_file.get(),
                                                      request.input_encoding);
  if (io.word_file_read) io.word_file_read(plan.word_source->utf8());
  plan.listing_mode = CheckOptions(args) || options.list;
  // The options taken out of the line are judged after the line's own,
  // those of the environment first.
  if (request.refused_environment_option) {
    FailWithUsage(kBadParameterMessage,
                  {FailureSubject::kEnvironmentOption, FileProblem::kNone,
                   *request.refused_environment_option});
  }
  if (!line.missing_value.empty()) {
    FailWithUsage(kBadParameterMessage,
                  {FailureSubject::kOptionValue, FileProblem::kNone,
                   std::string(line.missing_value)});
  }
  if (auto conflict = FindBadCombination(options, plan.listing_mode)) {
    std::string pair(conflict->first);
    pair.append(" と "_sj);
    pair.append(conflict->second);
    FailWithUsage(kBadParameterMessage,
                  {FailureSubject::kOptionMix, FileProblem::kNone, pair});
  }
  InputEncoding input_encoding;
  std::optional<OutputEncoding> output_encoding;
  if (!EncodingsOf(options, &input_encoding, &output_encoding)) {
    const std::optional<std::string>& input = options.input_encoding;
    const bool input_unknown = input && !InputEncodingNamed(*input);
    FailWithUsage(kBadParameterMessage,
                  {FailureSubject::kEncodingName, FileProblem::kNone,
                   input_unknown ? *input : options.encoding.value_or("")});
  }
  std::optional<std::string> refused_backup;
  const BackupPolicy backup_policy = BackupPolicyOf(
      options, platform::EnvironmentValue(kVersionControlVariable),
      platform::EnvironmentValue(kBackupSuffixVariable), &refused_backup);
  if (refused_backup) {
    FailWithUsage(kBadParameterMessage, {FailureSubject::kBackupValue,
                                         FileProblem::kNone, *refused_backup});
  }
  if (plan.listing_mode) return plan;  // no dictionary is touched

  const std::string& path = request.names.dictionary;
  if (!options.output && tmp && io.console_terminal) {
    WriteTmpNote(*tmp, path, io.console);
  }
  plan.update =
      BeginRunUpdate(path, *plan.word_file, options, backup_policy, io, files);
  plan.dictionary_shown_path = plan.update->ShownPath();
  return plan;
}

namespace {

// A write to standard output refused because the program reading it
// closed the pipe ("| head"): the run ends as a filter does, quietly.
bool IsClosedOutput(const FatalError& error) {
  return error.detail() &&
         error.detail()->subject == FailureSubject::kStandardOutputWrite &&
         error.detail()->problem == FileProblem::kOutputClosed;
}

// On a terminal, after standard output was closed: the run ended there,
// nothing was committed, and the path holds what it held before the run.
void WriteClosedOutputNote(const RunRequest& request, const RunPlan& plan,
                           OutputSink* console) {
  if (request.output_redirected && !request.options.quiet) {
    console->Write(kLineEnd);  // ends a progress line
  }
  console->Write("標準出力が閉じられたので終了しました. "_sj);
  // The path as the closing line would have shown it.
  WriteUnchangedNote(plan.dictionary_shown_path.empty()
                         ? platform::AbsolutePath(request.names.dictionary)
                         : plan.dictionary_shown_path,
                     console);
}

// The exit steps of every run. Standard output is flushed before the
// failure is shown; when that flush fails, its run-time error is the one
// shown (the sink discards everything after a failure), unless the reader
// went away after another failure, which then stays the run's.
// With detail_names, a failure's detail line is shown too; on a terminal,
// the usage line after an error is followed by a pointer to --help. Then
// the plan, when preparing made one, is closed.
int EndRun(std::optional<FatalError>* failure, const RunNames* detail_names,
           bool console_terminal, platform::BufferedFdSink* out,
           OutputSink* console, platform::Keyboard* keyboard,
           std::optional<RunPlan>* plan) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      out->Flush();
      if (*failure && !IsClosedOutput(**failure)) {
        WriteFailure(**failure, detail_names, console);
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
  // Close errors are discarded here. An update that did not commit is
  // aborted, the old file left as it was.
  if (*plan) {
    (*plan)->update.reset();
    (*plan)->word_file->Close();
  }
  keyboard->FlushKeyboard();  // keys typed during the run stay here
  keyboard->Restore();
  return *failure ? (*failure)->exit_code() : 0;
}

// --help or --version: the program's own texts, standing alone. In a file
// or pipe they follow the locale unless --encoding says otherwise.
void WriteProgramText(const RunRequest& request,
                      std::optional<OutputEncoding> output_encoding,
                      platform::BufferedFdSink* out, OutputSink* io_out) {
  std::unique_ptr<platform::ConvertingSink> utf8_help;
  if (!output_encoding && request.output_redirected &&
      platform::LocaleIsUtf8()) {
    utf8_help = platform::ConvertingSink::Open(kUtf8Charset, out,
                                               platform::LineEnds::kLf);
  }
  OutputSink* help_out = utf8_help ? utf8_help.get() : io_out;
  if (request.options.help) {
    WriteHelp(help_out);
  } else {
    WriteVersion(help_out);
  }
}

// The phases of a run that lists or registers, from the banner to the
// exit code of a complete run; the plan is kept in *plan for the exit
// steps.
int RunPhases(const ParsedArguments& line,
              const std::optional<std::string>& tmp, const RunRequest& request,
              const RunChannels& io, TerminalChannels* terminal,
              platform::BufferedFdSink* out, platform::FileSystem* files,
              std::optional<RunPlan>* plan) {
  RunPlan& run = plan->emplace(PrepareRun(line, tmp, request, io, files));
  if (run.listing_mode && request.output_redirected) {
    out->SetCapacity(platform::BufferedFdSink::kLargeBufferSize);
  }
  const RunTally tally = RunMainLoop(io, request, &run);
  terminal->Finish();
  out->Flush();  // a failed report must not be followed by the closing line
  const bool show_hint = io.console_terminal || request.options.verbose;
  EndIfNothingRead(run, tally, show_hint, io.console);
  CommitDictionary(request.options, run.update.get());
  WriteClosingLine(request, run, io.console);
  if (io.console_terminal || request.options.verbose) {
    WriteRunSummary(request, run, tally);
  }
  return CompleteRunCode(request, tally);
}

}  // namespace

int RunMoriven(int argc, char** argv) {
  platform::EnsureStandardDescriptors();
  platform::SignalGuard signals;
  platform::BufferedFdSink out(kStandardOutput);
  bool shared = platform::SameScreen(kStandardOutput, kConsoleDescriptor);
  platform::ConsoleSink console(kConsoleDescriptor, shared ? &out : nullptr);
  platform::Keyboard keyboard(kStandardInput);
  platform::SystemFileSystem files;
  RunRequest request;
  const std::vector<std::string> args = platform::ProgramArguments(argc, argv);
  if (auto value = platform::EnvironmentValue(kOptionsVariable)) {
    request.refused_environment_option =
        TakeEnvironmentOptions(*value, &request.options);
  }
  const ParsedArguments line = ParseLineOverEnvironment(args, &request.options);
  // A bad name is refused by PrepareRun; the channels keep their own rule.
  std::optional<OutputEncoding> output_encoding;
  EncodingsOf(request.options, &request.input_encoding, &output_encoding);
  TerminalChannels terminal(&out, &console, &keyboard, output_encoding);
  const RunChannels& io = terminal.channels();
  request.output_redirected = !platform::IsConsoleHandle(kStandardOutput);
  const std::optional<std::string> tmp = platform::EnvironmentValue("TMP");
  request.names = NamesOf(line, tmp, request.options);

  std::optional<RunPlan> plan;  // what preparing made, once it returned
  std::optional<FatalError> failure;
  int signal = 0;
  int code = 0;
  try {
    if (request.options.help || request.options.version) {
      WriteProgramText(request, output_encoding, &out, io.out);
    } else {
      code = RunPhases(line, tmp, request, io, &terminal, &out, &files, &plan);
    }
  } catch (const FatalError& e) {
    // A reader that went away ends the run as any early end does: nothing
    // is committed, the old dictionary stays.
    failure = e;
  } catch (const std::bad_alloc&) {
    failure =
        FatalError::Runtime(kErrorMemoryExhausted, kAppSegment, kSiteMemory)
            .About({FailureSubject::kMemory});
  } catch (const platform::Interrupted& i) {
    signal = i.signal;
  }
  // The person at a terminal, or one who asks with --verbose, is told what
  // failed and why; a console sent to a file or pipe otherwise keeps the
  // failure's own bytes.
  const bool show_detail = io.console_terminal || request.options.verbose;
  terminal.SettleConsole(&console);
  const int failure_code =
      EndRun(&failure, show_detail ? &request.names : nullptr,
             io.console_terminal, &out, io.console, &keyboard, &plan);
  if (failure && IsClosedOutput(*failure)) {
    if (plan && !plan->listing_mode && io.console_terminal) {
      WriteClosedOutputNote(request, *plan, io.console);
    }
    console.WriteHeldProgress();
    platform::EndAsClosedOutput();
  }
  // A signal the run took no more note of (the dictionary was in place, or
  // the listing written) still ends the process.
  if (signal == 0) signal = platform::PendingSignal();
  if (signal != 0) {
    console.WriteHeldProgress();  // the count the run had reached
    platform::EndBySignal(signal);
  }
  return failure_code != 0 ? failure_code : code;
}

}  // namespace moriven
