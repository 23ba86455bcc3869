// The command line: the options taken out of it, what the first argument
// is and what each further argument asks for. Pure functions of the
// argument bytes.
#ifndef MORIVEN_APP_COMMAND_LINE_H_
#define MORIVEN_APP_COMMAND_LINE_H_

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/option_parser.h"
#include "dictionary/update.h"
#include "text/charset.h"

namespace moriven {

// What the GNU-style options of one run ask for.
struct CommandOptions {
  bool help = false;
  bool version = false;
  bool list = false;        // the same as "/EXTRA"
  bool add = false;         // register into the dictionary that is there
  bool remove = false;      // take the forms out of the dictionary there
  bool yes = false;         // overwrite without the question
  bool no_clobber = false;  // an existing dictionary ends the run
  bool dry_run = false;     // everything but the commit: nothing replaced
  // Keep the dictionary a run replaces under a backup name, as cp, mv and
  // install do: -b, --backup[=CONTROL], --suffix=SUFFIX.
  bool backup = false;
  std::optional<std::string> backup_control;
  std::optional<std::string> backup_suffix;
  std::optional<std::string> output;  // the dictionary's path
  bool verbose = false;  // a console line for every refused line; summary
  bool quiet = false;    // no banner, no progress line
  bool strict = false;   // exit code 10 when anything was refused
  std::optional<std::string> input_encoding;  // the word file's charset
  std::optional<std::string> encoding;  // of standard output (and console)
};

// One row of the help text beside each option.
struct OptionHelp {
  OptionSpec<CommandOptions> option;
  std::string_view value_name;   // "PATH" for an option that takes a value
  std::string_view description;  // lines separated by '\n'
};

// Every option of the program, in the order the help lists them.
std::span<const OptionHelp> MorivenOptions();

// The options taken out of args (the arguments after the program's name)
// into *options; the rest stays in order.
ParsedArguments ParseMorivenOptions(const std::vector<std::string>& args,
                                    CommandOptions* options);

// The environment variable whose options are read before the command
// line's (as LESS or XZ_DEFAULTS), e.g. "--encoding=utf-8 -q".
inline constexpr char kOptionsVariable[] = "MORIVEN_OPTIONS";

// Takes the options of kOptionsVariable's value (words split at blanks and
// TABs, no quoting) into *options. Only the options of an allow-list,
// which change how a run reports, are taken there (long or short, bundled):
// -n, -v, -q, --strict, --input-encoding and --encoding, and the backup's
// -b, --backup[=CONTROL] and --suffix. Any other word (a
// word file, /EXTRA, any other option, a bundle holding one) or an option
// without its value is returned as the variable gave it, the first one,
// and then *options is left as it was.
std::optional<std::string> TakeEnvironmentOptions(std::string_view value,
                                                  CommandOptions* options);

// The options kOptionsVariable may hold, as the help names them, separated
// by blanks: "-n -v -q --strict --input-encoding --encoding".
std::string EnvironmentOptionList();

// The options of the environment (taken first into *options) and then of
// the command line args: a value on the line replaces the environment's,
// and a mode on the line (-y, -a, -r, the listing) sets the environment's
// -n aside.
ParsedArguments ParseLineOverEnvironment(const std::vector<std::string>& args,
                                         CommandOptions* options);

// Two options that make no sense together, as the help names them; the
// listing mode ("/EXTRA" or -l) is "/EXTRA".
struct OptionConflict {
  std::string_view first;
  std::string_view second;
};

// The first such pair among options; listing is true in the listing mode.
std::optional<OptionConflict> FindBadCombination(const CommandOptions& options,
                                                 bool listing);

// The encodings the options name: kAuto without --input-encoding, empty
// output (the run's own rule) without --encoding. False when a name is
// none of the known ones.
bool EncodingsOf(const CommandOptions& options, InputEncoding* input,
                 std::optional<OutputEncoding>* output);

// The environment variables that choose the backup when the options do
// not, as for cp, mv and install.
inline constexpr char kVersionControlVariable[] = "VERSION_CONTROL";
inline constexpr char kBackupSuffixVariable[] = "SIMPLE_BACKUP_SUFFIX";

// How the options (-b, --backup[=CONTROL], --suffix) and the environment
// ask to keep a replaced dictionary: the control named by --backup's
// value, else by version_control, else "existing"; the suffix of
// --suffix, else suffix_variable when it is a plain name, else "~".
// --suffix alone asks for a backup. A control that is none of none, off,
// numbered, t, existing, nil, simple, never (or an unambiguous beginning
// of one), or a --suffix that holds a separator, is returned in *refused
// as given ("--backup=x", "VERSION_CONTROL=x", "--suffix=a/b").
BackupPolicy BackupPolicyOf(const CommandOptions& options,
                            const std::optional<std::string>& version_control,
                            const std::optional<std::string>& suffix_variable,
                            std::optional<std::string>* refused);

// The word file's name that means standard input.
inline constexpr std::string_view kStandardInputName = "-";

enum class FirstArgument {
  kWordFile,  // the word file's path
  kUsage,     // "/?", "/h", "/HELP", "/?abc": the usage line only
  kNoFile,    // empty, a lone "/", "/x": no word file was named
};

// An argument beginning with "/" is an option unless it holds a further "/"
// (an absolute path) or names an existing file that is not a directory;
// names_existing_file tells the latter.
FirstArgument ClassifyFirstArgument(std::string_view arg,
                                    bool names_existing_file);

enum class Option {
  kExtra,     // "/EXTRA" in any mix of cases
  kNoEffect,  // "/?" followed by anything
  kUsage,     // exactly "/?"
  kBad,       // anything else
};

Option ClassifyOption(std::string_view arg);

}  // namespace moriven

#endif  // MORIVEN_APP_COMMAND_LINE_H_
