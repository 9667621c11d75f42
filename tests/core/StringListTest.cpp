// Name=Value rules of the string list and its text form.
#include <gtest/gtest.h>

#include "core/Exceptions.h"
#include "core/StringList.h"

using namespace core;

TEST(StringList, NameValueRules) {
  TStringList l;
  l.Add("server=h1");
  l.Add("DBQ=a=b");
  l.Add("plain line");
  EXPECT_EQ(l.Values("Server"), "h1");    // case ignored
  EXPECT_EQ(l.Values("dbq"), "a=b");      // everything after the first "="
  EXPECT_EQ(l.Values("UID"), "");         // absent
  EXPECT_EQ(l.Values("plain line"), "");  // a line without "=" has no name
  l.SetValue("SERVER", "h2");             // replaces the line
  EXPECT_EQ(l[0], "SERVER=h2");
  l.SetValue("PWD", "x");  // appends
  EXPECT_EQ(l[3], "PWD=x");
  l.SetValue("dbq", "");  // deletes
  EXPECT_EQ(l.Count(), 3);
  EXPECT_EQ(l.IndexOfName("DBQ"), -1);
  try {
    l[3];
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "List index out of bounds (3)");
  }
}

TEST(StringList, TextSplitsAtAnyLineEndAndWritesCrLf) {
  TStringList l;
  l.SetText("a\r\nb\nc\rd");
  ASSERT_EQ(l.Count(), 4);
  EXPECT_EQ(l[3], "d");
  EXPECT_EQ(l.Text(), "a\r\nb\r\nc\r\nd\r\n");
  l.SetText("x\r\n\r\ny\r\n");
  EXPECT_EQ(l.Lines(), (std::vector<std::string>{"x", "", "y"}));
}
