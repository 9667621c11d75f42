// The server's limits and robustness: line length, connection limit, clients that vanish, idle
// sessions, and a log that never holds passwords or values.
#include <gmock/gmock.h>

#include <chrono>
#include <thread>

#include "RawClient.h"
#include "support/BrovaktareServer.h"

namespace brovaktare_test {
namespace {

using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

constexpr size_t MaxLine = 1024 * 1024;

// Connects, retrying while the server is still full: a worker counts until it has ended, which
// is a moment after its client left (the launcher's own probe connection among them).
std::unique_ptr<RawClient> ConnectWhenFree(unsigned short port) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    auto c = std::make_unique<RawClient>(port);
    if (c->Greeting() == "200 BROVAKTARE 1.8" || std::chrono::steady_clock::now() > deadline)
      return c;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// The server's log once it holds `text` (workers log when their session has ended), or as it is
// after a few seconds.
std::string LogWith(const testsupport::BrovaktareServer& server, const std::string& text) {
  std::string log = server.Log();
  for (int i = 0; i < 250 && log.find(text) == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    log = server.Log();
  }
  return log;
}

TEST(LimitsTest, ALineOfOneMebibyteIsServedAndALongerOneEndsTheSession) {
  testsupport::BrovaktareServer server;
  RawClient c(server.Port());
  c.Open("QS36F");
  // "sql " and blanks up to exactly the limit: a command without a statement.
  Reply atLimit = c.Command("sql " + std::string(MaxLine - 4, ' '));
  EXPECT_EQ(atLimit.Code, 512);
  EXPECT_EQ(atLimit.Text(), "No statement");

  c.SendRaw("sql " + std::string(MaxLine, 'x'));  // no line end yet
  Reply tooLong = c.ReadReply();
  EXPECT_EQ(tooLong.Code, 500);
  EXPECT_TRUE(c.WaitForClose());
  c.Close();
  EXPECT_THAT(LogWith(server, "closed: command line too long"),
              HasSubstr("closed: command line too long"));
  // The server itself goes on.
  EXPECT_EQ(RawClient(server.Port()).Greeting(), "200 BROVAKTARE 1.8");
}

TEST(LimitsTest, AClientBeyondTheLimitGets300AndIsClosed) {
  testsupport::BrovaktareServer server({.MaxConnections = 2, .ExtraDataSources = {}});
  auto first = ConnectWhenFree(server.Port());
  auto second = ConnectWhenFree(server.Port());
  EXPECT_EQ(first->Greeting(), "200 BROVAKTARE 1.8");
  EXPECT_EQ(second->Greeting(), "200 BROVAKTARE 1.8");
  RawClient third(server.Port());
  EXPECT_THAT(third.Greeting(), StartsWith("300"));
  EXPECT_TRUE(third.WaitForClose());
  // A slot that is given back can be taken again.
  first.reset();
  EXPECT_EQ(ConnectWhenFree(server.Port())->Greeting(), "200 BROVAKTARE 1.8");
}

TEST(LimitsTest, AClientGoneMidResultFreesItsStatementTransactionAndConnection) {
  testsupport::BrovaktareServer probe;  // only for the file name of a fresh database
  auto file = probe.DatabaseFile().parent_path() / "gone.db";
  // A short lock wait: a lock left behind shows as an error instead of a long wait.
  std::string fast = testsupport::BrovaktareServer::SqliteConnectionString(file);
  fast.replace(fast.find("Timeout=10000"), 13, "Timeout=200");
  testsupport::BrovaktareServer server({.MaxConnections = 1, .ExtraDataSources = {{"FAST", fast}}});

  auto gone = ConnectWhenFree(server.Port());
  gone->Open("FAST");
  gone->Exec("create table G (ID integer)");
  gone->Exec(
      "insert into G with recursive N(I) as (select 1 union all select I + 1 from N where I < 500) "
      "select I from N");
  ASSERT_EQ(gone->Command("tran start").Code, 200);
  gone->Exec("insert into G values (999)");
  ASSERT_EQ(gone->Command("sql select * from G").Code, 200);
  ASSERT_EQ(gone->Command("get 1").Code, 200);
  gone->ReadBlock();
  gone.reset();  // vanishes with a transaction and a result open

  // The only slot is free again, the write lock is gone and the transaction was rolled back.
  auto next = ConnectWhenFree(server.Port());
  ASSERT_EQ(next->Greeting(), "200 BROVAKTARE 1.8");
  next->Open("FAST");
  EXPECT_EQ(next->Exec("insert into G values (1000)"), 1);
  EXPECT_EQ(next->Query("select count(*) from G where ID = 999").at(0), Row{"0"});
}

TEST(LimitsTest, IdleSessionsEndAfterTheConfiguredTimeWhileActiveOnesStay) {
  testsupport::BrovaktareServer server({.IdleTimeoutSeconds = 1, .ExtraDataSources = {}});
  RawClient idle(server.Port());
  idle.Open("QS36F");
  RawClient busy(server.Port());
  busy.Open("QS36F");
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2500);
  while (std::chrono::steady_clock::now() < until) {
    ASSERT_EQ(busy.Query("select 1").size(), 1u);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  // No farewell line: the client sees a closed connection and reconnects.
  EXPECT_TRUE(idle.WaitForClose());
  EXPECT_THAT(LogWith(server, "closed: idle time-out"), HasSubstr("closed: idle time-out"));
}

TEST(LimitsTest, TheLogNamesCommandsButNoPasswordsStatementsOrValues) {
  testsupport::BrovaktareServer server;
  {
    RawClient c(server.Port());
    ASSERT_EQ(c.Command("open QS36F bob pw-s3cret").Code, 200);
    c.Query("select 'literal-s3cret'");
    EXPECT_EQ(c.Command("sql select * from table_s3cret").Code, 512);
    ASSERT_EQ(c.Command("prep select ? as V").Code, 200);
    ASSERT_EQ(c.Command("exec value-s3cret").Code, 200);
    c.ReadLine();
    c.FetchAll();
    EXPECT_EQ(c.Command("password-s3cret").Code, 500);
  }
  std::string log = LogWith(server, "#2 closed: closed by the client");
  EXPECT_THAT(log, HasSubstr("open QS36F -> 200"));
  EXPECT_THAT(log, HasSubstr("sql -> 200"));
  EXPECT_THAT(log, HasSubstr("exec -> 200"));
  EXPECT_THAT(log, HasSubstr("unknown command -> 500"));
  EXPECT_THAT(log, Not(HasSubstr("s3cret")));
  EXPECT_THAT(log, Not(HasSubstr("bob")));
}

}  // namespace
}  // namespace brovaktare_test
