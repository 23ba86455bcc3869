/*
 * Reads whole files and copies them piece by piece through ReadAt, WriteAt and Truncate alone, so
 * the same loops can serve a system file and one held in memory. Both loops rely on ReadAt's
 * promise that a short count means the end of the file. The in-memory file works directly on the
 * caller's string and answers growth past its limit with the full-disk error.
 */
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/file.h"

namespace moriven::platform {
namespace {

// What a full disk reports: run-time error 101.
constexpr FileError kFull{FileProblem::kDiskFull, 101, 0};

}  // namespace

std::string RefusalText(FileProblem problem) {
  switch (problem) {
    case FileProblem::kReadOnly:
      return "no write permission";
    case FileProblem::kOtherUsersFile:
      return "another user's file in a shared directory";
    case FileProblem::kOtherUsersLink:
      return "another user's symbolic link in a shared directory on the way";
    case FileProblem::kHardLinked:
      return "a file with more than one name in a shared directory";
    case FileProblem::kWordFile:
      return "the word file itself";
    case FileProblem::kRunsOwnName:
      return "the name of the run's lock or new file";
    case FileProblem::kUnnamable:
      // A "?" typed and a character Shift_JIS lacks look the same here.
      return "a name with a character Shift_JIS lacks or Windows names cannot "
             "hold (?)";
    case FileProblem::kNotALock:
      return "not a lock file of this program";
    case FileProblem::kReplaced:
      return "moved or replaced by another file during the run";
    default:
      return "not a regular file";
  }
}

// The descriptor held before is closed first and an error from that is dropped. other is left at
// -1, so its destructor does not close the descriptor taken over.
File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

Result<std::vector<std::uint8_t>> ReadAll(const RandomAccessFile& file,
                                          std::uint64_t limit) {
  constexpr std::size_t kPiece = 64 * 1024;
  std::vector<std::uint8_t> bytes;
  while (bytes.size() < limit) {
    const std::size_t have = bytes.size();
    // With a limit of 70000 the first piece asks for 65536 bytes and the second for 4464.
    const auto want =
        static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, limit - have));
    bytes.resize(have + want);
    const Result<std::size_t> got =
        file.ReadAt(have, bytes.data() + have, want);
    if (!got.ok()) return got.error();
    // Drops the part of the piece that the read did not fill.
    bytes.resize(have + got.value());
    if (got.value() < want) break;
  }
  return bytes;
}

// source must be another file, as this one is emptied before the first read. A failure midway
// leaves the part copied so far.
MaybeError RandomAccessFile::CopyFrom(const RandomAccessFile& source) {
  constexpr std::size_t kPiece = 256 * 1024;
  std::vector<std::uint8_t> piece(kPiece);
  if (MaybeError error = Truncate(0)) return error;
  for (std::uint64_t offset = 0;; offset += kPiece) {
    const Result<std::size_t> got = source.ReadAt(offset, piece.data(), kPiece);
    if (!got.ok()) return got.error();
    // Reached when the size is a multiple of kPiece, zero included.
    if (got.value() == 0) return std::nullopt;
    if (MaybeError error = WriteAt(offset, piece.data(), got.value())) {
      return error;
    }
    if (got.value() < kPiece) return std::nullopt;
  }
}

Result<std::size_t> MemoryFile::ReadAt(std::uint64_t offset, void* buf,
                                       std::size_t n) const {
  // A zero-byte read may come with no buffer at all.
  if (n == 0 || offset >= bytes_->size()) return std::size_t{0};
  const std::size_t count = std::min<std::uint64_t>(n, bytes_->size() - offset);
  std::memcpy(buf, bytes_->data() + offset, count);
  return count;
}

MaybeError MemoryFile::WriteAt(std::uint64_t offset, const void* buf,
                               std::size_t n) {
  // Checked first because the subtraction below would wrap around.
  if (offset > size_limit_) return kFull;
  const std::size_t fits = std::min<std::uint64_t>(n, size_limit_ - offset);
  // A gap between the old end and offset is filled with zero bytes. With a limit of 10, 5 bytes at
  // offset 8 store 2 and return kFull.
  if (offset + fits > bytes_->size()) bytes_->resize(offset + fits);
  std::memcpy(bytes_->data() + offset, buf, fits);
  if (fits < n) return kFull;
  return std::nullopt;
}

Result<std::uint64_t> MemoryFile::Size() const {
  return std::uint64_t{bytes_->size()};
}

MaybeError MemoryFile::Truncate(std::uint64_t size) {
  if (size > size_limit_) return kFull;
  bytes_->resize(size);
  return std::nullopt;
}

}  // namespace moriven::platform
