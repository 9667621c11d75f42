// Every command of the gateway protocol, as raw lines against brovaktare on the SQLite sample.
#include <gmock/gmock.h>

#include "ServerFixture.h"

namespace brovaktare_test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsSupersetOf;
using testing::Not;
using testing::StartsWith;

class ProtocolTest : public ServerFixture {};

TEST_F(ProtocolTest, GreetsWithItsVersionAndOpensDataSourcesByNameInAnyCase) {
  RawClient c(server_->Port());
  EXPECT_EQ(c.Greeting(), "200 BROVAKTARE 1.8");
  // Any statement is refused until a data source is open.
  EXPECT_EQ(c.Command("sql select 1").Text(), "No database is open");
  EXPECT_EQ(c.Command("open qs36f").Code, 200);
  // User and password travel to the driver (SQLite ignores them).
  EXPECT_EQ(c.Command("open QS36F bob secret words").Code, 200);
  // An unknown data source fails, and the reply names it.
  Reply unknown = c.Command("open NOSUCH");
  EXPECT_NE(unknown.Code, 200);
  EXPECT_THAT(unknown.Text(), HasSubstr("NOSUCH"));
  // A failed open leaves the database that was open.
  EXPECT_EQ(c.Command("sql select 1").Code, 200);
}

TEST_F(ProtocolTest, SelectSendsFieldDefinitionsAndThenRowsInBlocksUntil522) {
  auto c = Connect();
  // A select answers 200 with one line, an XML document of field definitions. Rows come only
  // through later get commands.
  Reply r = c->Command("sql select MUSER, MSLUT from \"R.LEVMOU\" order by MFTG, MUSER");
  ASSERT_EQ(r.Code, 200) << r.Text();
  ASSERT_EQ(r.Lines.size(), 1u);
  std::string doc = r.Text();
  EXPECT_THAT(doc, StartsWith("<?xml"));
  EXPECT_THAT(ElementTexts(doc, "name"), ElementsAre("MUSER", "MSLUT"));
  EXPECT_THAT(ElementTexts(doc, "datatype"), ElementsAre("string", "int32"));
  // The int32 column MSLUT is reported with a size of 4.
  EXPECT_THAT(ElementTexts(doc, "size"), ElementsAre("10", "4"));
  EXPECT_THAT(ElementTexts(doc, "origin"), ElementsAre("R.LEVMOU.MUSER", "R.LEVMOU.MSLUT"));

  ASSERT_EQ(c->Command("get 1").Code, 200);
  EXPECT_THAT(ParseBlock(c->ReadBlock()), ElementsAre(Row{"ANNA", "0"}));
  ASSERT_EQ(c->Command("get 2").Code, 200);
  auto two = ParseBlock(c->ReadBlock());
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0][0], "ANNA");
  EXPECT_EQ(two[1][0], "BERTIL");
  // Asking for 200 rows returns the 3 that are left (1 + 2 + 3 = 6 in all). Getting fewer than
  // asked does not end the result; the next get answers 522.
  ASSERT_EQ(c->Command("get 200").Code, 200);
  EXPECT_EQ(ParseBlock(c->ReadBlock()).size(), 3u);
  EXPECT_EQ(c->Command("get 200").Code, 522);
  // The result is gone after 522.
  EXPECT_EQ(c->Command("get 1").Code, 503);
}

TEST_F(ProtocolTest, StatementsWithoutRowsAnswer201WithTheCountAndAClosingLine) {
  auto c = Connect();
  c->Exec("create table P201 (ID integer)");
  c->Exec("insert into P201 values (1), (2), (3)");
  // The update touches all 3 rows. Its count follows on its own line, and a "." line closes the
  // reply.
  ASSERT_EQ(c->Command("sql update P201 set ID = ID + 1").Code, 201);
  EXPECT_EQ(c->ReadLine(), "3");
  EXPECT_EQ(c->ReadLine(), ".");
  // execsql carries the count on the next line, execsql2 in the reply itself.
  Reply old = c->Command("execsql delete from P201 where ID > 3");
  ASSERT_EQ(old.Code, 200);
  EXPECT_EQ(c->ReadLine(), "1");
  EXPECT_EQ(c->ReadLine(), ".");
  Reply v2 = c->Command("execsql2 delete from P201");
  EXPECT_EQ(v2.Code, 200);
  // IDs 2 and 3 are left, and both are deleted.
  EXPECT_EQ(v2.Text(), "2");
}

