// The dump as tests use it: over bytes in memory.
#ifndef MORIVEN_DICTIONARY_DUMP_FOR_TEST_H_
#define MORIVEN_DICTIONARY_DUMP_FOR_TEST_H_

#include <cstdint>
#include <span>
#include <string>

#include "base/sink.h"
#include "dictionary/checker.h"
#include "dictionary/dump.h"
#include "platform/file.h"

namespace moriven {

inline CheckReport DumpDictionary(std::span<const std::uint8_t> file,
                                  OutputSink* out,
                                  FormCodeNames form_names = nullptr) {
  std::string held(file.begin(), file.end());
  return DumpDictionary(platform::MemoryFile(&held), out, form_names);
}

}  // namespace moriven

#endif  // MORIVEN_DICTIONARY_DUMP_FOR_TEST_H_
