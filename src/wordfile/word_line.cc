#include "wordfile/word_line.h"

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

// The line and its message cut to 255 bytes together, then a line end.
bool Refuse(std::string_view line, std::string_view message,
            OutputSink* out) {
  Text255 report(line);
  report.append(message);
  out->WriteLine(report);
  return false;
}

bool StartsWith(const Text255& text, char c) {
  return !text.empty() && text[0] == static_cast<std::uint8_t>(c);
}

void DropFirstByte(Text255* text) {
  Text255 tail(text->view().substr(1));
  *text = tail;
}

}  // namespace

bool NextEntry(LineReader* reader, Text255* CurrentLine, OutputSink* out,
               EntryCheck* check, WordEntry* entry) {
  while (!reader->AtEnd()) {
    reader->ReadLine(CurrentLine);
    if (CurrentLine->empty() || StartsWith(*CurrentLine, kComment)) continue;
    if (reader->LineUnconverted()) {  // nothing of such a line is taken
      out->WriteReport(*CurrentLine, kBadFormat);
      continue;
    }
    // The parser's own report, if any, comes first.
    if (ParseWordLine(*CurrentLine, out, entry) && check->Accept(entry)) {
      return true;
    }
    out->WriteReport(*CurrentLine, kBadFormat);
  }
  return false;
}

bool ParseWordLine(std::string_view line, OutputSink* out, WordEntry* entry) {
  *entry = WordEntry{};
  if (line.find(kTab) == std::string_view::npos) return false;

  Text255 rest(line);
  Text255 reading;
  CutField(&rest, &reading, kTab);

  const std::string_view split_mark(&kSplit, 1);
  int split = CharPos(split_mark, reading);
  if (split != 0) {
    if (split == 1 || split == CharLength(reading)) {
      return Refuse(line, kBadReading, out);
    }
    CharDelete(reading, split, 1);
    if (CharPos(split_mark, reading) != 0) {
      return Refuse(line, kBadReading, out);
    }
  }
  if (CharLength(reading) > kMaxReadingChars ||
      !TextToReading(reading, &entry->Reading)) {
    return Refuse(line, kBadReading, out);
  }
  entry->SplitPos = static_cast<std::uint8_t>(split);

  if (!StartsWith(rest, kQuote)) return Refuse(line, kBadWord, out);
  DropFirstByte(&rest);
  TakeQuoted(&rest, &entry->Word);
  if (entry->Word.empty() || CharLength(entry->Word) > kMaxWordChars) {
    return Refuse(line, kBadWord, out);
  }

  if (StartsWith(rest, kSplit)) {
    if (split == 0) return Refuse(line, kBadWord, out);
    DropFirstByte(&rest);
    if (!StartsWith(rest, kQuote)) return Refuse(line, kBadWord, out);
    DropFirstByte(&rest);
    TakeQuoted(&rest, &entry->Word2);
    if (entry->Word2.empty()) return Refuse(line, kBadWord, out);
  } else if (split != 0) {
    return Refuse(line, kBadWord, out);  // a split reading needs two words
  }
  if (StartsWith(rest, kSplit)) return Refuse(line, kBadWord, out);

  if (!StartsWith(rest, kPosMark)) return Refuse(line, kBadPos, out);
  entry->PosText = rest.view().substr(1);
  return true;
}

void CutField(Text255* rest, Text255* head, char separator) {
  int pos = BytePos(std::string_view(&separator, 1), *rest);
  if (pos == 0) {
    *head = *rest;
    rest->clear();
    return;
  }
  const std::string_view whole = rest->view();
  *head = whole.substr(0, static_cast<std::size_t>(pos - 1));
  Text255 tail(whole.substr(static_cast<std::size_t>(pos)));
  *rest = tail;
}

void TakeQuoted(Text255* rest, Text64* word) {
  word->clear();
  const std::string_view text = rest->view();
  const auto quote = static_cast<std::uint8_t>(kQuote);
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<std::uint8_t>(text[i]);
    if (IsLeadByte(b)) {
      i += 2;  // its second byte is never a quote
    } else if (b != quote) {
      i += 1;
    } else if (i + 1 < text.size() && (*rest)[i + 1] == quote) {
      i += 2;  // a doubled quote stays in the word
    } else {
      *word = text.substr(0, i);
      Text255 tail(text.substr(i + 1));
      *rest = tail;
      return;
    }
  }
  // No closing quote: word stays empty, rest unchanged.
}

}  // namespace moriven
