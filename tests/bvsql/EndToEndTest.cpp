// The bvsql program against a scripted gateway: table and CSV output, parameters, statements
// from standard input, the trace, and the exit status on errors.
#include <gtest/gtest.h>

#include "support/Ports.h"
#include "support/ProgramWithInput.h"
#include "support/ScriptedPeer.h"

using testsupport::InputRunResult;
using testsupport::RowBlock;
using testsupport::RunProgramWithInput;
using testsupport::ScriptedPeer;

namespace {

const std::string kHello = "S: 200 BROVAKTARE 1.8\r\n";
// One 200 reply line that defines two columns: ID int32 and NAMN string(20).
const std::string kDefs =
    "S: 200 <?xml version=\"1.0\"?><fielddefs>"
    "<field><name>ID</name><datatype>int32</datatype><size>4</size></field>"
    "<field><name>NAMN</name><datatype>string</datatype><size>20</size></field>"
    "</fielddefs>\r\n";

// Host, port and data source are placed before the test's own arguments.
InputRunResult Bvsql(unsigned short port, std::vector<std::string> args, const std::string& input,
                     std::vector<std::string> env = {}) {
  std::vector<std::string> argv = {BVSQL_PATH,           "-h", "127.0.0.1", "-p",
                                   std::to_string(port), "-d", "qs36f"};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgramWithInput(argv, input, env, {"BVSQL_PASSWORD"});
}

}  // namespace

TEST(Bvsql, TableWithParametersAndThePasswordFromTheEnvironment) {
  // The quote in RFTG=0'2 is doubled and the value quoted as text, N:int=5 goes in unquoted, and
  // UNUSED is accepted although the statement never names it. The first get asks for one row and
  // later ones for 200.
  ScriptedPeer peer({kHello, "C: open qs36f anna s3cret", "S: 200 OK\r\n",
                     "C: sql select * from t where a='0''2' and b=5  ", kDefs, "C: get 1",
                     "S: 200 ok\r\n" + RowBlock({"1,\xc5sa"}), "C: get 200",
                     "S: 200 ok\r\n" + RowBlock({"20,\xff"}), "C: get 200", "S: 522 no more\r\n",
                     "E:"});
  InputRunResult r = Bvsql(peer.Port(),
                           {"-U", "anna", "--param", "RFTG=0'2", "--param", "N:int=5", "--param",
                            "UNUSED=x", "-c", "select * from t where a=:RFTG and b=:N"},
                           "", {"BVSQL_PASSWORD=s3cret"});
  EXPECT_EQ(r.ExitStatus, 0) << r.Err;
  // ID is right-aligned, the null byte prints as nothing, and NAMN's 8-bit text appears converted
  // to UTF-8.
  EXPECT_EQ(r.Out,
            " ID | NAMN\n"
            "----+------\n"
            "  1 | \xc3\x85sa\n"
            " 20 |\n"
            "(2 rows)\n");
  EXPECT_EQ(r.Err, "");
  EXPECT_TRUE(peer.Finish());
}

TEST(Bvsql, CsvFromStandardInputWithRowsAffectedAndTrace) {
  // CR LF and LF both end a statement, and blank or whitespace-only lines send nothing, so exactly
  // two sql commands are expected.
  ScriptedPeer peer({kHello, "C: open qs36f anna", "S: 200 OK\r\n", "C: sql select * from t ",
                     kDefs, "C: get 1", "S: 200 ok\r\n" + RowBlock({"1,\"a,b\""}), "C: get 200",
                     "S: 522 no more\r\n", "C: sql update t set namn='x' ",
                     "S: 201 done\r\n3\r\nok\r\n", "E:"});
  InputRunResult r = Bvsql(peer.Port(), {"-U", "anna", "--format", "csv", "--trace"},
                           "select * from t\r\n\n   \nupdate t set namn='x'\n");
  EXPECT_EQ(r.ExitStatus, 0) << r.Err;
  EXPECT_EQ(r.Out,
            "ID,NAMN\n"
            "1,\"a,b\"\n"
            "(3 rows affected)\n");
  // Two trace lines (elapsed time, " ms |", a tab, the statement) and the CSV row count.
  EXPECT_NE(r.Err.find(" ms |\tselect * from t \n"), std::string::npos) << r.Err;
  EXPECT_NE(r.Err.find(" ms |\tupdate t set namn='x' \n"), std::string::npos) << r.Err;
  // In CSV mode the row count goes to standard error, keeping standard output to CSV alone.
  EXPECT_NE(r.Err.find("(1 row)\n"), std::string::npos) << r.Err;
  EXPECT_TRUE(peer.Finish());
}

TEST(Bvsql, AFailingStatementEndsTheRunWithStatusOne) {
  ScriptedPeer peer({kHello, "C: open qs36f", "S: 200 OK\r\n", "C: sql select nothing ",
                     "S: 512 no such column: nothing\r\n", "E:"});
  // After the failing statement the second one is never sent; the script has no step for it.
  InputRunResult r = Bvsql(peer.Port(), {}, "select nothing\nselect * from t\n");
  EXPECT_EQ(r.ExitStatus, 1);
  EXPECT_EQ(r.Out, "");
  EXPECT_EQ(r.Err, "bvsql: no such column: nothing\n");
  EXPECT_TRUE(peer.Finish());
}

TEST(Bvsql, UnreachableGatewayAndBadUsage) {
  // A free port has no gateway listening on it, so the connect fails.
  InputRunResult r = Bvsql(testsupport::FreePort(), {"-c", "select 1"}, "");
  EXPECT_EQ(r.ExitStatus, 1);
  EXPECT_NE(r.Err.find("bvsql: Unable to connect to Brovaktare \"127.0.0.1\""), std::string::npos)
      << r.Err;
  // Bad usage fails with status 1 before any connection is tried.
  InputRunResult usage = RunProgramWithInput({BVSQL_PATH, "-h", "x", "-d", "y", "--format", "xml"});
  EXPECT_EQ(usage.ExitStatus, 1);
  EXPECT_NE(usage.Err.find("unknown format 'xml'"), std::string::npos);
  InputRunResult help = RunProgramWithInput({BVSQL_PATH, "--help"});
  EXPECT_EQ(help.ExitStatus, 0);
  EXPECT_NE(help.Out.find("BVSQL_PASSWORD"), std::string::npos);
}