TEST_F(ProtocolTest, FailingStatementsAnswer512WithTheDriverTextAndTheSessionGoesOn) {
  auto c = Connect();
  // All three ways of running a statement fail alike with 512 and the driver's text.
  for (const char* command : {"sql selec 1", "execsql selec 1", "execsql2 selec 1"}) {
    Reply r = c->Command(command);
    EXPECT_EQ(r.Code, 512) << command;
    EXPECT_THAT(r.Text(), HasSubstr("syntax error")) << command;
  }
  EXPECT_EQ(c->Command("sql select * from NOSUCH").Code, 512);
  EXPECT_EQ(c->Query("select 7").at(0), Row{"7"});
}

TEST_F(ProtocolTest, SqlBatchRunsLinesUpToTheDotAndSkipsTheRestAfterAFailure) {
  auto c = Connect();
  c->Exec("create table B1 (ID integer)");
  // The lines up to the lone "." belong to the batch, which gets a single reply line.
  c->SendRaw("sqlbatch\r\ninsert into B1 values (1)\r\ninsert into B1 values (2)\r\n.\r\n");
  EXPECT_THAT(c->ReadLine(), StartsWith("200"));
  c->SendRaw(
      "sqlbatch\r\ninsert into B1 values (3)\r\nbogus\r\ninsert into B1 values (4)\r\n.\r\n");
  // The batch stops at "bogus": 3 was inserted before it and 4 is skipped.
  std::string reply = c->ReadLine();
  EXPECT_THAT(reply, StartsWith("512 "));
  EXPECT_THAT(reply, HasSubstr("syntax error"));
  // The skipped lines were read as part of the batch, not as commands.
  EXPECT_THAT(c->Query("select ID from B1 order by ID"), ElementsAre(Row{"1"}, Row{"2"}, Row{"3"}));
}

TEST_F(ProtocolTest, PreparedStatementsBindTheirValuesAndStayPreparedAfterClear) {
  auto c = Connect();
  c->Exec("create table PR (ID integer, NAME varchar(40))");
  ASSERT_EQ(c->Command("prep insert into PR values (?, ?)").Code, 200);
  const std::string hostile = "x'); drop table PR; --";
  // "3," gives an empty second value, which is stored as null.
  for (const std::string& values : {std::string("1,O'Brien"), "2," + hostile, std::string("3,")}) {
    ASSERT_EQ(c->Command("exec " + values).Code, 201) << values;
    EXPECT_EQ(c->ReadLine(), "1");
    EXPECT_EQ(c->ReadLine(), ".");
  }
  // Values are data, never SQL: the hostile one is stored as it is; an empty value is null.
  EXPECT_THAT(c->Query("select NAME from PR order by ID"),
              ElementsAre(Row{"O'Brien"}, Row{hostile}, Row{"\xFF"}));

  ASSERT_EQ(c->Command("prep select NAME from PR where ID = ?").Code, 200);
  for (int round = 0; round < 2; ++round) {
    // Executing a prepared select answers 200 with the field definitions. A "." line follows, and
    // then the rows are fetched as usual.
    Reply r = c->Command("exec 2");
    ASSERT_EQ(r.Code, 200) << r.Text();
    EXPECT_THAT(ElementTexts(r.Text(), "name"), ElementsAre("NAME"));
    EXPECT_EQ(c->ReadLine(), ".");  // no output values
    EXPECT_THAT(c->FetchAll(), ElementsAre(Row{hostile}));
    // Clear drops the result but keeps the statement prepared, so the second round can exec again.
    EXPECT_EQ(c->Command("clear").Code, 200);
  }
  Reply mismatch = c->Command("exec 1,2");
  EXPECT_EQ(mismatch.Code, 512);
  // The reply names both counts: the statement has one placeholder and two values were given.
  EXPECT_THAT(mismatch.Text(), HasSubstr("takes 1 parameters, 2 were given"));

  auto fresh = Connect();
  // A new session has nothing prepared, so exec answers 503.
  EXPECT_EQ(fresh->Command("exec 1").Code, 503);
}

TEST_F(ProtocolTest, CallChecksTheProcedureNameAndReportsDriverErrors) {
  auto c = Connect();
  // The name "P;drop table PR" fails the name check and is refused before anything reaches the
  // driver.
  Reply hostile = c->Command("call P;drop table PR,\"1\"");
  EXPECT_EQ(hostile.Code, 512);
  EXPECT_EQ(hostile.Text(), "Invalid procedure name");
  // SQLite has no procedures: the driver's error comes back, the session goes on.
  EXPECT_EQ(c->Command("call P,\"1\"").Code, 512);
  EXPECT_EQ(c->Command("clear").Code, 200);
}

