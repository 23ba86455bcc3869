// TempDir: a fresh directory under the system's temporary folder, removed
// with everything in it at the end. Needs nothing but the standard library,
// so the unit tests built for Windows use it too.
#ifndef MORIVEN_TESTS_TEMP_DIR_H_
#define MORIVEN_TESTS_TEMP_DIR_H_

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace moriven::e2e {

class TempDir {
 public:
  // world_writable: mode 0777, for runs as the unprivileged user; else 0700.
  explicit TempDir(bool world_writable = false) {
    namespace fs = std::filesystem;
    std::random_device random;
    const fs::path base = fs::temp_directory_path();
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
      const fs::path candidate = base / ("moriven-" + std::to_string(random()) +
                                         "-" + std::to_string(attempt));
      std::error_code error;
      if (fs::create_directory(candidate, error)) path_ = candidate.string();
    }
    if (path_.empty()) throw std::runtime_error("no temporary directory");
    fs::permissions(path_,
                    world_writable ? fs::perms::all : fs::perms::owner_all);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }

  const std::string& path() const { return path_; }
  // path() + "/" + name.
  std::string Path(const std::string& name) const { return path_ + "/" + name; }

  // mode: the file's permission bits (on Windows, no write bit makes it
  // read-only).
  void WriteFile(const std::string& name, const std::string& bytes,
                 unsigned mode = 0644) const {
    std::string p = Path(name);
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
    std::filesystem::permissions(p, static_cast<std::filesystem::perms>(mode));
  }
  // The file's bytes; empty optional when it cannot be read.
  std::optional<std::string> ReadFile(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool Exists(const std::string& name) const {
    return std::filesystem::exists(Path(name));
  }
  // The names the directory holds, sorted.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::string path_;
};

}  // namespace moriven::e2e

#endif  // MORIVEN_TESTS_TEMP_DIR_H_
