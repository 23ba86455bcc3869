#include "app/kovdump.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "dictionary/checker.h"
#include "dictionary/dump.h"
#include "platform/console.h"
#include "platform/file.h"
#include "platform/terminal_text.h"
#include "platform/charset.h"
#include "text/fatal_error.h"

namespace moriven {

namespace {

constexpr std::size_t kReadChunk = 64 * 1024;
constexpr std::uint64_t kReadLimit = kMaxDictionaryBytes + 2048;

constexpr std::string_view kUsageLine = "usage: kovdump [--check] DICTIONARY";
constexpr std::string_view kHelpLines[] = {
    "Prints a KOV dictionary file (2048- or 1024-byte blocks): the header,",
    "the index and, in chain order, every reading group as word-file lines,",
    "one line per item, then the structural check's verdict.",
    "",
    "  --check  check the structure only; print the first fault found,",
    "           with its data block and byte offset",
    "  --help   print this text",
    "",
    "Exit codes: 0 sound, 1 damaged, 2 usage error or unreadable file.",
};

int Usage(OutputSink* err, std::string_view problem) {
  err->WriteLine("kovdump: " + std::string(problem));
  err->WriteLine(kUsageLine);
  return kKovdumpUsage;
}

int Verdict(const CheckReport& report) {
  return report.status() == CheckStatus::kDamaged ? kKovdumpDamaged
                                                  : kKovdumpSound;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> ReadDictionaryBytes(
    const std::string& path, std::string* error) {
  // A fifo or a device could block or never end: only regular files.
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    *error = std::strerror(errno);
    return std::nullopt;
  }
  if (!S_ISREG(st.st_mode)) {
    *error = "not a regular file";
    return std::nullopt;
  }
  const platform::File file = platform::File::OpenForReading(path);
  if (!file.is_open()) {
    *error = std::strerror(errno);
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes;
  while (bytes.size() < kReadLimit) {
    const std::size_t have = bytes.size();
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(kReadChunk, kReadLimit - have));
    bytes.resize(have + want);
    const ssize_t got = file.ReadAt(have, bytes.data() + have, want);
    if (got < 0) {
      *error = std::strerror(errno);
      return std::nullopt;
    }
    bytes.resize(have + static_cast<std::size_t>(got));
    if (static_cast<std::size_t>(got) < want) break;
  }
  return bytes;
}

int RunKovdump(const std::vector<std::string>& args, OutputSink* out,
               OutputSink* err) {
  bool check_only = false;
  bool options_done = false;
  std::optional<std::string> path;
  for (const std::string& arg : args) {
    if (!options_done && arg == "--help") {
      out->WriteLine(kUsageLine);
      for (std::string_view line : kHelpLines) out->WriteLine(line);
      return kKovdumpSound;
    }
    if (!options_done && arg == "--check") {
      check_only = true;
    } else if (!options_done && arg == "--") {
      options_done = true;
    } else if (!options_done && arg.size() > 1 && arg[0] == '-') {
      return Usage(err, "unknown option " + arg);
    } else if (path) {
      return Usage(err, "more than one dictionary");
    } else {
      path = arg;
    }
  }
  if (!path) return Usage(err, "no dictionary named");
  std::string error;
  const std::optional<std::vector<std::uint8_t>> bytes =
      ReadDictionaryBytes(*path, &error);
  if (!bytes) {
    err->WriteLine("kovdump: cannot read " + *path + ": " + error);
    return kKovdumpUsage;
  }
  if (check_only) {
    const CheckReport report = CheckDictionaryBytes(*bytes);
    out->WriteLine(DescribeCheckReport(report));
    return Verdict(report);
  }
  return Verdict(DumpDictionary(*bytes, out));
}

// The sink for fd: target itself, or on a terminal a conversion from
// Shift_JIS to the terminal's charset in front of it.
OutputSink* ForTerminal(int fd, OutputSink* target,
                        std::unique_ptr<platform::ConvertingSink>* converting) {
  if (auto charset = platform::TerminalCharset(fd)) {
    *converting = platform::ConvertingSink::Open(charset->c_str(), target);
  }
  return *converting ? converting->get() : target;
}

int KovdumpMain(int argc, char** argv) {
  platform::EnsureStandardDescriptors();
  platform::BufferedFdSink out(1);
  platform::ConsoleSink err(2, platform::SameScreen(1, 2) ? &out : nullptr);
  std::unique_ptr<platform::ConvertingSink> converting_out, converting_err;
  OutputSink* shown_out = ForTerminal(1, &out, &converting_out);
  OutputSink* shown_err = ForTerminal(2, &err, &converting_err);
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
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
