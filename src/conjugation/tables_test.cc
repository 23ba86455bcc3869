/*
 * Checks the conjugation tables through TableOf and FillForm: the compile-time reading codes, the
 * number of forms per mode, and the choice between kanji and kana surfaces. The codes are compared
 * with the run-time conversion by TextToReading as well as with literal bytes.
 */
#include "conjugation/tables.h"

#include <string>

#include <gtest/gtest.h>

#include "text/reading_code.h"
#include "text/sjis_literal.h"

namespace moriven {
namespace {

constexpr VerbKind kKinds[] = {kVerbIku, kVerbYuku, kVerbKuru, kVerbSuru};

TEST(ConjugationTablesTest, ReadingCodesAreThoseOfTheKana) {
  for (VerbKind kind : kKinds) {
    const ConjugationTable& table = TableOf(kind);
    for (std::size_t n = 0; n < table.rows.size(); ++n) {
      const ConjugationRow& row = table.rows[n];
      ReadingCode expected;
      ASSERT_TRUE(TextToReading(row.kana, &expected)) << kind << " row " << n;
      EXPECT_EQ(row.reading, expected) << kind << " row " << n;
    }
  }
  // A few rows by their codes.
  EXPECT_EQ(TableOf(kVerbIku).rows[17].reading, "\xAA\xB1\xD1\xE9\xA8");
  // ゆけれ is 0x82 0xE4, 0x82 0xAF, 0x82 0xEA, and adding 8 to the second bytes gives EC B7 F2. Such
  // literals do not depend on TextToReading, so they would catch an error shared by both
  // conversions.
  EXPECT_EQ(TableOf(kVerbYuku).rows[13].reading, "\xEC\xB7\xF2");
  EXPECT_EQ(TableOf(kVerbKuru).rows[6].reading, "\xB9\xAA");
  EXPECT_EQ(TableOf(kVerbSuru).rows[4].reading, "\xBD\xF3\xEE");
}

TEST(ConjugationTablesTest, FormsPerMode) {
  static const struct {
    VerbKind kind;
    int normal, extra;
    std::uint16_t pos_code;
    std::string_view tag;
  } kCases[] = {
      {kVerbIku, 16, 18, 66, "か行特別"_sj},
      {kVerbYuku, 15, 17, 66, "か行特別"_sj},
      {kVerbKuru, 7, 11, 65, "か変特別"_sj},
      {kVerbSuru, 10, 14, 64, "さ変特別"_sj},
  };
  for (const auto& c : kCases) {
    for (bool extra : {false, true}) {
      const int forms = extra ? c.extra : c.normal;
      // Runs far past the longest table, 18 rows, to cover the empty result for rows that do not
      // exist.
      for (int n = 0; n <= 255; ++n) {
        FormEntry form;
        // Old values are put in first, so a field that FillForm fails to reset shows up below.
        form.tag = std::string_view("old");
        form.conn_code = form.form_code = 9;
        FillForm(c.kind, n, extra, true, &form);
        EXPECT_EQ(form.pos_code, c.pos_code) << c.kind << " row " << n;
        // Normal mode must leave the tag untouched, hence "old".
        EXPECT_EQ(form.tag.view(), extra ? c.tag : "old")
            << c.kind << " row " << n;
        if (n < forms) {
          EXPECT_FALSE(form.reading.empty()) << c.kind << " row " << n;
          continue;
        }
        EXPECT_TRUE(form.reading.empty()) << c.kind << " row " << n;
        EXPECT_TRUE(form.surface.empty()) << c.kind << " row " << n;
        EXPECT_EQ(form.conn_code, 0) << c.kind << " row " << n;
        EXPECT_EQ(form.form_code, 0) << c.kind << " row " << n;
      }
    }
    // The listing mode uses the whole table, so its count equals the number of rows.
    EXPECT_EQ(static_cast<int>(TableOf(c.kind).rows.size()), c.extra);
  }
}

// Rows 0 and 5 of くる share the surface 来 and differ in reading and codes, so all four fields are
// compared.
TEST(ConjugationTablesTest, SurfacesFollowTheVerbsWriting) {
  static const struct {
    VerbKind kind;
    int row;
    bool kanji;
    std::string_view reading, surface;
    std::uint16_t conn, form_code;
  } kCases[] = {
      {kVerbKuru, 0, true, "\xB3", "来"_sj, 74, 2},
      {kVerbKuru, 5, true, "\xB9", "来"_sj, 73, 1},
      {kVerbKuru, 0, false, "\xB3", "き"_sj, 74, 2},
      {kVerbIku, 2, false, "\xAA\xB3\xE9", "いきゃ"_sj, 215, 0},
      {kVerbIku, 3, true, "\xAA\xB3\xE9\xA8", "行きゃあ"_sj, 215, 0},
      {kVerbYuku, 14, true, "\xEC\xB9", "行こ"_sj, 81, 1},
      {kVerbYuku, 14, false, "\xEC\xB9", "ゆこ"_sj, 81, 1},
      {kVerbSuru, 9, true, "\xC1\xEE", "せよ"_sj, 72, 6},  // kana only
  };
  for (const auto& c : kCases) {
    FormEntry form;
    // Normal mode is enough here: the いく rows with code 215 among the cases are not listing-only.
    FillForm(c.kind, c.row, false, c.kanji, &form);
    EXPECT_EQ(form.reading, c.reading) << c.surface;
    EXPECT_EQ(form.surface, c.surface) << c.surface;
    EXPECT_EQ(form.conn_code, c.conn) << c.surface;
    EXPECT_EQ(form.form_code, c.form_code) << c.surface;
  }
}

}  // namespace
}  // namespace moriven
