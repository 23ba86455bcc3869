// Texts that several phases of a run write.
#ifndef MORIVEN_APP_RUN_TEXTS_H_
#define MORIVEN_APP_RUN_TEXTS_H_

#include <string_view>

#include "base/sink.h"

namespace moriven {

// A path in double quotes, its bytes as they are.
inline void WriteQuotedPath(OutputSink* console, std::string_view path) {
  console->Write("\"");
  console->WritePath(path);
  console->Write("\"");
}

}  // namespace moriven

#endif  // MORIVEN_APP_RUN_TEXTS_H_
