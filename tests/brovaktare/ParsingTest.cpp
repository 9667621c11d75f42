// The server's readings of client text: "exec " and "call " arguments, procedure names, logins.
#include <gmock/gmock.h>

#include "brovaktare/Config.h"
#include "brovaktare/Parameters.h"

namespace brovaktare_test {
namespace {

using testing::ElementsAre;

// The commas alone decide the split: "a,b,c" gives three values even though 2 are expected. An
// empty line gives no values when 0 are expected and one empty value when 1 is expected, and a
// trailing comma yields a trailing empty value.
TEST(ParsingTest, ExecValuesSplitAtEveryComma) {
  EXPECT_THAT(brovaktare::SplitExecValues("1,abc", 2), ElementsAre("1", "abc"));
  EXPECT_THAT(brovaktare::SplitExecValues("a,b,c", 2), ElementsAre("a", "b", "c"));
  EXPECT_THAT(brovaktare::SplitExecValues("", 0), ElementsAre());
  EXPECT_THAT(brovaktare::SplitExecValues("", 1), ElementsAre(""));
  EXPECT_THAT(brovaktare::SplitExecValues("1,", 2), ElementsAre("1", ""));
}

TEST(ParsingTest, CallLinesGiveTheProcedureAndItsQuotedValues) {
  // Inside quotes, a doubled quote stands for one quote and commas are kept, so the second value
  // is a "b", c.
  auto call = brovaktare::ParseCall("P,\"1\",\"a \"\"b\"\", c\"");
  EXPECT_EQ(call.Procedure, "P");
  EXPECT_THAT(call.Values, ElementsAre("1", "a \"b\", c"));
  // A trailing comma with nothing after it gives no values, while "" gives one empty value.
  EXPECT_THAT(brovaktare::ParseCall("P,").Values, ElementsAre());
  EXPECT_THAT(brovaktare::ParseCall("P,\"\",\"x\"").Values, ElementsAre("", "x"));
  EXPECT_EQ(brovaktare::ParseCall("P").Procedure, "P");
}

TEST(ParsingTest, OnlyDottedIdentifiersAreProcedureNames) {
  for (const char* good : {"P", "erp.DOUBLE_IT", "_x$1"})
    EXPECT_TRUE(brovaktare::IsProcedureName(good)) << good;
  // Names are refused if they are empty, start with a digit, have an empty dotted part or contain
  // any punctuation other than dots.
  for (const char* bad : {"", "1P", "P;drop table T", "P()", "a..b", "a.", "P -- x", "\"P\""})
    EXPECT_FALSE(brovaktare::IsProcedureName(bad)) << bad;
}

TEST(ParsingTest, TheClientsLoginReplacesTheConfiguredOneAndCannotAddAttributes) {
  const std::string configured = "DRIVER={x};SERVER=h;UID=admin;PWD={a;b};DATABASE=erp";
  EXPECT_EQ(brovaktare::WithLogin(configured, "", ""), configured);
  // The configured UID and PWD are removed, and the client's login is appended in braces. The } in
  // the password is doubled, so ";DATABASE=mysql" stays inside PWD and the configured DATABASE=erp
  // is still the only one.
  EXPECT_EQ(brovaktare::WithLogin(configured, "bob", "p;DATABASE=mysql}"),
            "DRIVER={x};SERVER=h;DATABASE=erp;UID={bob};PWD={p;DATABASE=mysql}}}");
}

}  // namespace
}  // namespace brovaktare_test
