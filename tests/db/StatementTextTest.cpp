// Parameter literals and marker substitution of statement text.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/DateTime.h"
#include "core/Exceptions.h"
#include "core/Regional.h"
#include "db/csDB.h"
#include "db/csStatementText.h"

using namespace db;
using core::Variant;

namespace {

// Runs the driver's static substitution on the text with the given parameters.
std::string Build(const std::string& sql, const TParams& params) {
  return TcsCustomSQLDriver::BuildStatementText(sql, &params);
}

// The statement "x ?" with one parameter of that type and value.
std::string LiteralOf(core::TFieldType type, const Variant& value) {
  // The value becomes the only parameter of "x ?". The prefix and trailing blank are checked, and
  // just the literal is returned.
  TParams params;
  TParam& p = params.AddParam("p", type);
  p.SetValue(value);
  std::string text = Build("x ?", params);
  EXPECT_EQ(text.substr(0, 2), "x ");
  EXPECT_EQ(text.back(), ' ');
  return text.substr(2, text.size() - 3);
}

core::TDateTime Nov13() {
  // A fixed date plus 08:05:09.789. The milliseconds appear in no literal.
  core::TDateTime d = core::EncodeDate(2017, 11, 13);
  return core::TDateTime{d.Value + core::EncodeTime(8, 5, 9, 789).Value};
}

}  // namespace

TEST(StatementText, LiteralsByType) {
  const double inf = std::numeric_limits<double>::infinity();
  // Integers are written plainly. Strings are quoted with inner quotes doubled, and a missing
  // value becomes null. Booleans become 1 or 0. Floats keep up to 15 significant digits and switch
  // to a three-digit exponent below 1E-4 and from 1E15 on; -0 becomes 0. Dates are quoted
  // year-month-day, and bytes become 0x hex. In memos each CRLF pair becomes byte 0x1A and the
  // text is cut at a NUL.
  struct Case {
    core::TFieldType type;
    Variant value;
    std::string literal;
  } cases[] = {
      {core::ftInteger, 42, "42"},
      {core::ftSmallint, -7, "-7"},
      {core::ftLargeint, int64_t(1) << 40, "1099511627776"},
      {core::ftInteger, "12", "12"},
      {core::ftString, "O'Brien", "'O''Brien'"},
      {core::ftString, "", "''"},
      {core::ftString, Variant(), "null"},
      {core::ftInteger, Variant(), "null"},
      {core::ftBoolean, true, "1"},
      {core::ftBoolean, false, "0"},
      {core::ftBoolean, "True", "1"},
      {core::ftFloat, 0.5, "0.5"},
      {core::ftFloat, 1.0 / 3, "0.333333333333333"},
      {core::ftFloat, -2.5, "-2.5"},
      {core::ftFloat, 0.0001, "0.0001"},
      {core::ftFloat, 0.00001, "1E-005"},
      {core::ftFloat, 1.5e-7, "1.5E-007"},
      {core::ftFloat, 1.5e20, "1.5E020"},
      {core::ftFloat, 1e15, "1E015"},
      {core::ftFloat, 1e14, "100000000000000"},
      {core::ftFloat, 1234.5, "1234.5"},
      {core::ftFloat, 100.0, "100"},
      {core::ftFloat, 0.0, "0"},
      {core::ftFloat, -0.0, "0"},
      {core::ftCurrency, 12.25, "12.25"},
      {core::ftFloat, inf, "INF"},
      {core::ftFloat, -inf, "-INF"},
      {core::ftFloat, std::nan(""), "NAN"},
      {core::ftFloat, "2.5", "2.5"},
      {core::ftDate, Nov13(), "'2017-11-13'"},
      {core::ftDateTime, Nov13(), "'2017-11-13 08:05:09'"},
      {core::ftBlob, core::Bytes{0x00, 0xFF, 0x10}, "0x00FF10"},
      {core::ftBlob, core::Bytes{}, "0x"},
      {core::ftMemo, std::string("a\r\nb"),
       "'a\x1A"
       "b'"},
      {core::ftMemo, std::string("a\rb\nc"), "'a\rb\nc'"},
      {core::ftFmtMemo, std::string("it's\r\n\0tail", 11), "'it''s\x1A'"},
      {core::ftBCD, "12.50", "12.50"},
      {core::ftBCD, 3, "3"},
      // Character and other non-numeric types are quoted like strings.
      {core::ftFixedChar, "00123", "'00123'"},
      {core::ftWideString, "x' or '1'='1", "'x'' or ''1''=''1'"},
      {core::ftUnknown, "abc", "'abc'"},
      {core::ftUnknown, 5, "5"},
      {core::ftVarBytes, core::Bytes{0x27, 0x3B}, "0x273B"},
  };
  // The type name tells which case failed.
  for (const auto& c : cases)
    EXPECT_EQ(LiteralOf(c.type, c.value), c.literal) << core::FieldTypeName(c.type);
}

