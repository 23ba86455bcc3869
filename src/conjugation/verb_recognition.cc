#include "conjugation/verb_recognition.h"

#include <array>
#include <cstring>

#include "text/dbcs.h"
#include "text/sjis_literal.h"

namespace moriven {
namespace {

constexpr std::size_t kVerbCodes = 2;
constexpr std::size_t kVerbWordBytes = 4;  // two double-byte characters
constexpr std::string_view kPhrasePrefix = "連語."_sj;
constexpr std::string_view kNameMark = ".";

struct VerbSpelling {
  VerbKind kind;
  std::string_view name;  // as written in the part-of-speech text
  std::uint8_t codes[kVerbCodes];
  std::string_view kana;
  std::string_view kanji;  // empty: no kanji form accepted
};

constexpr std::array<VerbSpelling, 4> kVerbs = {{
    {kVerbIku, "いく"_sj, {0xAA, 0xB5}, "いく"_sj, "行く"_sj},
    {kVerbYuku, "ゆく"_sj, {0xEC, 0xB5}, "ゆく"_sj, "行く"_sj},
    {kVerbKuru, "くる"_sj, {0xB5, 0xF1}, "くる"_sj, "来る"_sj},
    {kVerbSuru, "する"_sj, {0xBF, 0xF1}, "する"_sj, {}},
}};

struct PosName {
  std::string_view name;
  std::uint16_t code;
};

constexpr PosName kPosNames[] = {
    {"体言終助詞"_sj, 284}, {"連用終助詞"_sj, 285}, {"終止終助詞"_sj, 286},
    {"連体終助詞"_sj, 287}, {"高結合接尾"_sj, 306}, {"さ変名詞＋"_sj, 307},
    {"未然形＋"_sj, 351},   {"連用形＋"_sj, 352},   {"終止形＋"_sj, 353},
    {"連体形＋"_sj, 354},   {"仮定形＋"_sj, 355},   {"命令形＋"_sj, 356},
    {"拡張の＋"_sj, 357},   {"拡張に＋"_sj, 358},   {"拡張と＋"_sj, 359},
    {"拡張て＋"_sj, 360},
};

constexpr std::string_view kFormNames[] = {
    "0", "未然"_sj, "連用"_sj, "終止"_sj, "連体"_sj, "仮定"_sj, "命令"_sj,
};

// Every verb's name and written forms are two double-byte characters (or,
// for a kanji form, none): each entry compares them as fixed-size blocks,
// without a call.
constexpr bool VerbTextsAreWordSized() {
  for (const VerbSpelling& verb : kVerbs) {
    if (verb.name.size() != kVerbWordBytes ||
        verb.kana.size() != kVerbWordBytes ||
        (!verb.kanji.empty() && verb.kanji.size() != kVerbWordBytes)) {
      return false;
    }
  }
  return true;
}
static_assert(VerbTextsAreWordSized());

// text == verb_text, for a verb_text of kVerbWordBytes.
bool IsVerbText(std::string_view text, std::string_view verb_text) {
  return text.size() == kVerbWordBytes &&
         std::memcmp(text.data(), verb_text.data(), kVerbWordBytes) == 0;
}

// Checks the verb named in the part-of-speech text against the verb's
// reading codes and written form; kNone when they match.
Refusal MatchVerb(std::string_view name, std::string_view codes,
                  std::string_view written, Recognition* found) {
  for (const VerbSpelling& verb : kVerbs) {
    if (!IsVerbText(name, verb.name)) continue;
    if (codes.size() < kVerbCodes) return Refusal::kReadingNotVerb;
    for (std::size_t i = 0; i < kVerbCodes; ++i) {
      if (static_cast<std::uint8_t>(codes[i]) != verb.codes[i]) {
        return Refusal::kReadingNotVerb;
      }
    }
    const bool kanji = !verb.kanji.empty() && IsVerbText(written, verb.kanji);
    if (!kanji && !IsVerbText(written, verb.kana)) return Refusal::kWordNotVerb;
    found->verb_kind = verb.kind;
    found->kanji_surface = kanji;
    return Refusal::kNone;
  }
  return Refusal::kUnknownVerbName;
}

bool Fail(Refusal cause, std::string_view detail, RefusalReason* why) {
  if (why != nullptr) {
    why->cause = cause;
    why->detail = detail;
  }
  return false;
}

// A verb whose reading or written form is too short to be compared: the
// cause is the first check that fails, as with a full one.
bool FailShort(std::string_view name, std::string_view codes,
               std::string_view written, RefusalReason* why) {
  Recognition unused;
  return Fail(MatchVerb(name, codes, written, &unused), name, why);
}

}  // namespace

bool RecognizeSpecialVerb(WordEntry* entry, Recognition* result,
                          RefusalReason* why) {
  Recognition found;
  // The verb's codes and written form are read where they lie in the
  // entry's texts, which are cut to leave them out only once they have been
  // read: on every way out from here on.
  std::string_view verb_codes;
  std::string_view verb_word;
  std::string_view verb_name;
  std::size_t reading_kept = 0;
  Text64* verb_text = nullptr;  // the text the verb's written form ends
  std::size_t text_kept = 0;
  const auto cut_verb = [&] {
    entry->reading.truncate(reading_kept);
    verb_text->truncate(text_kept);
  };

  if (entry->split_pos > 0) {
    const std::size_t first = entry->split_pos - 1u;  // codes of the first part
    const std::string_view pos = entry->pos_text;
    const bool phrase = pos.starts_with(kPhrasePrefix);
    const std::string_view named =
        phrase ? pos.substr(kPhrasePrefix.size()) : std::string_view();
    if (entry->reading.size() != first + kVerbCodes) {
      if (!phrase) return Fail(Refusal::kSplitWithoutPhrase, pos, why);
      return FailShort(named, {}, entry->word2, why);
    }
    verb_codes = entry->reading.view().substr(first);
    reading_kept = first;
    verb_word = entry->word2.view();
    verb_text = &entry->word2;
    text_kept = 0;
    if (!phrase) {
      cut_verb();
      return Fail(Refusal::kSplitWithoutPhrase, pos, why);
    }
    verb_name = named;
  } else {
    const std::size_t codes = entry->reading.size();
    const std::size_t bytes = entry->word.size();
    const std::string_view pos = entry->pos_text;
    const int dot = BytePos(kNameMark, pos);
    const std::string_view name =
        dot != 0 ? pos.substr(0, static_cast<std::size_t>(dot - 1))
                 : std::string_view();
    verb_name = dot != 0 ? pos.substr(static_cast<std::size_t>(dot)) : pos;
    if (codes < kVerbCodes || bytes < kVerbWordBytes) {
      if (dot != 0 && PosNameToCode(name) == 0) {
        return Fail(Refusal::kUnknownPosName, name, why);
      }
      return FailShort(
          verb_name,
          codes < kVerbCodes ? std::string_view() : entry->reading.view(), {},
          why);
    }
    verb_codes = entry->reading.view().substr(codes - kVerbCodes);
    reading_kept = codes - kVerbCodes;
    verb_word = entry->word.view().substr(bytes - kVerbWordBytes);
    verb_text = &entry->word;
    text_kept = bytes - kVerbWordBytes;
    if (dot != 0) {
      found.pos_name_code = PosNameToCode(name);
      if (found.pos_name_code == 0) {
        cut_verb();
        return Fail(Refusal::kUnknownPosName, name, why);
      }
    }
  }

  const Refusal cause = MatchVerb(verb_name, verb_codes, verb_word, &found);
  cut_verb();
  if (cause != Refusal::kNone) return Fail(cause, verb_name, why);
  *result = found;
  return true;
}

std::uint16_t PosNameToCode(std::string_view name) {
  for (const PosName& entry : kPosNames) {
    if (entry.name == name) return entry.code;
  }
  return 0;
}

std::vector<std::string_view> PosNames() {
  std::vector<std::string_view> names;
  for (const PosName& entry : kPosNames) names.push_back(entry.name);
  return names;
}

std::string_view FormCodeName(std::uint16_t code) {
  if (code >= std::size(kFormNames)) return {};
  return kFormNames[code];
}

}  // namespace moriven
