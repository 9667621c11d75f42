// The gateway connection against a scripted peer: command bytes, replies, errors, reconnects.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <functional>
#include <thread>

#include "core/Exceptions.h"
#include "gateway/ODBCClient.h"
#include "support/Ports.h"
#include "support/ScriptedPeer.h"

using core::TStringList;
using gateway::TODBCClient;
using testsupport::RowBlock;
using testsupport::ScriptedPeer;

namespace {

// The 1.7 greeting makes ExecSQL send "execsql"; the 1.8 greeting makes it send "execsql2", as the
// reconnect cases show.
const std::string kHello17 = "S: 200 BROVAKTARE 1.7\r\n";
const std::string kHello18 = "S: 200 Brovaktare 1.8\r\n";
const std::string kOk = "S: 200 ok\r\n";

// The middle argument is the connect timeout in milliseconds, as the time-out test's message shows
// for 300.
std::unique_ptr<TODBCClient> Connect(const ScriptedPeer& peer) {
  return TODBCClient::Create("127.0.0.1", 5000, peer.Port());
}

// Runs `f` and returns the error of type E that it raised; fails when there is none.
template <typename E, typename F>
std::optional<E> ErrorOf(F f) {
  try {
    f();
  } catch (const E& e) {
    return e;
  } catch (const std::exception& e) {
    ADD_FAILURE() << "other error: " << e.what();
    return std::nullopt;
  }
  ADD_FAILURE() << "no error";
  return std::nullopt;
}

template <typename E, typename F>
std::string MessageOf(F f) {
  auto e = ErrorOf<E>(f);
  // The placeholder text only makes an EXPECT_EQ mismatch readable; ErrorOf has already recorded
  // the failure.
  return e ? e->Message() : std::string("<no error>");
}

// A field-definition document with string columns of the given names.
std::string FieldDoc(std::initializer_list<std::string> names) {
  std::string doc = "<?xml version=\"1.0\"?><fielddefs>";
  for (const std::string& n : names)
    doc += "<field><name>" + n + "</name><datatype>string</datatype><size>10</size></field>";
  return doc + "</fielddefs>";
}

// Script lines after which the connection must still be in step: one more command and its reply,
// then the client closes without sending anything else.
std::vector<std::string> InStepThenEnd() {
  // The commit only gets its OK if the client read exactly the reply before it, so leftover unread
  // bytes or an extra command breaks the script.
  return {"C: tran commit", kOk, "E:"};
}

std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace

// Nothing follows "E:" except the close, so destroying the client must write no goodbye command;
// the default fetch size is 200.
TEST(ODBCClient, CreateReadsGreetingAndSendsNothingOnDestruction) {
  ScriptedPeer peer({kHello18, "E:"});
  auto c = Connect(peer);
  EXPECT_TRUE(c->Connected());
  EXPECT_EQ(c->Greeting(), "200 Brovaktare 1.8");
  EXPECT_EQ(c->FetchSize(), 200);
  EXPECT_FALSE(c->Eof());
  EXPECT_EQ(c->DatabaseName(), "");
  c.reset();
  EXPECT_TRUE(peer.Finish());
}

TEST(ODBCClient, BytesOfEveryCommand) {
  struct Case {
    std::string name;
    std::vector<std::string> exchange;
    std::function<void(TODBCClient&)> run;
  };
  // Returns a case body that sends one sys request of the given kind, always with "T" as the
  // argument.
  auto sys = [](gateway::TcsSysRequest kind) {
    return [kind](TODBCClient& c) {
      TStringList l;
      c.SysRequest(kind, "T", l);
    };
  };
  // Each case checks the exact wire form of one command and how much of the reply it reads, for
  // example "select *\r\nfrom T\rX" goes out as "select * from T\rX", and "update t\r\n set a=1"
  // as "update t  set a=1" with two spaces, because each CR LF turns into a space while a lone CR
  // stays.
  const std::vector<Case> cases = {
      {"sql flattens CR LF only",
       {"C: sql select * from T\rX", "S: 201 ok\r\n0\r\nx\r\n"},
       [](TODBCClient& c) { c.Query("select *\r\nfrom T\rX"); }},
      {"execsql",
       {"C: execsql update t  set a=1", "S: 200 ok\r\n3\r\n.\r\n"},
       [](TODBCClient& c) { c.ExecSQL("update t\r\n set a=1"); }},
      {"sqlbatch, lines unflattened",
       {"C: sqlbatch", "C: insert 1", "C: insert", "C: 2", "C: .", "S: done\r\n"},
       [](TODBCClient& c) {
         // "insert\r\n2" goes out as two lines, "insert" and "2", and the batch ends with a "."
         // line.
         c.ExecBatch(TStringList{"insert 1", "insert\r\n2"});
       }},
      {"exec with values",
       {"C: exec 1,abc,a,b", "S: 201 ok\r\n2\r\n.\r\n"},
       [](TODBCClient& c) {
         TStringList v{"1", "abc", "a,b"};
         // The values are joined with commas as they are, with no quoting.
         c.ExecPrepared(&v);
       }},
      {"exec with an empty list",
       {"C: exec ", "S: 201 ok\r\n2\r\n.\r\n"},
       [](TODBCClient& c) {
         TStringList v;
         // With a list, even an empty one, the count line and the "." line are read; with nullptr
         // only the reply line is read.
         c.ExecPrepared(&v);
       }},
      {"exec without a list reads only the reply",
       {"C: exec ", "S: 201 ok\r\n"},
       [](TODBCClient& c) { c.ExecPrepared(nullptr); }},
      {"call quotes values",
       {"C: call P,\"1\",\"x\"\"y\"", "S: 200 ok\r\n.\r\n", "C: clear", kOk},
       [](TODBCClient& c) {
         TStringList p{"A=1", "B=x\"y"};
         // Only the value of each Name=Value entry is sent, in double quotes with inner quotes
         // doubled, and a "clear" follows the call.
         c.CallProc("P", &p);
       }},
      {"call without parameters",
       {"C: call P,", kOk, "C: clear", kOk},
       [](TODBCClient& c) { c.CallProc("P", nullptr); }},
      {"prep",
       {"C: prep select ? from t", kOk},
       [](TODBCClient& c) { c.PrepareStatement("select ?\r\nfrom t"); }},
      {"clear", {"C: clear", kOk}, [](TODBCClient& c) { c.ClearStatement(); }},
      {"tran start", {"C: tran start", kOk}, [](TODBCClient& c) { c.StartTransaction(); }},
      {"tran rollback", {"C: tran rollback", kOk}, [](TODBCClient& c) { c.Rollback(); }},
      {"get", {"C: get 17", "S: 522 none\r\n"}, [](TODBCClient& c) { EXPECT_TRUE(c.Fetch(17)); }},
      {"sys getconfig", {"C: sys getconfig", kOk, "S: .\r\n"}, sys(gateway::srGetConfig)},
      {"sys datasourcenames",
       {"C: sys datasourcenames ", kOk, "S: .\r\n"},
       sys(gateway::srDataSourceNames)},
      {"sys databasenames",
       {"C: sys databasenames ", kOk, "S: .\r\n"},
       sys(gateway::srDatabaseNames)},
      {"sys tablenames", {"C: sys tablenames T", kOk, "S: .\r\n"}, sys(gateway::srTableNames)},
      {"sys indexnames", {"C: sys indexnames T", kOk, "S: .\r\n"}, sys(gateway::srIndexNames)},
      {"sys indexfields", {"C: sys indexfields T", kOk, "S: .\r\n"}, sys(gateway::srIndexFields)},
      {"sys defaultindexfields",
       {"C: sys defaultindexfields T", kOk, "S: .\r\n"},
       sys(gateway::srDefaultIndexFields)},
      {"sys customdata", {"C: sys customdata ", kOk, "S: .\r\n"}, sys(gateway::srCustomData)},
      {"sys setconfig sends the lines and reads nothing more",
       {"C: sys setconfig", kOk, "C: a=1", "C: b=2"},
       [](TODBCClient& c) {
         TStringList l{"a=1", "b=2"};
         // The request line gets its reply first, then the lines are sent with no closing "." and
         // no further reply is read.
         c.SysRequest(gateway::srSetConfig, "", l);
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // The 1.7 greeting is used so that ExecSQL uses its older form.
    std::vector<std::string> script{kHello17};
    script = Concat(Concat(script, k.exchange), InStepThenEnd());
    ScriptedPeer peer(script);
    auto c = Connect(peer);
    k.run(*c);
    // The commit from InStepThenEnd proves that the case left the connection in step.
    c->Commit();
    c.reset();
    EXPECT_TRUE(peer.Finish());
  }
}

TEST(ODBCClient, OpenWithEmptyLoginAndItsReconnectForm) {
  // The first open leaves out the empty user and password, but the reopen after the break sends
  // "open QS36F" plus two spaces; the query is then sent again on the new connection.
  ScriptedPeer peer({kHello17, "C: open QS36F", kOk, "C: sql select 1", "X:", "A:", kHello17,
                     "C: open QS36F  ", kOk, "C: sql select 1", "S: 201 done\r\n7\r\nextra\r\n"});
  auto c = Connect(peer);
  c->OpenDatabase("QS36F", "", "");
  EXPECT_EQ(c->DatabaseName(), "QS36F");
  c->Query("select 1");
  // The count comes from the second reconnect's 201 reply; the line after it is read and not
  // treated as an error.
  EXPECT_EQ(c->RowsAffected(), 7);
  EXPECT_TRUE(peer.Finish());
}

TEST(ODBCClient, OpenRefusedKeepsTheRememberedDatabase) {
  ScriptedPeer peer({kHello17, "C: open A u p", kOk, "C: open B v", "S: 404 no such\r\n",
                     "C: open C", "S: 200-still\r\n200 fine\r\n"});
  auto c = Connect(peer);
  c->OpenDatabase("A", "u", "p");
  // A 404 reply to open turns into a message that names the database and the host.
  EXPECT_EQ(MessageOf<core::Exception>([&] { c->OpenDatabase("B", "v", ""); }),
            "Database B not found on server 127.0.0.1");
  // The failed open keeps the database, user and password of the last open that succeeded.
  EXPECT_EQ(c->DatabaseName(), "A");
  EXPECT_EQ(c->UserName(), "u");
  EXPECT_EQ(c->Password(), "p");
  c->OpenDatabase("C", "", "");
  EXPECT_EQ(c->DatabaseName(), "C");
  EXPECT_TRUE(peer.Finish());
}

TEST(ODBCClient, GreetingOfAFullGatewayFailsAnyOtherIsAccepted) {
  {
    // A 300 code is enough to refuse even with no separator after it, and the connection is closed
    // before the error is raised.
    ScriptedPeer peer({"S: 300whatever follows\r\n", "E:"});
    EXPECT_EQ(MessageOf<core::Exception>([&] { Connect(peer); }),
              "Maximalt antal anslutningar till Brovaktare har uppn\xE5tts. F\xF6rs\xF6k igen "
              "senare");
    EXPECT_TRUE(peer.Finish());  // the failed connection was closed
  }
  {
    ScriptedPeer peer({"S: hello, no code at all\r\n"});
    // A greeting with no reply code is accepted and kept word for word.
    EXPECT_EQ(Connect(peer)->Greeting(), "hello, no code at all");
    EXPECT_TRUE(peer.Finish());
  }
}

TEST(ODBCClient, ConnectRefusedNamesHostAndSocketError) {
  unsigned short port = testsupport::FreePort();
  // The free port has no listener, so the error names the host and the socket's own error text.
  EXPECT_EQ(MessageOf<core::EODBCError>([&] { TODBCClient::Create("127.0.0.1", 2000, port); }),
            "Unable to connect to Brovaktare \"127.0.0.1\": Connection refused");
}

TEST(ODBCClient, ConnectTimeOutIsATimeoutError) {
  // A listener whose accept queue is full drops further connection attempts unanswered.
  asio::io_context io;
  asio::ip::tcp::acceptor full(io);
  full.open(asio::ip::tcp::v4());
  full.bind({asio::ip::address_v4::loopback(), 0});
  full.listen(0);
  const unsigned short port = full.local_endpoint().port();
  std::vector<std::unique_ptr<asio::ip::tcp::socket>> fillers;
  for (int i = 0; i < 2; ++i) {
    // Started without running `io`: the connect call is issued at once and never waited for.
    auto s = std::make_unique<asio::ip::tcp::socket>(io);
    s->async_connect({asio::ip::address_v4::loopback(), port}, [](const asio::error_code&) {});
    fillers.push_back(std::move(s));
  }
  // The pause gives the two filler connects time to reach the queue before the real attempt.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(MessageOf<core::ETimeoutError>([&] { TODBCClient::Create("127.0.0.1", 300, port); }),
            "Connect to \"127.0.0.1\" timed out after 300 ms");
  // The upper bound shows that the 300 ms deadline ended the attempt, not the system's much longer
  // connect timeout.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

TEST(ODBCClient, SocketOptionsOfTheFirstConnection) {
  ScriptedPeer peer({kHello17});
  auto c = Connect(peer);
  int fd = c->NativeSocketHandle();
  auto opt = [fd](int level, int name) {
    // Starting at -1 makes an option that was never set show up as a mismatch.
    int v = -1;
    socklen_t len = sizeof v;
    EXPECT_EQ(getsockopt(fd, level, name, &v, &len), 0);
    return v;
  };
  EXPECT_EQ(opt(IPPROTO_TCP, TCP_NODELAY), 1);
  EXPECT_EQ(opt(SOL_SOCKET, SO_KEEPALIVE), 1);
  EXPECT_EQ(opt(IPPROTO_TCP, TCP_KEEPIDLE), 60);
  EXPECT_EQ(opt(IPPROTO_TCP, TCP_KEEPINTVL), 1);
  EXPECT_TRUE(peer.Finish());
}

TEST(ODBCClient, ReplyErrorCarriesTheCodeAndTheConnectionStaysUsable) {
  ScriptedPeer peer({kHello17, "C: tran start", "S: 500-not\r\n500 now\r\n", "C: tran start",
                     "S: 2x0 bad code\r\n", "C: tran start", kOk});
  auto c = Connect(peer);
  auto e = ErrorOf<core::EReplyError>([&] { c->StartTransaction(); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->Code(), 500);
  // The message keeps the text after each code and separator, with CR LF after every line.
  EXPECT_EQ(e->Message(), "not\r\nnow\r\n");
  EXPECT_EQ(MessageOf<core::EReplyError>([&] { c->StartTransaction(); }),
            "Reply Code is not valid: 2x0");
  c->StartTransaction();
  EXPECT_TRUE(peer.Finish());
}

TEST(ODBCClient, CountsAndFailuresOfStatements) {
  ScriptedPeer peer({kHello17, "C: sql delete", "S: 201 ok\r\n-12\r\nx\r\n", "C: sql bad",
                     "S: 512-syntax error\r\n512 near x\r\n", "C: execsql bad",
                     "S: 512 no table\r\n", "C: sql other", "S: 503 what\r\n", "C: sql odd",
                     "S: 201 ok\r\nabc\r\n"});
  auto c = Connect(peer);
  c->Query("delete");
  EXPECT_EQ(c->RowsAffected(), -12);
  // The line after the count is not a field document, so no fields are set.
  EXPECT_EQ(c->FieldCount(), 0);
  EXPECT_EQ(MessageOf<core::Exception>([&] { c->Query("bad"); }), "syntax error\r\nnear x\r\n");
  EXPECT_EQ(MessageOf<core::Exception>([&] { c->ExecSQL("bad"); }), "no table\r\n");
  auto e = ErrorOf<core::EReplyError>([&] { c->Query("other"); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->Code(), 503);
  // The 503 is the only one raised as an EReplyError carrying its code; the 512 replies show up as
  // their text.
  EXPECT_EQ(MessageOf<core::EConvertError>([&] { c->Query("odd"); }),
            "'abc' is not a valid integer value");
  // The failed conversion leaves the count of the earlier delete unchanged.
  EXPECT_EQ(c->RowsAffected(), -12);
  EXPECT_TRUE(peer.Finish());
}

TEST(ODBCClient, ExecuteWordFollowsTheGreeting) {
  struct Case {
    std::string greeting;
    bool v2;
  } cases[] = {
      {"200 BROVAKTARE 1.7", false},  {"200 Brovaktare 1.7", false},
      {"200 brovaktare 1.8", true},   {"200 BroVaktare 1.7.1", true},
      {"200 BROVAKTARE 1.10", false}, {"200 BROVAKTARE 1.6", false},
      {"200 BROVAKTARE 2", true},     {"", false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.greeting);
    EXPECT_EQ(gateway::GreetingSelectsExecSQL2(k.greeting), k.v2);
  }
}

TEST(ODBCClient, ExecSqlCountLines) {
  ScriptedPeer peer(
      {kHello17, "C: execsql update", "S: 200 ok\r\n3\r\n.\r\n", "C: execsql x", "S: 201 ok\r\n"});
  auto c = Connect(peer);
  c->ExecSQL("update");
  EXPECT_EQ(c->RowsAffected(), 3);
  // 201 is not an answer to "execsql": a reply error, the count stays.
  EXPECT_EQ(ErrorOf<core::EReplyError>([&] { c->ExecSQL("x"); })->Code(), 201);
  EXPECT_EQ(c->RowsAffected(), 3);
  EXPECT_TRUE(peer.Finish());
}

TEST(ODBCClient, ExecSql2TakesTheCountFromTheReply) {
  // With "execsql2" the count is the reply's text after the code; text that is not a number gives
  // 0 and not an error.
  ScriptedPeer peer({"S: 200 Brovaktare 1.7.1\r\n", "C: execsql2 update", "S: 200 5\r\n",
                     "C: execsql2 update", "S: 200 x\r\n", "C: tran commit", kOk});
  auto c = Connect(peer);
  c->ExecSQL("update");
  EXPECT_EQ(c->RowsAffected(), 5);
  c->ExecSQL("update");
  EXPECT_EQ(c->RowsAffected(), 0);
  // The commit only gets its OK if neither execsql2 reply left anything unread.
  c->Commit();
  EXPECT_TRUE(peer.Finish());
}

TEST(ODBCClient, BatchFailureIsTheReplyLine) {
  // Only the 512 line fails the batch; "done" and "anything else" are accepted, so not every reply
  // without 200 is an error.
  ScriptedPeer peer({kHello17, "C: sqlbatch", "C: a", "C: .", "S: 512 it broke here\r\n",
                     "C: sqlbatch", "C: .", "S: anything else\r\n"});
  auto c = Connect(peer);
  // The failing reply line comes back whole as the message.
  EXPECT_EQ(MessageOf<core::EODBCError>([&] { c->ExecBatch(TStringList{"a"}); }),
            "512 it broke here");
  // An empty list sends only "sqlbatch" and the closing ".".
  c->ExecBatch(TStringList{});
  EXPECT_TRUE(peer.Finish());
}

TEST(ODBCClient, QueryWalksRowsAcrossBlocks) {
  // After Query the first get asks for one row; later gets ask for the fetch size, here 2.
  ScriptedPeer peer(
      {kHello17, "C: sql select a,b from t", kOk, "S: " + FieldDoc({"A", "B"}) + "\r\n", "C: get 1",
       "S: 200 ok\r\n" + RowBlock({"1,x"}), "C: get 2",
       "S: 200 ok\r\n" + RowBlock({"2,y", "3,\"z z\""}), "C: get 2", "S: 522 end\r\n"});
  auto c = Connect(peer);
  c->SetFetchSize(2);
  c->Query("select a,b from t");
  EXPECT_EQ(c->FieldCount(), 2);
  ASSERT_EQ(c->FieldDefs().size(), 2u);
  EXPECT_EQ(c->FieldDefs()[1].Key, "B");
  EXPECT_FALSE(c->Eof());
  EXPECT_EQ(c->Values(), (std::vector<std::string>{"1", "x"}));
  c->Next();
  EXPECT_EQ(c->Values(), (std::vector<std::string>{"2", "y"}));
  c->Next();
  // The quotes around "z z" are removed, and its space is kept.
  EXPECT_EQ(c->Values(), (std::vector<std::string>{"3", "z z"}));
  c->Next();
  EXPECT_TRUE(c->Eof());
  // Once at the end, Next raises an error and sends nothing, since the script has no further line.
  EXPECT_EQ(MessageOf<core::EODBCError>([&] { c->Next(); }), "Read past end-of-file not allowed");
  EXPECT_TRUE(peer.Finish());
}

TEST(ODBCClient, QueryWithoutRowsAndDocumentInTheReplyText) {
  // Here the field document comes in the 200 reply's own text and not on a line after an OK.
  ScriptedPeer peer({kHello17, "C: sql select", "S: 200 " + FieldDoc({"N"}) + "\r\n", "C: get 1",
                     "S: 522 none\r\n"});
  auto c = Connect(peer);
  c->Query("select");
  EXPECT_EQ(c->FieldCount(), 1);
  // The 522 answer to the first get leaves the query at its end at once.
  EXPECT_TRUE(c->Eof());
  EXPECT_TRUE(peer.Finish());
}

TEST(ODBCClient, ExecPreparedAppliesOutputValuesThenOpensTheResult) {
  // The first exec gets a 201 with a count and output values; the second gets a 200 whose output
  // list is followed by a field document, so a result opens with a get for the full fetch size.
  ScriptedPeer peer({kHello17, "C: exec 1,2", "S: 201 ok\r\n4\r\nA=9\r\nB=\r\nC=3\r\n.\r\n",
                     "C: exec 5,C=1", "S: 200 ok\r\nC=\r\n.\r\n", "S: " + FieldDoc({"N"}) + "\r\n",
                     "C: get 200", "S: 200 ok\r\n" + RowBlock({"42"})});
  auto c = Connect(peer);
  TStringList values{"1", "2"};
  c->ExecPrepared(&values);
  EXPECT_EQ(c->RowsAffected(), 4);
  // Output values with a value are appended after the sent values, and "B=" with an empty value
  // adds nothing.
  EXPECT_EQ(values, (TStringList{"1", "2", "A=9", "C=3"}));
  TStringList second{"5", "C=1"};
  c->ExecPrepared(&second);
  // "C=" in the reply removes the sent "C=1" entry, leaving only "5".
  EXPECT_EQ(second, (TStringList{"5"}));
  EXPECT_EQ(c->FieldCount(), 1);
  EXPECT_EQ(c->Values(), (std::vector<std::string>{"42"}));
  EXPECT_TRUE(peer.Finish());
}

TEST(ODBCClient, CallProcReplacesValuesByPosition) {
  // The reply's names X, Y, Z and W matter only by position: the first and third positions are
  // changed, the second is removed, and extra ones are appended.
  ScriptedPeer peer({kHello17, "C: call P,\"1\",\"2\",\"3\"",
                     "S: 201 ok\r\n6\r\nX=10\r\nY=\r\nZ=30\r\nW=40\r\n.\r\n", "C: clear", kOk,
                     "C: call Q,", "S: 200 ok\r\n", "C: clear", "S: 500 no\r\n"});
  auto c = Connect(peer);
  TStringList p{"A=1", "B=2", "C=3"};
  c->CallProc("P", &p);
  EXPECT_EQ(c->RowsAffected(), 6);
  // Y= removes B; Z then refers to the shortened list's third entry (none), so it is appended.
  EXPECT_EQ(p, (TStringList{"A=10", "C=3", "Z=30", "W=40"}));
  // Without parameters a 200 reply carries no list; the error of the "clear" that follows reaches
  // the caller.
  EXPECT_EQ(ErrorOf<core::EReplyError>([&] { c->CallProc("Q", nullptr); })->Code(), 500);
  EXPECT_TRUE(peer.Finish());
}

TEST(ODBCClient, BrokenConnectionMeansOneReconnectAndTheSameExchangeAgain) {
  struct Case {
    std::string name;
    std::vector<std::string> exchange;  // what the client sends, the same on both connections
    std::vector<std::string> answer;    // the rest, on the new connection
    std::function<void(TODBCClient&)> run;
  };
  // Each command that may be retried, with the exchange that is repeated word for word on the new
  // connection; the 1.8 greeting is why ExecSQL shows as "execsql2".
  const std::vector<Case> cases = {
      {"sql",
       {"C: sql select 1"},
       {"S: 201 ok\r\n4\r\n.\r\n"},
       [](TODBCClient& c) {
         c.Query("select 1");
         EXPECT_EQ(c.RowsAffected(), 4);
       }},
      {"execsql",
       {"C: execsql2 update"},
       {"S: 200 4\r\n"},
       [](TODBCClient& c) {
         c.ExecSQL("update");
         EXPECT_EQ(c.RowsAffected(), 4);
       }},
      {"exec", {"C: exec "}, {"S: 201 ok\r\n"}, [](TODBCClient& c) { c.ExecPrepared(nullptr); }},
      {"call",
       {"C: call P,"},
       {kOk, "C: clear", kOk},
       [](TODBCClient& c) { c.CallProc("P", nullptr); }},
      {"sqlbatch",
       {"C: sqlbatch", "C: a", "C: b", "C: ."},
       {"S: ok\r\n"},
       [](TODBCClient& c) {
         c.ExecBatch(TStringList{"a", "b"});
       }},
  };
  for (const Case& k : cases) {
    for (const char* breakIt : {"X:", "R:"}) {
      SCOPED_TRACE(k.name + " " + breakIt);
      std::vector<std::string> script =
          Concat(Concat({kHello18, "C: open DB u p", kOk}, k.exchange), {breakIt, "A:"});
      script = Concat(Concat(script, {kHello18, "C: open DB u p", kOk}), k.exchange);
      script = Concat(Concat(script, k.answer), InStepThenEnd());
      ScriptedPeer peer(script);
      auto c = Connect(peer);
      c->OpenDatabase("DB", "u", "p");
      k.run(*c);
      c->Commit();
      c.reset();
      EXPECT_TRUE(peer.Finish());
    }
  }
}

TEST(ODBCClient, SecondBreakPropagatesWithoutAThirdAttempt) {
  // The first break is retried once; a break on the retried connection reaches the caller, and
  // nothing more can connect.
  ScriptedPeer peer({kHello17, "C: sql s", "R:", "A:", kHello17, "C: sql s", "X:", "L:"});
  auto c = Connect(peer);
  auto e = ErrorOf<core::ESocketError>([&] { c->Query("s"); });
  ASSERT_TRUE(e);
  // The X: break on the second connection shows up as a graceful close.
  EXPECT_TRUE(e->GracefulClose());
  EXPECT_EQ(e->Message(), "Connection closed by Brovaktare while reading a reply");
  EXPECT_TRUE(peer.Finish());
}

TEST(ODBCClient, NoRetryForCommandsOutsideTheRule) {
  struct Case {
    std::string line;
    std::function<void(TODBCClient&)> run;
  };
  // Fetches, transactions, prepares and opens are not repeated after a break.
  const std::vector<Case> cases = {
      {"C: get 200", [](TODBCClient& c) { c.Fetch(200); }},
      {"C: tran start", [](TODBCClient& c) { c.StartTransaction(); }},
      {"C: prep p", [](TODBCClient& c) { c.PrepareStatement("p"); }},
      {"C: open D", [](TODBCClient& c) { c.OpenDatabase("D", "", ""); }},
  };
  for (const Case& k : cases) {
    for (const char* breakIt : {"X:", "R:"}) {
      SCOPED_TRACE(k.line + " " + breakIt);
      // Were the client to reconnect, it would meet a closed port and raise another error.
      ScriptedPeer peer({kHello17, "L:", k.line, breakIt});
      auto c = Connect(peer);
      auto e = ErrorOf<core::ESocketError>([&] { k.run(*c); });
      ASSERT_TRUE(e);
      // The X: break must show up as a graceful close, and the R: break as one that is not
      // graceful.
      EXPECT_EQ(e->GracefulClose(), std::string(breakIt) == "X:");
      EXPECT_TRUE(peer.Finish());
      // The failed socket keeps failing the same way without touching the wire.
      EXPECT_TRUE(ErrorOf<core::ESocketError>([&] { c->Fetch(1); }));
    }
  }
}

TEST(ODBCClient, SysRequestRetriesAfterAResetOnly) {
  {
    // After the R: break the request is sent again on a new connection, and the names are added
    // after the entries already in the list.
    ScriptedPeer peer({kHello17, "C: sys indexnames T", "R:", "A:", kHello17, "C: sys indexnames T",
                       kOk, "S: I1\r\nI2\r\n.\r\n", "C: sys indexnames U", kOk, "S: .\r\n"});
    auto c = Connect(peer);
    TStringList l{"old"};
    c->SysRequest(gateway::srIndexNames, "T", l);
    EXPECT_EQ(l, (TStringList{"old", "I1", "I2"}));
    c->SysRequest(gateway::srIndexNames, "U", l);
    // An empty answer adds nothing and keeps the earlier entries.
    EXPECT_EQ(l, (TStringList{"old", "I1", "I2"}));
    EXPECT_TRUE(peer.Finish());
  }
  {
    ScriptedPeer peer({kHello17, "L:", "C: sys customdata ", "X:"});
    auto c = Connect(peer);
    TStringList l;
    // After the X: break the sys request is not repeated; the error reaches the caller.
    EXPECT_TRUE(ErrorOf<core::ESocketError>([&] { c->SysRequest(gateway::srCustomData, "", l); }));
    EXPECT_TRUE(peer.Finish());
  }
}

TEST(ODBCClient, FailedReconnects) {
  {
    // Refused: the connection is marked not connected.
    ScriptedPeer peer({kHello17, "L:", "C: sql s", "X:"});
    auto c = Connect(peer);
    // A refused reconnect turns into a lost-connection error and leaves the client not connected.
    EXPECT_EQ(MessageOf<core::EODBCError>([&] { c->Query("s"); }), "Connection to Brovaktare lost");
    EXPECT_FALSE(c->Connected());
    EXPECT_EQ(MessageOf<core::Exception>([&] { c->ExecSQL("x"); }), "Not connected to Brovaktare.");
    // Once not connected, even ClearStatement, which otherwise swallows its errors, fails before
    // anything is sent.
    EXPECT_EQ(MessageOf<core::Exception>([&] { c->ClearStatement(); }),
              "Not connected to Brovaktare.");
    EXPECT_TRUE(peer.Finish());
  }
  {
    // The database cannot be reopened: the reply error reaches the caller.
    ScriptedPeer peer({kHello17, "C: open DB", kOk, "C: sql s", "X:", "A:", kHello17,
                       "C: open DB  ", "S: 404 gone\r\n"});
    auto c = Connect(peer);
    c->OpenDatabase("DB", "", "");
    // The 404 from the reopen reaches the caller as an EReplyError, and the client is left not
    // connected.
    EXPECT_EQ(ErrorOf<core::EReplyError>([&] { c->Query("s"); })->Code(), 404);
    EXPECT_FALSE(c->Connected());
    EXPECT_TRUE(peer.Finish());
  }
  {
    // A full gateway on reconnect.
    ScriptedPeer peer({kHello17, "C: sql s", "R:", "A:", "S: 300 full\r\n"});
    auto c = Connect(peer);
    // A full gateway on reconnect raises the same full-gateway message as on Create.
    EXPECT_EQ(MessageOf<core::Exception>([&] { c->Query("s"); }).substr(0, 8), "Maximalt");
    EXPECT_TRUE(peer.Finish());
  }
}

TEST(ODBCClient, ClearStatementSwallowsErrorsOfTheExchange) {
  // A 500 reply and a closed connection during "clear" both end without an error reaching the
  // caller.
  ScriptedPeer peer({kHello17, "C: clear", "S: 500 no result\r\n", "C: clear", "X:"});
  auto c = Connect(peer);
  c->ClearStatement();
  c->ClearStatement();
  EXPECT_TRUE(peer.Finish());
}

TEST(ODBCClient, StreamEndingInsideAnItemIsAClearError) {
  struct Case {
    std::vector<std::string> script;
    std::string message;
    std::function<void(TODBCClient&)> run;
  };
  // The stream ends inside a continued reply line, after a length prefix of 16 followed by only
  // "abc", inside the four-byte prefix itself, and inside a line with no CR LF; each message names
  // the item that was being read.
  const std::vector<Case> cases = {
      {{"C: tran start", "S: 200-more to come\r\n200"},
       "Connection closed by Brovaktare while reading a reply",
       [](TODBCClient& c) { c.StartTransaction(); }},
      {{"C: get 5", "S: 200 ok\r\n" + std::string("\0\0\0\x10", 4) + "abc"},
       "Connection closed by Brovaktare while reading a data block",
       [](TODBCClient& c) { c.Fetch(5); }},
      {{"C: get 5", "S: 200 ok\r\n\0\0"},
       "Connection closed by Brovaktare while reading a data block",
       [](TODBCClient& c) { c.Fetch(5); }},
      {{"C: execsql x", "S: 200 ok\r\n3\r\npart"},
       "Connection closed by Brovaktare while reading a line",
       [](TODBCClient& c) { c.ExecSQL("x"); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.message);
    ScriptedPeer peer(Concat(Concat({kHello17}, k.script), {"X:"}));
    auto c = Connect(peer);
    EXPECT_EQ(MessageOf<core::ESocketError>([&] { k.run(*c); }), k.message);
    EXPECT_TRUE(peer.Finish());
  }
}

TEST(ODBCClient, NegativeBlockLengthFailsTheFetch) {
  // The prefix is read as a signed big-endian 32-bit number, so a set top bit with zeros after it
  // gives -2147483648, which is rejected and not used as a size.
  ScriptedPeer peer({kHello17, "C: get 1", "S: 200 ok\r\n" + std::string("\x80\0\0\0", 4)});
  auto c = Connect(peer);
  EXPECT_EQ(MessageOf<core::EODBCError>([&] { c->Fetch(1); }),
            "Invalid data block length -2147483648 from Brovaktare");
  EXPECT_TRUE(peer.Finish());
}

TEST(ODBCClient, ConnectionMovesBetweenThreads) {
  ScriptedPeer peer({kHello17, "C: sql s", kOk, "S: " + FieldDoc({"N"}) + "\r\n", "C: get 1",
                     "S: 200 ok\r\n" + RowBlock({"1"}), "C: get 200",
                     "S: 200 ok\r\n" + RowBlock({"2"}), "C: clear", kOk});
  std::unique_ptr<TODBCClient> c;
  // Each thread is joined before the next step, so the client is used on several threads but never
  // by two at once.
  std::thread([&] { c = Connect(peer); }).join();
  std::thread([&] { c->Query("s"); }).join();
  // Next, run on the main thread, sends the second get, asking for the full fetch size of 200.
  c->Next();
  EXPECT_EQ(c->Values(), (std::vector<std::string>{"2"}));
  std::thread([&] { c->ClearStatement(); }).join();
  EXPECT_TRUE(peer.Finish());
}

TEST(ODBCClient, RepliesAndBlocksCutAtAwkwardPlacesOnTheWire) {
  // Each "S:" goes out on its own: cuts inside a reply line, the length prefix and a row.
  ScriptedPeer peer({"S: 200 BROVAK", "S: TARE 1.7\r", "S: \n", "C: sql s", "S: 2", "S: 00-x\r\n2",
                     "S: 00 y\r\n" + FieldDoc({"A", "B"}).substr(0, 9),
                     "S: " + FieldDoc({"A", "B"}).substr(9) + "\r\n", "C: get 1",
                     "S: 200 ok\r\n" + std::string("\0\0", 2), "S: " + std::string("\0\x0B", 2),
                     "S: 1,\"a", std::string("S: \"\"b\"\0", 8), std::string("S: 2\0", 5),
                     "C: get 200", "S: 522", "S: \r\n"});
  // "localhost" is used here, so the host name must resolve and not just parse as an address.
  auto c = TODBCClient::Create("localhost", 5000, peer.Port());
  EXPECT_EQ(c->Greeting(), "200 BROVAKTARE 1.7");
  c->Query("s");
  EXPECT_EQ(c->FieldCount(), 2);
  // The doubled quote inside the quoted value comes back as one quote, and a NUL byte ends each
  // row.
  EXPECT_EQ(c->Values(), (std::vector<std::string>{"1", "a\"b"}));
  c->Next();
  EXPECT_EQ(c->Values(), (std::vector<std::string>{"2"}));
  c->Next();
  // The "522" and its CR LF arrive in separate writes and still end the rows.
  EXPECT_TRUE(c->Eof());
  EXPECT_TRUE(peer.Finish());
}
