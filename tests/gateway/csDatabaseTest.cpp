// The socket driver and the gateway-bound database against a scripted gateway.
#include <gtest/gtest.h>

#include <memory>

#include "core/Exceptions.h"
#include "db/csDB.h"
#include "gateway/csDatabase.h"
#include "support/DriverTestDataSet.h"
#include "support/Ports.h"
#include "support/ScriptedPeer.h"

using gateway::TcsDatabase;
using gateway::TcsSocketDriver;
using testsupport::ScriptedPeer;
using testsupport::TDriverTestDataSet;
using Lines = std::vector<std::string>;

namespace {

// The scripts replay this greeting at the start and after each "A:" line. "S:" lines are sent to
// the client and "C:" lines are expected from it.
const std::string kHello = "S: 200 BROVAKTARE 1.8\r\n";

// A database set up as the settings window sets it up: DBQ and Server lines, no login dialog.
struct GatewayDatabase {
  // The login prompt is off, so Open needs no dialog. DBQ gives the data source and Server gives
  // the gateway host. Every trace text is collected for the assertions.
  explicit GatewayDatabase(unsigned short port, bool readOnly = false) {
    database.SetLoginPrompt(false);
    database.Params().SetText("DBQ=qs36f\r\nServer=localhost\r\n");
    database.SetReadOnly(readOnly);
    driver().SetPort(port);
    database.OnTraceSQL = [this](const std::string& text) { traces.push_back(text); };
  }
  // The static cast relies on the database's driver being the socket driver, which
  // DefaultsOfTheDriverAndTheDatabase checks with dynamic_cast.
  TcsSocketDriver& driver() { return *static_cast<TcsSocketDriver*>(database.Driver()); }

  TcsDatabase database;
  Lines traces;
};

// Runs f and returns the message of the core exception it throws, or "(no error)" when it throws
// none. Other exception types pass through.
std::string MessageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const core::Exception& e) {
    return e.Message();
  }
  return "(no error)";
}

// The trace text without the elapsed time, which the clock decides.
std::string WithoutTime(const std::string& trace) {
  // A trace reads "<digits> ms |\t<sql>". For example, "12 ms |\tSELECT 1" passes the digit checks
  // and returns " ms |\tSELECT 1".
  size_t bar = trace.find(" ms |\t");
  EXPECT_NE(bar, std::string::npos) << trace;
  EXPECT_GT(bar, 0u);
  for (size_t i = 0; i < bar; ++i) EXPECT_TRUE(isdigit(trace[i])) << trace;
  return trace.substr(bar);
}

}  // namespace

TEST(SocketDriver, DefaultsOfTheDriverAndTheDatabase) {
  TcsDatabase database;
  auto* driver = dynamic_cast<TcsSocketDriver*>(database.Driver());
  ASSERT_NE(driver, nullptr);
  EXPECT_EQ(driver->Owner(), &database);
  // The defaults are port 8888, timeout 30, fetch size 200 and pool size 5.
  EXPECT_EQ(driver->Port(), 8888);
  EXPECT_EQ(driver->Timeout(), 30);
  EXPECT_EQ(driver->FetchSize(), 200);
  EXPECT_EQ(driver->PoolSize(), 5);
  EXPECT_EQ(database.Timeout(), 30);
  // The database's timeout is the driver's, so a change through one shows in the other.
  database.SetTimeout(7);
  EXPECT_EQ(driver->Timeout(), 7);
}

TEST(SocketDriver, ConnectOpensOneConnectionWithoutLoginAndParksIt) {
  ScriptedPeer peer({kHello, "C: open qs36f", "S: 200 OK\r\n", "E:"});
  GatewayDatabase g(peer.Port());
  // Open makes one connection and parks it in the pool, leaving no current connection.
  g.database.Open();
  EXPECT_TRUE(g.database.Connected());
  EXPECT_TRUE(g.driver().Active());
  EXPECT_EQ(g.driver().Pool().Count(), 1);
  EXPECT_EQ(g.driver().CurrentConnection(), nullptr);
  EXPECT_EQ(g.driver().GatewayHost(), "localhost");
  // Close also closes the parked connection, which the script's "E:" line expects.
  g.database.Close();
  EXPECT_EQ(g.driver().Pool().Count(), 0);
  EXPECT_TRUE(peer.Finish());
}

