// The terminal channels: console, standard output and the typed keys,
// converted where they show on a terminal.
#ifndef MORIVEN_APP_RUN_CHANNELS_H_
#define MORIVEN_APP_RUN_CHANNELS_H_

#include <memory>
#include <optional>

#include "app/command_line.h"
#include "app/deferred_sink.h"
#include "app/run_phases.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/terminal_text.h"
#include "text/visible_controls.h"

namespace moriven {

inline constexpr int kStandardInput = 0;
inline constexpr int kStandardOutput = 1;
inline constexpr int kConsoleDescriptor = 2;

// The run's channels, converted where they show on a terminal: console and
// standard output to the terminal's charset, typed keys from UTF-8. A
// stream that is no terminal gets the program's own bytes.
class TerminalChannels {
 public:
  // encoding: standard output's (and a redirected console's) encoding as
  // --encoding names it; empty for the run's own rule.
  TerminalChannels(platform::BufferedFdSink* out, OutputSink* console,
                   platform::Keyboard* keyboard,
                   std::optional<OutputEncoding> encoding);
  const RunChannels& channels() const { return channels_; }

  // Writes what a conversion keeps of a cut character.
  void Finish() {
    for (auto* sink : {out_.get(), utf8_out_.get()}) {
      if (sink != nullptr) sink->Finish();
    }
  }

  // A run that ends before its word file was read writes its console in
  // the program's own bytes.
  void SettleConsole(OutputSink* console) {
    if (deferred_console_) deferred_console_->Choose(console);
  }

 private:
  RunChannels channels_;
  std::unique_ptr<platform::ConvertingSink> out_, console_, utf8_out_;
  std::unique_ptr<VisibleControlsSink> visible_out_, visible_console_;
  std::unique_ptr<DeferredSink> deferred_console_;
  std::unique_ptr<platform::Utf8Keys> keys_;
};

}  // namespace moriven

#endif  // MORIVEN_APP_RUN_CHANNELS_H_
