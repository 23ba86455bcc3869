/*
 * Checks how argument words are sorted into word file, usage and listing, how options are taken
 * out of an argument list, which pairs conflict, and how an environment value is admitted and then
 * overruled by the line. Each test walks a table of inputs and expected results and labels a
 * failure with the row's input. Where options are parsed, every row starts from a fresh
 * CommandOptions, so no row depends on the one before it.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace moriven {
namespace {

// The existing-file answer is passed in as a plain flag, so no file is needed on disk. "/x" stands
// in the table twice to show that the flag alone turns kNoFile into kWordFile, while "/h/" is a
// path by its second slash without the flag.
TEST(CommandLine, FirstArgument) {
  static const struct {
    const char* arg;
    bool names_existing_file;
    FirstArgument expected;
  } cases[] = {
      {"words.txt", false, FirstArgument::kWordFile},
      {"", false, FirstArgument::kNoFile},
      {"/?", false, FirstArgument::kUsage},
      {"/h", false, FirstArgument::kUsage},
      {"/H", false, FirstArgument::kUsage},
      {"/HELP", false, FirstArgument::kUsage},
      {"/?abc", false, FirstArgument::kUsage},
      {"/x", false, FirstArgument::kNoFile},
      {"/", false, FirstArgument::kNoFile},
      {"/EXTRA", false, FirstArgument::kNoFile},
      // Absolute paths: a further "/" or an existing file makes the path.
      {"/home/user/words.txt", false, FirstArgument::kWordFile},
      {"/h/", false, FirstArgument::kWordFile},
      {"/help", true, FirstArgument::kWordFile},
      {"/x", true, FirstArgument::kWordFile},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ClassifyFirstArgument(c.arg, c.names_existing_file), c.expected)
        << c.arg << " existing=" << c.names_existing_file;
  }
}

// The whole word decides here: "/EX" and "/EXTRAS" are both kBad, so neither a beginning nor a
// longer word passes for "/EXTRA". The results differ from those of a first argument: "/h" asks
// for the usage there but is kBad here, and "/?abc" goes from kUsage to kNoEffect.
TEST(CommandLine, FurtherArguments) {
  static const struct {
    const char* arg;
    Option expected;
  } cases[] = {
      {"/EXTRA", Option::kExtra}, {"/extra", Option::kExtra},
      {"/eXtRa", Option::kExtra}, {"/?", Option::kUsage},
      {"/??", Option::kNoEffect}, {"/?abc", Option::kNoEffect},
      {"/EXTRAS", Option::kBad},  {"/EX", Option::kBad},
      {"/E", Option::kBad},       {"/EXTRB", Option::kBad},
      {"extra", Option::kBad},    {"/x", Option::kBad},
      {"/", Option::kBad},        {"", Option::kBad},
      {"/h", Option::kBad},       {"//EXTRA", Option::kBad},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ClassifyOption(c.arg), c.expected) << c.arg;
  }
}

}  // namespace
}  // namespace moriven

namespace moriven {
namespace {

// The options as a short text, for comparing: the letters of the flags
// that are set, then "o=" and the output path.
std::string Describe(const CommandOptions& o) {
  // The letters come in the order of these tests, not of the arguments, so "-yl" is expected as
  // "ly". Flags without a letter, such as remove and quiet, leave no trace; a row that is to check
  // one needs its letter added here first.
  std::string text;
  if (o.help) text += 'h';
  if (o.version) text += 'V';
  if (o.list) text += 'l';
  if (o.add) text += 'a';
  if (o.yes) text += 'y';
  if (o.no_clobber) text += 'n';
  // The blank before "o=" is written even when no flag is set, so an output path alone is expected
  // as " o=a.dic".
  if (o.output) text += " o=" + *o.output;
  return text;
}

TEST(CommandLine, OptionsTakenOut) {
  static const struct {
    std::vector<std::string> args;
    std::string options;
    std::vector<std::string> ordinary;
    // Holds the option as it was typed: "--output=" keeps its equal sign, and the bundle "-ol" is
    // named whole because its "o" is not the last letter.
    std::string missing_value;  // the option without its value
    // How many ordinary arguments stood before "--", or all of them when there is none. For w.txt
    // -a -- -l the ordinary ones are w.txt and -l, and the count is 1.
    std::size_t before_end;
  } cases[] = {
      {{"w.txt"}, "", {"w.txt"}, "", 1},
      // Exact options wherever they stand; everything else stays in order.
      {{"-l", "w.txt", "/EXTRA", "--list"}, "l", {"w.txt", "/EXTRA"}, "", 2},
      {{"w.txt", "--add", "-y", "--no-clobber", "-n"}, "ayn", {"w.txt"}, "", 1},
      {{"--bogus", "w.txt", "-x", "-"},
       "",
       {"--bogus", "w.txt", "-x", "-"},
       "",
       4},
      // No abbreviations, no values for flags, no other cases.
      {{"--ad", "--add=x", "--Add", "-A", "--lis"},
       "",
       {"--ad", "--add=x", "--Add", "-A", "--lis"},
       "",
       5},
      // Values: separate, with "=", the next argument whatever it is.
      {{"-o", "a.dic", "w.txt"}, " o=a.dic", {"w.txt"}, "", 1},
      {{"--output=b.dic"}, " o=b.dic", {}, "", 0},
      {{"--output", "-l"}, " o=-l", {}, "", 0},
      {{"-o", "x", "--output=y"}, " o=y", {}, "", 0},
      {{"--output=a=b"}, " o=a=b", {}, "", 0},
      {{"w.txt", "-o"}, "", {"w.txt"}, "-o", 1},
      {{"--output"}, "", {}, "--output", 0},
      {{"--output="}, "", {}, "--output=", 0},
      {{"-o", "", "w.txt"}, "", {"w.txt"}, "-o", 1},
      // Bundles: every letter an option, a value only for the last one.
      {{"-yl"}, "ly", {}, "", 0},
      {{"-lo", "p"}, "l o=p", {}, "", 0},
      {{"-ol", "p"}, "l", {"p"}, "-ol", 1},
      {{"-yx", "-yy", "-xy"}, "y", {"-yx", "-xy"}, "", 2},
      {{"-h-"}, "", {"-h-"}, "", 1},
      // "--" takes none after it and is itself taken out once.
      {{"--", "-o", "--help", "--"}, "", {"-o", "--help", "--"}, "", 0},
      {{"w.txt", "-a", "--", "-l"}, "a", {"w.txt", "-l"}, "", 1},
      {{"-o", "--", "-l"}, "l o=--", {}, "", 0},  // "--" as a value
      {{"-h", "--version"}, "hV", {}, "", 0},
  };
  for (const auto& c : cases) {
    const std::string label = ::testing::PrintToString(c.args);
    CommandOptions options;
    const ParsedArguments parsed = ParseMorivenOptions(c.args, &options);
    EXPECT_EQ(Describe(options), c.options) << label;
    EXPECT_EQ(parsed.ordinary, c.ordinary) << label;
    EXPECT_EQ(parsed.missing_value, c.missing_value) << label;
    EXPECT_EQ(parsed.before_end, c.before_end) << label;
  }
}

TEST(CommandLine, BadCombinations) {
  static const struct {
    std::vector<std::string> args;
    // Stands for "/EXTRA", which the option parser leaves among the ordinary arguments and so
    // cannot report through the options.
    bool listing;          // "/EXTRA" was given
    std::string conflict;  // the pair named, empty when none
  } cases[] = {
      {{}, false, ""},
      {{"-o", "p", "-a"}, false, ""},
      {{"-o", "p", "-y"}, false, ""},
      {{"-n"}, false, ""},
      {{"-l"}, true, ""},
      {{"-l", "-o", "p"}, true, "/EXTRA --output"},
      {{"-o", "p"}, true, "/EXTRA --output"},
      {{"-a"}, true, "/EXTRA --add"},
      {{"-y"}, true, "/EXTRA --yes"},
      {{"-n"}, true, "/EXTRA --no-clobber"},
      {{"-ay"}, false, "--add --yes"},
      {{"-an"}, false, "--add --no-clobber"},
      {{"-yn"}, false, "--yes --no-clobber"},
      {{"--dry-run"}, true, "/EXTRA --dry-run"},
      {{"--dry-run", "-a"}, false, ""},
      {{"--dry-run", "-r"}, false, ""},
      {{"--dry-run", "-n"}, false, ""},
  };
  for (const auto& c : cases) {
    CommandOptions options;
    ParseMorivenOptions(c.args, &options);
    // Both ways to ask for the listing are joined into one flag, which is why a conflict with -l
    // is also named "/EXTRA".
    const auto conflict =
        FindBadCombination(options, c.listing || options.list);
    // No conflict compares as the empty text, so one expectation covers the presence of a pair,
    // its names and their order: "-yn" must give "--yes --no-clobber".
    EXPECT_EQ(conflict ? std::string(conflict->first) + " " +
                             std::string(conflict->second)
                       : "",
              c.conflict)
        << ::testing::PrintToString(c.args) << " listing=" << c.listing;
  }
}

}  // namespace
}  // namespace moriven

namespace moriven {
namespace {

TEST(CommandLine, EnvironmentTakesOnlyItsAllowList) {
  static const struct {
    const char* value;
    // A refused bundle is named whole, "-qr" and not "-r". In "-- -q" the refused word is "-q",
    // since after "--" it is no option but an ordinary word.
    const char* refused;  // the word named; null: the value is taken
  } cases[] = {
      {"-n -v -q --strict", nullptr},
      {"-nvq", nullptr},
      {"--no-clobber --verbose --quiet", nullptr},
      {"--input-encoding=utf-8 --encoding shift_jis", nullptr},
      {"", nullptr},
      // The backup, always on.
      {"-b --suffix=.bak", nullptr},
      {"--backup=numbered -qb", nullptr},
      // Every other option, in every form, bundled or not.
      {"-r", "-r"},
      {"-rq", "-rq"},
      {"-qr", "-qr"},
      {"--remove", "--remove"},
      {"-q --add", "--add"},
      {"-y", "-y"},
      {"-vy", "-vy"},
      {"-l", "-l"},
      {"-o x.dic", "-o"},
      {"--output=x.dic", "--output=x.dic"},
      {"-h", "-h"},
      {"--version", "--version"},
      {"--dry-run", "--dry-run"},
      {"--bogus", "--bogus"},
      {"words.txt", "words.txt"},
      {"/EXTRA", "/EXTRA"},
      {"-- -q", "-q"},
      {"--encoding", "--encoding"},
  };
  for (const auto& c : cases) {
    CommandOptions options;
    // No option of the allow-list sets the output, so this value must survive a refusal; taking
    // "--output=x.dic" halfway would replace it.
    options.output = "kept";
    const std::optional<std::string> refused =
        TakeEnvironmentOptions(c.value, &options);
    EXPECT_EQ(refused.value_or("(taken)"),
              c.refused == nullptr ? "(taken)" : c.refused)
        << c.value;
    // A refusal must undo the good words before it as well: in "-q --add" the -q comes first, yet
    // quiet has to be false afterwards.
    if (c.refused != nullptr) {
      EXPECT_EQ(options.output, "kept") << c.value;
      EXPECT_FALSE(options.remove || options.quiet) << c.value;
    }
  }
  // The table shows only that a value was not refused; this part shows that its flags really
  // arrive in the options.
  CommandOptions options;
  ASSERT_FALSE(TakeEnvironmentOptions("-nvq --strict", &options));
  EXPECT_TRUE(options.no_clobber && options.verbose && options.quiet &&
              options.strict);
  // The text is compared exactly, so a change to the allow-list or its order shows here. --backup
  // is accepted above but appears in the list only as -b.
  EXPECT_EQ(EnvironmentOptionList(),
            "-n -v -q --strict --input-encoding --encoding -b --suffix");
}

TEST(CommandLine, TheLinesModeSetsTheEnvironmentsNoClobberAside) {
  static const struct {
    std::vector<std::string> args;
    bool no_clobber;
  } cases[] = {
      {{"w.txt"}, true},
      {{"w.txt", "-q"}, true},
      {{"w.txt", "-y"}, false},
      {{"w.txt", "-a"}, false},
      {{"w.txt", "-r"}, false},
      {{"w.txt", "--remove"}, false},
      {{"w.txt", "-l"}, false},
      {{"w.txt", "/extra"}, false},
      {{"/EXTRA"}, true},             // the word file's name, not the mode
      {{"w.txt", "-r", "-n"}, true},  // the line's own -n stays
  };
  for (const auto& c : cases) {
    CommandOptions options;
    // The environment has to be taken before the line is parsed, so each row begins with
    // no_clobber set and shows whether the line clears it.
    ASSERT_FALSE(TakeEnvironmentOptions("-n", &options));
    ParseLineOverEnvironment(c.args, &options);
    EXPECT_EQ(options.no_clobber, c.no_clobber)
        << ::testing::PrintToString(c.args);
  }
}

}  // namespace
}  // namespace moriven