TEST(SocketDriver, ReadOnlyOpensNoConnectionUntilTheFirstStatement) {
  ScriptedPeer peer(
      {kHello, "C: open qs36f", "S: 200 OK\r\n", "C: execsql2 delete from t", "S: 200 3\r\n"});
  // When read-only, Open contacts nothing. The first Execute connects, sends the statement and
  // keeps the connection as current; 3 is the count taken from "200 3".
  GatewayDatabase g(peer.Port(), true);
  g.database.Open();
  EXPECT_EQ(g.driver().Pool().Count(), 0);
  EXPECT_EQ(g.driver().CurrentConnection(), nullptr);
  EXPECT_TRUE(peer.Received().empty());
  EXPECT_EQ(g.database.Execute("delete from t", nullptr, nullptr), 3);
  EXPECT_NE(g.driver().CurrentConnection(), nullptr);
  EXPECT_TRUE(peer.Finish());
}

TEST(SocketDriver, TraceOncePerStatementWithMarkersAlsoWhenTheGatewayRefuses) {
  // Execute connects on demand, because there is no Open here. Values are written into the sent
  // text: the string is quoted, the integer is bare, and a blank follows. The trace shows the
  // markers instead. A refused statement is traced once, and its error text is the reply after the
  // code, CR LF included.
  ScriptedPeer peer({kHello, "C: open qs36f", "S: 200 OK\r\n",
                     "C: execsql2 update t set a = 'secret' where b = 1 ", "S: 200 1\r\n",
                     "C: execsql2 SELECT 1", "S: 512 syntax error\r\n"});
  GatewayDatabase g(peer.Port());
  db::TParams params;
  params.AddParam("a").SetAsString("secret");
  params.AddParam("b").SetAsInteger(1);
  EXPECT_EQ(g.database.Execute("update t set a = ? where b = ?", &params, nullptr), 1);
  EXPECT_EQ(MessageOf([&] { g.database.Execute("SELECT 1", nullptr, nullptr); }),
            "syntax error\r\n");
  ASSERT_EQ(g.traces.size(), 2u);
  EXPECT_EQ(WithoutTime(g.traces[0]), " ms |\tupdate t set a = ? where b = ?");
  EXPECT_EQ(WithoutTime(g.traces[1]), " ms |\tSELECT 1");
  EXPECT_TRUE(peer.Finish());
}

TEST(SocketDriver, AValueThatCannotBeWrittenSendsNoStatement) {
  ScriptedPeer peer({kHello, "C: open qs36f", "S: 200 OK\r\n"});
  GatewayDatabase g(peer.Port());
  g.database.Open();
  db::TParams params;
  params.AddParam("a").SetAsInteger(1);
  // There are two markers but only one parameter, so the value list fails at index 1. The
  // statement is already traced, yet nothing follows the open on the wire.
  EXPECT_EQ(MessageOf([&] { g.database.Execute("where a = ? and b = ?", &params, nullptr); }),
            "List index out of bounds (1)");
  EXPECT_EQ(g.traces.size(), 1u);
  EXPECT_TRUE(peer.Finish());
  EXPECT_EQ(peer.Received(), Lines{"open qs36f"});
}

