#include "dictionary/replacement.h"

#include "dictionary/block_file.h"

namespace moriven {

void ReplaceDictionary(platform::FileSystem* files, const std::string& new_path,
                       const std::string& path) {
  if (auto error = files->Rename(new_path, path)) throw WriteFailed(*error);
  if (auto error = files->SyncDirectoryOf(path)) throw WriteFailed(*error);
}

void AbandonDictionary(platform::FileSystem* files,
                       const std::string& new_path) {
  if (auto error = files->Remove(new_path)) throw WriteFailed(*error);
}

}  // namespace moriven