TEST(StatementText, TimeUsesRegionalLongTimeFormat) {
  core::TFormatSettings fs;
  // The time literal follows LongTimeFormat. The settings are reset so later tests use the
  // defaults.
  fs.LongTimeFormat = "hh.nn.ss";
  fs.TimeSeparator = '.';
  core::SetFormatSettings(fs);
  EXPECT_EQ(LiteralOf(core::ftTime, Nov13()), "'08.05.09'");
  core::ResetFormatSettings();
}

TEST(StatementText, ValuesThatDoNotConvertRaiseBeforeAnythingIsBuilt) {
  // Each value is converted to its type first, so text that does not parse raises EConvertError
  // instead of reaching the statement.
  EXPECT_THROW(LiteralOf(core::ftInteger, "12; drop table t"), core::EConvertError);
  EXPECT_THROW(LiteralOf(core::ftBCD, "1) or (1=1"), core::EConvertError);
  EXPECT_THROW(LiteralOf(core::ftFloat, "abc"), core::EConvertError);
  EXPECT_THROW(LiteralOf(core::ftDate, "not a date"), core::EConvertError);
}

TEST(StatementText, Markers) {
  TParams one;
  one.AddParam("a").SetAsInteger(42);
  TParams x;
  x.AddParam("a").SetAsString("x");
  struct Case {
    std::string sql;
    const TParams* params;
    std::string text;
  } cases[] = {
      {"select * from t where a = ?", &one, "select * from t where a = 42 "},
      {"where a = ? and b = ??", &one, "where a = 42 and b = ? "},
      {"?", &one, "42 "},
      // A question mark inside a quoted literal or identifier is text, not a marker.
      {"where a = '?' and b = ?", &x, "where a = '?' and b = 'x' "},
      {"where \"c?\" = ? and d = `?`", &x, "where \"c?\" = 'x' and d = `?` "},
      {"where a = 'it''s ?' and b = ?", &x, "where a = 'it''s ?' and b = 'x' "},
      {"where a = '?"
       "?' and b = ?",
       &x, "where a = '?' and b = 'x' "},
      // Parameters beyond the last marker are ignored; the tail is cut at a NUL.
      {"select 1", &one, "select 1 "},
      {std::string("select ?\0junk", 13), &one, "select 42"},
  };
  for (const auto& c : cases) EXPECT_EQ(Build(c.sql, *c.params), c.text) << c.sql;
}

// Null parameters or an empty collection return the text unchanged, with no trailing blank and the
// markers left in.
TEST(StatementText, WithoutParametersTheTextIsUnchanged) {
  TParams none;
  EXPECT_EQ(TcsCustomSQLDriver::BuildStatementText("select ?", nullptr), "select ?");
  EXPECT_EQ(Build("select ?", none), "select ?");
}

TEST(StatementText, MarkerBeyondTheLastParameterRaisesTheIndexError) {
  TParams one;
  one.AddParam("a").SetAsInteger(1);
  try {
    // The second marker has no parameter behind it, so the index error names 1.
    Build("where a = ? and b = ?", one);
    FAIL() << "no error";
  } catch (const core::Exception& e) {
    EXPECT_EQ(e.Message(), "List index out of bounds (1)");
  }
}

TEST(StatementText, EntriesOfOneNameShareTheirValue) {
  TParams params;
  params.AddParam("RFTG");
  params.AddParam("x").SetAsInteger(1);
  params.AddParam("rftg");
  params.ParamByName("Rftg").SetAsString("002");
  // The first and third entries share one name, so both markers read the string set through
  // either.
  EXPECT_EQ(Build("? ? ?", params), "'002' 1 '002' ");
}
