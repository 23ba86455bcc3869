#include "dictionary/dictionary.h"

#include "dictionary/block_file.h"
#include "dictionary/registration.h"

namespace moriven {

namespace {

// The dictionary of a run: its file, the index lookup and registration.
class OpenedDictionary : public Dictionary {
 public:
  OpenedDictionary(const std::string& path, OutputSink* out,
                   OutputSink* console, bool OutputRedirected)
      : file_(path),
        locator_(file_),
        registrar_(file_, &locator_, out, console, OutputRedirected) {}

  void AcceptForm(const WordEntry& entry, const FormEntry& form,
                  std::string_view CurrentLine) override {
    registrar_.RegisterForm(entry, form, CurrentLine);
  }

  std::int32_t RegisteredCount() const override {
    return registrar_.RegisteredCount();
  }

 private:
  BlockFile file_;
  IndexLocator locator_;
  Registrar registrar_;
};

}  // namespace

std::unique_ptr<Dictionary> Dictionary::Open(const std::string& path,
                                             OutputSink* out,
                                             OutputSink* console,
                                             bool OutputRedirected) {
  return std::make_unique<OpenedDictionary>(path, out, console,
                                            OutputRedirected);
}

}  // namespace moriven
