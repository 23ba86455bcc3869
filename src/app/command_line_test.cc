#include "app/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace moriven {
namespace {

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

TEST(CommandLine, FurtherArguments) {
  static const struct {
    const char* arg;
    Option expected;
  } cases[] = {
      {"/EXTRA", Option::kExtra},    {"/extra", Option::kExtra},
      {"/eXtRa", Option::kExtra},    {"/?", Option::kUsage},
      {"/??", Option::kNoEffect},    {"/?abc", Option::kNoEffect},
      {"/EXTRAS", Option::kBad},     {"/EX", Option::kBad},
      {"/E", Option::kBad},          {"/EXTRB", Option::kBad},
      {"extra", Option::kBad},       {"/x", Option::kBad},
      {"/", Option::kBad},           {"", Option::kBad},
      {"/h", Option::kBad},          {"//EXTRA", Option::kBad},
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
  std::string text;
  if (o.help) text += 'h';
  if (o.version) text += 'V';
  if (o.list) text += 'l';
  if (o.add) text += 'a';
  if (o.yes) text += 'y';
  if (o.no_clobber) text += 'n';
  if (o.output) text += " o=" + *o.output;
  return text;
}

TEST(CommandLine, OptionsTakenOut) {
  static const struct {
    std::vector<std::string> args;
    std::string options;
    std::vector<std::string> ordinary;
    bool missing_value;
    std::size_t before_end;
  } cases[] = {
      {{"w.txt"}, "", {"w.txt"}, false, 1},
      // Exact options wherever they stand; everything else stays in order.
      {{"-l", "w.txt", "/EXTRA", "--list"}, "l", {"w.txt", "/EXTRA"}, false, 2},
      {{"w.txt", "--add", "-y", "--no-clobber", "-n"}, "ayn", {"w.txt"},
       false, 1},
      {{"--bogus", "w.txt", "-x", "-"}, "", {"--bogus", "w.txt", "-x", "-"},
       false, 4},
      // No abbreviations, no values for flags, no other cases.
      {{"--ad", "--add=x", "--Add", "-A", "--lis"}, "",
       {"--ad", "--add=x", "--Add", "-A", "--lis"}, false, 5},
      // Values: separate, with "=", the next argument whatever it is.
      {{"-o", "a.dic", "w.txt"}, " o=a.dic", {"w.txt"}, false, 1},
      {{"--output=b.dic"}, " o=b.dic", {}, false, 0},
      {{"--output", "-l"}, " o=-l", {}, false, 0},
      {{"-o", "x", "--output=y"}, " o=y", {}, false, 0},
      {{"--output=a=b"}, " o=a=b", {}, false, 0},
      {{"w.txt", "-o"}, "", {"w.txt"}, true, 1},
      {{"--output"}, "", {}, true, 0},
      {{"--output="}, "", {}, true, 0},
      {{"-o", "", "w.txt"}, "", {"w.txt"}, true, 1},
      // Bundles: every letter an option, a value only for the last one.
      {{"-yl"}, "ly", {}, false, 0},
      {{"-lo", "p"}, "l o=p", {}, false, 0},
      {{"-ol", "p"}, "l", {"p"}, true, 1},
      {{"-yx", "-yy"}, "y", {"-yx"}, false, 1},
      {{"-h-"}, "", {"-h-"}, false, 1},
      // "--" takes none after it and is itself taken out once.
      {{"--", "-o", "--help", "--"}, "", {"-o", "--help", "--"}, false, 0},
      {{"w.txt", "-a", "--", "-l"}, "a", {"w.txt", "-l"}, false, 1},
      {{"-o", "--", "-l"}, "l o=--", {}, false, 0},  // "--" as a value
      {{"-h", "--version"}, "hV", {}, false, 0},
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
    bool listing;  // "/EXTRA" was given
    bool bad;
  } cases[] = {
      {{}, false, false},           {{"-o", "p", "-a"}, false, false},
      {{"-o", "p", "-y"}, false, false}, {{"-n"}, false, false},
      {{"-l"}, true, false},        {{"-l", "-o", "p"}, true, true},
      {{"-o", "p"}, true, true},    {{"-a"}, true, true},
      {{"-y"}, true, true},         {{"-n"}, true, true},
      {{"-ay"}, false, true},       {{"-an"}, false, true},
      {{"-yn"}, false, true},
  };
  for (const auto& c : cases) {
    CommandOptions options;
    ParseMorivenOptions(c.args, &options);
    EXPECT_EQ(IsBadCombination(options, c.listing || options.list), c.bad)
        << ::testing::PrintToString(c.args) << " listing=" << c.listing;
  }
}

}  // namespace
}  // namespace moriven
