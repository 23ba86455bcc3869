// A preloaded library that makes one write to a chosen file go wrong.
//
// It counts the write calls (write, pwrite, pwrite64) whose descriptor
// names a file whose path ends in FAULT_PATH_SUFFIX (default "KOV$$$.DIC")
// and, at the FAULT_WRITE_AT-th of them (counted from 1), does one of
// (FAULT_ACTION):
//   fail   the write fails with FAULT_ERRNO (ENOSPC, EIO or a number;
//          default ENOSPC) and writes nothing; later writes go through
//   kill   the process is killed with SIGKILL before anything is written
// When FAULT_FIRED_FILE names a file, it is created when the fault strikes
// (for kill: just before), so that a test knows that it did.
// Without FAULT_WRITE_AT the library does nothing.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

enum class Action { kFail, kKill };

struct Config {
  bool loaded = false;
  long write_at = 0;  // 0: no fault
  Action action = Action::kFail;
  int error = ENOSPC;
  const char* suffix = "KOV$$$.DIC";
  const char* fired_file = nullptr;
};

Config g_config;
long g_count = 0;

int ParseErrno(const char* text) {
  if (text == nullptr || *text == '\0') return ENOSPC;
  if (strcmp(text, "ENOSPC") == 0) return ENOSPC;
  if (strcmp(text, "EIO") == 0) return EIO;
  if (strcmp(text, "EFBIG") == 0) return EFBIG;
  if (strcmp(text, "EDQUOT") == 0) return EDQUOT;
  int n = atoi(text);
  return n > 0 ? n : ENOSPC;
}

const Config& GetConfig() {
  if (g_config.loaded) return g_config;
  g_config.loaded = true;
  if (const char* at = getenv("FAULT_WRITE_AT")) g_config.write_at = atol(at);
  if (const char* action = getenv("FAULT_ACTION")) {
    if (strcmp(action, "kill") == 0) g_config.action = Action::kKill;
  }
  g_config.error = ParseErrno(getenv("FAULT_ERRNO"));
  if (const char* s = getenv("FAULT_PATH_SUFFIX"); s != nullptr && *s != '\0') {
    g_config.suffix = s;
  }
  g_config.fired_file = getenv("FAULT_FIRED_FILE");
  return g_config;
}

bool NamesWatchedFile(int fd, const char* suffix) {
  char link[64];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char path[4096];
  ssize_t n = readlink(link, path, sizeof path - 1);
  if (n <= 0) return false;
  path[n] = '\0';
  size_t len = static_cast<size_t>(n), suffix_len = strlen(suffix);
  return len >= suffix_len && strcmp(path + len - suffix_len, suffix) == 0;
}

void MarkFired(const Config& c) {
  if (c.fired_file == nullptr) return;
  int fd = open(c.fired_file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd >= 0) close(fd);
}

// True when this write call on fd is the one to fail.
bool Strikes(int fd) {
  const Config& c = GetConfig();
  if (c.write_at <= 0 || !NamesWatchedFile(fd, c.suffix)) return false;
  if (++g_count != c.write_at) return false;
  MarkFired(c);
  if (c.action == Action::kKill) {
    kill(getpid(), SIGKILL);
    _exit(137);  // not reached
  }
  errno = c.error;
  return true;
}

template <typename F>
F Next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

using WriteFn = ssize_t (*)(int, const void*, size_t);
using PwriteFn = ssize_t (*)(int, const void*, size_t, off_t);

}  // namespace

extern "C" {

ssize_t write(int fd, const void* buf, size_t n) {
  static const WriteFn real = Next<WriteFn>("write");
  return Strikes(fd) ? -1 : real(fd, buf, n);
}

ssize_t pwrite(int fd, const void* buf, size_t n, off_t offset) {
  static const PwriteFn real = Next<PwriteFn>("pwrite");
  return Strikes(fd) ? -1 : real(fd, buf, n, offset);
}

ssize_t pwrite64(int fd, const void* buf, size_t n, off_t offset) {
  static const PwriteFn real = Next<PwriteFn>("pwrite64");
  return Strikes(fd) ? -1 : real(fd, buf, n, offset);
}

}  // extern "C"
