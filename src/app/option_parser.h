// GNU-style options taken out of a command line, described by a table.
//
// Each row of the table names an option by a short letter, a long name or
// both, and the field of the target that it sets: a flag (set to true) or
// a value (the option then takes one: "-o PATH", "--output PATH" or
// "--output=PATH"), or both: a flag whose long form may take a value
// after "=" ("-b", "--backup", "--backup=numbered"). Only arguments that are
// exactly an option are taken out, wherever they stand; "--" takes none after
// it (and is itself taken out); "-abc" is a bundle of short options when every
// letter is one, and only its last letter may take a value. Every other
// argument, "-" and
// "--bogus" included, stays an ordinary argument, in its order.
#ifndef MORIVEN_APP_OPTION_PARSER_H_
#define MORIVEN_APP_OPTION_PARSER_H_

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace moriven {

template <typename Target>
struct OptionSpec {
  char short_name;             // '\0' when the option has none
  std::string_view long_name;  // without the "--"; empty when none
  bool Target::*flag;          // set by an option without a value, or null
  std::optional<std::string> Target::*value;  // set by one that takes a value

  static constexpr OptionSpec Flag(char short_name, std::string_view long_name,
                                   bool Target::*flag) {
    return {short_name, long_name, flag, nullptr};
  }
  static constexpr OptionSpec Value(char short_name, std::string_view long_name,
                                    std::optional<std::string> Target::*value) {
    return {short_name, long_name, nullptr, value};
  }
  static constexpr OptionSpec OptionalValue(
      char short_name, std::string_view long_name, bool Target::*flag,
      std::optional<std::string> Target::*value) {
    return {short_name, long_name, flag, value};
  }
};

struct ParsedArguments {
  std::vector<std::string> ordinary;  // in their order on the line
  // How many of them stood before "--" (all when there was none).
  std::size_t before_end = 0;
  // The first option that takes a value and had none (it stood last, was
  // given an empty one, or was not the last letter of its bundle), as the
  // line gave it (a view into args); empty when there was none.
  std::string_view missing_value;
};

namespace option_parser_internal {

template <typename Target>
const OptionSpec<Target>* FindShort(std::span<const OptionSpec<Target>> table,
                                    char letter) {
  for (const auto& option : table) {
    if (option.short_name != '\0' && option.short_name == letter)
      return &option;
  }
  return nullptr;
}

template <typename Target>
const OptionSpec<Target>* FindLong(std::span<const OptionSpec<Target>> table,
                                   std::string_view name) {
  for (const auto& option : table) {
    if (!option.long_name.empty() && option.long_name == name) return &option;
  }
  return nullptr;
}

}  // namespace option_parser_internal

// Sets the fields of *target that the options on the line ask for; a
// value given twice keeps the last.
template <typename Target>
ParsedArguments ParseOptions(const std::vector<std::string>& args,
                             std::span<const OptionSpec<Target>> table,
                             Target* target) {
  using option_parser_internal::FindLong;
  using option_parser_internal::FindShort;
  ParsedArguments parsed;
  // The value of an option: the next argument, whatever it looks like.
  auto take_value = [&](const OptionSpec<Target>& option, std::size_t* i) {
    if (*i + 1 < args.size() && !args[*i + 1].empty()) {
      target->*option.value = args[++*i];
    } else {
      if (parsed.missing_value.empty()) parsed.missing_value = args[*i];
      if (*i + 1 < args.size()) ++*i;  // an empty value is used up
    }
  };
  bool options_done = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (options_done || arg.size() < 2 || arg[0] != '-') {
      parsed.ordinary.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_done = true;
      parsed.before_end = parsed.ordinary.size();
      continue;
    }
    if (arg[1] == '-') {
      std::string_view name = std::string_view(arg).substr(2);
      const std::size_t equals = name.find('=');
      if (equals != std::string_view::npos) {
        const auto* option = FindLong(table, name.substr(0, equals));
        if (option == nullptr || option->value == nullptr) {
          parsed.ordinary.push_back(arg);  // "--add=x" is no option
        } else if (equals + 1 == name.size()) {
          if (parsed.missing_value.empty()) parsed.missing_value = arg;
        } else {
          target->*option->value = std::string(name.substr(equals + 1));
          if (option->flag != nullptr) target->*option->flag = true;
        }
        continue;
      }
      const auto* option = FindLong(table, name);
      if (option == nullptr) {
        parsed.ordinary.push_back(arg);
      } else if (option->flag != nullptr) {
        target->*option->flag = true;
      } else {
        take_value(*option, &i);
      }
      continue;
    }
    // A bundle counts only when every letter is an option.
    bool every_letter = true;
    for (std::size_t k = 1; k < arg.size(); ++k) {
      every_letter = every_letter && FindShort(table, arg[k]) != nullptr;
    }
    if (!every_letter) {
      parsed.ordinary.push_back(arg);
      continue;
    }
    for (std::size_t k = 1; k < arg.size(); ++k) {
      const auto& option = *FindShort(table, arg[k]);
      if (option.flag != nullptr) {
        target->*option.flag = true;
      } else if (k + 1 == arg.size()) {
        take_value(option, &i);
      } else {
        if (parsed.missing_value.empty()) parsed.missing_value = arg;
      }
    }
  }
  if (!options_done) parsed.before_end = parsed.ordinary.size();
  return parsed;
}

}  // namespace moriven

#endif  // MORIVEN_APP_OPTION_PARSER_H_
