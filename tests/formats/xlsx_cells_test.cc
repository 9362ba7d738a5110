/*
 * Pins down how a stored cell value is understood before anything is looked up or replaced in it.
 * One group covers numbers, from the stored spelling to plain digits and, the other way, which
 * texts can be stored as a number without changing. The other covers types: a style table is read
 * into one date flag per cell format, and a cell's style index then tells dates from ordinary
 * numbers.
 */
#include "formats/xlsx_cells.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace qr {
namespace {

TEST(XlsxCellsTest, NumbersReadAsTheGeneralFormatShowsThem) {
  // A want of nullopt means the stored text is not accepted as a number at all, which differs from
  // a number shown as 0.
  struct Case {
    const char* name;
    const char* stored;
    std::optional<std::string> want;
  };
  // Exponents are resolved by moving the point: 3.3010619870512499E+17 has sixteen digits after
  // the point, so one zero is added and the result is 330106198705124990, with no rounding to
  // fifteen digits. Zeros that carry no value and plus signs go, and negative zero loses its sign.
  // An exponent no double can reach gives nullopt, not a huge run of zeros.
  const Case cases[] = {
      {"a phone typed as a number", "16627085273", "16627085273"},
      {"an amount", "1250000", "1250000"},
      {"a decimal", "386500.5", "386500.5"},
      {"an exponent written by another program", "1.6627085273E10", "16627085273"},
      {"a large identity number as the double stands", "3.3010619870512499E+17",
       "330106198705124990"},
      {"a small exponent", "1.5E-3", "0.0015"},
      {"trailing zeros of the fraction", "92000.000", "92000"},
      {"leading zeros", "007", "7"},
      {"a sign", "+12", "12"},
      {"a negative", "-0.25", "-0.25"},
      {"negative zero", "-0", "0"},
      {"zero with an exponent", "0E+5", "0"},
      {"a point without a fraction", "5.", "5"},
      {"a fraction without an integer", ".5", "0.5"},
      {"blanks around", " 42\n", "42"},
      {"empty", "", std::nullopt},
      {"text", "abc", std::nullopt},
      {"a date string", "2024-05-01", std::nullopt},
      {"infinity", "INF", std::nullopt},
      {"two points", "1.2.3", std::nullopt},
      {"an exponent without digits", "1E", std::nullopt},
      {"an exponent beyond any double", "1E999999999", std::nullopt},
      {"a grouping comma", "1,250,000", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(general_number_text(c.stored), c.want) << c.name;
}

TEST(XlsxCellsTest, ExactNumbersAreThoseACellHoldsAsWritten) {
  // A text passes only if storing it as a number would give the same characters back. Fifteen
  // significant digits are the limit: 123456789012345 passes and one digit more fails, yet
  // 1000000000000000000 passes because its trailing zeros are not significant. 0138 and 1.50 would
  // lose a zero. The blank in " 5" fails here although general_number_text accepts blanks.
  const std::pair<const char*, bool> cases[] = {
      {"16627085273", true},
      {"1250000", true},
      {"-0.25", true},
      {"0", true},
      {"123456789012345", true},
      {"1234567890123456", false},  // 16 significant digits
      {"110101199003077777", false},
      {"1000000000000000000", true},  // one significant digit
      {"0138", false},
      {"1.50", false},
      {"1E5", false},
      {"〔号01〕", false},
      {"", false},
      {" 5", false},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(is_exact_cell_number(text), want) << text;
}

TEST(XlsxCellsTest, DateFormats) {
  // Date letters count only where they act as codes. The d and y in quoted "day", the d after a
  // backslash and the d in [Red] do not make a date, while the bracketed elapsed times [h] and
  // [ss] do.
  const std::pair<const char*, bool> codes[] = {
      {"yyyy/m/d", true},
      {"yyyy\"年\"m\"月\"d\"日\"", true},
      {"[$-804]yyyy-mm-dd", true},
      {"h:mm:ss AM/PM", true},
      {"[h]:mm", true},
      {"[ss]", true},
      {"General", false},
      {"0.00", false},
      {"#,##0\"元\"", false},
      {"0.00E+00", false},
      {"[Red]#,##0;[Blue]-#,##0", false},
      {"\"day\" 0", false},
      {"\\d0", false},
      {"@", false},
      {"_-* #,##0_-", false},
  };
  for (const auto& [code, want] : codes) EXPECT_EQ(is_date_format_code(code), want) << code;
  // The ids test the edges of the built-in date formats: 14 and 22 are dates while 13 and 23 are
  // not. Id 164 is a custom format, so the id alone cannot make it a date; its code must, as in
  // the next test.
  for (const int id : {14, 22, 27, 36, 45, 47, 50, 58}) EXPECT_TRUE(is_date_format(id)) << id;
  for (const int id : {0, 1, 10, 13, 23, 37, 44, 48, 49, 59, 164}) {
    EXPECT_FALSE(is_date_format(id)) << id;
  }
}

TEST(XlsxCellsTest, StylesAndCellKinds) {
  // The xf under cellStyleXfs carries a date format but belongs to another list. Counting it would
  // add a sixth entry and shift every style index by one.
  const CellStyles styles = read_cell_styles(
      "<styleSheet><numFmts count=\"2\"><numFmt numFmtId=\"164\" "
      "formatCode=\"yyyy&quot;年&quot;m&quot;月&quot;\"/>"
      "<numFmt numFmtId=\"165\" formatCode=\"#,##0.00\"/></numFmts>"
      "<cellStyleXfs count=\"1\"><xf numFmtId=\"14\"/></cellStyleXfs>"
      "<cellXfs count=\"5\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\" applyNumberFormat=\"1\"/>"
      "<xf numFmtId=\"164\"><alignment horizontal=\"left\"/></xf><xf numFmtId=\"165\"/><xf/>"
      "</cellXfs></styleSheet>");
  // One flag per xf of cellXfs, in order: General, built-in date 14, custom date 164, amount
  // format 165, and an xf without any format id, which counts as no date.
  EXPECT_EQ(styles.date, (std::vector<bool>{false, true, true, false, false}));
  struct Case {
    const char* body;
    CellValue want;
  };
  // Styles 1 and 2 are dates, so those cells yield no value to replace. Index 99 lies past the
  // five formats and must be treated as a plain number without reading beyond the flags. Booleans,
  // errors and ISO dates give no value either.
  const Case cases[] = {
      {" r=\"A1\"", CellValue::kNumber},
      {" r=\"A1\" t=\"n\" s=\"3\"", CellValue::kNumber},
      {" r=\"A1\" s=\"1\"", CellValue::kNone},
      {" r=\"A1\" s=\"2\"", CellValue::kNone},
      {" r=\"A1\" s=\"99\"", CellValue::kNumber},
      {" t=\"s\"", CellValue::kSharedString},
      {" t=\"inlineStr\"", CellValue::kInlineString},
      {" t=\"str\"", CellValue::kText},
      {" t=\"b\"", CellValue::kNone},
      {" t=\"e\"", CellValue::kNone},
      {" t=\"d\"", CellValue::kNone},
  };
  for (const auto& c : cases) EXPECT_EQ(cell_value_of(c.body, styles), c.want) << c.body;
  // A damaged styles part keeps what came before the fault.
  EXPECT_EQ(read_cell_styles("<styleSheet><cellXfs><xf numFmtId=\"14\"/></styleSheet><xf/>").date,
            std::vector<bool>{true});
}

}  // namespace
}  // namespace qr
