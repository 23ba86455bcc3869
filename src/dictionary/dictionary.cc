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
        locator_(MakeRunLocator(file_)),
        registrar_(file_, locator_.get(), out, console, OutputRedirected) {}

  void AcceptForm(const WordEntry& entry, const FormEntry& form,
                  std::string_view CurrentLine) override {
    registrar_.RegisterForm(entry, form, CurrentLine);
  }

  std::int32_t RegisteredCount() const override {
    return registrar_.RegisteredCount();
  }

 private:
  BlockFile file_;
  std::unique_ptr<BlockLocator> locator_;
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
