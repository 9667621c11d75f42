// The client stack (TcsDatabase, TcsQuery) against brovaktare on a fresh SQLite sample: results,
// types, nulls, memos and blobs, dates, prepared statements, transactions, catalogue, errors and
// the server's limits as the client meets them.
#include <gmock/gmock.h>

#include <chrono>
#include <thread>

#include "ClientFixture.h"
#include "core/Exceptions.h"
#include "dataset/Streams.h"
#include "support/BrovaktareServer.h"

namespace brovaktare_test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsSupersetOf;

// One gateway serves every test in this suite. It is created before the first test and destroyed
// after the last. The tests share it, so each one creates tables under its own name (CT, PC, TC),
// and the catalogue test can only expect a superset of the tables.
class ClientStackTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = std::make_unique<testsupport::BrovaktareServer>(); }
  static void TearDownTestSuite() { server_.reset(); }
  static unsigned short Port() { return server_->Port(); }

  // This is an inline static member, so it needs no separate definition. It is null outside
  // SetUpTestSuite/TearDownTestSuite, which makes Port() usable only inside a test.
  static inline std::unique_ptr<testsupport::BrovaktareServer> server_;
};

TEST_F(ClientStackTest, TheNotificationQueryReadsTheSampleApprovers) {
  Client c(Port(), "QS36F");
  // Each expected line is an address followed by three counts. Only the middle count changes
  // between 5 and 0 due days: anna's drops from 2 to 1 because one of her invoices is due within
  // five days but not overdue.
  EXPECT_THAT(RunNotificationQuery(*c.query, "002", 5),
              ElementsAre("anna@example.test 4/2/1", "bertil@example.test 2/0/2",
                          "cecilia@example.test 2/0/0"));
  // With no due days only what is overdue is urgent; a company without approvers gives no rows.
  EXPECT_THAT(RunNotificationQuery(*c.query, "002", 0),
              ElementsAre("anna@example.test 4/1/1", "bertil@example.test 2/0/2",
                          "cecilia@example.test 2/0/0"));
  // The apostrophe in the company code must not break the statement: the query still runs and
  // simply finds no approvers.
  EXPECT_THAT(RunNotificationQuery(*c.query, "0'2", 5), ElementsAre());
}

// One row fills every column and a second row sets only I16. Ordering by I16 (-3 before 4) reads
// the full row first, and then the one that is null everywhere else.
TEST_F(ClientStackTest, ValuesOfEveryTypeReachTheFields) {
  Client c(Port(), "QS36F");
  c.Exec(
      "create table CT (I16 smallint, I32 integer, I64 bigint, D double, B bit, DA date, "
      "TI time, TS timestamp, S varchar(20), M text, BL blob)");
  // The text value carries a comma, double quotes and a byte above 127. The memo gets CR LF
  // through char(13) and char(10), and the blob is a hex literal that starts with a zero byte, so
  // each value must survive the transport unchanged.
  c.Exec(
      "insert into CT values (-3, 70000, 1234567890123, 1.5, 1, '2008-09-11', '12:34:56', "
      "'2008-09-11 12:34:56.789', 'a, \"b\" \xE5', 'x' || char(13) || char(10) || 'y', "
      "x'00FF41')");
  c.Exec("insert into CT (I16) values (4)");
  auto& q = *c.query;
  q.SetSQL({"select * from CT order by I16"});
  q.Open();
  EXPECT_EQ(q.FieldByName("I16")->AsInteger(), -3);
  EXPECT_EQ(q.FieldByName("I32")->AsInteger(), 70000);
  EXPECT_EQ(q.FieldByName("I64")->AsLargeInt(), 1234567890123);
  EXPECT_EQ(q.FieldByName("D")->AsFloat(), 1.5);
  EXPECT_TRUE(q.FieldByName("B")->AsBoolean());
  EXPECT_EQ(q.FieldByName("DA")->AsDateTime(), core::EncodeDate(2008, 9, 11));
  EXPECT_EQ(q.FieldByName("TI")->AsDateTime(), core::EncodeTime(12, 34, 56, 0));
  // The timestamp is compared as the sum of the date and time parts (789 ms included). That sum is
  // a double, hence EXPECT_DOUBLE_EQ rather than exact equality.
  EXPECT_DOUBLE_EQ(q.FieldByName("TS")->AsDateTime().Value,
                   core::EncodeDate(2008, 9, 11).Value + core::EncodeTime(12, 34, 56, 789).Value);
  EXPECT_EQ(q.FieldByName("S")->AsString(), "a, \"b\" \xE5");
  EXPECT_EQ(q.FieldByName("M")->AsString(), "x\r\ny");
  // The blob arrives as a Bytes variant, and the leading 0x00 is kept, not treated as an end of
  // string.
  EXPECT_EQ(q.FieldByName("BL")->Value(), core::Variant(core::Bytes{0x00, 0xFF, 0x41}));
  // This moves to the row inserted with only I16 = 4.
  q.Next();
  for (const char* name : {"I32", "I64", "D", "B", "DA", "TI", "TS", "S", "M", "BL"})
    EXPECT_TRUE(q.FieldByName(name)->IsNull()) << name;
}

