/*
 * Escapes each write before handing it to the target sink, and keeps the two escaped pieces of a
 * counted progress line between calls, so that a new count alone costs no escaping.
 */
#include "text/visible_controls.h"

#include <cstdint>

namespace moriven {
namespace {

constexpr std::uint8_t kTab = 0x09;
constexpr std::uint8_t kLf = 0x0A;
constexpr std::uint8_t kCr = 0x0D;
constexpr std::uint8_t kFirstPrintable = 0x20;
constexpr std::uint8_t kDelete = 0x7F;

bool IsActedOn(std::uint8_t b, LineBreaks line_breaks) {
  const bool kept =
      b == kTab || (line_breaks == LineBreaks::kKept && (b == kLf || b == kCr));
  return (b < kFirstPrintable && !kept) || b == kDelete;
}

}  // namespace

std::string WithVisibleControls(std::string_view bytes,
                                LineBreaks line_breaks) {
  constexpr char kHexDigits[] = "0123456789ABCDEF";
  std::string shown;
  shown.reserve(bytes.size());
  for (char c : bytes) {
    // Unsigned, because where char is signed a lead byte such as 0x81 would be negative and count
    // as below 0x20.
    const auto b = static_cast<std::uint8_t>(c);
    if (!IsActedOn(b, line_breaks)) {
      shown.push_back(c);
      continue;
    }
    shown.append("\\x");
    // High half first: 0x07 gives 0, then 7, so even a small byte takes two digits.
    shown.push_back(kHexDigits[b >> 4]);
    shown.push_back(kHexDigits[b & 0x0F]);
  }
  return shown;
}

void VisibleControlsSink::Write(std::string_view bytes) {
  target_->Write(WithVisibleControls(bytes));
}

void VisibleControlsSink::WriteProgress(std::string_view line) {
  target_->WriteProgress(WithVisibleControls(line));
}

void VisibleControlsSink::WriteCountedProgress(const ProgressLine& line) {
  target_->WriteCountedProgress(
      {before_.ShownOf(line.before), line.count, after_.ShownOf(line.after)});
}

// The view points into shown and holds until a different piece comes in; an empty first piece
// matches the strings' initial empty state.
std::string_view VisibleControlsSink::ShownPiece::ShownOf(
    std::string_view piece) {
  if (piece != written) {
    written.assign(piece);
    shown = WithVisibleControls(piece);
  }
  return shown;
}

void VisibleControlsSink::WritePath(std::string_view bytes) {
  target_->WritePath(WithVisibleControls(bytes, LineBreaks::kEscaped));
}

}  // namespace moriven
