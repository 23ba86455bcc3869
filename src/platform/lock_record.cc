#include "platform/lock_record.h"

namespace moriven::platform {
namespace {

// The next line of text from *at on, without its "\n"; false when no "\n"
// ends it.
bool NextLine(std::string_view text, std::size_t* at, std::string_view* line) {
  const std::size_t end = text.find('\n', *at);
  if (end == std::string_view::npos) return false;
  *line = text.substr(*at, end - *at);
  *at = end + 1;
  return true;
}

bool IsPrintable(std::string_view text) {
  for (char c : text) {
    if (c < 0x20 || c > 0x7E) return false;
  }
  return true;
}

}  // namespace

LockText ReadLockText(std::string_view text, std::string_view own_prefix,
                      std::string_view separators, LockRecord* record) {
  if (text.empty()) return LockText::kEmpty;
  if (text.size() > kMaxLockRecordSize) return LockText::kForeign;
  std::size_t at = 0;
  std::string_view name;
  if (!NextLine(text, &at, &name) || !name.starts_with(own_prefix) ||
      name.find_first_of(separators) != std::string_view::npos ||
      name.find('\0') != std::string_view::npos) {
    return LockText::kForeign;
  }
  std::string_view identity;
  if (at < text.size() && (!NextLine(text, &at, &identity) ||
                           identity.empty() || !IsPrintable(identity))) {
    return LockText::kForeign;
  }
  if (at != text.size()) return LockText::kForeign;
  record->name = std::string(name);
  record->identity = std::string(identity);
  return LockText::kRecord;
}

std::string LockRecordText(const LockRecord& record) {
  std::string text = record.name + "\n";
  if (!record.identity.empty()) text += record.identity + "\n";
  return text;
}

}  // namespace moriven::platform
