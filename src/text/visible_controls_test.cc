#include "text/visible_controls.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace moriven {
namespace {

// A counted progress line goes on as its escaped pieces (escaped once
// while they stay the same) and the count, with the composed line's bytes.
TEST(VisibleControlsSink, CountedProgressPassesEscapedPiecesAndTheCount) {
  class Recorder : public OutputSink {
   public:
    void Write(std::string_view b) override { bytes += b; }
    void WriteCountedProgress(const ProgressLine& line) override {
      pieces.insert(line.after.data());
      OutputSink::WriteCountedProgress(line);
    }
    std::string bytes;
    std::set<const char*> pieces;
  };
  Recorder counted_target, composed_target;
  VisibleControlsSink counted(&counted_target);
  VisibleControlsSink composed(&composed_target);
  for (std::int64_t count = 9; count <= 11; ++count) {
    const ProgressLine line{"\x1B[2J", count, " \a\r"};
    std::string text;
    line.AppendTo(&text);
    counted.WriteCountedProgress(line);
    composed.WriteProgress(text);
  }
  EXPECT_EQ(counted_target.pieces.size(), 1u);
  EXPECT_TRUE(composed_target.pieces.empty());
  EXPECT_EQ(counted_target.bytes, composed_target.bytes);
  EXPECT_EQ(counted_target.bytes.substr(0, 14), "\\x1B[2J9 \\x07\r");
}

}  // namespace
}  // namespace moriven
