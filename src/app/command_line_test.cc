#include "app/command_line.h"

#include <gtest/gtest.h>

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
