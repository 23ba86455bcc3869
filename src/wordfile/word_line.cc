#include "wordfile/word_line.h"

#include <array>
#include <cstring>

#include "text/dbcs.h"
#include "text/reading_code.h"
#include "text/sjis_literal.h"

namespace moriven {
namespace {

constexpr char kTab = 0x09;
constexpr char kQuote = '"';
constexpr char kSplit = '/';
constexpr char kPosMark = ':';
constexpr char kComment = ';';
constexpr int kMaxReadingChars = 30;
constexpr int kMaxWordChars = 30;

constexpr std::string_view kBadReading = " は読みが不正です"_sj;
constexpr std::string_view kBadWord = " は漢字が不正です"_sj;
constexpr std::string_view kBadPos = " は品詞が不正です"_sj;
constexpr std::string_view kBadFormat = " は書式が不正です"_sj;

constexpr std::string_view kWideSpace = "　"_sj;

// The line and its message cut to 255 bytes together, then a line end;
// *why gets the cause.
bool Refuse(std::string_view line, std::string_view message, OutputSink* out,
            RefusalReason* why, Refusal cause) {
  Text255 report(line);
  report.append(message);
  out->WriteLine(report);
  why->cause = cause;
  return false;
}

bool StartsWith(std::string_view text, char c) {
  return !text.empty() && text[0] == c;
}

// IsLeadByte as a table, for the byte walks below.
std::array<bool, 256> MakeLeadBytes() {
  std::array<bool, 256> lead{};
  for (int b = 0; b < 256; ++b) {
    lead[b] = IsLeadByte(static_cast<std::uint8_t>(b));
  }
  return lead;
}

const std::array<bool, 256> kLeadBytes = MakeLeadBytes();

bool IsLead(char c) { return kLeadBytes[static_cast<std::uint8_t>(c)]; }

// Every reading character is double-byte: a text of more than twice the
// maximum bytes has too many characters or one without a code either way.
bool TakeReading(std::string_view text, ReadingCode* reading) {
  return text.size() <= 2u * kMaxReadingChars && TextToReading(text, reading);
}

// The reading field of a line: the text before the first TAB that begins a
// character (the whole text when none does), where its first "/" is and
// whether another follows, and its number of characters, in one walk.
struct ReadingField {
  std::string_view text;
  std::string_view whole_chars;  // text without a lead byte alone at its end
  std::string_view rest;         // after the TAB
  int split = 0;                 // 1-based character position of the "/"
  std::size_t split_byte = 0;
  bool another_split = false;
  int chars = 0;
};

ReadingField CutReadingField(std::string_view line) {
  ReadingField field;
  std::size_t i = 0;
  int k = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (IsLead(c)) {
      if (i + 1 == line.size()) break;  // an incomplete character
      i += 2;
    } else if (c == kTab) {
      field.text = field.whole_chars = line.substr(0, i);
      field.rest = line.substr(i + 1);
      field.chars = k;
      return field;
    } else {
      if (c == kSplit && field.split != 0) {
        field.another_split = true;
      } else if (c == kSplit) {
        field.split = k + 1;
        field.split_byte = i;
      }
      i += 1;
    }
    ++k;
  }
  field.text = line;
  field.whole_chars = line.substr(0, i);
  field.chars = k;
  return field;
}

// The word before the closing quote (doubled quotes kept, two characters
// each) and rest after it, with the word's number of characters; without a
// closing quote, false and rest unchanged.
bool TakeQuotedView(std::string_view* rest, std::string_view* word,
                    int* chars) {
  const std::string_view text = *rest;
  std::size_t i = 0;
  int k = 0;
  while (i < text.size()) {
    if (IsLead(text[i])) {
      i += 2;  // its second byte is never a quote
      k += 1;
    } else if (text[i] != kQuote) {
      i += 1;
      k += 1;
    } else if (i + 1 < text.size() && text[i + 1] == kQuote) {
      i += 2;  // a doubled quote stays in the word
      k += 2;
    } else {
      *word = text.substr(0, i);
      *chars = k;
      rest->remove_prefix(i + 1);
      return true;
    }
  }
  return false;
}

// What stands where the TAB of a line without one belongs: a blank or a
// full-width space right before the opening quote, or nothing to tell.
Refusal MissingTabCause(std::string_view line) {
  for (std::size_t i = 0; i < line.size();) {
    if (line[i] == kQuote) {
      if (i >= 1 && line[i - 1] == ' ') return Refusal::kBlankForTab;
      if (i >= 2 && line.substr(i - 2, 2) == kWideSpace) {
        return Refusal::kWideSpaceForTab;
      }
      break;
    }
    i += IsLead(line[i]) ? 2 : 1;
  }
  return Refusal::kNoTab;
}

// Whether a double quote begins a character of text.
bool HasQuote(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); i += IsLead(text[i]) ? 2 : 1) {
    if (text[i] == kQuote) return true;
  }
  return false;
}

// Why a reading of at most chars characters did not convert: too many of
// them, or the first that has no code.
void ReadingCause(std::string_view reading, int chars, RefusalReason* why) {
  if (chars > kMaxReadingChars) {
    why->cause = Refusal::kReadingTooLong;
    why->count = chars;
    return;
  }
  why->cause = Refusal::kReadingCharacter;
  for (std::size_t i = 0; i < reading.size();) {
    const std::size_t size =
        IsLead(reading[i]) && i + 1 < reading.size() ? 2 : 1;
    const std::string_view ch = reading.substr(i, size);
    if (CharToCode(ch) == 0) {
      why->detail = ch;
      return;
    }
    i += size;
  }
}

}  // namespace

