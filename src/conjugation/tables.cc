/*
 * Holds the conjugated endings of the four special verbs as compile-time tables and copies one row
 * at a time into a caller's FormEntry. Row derives the reading codes from the hiragana during
 * compilation, so a reading cannot disagree with its kana. FillForm takes the table at the
 * VerbKind's index and hands it to Fill, which chooses the kanji or kana surface and leaves out
 * rows the mode does not allow. Static assertions keep the tables within kMaxTableRows, with their
 * listing-only rows last.
 */
#include "conjugation/tables.h"

#include <cassert>

#include "text/sjis_literal.h"

namespace moriven {
namespace {

// Reading codes of a hiragana text: ぁ (0x82 0x9F) to ん (0x82 0xF1) are
// 0xA7 to 0xF9. The tables hold hiragana only; anything else stops the
// build.
consteval ReadingCode KanaCodes(std::string_view kana) {
  // Hiragana share the Shift-JIS lead byte 0x82, so the low byte alone tells the kana. く is 0x82
  // 0xAD and gives 0xAD + 8 = 0xB5, the code that recognition compares for the last kana of いく.
  constexpr unsigned kHiraganaLead = 0x82;
  constexpr unsigned kFirst = 0x9F;
  constexpr unsigned kLast = 0xF1;
  constexpr unsigned kCodeOffset = 8;
  ReadingCode codes;
  // A throw reached while a consteval function is evaluated is a compile error. The odd size must
  // be caught before the loop, which reads kana[i + 1].
  if (kana.size() % 2 != 0) throw "not a double-byte text";
  for (std::size_t i = 0; i < kana.size(); i += 2) {
    const unsigned lead = static_cast<unsigned char>(kana[i]);
    const unsigned low = static_cast<unsigned char>(kana[i + 1]);
    if (lead != kHiraganaLead || low < kFirst || low > kLast) {
      throw "not a hiragana";
    }
    codes.push_back(static_cast<std::uint8_t>(low + kCodeOffset));
  }
  return codes;
}

// Form codes.
constexpr std::uint16_t kNone = 0;
// Each value is also the index of its name in the list behind FormCodeName, so the two must be
// renumbered together.
constexpr std::uint16_t kMizen = 1;
constexpr std::uint16_t kRenyo = 2;
constexpr std::uint16_t kShushi = 3;
constexpr std::uint16_t kRentai = 4;
constexpr std::uint16_t kKatei = 5;
constexpr std::uint16_t kMeirei = 6;

constexpr bool kBoth = false;
constexpr bool kListingOnly = true;

// Only kana is converted to codes; KanaCodes would refuse a kanji text. A verb without kanji forms
// passes its kana twice.
consteval ConjugationRow Row(std::string_view kana, std::string_view kanji,
                             std::uint16_t conn, std::uint16_t form,
                             bool listing_only) {
  return {KanaCodes(kana), kana, kanji, conn, form, listing_only};
}

// This code does not by itself keep a row out of the normal mode; listing_only does. いきゃ carries
// kColl and is given in both modes, いかにゃ only in the listing.
constexpr std::uint16_t kColl = kColloquialConnCode;

// A form with several connection codes needs a row for each, so いけ stands four times, with 92, 91,
// 90 and 89. These 18 rows are exactly kMaxTableRows; one more breaks the build unless that
// constant grows.
constexpr ConjugationRow kIkuRows[] = {
    Row("いか"_sj, "行か"_sj, 80, kMizen, kBoth),
    Row("いき"_sj, "行き"_sj, 84, kRenyo, kBoth),
    Row("いきゃ"_sj, "行きゃ"_sj, kColl, kNone, kBoth),
    Row("いきゃあ"_sj, "行きゃあ"_sj, kColl, kNone, kBoth),
    Row("いけ"_sj, "行け"_sj, 92, kRenyo, kBoth),
    Row("いけ"_sj, "行け"_sj, 91, kMizen, kBoth),
    Row("いけ"_sj, "行け"_sj, 90, kMeirei, kBoth),
    Row("いけ"_sj, "行け"_sj, 89, kKatei, kBoth),
    Row("いく"_sj, "行く"_sj, 88, kRentai, kBoth),
    Row("いく"_sj, "行く"_sj, 87, kShushi, kBoth),
    Row("いけよ"_sj, "行けよ"_sj, 97, kMeirei, kBoth),
    Row("いける"_sj, "行ける"_sj, 94, kRentai, kBoth),
    Row("いける"_sj, "行ける"_sj, 93, kShushi, kBoth),
    Row("いけれ"_sj, "行けれ"_sj, 95, kKatei, kBoth),
    Row("いこ"_sj, "行こ"_sj, 81, kMizen, kBoth),
    Row("いっ"_sj, "行っ"_sj, 86, kRenyo, kBoth),
    Row("いかにゃ"_sj, "行かにゃ"_sj, kColl, kNone, kListingOnly),
    Row("いかにゃあ"_sj, "行かにゃあ"_sj, kColl, kNone, kListingOnly),
};

// Rows 4 to 9 stand in another order than those of いく; no row for いっ.
constexpr ConjugationRow kYukuRows[] = {
    Row("ゆか"_sj, "行か"_sj, 80, kMizen, kBoth),
    Row("ゆき"_sj, "行き"_sj, 84, kRenyo, kBoth),
    Row("ゆきゃ"_sj, "行きゃ"_sj, kColl, kNone, kBoth),
    Row("ゆきゃあ"_sj, "行きゃあ"_sj, kColl, kNone, kBoth),
    Row("ゆく"_sj, "行く"_sj, 88, kRentai, kBoth),
    Row("ゆく"_sj, "行く"_sj, 87, kShushi, kBoth),
    Row("ゆけ"_sj, "行け"_sj, 92, kRenyo, kBoth),
    Row("ゆけ"_sj, "行け"_sj, 91, kMizen, kBoth),
    Row("ゆけ"_sj, "行け"_sj, 90, kMeirei, kBoth),
    Row("ゆけ"_sj, "行け"_sj, 89, kKatei, kBoth),
    Row("ゆけよ"_sj, "行けよ"_sj, 97, kMeirei, kBoth),
    Row("ゆける"_sj, "行ける"_sj, 94, kRentai, kBoth),
    Row("ゆける"_sj, "行ける"_sj, 93, kShushi, kBoth),
    Row("ゆけれ"_sj, "行けれ"_sj, 95, kKatei, kBoth),
    Row("ゆこ"_sj, "行こ"_sj, 81, kMizen, kBoth),
    Row("ゆかにゃ"_sj, "行かにゃ"_sj, kColl, kNone, kListingOnly),
    Row("ゆかにゃあ"_sj, "行かにゃあ"_sj, kColl, kNone, kListingOnly),
};

// Rows 0 (き) and 5 (こ) share the kanji surface 来.
constexpr ConjugationRow kKuruRows[] = {
    Row("き"_sj, "来"_sj, 74, kRenyo, kBoth),
    Row("きた"_sj, "来た"_sj, 122, kShushi, kBoth),
    Row("くる"_sj, "来る"_sj, 76, kRentai, kBoth),
    Row("くる"_sj, "来る"_sj, 75, kShushi, kBoth),
    Row("くれ"_sj, "来れ"_sj, 77, kKatei, kBoth),
    Row("こ"_sj, "来"_sj, 73, kMizen, kBoth),
    Row("こい"_sj, "来い"_sj, 78, kMeirei, kBoth),
    Row("くりゃ"_sj, "来りゃ"_sj, kColl, kNone, kListingOnly),
    Row("くりゃあ"_sj, "来りゃあ"_sj, kColl, kNone, kListingOnly),
    Row("こにゃ"_sj, "来にゃ"_sj, kColl, kNone, kListingOnly),
    Row("こにゃあ"_sj, "来にゃあ"_sj, kColl, kNone, kListingOnly),
};

// Kana surfaces only.
constexpr ConjugationRow kSuruRows[] = {
    Row("さ"_sj, "さ"_sj, 65, kMizen, kBoth),
    Row("し"_sj, "し"_sj, 64, kMizen, kBoth),
    Row("し"_sj, "し"_sj, 67, kRenyo, kBoth),
    Row("しろ"_sj, "しろ"_sj, 71, kMeirei, kBoth),
    Row("しろよ"_sj, "しろよ"_sj, 97, kMeirei, kBoth),
    Row("する"_sj, "する"_sj, 68, kShushi, kBoth),
    Row("する"_sj, "する"_sj, 69, kRentai, kBoth),
    Row("すれ"_sj, "すれ"_sj, 70, kKatei, kBoth),
    Row("せ"_sj, "せ"_sj, 66, kMizen, kBoth),
    Row("せよ"_sj, "せよ"_sj, 72, kMeirei, kBoth),
    Row("すりゃ"_sj, "すりゃ"_sj, kColl, kNone, kListingOnly),
    Row("すりゃあ"_sj, "すりゃあ"_sj, kColl, kNone, kListingOnly),
    Row("せにゃ"_sj, "せにゃ"_sj, kColl, kNone, kListingOnly),
    Row("せにゃあ"_sj, "せにゃあ"_sj, kColl, kNone, kListingOnly),
};

// Indexed by VerbKind, so the order must follow the enumerators' values 0 to 3.
constexpr ConjugationTable kTables[] = {
    {kIkuRows, "か行特別"_sj, 66, true},
    {kYukuRows, "か行特別"_sj, 66, true},
    {kKuruRows, "か変特別"_sj, 65, true},
    {kSuruRows, "さ変特別"_sj, 64, false},
};

// With the listing-only rows last, the rows of the normal mode are numbered without a gap: for くる
// they are 0 to 6, and 7 to 10 belong to the listing.
constexpr bool ExtraRowsLast(std::span<const ConjugationRow> rows) {
  bool extra = false;
  for (const ConjugationRow& row : rows) {
    if (extra && !row.listing_only) return false;
    extra = row.listing_only;
    if (row.listing_only &&
        (row.conn_code != kColl || row.form_code != kNone)) {
      return false;
    }
  }
  return true;
}
static_assert(std::size(kIkuRows) <= kMaxTableRows &&
              std::size(kYukuRows) <= kMaxTableRows &&
              std::size(kKuruRows) <= kMaxTableRows &&
              std::size(kSuruRows) <= kMaxTableRows);
static_assert(ExtraRowsLast(kIkuRows) && ExtraRowsLast(kYukuRows) &&
              ExtraRowsLast(kKuruRows) && ExtraRowsLast(kSuruRows));

void Fill(const ConjugationTable& table, int n, bool listing_mode,
          bool kanji_surface, FormEntry* form) {
  // Without listing_mode, form keeps whatever tag it had; the other fields are reset below, so a
  // reused form carries no old ending.
  if (listing_mode) form->tag = table.tag;
  form->reading.clear();
  form->surface.clear();
  form->pos_code = table.pos_code;
  form->conn_code = 0;
  form->form_code = 0;
  // A negative n is caught before the cast would make it a huge index. くる has 11 rows, so n = 11
  // returns here with an empty reading and pos_code 65.
  if (n < 0 || static_cast<std::size_t>(n) >= table.rows.size()) return;
  const ConjugationRow& row = table.rows[static_cast<std::size_t>(n)];
  // In the normal mode row 7 of くる (くりゃ) gives the same result as a row past the end; a caller
  // cannot tell the two apart.
  if (row.listing_only && !listing_mode) return;
  form->reading = row.reading;
  form->surface = (kanji_surface && table.has_kanji) ? row.kanji : row.kana;
  form->conn_code = row.conn_code;
  form->form_code = row.form_code;
}

}  // namespace

// kind must be one of the four enumerators; the assert checks this only in builds without NDEBUG.
const ConjugationTable& TableOf(VerbKind kind) {
  assert(kind < std::size(kTables));
  return kTables[kind];
}

void FillForm(VerbKind kind, int n, bool listing_mode, bool kanji_surface,
              FormEntry* form) {
  Fill(TableOf(kind), n, listing_mode, kanji_surface, form);
}

}  // namespace moriven
