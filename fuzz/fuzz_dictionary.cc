// Bytes as a dictionary file through the dump and the structural checker.
//
// Beyond surviving any input: a file the checker calls sound (the dump's
// last line gives its verdict) is walked by the dump without damage.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "dictionary/dump.h"
#include "base/sink.h"

namespace {

class CollectSink : public moriven::OutputSink {
 public:
  void Write(std::string_view bytes) override { bytes_.append(bytes); }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::span<const std::uint8_t> file(data, size);
  CollectSink out;
  const moriven::CheckReport checked = moriven::DumpDictionary(file, &out);
  if (checked.status() != moriven::CheckStatus::kDamaged &&
      out.bytes().find("; damaged:") != std::string::npos) {
    std::abort();
  }
  return 0;
}
