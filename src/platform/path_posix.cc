#include "platform/path.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace moriven::platform {

// Keeps a stack of names: "../b//./c" against "/a/x" pushes a and x, drops x at "..", then pushes
// b and c, giving "/a/b/c".
std::string AbsolutePath(std::string_view path, std::string_view directory) {
  std::string joined;
  if (path.empty() || path.front() != '/') {
    joined.append(directory);
    joined.push_back('/');
  }
  joined.append(path);

  // These views point into joined, which must stay unchanged until result is built.
  std::vector<std::string_view> parts;
  std::string_view rest = joined;
  while (!rest.empty()) {
    std::size_t slash = rest.find('/');
    std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view{}
                                           : rest.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();  // ".." of the root is the root
      continue;
    }
    parts.push_back(part);
  }
  if (parts.empty()) return "/";
  std::string result;
  for (std::string_view part : parts) {
    result.push_back('/');
    result.append(part);
  }
  return result;
}

std::string AbsolutePath(std::string_view path) {
  std::unique_ptr<char, decltype(&::free)> cwd(::getcwd(nullptr, 0), ::free);
  // Without a current directory (it was removed) the root stands in.
  return AbsolutePath(path, cwd ? std::string_view(cwd.get()) : "/");
}

std::string AbsolutePathNaming(const std::string& path, const File& file) {
  std::string text = AbsolutePath(path);
  // O_PATH needs no read permission on the file itself, so an unreadable one can still be
  // compared.
  const File named(::open(text.c_str(), O_PATH | O_CLOEXEC));
  if (named.SameFileAs(file)) return text;
  std::unique_ptr<char, decltype(&::free)> resolved(
      ::realpath(path.c_str(), nullptr), ::free);
  return resolved ? std::string(resolved.get()) : text;
}

bool IsExistingNonDirectory(const std::string& path) {
  return !WhyNotExistingFile(path);
}

std::optional<FileError> WhyNotExistingFile(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return LastFileError();
  if (S_ISDIR(st.st_mode)) return FileError{FileProblem::kDirectory};
  return std::nullopt;
}

bool IsExistingDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool EndsWithSeparator(std::string_view path) {
  return !path.empty() && path.back() == '/';
}

std::string_view FileNameOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::optional<std::string> EnvironmentValue(const char* name) {
  const char* value = ::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  // With argc 0 both ends are argv, giving an empty list; skipping a name there would start past
  // the end.
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

}  // namespace moriven::platform
