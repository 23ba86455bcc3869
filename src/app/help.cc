#include "app/help.h"

#include "text/sjis_literal.h"

namespace moriven {
namespace {

constexpr std::string_view kVersionLine = "MORIVEN 1.00";

// The usage line as the run shows it, then the rest of the help.
constexpr std::string_view kHelpLines[] = {
    "usage : MORIVEN ファイル名"_sj,
    "        moriven WORDFILE [/EXTRA]",
    "        moriven --help | --version",
    "",
    "Generates every conjugated form of the expressions in WORDFILE that end in",
    "行く, 来る or する and registers each form in the dictionary KOV$$$.DIC."_sj,
    "The dictionary is created afresh at $TMP followed directly by KOV$$$.DIC",
    "(so TMP should end in \"/\"; unset: the current directory). An existing",
    "dictionary is overwritten only after a yes (y) to the question.",
    "",
    "Options (after WORDFILE, in any mix of cases):",
    "  /EXTRA     write no dictionary; list every form on standard output as a",
    "             word-file line",
    "  /?         show the usage line only (exit code 1)",
    "As the first argument only:",
    "  --help     show this help",
    "  --version  show the program's name and version",
    "",
    "Word file: Shift_JIS or UTF-8 text, one entry per line; \";\" begins a",
    "comment line. An entry is the reading, a TAB, the word in double quotes,",
    "\":\" and the part of speech, for example:"_sj,
    "  もっていく\t\"持って行く\":いく"_sj,
    "A split reading holds one \"/\" and gives two words: \"WORD\"/\"WORD2\".",
    "",
    "Messages go to descriptor 2, reports and listings to standard output.",
    "",
    "Exit codes:",
    "  0      the run is complete",
    "  1      a reported failure, /?, or no to the overwrite question",
    "  other  a run-time error: its number (e.g. 101 for a full disk)",
};

}  // namespace

bool WriteInformation(std::string_view first_arg, OutputSink* out) {
  if (first_arg == kVersionOption) {
    out->WriteLine(kVersionLine);
    return true;
  }
  if (first_arg != kHelpOption) return false;
  for (std::string_view line : kHelpLines) out->WriteLine(line);
  return true;
}

}  // namespace moriven
