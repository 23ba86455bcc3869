// A preloaded library that makes one change to a chosen file go wrong.
//
// The dictionary's files are those whose name begins with FAULT_NAME
// (default "KOV$$$.DIC"): the dictionary, the new file built beside it and
// its lock file. With FAULT_CALLS=writes (the default) it counts the write
// calls (write, pwrite, pwrite64) to the dictionary's files, the lock file
// left out; with FAULT_CALLS=changes every system call that changes one of
// them: writes, truncations, syncs, mode changes, copies, creations,
// renames, removals, and the sync of any directory. At the
// FAULT_WRITE_AT-th of them (counted from 1) it does one of (FAULT_ACTION):
//   fail   the call fails with FAULT_ERRNO (ENOSPC, EIO or a number;
//          default ENOSPC) and changes nothing; later calls go through
//   kill   the process is killed with SIGKILL before anything changes
//   signal the process sends itself the signals FAULT_SIGNALS lists
//          (numbers, comma-separated, in that order), then the call goes
//          through
// When FAULT_FIRED_FILE names a file, it is created when the fault strikes
// (for kill: just before) and holds the call's name and the file's name,
// so that a test knows that it did and where.
// Without FAULT_WRITE_AT the library counts nothing.
//
// When FAULT_SWAP_IN names a file, the first open of the dictionary itself
// (the name FAULT_NAME exactly) that creates nothing renames that file over
// the name just before the real open: the path changes between a program's
// look at it and its open, as another process could make it change.
//
// With FAULT_NO_TMPFILE=1 every open of a nameless file (O_TMPFILE) fails
// with EOPNOTSUPP, as on a file system without nameless files; with
// FAULT_NO_PROC=1 every link made from a name under /proc fails with
// ENOENT, as on a system without /proc.
//
// FAULT_ACTION=run runs the shell command FAULT_COMMAND at the chosen call
// (without this library or its settings), waits for it, then lets the
// call go through: another process acts in the middle of the run.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

enum class Action { kFail, kKill, kSignal, kRun };

struct Config {
  bool loaded = false;
  long write_at = 0;  // 0: no fault
  Action action = Action::kFail;
  int error = ENOSPC;
  const char* name = "KOV$$$.DIC";
  bool every_change = false;
  const char* fired_file = nullptr;
  const char* swap_in = nullptr;
  bool no_tmpfile = false;
  bool no_proc = false;
  const char* signals = "";
  const char* command = nullptr;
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
    if (strcmp(action, "signal") == 0) g_config.action = Action::kSignal;
    if (strcmp(action, "run") == 0) g_config.action = Action::kRun;
  }
  g_config.error = ParseErrno(getenv("FAULT_ERRNO"));
  if (const char* s = getenv("FAULT_NAME"); s != nullptr && *s != '\0') {
    g_config.name = s;
  }
  if (const char* calls = getenv("FAULT_CALLS")) {
    g_config.every_change = strcmp(calls, "changes") == 0;
  }
  g_config.fired_file = getenv("FAULT_FIRED_FILE");
  g_config.swap_in = getenv("FAULT_SWAP_IN");
  if (const char* no_tmpfile = getenv("FAULT_NO_TMPFILE")) {
    g_config.no_tmpfile = strcmp(no_tmpfile, "1") == 0;
  }
  if (const char* no_proc = getenv("FAULT_NO_PROC")) {
    g_config.no_proc = strcmp(no_proc, "1") == 0;
  }
  if (const char* list = getenv("FAULT_SIGNALS")) g_config.signals = list;
  g_config.command = getenv("FAULT_COMMAND");
  return g_config;
}

// True when path's last component is one of the dictionary's files.
bool IsWatchedPath(const Config& c, const char* path) {
  const char* slash = strrchr(path, '/');
  const char* base = slash != nullptr ? slash + 1 : path;
  if (strncmp(base, c.name, strlen(c.name)) != 0) return false;
  const size_t len = strlen(base);
  const bool lock = len >= 5 && strcmp(base + len - 5, ".lock") == 0;
  return c.every_change || !lock;
}

// Nameless files given a name with linkat: the system keeps showing them
// by their nameless name, so the name given is kept here, by descriptor.
constexpr int kNamedFiles = 1024;
char* g_named[kNamedFiles];

// The path a descriptor names, empty when none.
void PathOf(int fd, char* path, size_t size) {
  if (fd >= 0 && fd < kNamedFiles && g_named[fd] != nullptr) {
    snprintf(path, size, "%s", g_named[fd]);
    return;
  }
  char link[64];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, path, size - 1);
  path[n > 0 ? n : 0] = '\0';
}

