// The floor of a listing run: the same output bytes written with one
// buffered stream.
//
//   bench_listing_floor FILE [TIME_FILE [PIECE_KIB]]
//
// Reads FILE (what a listing run wrote to standard output) into memory,
// then writes it to standard output in pieces of PIECE_KIB KiB (64 unless
// given) through a stdio buffer of that size. Only the writing is timed;
// its wall-clock seconds go to TIME_FILE when given.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>

namespace {

constexpr std::size_t kDefaultPieceKib = 64;

double Now() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + now.tv_nsec * 1e-9;
}

int Fail(const char* what) {
  std::perror(what);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 4) {
    std::fprintf(stderr,
                 "usage: bench_listing_floor FILE [TIME_FILE [PIECE_KIB]]\n");
    return 2;
  }
  const std::size_t piece =
      1024 *
      (argc == 4 ? std::strtoul(argv[3], nullptr, 10) : kDefaultPieceKib);
  if (piece == 0) {
    std::fprintf(stderr, "bench_listing_floor: PIECE_KIB must be positive\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary | std::ios::ate);
  if (!in) return Fail(argv[1]);
  std::string bytes(static_cast<std::size_t>(in.tellg()), '\0');
  in.seekg(0);
  if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) {
    return Fail(argv[1]);
  }

  // Never freed: standard output holds it until the program has exited.
  char* buffer = new char[piece];
  std::setvbuf(stdout, buffer, _IOFBF, piece);
  const double start = Now();
  for (std::size_t pos = 0; pos < bytes.size(); pos += piece) {
    const std::size_t n =
        bytes.size() - pos < piece ? bytes.size() - pos : piece;
    if (std::fwrite(bytes.data() + pos, 1, n, stdout) != n) {
      return Fail("standard output");
    }
  }
  if (std::fflush(stdout) != 0) return Fail("standard output");
  const double seconds = Now() - start;

  if (argc >= 3) {
    std::FILE* file = std::fopen(argv[2], "w");
    if (file == nullptr) return Fail(argv[2]);
    std::fprintf(file, "%.6f\n", seconds);
    std::fclose(file);
  }
  return 0;
}
