// Bytes as a word file through the line reader, the word line parser, the
// special-verb recognition and the expansion, in both modes.
//
// Beyond surviving any input: every line read fits its field, the forms
// of the normal mode are the listing mode's forms of that entry with some
// left out, in the same order, and the listing's fast way writes exactly
// the bytes and leaves exactly the line of the general one.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/sink.h"
#include "conjugation/entry_loop.h"
#include "conjugation/listing.h"
#include "conjugation/verb_recognition.h"
#include "text/bounded_text.h"
#include "wordfile/line_reader.h"

namespace {

class LineCollector : public moriven::FormSink {
 public:
  void AcceptForm(const moriven::WordEntry& entry,
                  const moriven::FormEntry& form,
                  std::string_view line) override {
    // The composed entry is a form: it has a reading and a written form,
    // and a split one keeps its split inside the reading.
    if (entry.reading.size() == 0 || form.reading.size() == 0) std::abort();
    if (entry.split_pos > entry.reading.size() + 1) std::abort();
    if (line.empty()) std::abort();
    std::string key(entry.reading.view());
    key += '\0';
    key.append(entry.word.view());
    key += '\0';
    key.append(entry.word2.view());
    key += static_cast<char>(entry.split_pos);
    key +=
        std::to_string(form.conn_code) + "," + std::to_string(form.form_code);
    forms.push_back(key);
  }
  std::vector<std::string> forms;  // what makes each form, in order
};

// True when every element of part stands in whole, in the same order.
bool IsSubsequence(const std::vector<std::string>& part,
                   const std::vector<std::string>& whole) {
  std::size_t at = 0;
  for (const std::string& x : part) {
    while (at < whole.size() && whole[at] != x) ++at;
    if (at == whole.size()) return false;
    ++at;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  using namespace moriven;
  MemoryByteSource source(
      std::string_view(reinterpret_cast<const char*>(data), size));
  LineReader reader(&source);
  StringSink out;
  ListingSink listing(&out);
  std::size_t lines_read = 0;
  auto each_entry = [&](const WordEntry& entry, const Recognition& recognition,
                        const Text255*) {
    LineCollector listed, normal;
    Text255 listed_line, normal_line;
    ExpandEntry(entry, recognition, true, &listed_line, &listed);
    ExpandEntry(entry, recognition, false, &normal_line, &normal);
    out.clear();
    ExpandEntry(entry, recognition, true, &listed_line, &listing);
    const std::string general = out.bytes();
    out.clear();
    Text255 fast_line;
    ListEntry(entry, recognition, &fast_line, &out);
    if (out.bytes() != general || !(fast_line == listed_line)) std::abort();
    if (normal.forms.size() > listed.forms.size()) std::abort();
    if (!IsSubsequence(normal.forms, listed.forms)) std::abort();
  };
  ForEachEntry(&reader, &out, nullptr, each_entry, [&] {
    if (++lines_read > size + 1) std::abort();  // each line takes a byte
  });
  return 0;
}
