// DeferredSink: writes held until the sink they go to is chosen.
//
// A console redirected to a file or pipe is written in the word file's
// encoding, which is known only once the word file is read; the banner
// comes before that. Until Choose, every write is held, in order; Choose
// hands them to the target and passes every later write straight on.
#ifndef MORIVEN_APP_DEFERRED_SINK_H_
#define MORIVEN_APP_DEFERRED_SINK_H_

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/sink.h"

namespace moriven {

class DeferredSink : public OutputSink {
 public:
  // target must outlive the sink. Only the first choice counts.
  void Choose(OutputSink* target) {
    if (target_ != nullptr) return;
    target_ = target;
    set_line_end(target->line_end());
    for (const auto& [kind, bytes] : held_) Pass(kind, bytes);
    std::vector<std::pair<Kind, std::string>>().swap(held_);
  }
  bool chosen() const { return target_ != nullptr; }

  void Write(std::string_view bytes) override { Hold(Kind::kBytes, bytes); }
  void WriteProgress(std::string_view line) override {
    Hold(Kind::kProgress, line);
  }
  void WritePath(std::string_view bytes) override { Hold(Kind::kPath, bytes); }
  // Held composed until the choice; then passed on as it comes.
  void WriteCountedProgress(const ProgressLine& line) override {
    if (target_ != nullptr) {
      target_->WriteCountedProgress(line);
    } else {
      OutputSink::WriteCountedProgress(line);
    }
  }
  ProgressLane* progress_lane() override {
    return target_ != nullptr ? target_->progress_lane() : nullptr;
  }

 private:
  enum class Kind { kBytes, kProgress, kPath };

  void Hold(Kind kind, std::string_view bytes) {
    if (target_ != nullptr) {
      Pass(kind, bytes);
    } else {
      held_.emplace_back(kind, std::string(bytes));
    }
  }
  void Pass(Kind kind, std::string_view bytes) {
    switch (kind) {
      case Kind::kBytes:
        target_->Write(bytes);
        break;
      case Kind::kProgress:
        target_->WriteProgress(bytes);
        break;
      case Kind::kPath:
        target_->WritePath(bytes);
        break;
    }
  }

  OutputSink* target_ = nullptr;
  std::vector<std::pair<Kind, std::string>> held_;
};

}  // namespace moriven

#endif  // MORIVEN_APP_DEFERRED_SINK_H_
