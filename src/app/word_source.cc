/*
 * Delivers a word file as Shift_JIS bytes after settling which encoding it is in. The constructor
 * looks for a byte order mark, obeys the option or guesses; what it read and held is replayed by
 * ReadRaw before the file is read further. Read hands raw bytes through when there is no
 * converter, and otherwise serves them from converted_, which Convert refills. Each refill swaps
 * typed kana and keeps the first remaining replacement of a line, by its offset in the converted
 * stream. FirstUnconverted drops what it passes, so its ranges must be asked for in ascending
 * order.
 */
#include "app/word_source.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string_view>

#include "app/typed_kana.h"
#include "base/error_sites.h"
#include "base/fatal_error.h"
#include "platform/signals.h"
#include "text/sjis_literal.h"

namespace moriven {
namespace {

constexpr char kCtrlZ = 0x1A;
// Must stay the mark that TakeTypedKana compares with; with another one no kana would be taken.
constexpr std::string_view kUnconvertedMark = "〓"_sj;

[[noreturn]] void ThrowReadError(const platform::FileError& error) {
  throw FatalError::Runtime(kErrorShortRead, kAppSegment, kSiteWordFileRead)
      .About(platform::DetailOf(FailureSubject::kWordFileRead, error));
}

const char* CharsetOf(SourceKind kind) {
  switch (kind) {
    case SourceKind::kUtf8:
      return kUtf8Charset;
    case SourceKind::kEucJp:
      return kEucJpCharset;
    case SourceKind::kUtf16Le:
      return kUtf16LeCharset;
    case SourceKind::kUtf16Be:
      return kUtf16BeCharset;
    case SourceKind::kShiftJis:
      break;
  }
  return kShiftJisCharset;
}

// The byte order of UTF-16 without a mark: the one whose ASCII characters
// have their zero byte second (little-endian, as Windows writes it) or
// first.
SourceKind Utf16Order(std::string_view start) {
  // 00 41 is big-endian and 41 00 little-endian. A start that shows no zero byte first, or is
  // shorter than two bytes, counts as little-endian.
  if (start.size() >= 2 && start[0] == '\0' && start[1] != '\0') {
    return SourceKind::kUtf16Be;
  }
  return SourceKind::kUtf16Le;
}

// The length of piece without a UTF-8 sequence cut at its end.
std::size_t WithoutCutSequence(std::string_view piece) {
  const std::size_t size = piece.size();
  // Looks back for the last lead byte; three steps suffice, since a cut four-byte sequence has at
  // most three bytes here. A piece ending in E3 82 finds a length of 3 two bytes back and loses
  // both; ending in E3 81 82 it stays whole.
  for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
    const int length =
        Utf8SequenceLength(static_cast<unsigned char>(piece[size - back]));
    if (length >= 2) {
      return static_cast<std::size_t>(length) > back ? size - back : size;
    }
  }
  return size;
}

}  // namespace

WordFileSource::WordFileSource(const platform::File* file,
                               InputEncoding encoding, std::uint64_t held_most)
    : file_(file), held_most_(held_most) {
  from_ = Scan(encoding);
  // Leaves converter_ null, which Read takes as the sign to pass bytes through.
  if (from_ == SourceKind::kShiftJis) return;
  // Without a conversion at hand the file is read as it is.
  converter_ = platform::TableConverter::Open(
      kShiftJisCharset, CharsetOf(from_), kUnconvertedMark, true);
}

