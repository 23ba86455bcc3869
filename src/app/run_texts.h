// Texts that several phases of a run write.
#ifndef MORIVEN_APP_RUN_TEXTS_H_
#define MORIVEN_APP_RUN_TEXTS_H_

#include <string_view>

#include "base/sink.h"
#include "text/sjis_literal.h"

namespace moriven {

// A path in double quotes, its bytes as they are.
inline void WriteQuotedPath(OutputSink* console, std::string_view path) {
  console->Write("\"");
  console->WritePath(path);
  console->Write("\"");
}

// Says that the dictionary at shown_path holds what it held before the
// run (the old dictionary, or no file).
inline void WriteUnchangedNote(std::string_view shown_path,
                               OutputSink* console) {
  console->Write("辞書 "_sj);
  WriteQuotedPath(console, shown_path);
  console->WriteLine(" はこの実行の前のままです."_sj);
}

}  // namespace moriven

#endif  // MORIVEN_APP_RUN_TEXTS_H_
