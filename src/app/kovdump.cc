#include "app/kovdump.h"

#include <cstring>
#include <string_view>

#include "app/help.h"
#include "app/option_parser.h"
#include "base/fatal_error.h"
#include "conjugation/verb_recognition.h"
#include "dictionary/checker.h"
#include "dictionary/dump.h"
#include "platform/charset.h"
#include "platform/console.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/path_lock.h"
#include "platform/terminal_text.h"
#include "text/charset.h"
#include "text/reading_code.h"
#include "text/visible_controls.h"

namespace moriven {

namespace {

constexpr std::string_view kUsageLine =
    "usage: kovdump [--check | --find READING] DICTIONARY";

struct KovdumpOptions {
  bool check = false;
  bool help = false;
  bool version = false;
  std::optional<std::string> encoding;        // of standard output
  std::optional<std::string> input_encoding;  // of the dictionary's texts
  std::optional<std::string> find;            // the reading to look up
};

using KovdumpSpec = OptionSpec<KovdumpOptions>;

constexpr KovdumpSpec kKovdumpOptions[] = {
    KovdumpSpec::Flag('\0', "check", &KovdumpOptions::check),
    KovdumpSpec::Value('\0', "find", &KovdumpOptions::find),
    KovdumpSpec::Flag('h', "help", &KovdumpOptions::help),
    KovdumpSpec::Flag('\0', "version", &KovdumpOptions::version),
    KovdumpSpec::Value('\0', "encoding", &KovdumpOptions::encoding),
    KovdumpSpec::Value('\0', "input-encoding", &KovdumpOptions::input_encoding),
};
constexpr std::string_view kHelpLines[] = {
    "Prints a KOV dictionary file (2048- or 1024-byte blocks): the header,",
    "the index and, in chain order, every reading group as word-file lines,",
    "one line per item, then the structural check's verdict.",
    "",
    "  --check     check the structure only; print the first fault found,",
    "              with its data block and byte offset",
    "  --find READING  print the block, the group and every item stored",
    "              under READING (kana as a word file writes it: UTF-8",
    "              when it is valid UTF-8, else in the locale's encoding);",
    "              only the blocks on the way are read",
    "  --encoding=ENC  standard output's encoding (and the error output's",
    "              when it is no terminal) instead of the locale's:",
    "              shift_jis (CR LF) or utf-8 (LF)",
    "  --input-encoding=ENC  the dictionary's texts: auto or shift_jis (a KOV",
    "              dictionary holds Shift_JIS only)",
#ifdef _WIN32
    "  -h, --help, /?  print this text",
#else
    "  -h, --help  print this text",
#endif
    "  --version   print the program's name and version",
    "",
    "Texts follow the locale's character set (in files and pipes with LF;",
    "the C locale keeps Shift_JIS with CR LF); a terminal is shown control",
    "bytes it would obey as escapes such as \\x1B.",
    "Exit codes: 0 sound, 1 damaged, 2 usage error, unreadable file or no",
    "KOV dictionary;",
    "with --find: 0 found, 1 not there, 2 damaged, unreadable or usage error.",
};

// "kovdump: ", the problem, what the user gave for it (a name or an
// argument: its bytes as given, shown safely on a terminal), then the
// usage line.
int Usage(OutputSink* err, std::string_view problem,
          std::string_view given = {}) {
  err->Write("kovdump: ");
  err->Write(problem);
  err->WritePath(given);
  err->Write(kLineEnd);
  err->WriteLine(kUsageLine);
  return kKovdumpUsage;
}

int Verdict(const CheckReport& report) {
  return report.status() == CheckStatus::kDamaged ? kKovdumpDamaged
                                                  : kKovdumpSound;
}

// text converted from charset to Shift_JIS into *sjis; false when a
// character does not convert.
bool ConvertArgument(const char* charset, std::string_view text,
                     std::string* sjis) {
  std::unique_ptr<platform::Converter> converter =
      platform::Converter::Open(kShiftJisCharset, charset, "?");
  if (!converter) return false;
  std::vector<platform::Replacement> replaced;
  sjis->clear();
  converter->Convert(text, sjis, &replaced);
  converter->Finish(sjis, &replaced);
  return replaced.empty();
}

// text, a reading as a word file's reading field holds it in Shift_JIS
// (a "/" that splits it counts for nothing), as codes; false when it is
// no reading.
bool ReadingOfText(std::string text, ReadingCode* reading) {
  if (const std::size_t slash = text.find('/'); slash != std::string::npos) {
    text.erase(slash, 1);
  }
  return !text.empty() && text.size() <= 2 * ReadingCode::kCapacity &&
         TextToReading(text, reading) && !reading->empty();
}

// --find's reading: the argument as UTF-8 whenever it is valid UTF-8 that
// reads as a reading (as terminals and scripts type it, whatever the
// locale), otherwise in the locale's codeset (Shift_JIS in the C locale).
// False when it is no reading.
bool ReadingOfArgument(std::string_view argument, ReadingCode* reading) {
  std::string text;
  if (platform::ArgumentsAsTyped() &&
      ConvertArgument(kUtf8Charset, argument, &text) &&
      ReadingOfText(text, reading)) {
    return true;
  }
  const std::string codeset = platform::ArgumentCodeset();
  if (IsShiftJisName(codeset))
    return ReadingOfText(std::string(argument), reading);
  if (IsUtf8Name(codeset)) return false;  // tried above
  return ConvertArgument(codeset.c_str(), argument, &text) &&
         ReadingOfText(text, reading);
}

// Windows programs answer "/?" with their help; elsewhere it is a name.
bool AsksForWindowsHelp(const ParsedArguments& line) {
#ifdef _WIN32
  for (std::size_t i = 0; i < line.before_end && i < line.ordinary.size();
       ++i) {
    if (line.ordinary[i] == "/?") return true;
  }
#else
  (void)line;
#endif
  return false;
}

}  // namespace

std::optional<platform::File> OpenDictionaryFile(const std::string& path,
                                                 std::string* error) {
  // A fifo or a device could block or never end: only regular files.
  platform::Result<platform::File> opened =
      platform::File::OpenRegularForReading(path);
  if (!opened.ok()) {
    *error = platform::ErrorText(opened.error());
    return std::nullopt;
  }
  return std::move(opened.value());
}

int RunKovdump(const std::vector<std::string>& args, OutputSink* out,
               OutputSink* err) {
  KovdumpOptions options;
  const ParsedArguments line =
      ParseOptions<KovdumpOptions>(args, kKovdumpOptions, &options);
  if (options.help || AsksForWindowsHelp(line)) {
    out->WriteLine(kUsageLine);
    for (std::string_view help_line : kHelpLines) out->WriteLine(help_line);
    return kKovdumpSound;
  }
  if (options.version) {
    WriteVersion(out, "kovdump");
    return kKovdumpSound;
  }
  if (!line.missing_value.empty()) {
    return Usage(err, "an option's value is missing");
  }
  if (options.encoding && !OutputEncodingNamed(*options.encoding)) {
    return Usage(err, "unknown encoding ", *options.encoding);
  }
  if (options.input_encoding) {
    const auto input = InputEncodingNamed(*options.input_encoding);
    if (!input || (*input != InputEncoding::kAuto &&
                   *input != InputEncoding::kShiftJis)) {
      return Usage(err, "a dictionary's texts are Shift_JIS, not ",
                   *options.input_encoding);
    }
  }
  std::optional<std::string> path;
  for (std::size_t i = 0; i < line.ordinary.size(); ++i) {
    const std::string& arg = line.ordinary[i];
    // "-x" after "--" is a file's name; before it, no option of ours.
    if (i < line.before_end && arg.size() > 1 && arg[0] == '-') {
      return Usage(err, "unknown option ", arg);
    }
    if (path) return Usage(err, "more than one dictionary");
    path = arg;
  }
  if (!path) return Usage(err, "no dictionary named");
  if (options.find && options.check) {
    return Usage(err, "--find and --check go apart");
  }
  ReadingCode reading;
  if (options.find && !ReadingOfArgument(*options.find, &reading)) {
    return Usage(err, "no reading: ", *options.find);
  }
  std::string error;
  auto cannot_read = [&] {
    err->Write("kovdump: cannot read ");
    err->WritePath(*path);
    err->WriteLine(": " + error);
    return kKovdumpUsage;
  };
  // What a run stopped while it changed the dictionary left beside it is
  // no damage: the path holds the file as it was before that run.
  if (options.check) {
    if (const auto left = platform::PathLock::InterruptedChangeOf(*path)) {
      out->Write("an interrupted change: ");
      out->WritePath(left->path);
      out->WriteLine(left->proven
                         ? " is left by a run that was stopped; the next run"
                           " removes it"
                         : " may be left by a run stopped before it could"
                           " prove the file its own; no run removes it:"
                           " remove it if it is not yours");
    }
  }
  // Block by block, both: the file is never held whole, whatever its size.
  // A first run, stopped, left no file at the path: as the dump and --find
  // say, there is none to read.
  const std::optional<platform::File> file = OpenDictionaryFile(*path, &error);
  if (!file) return cannot_read();
  // The signature first, in every mode and whatever the file's size: a
  // file without it is no dictionary, not a damaged one.
  const std::optional<bool> signature = HasDictionarySignature(*file);
  if (!signature) {
    error = "a read failed";
    return cannot_read();
  }
  if (!*signature) {
    err->Write("kovdump: ");
    err->WritePath(*path);
    err->WriteLine(std::string(": ") + kNoSignatureText);
    return kKovdumpNotDictionary;
  }
  if (options.find) {
    const FindReport found = FindReading(*file, reading, out, FormCodeName);
    switch (found.status) {
      case FindStatus::kFound:
        return kKovdumpFound;
      case FindStatus::kAbsent:
        return kKovdumpAbsent;
      case FindStatus::kDamaged:
        err->Write("kovdump: ");
        err->WritePath(*path);
        err->WriteLine(": " + found.damage);
        return kKovdumpFindFailed;
    }
  }
  if (options.check) {
    const CheckReport report = CheckDictionaryFile(*file);
    if (report.kind == FaultKind::kUnreadable) {
      error = "a read failed";
      return cannot_read();
    }
    out->WriteLine(DescribeCheckReport(report));
    return Verdict(report);
  }
  const CheckReport report = DumpDictionary(*file, out, FormCodeName);
  if (report.kind == FaultKind::kUnreadable) {
    error = "a read failed";
    return cannot_read();
  }
  return Verdict(report);
}

// The sink for fd: target itself (the program's Shift_JIS with CR LF, as
// --encoding=shift_jis and a locale that shows no Japanese have it), on a
// terminal a conversion to the terminal's charset in front of it, in a
// file or pipe a conversion to the locale's charset with LF line ends, or
// the conversion to UTF-8 with LF that --encoding=utf-8 asks for (for the
// error output only when it is no terminal).
OutputSink* SinkFor(int fd, OutputSink* target, bool utf8_asked,
                    bool shift_jis_asked,
                    std::unique_ptr<platform::ConvertingSink>* converting) {
  const bool terminal = platform::IsConsoleHandle(fd);
  const bool standard_output = fd == 1;
  if (utf8_asked && (standard_output || !terminal)) {
    *converting = platform::ConvertingSink::Open(kUtf8Charset, target,
                                                 platform::LineEnds::kCrLfToLf);
  } else if (shift_jis_asked && (standard_output || !terminal)) {
    return target;
  } else if (terminal) {
    if (auto charset = platform::TerminalCharset(fd)) {
      *converting = platform::ConvertingSink::Open(charset->c_str(), target);
    }
  } else if (auto charset = platform::LocaleTextCharset()) {
    *converting = platform::ConvertingSink::Open(charset->c_str(), target,
                                                 platform::LineEnds::kCrLfToLf);
  }
  return *converting ? converting->get() : target;
}

int KovdumpMain(int argc, char** argv) {
  platform::EnsureStandardDescriptors();
  platform::BufferedFdSink out(1);
  platform::ConsoleSink err(2, platform::SameScreen(1, 2) ? &out : nullptr);
  const std::vector<std::string> args = platform::ProgramArguments(argc, argv);
  // The sinks follow --encoding; RunKovdump judges the options again.
  KovdumpOptions asked;
  ParseOptions<KovdumpOptions>(args, kKovdumpOptions, &asked);
  const std::optional<OutputEncoding> encoding =
      asked.encoding ? OutputEncodingNamed(*asked.encoding) : std::nullopt;
  const bool utf8 = encoding == OutputEncoding::kUtf8;
  const bool shift_jis = encoding == OutputEncoding::kShiftJis;
  std::unique_ptr<platform::ConvertingSink> converting_out, converting_err;
  OutputSink* shown_out = SinkFor(1, &out, utf8, shift_jis, &converting_out);
  OutputSink* shown_err = SinkFor(2, &err, utf8, shift_jis, &converting_err);
  // What a terminal would obey, in a stored text, a name or an argument,
  // is shown instead, in front of any conversion (the control bytes are
  // the same in every charset).
  std::optional<VisibleControlsSink> visible_out, visible_err;
  if (platform::IsConsoleHandle(1)) shown_out = &visible_out.emplace(shown_out);
  if (platform::IsConsoleHandle(2)) shown_err = &visible_err.emplace(shown_err);
  try {
    const int code = RunKovdump(args, shown_out, shown_err);
    if (converting_out) converting_out->Finish();
    out.Flush();
    return code;
  } catch (const FatalError&) {
    // Only standard output's sink throws: it refused the bytes.
    err.WriteLine("kovdump: cannot write standard output");
    return kKovdumpUsage;
  } catch (const std::bad_alloc&) {
    err.WriteLine("kovdump: out of memory");
    return kKovdumpUsage;
  }
}

}  // namespace moriven
