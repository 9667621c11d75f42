// Conversions, letter case, formatting and transcoding of 8-bit text.
#include <gtest/gtest.h>

#include "core/Exceptions.h"
#include "core/Text.h"
#include "core/Variant.h"

using namespace core;

// A leading blank and a sign are accepted, but a trailing blank is not. 2147483648 is one above
// the 32-bit maximum. The message quotes the input unchanged.
TEST(Text, IntegerConversionsAndTheirMessage) {
  EXPECT_EQ(StrToInt("42"), 42);
  EXPECT_EQ(StrToInt(" -7"), -7);
  EXPECT_EQ(StrToInt("+3"), 3);
  for (const char* bad : {"", "x", "1x", "3 ", "2147483648", "+-1", "1.0"}) {
    try {
      StrToInt(bad);
      ADD_FAILURE() << bad;
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), std::string("'") + bad + "' is not a valid integer value");
    }
  }
  EXPECT_EQ(StrToInt64("9223372036854775807"), INT64_MAX);
  EXPECT_EQ(StrToIntDef("q", 15), 15);
}

TEST(Text, FloatAndBooleanConversions) {
  EXPECT_DOUBLE_EQ(StrToFloat("2.5"), 2.5);
  EXPECT_DOUBLE_EQ(StrToFloat("-1.5E3"), -1500);
  // Only a full stop is taken as the decimal sign, and infinity is rejected.
  EXPECT_THROW(StrToFloat("1,5"), EConvertError);
  EXPECT_THROW(StrToFloat("inf"), EConvertError);
  try {
    StrToFloat("x");
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'x' is not a valid floating point value");
  }
  EXPECT_TRUE(StrToBool("TRUE"));
  EXPECT_TRUE(StrToBool("1"));
  // Any nonzero integer text is true.
  EXPECT_TRUE(StrToBool("-2"));
  EXPECT_FALSE(StrToBool("false"));
  EXPECT_FALSE(StrToBool("0"));
  try {
    StrToBool("yes");
    ADD_FAILURE();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'yes' is not a valid boolean value");
  }
}

// Fifteen significant digits: 1/3 gives fifteen threes, and 123456789012345678 rounds to
// 1.23456789012346E17. 0.0001 stays plain while 0.00001 switches to exponent form.
TEST(Text, FloatToStrUsesFifteenDigitsAndAFullStop) {
  struct Case {
    double v;
    const char* text;
  } cases[] = {{0.5, "0.5"},      {1.0 / 3, "0.333333333333333"},
               {-2.5, "-2.5"},    {0.0001, "0.0001"},
               {0.00001, "1E-5"}, {1.5e20, "1.5E20"},
               {100, "100"},      {123456789012345678.0, "1.23456789012346E17"}};
  for (const auto& c : cases) EXPECT_EQ(FloatToStr(c.v), c.text);
}

TEST(Text, TrimAndCaseRulesTouchOnlyAsciiAndControlBytes) {
  EXPECT_EQ(Trim("\t a b \r\n"), "a b");
  // Bytes above 127 are left unchanged.
  EXPECT_EQ(UpperCase("abc\xe5"), "ABC\xe5");
  EXPECT_TRUE(SameText("Server", "SERVER"));
  EXPECT_FALSE(SameText("Server", "Serve"));
  // The final argument chooses whether case is ignored: true matches both "&X" and "&x".
  EXPECT_EQ(StringReplaceAll("a&X b&x", "&x", "1", true), "a1 b1");
  EXPECT_EQ(StringReplaceAll("a&X b&x", "&x", "1", false), "a&X b1");
  // The arguments are strings even for %d, and %% gives a single percent sign.
  EXPECT_EQ(Format("'%s' and %d%%", {"a", "2"}), "'a' and 2%");
}

TEST(Text, Windows1252RoundTripsThroughUtf8) {
  std::string cp = "\xe5\xe4\xf6\xc5\xc4\xd6 \x80 \x96";
  std::string utf8 = Cp1252ToUtf8(cp);
  EXPECT_EQ(utf8, "\xc3\xa5\xc3\xa4\xc3\xb6\xc3\x85\xc3\x84\xc3\x96 \xe2\x82\xac \xe2\x80\x93");
  // Converting to UTF-8 and back gives the original bytes.
  EXPECT_EQ(Utf8ToCp1252(utf8), cp);
  EXPECT_EQ(Utf8ToCp1252("\xe4\xb8\xad"), "?");  // outside the code page
  EXPECT_EQ(Utf8ToCp1252("\xc3"), "?");          // cut sequence
}

// A null Variant reads as "", and a true Variant gives "True", which AsBoolean reads back as true.
TEST(Variant, ConvertsBetweenKinds) {
  EXPECT_TRUE(Variant().IsNull());
  EXPECT_EQ(Variant().AsString(), "");
  EXPECT_EQ(Variant("12").AsInteger(), 12);
  EXPECT_EQ(Variant(int64_t(5)).AsString(), "5");
  EXPECT_EQ(Variant(true).AsString(), "True");
  EXPECT_TRUE(Variant("True").AsBoolean());
  EXPECT_DOUBLE_EQ(Variant("0.25").AsFloat(), 0.25);
  try {
    Variant("abc").AsInteger();
    ADD_FAILURE();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'abc' is not a valid integer value");
  }
}
