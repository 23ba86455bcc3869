#include "platform/path.h"

#include "platform/util_win32.h"
#include "text/dbcs.h"

#include <shellapi.h>

#include <algorithm>

namespace moriven::platform {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// "C:\...", "\\server\..." and "\..." (the current drive's root) are not
// joined to a directory; "C:x" is, as the system itself would not.
bool IsRooted(std::string_view path) {
  if (!path.empty() && IsSeparator(path[0])) return true;
  return path.size() >= 3 && path[1] == ':' && IsSeparator(path[2]);
}

std::string FullPath(const std::wstring& path) {
  const DWORD length = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (length == 0) return ShiftJisFromWide(path);
  std::wstring full(length, L'\0');
  const DWORD written =
      ::GetFullPathNameW(path.c_str(), length, full.data(), nullptr);
  full.resize(written);
  return ShiftJisFromWide(full);
}

}  // namespace

std::string AbsolutePath(std::string_view path, std::string_view directory) {
  std::string joined;
  if (!IsRooted(path)) {
    joined.append(directory);
    if (joined.empty() || !IsSeparator(joined.back())) joined.push_back('\\');
  }
  joined.append(path);
  return FullPath(WideFromShiftJis(joined));
}

// The system resolves ".." by name too, before it follows any link.
std::string AbsolutePathNaming(const std::string& path, const File&) {
  return AbsolutePath(path);
}

std::string AbsolutePath(std::string_view path) {
  // The system resolves against its current directory; case is kept as
  // typed, "." and ".." resolved by name.
  return FullPath(WideFromShiftJis(path));
}

bool IsExistingNonDirectory(const std::string& path) {
  return !WhyNotExistingFile(path);
}

std::optional<FileError> WhyNotExistingFile(const std::string& path) {
  const std::optional<std::wstring> name = SystemName(path);
  if (!name) return FileError{FileProblem::kUnnamable, 3};
  const DWORD attributes = ::GetFileAttributesW(name->c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return LastFileError();
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    return FileError{FileProblem::kDirectory};
  }
  return std::nullopt;
}

bool IsExistingDirectory(const std::string& path) {
  const std::optional<std::wstring> name = SystemName(path);
  if (!name) return false;
  const DWORD attributes = ::GetFileAttributesW(name->c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool EndsWithSeparator(std::string_view path) {
  // "\" is the second byte of many double-byte characters (表, ソ): only
  // the last character counts.
  std::size_t last = 0;
  for (std::size_t i = 0; i < path.size();) {
    last = i;
    i += IsLeadByte(static_cast<unsigned char>(path[i])) ? 2 : 1;
  }
  return !path.empty() && last == path.size() - 1 && IsSeparator(path.back());
}

std::string_view FileNameOf(std::string_view path) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < path.size();) {
    if (IsLeadByte(static_cast<unsigned char>(path[i]))) {
      i += 2;
      continue;
    }
    if (IsSeparator(path[i]) || path[i] == ':') start = i + 1;
    ++i;
  }
  return path.substr(std::min(start, path.size()));
}

std::optional<std::string> EnvironmentValue(const char* name) {
  const std::wstring wide_name = WideFromShiftJis(name);
  const DWORD length = ::GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
  if (length == 0) {
    if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();  // set, but empty
  }
  std::wstring value(length, L'\0');
  const DWORD written =
      ::GetEnvironmentVariableW(wide_name.c_str(), value.data(), length);
  value.resize(written);
  return ShiftJisFromWide(value);
}

std::vector<std::string> ProgramArguments(int, char**) {
  // The C library's narrow arguments are in the system's ANSI code page,
  // which need not be Shift_JIS: the wide command line is the original.
  int count = 0;
  LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> args;
  if (wide == nullptr) return args;
  for (int i = 1; i < count; ++i) args.push_back(ShiftJisFromWide(wide[i]));
  ::LocalFree(wide);
  return args;
}

}  // namespace moriven::platform
