// The floor of a registration run: the system calls that registering the
// forms of a word file cannot avoid, and nothing else.
//
//   bench_floor --reports FILE --dict-size BYTES --dict PATH [--time-file T]
//   bench_floor --once --reports FILE --console FILE --dict-image FILE
//               --dict PATH [--time-file T]
//
// FILE is what a registration run wrote to standard output. For each of its
// report lines about a form (one per form) the floor makes one positioned
// write of a 2048-byte block into PATH and appends the line to standard
// output (buffered, 64 KiB). Other lines (the extension-block notes) are only
// appended to standard output. Descriptor 2, a file in the benchmark, gets
// what a run writes there: one progress line, ending in a bare CR, with the
// last count, after the loop.
// The reports of a removal run are taken too: a form taken out costs its
// block write and its line, one that was not there its line alone; a
// removal shows no progress line.
//
// Before the loop it reads FILE whole and fills PATH with zeros up to
// BYTES (rounded up to whole blocks), so that the writes overwrite blocks of
// a file of the finished dictionary's size. Only the loop (and the final
// flush) is timed; its wall-clock seconds go to T when given.
//
// With --once, the floor of a run that writes each of its outputs once, as
// the program writes them: PATH is created empty and gets the bytes of the
// --dict-image file (the finished dictionary) in 16 MiB pieces, then is
// synced; standard output gets the reports and descriptor 2 the --console
// file (what the run wrote there), each in 16 MiB pieces. The inputs are
// read before the clock starts; the rest is timed.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <string_view>

#include "text/sjis_literal.h"

namespace moriven {
namespace {

constexpr std::size_t kBlockSize = 2048;
constexpr std::size_t kOutputBuffer = 64 * 1024;
// Visits the blocks in a scattered but fixed order.
constexpr std::size_t kBlockStride = 7919;

// The endings of the report lines that one form produces.
constexpr std::string_view kFormOutcomes[] = {
    " を登録しました"_sj,
    " は登録されています"_sj,
    " はこれ以上おなじ読みで登録できません"_sj,
};
constexpr std::string_view kRegistered = kFormOutcomes[0];
constexpr std::string_view kRemoved = " を削除しました"_sj;
constexpr std::string_view kNotThere = " は登録されていません"_sj;

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "bench_floor: %s\n", what.c_str());
  std::exit(2);
}

[[noreturn]] void FailErrno(const std::string& what) {
  Fail(what + ": " + std::strerror(errno));
}

struct Options {
  std::string reports;
  std::string dict;
  std::string time_file;
  std::string console;
  std::string dict_image;
  std::size_t dict_size = 0;
  bool once = false;
};

Options ParseOptions(int argc, char** argv) {
  Options options;
  bool have_size = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) Fail("missing value after " + std::string(arg));
      return argv[++i];
    };
    if (arg == "--reports") {
      options.reports = value();
    } else if (arg == "--dict") {
      options.dict = value();
    } else if (arg == "--dict-size") {
      std::string text = value();
      auto [end, error] = std::from_chars(
          text.data(), text.data() + text.size(), options.dict_size);
      if (error != std::errc() || end != text.data() + text.size()) {
        Fail("bad size " + text);
      }
      have_size = true;
    } else if (arg == "--console") {
      options.console = value();
    } else if (arg == "--dict-image") {
      options.dict_image = value();
    } else if (arg == "--once") {
      options.once = true;
    } else if (arg == "--time-file") {
      options.time_file = value();
    } else {
      Fail("unknown argument " + std::string(arg));
    }
  }
  const bool once_ready =
      options.once && !options.console.empty() && !options.dict_image.empty();
  if (options.reports.empty() || options.dict.empty() ||
      !(have_size || once_ready)) {
    Fail(
        "usage: bench_floor --reports FILE --dict-size BYTES --dict PATH "
        "[--time-file T] | --once --reports FILE --console FILE "
        "--dict-image FILE --dict PATH [--time-file T]");
  }
  return options;
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) FailErrno("cannot read " + path);
  std::string bytes(static_cast<std::size_t>(in.tellg()), '\0');
  in.seekg(0);
  if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) {
    FailErrno("cannot read " + path);
  }
  return bytes;
}

bool IsFormReport(std::string_view line) {
  if (line.ends_with("\r\n")) line.remove_suffix(2);
  for (std::string_view outcome : kFormOutcomes) {
    if (line.ends_with(outcome)) return true;
  }
  return false;
}

// Creates the file with `blocks` zero blocks, all of them allocated.
int CreateZeroFile(const std::string& path, std::size_t blocks) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) FailErrno("cannot create " + path);
  static char zeros[kOutputBuffer];
  std::size_t left = blocks * kBlockSize;
  while (left > 0) {
    std::size_t n = left < sizeof zeros ? left : sizeof zeros;
    ssize_t written = ::write(fd, zeros, n);
    if (written <= 0) FailErrno("cannot fill " + path);
    left -= static_cast<std::size_t>(written);
  }
  return fd;
}

