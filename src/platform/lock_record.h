// The record a lock file holds: the name of the new file a run builds
// beside the dictionary, on the first line, written before the file is
// made (where the file is made under its name), and the file's identity,
// on the second line, once it is made. Each system writes the identity in
// its own words; this reads the lines.
//
//   LINE   DESCRIPTION
//   1      the new file's name, beside the dictionary: the dictionary's
//          name followed by ".new", then anything but a separator
//   2      (once the file is made) its identity, printable ASCII
//
// Each line ends in "\n", and nothing follows them. A lock file holds a
// record, or nothing (a lock just made, or one whose record was cleared);
// anything else at the lock's name is some other file.
#ifndef MORIVEN_PLATFORM_LOCK_RECORD_H_
#define MORIVEN_PLATFORM_LOCK_RECORD_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace moriven::platform {

// A record is never longer: a longer file at the lock's name is none.
inline constexpr std::size_t kMaxLockRecordSize = 512;

struct LockRecord {
  std::string name;
  std::string identity;  // empty: the record names a file not yet made
};

enum class LockText {
  kEmpty,
  kRecord,
  kForeign,  // neither: a file that is no lock of this program's
};

// What text, a lock file's whole contents, holds; a record's lines go to
// *record. own_prefix is the dictionary's name followed by ".new";
// separators are the characters that end a directory in a path.
LockText ReadLockText(std::string_view text, std::string_view own_prefix,
                      std::string_view separators, LockRecord* record);

// The record's text; an empty identity is left out.
std::string LockRecordText(const LockRecord& record);

}  // namespace moriven::platform

#endif  // MORIVEN_PLATFORM_LOCK_RECORD_H_