bool NextEntry(LineReader* reader, Text255* line, OutputSink* out,
               EntryCheck* check, WordEntry* entry, RefusalLog* log) {
  RefusalReason why;
  while (!reader->AtEnd()) {
    reader->ReadLine(line);
    if (line->empty() || StartsWith(*line, kComment)) continue;
    // Reset field by field: a fresh reason would zero its detail's bytes.
    why.cause = Refusal::kNone;
    why.detail.clear();
    why.count = 0;
    if (const auto& unconverted = reader->LineUnconverted()) {
      // Nothing of such a line is taken.
      out->WriteReport(*line, kBadFormat);
      why.cause =
          unconverted->not_utf8 ? Refusal::kNotUtf8 : Refusal::kUnconvertible;
      why.detail = unconverted->name;
    } else if (ParseWordLine(*line, out, entry, &why) &&
               check->Accept(entry, &why)) {
      if (log != nullptr) log->Accepted();
      return true;
    } else {
      // The parser's own report, if any, comes first.
      out->WriteReport(*line, kBadFormat);
    }
    if (log != nullptr) log->Refused(reader->line_number(), *line, why);
  }
  return false;
}

bool ParseWordLine(std::string_view line, OutputSink* out, WordEntry* entry,
                   RefusalReason* why) {
  RefusalReason unused;
  if (why == nullptr) why = &unused;
  // Cleared field by field: a fresh WordEntry would zero all its bytes.
  entry->reading.clear();
  entry->word.clear();
  entry->word2.clear();
  entry->pos_text.clear();
  entry->split_pos = 0;
  if (line.find(kTab) == std::string_view::npos) {
    why->cause = MissingTabCause(line);
    return false;
  }

  const ReadingField field =
      CutReadingField(line.substr(0, Text255::kCapacity));
  const std::string_view reading = field.text;
  std::string_view rest = field.rest;

  const int split = field.split;
  if (split != 0) {
    if (split == 1) {
      return Refuse(line, kBadReading, out, why, Refusal::kSplitAtStart);
    }
    if (split == field.chars) {
      return Refuse(line, kBadReading, out, why, Refusal::kSplitAtEnd);
    }
    // The reading without its "/": the characters before and after it.
    const std::string_view chars = field.whole_chars;
    char joined[Text255::kCapacity];
    const std::size_t after = field.split_byte + 1;
    std::memcpy(joined, chars.data(), field.split_byte);
    std::memcpy(joined + field.split_byte, chars.data() + after,
                chars.size() - after);
    const std::string_view without(joined, chars.size() - 1);
    if (field.another_split) {
      return Refuse(line, kBadReading, out, why, Refusal::kTwoSplits);
    }
    if (!TakeReading(without, &entry->reading)) {
      ReadingCause(without, field.chars - 1, why);
      return Refuse(line, kBadReading, out, why, why->cause);
    }
  } else if (!TakeReading(reading, &entry->reading)) {
    ReadingCause(reading, field.chars, why);
    return Refuse(line, kBadReading, out, why, why->cause);
  }
  entry->split_pos = static_cast<std::uint8_t>(split);

  std::string_view word;
  int word_chars = 0;
  if (!StartsWith(rest, kQuote)) {
    return Refuse(line, kBadWord, out, why, Refusal::kNoOpeningQuote);
  }
  rest.remove_prefix(1);
  bool closed = TakeQuotedView(&rest, &word, &word_chars);
  if (closed) entry->word.assign(word);
  // Counted on the whole word: over 64 bytes it and the stored word, cut
  // to 64, both have more than the maximum.
  if (entry->word.empty()) {
    return Refuse(line, kBadWord, out, why,
                  closed ? Refusal::kEmptyWord : Refusal::kNoClosingQuote);
  }
  if (word_chars > kMaxWordChars) {
    why->count = word_chars;
    return Refuse(line, kBadWord, out, why, Refusal::kWordTooLong);
  }

  if (StartsWith(rest, kSplit)) {
    if (split == 0) {
      return Refuse(line, kBadWord, out, why, Refusal::kSecondWordUnsplit);
    }
    rest.remove_prefix(1);
    if (!StartsWith(rest, kQuote)) {
      return Refuse(line, kBadWord, out, why, Refusal::kNoOpeningQuote);
    }
    rest.remove_prefix(1);
    closed = TakeQuotedView(&rest, &word, &word_chars);
    if (closed) entry->word2.assign(word);
    if (entry->word2.empty()) {
      return Refuse(line, kBadWord, out, why,
                    closed ? Refusal::kEmptyWord : Refusal::kNoClosingQuote);
    }
  } else if (split != 0) {
    // A split reading needs two words.
    return Refuse(line, kBadWord, out, why, Refusal::kNoSecondWord);
  }
  if (StartsWith(rest, kSplit)) {
    return Refuse(line, kBadWord, out, why, Refusal::kThirdWord);
  }

  if (!StartsWith(rest, kPosMark)) {
    const bool stray = HasQuote(rest);
    return Refuse(line, kBadPos, out, why,
                  stray ? Refusal::kStrayQuote : Refusal::kNoColon);
  }
  entry->pos_text.assign(rest.substr(1));
  return true;
}

}  // namespace moriven