TEST(SocketDriver, DatasetStatementsRunOnTheDatasetsConnection) {
  // The date parameter is written as a quoted ISO date, and the sql reply carries the field
  // definitions. The first fetch asks for 1 row and the next asks for the fetch size, 200. A 522
  // reply ends the rows.
  ScriptedPeer peer({kHello, "C: open qs36f", "S: 200 OK\r\n",
                     "C: sql select * from t where d = '2017-11-13' ",
                     "S: 200 <?xml version=\"1.0\"?><fielddefs><field><name>ID</name>"
                     "<datatype>int32</datatype><size>4</size><origin>T.ID</origin></field>"
                     "<field><name>M</name><datatype>memo</datatype></field></fielddefs>\r\n",
                     "C: get 1", "S: 200 ok\r\n" + testsupport::RowBlock({"7,611A62"}),
                     "C: get 200", "S: 522 no more\r\n"});
  GatewayDatabase g(peer.Port());
  // Made with new and deleted at the end, after its connection has been given back.
  auto* dataset = new TDriverTestDataSet(&g.database);
  dataset->params.AddParam("d").SetAsDate(core::EncodeDate(2017, 11, 13));
  g.database.Execute("select * from t where d = ?", &dataset->params, dataset);
  // The parked connection was lent to the dataset.
  EXPECT_EQ(g.driver().Pool().Count(), 0);
  EXPECT_TRUE(g.database.ConnectionHolders().Contains(dataset));
  TcsSocketDriver& driver = g.driver();
  // The definitions come from the sql reply, and Position counts from 0, as the memo's value of 1
  // shows.
  ASSERT_TRUE(driver.DefineFields(dataset));
  ASSERT_EQ(dataset->definitions.size(), 2u);
  EXPECT_EQ(dataset->definitions[0].Name, "ID");
  EXPECT_EQ(dataset->definitions[0].DataType, core::ftInteger);
  EXPECT_EQ(dataset->definitions[1].DataType, core::ftMemo);
  EXPECT_EQ(dataset->definitions[1].Position, 1);
  dataset->CreateFieldsFromDefinitions();
  // Origins are set on created fields, so CreateFieldsFromDefinitions has to run first.
  driver.AssignFieldOrigins(dataset);
  EXPECT_EQ(dataset->fields[0]->Origin, "T.ID");
  uint8_t buffer[16] = {};
  ASSERT_TRUE(driver.FetchRow(dataset, buffer));
  int32_t id = 0;
  // Row slots are numbered from 1 in field order, so 1 is ID and 2 is M. The integer arrives as
  // four bytes, which are copied into an int32.
  ASSERT_TRUE(dataset->row[1].has_value());
  memcpy(&id, dataset->row[1]->data(), 4);
  EXPECT_EQ(id, 7);
  EXPECT_EQ(dataset->row[2], std::optional<std::string>("a\r\nb"));
  // The 522 reply to the second fetch makes FetchRow return false.
  EXPECT_FALSE(driver.FetchRow(dataset, buffer));
  // Giving the connection back parks it in the pool again.
  dataset->ReleaseOwnConnection();
  EXPECT_EQ(g.driver().Pool().Count(), 1);
  EXPECT_TRUE(peer.Finish());
  delete dataset;
}

TEST(SocketDriver, TransactionsOnTheCurrentConnection) {
  ScriptedPeer peer({kHello, "C: open qs36f", "S: 200 OK\r\n", "C: tran start", "S: 200 OK\r\n",
                     "C: tran rollback", "S: 200 OK\r\n", "E:"});
  GatewayDatabase g(peer.Port());
  g.database.Open();
  // Nothing open yet: refused before anything is sent.
  EXPECT_EQ(MessageOf([&] { g.database.Commit(); }), "No transaction active.");
  EXPECT_THROW(g.driver().ControlTransaction(db::taCommit), core::EODBCError);
  g.database.StartTransaction();
  // A second start is refused locally, since the script expects only one "tran start".
  EXPECT_EQ(MessageOf([&] { g.database.StartTransaction(); }),
            "Transaction already started. Must Commit or Rollback before starting new "
            "transaction.");
  EXPECT_TRUE(g.database.InTransaction());
  // Disconnecting rolls back first, then the connection closes (E:).
  g.database.Close();
  EXPECT_FALSE(g.driver().TransactionActive());
  EXPECT_TRUE(peer.Finish());
}

