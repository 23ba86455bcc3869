// What the person at the keyboard is told about the lines and forms of a
// run, beside the reports on standard output (which stay as they are):
//
// - with --verbose, a console line for every refused line:
//   FILE:LINE: reason   (FILE as given, "-" for standard input; LINE from 1)
// - the summary after the closing line: forms registered, already present,
//   not registered and lines refused (listing: forms listed, lines refused);
// - once, a hint when most lines were refused for their text and the word
//   file's bytes read as another encoding.
#ifndef MORIVEN_APP_RUN_REPORT_H_
#define MORIVEN_APP_RUN_REPORT_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "base/sink.h"
#include "text/charset.h"
#include "wordfile/refusal.h"
#include "wordfile/word_line.h"

namespace moriven {

// The reason of a refusal in the program's own words (Shift_JIS).
std::string RefusalText(const RefusalReason& why);

// The counts of a registration run (of a removal run: removed, not
// there, refused).
struct RegistrationTally {
  std::int64_t registered = 0;
  std::int64_t present = 0;
  std::int64_t refused = 0;  // forms that could not be registered
};

class RunReport : public RefusalLog {
 public:
  // The console as the progress line's writer sees it: it remembers that
  // a progress line (which ends in a bare CR) is showing, so that a line
  // named with --verbose begins below it instead of over it.
  class ProgressConsole : public OutputSink {
   public:
    explicit ProgressConsole(OutputSink* console) : console_(console) {}
    void Write(std::string_view bytes) override {
      open_ = false;
      console_->Write(bytes);
    }
    void WriteProgress(std::string_view line) override {
      open_ = true;
      console_->WriteProgress(line);
    }
    void WriteCountedProgress(const ProgressLine& line) override {
      open_ = true;
      console_->WriteCountedProgress(line);
    }
    // The console's: open only while the counted line is the last thing
    // written there, so the line is still showing.
    ProgressLane* progress_lane() override { return console_->progress_lane(); }
    void WritePath(std::string_view bytes) override {
      open_ = false;
      console_->WritePath(bytes);
    }
    // Ends a progress line that is showing.
    void EndProgressLine() {
      if (open_) Write(kLineEnd);
    }

   private:
    OutputSink* console_;
    bool open_ = false;
  };

  // console must outlive the report; with verbose, every refused line is
  // named on it.
  RunReport(OutputSink* console, std::string file_name, bool verbose)
      : console_(console),
        progress_console_(console),
        file_name_(std::move(file_name)),
        verbose_(verbose) {}

  // The console for the progress line of the run.
  OutputSink* progress_console() { return &progress_console_; }

  void Accepted() override { ++accepted_; }
  void Refused(std::uint64_t line_number, std::string_view line,
               const RefusalReason& why) override;
  void FormsListed(std::int64_t count) { listed_ += count; }

  std::uint64_t refused_lines() const { return refused_; }
  // Lines were read and every one of them was refused.
  bool NothingAccepted() const { return accepted_ == 0 && refused_ != 0; }

  // The summary of a registration run, or of a removal run.
  void WriteSummary(const RegistrationTally& tally, bool removal = false) const;
  // The summary of a listing run.
  void WriteListingSummary() const;
  // Says, when lines were read and every one of them was refused, that
  // nothing of the file was taken.
  void WriteNothingAccepted() const;
  // The same fact as the failure of a run that would write a dictionary:
  // "### " and the count of refused lines.
  void WriteNothingRead() const;
  // Says, when most lines of a file whose encoding was guessed were
  // refused for their text, which encoding it was read in and how to name
  // another (likely, when not kAuto, the one its bytes read as).
  void WriteEncodingHint(SourceKind read_as, InputEncoding likely) const;
  // With --verbose: the encoding guessed, and how to name another.
  void WriteGuessedEncoding(SourceKind read_as) const;
  // With --verbose: that a reading's typed kana (source, a character of a
  // file of kind) was taken as its stand-in; once a file.
  void WriteTypedKanaTaken(SourceKind kind, std::string_view source) const;

 private:
  OutputSink* console_;
  ProgressConsole progress_console_;
  std::string file_name_;
  bool verbose_;
  std::uint64_t accepted_ = 0;
  std::uint64_t refused_ = 0;
  std::uint64_t refused_for_text_ = 0;
  std::int64_t listed_ = 0;
};

}  // namespace moriven

#endif  // MORIVEN_APP_RUN_REPORT_H_
