// Run control: the run sequence from the banner to the exit code.
//
// RunMoriven is the whole program: it binds the channels to the standard
// descriptors, runs PrepareRun and the main loop, and ends every run, an
// orderly one or not, through the exit steps: standard output flushed, the
// failure shown on the console, the word file and the dictionary closed,
// keys typed ahead discarded, the terminal restored.
#ifndef MORIVEN_APP_RUN_H_
#define MORIVEN_APP_RUN_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "app/run_report.h"
#include "app/word_source.h"
#include "dictionary/dictionary.h"
#include "platform/file.h"
#include "platform/keyboard.h"
#include "platform/path_lock.h"
#include "base/error_sites.h"
#include "base/fatal_error.h"
#include "base/sink.h"

namespace moriven {

// The exit code of --strict when anything was refused; no other failure
// uses it.
inline constexpr int kStrictExitCode = 10;

// The name of the dictionary file, put directly after the value of TMP.
inline constexpr std::string_view kDictionaryName = "KOV$$$.DIC";

// The files of the run's dictionary, held from before the question to
// after the new dictionary has replaced the old one.
struct RunDictionaryFiles {
  platform::PathLock lock;
  platform::File new_file;
  std::string new_path;  // empty once renamed over the path or removed
};

// The program-wide state of one run, owned by the run sequence.
struct RunState {
  CommandOptions options;  // taken out of MORIVEN_OPTIONS and the line
  // What MORIVEN_OPTIONS held that it may not; its options are then unused.
  std::optional<std::string> refused_environment_option;
  bool extra_mode = false;
  bool output_redirected = false;  // standard output is not a terminal
  std::string word_file_name;      // never cut: a cut path names another file
  platform::File word_file;
  // The word file as the line reader sees it; made once the file is open.
  std::unique_ptr<WordFileSource> word_source;
  std::string dictionary_path;  // never cut, as word_file_name
  // The absolute path that names the dictionary, for the closing line.
  std::string dictionary_shown_path;
  // The dictionary's lock, the new file built beside the path (handed to
  // dictionary) and its name, until it is renamed over the path.
  RunDictionaryFiles dictionary_files;
  // What the run tells about its lines and forms; set by RunMainLoop
  // (before the dictionary, which writes its progress line through it).
  std::unique_ptr<RunReport> report;
  std::unique_ptr<Dictionary> dictionary;  // normal mode, once opened
  DictionaryOptions dictionary_options;    // how it is opened
  InputEncoding input_encoding = InputEncoding::kAuto;  // --input-encoding
  RegistrationTally tally;  // normal mode, after the main loop
  InputEncoding likely_encoding = InputEncoding::kAuto;  // for the hint
};

// The channels a run writes to and reads its keys from.
struct RunChannels {
  OutputSink* out;      // standard output: reports and the listing
  OutputSink* console;  // Console: everything meant for the user
  platform::KeySource* keys;
  // Standard output for a UTF-8 word file, whose reports and listing go out
  // in UTF-8 with LF line ends; out when null.
  OutputSink* utf8_out = nullptr;
  bool console_terminal = false;  // console shows on a terminal
  // Told once the word file's encoding is known whether it is UTF-8 (a
  // redirected console then takes that encoding); may be empty.
  std::function<void(bool utf8)> word_file_read = nullptr;
};

// Banner, command line, word file and, in the normal mode, the empty
// dictionary. line holds the ordinary arguments, in order, that are left
// once state->options were taken out; tmp is the value of TMP. Returns only
// when the run can go on; throws FatalError.
void PrepareRun(const ParsedArguments& line,
                const std::optional<std::string>& tmp, const RunChannels& io,
                RunState* state);

// Makes the dictionary of this run alone, built in a new file beside path that
// holds the empty dictionary, or with options.add a copy of the existing
// file (then *kept is set); path's lock is taken first, without waiting,
// and held. An existing file is replaced only after the user's yes (asked
// on io) and its permission bits go to the new file. The path is opened
// once, never through a symbolic link and only as a regular file; every
// refusal, a lock another run holds, and a file that is word_file itself
// end the run with "### ファイルが作成できません" and the usage line, the
// FatalError naming why. Keys are never read from word_file.
// options.yes answers yes before the question is shown; with
// options.no_clobber an existing file ends the run after the question's
// first line. The files go to *files as soon as they are made, so that the
// exit steps remove the new file of a run that ends on the way.
void OpenRunDictionary(const std::string& path, const platform::File& word_file,
                       const CommandOptions& options, const RunChannels& io,
                       RunDictionaryFiles* files, bool* kept);

// The absolute path for the closing line of a dictionary at path whose new
// file files holds: the path that names the new file's directory.
std::string ShownPathOf(const std::string& path, const RunDictionaryFiles& files);

// Writes the dictionary's changed blocks, syncs the new file, renames it
// over the path and syncs the directory; a failure ends the run with
// "### ファイルの書きこみに失敗しました" and the old file at the path.
void CommitDictionary(RunState* state);

// Ends the run with message (if not empty) and the usage line; detail tells
// the person at the keyboard what failed and why.
[[noreturn]] void FailWithUsage(std::string_view message);
[[noreturn]] void FailWithUsage(std::string_view message, FailureDetail detail);

// Waits for an answer key and echoes "Yes" or "No" on console. The end of
// the key input answers No.
bool AskYesNo(platform::KeySource* keys, OutputSink* console);

// Opens the dictionary (normal mode), then hands every entry of the word
// file to the expansion.
void RunMainLoop(const RunChannels& io, RunState* state);

void WriteClosingLine(const RunState& state, OutputSink* console);

// After the closing line, on a terminal or with --verbose: the hint about
// the word file's encoding and the summary.
void WriteRunSummary(const RunState& state);

// The exit code of a complete run: 10 with --strict when a line was
// refused or a form could not be registered, else 0.
int CompleteRunCode(const RunState& state);

// Writes the console bytes of a failure that ends the run. With detail_run,
// the failure's detail line (if it has one) follows its "### " or "Runtime
// Error" line, naming detail_run's paths where the detail names none;
// without, the bytes are the failure's own.
void WriteFailure(const FatalError& error, const RunState* detail_run,
                  OutputSink* console);

// The whole program; returns the exit code. An ending signal ends the
// process by that signal after the exit steps. options choose how the
// dictionary searches (a benchmark times the plain walk beside the run's).
int RunMoriven(int argc, char** argv, const DictionaryOptions& options = {});

}  // namespace moriven

#endif  // MORIVEN_APP_RUN_H_
