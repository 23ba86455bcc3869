// Bytes as a word file registered end to end into a fresh dictionary.
//
// Every form of the normal mode goes to the registration of a dictionary
// just created, in memory (no disk: the file seam's in-memory file). The run may end only as registration
// may end by design (a block built by a split that would overflow). Then
// the file must pass the structural checker, and every form reported
// registered must be found again: registering it once more reports it as
// registered already and changes no byte of the file.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "conjugation/expansion.h"
#include "conjugation/verb_recognition.h"
#include "dictionary/block_file.h"
#include "dictionary/checker.h"
#include "dictionary/dictionary.h"
#include "platform/file.h"
#include "text/fatal_error.h"
#include "text/sink.h"
#include "text/sjis_literal.h"
#include "wordfile/line_reader.h"
#include "wordfile/word_line.h"

namespace {

using namespace moriven;

constexpr std::string_view kRegistered = " を登録しました\r\n"_sj;
constexpr std::string_view kAlready = " は登録されています\r\n"_sj;
// The one way registration ends a run by design on a sound dictionary.
constexpr std::string_view kSplitOverflow =
    "\r\n### データの作成に失敗しました.\r\n"_sj;

struct Form {
  WordEntry entry;
  FormEntry form;
  std::string line;
};

// Hands each form to the dictionary and keeps those reported registered.
class Registering : public FormSink {
 public:
  Registering(Dictionary* dic, StringSink* out) : dic_(dic), out_(out) {}
  void AcceptForm(const WordEntry& entry, const FormEntry& form,
                  std::string_view CurrentLine) override {
    const std::size_t before = out_->bytes().size();
    dic_->AcceptForm(entry, form, CurrentLine);
    std::string_view report = std::string_view(out_->bytes()).substr(before);
    if (report.size() >= kRegistered.size() &&
        report.substr(report.size() - kRegistered.size()) == kRegistered) {
      registered.push_back({entry, form, std::string(CurrentLine)});
    }
  }
  std::vector<Form> registered;

 private:
  Dictionary* dic_;
  StringSink* out_;
};

CheckReport Check(const std::string& file) {
  return CheckDictionaryBytes(std::span(
      reinterpret_cast<const std::uint8_t*>(file.data()), file.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  std::string dictionary;  // the file's bytes
  CreateEmptyDictionary(platform::MemoryFile(&dictionary));
  StringSink out, console;
  std::vector<Form> registered;
  try {
    std::unique_ptr<Dictionary> dic = Dictionary::Open(
        std::make_unique<platform::MemoryFile>(&dictionary), &out, &console,
        false);
    Registering sink(dic.get(), &out);
    MemoryByteSource source(
        std::string_view(reinterpret_cast<const char*>(data), size));
    LineReader reader(&source);
    SpecialVerbCheck check;
    Text255 line;
    WordEntry entry;
    try {
      while (!reader.AtEnd()) {
        if (NextEntry(&reader, &line, &out, &check, &entry)) {
          ExpandEntry(entry, check.last(), false, &line, &sink);
        }
      }
    } catch (const FatalError& e) {
      if (e.kind() != FatalError::Kind::kMessage || e.message() != kSplitOverflow) {
        throw;
      }
    }
    registered = std::move(sink.registered);
  } catch (const FatalError&) {
    std::abort();  // the run ended in a way registration must not
  }

  if (Check(dictionary).status() == CheckStatus::kDamaged) std::abort();

  const std::string file = dictionary;
  std::unique_ptr<Dictionary> again = Dictionary::Open(
      std::make_unique<platform::MemoryFile>(&dictionary), &out, &console,
      false);
  for (const Form& f : registered) {
    const std::size_t before = out.bytes().size();
    again->AcceptForm(f.entry, f.form, f.line);
    if (std::string_view(out.bytes()).substr(before) != f.line + std::string(kAlready)) {
      std::abort();  // a registered form was not found again
    }
  }
  again.reset();
  if (dictionary != file) std::abort();
  return 0;
}
