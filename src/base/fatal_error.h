// FatalError: the one way a failure ends the run.
//
// Library code never exits the process. A failure that ends the run throws a
// FatalError carrying what the console must show (or, for the dictionary,
// the failure as a value that app words) and the exit code; the run
// sequence in app catches it, writes it, runs the exit steps and exits.
// Per-line and per-form outcomes are ordinary return values, not errors.
//
// A failure may carry a detail for the person at the keyboard: what failed
// and why. It is not part of the failure's own console bytes; app decides
// whether to show it.
#ifndef MORIVEN_BASE_FATAL_ERROR_H_
#define MORIVEN_BASE_FATAL_ERROR_H_

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/dictionary_failure.h"
#include "base/file_problem.h"

namespace moriven {

// What failed: the thing concerned and the operation on it.
enum class FailureSubject {
  kFirstArgument,  // taken for an option: no such file is there (problem why)
  kUnknownOption,  // begins with "/" or "-" but names no option
  kNotAnOption,    // a further argument that does not begin with "/"
  kOptionValue,    // an option that takes a value was given none
  kOptionMix,      // two options that make no sense together (name: both)
  kEncodingName,   // an encoding the program does not know (name: as given)
  kEnvironmentOption,  // not allowed in MORIVEN_OPTIONS (name: as given)
  kBackupValue,  // a backup control or suffix that is none (name: as given)
  kWordFileOpen,
  kWordFileRead,
  kDictionaryCreate,
  kLockFile,      // the lock beside the dictionary (name: its path)
  kBackupCreate,  // the old dictionary's backup name (name: that path)
  kDictionaryRead,
  kDictionaryWrite,
  kStandardOutputWrite,
  kMemory,  // exhausted
};

struct FailureDetail {
  FailureSubject subject;
  FileProblem problem = FileProblem::kNone;
  // The path as tried or the argument as given; empty when the run's own
  // path for the subject (the word file's, the dictionary's) is meant.
  std::string name{};
  // The system's own words for the failure, when the system failed.
  std::string system_text{};
};

class FatalError : public std::exception {
 public:
  enum class Kind {
    kMessage,  // console text written exactly as given (it holds its line ends)
    kUsage,    // a message (maybe empty), an empty line, then the usage line
    kRuntime,  // "Runtime Error NNNN at SSSS:OOOO"
    kDictionary,  // a DictionaryFailure, worded by app
  };

  // Console bytes shown as they are; exit code 1 unless given.
  static FatalError Message(std::string_view console_bytes, int exit_code = 1) {
    return FatalError(Kind::kMessage, console_bytes, exit_code, 0, 0);
  }
  // A command-line or file problem: message (may be empty) and the usage line.
  static FatalError Usage(std::string_view message) {
    return FatalError(Kind::kUsage, message, 1, 0, 0);
  }
  // A failed operation that nothing tests: error number and call site.
  static FatalError Runtime(int number, std::uint16_t segment,
                            std::uint16_t offset) {
    return FatalError(Kind::kRuntime, {}, number, segment, offset);
  }
  // The dictionary's file failed or its structure is damaged: exit code 1.
  static FatalError Dictionary(DictionaryFailure failure) {
    FatalError error(Kind::kDictionary, {}, 1, 0, 0);
    error.dictionary_failure_ = failure;
    return error;
  }

  // The same failure, saying what failed and why: the console text stays
  // as given, and a caller may add the detail in words.
  FatalError About(FailureDetail detail) const {
    FatalError error = *this;
    error.detail_ = std::move(detail);
    return error;
  }

  Kind kind() const { return kind_; }
  const std::string& message() const { return message_; }
  int exit_code() const { return exit_code_; }
  std::uint16_t segment() const { return segment_; }
  std::uint16_t offset() const { return offset_; }
  const char* what() const noexcept override { return message_.c_str(); }
  // kDictionary only.
  const DictionaryFailure& dictionary_failure() const {
    return dictionary_failure_;
  }
  // Empty unless About gave one.
  const std::optional<FailureDetail>& detail() const { return detail_; }

 private:
  FatalError(Kind kind, std::string_view message, int exit_code,
             std::uint16_t segment, std::uint16_t offset)
      : kind_(kind),
        message_(message),
        exit_code_(exit_code),
        segment_(segment),
        offset_(offset) {}

  Kind kind_;
  std::string message_;
  int exit_code_;
  std::uint16_t segment_;
  std::uint16_t offset_;
  DictionaryFailure dictionary_failure_{};
  std::optional<FailureDetail> detail_;
};

// Run-time error numbers.
inline constexpr int kErrorShortRead = 100;
inline constexpr int kErrorShortWrite = 101;
inline constexpr int kErrorStackExhausted = 202;
inline constexpr int kErrorMemoryExhausted = 203;

}  // namespace moriven

#endif  // MORIVEN_BASE_FATAL_ERROR_H_
