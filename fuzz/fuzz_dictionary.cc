// Bytes as a dictionary file through the dump, the structural checker and
// the look-up of one reading.
//
// Beyond surviving any input: a file the checker calls sound (the dump's
// last line gives its verdict) is walked by the dump and the look-up
// without damage.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/sink.h"
#include "dictionary/dump.h"
#include "platform/file.h"
#include "text/bounded_text.h"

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
  std::string held(reinterpret_cast<const char*>(data), size);
  const moriven::platform::MemoryFile file(&held);
  CollectSink out;
  const moriven::CheckReport checked = moriven::DumpDictionary(file, &out);
  if (checked.status() != moriven::CheckStatus::kDamaged &&
      out.bytes().find("; damaged:") != std::string::npos) {
    std::abort();
  }
  // A reading that sorts among this program's: the kana of "もってい".
  moriven::ReadingCode reading;
  for (std::uint8_t code : {0xE8, 0xC2, 0xC3, 0xA8}) reading.push_back(code);
  CollectSink found;
  const moriven::FindReport report =
      moriven::FindReading(file, reading, &found);
  if (checked.status() != moriven::CheckStatus::kDamaged &&
      report.status == moriven::FindStatus::kDamaged) {
    std::abort();
  }
  return 0;
}
