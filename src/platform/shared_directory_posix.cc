#include "platform/shared_directory_posix.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <deque>
#include <string_view>
#include <utility>

namespace moriven::platform {
namespace {

// As many links as the system itself follows in one path.
constexpr int kMaxLinksFollowed = 40;

bool IsShared(const struct stat& directory) {
  return (directory.st_mode & S_ISVTX) != 0 &&
         (directory.st_mode & S_IWOTH) != 0;
}

// A link or file in a shared directory is trusted when the user or the
// directory's owner owns it.
bool IsTrustedOwner(uid_t owner, const struct stat& directory) {
  return owner == ::geteuid() || owner == directory.st_uid;
}

// The names of path's components in order, "" and "." left out.
void PushComponents(std::string_view path, std::deque<std::string>* parts) {
  std::deque<std::string> these;
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view{}
                                           : path.substr(slash + 1);
    if (!part.empty() && part != ".") these.emplace_back(part);
  }
  parts->insert(parts->begin(), these.begin(), these.end());
}

// A descriptor of the walk, closed when it is replaced or dropped.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int fd() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// The error the system would give for errno_value.
FileError SystemError(int errno_value) {
  errno = errno_value;
  return LastFileError();
}

// A directory or link opened for lookups only: a link is opened itself,
// not followed.
Descriptor OpenForLookup(int at, const char* name) {
  return Descriptor(::openat(at, name, O_PATH | O_NOFOLLOW | O_CLOEXEC));
}

Descriptor OpenRoot() {
  return Descriptor(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
}

// The text a link holds, read from a descriptor on the link itself.
Result<std::string> LinkText(int link_fd) {
  std::string text(256, '\0');
  for (;;) {
    const ssize_t got = ::readlinkat(link_fd, "", text.data(), text.size());
    if (got < 0) return LastFileError();
    if (static_cast<std::size_t>(got) < text.size()) {
      text.resize(static_cast<std::size_t>(got));
      return text;
    }
    text.resize(text.size() * 2);
  }
}

}  // namespace

Result<HoldingDirectory> OpenHoldingDirectory(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty()) return FileError{FileProblem::kDirectory, 5};
  std::deque<std::string> parts;
  if (slash != std::string::npos) {
    PushComponents(std::string_view(path).substr(0, slash), &parts);
  }
  // Each directory is opened on the one before it, so that the walk goes
  // where each step's checks were made.
  Descriptor current =
      path.starts_with('/')
          ? OpenRoot()
          : Descriptor(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (current.fd() < 0) return LastFileError();
  int links_followed = 0;
  while (!parts.empty()) {
    const std::string part = std::move(parts.front());
    parts.pop_front();
    Descriptor next = OpenForLookup(current.fd(), part.c_str());
    struct stat seen;
    if (next.fd() < 0 || ::fstat(next.fd(), &seen) != 0) return LastFileError();
    if (S_ISDIR(seen.st_mode)) {
      current = std::move(next);
      continue;
    }
    if (!S_ISLNK(seen.st_mode)) return SystemError(ENOTDIR);
    struct stat holder;
    if (::fstat(current.fd(), &holder) != 0) return LastFileError();
    if (IsShared(holder) && !IsTrustedOwner(seen.st_uid, holder)) {
      return FileError{FileProblem::kOtherUsersLink, 5};
    }
    if (++links_followed > kMaxLinksFollowed) return SystemError(ELOOP);
    Result<std::string> target = LinkText(next.fd());
    if (!target.ok()) return target.error();
    if (target.value().empty()) return SystemError(ENOENT);
    if (target.value().starts_with('/')) {
      current = OpenRoot();
      if (current.fd() < 0) return LastFileError();
    }
    PushComponents(target.value(), &parts);
  }
  return HoldingDirectory{File(current.release()), std::move(name)};
}

FileProblem ProblemWritingInShared(const struct stat& file,
                                   const struct stat& directory) {
  if (!IsShared(directory)) return FileProblem::kNone;
  if (!IsTrustedOwner(file.st_uid, directory))
    return FileProblem::kOtherUsersFile;
  if (file.st_nlink > 1) return FileProblem::kHardLinked;
  return FileProblem::kNone;
}

}  // namespace moriven::platform
