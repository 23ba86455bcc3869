// The floor of a listing run: the same output bytes written with one
// buffered stream.
//
//   bench_listing_floor FILE
//
// Reads FILE (what a listing run wrote to standard output) into memory,
// then writes it to standard output in 64 KiB pieces through a 64 KiB
// stdio buffer.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

constexpr std::size_t kPiece = 64 * 1024;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench_listing_floor FILE\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "bench_listing_floor: cannot read %s\n", argv[1]);
    return 2;
  }
  const std::string bytes(std::istreambuf_iterator<char>(in), {});

  static char buffer[kPiece];
  std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  for (std::size_t pos = 0; pos < bytes.size(); pos += kPiece) {
    const std::size_t n = bytes.size() - pos < kPiece ? bytes.size() - pos : kPiece;
    if (std::fwrite(bytes.data() + pos, 1, n, stdout) != n) {
      std::perror("bench_listing_floor");
      return 2;
    }
  }
  if (std::fflush(stdout) != 0) {
    std::perror("bench_listing_floor");
    return 2;
  }
  return 0;
}
