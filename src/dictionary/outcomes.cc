/*
 * Builds the FatalError for a failed dictionary read or write: a failure kind plus a detail of the
 * cause.
 */
#include "dictionary/outcomes.h"

#include <utility>

#include "base/dictionary_failure.h"
#include "base/file_problem.h"
#include "dictionary/layout.h"

namespace moriven {

// The header spells this limit out without including layout.h; the build stops if the two differ.
static_assert(kDataBlockNumbers == kMaxDataBlockCount);

FatalError ReadFailed(const platform::MaybeError& error) {
  // Without an error there is nothing for DetailOf to convert.
  const FailureDetail detail =
      error ? platform::DetailOf(FailureSubject::kDictionaryRead, *error)
            : FailureDetail{FailureSubject::kDictionaryRead,
                            FileProblem::kFileEndsEarly};
  return FatalError::Dictionary({DictionaryFailure::Kind::kUnreadable})
      .About(detail);
}

FatalError WriteFailed(const platform::FileError& error, std::string name) {
  return FatalError::Dictionary({DictionaryFailure::Kind::kUnwritable})
      .About(platform::DetailOf(FailureSubject::kDictionaryWrite, error,
                                std::move(name)));
}

}  // namespace moriven
