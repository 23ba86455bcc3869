// The check as tests and fuzz targets use it: a report printed in a
// failure's message, and the check of bytes in memory or of a file named
// by its path.
#ifndef MORIVEN_DICTIONARY_CHECKER_FOR_TEST_H_
#define MORIVEN_DICTIONARY_CHECKER_FOR_TEST_H_

#include <cstdint>
#include <ostream>
#include <span>
#include <string>

#include "dictionary/checker.h"
#include "platform/file.h"

namespace moriven {

inline std::ostream& operator<<(std::ostream& os, const CheckReport& report) {
  return os << DescribeCheckReport(report);
}

inline CheckReport CheckDictionaryBytes(std::span<const std::uint8_t> file) {
  std::string held(file.begin(), file.end());
  return CheckDictionaryFile(platform::MemoryFile(&held));
}

inline CheckReport CheckDictionary(const std::string& path) {
  const platform::Result<platform::File> file =
      platform::File::OpenForReading(path);
  if (!file.ok()) {
    CheckReport report;
    report.kind = FaultKind::kUnreadable;
    report.text = "cannot open " + path;
    return report;
  }
  return CheckDictionaryFile(file.value());
}

}  // namespace moriven

#endif  // MORIVEN_DICTIONARY_CHECKER_FOR_TEST_H_