void MarkFired(const Config& c, const char* call, const char* path) {
  if (c.fired_file == nullptr) return;
  int fd = open(c.fired_file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  char text[4200];
  const int n = snprintf(text, sizeof text, "%s %s\n", call, path);
  if (n > 0) (void)!::write(fd, text, static_cast<size_t>(n));
  close(fd);
}

// The chosen call has come: kill, signal or fail; true when it fails.
bool Strike(const Config& c, const char* call, const char* path) {
  MarkFired(c, call, path);
  if (c.action == Action::kKill) {
    kill(getpid(), SIGKILL);
    _exit(137);  // not reached
  }
  if (c.action == Action::kRun) {
    if (c.command != nullptr) {
      unsetenv("LD_PRELOAD");
      unsetenv("FAULT_WRITE_AT");
      (void)!system(c.command);
    }
    return false;
  }
  if (c.action == Action::kSignal) {
    for (const char* at = c.signals; *at != '\0';) {
      char* end = nullptr;
      kill(getpid(), static_cast<int>(strtol(at, &end, 10)));
      if (*end != ',') break;
      at = end + 1;
    }
    return false;
  }
  errno = c.error;
  return true;
}

// Counts a call on path; true when it is the one to fail.
bool StrikesPath(const char* call, const char* path, bool is_write) {
  const Config& c = GetConfig();
  if (c.write_at <= 0 || (!is_write && !c.every_change) ||
      !IsWatchedPath(c, path)) {
    return false;
  }
  if (++g_count != c.write_at) return false;
  return Strike(c, call, path);
}

// A write to fd; with every_change, any other change too.
bool Strikes(int fd, const char* call = "write", bool is_write = true) {
  const Config& c = GetConfig();
  if (c.write_at <= 0) return false;
  if (!is_write && !c.every_change) return false;
  char path[4096];
  PathOf(fd, path, sizeof path);
  return StrikesPath(call, path, is_write);
}

// A sync: of a directory counts as a change of the directory's names.
bool StrikesSync(int fd, const char* call) {
  const Config& c = GetConfig();
  if (c.write_at <= 0 || !c.every_change) return false;
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    if (++g_count != c.write_at) return false;
    char path[4096];
    PathOf(fd, path, sizeof path);
    return Strike(c, call, path);
  }
  return Strikes(fd, call, false);
}

// Renames FAULT_SWAP_IN over name (relative to dir_fd) once, before the
// first open of the dictionary itself that creates nothing.
void SwapBeforeOpen(int dir_fd, const char* name, int flags) {
  static bool swapped = false;
  const Config& c = GetConfig();
  if (swapped || c.swap_in == nullptr || (flags & O_CREAT) != 0 ||
      (flags & O_TMPFILE) == O_TMPFILE) {
    return;
  }
  const char* slash = strrchr(name, '/');
  if (strcmp(slash != nullptr ? slash + 1 : name, c.name) != 0) return;
  swapped = true;
  renameat(AT_FDCWD, c.swap_in, dir_fd, name);
}

template <typename F>
F Next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

using WriteFn = ssize_t (*)(int, const void*, size_t);
using PwriteFn = ssize_t (*)(int, const void*, size_t, off_t);
using FdFn = int (*)(int);
using TruncateFn = int (*)(int, off_t);
using ModeFn = int (*)(int, mode_t);
using RenameFn = int (*)(const char*, const char*);
using RenameatFn = int (*)(int, const char*, int, const char*);
using UnlinkFn = int (*)(const char*);
using UnlinkatFn = int (*)(int, const char*, int);
using OpenatFn = int (*)(int, const char*, int, ...);
using LinkatFn = int (*)(int, const char*, int, const char*, int);
using CloseFn = int (*)(int);
using CopyFn = ssize_t (*)(int, off_t*, int, off_t*, size_t, unsigned);

// A call that changes the name path: fails when the fault strikes it,
// else goes to the system's.
template <typename F, typename... Args>
int ChangeOfName(const char* call, const char* path, F real, Args... args) {
  return StrikesPath(call, path, false) ? -1 : real(args...);
}

// An open: a creation counts as a change of the directory; an open of
// what is there changes nothing, but may find something swapped in.
int OpenatThrough(OpenatFn real, int fd, const char* file, int oflag,
                  mode_t mode) {
  if ((oflag & O_TMPFILE) == O_TMPFILE && GetConfig().no_tmpfile) {
    errno = EOPNOTSUPP;
    return -1;
  }
  // A nameless file changes nothing until linkat names it.
  if ((oflag & O_CREAT) != 0 && StrikesPath("create", file, false)) {
    return -1;
  }
  SwapBeforeOpen(fd, file, oflag);
  return real(fd, file, oflag, mode);
}

}  // namespace

