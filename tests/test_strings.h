// Strings the tests share.
//
// Sjis("..."_sj) turns a Shift_JIS literal into a std::string, so that texts
// join with +; kDic is the dictionary's file name.
#ifndef MORIVEN_TESTS_TEST_STRINGS_H_
#define MORIVEN_TESTS_TEST_STRINGS_H_

#include <string>
#include <string_view>

namespace moriven {

inline std::string Sjis(std::string_view sjis) { return std::string(sjis); }

inline const std::string kDic = "KOV$$$.DIC";

}  // namespace moriven

#endif  // MORIVEN_TESTS_TEST_STRINGS_H_
