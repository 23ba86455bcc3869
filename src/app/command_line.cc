#include "app/command_line.h"

namespace moriven {
namespace {

constexpr char kOptionMark = '/';

char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

bool IsOptionLike(std::string_view arg, bool names_existing_file) {
  if (arg.empty() || arg.front() != kOptionMark) return false;
  bool absolute_path = arg.find(kOptionMark, 1) != std::string_view::npos;
  return !absolute_path && !names_existing_file;
}

}  // namespace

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
  if (c == '?') return arg.size() == 2 ? Option::kUsage : Option::kNoEffect;
  if (c != 'E' || arg.size() != 6) return Option::kBad;
  constexpr std::string_view kRest = "XTRA";
  for (std::size_t i = 0; i < kRest.size(); ++i) {
    if (AsciiUpper(arg[2 + i]) != kRest[i]) return Option::kBad;
  }
  return Option::kExtra;
}

}  // namespace moriven
