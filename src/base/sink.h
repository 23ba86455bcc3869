// Output sinks: where reports, listings and console messages go.
//
// Library code writes through these interfaces only, so tests capture output
// in-process with StringSink and the program binds them to its descriptors.
#ifndef MORIVEN_BASE_SINK_H_
#define MORIVEN_BASE_SINK_H_

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace moriven {

// Line end of every line the program writes in Shift_JIS.
inline constexpr std::string_view kLineEnd = "\r\n";
// Line end of a stream written in UTF-8, as tools that read UTF-8 want.
inline constexpr std::string_view kLfLineEnd = "\n";

class OutputSink;

// A progress line of a count: before, the count in decimal, then after
// (which ends in the bare CR). A sink that may hold lines back or drop
// them takes the pieces and composes the line only when it shows it; a
// sink that changes the bytes on the way changes the two pieces, which
// stay the same from line to line, and passes the count on: a count's
// digits are ASCII, which escaping and every terminal charset keep.
struct ProgressLine {
  std::string_view before;
  std::int64_t count = 0;
  std::string_view after;

  void AppendTo(std::string* line) const {
    line->append(before);
    char digits[24];
    const char* const end =
        std::to_chars(digits, digits + sizeof digits, count).ptr;
    line->append(digits, static_cast<std::size_t>(end - digits));
    line->append(after);
  }
};

// Where a writer of counted progress lines whose pieces stay the same may
// hand on the count alone: the end of a chain of sinks, which keeps the
// pieces of the last line as the sinks on the way made them.
class ProgressLane {
 public:
  // Takes count as the latest line, with the last line's pieces; false
  // once the lane has closed (anything else was written since), when the
  // line must be written whole again (WriteCountedProgress).
  virtual bool CountProgress(std::int64_t count) = 0;

 protected:
  ~ProgressLane() = default;
};

// What a writer keeps of its own, built for one Recoding (see below).
class RecodedCache {
 public:
  virtual ~RecodedCache() = default;
};

// A sink that converts Shift_JIS to another charset on its way may let a
// writer that composes many lines from the same pieces convert the pieces
// once and hand the converted lines straight to target().
class Recoding {
 public:
  virtual ~Recoding() = default;
  // Shift_JIS text in the sink's charset, appended; a lead byte at its end
  // is converted as one followed by a control byte would be.
  virtual void Recode(std::string_view text, std::string* out) = 0;
  // The same bytes written at at, which has room for growth() bytes a
  // byte of text and kRecodeSlack more; returns their count.
  static constexpr std::size_t kRecodeSlack = 8;
  virtual std::size_t RecodeAt(std::string_view text, char* at) {
    std::string recoded;
    Recode(text, &recoded);
    std::memcpy(at, recoded.data(), recoded.size());
    return recoded.size();
  }
  // At most this many bytes come of each byte of text.
  virtual std::size_t growth() const = 0;
  virtual OutputSink* target() = 0;
  // Where the writer keeps what it built from this recoding.
  virtual std::unique_ptr<RecodedCache>& cache() = 0;
};

class OutputSink {
 public:
  OutputSink() = default;
  OutputSink(const OutputSink&) = delete;
  OutputSink& operator=(const OutputSink&) = delete;
  virtual ~OutputSink() = default;

  virtual void Write(std::string_view bytes) = 0;

  // A progress line: ends in a bare CR so that the next one overwrites it.
  // A terminal sink may show only the latest of a quick succession.
  virtual void WriteProgress(std::string_view line) { Write(line); }
  // The same, composed here from its pieces unless the sink does it later.
  virtual void WriteCountedProgress(const ProgressLine& line) {
    std::string text;
    line.AppendTo(&text);
    WriteProgress(text);
  }

  // Right after WriteCountedProgress: where the counts of lines with the
  // same pieces may go while nothing else is written here; null when this
  // sink or one on the way would make other bytes of them.
  virtual ProgressLane* progress_lane() { return nullptr; }

  // A file's path as the system gave it (the user's own charset, not
  // Shift_JIS): a sink that converts text for a terminal passes it on
  // unchanged.
  virtual void WritePath(std::string_view bytes) { Write(bytes); }

  // A sink with a buffer of its own may lend room for n bytes, to be
  // composed in place and then written by Commit(k) (k <= n), sparing a
  // copy; nullptr when it lends none. Nothing else is written in between.
  virtual char* Reserve(std::size_t /*n*/) { return nullptr; }
  virtual void Commit(std::size_t /*k*/) {}

  // The sink's conversion, when it offers one (see Recoding); null when
  // what is written here must be written here.
  virtual Recoding* recoding() { return nullptr; }

  // The line end that lines written here are composed with: kLineEnd, or
  // kLfLineEnd for a sink that writes UTF-8 for tools.
  std::string_view line_end() const { return line_end_; }

  // The text, then a line end.
  void WriteLine(std::string_view text) {
    Write(text);
    Write(line_end_);
  }
  // A report: a quoted line directly followed by its message, then a line end.
  void WriteReport(std::string_view line, std::string_view message) {
    Write(line);
    Write(message);
    Write(line_end_);
  }

 protected:
  void set_line_end(std::string_view line_end) { line_end_ = line_end; }

 private:
  std::string_view line_end_ = kLineEnd;
};

// Collects everything written, for tests.
class StringSink : public OutputSink {
 public:
  void Write(std::string_view bytes) override { bytes_.append(bytes); }
  const std::string& bytes() const { return bytes_; }
  void clear() { bytes_.clear(); }

 private:
  std::string bytes_;
};

}  // namespace moriven

#endif  // MORIVEN_BASE_SINK_H_
