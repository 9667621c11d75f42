// bvsql's command line and its output formats.
#include <gtest/gtest.h>

#include <sstream>

#include "bvsql/Options.h"
#include "bvsql/ResultFormat.h"

using namespace bvsql;
using Args = std::vector<std::string>;

TEST(Options, FullCommandLine) {
  Options o = ParseOptions({"-h", "gw", "-p", "9000", "-d", "qs36f", "-U", "anna", "--param",
                            "RFTG=002", "--param", "MSLUT:int=20080911", "--format", "csv",
                            "--trace", "-c", "select 1"});
  EXPECT_EQ(o.Host, "gw");
  EXPECT_EQ(o.Port, 9000);
  EXPECT_EQ(o.DataSource, "qs36f");
  EXPECT_EQ(o.User, "anna");
  ASSERT_EQ(o.Params.size(), 2u);
  EXPECT_EQ(o.Params[0].Name, "RFTG");
  EXPECT_FALSE(o.Params[0].Integer);
  EXPECT_EQ(o.Params[0].Value, "002");
  EXPECT_EQ(o.Params[1].Name, "MSLUT");
  EXPECT_TRUE(o.Params[1].Integer);
  EXPECT_EQ(o.Format, OutputFormat::Csv);
  EXPECT_TRUE(o.Trace);
  EXPECT_EQ(o.Command, "select 1");

  // Only the first "=" separates name from value. Without -p, --format or -c, the port is 8888,
  // the format is Table and there is no command.
  Options d = ParseOptions({"-h", "gw", "-d", "qs36f", "--param", "A=x=y"});
  EXPECT_EQ(d.Port, 8888);
  EXPECT_EQ(d.Format, OutputFormat::Table);
  EXPECT_FALSE(d.Command.has_value());
  EXPECT_EQ(d.Params[0].Value, "x=y");
  EXPECT_TRUE(ParseOptions({"--help"}).Help);
}

TEST(Options, UnusableCommandLines) {
  // Each line lacks or misuses one thing: the host, the data source, port 0, a non-numeric port,
  // an unknown format, a parameter without "=", an :int value that is not an integer, an unknown
  // :date kind, -W, an unknown option, and -c with no text.
  const Args bad[] = {
      {"-d", "qs36f"},
      {"-h", "gw"},
      {"-h", "gw", "-d", "x", "-p", "0"},
      {"-h", "gw", "-d", "x", "-p", "http"},
      {"-h", "gw", "-d", "x", "--format", "xml"},
      {"-h", "gw", "-d", "x", "--param", "novalue"},
      {"-h", "gw", "-d", "x", "--param", "N:int=abc"},
      {"-h", "gw", "-d", "x", "--param", "N:date=2020"},
      {"-h", "gw", "-d", "x", "-W", "secret"},
      {"-h", "gw", "-d", "x", "--bogus"},
      {"-h", "gw", "-d", "x", "-c"},
  };
  // The last argument names the failing case in the test output.
  for (const Args& a : bad) EXPECT_THROW(ParseOptions(a), UsageError) << a.back();
}

TEST(ResultFormat, AlignedTableInUtf8) {
  // Columns marked true (ID and N) are right-aligned. Width is counted in characters, not bytes:
  // the 3-character UTF-8 value is padded with 8 blanks to the 11 of "line  break", whose CR LF
  // became two blanks. A null prints as nothing, and the last column has no trailing blanks.
  TablePrinter t({{"ID", true}, {"NAMN", false}, {"N", true}});
  t.AddRow({"1", "\xc5sa", std::nullopt});
  t.AddRow({"100", "line\r\nbreak", "-2.5"});
  std::ostringstream out;
  t.Print(out);
  EXPECT_EQ(out.str(),
            " ID  |    NAMN     |  N\n"
            "-----+-------------+------\n"
            "   1 | \xc3\x85sa         |\n"
            " 100 | line  break | -2.5\n");
  EXPECT_EQ(RowCountLine(1), "(1 row)");
  EXPECT_EQ(RowCountLine(0), "(0 rows)");
  EXPECT_EQ(RowsAffectedLine(2), "(2 rows affected)");
}

// Empty text is quoted, but null is written as nothing. A comma, a quote, a line break or a
// leading blank causes quoting, with quotes doubled, while 8-bit text is only converted to UTF-8.
TEST(ResultFormat, CsvQuotesWhatNeedsIt) {
  std::ostringstream out;
  PrintCsvHeader(out, {{"A", false}, {"B", false}});
  PrintCsvRow(out, {"plain", std::nullopt});
  PrintCsvRow(out, {"", "a,b"});
  PrintCsvRow(out, {"say \"hi\"", "two\r\nlines"});
  PrintCsvRow(out, {" padded", "\xe9t\xe9"});
  EXPECT_EQ(out.str(),
            "A,B\n"
            "plain,\n"
            "\"\",\"a,b\"\n"
            "\"say \"\"hi\"\"\",\"two\r\nlines\"\n"
            "\" padded\",\xc3\xa9t\xc3\xa9\n");
}
