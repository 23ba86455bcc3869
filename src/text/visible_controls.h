// VisibleControlsSink: control bytes shown, not obeyed, on a terminal.
//
// A word file, or a directory name, may hold ESC, BEL and other control
// bytes that would retitle, recolour or clear the user's terminal. In
// front of a terminal's sink, every C0 control byte other than TAB, LF and
// CR, and DEL, becomes a visible escape such as \x1B; everything else goes
// on unchanged. A path or argument (WritePath) has CR and LF escaped too:
// it is never meant to break or rewrite the line that shows it. No such
// byte is part of a Shift_JIS or UTF-8 character, so the bytes can be
// looked at one by one.
#ifndef MORIVEN_TEXT_VISIBLE_CONTROLS_H_
#define MORIVEN_TEXT_VISIBLE_CONTROLS_H_

#include <string>
#include <string_view>

#include "base/sink.h"

namespace moriven {

// Which control bytes go on as they are.
enum class LineBreaks { kKept, kEscaped };

// bytes with each control byte that a terminal would act on escaped; CR
// and LF as well unless line_breaks says they are kept.
std::string WithVisibleControls(std::string_view bytes,
                                LineBreaks line_breaks = LineBreaks::kKept);

class VisibleControlsSink : public OutputSink {
 public:
  // target must outlive the sink.
  explicit VisibleControlsSink(OutputSink* target) : target_(target) {
    set_line_end(target->line_end());
  }

  void Write(std::string_view bytes) override;
  void WriteProgress(std::string_view line) override;
  // The pieces escaped once while they stay the same; the count passes.
  void WriteCountedProgress(const ProgressLine& line) override;
  // The same pieces are escaped the same way every time: the target's.
  ProgressLane* progress_lane() override { return target_->progress_lane(); }
  void WritePath(std::string_view bytes) override;

 private:
  // A piece as last written and as escaped.
  struct ShownPiece {
    std::string written;
    std::string shown;
    std::string_view ShownOf(std::string_view piece);
  };

  OutputSink* target_;
  ShownPiece before_, after_;
};

}  // namespace moriven

#endif  // MORIVEN_TEXT_VISIBLE_CONTROLS_H_