double Now() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + now.tv_nsec * 1e-9;
}

void WriteSeconds(const std::string& path, double seconds) {
  if (path.empty()) return;
  std::FILE* file = std::fopen(path.c_str(), "w");
  if (file == nullptr) FailErrno("cannot write " + path);
  std::fprintf(file, "%.6f\n", seconds);
  std::fclose(file);
}

// The progress line of count, ending in a bare CR, appended to text.
void AppendProgress(long count, std::string* text) {
  char line[64];
  std::size_t n = 0;
  auto put = [&](std::string_view text) {
    std::memcpy(line + n, text.data(), text.size());
    n += text.size();
  };
  put("登録中です.. "_sj);
  auto [end, error] = std::to_chars(line + n, line + sizeof line, count);
  (void)error;
  n = static_cast<std::size_t>(end - line);
  put(" 件"_sj);
  put("\r");
  text->append(line, n);
}

void WriteProgress(long count) {
  std::string line;
  AppendProgress(count, &line);
  if (::write(2, line.data(), line.size()) !=
      static_cast<ssize_t>(line.size())) {
    FailErrno("progress");
  }
}

constexpr std::size_t kPiece = 16 * 1024 * 1024;

void WriteAllTo(int fd, std::string_view bytes, const char* what) {
  while (!bytes.empty()) {
    const std::size_t n = bytes.size() < kPiece ? bytes.size() : kPiece;
    const ssize_t written = ::write(fd, bytes.data(), n);
    if (written <= 0) FailErrno(what);
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

// Each output written once, the dictionary synced.
int RunOnce(const Options& options) {
  const std::string reports = ReadWholeFile(options.reports);
  const std::string console = ReadWholeFile(options.console);
  const std::string dictionary = ReadWholeFile(options.dict_image);
  const double start = Now();
  const int fd = ::open(options.dict.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) FailErrno("cannot create " + options.dict);
  WriteAllTo(fd, dictionary, "dictionary");
  if (::fsync(fd) != 0) FailErrno("fsync");
  WriteAllTo(1, reports, "standard output");
  WriteAllTo(2, console, "console");
  const double seconds = Now() - start;
  if (::close(fd) != 0) FailErrno("close");
  WriteSeconds(options.time_file, seconds);
  return 0;
}

int Run(const Options& options) {
  if (options.once) return RunOnce(options);
  const std::string reports = ReadWholeFile(options.reports);
  std::size_t blocks = (options.dict_size + kBlockSize - 1) / kBlockSize;
  if (blocks == 0) blocks = 1;
  const int fd = CreateZeroFile(options.dict, blocks);

  static char output_buffer[kOutputBuffer];
  std::setvbuf(stdout, output_buffer, _IOFBF, sizeof output_buffer);
  char block[kBlockSize] = {};
  const double start = Now();

  long forms = 0;
  long registered = 0;
  long removal_reports = 0;
  std::size_t pos = 0;
  while (pos < reports.size()) {
    std::size_t end = reports.find("\r\n", pos);
    end = end == std::string::npos ? reports.size() : end + 2;
    std::string_view line(reports.data() + pos, end - pos);
    pos = end;
    const std::string_view text = line.substr(0, line.find("\r\n"));
    if (text.ends_with(kRemoved) || text.ends_with(kNotThere)) {
      if (text.ends_with(kRemoved)) {
        const off_t offset =
            static_cast<off_t>((forms * kBlockStride) % blocks * kBlockSize);
        if (::pwrite(fd, block, kBlockSize, offset) !=
            static_cast<ssize_t>(kBlockSize)) {
          FailErrno("pwrite");
        }
      }
      std::fwrite(line.data(), 1, line.size(), stdout);
      ++forms;
      ++removal_reports;
      continue;
    }
    if (!IsFormReport(line)) {
      std::fwrite(line.data(), 1, line.size(), stdout);
      continue;
    }
    // The same order as a registration: block, then report line.
    block[forms % kBlockSize] = static_cast<char>(forms);
    const off_t offset =
        static_cast<off_t>((forms * kBlockStride) % blocks * kBlockSize);
    if (::pwrite(fd, block, kBlockSize, offset) !=
        static_cast<ssize_t>(kBlockSize)) {
      FailErrno("pwrite");
    }
    std::fwrite(line.data(), 1, line.size(), stdout);
    ++forms;
    if (line.find(kRegistered) != std::string_view::npos) ++registered;
  }
  if (std::fflush(stdout) != 0) FailErrno("standard output");
  if (forms != removal_reports) WriteProgress(registered);
  const double seconds = Now() - start;
  if (::close(fd) != 0) FailErrno("close");
  WriteSeconds(options.time_file, seconds);
  return 0;
}

}  // namespace
}  // namespace moriven

int main(int argc, char** argv) {
  return moriven::Run(moriven::ParseOptions(argc, argv));
}