TEST_F(ClientStackTest, PreparedQueriesSendOnlyTheirValues) {
  Client c(Port(), "QS36F");
  c.Exec("create table PC (ID integer, NAME varchar(40))");
  // If this text were spliced into the statement, it would close the values list and add a second
  // statement. Bound as a parameter, it must come back verbatim.
  const std::string hostile = "x'); drop table PC; --";
  auto insert = c.NewQuery();
  insert->SetSQL({"insert into PC values (:ID, :NAME)"});
  // The insert is prepared once and executed twice, with new parameter values set before each
  // Execute.
  insert->Prepare();
  int id = 0;
  for (const std::string& name : {std::string("O'Brien"), hostile}) {
    insert->ParamByName("ID").SetAsInteger(++id);
    insert->ParamByName("NAME").SetAsString(name);
    insert->Execute();
  }
  auto& q = *c.query;
  q.SetSQL({"select NAME from PC where ID = :ID"});
  q.Prepare();
  // Reading ID 2 first and then ID 1 shows that reopening the same prepared select picks up the
  // newly bound value each time.
  for (int round : {2, 1}) {
    q.ParamByName("ID").SetAsInteger(round);
    q.Open();
    EXPECT_EQ(q.FieldByName("NAME")->AsString(), round == 2 ? hostile : "O'Brien");
    // The query is closed before the parameter changes and it is opened again.
    q.Close();
  }
  q.UnPrepare();
}

TEST_F(ClientStackTest, TransactionsOfTheDatabaseCommitAndRollBack) {
  Client c(Port(), "QS36F");
  Client other(Port(), "QS36F");
  c.Exec("create table TC (ID integer)");
  c.database.StartTransaction();
  c.Exec("insert into TC values (1)");
  // The second client has its own connection, so the uncommitted insert of 1 is invisible to it
  // and the count is still 0.
  EXPECT_EQ(other.Rows("select count(*) from TC"), (std::vector<std::vector<std::string>>{{"0"}}));
  c.database.Rollback();
  c.database.StartTransaction();
  c.Exec("insert into TC values (2)");
  c.database.Commit();
  // The rolled-back 1 is gone and only the committed 2 remains.
  EXPECT_EQ(other.Rows("select ID from TC"), (std::vector<std::vector<std::string>>{{"2"}}));
}

TEST_F(ClientStackTest, TheCatalogueAndTheDefaultDataSourceComeFromTheGateway) {
  // No data source set: the database asks the gateway for its default one.
  Client c(Port(), "");
  // Open fills in the data source reported by the gateway, which RemoteDatasource then returns.
  c.database.Open();
  EXPECT_EQ(c.database.RemoteDatasource(), "QS36F");
  core::TStringList tables, indexes, keys;
  // Empty filters list every table. A superset is checked because the other tests add their own
  // tables to the same server.
  c.Driver().GetTableNames("", "", tables);
  std::vector<std::string> names;
  for (int i = 0; i < tables.Count(); ++i) names.push_back(tables[i]);
  EXPECT_THAT(names, IsSupersetOf({"R.LEVSKU", "D.ALTI7", "R.LEVMOU"}));
  // The key fields come back in key order: MFTG first, then MUSER.
  c.Driver().GetDefaultIndexFields("R.LEVMOU", keys);
  ASSERT_EQ(keys.Count(), 2);
  EXPECT_EQ(keys[0], "MFTG");
  EXPECT_EQ(keys[1], "MUSER");
  c.Driver().GetIndexNames("R.LEVSKU", indexes);
  // IndexOf returns -1 for a missing name, so any index >= 0 means the index is listed.
  EXPECT_GE(indexes.IndexOf("LEVSKU_SIGNA"), 0);
}

TEST_F(ClientStackTest, StatementErrorsCarryTheDriversText) {
  Client c(Port(), "QS36F");
  c.query->SetSQL({"select * from NOSUCH"});
  // The driver's text ("no such table: NOSUCH") is carried inside the exception message that the
  // client throws.
  EXPECT_THAT([&] { c.query->Open(); },
              testing::Throws<core::Exception>(testing::Property(
                  &core::Exception::Message, HasSubstr("no such table: NOSUCH"))));
  // The connection is still good for the next statement.
  EXPECT_EQ(c.Rows("select 1 as ONE"), (std::vector<std::vector<std::string>>{{"1"}}));
}

TEST(ClientStackLimitsTest, AFullGatewayRefusesWithTheSwedishMessage) {
  // This test uses its own server with a single connection slot instead of the suite's shared one.
  testsupport::BrovaktareServer server({.MaxConnections = 1, .ExtraDataSources = {}});
  Client first(server.Port(), "QS36F");
  // The launcher's probe holds the only slot for a moment.
  for (int i = 0; i < 200 && !first.database.Connected(); ++i) {
    try {
      first.database.Open();
    } catch (const core::Exception&) {
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
  }
  ASSERT_TRUE(first.database.Connected());
  // The only slot is now held by the first client, so this open must be refused.
  Client second(server.Port(), "QS36F");
  EXPECT_THAT([&] { second.database.Open(); },
              testing::Throws<core::Exception>(testing::Property(
                  &core::Exception::Message, HasSubstr("Maximalt antal anslutningar"))));
}

TEST(ClientStackLimitsTest, AnIdleConnectionClosedByTheGatewayIsReopenedByTheClient) {
  // The server runs with a one-second idle time-out. The 2.5 s sleep below is longer than that, so
  // the pooled connection is closed by the server.
  testsupport::BrovaktareServer server({.IdleTimeoutSeconds = 1, .ExtraDataSources = {}});
  Client c(server.Port(), "QS36F");
  EXPECT_EQ(c.Rows("select 1 as ONE").size(), 1u);
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  // The pooled connection was closed silently; the query's "sql " is sent again on a new one.
  EXPECT_EQ(c.Rows("select 2 as TWO"), (std::vector<std::vector<std::string>>{{"2"}}));
  // The reconnect is proven from the server side: the log records why the first session ended.
  EXPECT_THAT(server.Log(), HasSubstr("closed: idle time-out"));
}

}  // namespace
}  // namespace brovaktare_test
