// brovaktare in front of a private MariaDB server: the notification query gives the same rows
// as on SQLite, and MariaDB's own types, procedures and transactions travel as they should.
#include <gmock/gmock.h>

#include <algorithm>

#include "NotificationQuery.h"
#include "RawClient.h"
#include "support/BrovaktareServer.h"
#include "support/MariaDbServer.h"

namespace brovaktare_test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

// One MariaDB server and one gateway are shared by the suite. The gateway offers both the SQLite
// QS36F and the MariaDB database as ERP, and the sample is created in ERP so the two hold the same
// data.
class MariaDbTest : public testing::Test {
 protected:
  // MariaDB starts first because its connection string for the new "erp" database goes into the
  // gateway's options.
  static void SetUpTestSuite() {
    maria_ = std::make_unique<testsupport::MariaDbServer>();
    std::string erp = maria_->CreateDatabase("erp");
    gateway_ = std::make_unique<testsupport::BrovaktareServer>(
        testsupport::BrovaktareOptions{.ExtraDataSources = {{"ERP", erp}}});
    gateway_->CreateSample("ERP");
  }
  // Teardown runs in reverse order: the gateway, which holds connections to MariaDB, goes before
  // the MariaDB server.
  static void TearDownTestSuite() {
    gateway_.reset();
    maria_.reset();
  }
  // Each call makes a new raw connection and opens the named data source, so the tests do not
  // share sessions.
  static std::unique_ptr<RawClient> Connect(const std::string& dataSource) {
    auto c = std::make_unique<RawClient>(gateway_->Port());
    c->Open(dataSource);
    return c;
  }

  static inline std::unique_ptr<testsupport::MariaDbServer> maria_;
  static inline std::unique_ptr<testsupport::BrovaktareServer> gateway_;
};

TEST_F(MariaDbTest, TheNotificationQueryGivesTheSameRowsAsOnSqlite) {
  // Both back ends receive exactly the same literal statement text.
  const std::string statement = NotificationStatement("002", 5);
  std::string sqliteDoc, mariaDoc;
  auto sqlite = Connect("QS36F")->Query(statement, &sqliteDoc);
  auto maria = Connect("ERP")->Query(statement, &mariaDoc);
  // Row order is not fixed by the statement, so both results are sorted before they are compared.
  std::sort(sqlite.begin(), sqlite.end());
  std::sort(maria.begin(), maria.end());
  EXPECT_EQ(maria, sqlite);
  EXPECT_THAT(maria, ElementsAre(Row{"ANNA", "BERTIL", "anna@example.test", "4", "2", "1"},
                                 Row{"BERTIL", "ANNA", "bertil@example.test", "2", "0", "2"},
                                 Row{"CECILIA", "ANNA", "cecilia@example.test", "2", "0", "0"}));
  EXPECT_THAT(ElementTexts(mariaDoc, "name"),
              ElementsAre("RSIGNA", "MMOT", "EPOST", "TOT", "AKUTA", "INTERNA"));
  // MariaDB sums counts as DECIMAL(42,0): whole numbers, sent as 64-bit integers.
  EXPECT_THAT(ElementTexts(mariaDoc, "datatype"),
              ElementsAre("string", "string", "string", "int64", "int64", "int64"));
  // The same counts come back as int32 from SQLite, so only the wire type differs between the
  // engines, not the values.
  EXPECT_THAT(ElementTexts(sqliteDoc, "datatype"),
              ElementsAre("string", "string", "string", "int32", "int32", "int32"));
  // Another company: its own approver with one overdue invoice, and the internal ones.
  auto other = Connect("ERP")->Query(NotificationStatement("001", 5));
  // Only one approver matches company 001: two invoices in total, one of them urgent and one
  // internal.
  EXPECT_THAT(other, ElementsAre(Row{"ANNA", "ANNA", "anna.other@example.test", "2", "1", "1"}));
}

TEST_F(MariaDbTest, MariaDbTypesTravelInTheirWireForms) {
  auto c = Connect("ERP");
  c->Exec(
      "create table MT (TI tinyint, BI bit(1), DE decimal(10,2), WH decimal(30,0), "
      "TS datetime(3), VB varbinary(8), BN binary(4), S varchar(10))");
  c->Exec(
      "insert into MT values (7, 1, 12.34, 123, '2008-09-11 12:34:56.789', 'A,B', 'ab', "
      "'\xE5')");
  std::string doc;
  auto rows = c->Query("select * from MT", &doc);
  // The column types map as follows: tinyint to int16, bit(1) to boolean, decimal with a scale to
  // double, decimal(30,0) to int64, and both binary types to bytes.
  EXPECT_THAT(ElementTexts(doc, "datatype"), ElementsAre("int16", "boolean", "double", "int64",
                                                         "datetime", "bytes", "bytes", "string"));
  EXPECT_THAT(rows, ElementsAre(Row{"7", "1", "12.34", "123", "2008-09-11 12:34:56.789", "A,B",
                                    "ab", "\xE5"}));
  // A whole number beyond 64 bits fails the fetch instead of arriving wrong.
  c->Exec("update MT set WH = 123456789012345678901234567890");
  ASSERT_EQ(c->Command("sql select WH from MT").Code, 200);
  Reply r = c->Command("get 1");
  // The failed fetch answers 512 and names the column WH.
  EXPECT_EQ(r.Code, 512);
  EXPECT_THAT(r.Text(), HasSubstr("WH"));
  // The failure also drops the result, so a second get answers 503.
  EXPECT_EQ(c->Command("get 1").Code, 503);
}

TEST_F(MariaDbTest, CallReturnsTheOutputValuesOfAProcedure) {
  // The procedure is created directly on MariaDB in database erp, not through the gateway.
  maria_->Execute("CREATE PROCEDURE DOUBLE_IT(IN A INT, OUT B INT) SET B = A * 2", "erp");
  auto c = Connect("ERP");
  // Every value is quoted. The empty one fills the OUT parameter B, and the call answers 201.
  ASSERT_EQ(c->Command("call DOUBLE_IT,\"21\",\"\"").Code, 201);
  c->ReadLine();  // the count
  // The list holds every parameter as name=value, including the input A.
  EXPECT_THAT(c->ReadList(), ElementsAre("A=21", "B=42"));
  EXPECT_EQ(c->Command("clear").Code, 200);
}

TEST_F(MariaDbTest, RollbackUndoesWorkOnTheServer) {
  auto c = Connect("ERP");
  // InnoDB is requested so that the table supports transactions and rollback has something to
  // undo.
  c->Exec("create table MR (ID int) engine=InnoDB");
  ASSERT_EQ(c->Command("tran start").Code, 200);
  c->Exec("insert into MR values (1)");
  ASSERT_EQ(c->Command("tran rollback").Code, 200);
  EXPECT_THAT(c->Query("select count(*) from MR"), ElementsAre(Row{"0"}));
}

}  // namespace
}  // namespace brovaktare_test
