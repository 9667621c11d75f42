// bvsql against brovaktare on the SQLite sample: a table of the approvers, the notification
// query with its parameters as CSV, a statement error's exit status.
#include <gmock/gmock.h>

#include "NotificationQuery.h"
#include "support/BrovaktareServer.h"
#include "support/ProgramWithInput.h"

namespace brovaktare_test {
namespace {

using testing::HasSubstr;

// All tests in the suite share one gateway server, started before the first test and stopped after
// the last.
class ClientStackBvsqlTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = std::make_unique<testsupport::BrovaktareServer>(); }
  static void TearDownTestSuite() { server_.reset(); }

  // Host, port and data source are always passed first, and the test's own arguments follow; the
  // input is piped to the program.
  static testsupport::InputRunResult Bvsql(std::vector<std::string> args,
                                           const std::string& input = "") {
    std::vector<std::string> argv = {
        BVSQL_PATH, "-h", "127.0.0.1", "-p", std::to_string(server_->Port()), "-d", "QS36F"};
    argv.insert(argv.end(), args.begin(), args.end());
    return testsupport::RunProgramWithInput(argv, input, {}, {"BVSQL_PASSWORD"});
  }

  static inline std::unique_ptr<testsupport::BrovaktareServer> server_;
};

TEST_F(ClientStackBvsqlTest, ListsTheApproversTable) {
  auto r = Bvsql({"-c", "select * from \"R.LEVMOU\" order by MFTG, MUSER"});
  EXPECT_EQ(r.ExitStatus, 0) << r.Err;
  EXPECT_THAT(r.Out, HasSubstr("MANVAN"));
  EXPECT_THAT(r.Out, HasSubstr("anna.other"));
  EXPECT_THAT(r.Out, HasSubstr("(6 rows)"));
}

TEST_F(ClientStackBvsqlTest, RunsTheNotificationQueryWithItsParameters) {
  std::string sql;
  // The query lines are joined with single spaces into one statement.
  for (const char* line : NotificationQueryLines) sql += std::string(sql.empty() ? "" : " ") + line;
  // The company is bound as text, and the two dates as integer day numbers: today, and five days
  // on.
  auto r = Bvsql({"--format", "csv", "--param", "RFTG=002", "--param",
                  "MSLUT:int=" + std::to_string(DayNumber(0)), "--param",
                  "RFFDAG:int=" + std::to_string(DayNumber(5)), "-c", sql});
  EXPECT_EQ(r.ExitStatus, 0) << r.Err;
  EXPECT_EQ(r.Out,
            "RSIGNA,MMOT,EPOST,TOT,AKUTA,INTERNA\n"
            "ANNA,BERTIL,anna@example.test,4,2,1\n"
            "BERTIL,ANNA,bertil@example.test,2,0,2\n"
            "CECILIA,ANNA,cecilia@example.test,2,0,0\n");
}

TEST_F(ClientStackBvsqlTest, AFailingStatementShowsTheDriversTextAndFails) {
  // Two statements arrive on standard input. The first prints its row; the second fails, its
  // driver text goes to standard error, and the exit status is non-zero.
  auto r = Bvsql({}, "select 1 as ONE\nselect * from NOSUCH\n");
  EXPECT_NE(r.ExitStatus, 0);
  EXPECT_THAT(r.Out, HasSubstr("(1 row"));
  EXPECT_THAT(r.Err, HasSubstr("no such table: NOSUCH"));
}

}  // namespace
}  // namespace brovaktare_test
