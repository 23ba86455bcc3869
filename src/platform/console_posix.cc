#include "platform/console.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace moriven::platform {

void EnsureStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is fd itself: the ones below are open. A
    // standard output closed at start is no place for the run's output:
    // open for reading only, it refuses every write (EBADF), as a failed
    // write of standard output.
    int opened = ::open("/dev/null", fd == 1 ? O_RDONLY : O_RDWR);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
}

bool IsConsoleHandle(int fd) { return ::isatty(fd) == 1; }

ConsoleSink::Clock::time_point ConsoleSink::CoarseNow() {
#ifdef CLOCK_MONOTONIC_COARSE
  timespec now{};
  if (::clock_gettime(CLOCK_MONOTONIC_COARSE, &now) == 0) {
    return Clock::time_point(std::chrono::seconds(now.tv_sec) +
                             std::chrono::nanoseconds(now.tv_nsec));
  }
#endif
  return Clock::now();
}

bool SameScreen(int a, int b) {
  if (IsConsoleHandle(a) && IsConsoleHandle(b)) return true;
  struct stat sa, sb;
  if (::fstat(a, &sa) != 0 || ::fstat(b, &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool WriteAll(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // Sleeps until the descriptor takes bytes again, instead of spinning on EAGAIN.
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, -1);
    } else {
      // write sets no errno when it returns 0, yet BufferedFdSink::Fail asks for the last error
      // right after.
      if (n == 0) errno = ENOSPC;  // took nothing, said nothing
      return false;
    }
  }
  return true;
}

}  // namespace moriven::platform
