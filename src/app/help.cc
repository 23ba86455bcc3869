#include "app/help.h"

#include <string>

#include "app/command_line.h"
#include "text/sjis_literal.h"

namespace moriven {
namespace {

constexpr std::string_view kVersionLine = "MORIVEN 1.00";

// The usage line as the run shows it, then what the run does.
constexpr std::string_view kHeadLines[] = {
    "usage : MORIVEN ファイル名"_sj,
    "        moriven [OPTION]... WORDFILE [/EXTRA]",
    "        moriven --help | --version",
    "",
    "Generates every conjugated form of the expressions in WORDFILE that end in",
    "行く (いく, ゆく), 来る or する and registers each form in the dictionary"_sj,
    "KOV$$$.DIC.",
    "The dictionary is created afresh at $TMP followed directly by KOV$$$.DIC",
    "(so TMP should end in \"/\"; unset: the current directory). An existing",
    "dictionary is overwritten only after a yes (y) to the question.",
    "WORDFILE \"-\" is standard input (the question is then answered no).",
    "",
    "Options (after WORDFILE, in any mix of cases):",
    "  /EXTRA     write no dictionary; list every form on standard output as a",
    "             word-file line",
    "  /?         show the usage line only (exit code 1)",
    "Options anywhere on the line (\"--\" ends them; short ones bundle: -yl):",
};

constexpr std::string_view kTailLines[] = {
    "",
    "Word file: Shift_JIS, UTF-8 or UTF-16 (with its byte-order mark) text,",
    "one entry per line (EUC-JP: --input-encoding=euc-jp); \";\" begins a",
    "comment line. An entry is the reading, a TAB, the word in double quotes,",
    "\":\" and the part of speech, for example:"_sj,
    "  もっていく\t\"持って行く\":いく"_sj,
    "The part of speech is いく, ゆく, くる or する, maybe after a name and a"_sj,
    "dot (連用形＋.くる). A split reading holds one \"/\", gives two words"_sj,
    "(\"WORD\"/\"WORD2\") and takes 連語.VERB. -v tells why a line is refused."_sj,
    "",
    "Messages go to descriptor 2, reports and listings to standard output.",
    "",
    "Exit codes:",
    "  0      the run is complete",
    "  1      a reported failure, /?, or no to the overwrite question",
    "  10     --strict: a line was refused or a form could not be registered",
    "  other  a run-time error: its number (e.g. 101 for a full disk)",
};

// "  -o, --output=PATH" and its description, continued lines indented.
constexpr std::size_t kDescriptionColumn = 22;

void WriteOptionRow(const OptionHelp& row, OutputSink* out) {
  std::string names = "  ";
  if (row.option.short_name != '\0') {
    names += '-';
    names += row.option.short_name;
    if (!row.option.long_name.empty()) names += ", ";
  } else {
    names += "    ";
  }
  if (!row.option.long_name.empty()) {
    names += "--";
    names += row.option.long_name;
    if (!row.value_name.empty()) names += "=";
  } else if (!row.value_name.empty()) {
    names += " ";
  }
  names += row.value_name;
  std::string_view rest = row.description;
  bool first = true;
  while (first || !rest.empty()) {
    const std::size_t end = rest.find('\n');
    std::string line = first ? names : std::string();
    if (line.size() + 1 > kDescriptionColumn) {
      out->WriteLine(line);
      line.clear();
    }
    line.resize(kDescriptionColumn, ' ');
    line += rest.substr(0, end);
    out->WriteLine(line);
    rest = end == std::string_view::npos ? std::string_view()
                                         : rest.substr(end + 1);
    first = false;
  }
}

}  // namespace

void WriteHelp(OutputSink* out) {
  for (std::string_view line : kHeadLines) out->WriteLine(line);
  for (const OptionHelp& row : MorivenOptions()) WriteOptionRow(row, out);
  for (std::string_view line : kTailLines) out->WriteLine(line);
}

void WriteVersion(OutputSink* out) { out->WriteLine(kVersionLine); }

}  // namespace moriven