SourceKind WordFileSource::Scan(InputEncoding encoding) {
  // Decided before a byte is read, so nothing is held and a mark at the start is not looked for.
  if (encoding == InputEncoding::kShiftJis) return SourceKind::kShiftJis;
  const bool regular = file_->IsRegular();
  bool ended = false;
  if (regular) {
    // The scan reads a regular file by offset, so ReadRaw must go on by offset from held_end_ too.
    positioned_ = true;
    // An empty file still gets an empty piece, because held_.front() is used below.
    if (!HoldNextPiece(kChunk)) held_.emplace_back();
  } else {
    ended = ReadFirstPiece();
  }
  // This view is used again after the guess has added pieces, so held_ must leave its elements in
  // place when it grows at the end.
  const std::string_view start = held_.front();
  const bool utf8_wanted =
      encoding == InputEncoding::kAuto || encoding == InputEncoding::kUtf8;
  const bool utf16_wanted =
      encoding == InputEncoding::kAuto || encoding == InputEncoding::kUtf16;
  for (const auto& [bom, kind] :
       {std::pair{kUtf8Bom, SourceKind::kUtf8},
        std::pair{kUtf16LeBom, SourceKind::kUtf16Le},
        std::pair{kUtf16BeBom, SourceKind::kUtf16Be}}) {
    const bool wanted = kind == SourceKind::kUtf8 ? utf8_wanted : utf16_wanted;
    // A mark counts only when the option leaves room for its encoding: with EUC-JP asked for, it
    // stays part of the text. For UTF-16 it settles the byte order ahead of Utf16Order.
    if (wanted && start.starts_with(bom)) {
      // The mark stays in the held piece; Convert skips this many bytes.
      bom_left_ = bom.size();
      return kind;
    }
  }
  switch (encoding) {
    case InputEncoding::kUtf8:
      return SourceKind::kUtf8;
    case InputEncoding::kEucJp:
      return SourceKind::kEucJp;
    case InputEncoding::kUtf16:
      return Utf16Order(start);
    case InputEncoding::kAuto:
    case InputEncoding::kShiftJis:
      break;
  }
  const SourceKind kind =
      regular ? GuessOfRegularFile() : GuessOfFirstPiece(ended);
  // UTF-16 without its mark is never guessed: the hint names it.
  if (kind == SourceKind::kShiftJis && guess_counts_[0] == 0 &&
      LooksLikeUtf16(start, Utf16Order(start))) {
    likely_ = InputEncoding::kUtf16;
  }
  return kind;
}

SourceKind WordFileSource::GuessOfRegularFile() {
  EncodingGuess guess;
  // A size that cannot be told never ends the scan early, nor is such a
  // file kept.
  const platform::Result<std::uint64_t> size = file_->Size();
  const std::uint64_t file_size =
      size.ok() ? size.value() : std::numeric_limits<std::uint64_t>::max();
  const bool keep = file_size <= held_most_;
  // A file not kept is read in pieces into one buffer, and again for the
  // lines: a larger file costs no memory of its size.
  std::unique_ptr<char[]> buffer;
  // Starts after the piece already held. held_end_ itself is not moved for a file that is not
  // kept, so ReadRaw later resumes right behind that piece.
  std::uint64_t read_end = held_end_;
  std::string_view piece = held_.front();
  while (!piece.empty()) {
    platform::ThrowIfInterrupted();
    if (!guess.Feed(piece)) break;  // nothing after a Ctrl-Z is read
    if (keep) {
      piece = HoldNextPiece(kHeldPiece) ? std::string_view(held_.back())
                                        : std::string_view();
    } else {
      if (!buffer) buffer = std::make_unique_for_overwrite<char[]>(kHeldPiece);
      piece = std::string_view(buffer.get(),
                               ReadAt(read_end, buffer.get(), kHeldPiece));
      read_end += piece.size();
    }
  }
  guess.Finish(true);
  // What the file read as before the guess, for a tie: UTF-8 by the share
  // of its valid sequences.
  const bool utf8_before =
      guess.Choice(SourceKind::kUtf8) != guess.Choice(SourceKind::kShiftJis) &&
      ScanForUtf8(file_size, keep);
  return Decide(guess, utf8_before);
}

// A second pass over the file, made only when the guess would fall differently by what is given
// for a tie. A kept file is scanned from held_, another is read again from offset 0.
bool WordFileSource::ScanForUtf8(std::uint64_t file_size, bool kept) {
  Utf8Scan scan;
  std::uint64_t scanned = 0;
  // Each piece up to a Ctrl-Z; false once the rest cannot make it UTF-8.
  const auto scan_piece = [&](std::string_view piece) {
    scanned += piece.size();
    const std::size_t stop = piece.find(kCtrlZ);
    scan.Feed(piece.substr(0, stop));
    // The scan is told how many bytes may still follow: 100,000 less 65,536 scanned leaves 34,464.
    // A file that grew meanwhile gives 0 instead of wrapping around.
    return stop == std::string_view::npos &&
           !scan.CannotBecomeUtf8(file_size > scanned ? file_size - scanned
                                                      : 0);
  };
  if (kept) {
    for (const std::string& held : held_) {
      if (!scan_piece(held)) break;
    }
    return scan.IsUtf8Text();
  }
  const auto buffer = std::make_unique_for_overwrite<char[]>(kHeldPiece);
  std::uint64_t offset = 0;
  while (true) {
    platform::ThrowIfInterrupted();
    const std::size_t got = ReadAt(offset, buffer.get(), kHeldPiece);
    offset += got;
    if (got == 0 || !scan_piece(std::string_view(buffer.get(), got))) break;
  }
  return scan.IsUtf8Text();
}

