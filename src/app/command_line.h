// The command line: what the first argument is and what each further
// argument asks for. Pure functions of the argument bytes.
#ifndef MORIVEN_APP_COMMAND_LINE_H_
#define MORIVEN_APP_COMMAND_LINE_H_

#include <string_view>

namespace moriven {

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