TEST_F(ProtocolTest, TransactionsHideWorkUntilCommitAndRollbackDropsIt) {
  auto a = Connect();
  auto b = Connect();
  a->Exec("create table TR (ID integer)");
  auto count = [&] { return b->Query("select count(*) from TR").at(0).at(0); };

  EXPECT_EQ(a->Command("tran start").Code, 200);
  // A transaction cannot be started while one is already open.
  EXPECT_EQ(a->Command("tran start").Code, 503);
  a->Exec("insert into TR values (1)");
  EXPECT_EQ(count(), "0");
  EXPECT_EQ(a->Command("tran rollback").Code, 200);
  EXPECT_EQ(count(), "0");

  EXPECT_EQ(a->Command("tran start").Code, 200);
  a->Exec("insert into TR values (2)");
  EXPECT_EQ(a->Command("tran commit").Code, 200);
  EXPECT_EQ(count(), "1");
  // Once committed, no transaction is open, so a second commit answers 503.
  EXPECT_EQ(a->Command("tran commit").Code, 503);
  // Back in autocommit: a statement is visible at once.
  a->Exec("insert into TR values (3)");
  EXPECT_EQ(count(), "2");
}

TEST_F(ProtocolTest, SysRequestsListTheCatalogAndTheDataSources) {
  // This raw connection never opens a database. The first two sys requests must work without one.
  RawClient bare(server_->Port());
  // Without an open database (the client's short-lived connections).
  ASSERT_EQ(bare.Command("sys datasourcenames ").Code, 200);
  EXPECT_THAT(bare.ReadList(), ElementsAre("QS36F"));
  ASSERT_EQ(bare.Command("sys customdata ").Code, 200);
  EXPECT_THAT(bare.ReadList(), ElementsAre("DB=QS36F"));

  auto c = Connect();
  auto list = [&](const std::string& request) {
    Reply r = c->Command(request);
    EXPECT_EQ(r.Code, 200) << request << ": " << r.Text();
    // If the reply is not 200, no list is read, so a failed request fails its expectation without
    // consuming lines meant for the next command.
    return r.Code == 200 ? c->ReadList() : std::vector<std::string>{};
  };
  EXPECT_THAT(list("sys tablenames QS36F "), IsSupersetOf({"R.LEVSKU", "D.ALTI7", "R.LEVMOU"}));
  // The % pattern matches only the two tables whose names start with R.LEV.
  EXPECT_THAT(list("sys tablenames QS36F R.LEV%"),
              testing::UnorderedElementsAre("R.LEVMOU", "R.LEVSKU"));
  EXPECT_THAT(list("sys indexnames R.LEVSKU"), testing::Contains("LEVSKU_SIGNA"));
  // The request names the table and the index, separated by a semicolon.
  EXPECT_THAT(list("sys indexfields R.LEVSKU;LEVSKU_SIGNA"), ElementsAre("RFTG", "RSIGNA"));
  EXPECT_THAT(list("sys defaultindexfields R.LEVMOU"), ElementsAre("MFTG", "MUSER"));
  EXPECT_THAT(list("sys defaultindexfields \"R.LEVMOU\""), ElementsAre("MFTG", "MUSER"));
  // An unknown table gives an empty list, not an error.
  EXPECT_THAT(list("sys indexnames NOSUCH"), ElementsAre());
  // Only the 200 reply is checked, since the content of this list is not pinned down.
  list("sys databasenames ");

  // The configuration is shown without connection strings and cannot be changed remotely.
  auto config = list("sys getconfig");
  EXPECT_THAT(config, testing::Contains("DataSources=QS36F"));
  for (const auto& line : config) {
    EXPECT_THAT(line, Not(HasSubstr("DRIVER")));
    EXPECT_THAT(line, Not(HasSubstr(server_->DatabaseFile().string())));
  }
  // Setconfig is refused with 502, and unknown sys requests with 500.
  EXPECT_EQ(c->Command("sys setconfig").Code, 502);
  EXPECT_EQ(c->Command("sys whatever").Code, 500);
}

TEST_F(ProtocolTest, UnknownCommandsAndBadRowCountsAreRefused) {
  auto c = Connect();
  EXPECT_EQ(c->Command("frobnicate now").Code, 500);
  EXPECT_EQ(c->Command("").Code, 500);
  ASSERT_EQ(c->Command("sql select 1").Code, 200);
  // Counts that are not numbers, and a count of zero, are refused with 501 and leave the open
  // result untouched.
  EXPECT_EQ(c->Command("get x").Code, 501);
  EXPECT_EQ(c->Command("get 0").Code, 501);
  // The result is still there.
  EXPECT_THAT(c->FetchAll(), ElementsAre(Row{"1"}));
}

}  // namespace
}  // namespace brovaktare_test