extern "C" {

ssize_t write(int fd, const void* buf, size_t n) {
  static const WriteFn real = Next<WriteFn>("write");
  return Strikes(fd) ? -1 : real(fd, buf, n);
}

ssize_t pwrite(int fd, const void* buf, size_t n, off_t offset) {
  static const PwriteFn real = Next<PwriteFn>("pwrite");
  return Strikes(fd, "pwrite") ? -1 : real(fd, buf, n, offset);
}

ssize_t pwrite64(int fd, const void* buf, size_t n, off_t offset) {
  static const PwriteFn real = Next<PwriteFn>("pwrite64");
  return Strikes(fd, "pwrite") ? -1 : real(fd, buf, n, offset);
}

int fsync(int fd) {
  static const FdFn real = Next<FdFn>("fsync");
  return StrikesSync(fd, "fsync") ? -1 : real(fd);
}

int fdatasync(int fildes) {
  static const FdFn real = Next<FdFn>("fdatasync");
  return StrikesSync(fildes, "fdatasync") ? -1 : real(fildes);
}

int ftruncate(int fd, off_t length) {
  static const TruncateFn real = Next<TruncateFn>("ftruncate");
  return Strikes(fd, "ftruncate", false) ? -1 : real(fd, length);
}

int ftruncate64(int fd, off_t length) {
  static const TruncateFn real = Next<TruncateFn>("ftruncate64");
  return Strikes(fd, "ftruncate", false) ? -1 : real(fd, length);
}

int fchmod(int fd, mode_t mode) {
  static const ModeFn real = Next<ModeFn>("fchmod");
  return Strikes(fd, "fchmod", false) ? -1 : real(fd, mode);
}

ssize_t copy_file_range(int infd, off_t* pinoff, int outfd, off_t* poutoff,
                        size_t length, unsigned flags) {
  static const CopyFn real = Next<CopyFn>("copy_file_range");
  return Strikes(outfd, "copy_file_range", false)
             ? -1
             : real(infd, pinoff, outfd, poutoff, length, flags);
}

// rename and renameat under names of their own (the symbols are theirs):
// the system's declarations name a parameter "new".
int RenameShim(const char* from, const char* to) __asm__("rename");
int RenameShim(const char* from, const char* to) {
  static const RenameFn real = Next<RenameFn>("rename");
  return ChangeOfName("rename", to, real, from, to);
}

int RenameatShim(int from_dir, const char* from, int to_dir,
                 const char* to) __asm__("renameat");
int RenameatShim(int from_dir, const char* from, int to_dir, const char* to) {
  static const RenameatFn real = Next<RenameatFn>("renameat");
  return ChangeOfName("rename", to, real, from_dir, from, to_dir, to);
}

int unlink(const char* name) {
  static const UnlinkFn real = Next<UnlinkFn>("unlink");
  return ChangeOfName("unlink", name, real, name);
}

int unlinkat(int fd, const char* name, int flag) {
  static const UnlinkatFn real = Next<UnlinkatFn>("unlinkat");
  return ChangeOfName("unlink", name, real, fd, name, flag);
}

// A nameless file gets its name: the creation as the directory sees it.
int linkat(int fromfd, const char* from, int tofd, const char* to, int flags) {
  static const LinkatFn real = Next<LinkatFn>("linkat");
  if (GetConfig().no_proc && strncmp(from, "/proc/", 6) == 0) {
    errno = ENOENT;
    return -1;
  }
  if (StrikesPath("create", to, false)) return -1;
  const int result = real(fromfd, from, tofd, to, flags);
  int fd = -1;
  if (result == 0 && sscanf(from, "/proc/self/fd/%d", &fd) == 1 && fd >= 0 &&
      fd < kNamedFiles) {
    free(g_named[fd]);
    g_named[fd] = strdup(to);
  }
  return result;
}

int close(int fd) {
  static const CloseFn real = Next<CloseFn>("close");
  if (fd >= 0 && fd < kNamedFiles && g_named[fd] != nullptr) {
    free(g_named[fd]);
    g_named[fd] = nullptr;
  }
  return real(fd);
}

int openat(int fd, const char* file, int oflag, ...) {
  static const OpenatFn real = Next<OpenatFn>("openat");
  mode_t mode = 0;
  if ((oflag & O_CREAT) != 0 || (oflag & O_TMPFILE) == O_TMPFILE) {
    va_list args;
    va_start(args, oflag);
    mode = static_cast<mode_t>(va_arg(args, int));
    va_end(args);
  }
  return OpenatThrough(real, fd, file, oflag, mode);
}

int openat64(int fd, const char* file, int oflag, ...) {
  static const OpenatFn real = Next<OpenatFn>("openat64");
  mode_t mode = 0;
  if ((oflag & O_CREAT) != 0 || (oflag & O_TMPFILE) == O_TMPFILE) {
    va_list args;
    va_start(args, oflag);
    mode = static_cast<mode_t>(va_arg(args, int));
    va_end(args);
  }
  return OpenatThrough(real, fd, file, oflag, mode);
}

}  // extern "C"