// Adds the next piece at held_end_ and moves that offset by what was really read, so a short read
// leaves no gap. At the end of the file it returns false and changes nothing.
bool WordFileSource::HoldNextPiece(std::size_t size) {
  std::string piece(size, '\0');
  piece.resize(ReadAt(held_end_, piece.data(), piece.size()));
  if (piece.empty()) return false;
  held_end_ += piece.size();
  held_.push_back(std::move(piece));
  return true;
}

SourceKind WordFileSource::GuessOfFirstPiece(bool ended) {
  EncodingGuess guess;
  // A piece in which Feed stopped at a Ctrl-Z is not finished. Otherwise ended tells whether the
  // text is complete or goes on past the piece.
  if (guess.Feed(held_.front())) guess.Finish(ended);
  return Decide(guess, FirstPieceIsUtf8(ended));
}

// Copies the counts out of the guess, which does not outlive its caller; Scan consults them
// afterwards. utf8_before matters only for a tie.
SourceKind WordFileSource::Decide(const EncodingGuess& guess,
                                  bool utf8_before) {
  for (std::size_t c = 0; c < EncodingGuess::kCandidates; ++c) {
    guess_counts_[c] = guess.count(static_cast<EncodingGuess::Candidate>(c));
  }
  guessed_ = true;
  return guess.Choice(utf8_before ? SourceKind::kUtf8 : SourceKind::kShiftJis);
}

std::size_t WordFileSource::ReadAt(std::uint64_t offset, char* buf,
                                   std::size_t n) const {
  const platform::Result<std::size_t> got = file_->ReadAt(offset, buf, n);
  if (!got.ok()) ThrowReadError(got.error());
  return got.value();
}

std::size_t WordFileSource::ReadNext(char* buf, std::size_t n) const {
  const platform::Result<std::size_t> got = file_->Read(buf, n);
  if (!got.ok()) ThrowReadError(got.error());
  return got.value();
}

bool WordFileSource::ReadFirstPiece() {
  std::string& held = held_.emplace_back(kChunk, '\0');
  std::size_t have = 0;
  bool ended = false;
  // A pipe or terminal may deliver less than asked for, so reads are gathered until the chunk is
  // full, the input ends or a Ctrl-Z arrives. Stopping at the Ctrl-Z avoids waiting for input that
  // would not be used. The result is true only when the end itself was seen.
  while (have < kChunk) {
    const std::size_t got = ReadNext(held.data() + have, kChunk - have);
    // Asked before the count is judged, so an interrupted run ends here and a read of 0 bytes is
    // not first taken for the end of input.
    platform::ThrowIfInterrupted();
    if (got == 0) {
      ended = true;
      break;
    }
    const std::string_view fresh(held.data() + have, got);
    have += fresh.size();
    if (fresh.find(kCtrlZ) != std::string_view::npos) break;
  }
  held.resize(have);
  return ended;
}

bool WordFileSource::FirstPieceIsUtf8(bool ended) const {
  std::string_view piece(held_.front());
  const std::size_t stop = piece.find(kCtrlZ);
  piece = piece.substr(0, stop);
  // A character cut by the piece's end is finished by bytes not yet read.
  if (!ended && stop == std::string_view::npos) {
    piece = piece.substr(0, WithoutCutSequence(piece));
  }
  Utf8Scan scan;
  scan.Feed(piece);
  return scan.IsUtf8Text();
}

std::size_t WordFileSource::ReadRaw(char* buf, std::size_t n) {
  // Every piece, even one that only skips the rest of a cut line, gives an
  // ending signal its chance.
  platform::ThrowIfInterrupted();
  // May return fewer bytes than n at the end of a held piece; callers take 0 alone as the end. A
  // used-up piece is dropped, which frees its memory as reading goes on.
  while (!held_.empty()) {
    const std::string& held = held_.front();
    if (held_pos_ < held.size()) {
      const std::size_t count = std::min(n, held.size() - held_pos_);
      std::memcpy(buf, held.data() + held_pos_, count);
      held_pos_ += count;
      return count;
    }
    held_.pop_front();
    held_pos_ = 0;
  }
  // Input that is not a regular file continues from its own position, where ReadFirstPiece left
  // it.
  if (!positioned_) return ReadNext(buf, n);
  const std::size_t got = ReadAt(held_end_, buf, n);
  held_end_ += got;
  return got;
}

