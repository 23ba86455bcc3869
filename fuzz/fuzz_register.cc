// Bytes as a word file registered end to end into a fresh dictionary.
//
// Every form of the normal mode goes to the registration of a dictionary
// just created, in memory (no disk: the file seam's in-memory file). The run
// may end only as registration may end by design (a block built by a split that
// would overflow). Then the file must pass the structural checker, and every
// form reported registered must be found again: registering it once more finds
// it registered already and changes no byte of the file.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/form_registration.h"
#include "base/dictionary_failure.h"
#include "base/fatal_error.h"
#include "base/sink.h"
#include "conjugation/entry_loop.h"
#include "dictionary/block_file.h"
#include "dictionary/checker.h"
#include "dictionary/checker_for_test.h"
#include "dictionary/dictionary.h"
#include "platform/file.h"
#include "wordfile/line_reader.h"

namespace {

using namespace moriven;

// The one way registration ends a run by design on a sound dictionary: a
// split whose blocks would overflow.
bool IsSplitOverflow(const FatalError& error) {
  return error.kind() == FatalError::Kind::kDictionary &&
         error.dictionary_failure().kind ==
             DictionaryFailure::Kind::kBuildFailed;
}

// The target looks at the dictionary only: the run's messages go nowhere.
class Discarding : public OutputSink {
 public:
  void Write(std::string_view) override {}
};

// Room reserved up front, so that a typical input grows no buffer: the
// forms of a 512-byte input, and the blocks they fill.
constexpr std::size_t kTypicalForms = 128;
constexpr std::size_t kTypicalFileBytes = 16 * 2048;
// The word file is read in pieces of a few dozen bytes, so that lines and
// their line ends fall across the reader's refills.
constexpr std::size_t kReaderPiece = 61;

// Hands each form to the dictionary and keeps those it registered.
class Registering : public FormSink {
 public:
  explicit Registering(DictionaryRegistration* dic) : dic_(dic) {
    registered.reserve(kTypicalForms);
  }
  void AcceptForm(const WordEntry& entry, const FormEntry& form,
                  std::string_view) override {
    const FormToStore store = ToStore(entry, form);
    if (dic_->Register(store).status == RegisterStatus::kRegistered) {
      registered.push_back(store);
    }
  }
  std::vector<FormToStore> registered;

 private:
  DictionaryRegistration* dic_;
};

CheckReport Check(const std::string& file) {
  return CheckDictionaryBytes(std::span(
      reinterpret_cast<const std::uint8_t*>(file.data()), file.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  std::string dictionary;  // the file's bytes
  dictionary.reserve(kTypicalFileBytes);
  platform::MemoryFile dictionary_file(&dictionary);
  CreateEmptyDictionary(&dictionary_file);
  Discarding out;
  std::vector<FormToStore> registered;
  try {
    std::unique_ptr<DictionaryRegistration> dic = DictionaryRegistration::Open(
        std::make_unique<platform::MemoryFile>(&dictionary));
    Registering sink(dic.get());
    MemoryByteSource source(
        std::string_view(reinterpret_cast<const char*>(data), size));
    LineReader reader(&source, kReaderPiece);
    try {
      ExpandWordFile(&reader, &out, &sink);
    } catch (const FatalError& e) {
      if (!IsSplitOverflow(e)) throw;
    }
    dic->Finish();
    registered = std::move(sink.registered);
  } catch (const FatalError&) {
    std::abort();  // the run ended in a way registration must not
  }

  if (Check(dictionary).status() == CheckStatus::kDamaged) std::abort();

  const std::string file = dictionary;
  std::unique_ptr<DictionaryRegistration> again = DictionaryRegistration::Open(
      std::make_unique<platform::MemoryFile>(&dictionary));
  for (const FormToStore& f : registered) {
    if (again->Register(f).status != RegisterStatus::kAlreadyRegistered) {
      std::abort();  // a registered form was not found again
    }
  }
  again.reset();
  if (dictionary != file) std::abort();
  return 0;
}
