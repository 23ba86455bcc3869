// Strings the tests share.
//
// Sjis("..."_sj) turns a Shift_JIS literal into a std::string, so that texts
// join with +; kDic is the dictionary's file name; Banner and UsageLine are
// the console's first lines and the usage line; Less takes lines out of a
// list.
#ifndef MORIVEN_TESTS_TEST_STRINGS_H_
#define MORIVEN_TESTS_TEST_STRINGS_H_

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "text/sjis_literal.h"

namespace moriven {

inline std::string Sjis(std::string_view sjis) { return std::string(sjis); }

inline const std::string kDic = "KOV$$$.DIC";

// What the console shows first, in every mode.
inline std::string Banner() {
  return "\r\n" + Sjis("ＭＯＲＩＶＥｎ ver. 1.00"_sj) + "\r\n\r\n";
}

// The line that ends the console of a run refused before it began.
inline std::string UsageLine() {
  return Sjis("usage : MORIVEN ファイル名"_sj) + "\r\n";
}

// The whole console of such a run: the banner, message and the usage line.
inline std::string WithUsage(std::string_view message) {
  return Banner() + Sjis(message) + "\r\n\r\n" + UsageLine();
}

// What --version writes for program, each line ended by line_end.
inline std::string VersionText(std::string_view program,
                               std::string_view line_end) {
  std::string text;
  for (std::string_view line :
       {std::string(program) + " (MORIVEN) 1.0.0",
        std::string("Copyright (C) 2026 The MORIVEN developers"),
        std::string("License MIT: <https://opensource.org/licenses/MIT>"),
        std::string("This is free software: you are free to change and "
                    "redistribute it."),
        std::string("There is NO WARRANTY, to the extent permitted by law.")}) {
    text.append(line);
    text.append(line_end);
  }
  return text;
}

// The lines of all that taken does not hold. REQUIRES: both sorted.
inline std::vector<std::string> Less(const std::vector<std::string>& all,
                                     const std::vector<std::string>& taken) {
  std::vector<std::string> left;
  std::set_difference(all.begin(), all.end(), taken.begin(), taken.end(),
                      std::back_inserter(left));
  return left;
}

}  // namespace moriven

#endif  // MORIVEN_TESTS_TEST_STRINGS_H_
