// The notification run over a query on a scripted gateway: the bound dates, the count and summary
// lines, a row whose field cannot be read, and a parameter error that stops the run.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/NotificationRun.h"
#include "core/DateTime.h"
#include "dataset/csTables.h"
#include "gateway/csDatabase.h"
#include "support/Ports.h"
#include "support/ScriptedPeer.h"

using namespace attestbud;
using testsupport::ScriptedPeer;

namespace {

const core::TStringList kSQL = {"select EPOST,TOT,AKUTA,INTERNA from V",
                                "where RFTG=:RFTG and DUE<:RFFDAG and ENDS>:MSLUT"};

std::string FieldDefs() {
  std::string s = "<?xml version=\"1.0\"?><fielddefs>";
  // INTERNA comes as text here, as an expression column typed from its first row may.
  for (auto [name, type] :
       {std::pair{"EPOST", "string"}, {"TOT", "int32"}, {"AKUTA", "int32"}, {"INTERNA", "string"}})
    s += std::string("<field><name>") + name + "</name><datatype>" + type +
         "</datatype><size>20</size></field>";
  return s + "</fielddefs>";
}

struct Sent {
  std::string Address;
  int Tot, Akuta, Interna;
};

// The window's database and query on the peer, and a run context that records what it does.
struct RunFixture {
  explicit RunFixture(unsigned short port) {
    database.SetLoginPrompt(false);
    database.SetRemoteGateway("127.0.0.1");
    database.SetRemoteDatasource("qs36f");
    database.SetPort(port);
    database.SetName("csDatabase1");
    query = std::make_unique<dataset::TcsQuery>();
    query->SetDataBaseName("csDatabase1");
    query->SetExecuteOptions({dataset::eoCacheAll});
    query->SetSQL(kSQL);
    context.CompanyCode = "002";
    context.Dagar = "5";
    context.Logga = true;
    context.SendNotification = [this](const std::string& a, int t, int u, int i) {
      sent.push_back({a, t, u, i});
    };
    context.WriteLog = [this](const std::string& line) { log.push_back(line); };
    // Two readings of the clock on either side of midnight.
    clock = {core::TDateTime{core::EncodeDate(2008, 9, 11).Value + 0.99999},
             core::TDateTime{core::EncodeDate(2008, 9, 12).Value + 0.00001}};
    context.Now = [this] {
      core::TDateTime t = clock.at(std::min<size_t>(reads, clock.size() - 1));
      ++reads;
      return t;
    };
  }
  ~RunFixture() { query.reset(); }

  gateway::TcsDatabase database;
  std::unique_ptr<dataset::TcsQuery> query;
  NotificationRunContext context;
  std::vector<Sent> sent;
  std::vector<std::string> log;
  std::vector<core::TDateTime> clock;
  size_t reads = 0;
};

}  // namespace

TEST(NotificationRun, RowWithUnreadableFieldIsLoggedNotCountedAndTheRunGoesOn) {
  // MSLUT is today; RFFDAG counts from the second reading of the clock, past midnight.
  ScriptedPeer peer(
      {"S: 200 BROVAKTARE 1.8\r\n", "C: open qs36f", "S: 200 OK\r\n",
       "C: sql select EPOST,TOT,AKUTA,INTERNA from V where RFTG='002' and "
       "DUE<20080917 and ENDS>20080911  ",
       "S: 200 " + FieldDefs() + "\r\n", "C: get 1",
       "S: 200 ok\r\n" + testsupport::RowBlock({"anna@example.test,4,2,x"}), "C: get 200",
       "S: 200 ok\r\n" +
           testsupport::RowBlock({"bo@example.test,2,0,0", "cecilia@example.test,3,1,1"}),
       "C: get 200", "S: 522 no more rows\r\n"});
  RunFixture f(peer.Port());
  EXPECT_TRUE(RunNotifications(*f.query, f.context));
  EXPECT_TRUE(peer.Finish());
  EXPECT_EQ(f.log, (std::vector<std::string>{"Antal meddelanden att skicka: 3",
                                             "'x' is not a valid integer value",
                                             "Skickade 2 meddelanden."}));
  ASSERT_EQ(f.sent.size(), 2u);
  EXPECT_EQ(f.sent[0].Address, "bo@example.test");
  EXPECT_EQ(f.sent[1].Address, "cecilia@example.test");
  EXPECT_EQ(f.sent[1].Tot, 3);
  EXPECT_EQ(f.sent[1].Akuta, 1);
  EXPECT_EQ(f.sent[1].Interna, 1);
}

TEST(NotificationRun, ParameterOrOpenErrorIsTheOnlyLine) {
  struct Case {
    const char* dagar;
    std::string line;
  } cases[] = {
      {"x", "'x' is not a valid integer value"},
      {"5", "Unable to connect to Brovaktare \"127.0.0.1\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dagar);
    // Nothing listens on the port: the gateway is down.
    RunFixture f(testsupport::FreePort());
    f.context.Dagar = c.dagar;
    EXPECT_FALSE(RunNotifications(*f.query, f.context));
    ASSERT_EQ(f.log.size(), 1u);
    EXPECT_EQ(f.log[0].rfind(c.line, 0), 0u) << f.log[0];
    EXPECT_TRUE(f.sent.empty());
  }
}

TEST(NotificationRun, DatesAsYyyymmdd) {
  EXPECT_EQ(DateToYyyymmdd(core::EncodeDate(2008, 9, 11)), 20080911);
  EXPECT_EQ(DateToYyyymmdd(core::TDateTime{core::EncodeDate(2026, 12, 31).Value + 5}), 20270105);
}
