#include "app/encoding_guess.h"

#include <algorithm>
#include <cstring>

#include "app/typed_kana.h"
#include "text/bounded_text.h"
#include "text/sjis_literal.h"
#include "wordfile/word_line.h"

namespace moriven {
namespace {

constexpr char kTab = 0x09;
constexpr char kCtrlZ = 0x1A;
constexpr char kComment = ';';
constexpr char kSplit = '/';
constexpr std::string_view kUnconvertedMark = "〓"_sj;

bool IsEucJpByte(unsigned char byte) { return byte >= 0xA1 && byte <= 0xFE; }

// How many bytes the reading character at the start of rest takes in each
// encoding, or 0 when none could start there: characters of two bytes
// (Shift_JIS: led by 0x81-0x83, where all reading characters stand; EUC-JP:
// both bytes 0xA1-0xFE) or of three (UTF-8).
std::size_t ShiftJisReadingCharLength(const unsigned char* rest,
                                      std::size_t size) {
  return rest[0] >= 0x81 && rest[0] <= 0x83 && size >= 2 && rest[1] >= 0x40 ? 2
                                                                            : 0;
}

std::size_t Utf8ReadingCharLength(const unsigned char* rest, std::size_t size) {
  return rest[0] >= 0xE0 && rest[0] <= 0xEF && size >= 3 &&
                 IsContinuationPair(rest[1], rest[2])
             ? 3
             : 0;
}

std::size_t EucJpReadingCharLength(const unsigned char* rest,
                                   std::size_t size) {
  return IsEucJpByte(rest[0]) && size >= 2 && IsEucJpByte(rest[1]) ? 2 : 0;
}

// Whether line begins with what could be a reading and a TAB: "/" and
// reading characters, none of whose bytes is a TAB.
template <std::size_t (*CharLength)(const unsigned char*, std::size_t)>
bool CouldBeReading(std::string_view line) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(line.data());
  const std::size_t size = line.size();
  for (std::size_t i = 0; i < size;) {
    if (bytes[i] == kTab) return true;
    if (bytes[i] == kSplit) {
      ++i;
      continue;
    }
    const std::size_t length = CharLength(bytes + i, size - i);
    if (length == 0) return false;
    i += length;
  }
  return false;
}

// The first c in [start, end), or end.
const char* Find(const char* start, const char* end, char c) {
  const void* at = std::memchr(start, c, static_cast<std::size_t>(end - start));
  return at != nullptr ? static_cast<const char*>(at) : end;
}

// Each candidate's kind and its test of a line's start, in the order of
// EncodingGuess::Candidate.
struct CandidateTraits {
  SourceKind kind;
  bool (*could_be_reading)(std::string_view line);
};
constexpr CandidateTraits kTraits[] = {
    {SourceKind::kShiftJis, CouldBeReading<ShiftJisReadingCharLength>},
    {SourceKind::kUtf8, CouldBeReading<Utf8ReadingCharLength>},
    {SourceKind::kEucJp, CouldBeReading<EucJpReadingCharLength>},
};
static_assert(std::size(kTraits) == EncodingGuess::kCandidates);
static_assert(kTraits[EncodingGuess::kShiftJis].kind == SourceKind::kShiftJis);
static_assert(kTraits[EncodingGuess::kUtf8].kind == SourceKind::kUtf8);
static_assert(kTraits[EncodingGuess::kEucJp].kind == SourceKind::kEucJp);

SourceKind KindOf(std::size_t c) { return kTraits[c].kind; }

}  // namespace

EncodingGuess::EncodingGuess() {
  converters_[kUtf8] = platform::TableConverter::Open(
      kShiftJisCharset, kUtf8Charset, kUnconvertedMark, true);
  converters_[kEucJp] = platform::TableConverter::Open(
      kShiftJisCharset, kEucJpCharset, kUnconvertedMark);
}