TEST(SocketDriver, CatalogueRequests) {
  ScriptedPeer peer({kHello, "C: open qs36f", "S: 200 OK\r\n", "C: sys tablenames qs36f T%",
                     "S: 200 OK\r\nT1\r\nT2\r\n.\r\n", "C: sys tablenames other ",
                     "S: 200 OK\r\n.\r\n", "C: sys indexfields T1;PK", "S: 200 OK\r\nID\r\n.\r\n"});
  GatewayDatabase g(peer.Port());
  g.database.Open();
  core::TStringList tables;
  // A blank data source name is replaced by the DBQ value, and the pattern follows after a blank.
  // An empty pattern leaves a trailing blank. Each list reply ends at a lone ".".
  g.driver().GetTableNames("  ", "T%", tables);
  EXPECT_EQ(tables, (core::TStringList{"T1", "T2"}));
  g.driver().GetTableNames("other", "", tables);
  core::TStringList fields;
  // The table and index names are sent joined by ";".
  g.driver().GetIndexFields("T1", "PK", fields);
  EXPECT_EQ(fields, (core::TStringList{"ID"}));
  EXPECT_TRUE(peer.Finish());
}

TEST(SocketDriver, BatchOfOneIsAnExecuteAndLongerBatchesGoAsOneExchange) {
  ScriptedPeer peer({kHello, "C: open qs36f", "S: 200 OK\r\n", "C: execsql2 delete from a",
                     "S: 200 1\r\n", "C: sqlbatch", "C: delete from a", "C: delete from b", "C: .",
                     "S: 200 OK\r\n"});
  GatewayDatabase g(peer.Port());
  g.database.Open();
  // The trace handler is set on the driver, since ExecuteBatch runs there. An empty batch sends
  // nothing, and a batch of one is traced and sent as an execsql2. Two statements go after
  // "sqlbatch", one per line, ended by ".".
  g.driver().SetTraceHandler(g.database.OnTraceSQL);
  g.driver().ExecuteBatch(core::TStringList{});
  g.driver().ExecuteBatch(core::TStringList{"delete from a"});
  g.driver().ExecuteBatch(core::TStringList{"delete from a", "delete from b"});
  EXPECT_EQ(g.traces.size(), 1u);
  EXPECT_TRUE(peer.Finish());
}

TEST(SocketDriver, CustomDataUsesATemporaryConnectionWithoutOpen) {
  // GetCustomData opens a connection just for the request and closes it ("E:"), without Open. A
  // null list returns false without sending.
  ScriptedPeer peer({kHello, "C: sys customdata ", "S: 200 OK\r\nDB=qs36f\r\nX=1\r\n.\r\n", "E:"});
  GatewayDatabase g(peer.Port());
  g.driver().SetGatewayHost("127.0.0.1");
  core::TStringList data;
  EXPECT_FALSE(g.driver().GetCustomData(nullptr));
  EXPECT_TRUE(g.driver().GetCustomData(&data));
  EXPECT_EQ(data.Values("DB"), "qs36f");
  EXPECT_TRUE(peer.Finish());

  g.driver().SetPort(testsupport::FreePort());
  // With nothing listening on the port, the result is false rather than an exception.
  EXPECT_FALSE(g.driver().GetCustomData(&data));
}

TEST(SocketDriver, OpenWithoutDataSourceTakesTheGatewaysDefault) {
  ScriptedPeer peer({kHello, "C: sys customdata ", "S: 200 OK\r\nDB=qs36f\r\n.\r\n",
                     "E:", "A:", kHello, "C: open qs36f", "S: 200 OK\r\n"});
  GatewayDatabase g(peer.Port());
  // Without a DBQ line, Open first fetches the custom data and takes its DB value as the data
  // source. It writes that value back and then connects again to open it.
  g.database.SetRemoteDatasource("");
  EXPECT_EQ(g.database.Params().IndexOfName("DBQ"), -1);
  g.database.Open();
  EXPECT_EQ(g.database.RemoteDatasource(), "qs36f");
  EXPECT_TRUE(g.database.Connected());
  EXPECT_TRUE(peer.Finish());
}

