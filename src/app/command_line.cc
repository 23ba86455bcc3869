/*
 * Turns argument words into settings and decides which settings may stand together. One option
 * table feeds both the help and the parser, and a second, smaller table made from it limits what
 * the environment variable may hold. The intended order is environment first, then the command
 * line parsed over it, then the check for options that exclude each other. Encoding names and the
 * backup policy are worked out from the resulting CommandOptions. The slash arguments are
 * classified separately, by their bytes and, for the first one, by whether the caller found a file
 * of that name.
 */
#include "app/command_line.h"

#include <algorithm>
#include <array>

#include "platform/path.h"

namespace moriven {
namespace {

constexpr char kOptionMark = '/';

// Changes only the bytes a to z, whatever the locale; every other byte comes back as it is.
char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

// Tells a slash option from a path. A second slash makes it a path, so "/EXTRA" is option-like and
// "/tmp/words" is not; "/words" is option-like unless the caller says that a file of that name
// exists.
bool IsOptionLike(std::string_view arg, bool names_existing_file) {
  if (arg.empty() || arg.front() != kOptionMark) return false;
  bool absolute_path = arg.find(kOptionMark, 1) != std::string_view::npos;
  return !absolute_path && !names_existing_file;
}

using Row = OptionSpec<CommandOptions>;

// The table every part of the program reads: the parser, the help and the
// tests. A new option is one more row here.
constexpr OptionHelp kOptions[] = {
    {Row::Value('o', "output", &CommandOptions::output), "PATH",
     "the dictionary is PATH (instead of the value of TMP\n"
     "followed directly by KOV$$$.DIC)"},
    {Row::Flag('a', "add", &CommandOptions::add), "",
     "register into the dictionary that is there (its\n"
     "structure checked first; created when missing)"},
    {Row::Flag('r', "remove", &CommandOptions::remove), "",
     "take every form of the word file out of the dictionary\n"
     "that is there, whoever added it (its structure checked\n"
     "first, as --add); try it with --dry-run"},
    {Row::Flag('y', "yes", &CommandOptions::yes), "",
     "overwrite an existing dictionary without the question"},
    {Row::Flag('n', "no-clobber", &CommandOptions::no_clobber), "",
     "when the dictionary exists, end at once (exit 1)"},
    {Row::OptionalValue('b', "backup", &CommandOptions::backup,
                        &CommandOptions::backup_control),
     "CONTROL",
     "keep the dictionary a run replaces (-y, -a, -r) as a\n"
     "backup, a second name of the old file: CONTROL none or\n"
     "off, numbered or t (PATH.~N~), existing or nil (the\n"
     "default: numbered when there are, else simple),\n"
     "simple or never (PATH~); else VERSION_CONTROL"},
    {Row::Value('\0', "suffix", &CommandOptions::backup_suffix), "SUFFIX",
     "the simple backup's suffix (else SIMPLE_BACKUP_SUFFIX,\n"
     "else ~); implies --backup"},
    {Row::Flag('\0', "dry-run", &CommandOptions::dry_run), "",
     "do everything but replace the dictionary: the same\n"
     "question, reports and summary, and nothing written"},
    {Row::Flag('l', "list", &CommandOptions::list), "", "the same as /EXTRA"},
    {Row::Flag('v', "verbose", &CommandOptions::verbose), "",
     "name every refused line as FILE:LINE: and why, say\n"
     "what failed and why when the run fails, and end with\n"
     "a summary (also when the console is redirected)"},
    {Row::Flag('q', "quiet", &CommandOptions::quiet), "",
     "no banner and no progress line"},
    {Row::Flag('\0', "strict", &CommandOptions::strict), "",
     "exit code 10 when a line was refused or a form could\n"
     "not be registered"},
    {Row::Value('\0', "input-encoding", &CommandOptions::input_encoding), "ENC",
     "the word file's encoding: auto (the default), shift_jis,\n"
     "utf-8, euc-jp or utf-16"},
    {Row::Value('\0', "encoding", &CommandOptions::encoding), "ENC",
     "standard output's encoding (and the console's when it is\n"
     "no terminal): shift_jis (CR LF) or utf-8 (LF)"},
    {Row::Flag('h', "help", &CommandOptions::help), "", "show this help"},
    {Row::Flag('\0', "version", &CommandOptions::version), "",
     "show the program's name and version"},
};

// Copies the parse half of each help row at compile time, so that the parser's table cannot differ
// from the one the help shows.
constexpr std::array<Row, std::size(kOptions)> OptionsOf(
    const OptionHelp (&rows)[std::size(kOptions)]) {
  std::array<Row, std::size(kOptions)> options{};
  for (std::size_t i = 0; i < options.size(); ++i) options[i] = rows[i].option;
  return options;
}

constexpr std::array<Row, std::size(kOptions)> kParseTable =
    OptionsOf(kOptions);

// What MORIVEN_OPTIONS may hold, by long name: options that change how a
// run reports, and the backup of what a run replaces, which users want
// always on. Any other option, one added later included, is refused
// there until it is written here.
constexpr std::string_view kEnvironmentOptionNames[] = {
    "no-clobber",     "verbose",  "quiet",  "strict",
    "input-encoding", "encoding", "backup", "suffix",
};

// Looks each allowed name up in kOptions and copies its row. A name without a match leaves its row
// value-initialized, which EveryNameFound then detects by the empty long name.
constexpr std::array<Row, std::size(kEnvironmentOptionNames)>
EnvironmentOptions() {
  std::array<Row, std::size(kEnvironmentOptionNames)> options{};
  for (std::size_t i = 0; i < options.size(); ++i) {
    for (const OptionHelp& row : kOptions) {
      if (row.option.long_name == kEnvironmentOptionNames[i]) {
        options[i] = row.option;
      }
    }
  }
  return options;
}

constexpr std::array<Row, std::size(kEnvironmentOptionNames)>
    kEnvironmentTable = EnvironmentOptions();

constexpr bool EveryNameFound() {
  for (const Row& row : kEnvironmentTable) {
    if (row.long_name.empty()) return false;
  }
  return true;
}
// Stops the build when an option is renamed or removed in kOptions but its old name stays in the
// allowed list.
static_assert(EveryNameFound(), "a name of no option in the allowed list");

}  // namespace

std::span<const OptionHelp> MorivenOptions() { return kOptions; }

ParsedArguments ParseMorivenOptions(const std::vector<std::string>& args,
                                    CommandOptions* options) {
  return ParseOptions<CommandOptions>(args, kParseTable, options);
}

// Returns the word that was refused, or nullopt when all were taken. On success the whole of
// *options is replaced, not merged, so this must run before the command line is parsed into the
// same object; on refusal *options is left untouched.
std::optional<std::string> TakeEnvironmentOptions(std::string_view value,
                                                  CommandOptions* options) {
  std::vector<std::string> words;
  std::size_t start = 0;
  while (start < value.size()) {
    const std::size_t end = value.find_first_of(" \t", start);
    const std::size_t stop = end == std::string_view::npos ? value.size() : end;
    // Blanks in a row give no empty word. For "-v  -q" the steps are: word at 0 to 2, start 3; a
    // blank at 3, so stop equals start and nothing is added, start 4; the last word runs to the
    // end at 6, and start 7 ends the loop.
    if (stop > start) words.emplace_back(value.substr(start, stop - start));
    start = stop + 1;
  }
  // Parsed into a separate object so that a refused value leaves none of its earlier options
  // behind.
  CommandOptions taken;
  const ParsedArguments parsed =
      ParseOptions<CommandOptions>(words, kEnvironmentTable, &taken);
  if (!parsed.ordinary.empty()) return parsed.ordinary.front();
  if (!parsed.missing_value.empty()) return std::string(parsed.missing_value);
  *options = taken;
  return std::nullopt;
}

// Names each allowed option once, by its short form where it has one, in the order of the allowed
// list: "-n -v -q --strict --input-encoding --encoding -b --suffix".
std::string EnvironmentOptionList() {
  std::string list;
  for (const Row& row : kEnvironmentTable) {
    if (!list.empty()) list += ' ';
    if (row.short_name != '\0') {
      list.append({'-', row.short_name});
    } else {
      list.append("--").append(row.long_name);
    }
  }
  return list;
}

// Expects *options to hold the environment's settings already. A no-clobber that came from there
// gives way when the line itself asks for --yes, --add, --remove or a listing; otherwise
// FindBadCombination would report a conflict with an option the user did not type on this line.
ParsedArguments ParseLineOverEnvironment(const std::vector<std::string>& args,
                                         CommandOptions* options) {
  const bool environment_no_clobber = options->no_clobber;
  CommandOptions line_only;
  // Parsed on its own only to learn what the line sets by itself; the returned arguments are
  // dropped, since the next parse yields them again.
  ParseMorivenOptions(args, &line_only);
  ParsedArguments parsed = ParseMorivenOptions(args, options);
  // The listing's /EXTRA is an ordinary argument after the word file.
  const bool line_lists =
      line_only.list ||
      std::any_of(parsed.ordinary.begin() + (parsed.ordinary.empty() ? 0 : 1),
                  parsed.ordinary.end(), [](const std::string& arg) {
                    return ClassifyOption(arg) == Option::kExtra;
                  });
  // A no-clobber typed on the line is kept even beside --yes, so that FindBadCombination still
  // reports that pair.
  if (environment_no_clobber && !line_only.no_clobber &&
      (line_only.yes || line_only.add || line_only.remove || line_lists)) {
    options->no_clobber = false;
  }
  return parsed;
}

// Returns the first conflict found, or nullopt. For a listing it names one dictionary option even
// if several are set, the earliest in the chain below: --add with --yes is reported as --add.
// Backup options are not checked here.
std::optional<OptionConflict> FindBadCombination(const CommandOptions& options,
                                                 bool listing) {
  const std::string_view dictionary_option = options.output   ? "--output"
                                             : options.add    ? "--add"
                                             : options.remove ? "--remove"
                                             : options.yes    ? "--yes"
                                             : options.no_clobber
                                                 ? "--no-clobber"
                                             : options.dry_run ? "--dry-run"
                                                               : "";
  if (listing && !dictionary_option.empty()) {
    return OptionConflict{"/EXTRA", dictionary_option};
  }
  // From here on the six pairs of --add, --remove, --yes and --no-clobber are tested, so after
  // nullopt at most one of the four is set. --dry-run may go with each of them.
  if (options.add && options.remove) {
    return OptionConflict{"--add", "--remove"};
  }
  if (options.remove && options.yes) {
    return OptionConflict{"--remove", "--yes"};
  }
  if (options.remove && options.no_clobber) {
    return OptionConflict{"--remove", "--no-clobber"};
  }
  if (options.add && options.yes) return OptionConflict{"--add", "--yes"};
  if (options.add && options.no_clobber) {
    return OptionConflict{"--add", "--no-clobber"};
  }
  if (options.yes && options.no_clobber) {
    return OptionConflict{"--yes", "--no-clobber"};
  }
  return std::nullopt;
}

// Returns false for an encoding name that is not known. An absent input encoding means kAuto, and
// an absent output encoding leaves *output empty, so the caller can tell "not given" from a
// choice.
bool EncodingsOf(const CommandOptions& options, InputEncoding* input,
                 std::optional<OutputEncoding>* output) {
  *input = InputEncoding::kAuto;
  output->reset();
  if (options.input_encoding) {
    const auto named = InputEncodingNamed(*options.input_encoding);
    if (!named) return false;
    *input = *named;
  }
  if (options.encoding) {
    *output = OutputEncodingNamed(*options.encoding);
    if (!*output) return false;
  }
  return true;
}

namespace {

struct ControlName {
  std::string_view name;
  BackupControl control;
};

constexpr ControlName kControlNames[] = {
    {"none", BackupControl::kNone},         {"off", BackupControl::kNone},
    {"numbered", BackupControl::kNumbered}, {"t", BackupControl::kNumbered},
    {"existing", BackupControl::kExisting}, {"nil", BackupControl::kExisting},
    {"simple", BackupControl::kSimple},     {"never", BackupControl::kSimple},
};

// The control a word names, whole or by a beginning that only names of
// one control share.
std::optional<BackupControl> ControlNamed(std::string_view word) {
  if (word.empty()) return std::nullopt;
  std::optional<BackupControl> found;
  for (const ControlName& row : kControlNames) {
    // A whole name wins at once, before its being the beginning of another name could matter.
    if (row.name == word) return row.control;
    if (row.name.starts_with(word)) {
      // "n" begins both "none" and "numbered", whose controls differ, so it is refused; "nu" fits
      // only "numbered" and is taken.
      if (found && *found != row.control) return std::nullopt;
      found = row.control;
    }
  }
  return found;
}

// The suffix is added to a file name, so one with a directory part, which differs from its own
// last component, is turned down, as is an empty one.
bool IsPlainName(std::string_view suffix) {
  return !suffix.empty() && platform::FileNameOf(suffix) == suffix;
}

}  // namespace

// Options go before variables, and variables before the defaults. A bad --suffix or control word
// is put into *refused in the form the user could have given it, and a default policy is returned;
// an unusable suffix variable is passed over without a refusal.
BackupPolicy BackupPolicyOf(const CommandOptions& options,
                            const std::optional<std::string>& version_control,
                            const std::optional<std::string>& suffix_variable,
                            std::optional<std::string>* refused) {
  BackupPolicy policy;
  refused->reset();
  if (options.backup_suffix) {
    if (!IsPlainName(*options.backup_suffix)) {
      *refused = "--suffix=" + *options.backup_suffix;
      return {};
    }
    policy.suffix = *options.backup_suffix;
  } else if (suffix_variable && IsPlainName(*suffix_variable)) {
    policy.suffix = *suffix_variable;
  }
  // The variables alone do not ask for a backup; they only shape one that --backup or --suffix
  // asks for.
  if (!options.backup && !options.backup_suffix) return policy;
  std::string given = "existing";
  if (options.backup_control) {
    given = *options.backup_control;
  } else if (version_control && !version_control->empty()) {
    given = *version_control;
  }
  // The built-in "existing" always resolves, so a failure here comes from --backup or from the
  // variable, and the message names whichever supplied the word.
  const std::optional<BackupControl> control = ControlNamed(given);
  if (!control) {
    *refused = options.backup_control
                   ? "--backup=" + given
                   : std::string(kVersionControlVariable) + "=" + given;
    return {};
  }
  policy.control = *control;
  return policy;
}

// An option-like argument other than a request for usage gives kNoFile, so "/EXTRA" in first place
// does not start a listing unless a file of that name exists.
FirstArgument ClassifyFirstArgument(std::string_view arg,
                                    bool names_existing_file) {
  if (arg.empty()) return FirstArgument::kNoFile;
  if (!IsOptionLike(arg, names_existing_file)) return FirstArgument::kWordFile;
  // Only the first two bytes count: "/help" and "/?x" are asks for usage.
  if (arg.size() >= 2 && (arg[1] == '?' || AsciiUpper(arg[1]) == 'H')) {
    return FirstArgument::kUsage;
  }
  return FirstArgument::kNoFile;
}

Option ClassifyOption(std::string_view arg) {
  if (arg.size() < 2 || arg.front() != kOptionMark) return Option::kBad;
  char c = AsciiUpper(arg[1]);
  // Unlike in the first argument, the length counts here: "/?" is usage, while "/?x" has no
  // effect.
  if (c == '?') return arg.size() == 2 ? Option::kUsage : Option::kNoEffect;
  // Six bytes are the mark, the E and the four letters of kRest, so the loop below reads indexes 2
  // to 5 without leaving the argument. "/extra" matches too, but "/EXTRAS" is kBad.
  if (c != 'E' || arg.size() != 6) return Option::kBad;
  constexpr std::string_view kRest = "XTRA";
  for (std::size_t i = 0; i < kRest.size(); ++i) {
    if (AsciiUpper(arg[2 + i]) != kRest[i]) return Option::kBad;
  }
  return Option::kExtra;
}

}  // namespace moriven