bool EncodingGuess::Feed(std::string_view bytes) {
  if (ended_) return false;
  const std::size_t ctrl_z = bytes.find(kCtrlZ);
  if (ctrl_z != std::string_view::npos) bytes = bytes.substr(0, ctrl_z);
  const char* const end = bytes.data() + bytes.size();
  const char* start = bytes.data();  // of the line's bytes in this piece
  // Each search passes a line's bytes once: the next CR and the next LF
  // are kept until a line ends at them.
  const char* next_cr = Find(start, end, '\r');
  const char* next_lf = Find(start, end, '\n');
  while (true) {
    const char* const stop = std::min(next_cr, next_lf);
    const std::string_view piece(start, static_cast<std::size_t>(stop - start));
    if (stop == end) {
      Keep(piece);
      carried_ = true;
      break;
    }
    if (carried_) {
      Keep(piece);
      CountLine(line_);
    } else {
      line_long_ = piece.size() > kLongestLine;
      CountLine(piece);
    }
    line_.clear();
    line_long_ = false;
    carried_ = false;
    start = stop + 1;
    if (stop == next_cr) next_cr = Find(start, end, '\r');
    if (stop == next_lf) next_lf = Find(start, end, '\n');
  }
  if (ctrl_z != std::string_view::npos) Finish(true);
  return !ended_;
}

void EncodingGuess::Keep(std::string_view piece) {
  const std::size_t room = kLongestLine - std::min(kLongestLine, line_.size());
  line_.append(piece.substr(0, std::min(piece.size(), room)));
  line_long_ = line_long_ || piece.size() > room;
}

void EncodingGuess::Finish(bool complete) {
  if (ended_) return;
  if (complete) CountLine(line_);
  line_.clear();
  ended_ = true;
}

void EncodingGuess::CountLine(std::string_view line) {
  if (line.empty() || line[0] == kComment || line_long_) return;
  // Shift_JIS needs no converter; another encoding is tried only where the
  // system has one.
  const auto could = [&](std::size_t c) {
    return (c == kShiftJis || converters_[c]) &&
           kTraits[c].could_be_reading(line);
  };
  // A line no other encoding could read counts for the leader untried;
  // in the leader's own text the others' tests end at once.
  std::array<bool, kCandidates> candidate{};
  bool other = false;
  for (std::size_t c = 0; c < kCandidates; ++c) {
    if (c == leader_) continue;
    candidate[c] = could(c);
    other = other || candidate[c];
  }
  if (leader_ != kNoLeader) {
    if (!other) {
      ++counts_[leader_];
      return;
    }
    candidate[leader_] = could(leader_);
  }
  for (std::size_t c = 0; c < kCandidates; ++c) {
    if (!candidate[c]) continue;
    ++tried_[c];
    if (Accepts(c, line)) ++counts_[c];
  }
  leader_ = kNoLeader;
  for (std::size_t c = 0; c < kCandidates; ++c) {
    if (Leads(c)) leader_ = c;
  }
}

bool EncodingGuess::Leads(std::size_t c) const {
  for (std::size_t other = 0; other < kCandidates; ++other) {
    if (other != c && counts_[other] >= counts_[c]) return false;
  }
  return true;
}

bool EncodingGuess::Accepts(std::size_t c, std::string_view line) {
  std::string_view text = line;
  if (c != kShiftJis) {
    converted_.clear();
    replaced_.clear();
    converters_[c]->Convert(line, &converted_, &replaced_);
    converters_[c]->Finish(&converted_, &replaced_);
    if (c == kUtf8) {
      TakeTypedKana(KindOf(c), &converted_, 0, produced_[c], &replaced_, false,
                    &typed_kana_);
    }
    produced_[c] += converted_.size();
    // The run refuses a line that holds a replacement, wherever it stands.
    if (!replaced_.empty()) return false;
    text = converted_;
  }
  return ParseWordLine(text.substr(0, Text255::kCapacity), &discard_, &entry_);
}

SourceKind EncodingGuess::Choice(SourceKind preferred) const {
  const std::uint64_t most = *std::max_element(counts_.begin(), counts_.end());
  for (std::size_t c = 0; c < kCandidates; ++c) {
    if (KindOf(c) == preferred && counts_[c] == most) return preferred;
  }
  for (std::size_t c = 0; c < kCandidates; ++c) {
    if (counts_[c] == most) return KindOf(c);
  }
  return preferred;
}

}  // namespace moriven