TEST(SocketDriver, ConnectionParameterViews) {
  ScriptedPeer peer({kHello, "C: open qs36f", "S: 200 OK\r\n", "E:"});
  GatewayDatabase g(peer.Port());
  // The lookup finds "server" in lower case, and a value may itself hold "=", since only the first
  // one splits the line.
  g.database.Params().SetText("server=h1\r\nDBQ=a=b\r\n");
  EXPECT_EQ(g.database.RemoteGateway(), "h1");
  EXPECT_EQ(g.database.RemoteDatasource(), "a=b");
  g.database.SetRemoteGateway("localhost");
  g.database.SetRemoteDatasource("qs36f");
  g.database.Open();
  int disconnects = 0;
  g.database.AfterDisconnect = [&](core::TComponent*) { ++disconnects; };
  g.database.SetRemoteGateway("localhost");  // unchanged: stays connected
  EXPECT_TRUE(g.database.Connected());
  // A different host disconnects once, firing AfterDisconnect, and is written to the Server line.
  g.database.SetRemoteGateway("h2");
  EXPECT_FALSE(g.database.Connected());
  EXPECT_EQ(disconnects, 1);
  EXPECT_EQ(g.database.Params().Values("Server"), "h2");
  EXPECT_TRUE(peer.Finish());
}

TEST(SocketDriver, AFailedNewConnectionDisconnectsTheDriver) {
  ScriptedPeer peer({kHello, "C: open qs36f", "S: 200 OK\r\n", "A:", kHello, "C: open qs36f",
                     "S: 500 no such data source\r\n", "A:", kHello, "C: open qs36f",
                     "S: 200 OK\r\n", "A:", kHello, "C: open qs36f", "S: 500 again\r\n"});
  GatewayDatabase g(peer.Port());
  g.database.SetConnectionPoolSize(0);  // the connection of Connect stays current
  g.database.Open();
  ASSERT_NE(g.driver().CurrentConnection(), nullptr);
  std::vector<core::TComponent*> senders;
  g.database.OnConnectError = [&](core::TComponent* sender) { senders.push_back(sender); };
  // The new connection is refused with a 500 reply. The database then calls OnConnectError with
  // the driver as sender and returns null. The driver disconnects, which clears the current
  // connection and empties the pool.
  EXPECT_EQ(g.database.AcquireConnection(), nullptr);
  EXPECT_EQ(senders, std::vector<core::TComponent*>{&g.driver()});
  EXPECT_FALSE(g.driver().Active());
  EXPECT_EQ(g.driver().CurrentConnection(), nullptr);
  EXPECT_EQ(g.driver().Pool().Count(), 0);
  // Without a handler the error itself reaches the caller.
  g.database.OnConnectError = nullptr;
  TDriverTestDataSet dataset(&g.database);
  // Execute reconnects, which the third connection accepts. It then fails to open a second
  // connection for the dataset. The 500 reply becomes a message built from the data source and
  // host, and only this statement was traced.
  EXPECT_EQ(MessageOf([&] { g.database.Execute("select 1", nullptr, &dataset); }),
            "Database qs36f not found on server localhost");
  EXPECT_EQ(g.traces.size(), 1u);
  EXPECT_TRUE(peer.Finish());
}

TEST(SocketDriver, PreparedStatementsSendOnlyTheirValues) {
  // Prepare sends the statement with its markers once, under prep. Execute on a prepared dataset
  // sends only the values after exec. A 201 reply carries the affected count on the next line, up
  // to ".". Unprepare sends clear, and only the Execute is traced.
  ScriptedPeer peer({kHello, "C: open qs36f", "S: 200 OK\r\n", "C: prep update t set a = ?",
                     "S: 200 OK\r\n", "C: exec 002", "S: 201 ok\r\n4\r\n.\r\n", "C: clear",
                     "S: 200 OK\r\n"});
  GatewayDatabase g(peer.Port());
  TDriverTestDataSet dataset(&g.database);
  dataset.params.AddParam("a").SetAsString("002");
  g.database.Open();
  g.driver().Prepare("update t set a = ?", &dataset);
  dataset.prepared = true;
  EXPECT_EQ(g.database.Execute("update t set a = ?", &dataset.params, &dataset), 4);
  g.driver().Unprepare(&dataset);
  EXPECT_EQ(g.traces.size(), 1u);
  EXPECT_TRUE(peer.Finish());
}
