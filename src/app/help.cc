/*
 * Prints the help and version texts line by line to the sink it is given. The help is a fixed
 * head, then a row for each option built from the table that MorivenOptions returns, then a fixed
 * tail, so option rows follow the table while the prose around them is kept by hand. Lines with
 * Japanese text are Shift_JIS literals, and some passages differ between Windows and other
 * systems.
 */
#include "app/help.h"

#include <string>

#include "app/command_line.h"
#include "text/sjis_literal.h"

namespace moriven {
namespace {

// The build's version (the project's, from the build system).
constexpr std::string_view kVersion = MORIVEN_VERSION;
// The lines below the name line, the same for whichever program asks; WriteVersion builds the name
// line itself because the program's name varies.
constexpr std::string_view kVersionTail[] = {
    "Copyright (C) 2026 The MORIVEN developers",
    "License MIT: <https://opensource.org/licenses/MIT>",
    "This is free software: you are free to change and redistribute it.",
    "There is NO WARRANTY, to the extent permitted by law.",
};

// The usage line as the run shows it, then what the run does.
constexpr std::string_view kHeadLines[] = {
    "usage : MORIVEN ファイル名"_sj,
    "        moriven [OPTION]... WORDFILE [/EXTRA]",
    "        moriven --help | --version",
    "",
    "Generates every conjugated form of the expressions in WORDFILE that end in",
    "行く (いく, ゆく), 来る or する and registers each form in the dictionary"_sj,
    "KOV$$$.DIC.",
#ifdef _WIN32
    "The dictionary is created afresh at %TMP% followed directly by KOV$$$.DIC",
    "(so TMP should end in \"\\\": set TMP=C:\\Temp\\ ; as Windows sets it,",
    "without one, the file is ...\\TempKOV$$$.DIC). -o names it plainly:",
    "  moriven words.txt -o C:\\Temp\\words.dic",
    "In PowerShell, write $$$ inside single quotes: 'KOV$$$.DIC'.",
#else
    "The dictionary is created afresh at $TMP followed directly by KOV$$$.DIC",
    "(so TMP should end in \"/\"; unset: the current directory). -o PATH",
    "names it plainly.",
#endif
    "An existing dictionary is overwritten only after a yes (y) to the",
    "question.",
    "WORDFILE \"-\" is standard input (the question is then answered no).",
    "--remove takes the same forms out of the dictionary that is there and",
    "reports each: を削除しました (taken out) or は登録されていません (not there)."_sj,
    "",
    "Options (after WORDFILE, in any mix of cases):",
    "  /EXTRA     write no dictionary; list every form on standard output as a",
    "             word-file line (with the rows registration leaves out: 18",
    "             forms for an entry of いく, 16 registered)"_sj,
    "  /?         show the usage line only (exit code 1)",
    "Options anywhere on the line (\"--\" ends them; short ones bundle: -yl):",
};

// Printed after the option rows, which the empty first line sets apart. The options allowed in
// MORIVEN_OPTIONS and the exit codes are plain text here, not drawn from any table, so a change to
// them must be made by hand, and for the options in both platform branches.
constexpr std::string_view kTailLines[] = {
    "",
    "Word file: Shift_JIS, UTF-8, EUC-JP (the one whose lines parse) or",
    "UTF-16 (with its byte-order mark) text, one entry per line; \";\" begins",
    "a comment line. An entry is the reading, a TAB, the word in double quotes,",
    "\":\" and the part of speech, for example:"_sj,
    "  もっていく\t\"持って行く\":いく"_sj,
    "The part of speech is いく, ゆく, くる or する, maybe after a name and a"_sj,
    "dot (連用形＋.くる). A split reading holds one \"/\", gives two words"_sj,
    "(\"WORD\"/\"WORD2\") and takes 連語.VERB. -v tells why a line is refused."_sj,
    "",
#ifdef _WIN32
    "Messages go to the error output (2> redirects it), reports and listings",
    "to standard output.",
    "",
    "MORIVEN_OPTIONS: options read before the command line's, whose own win,",
    "e.g. set MORIVEN_OPTIONS=--encoding=utf-8 -q (no quotes: cmd keeps",
    "them); only -n, -v, -q, --strict, --input-encoding, --encoding, -b,",
    "--backup and --suffix may stand there.",
#else
    "Messages go to descriptor 2, reports and listings to standard output.",
    "",
    "MORIVEN_OPTIONS: options read before the command line's, whose own win,",
    "e.g. MORIVEN_OPTIONS='--encoding=utf-8 -q'; only -n, -v, -q, --strict,",
    "--input-encoding, --encoding, -b, --backup and --suffix may stand there.",
#endif
    "",
    "Exit codes:",
    "  0      the run is complete",
    "  1      a reported failure (a full disk while forms are registered",
    "         included), /?, or no to the overwrite question",
    "  10     --strict: a line was refused or a form could not be registered",
    "         (or removed)",
#ifdef _WIN32
    "  141    standard output was closed by its reader",
#else
    "  141    standard output was closed by its reader (as by | head)",
#endif
    "  other  a run-time error: its number (101 when standard output or the",
    "         empty dictionary cannot be written, as on a full disk)",
};

// "  -o, --output=PATH" and its description, continued lines indented.
constexpr std::size_t kDescriptionColumn = 22;
// Names that leave fewer blanks than this before the column stand alone.
constexpr std::size_t kGapBeforeDescription = 2;

// Builds the names column first, then writes the description one line at a time, split at its
// newlines, with the names in front of the first line only.
void WriteOptionRow(const OptionHelp& row, OutputSink* out) {
  std::string names = "  ";
  if (row.option.short_name != '\0') {
    names += '-';
    names += row.option.short_name;
    if (!row.option.long_name.empty()) names += ", ";
  } else {
    // As wide as "-x, ", so long names begin in the same column whether or not the option has a
    // short one.
    names += "    ";
  }
  if (!row.option.long_name.empty()) {
    names += "--";
    names += row.option.long_name;
  }
  // A row with both a flag and a value name can be given with or without its value, and so is
  // shown as "--name[=VALUE]".
  if (row.option.flag != nullptr && !row.value_name.empty()) {
    names += "[=";  // a value that may be left out
    names += row.value_name;
    names += "]";
  } else if (!row.value_name.empty()) {
    // An option with a short name only takes its value after a blank, as in "-x VALUE"; a long
    // name takes "=".
    names += row.option.long_name.empty() ? " " : "=";
    names += row.value_name;
  }
  std::string_view rest = row.description;
  bool first = true;
  // The first pass runs even for an empty description, so the option's names are still printed.
  while (first || !rest.empty()) {
    const std::size_t end = rest.find('\n');
    std::string line = first ? names : std::string();
    // "  -o, --output=PATH" is 19 characters, and 19 + 2 is within 22, so its description follows
    // on the same line. Names of 20 still fit; from 21 on they get a line of their own. Continued
    // lines start empty and never take this branch.
    if (line.size() + kGapBeforeDescription > kDescriptionColumn) {
      out->WriteLine(line);
      line.clear();
    }
    // Pads with blanks up to the column. It cannot cut the names, since longer ones were written
    // and cleared just above.
    line.resize(kDescriptionColumn, ' ');
    // Without a newline left, end is npos and substr takes all that remains.
    line += rest.substr(0, end);
    out->WriteLine(line);
    // Steps past the newline. A description that ends in one leaves nothing here, so no blank row
    // follows it.
    rest = end == std::string_view::npos ? std::string_view()
                                         : rest.substr(end + 1);
    first = false;
  }
}

}  // namespace

void WriteHelp(OutputSink* out) {
  // The head must come directly before the rows, as its last line is their heading.
  for (std::string_view line : kHeadLines) out->WriteLine(line);
  for (const OptionHelp& row : MorivenOptions()) WriteOptionRow(row, out);
  for (std::string_view line : kTailLines) out->WriteLine(line);
}

void WriteVersion(OutputSink* out, std::string_view program) {
  // With the default name the first line reads "moriven (MORIVEN) " and then the version.
  std::string first(program);
  first.append(" (MORIVEN) ");
  first.append(kVersion);
  out->WriteLine(first);
  for (std::string_view line : kVersionTail) out->WriteLine(line);
}

}  // namespace moriven