bool WordFileSource::Convert() {
  // The stream offset of converted_[0], so it must advance before the buffer is cleared: after 500
  // and then 120 bytes it is 620.
  converted_begin_ += converted_.size();
  converted_.clear();
  converted_pos_ = 0;
  if (!raw_) raw_ = std::make_unique_for_overwrite<char[]>(kChunk);
  // A piece can convert to nothing, as when it holds just the mark or part of a character.
  // Returning then would look like the end of the file, so reading goes on.
  while (converted_.empty() && !raw_ended_) {
    std::string_view piece(raw_.get(), ReadRaw(raw_.get(), kChunk));
    const std::size_t from = converted_.size();
    if (piece.empty()) {
      raw_ended_ = true;
      converter_->Finish(&converted_, &fresh_);
      TakeKana(from);
      KeepFirstOfEachLine(from);
      break;
    }
    // The mark may be split over pieces: with 3 bytes left and a piece of 1, one is skipped now
    // and 2 remain.
    const std::size_t mark = std::min(bom_left_, piece.size());
    piece.remove_prefix(mark);
    bom_left_ -= mark;
    converter_->Convert(piece, &converted_, &fresh_);
    TakeKana(from);
    KeepFirstOfEachLine(from);
  }
  return !converted_.empty();
}

std::size_t WordFileSource::Read(char* buf, std::size_t n) {
  if (!converter_) return ReadRaw(buf, n);
  // Refills only when the buffer is used up, so 0 is returned only at the end of the input (or for
  // n of 0).
  if (converted_pos_ == converted_.size() && !Convert()) return 0;
  const std::size_t count = std::min(n, converted_.size() - converted_pos_);
  std::memcpy(buf, converted_.data() + converted_pos_, count);
  converted_pos_ += count;
  return count;
}

void WordFileSource::TakeKana(std::size_t from) {
  if (from_ == SourceKind::kEucJp) return;  // it has no such kana
  // The flag is carried over because a line may run across pieces.
  line_has_tab_ = TakeTypedKana(from_, &converted_, from, converted_begin_,
                                &fresh_, line_has_tab_, &first_typed_kana_);
}

// Thins fresh_ to one replacement a line. With the flag set, marks at 0 and 2, a line feed at 4
// and a mark at 5, the first is kept and clears the flag, the second is dropped, and the line feed
// sets the flag again so that the one at 5 is kept.
void WordFileSource::KeepFirstOfEachLine(std::size_t from) {
  // Converted text is Shift_JIS: these bytes are never part of a
  // double-byte character.
  const auto line_end_in = [&](std::size_t begin, std::size_t end) {
    return std::any_of(
        converted_.begin() + begin, converted_.begin() + end,
        [](char c) { return c == '\r' || c == '\n' || c == kCtrlZ; });
  };
  std::size_t scanned = from;  // line ends before it are accounted for
  for (platform::Replacement& fresh : fresh_) {
    const auto at = static_cast<std::size_t>(fresh.offset - converted_begin_);
    if (!line_ended_since_kept_) {
      line_ended_since_kept_ = line_end_in(scanned, at);
    }
    scanned = at;
    if (line_ended_since_kept_) {
      replaced_.push_back(std::move(fresh));
      line_ended_since_kept_ = false;
    }
  }
  fresh_.clear();
  // A line end after the last replacement must be noted now, as the next call starts behind it.
  if (!line_ended_since_kept_) {
    line_ended_since_kept_ = line_end_in(scanned, converted_.size());
  }
}

std::optional<Unconverted> WordFileSource::FirstUnconverted(std::uint64_t begin,
                                                            std::uint64_t end) {
  // Replacements of text before begin are given up for good.
  while (!replaced_.empty() && replaced_.front().offset < begin) {
    replaced_.pop_front();
  }
  if (replaced_.empty() || replaced_.front().offset >= end) return std::nullopt;
  // Moved out first, because the loop below removes this entry together with any others in the
  // range.
  const std::string source = std::move(replaced_.front().source);
  while (!replaced_.empty() && replaced_.front().offset < end) {
    replaced_.pop_front();
  }
  // The second value is true for UTF-8 input whose bytes are no valid character, which sets broken
  // bytes apart from a character that Shift_JIS lacks.
  return Unconverted{Text64(CharacterName(from_, source)),
                     from_ == SourceKind::kUtf8 && !IsUtf8Character(source)};
}

}  // namespace moriven
