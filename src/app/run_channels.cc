#include "app/run_channels.h"

#include <memory>
#include <optional>

#include "platform/charset.h"
#include "platform/console.h"
#include "platform/terminal_text.h"
#include "text/visible_controls.h"

namespace moriven {

TerminalChannels::TerminalChannels(platform::BufferedFdSink* out,
                                   OutputSink* console,
                                   platform::Keyboard* keyboard,
                                   std::optional<OutputEncoding> encoding)
    : channels_{out, console, keyboard} {
  channels_.console_terminal = platform::IsConsoleHandle(kConsoleDescriptor);
  const bool utf8 = encoding == OutputEncoding::kUtf8;
  if (encoding) {
    // Asked for: UTF-8 with LF line ends, or the program's own bytes.
    if (utf8) {
      out_ = platform::ConvertingSink::Open(kUtf8Charset, out,
                                            platform::LineEnds::kLf);
    }
  } else if (auto charset = platform::TerminalCharset(kStandardOutput)) {
    out_ = platform::ConvertingSink::Open(charset->c_str(), out);
  }
  if (auto charset = platform::TerminalCharset(kConsoleDescriptor)) {
    console_ = platform::ConvertingSink::Open(charset->c_str(), console);
  } else if (!channels_.console_terminal && (utf8 || !encoding)) {
    // Redirected: in UTF-8 with LF whenever standard output is UTF-8.
    console_ = platform::ConvertingSink::Open(kUtf8Charset, console,
                                              platform::LineEnds::kCrLfToLf);
  }
  if (out_) channels_.out = out_.get();
  if (console_ && (encoding || channels_.console_terminal)) {
    channels_.console = console_.get();
  } else if (!channels_.console_terminal) {
    // The word file's encoding decides; what comes before is held.
    deferred_console_ = std::make_unique<DeferredSink>();
    channels_.console = deferred_console_.get();
    channels_.word_file_read = [this, console](bool utf8_file) {
      deferred_console_->Choose(utf8_file && console_ ? console_.get()
                                                      : console);
    };
  }
  // What a terminal would obey is shown instead, in front of any
  // conversion (the control bytes are the same in every charset).
  if (platform::IsConsoleHandle(kStandardOutput)) {
    visible_out_ = std::make_unique<VisibleControlsSink>(channels_.out);
    channels_.out = visible_out_.get();
  }
  if (platform::IsConsoleHandle(kConsoleDescriptor)) {
    visible_console_ = std::make_unique<VisibleControlsSink>(channels_.console);
    channels_.console = visible_console_.get();
  }
  if (encoding || platform::IsConsoleHandle(kStandardOutput)) {
    channels_.utf8_out = channels_.out;  // the option's or terminal's rule
  } else {
    utf8_out_ = platform::ConvertingSink::Open(kUtf8Charset, out,
                                               platform::LineEnds::kLf);
    channels_.utf8_out = utf8_out_.get();
  }
  auto key_charset = platform::TerminalCharset(kStandardInput);
  if (key_charset && IsUtf8Name(*key_charset)) {
    keys_ = std::make_unique<platform::Utf8Keys>(keyboard);
    channels_.keys = keys_.get();
  }
}

}  // namespace moriven
