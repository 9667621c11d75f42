// The gateway connection against a scripted peer: command bytes, replies, errors, reconnects.
#include <gtest/gtest.h>

#include "core/Exceptions.h"
#include "gateway/ODBCClient.h"
#include "support/Ports.h"
#include "support/ScriptedPeer.h"

using gateway::TODBCClient;
using testsupport::RowBlock;
using testsupport::ScriptedPeer;

namespace {

const std::string kHello17 = "S: 200 BROVAKTARE 1.7\r\n";
const std::string kHello18 = "S: 200 Brovaktare 1.8\r\n";

std::unique_ptr<TODBCClient> Connect(const ScriptedPeer& peer) {
  return TODBCClient::Create("127.0.0.1", 5000, peer.Port());
}

// Runs `f` and returns the message of the error of type E it raised; fails when there is none.
template <typename E, typename F>
std::string ErrorOf(F f) {
  try {
    f();
  } catch (const E& e) {
    return e.Message();
  }
  ADD_FAILURE() << "no error of the expected type";
  return {};
}

}  // namespace

TEST(ODBCClient, CreateReadsGreetingAndSendsNothingOnDestruction) {
  ScriptedPeer peer({kHello18, "E:"});
  auto c = Connect(peer);
  EXPECT_TRUE(c->Connected());
  EXPECT_EQ(c->Greeting(), "200 Brovaktare 1.8");
  EXPECT_EQ(c->FetchSize(), 200);
  EXPECT_FALSE(c->Eof());
  c.reset();
  EXPECT_TRUE(peer.Finish());
}

TEST(ODBCClient, OpenWithEmptyLoginAndItsReconnectForm) {
  ScriptedPeer peer({kHello17, "C: open QS36F", "S: 200 ok\r\n", "C: sql select 1",
                     "X:", "A:", kHello17, "C: open QS36F  ", "S: 200 ok\r\n", "C: sql select 1",
                     "S: 201 done\r\n7\r\nextra\r\n"});
  auto c = Connect(peer);
  c->OpenDatabase("QS36F", "", "");
  EXPECT_EQ(c->DatabaseName(), "QS36F");
  c->Query("select 1");
  EXPECT_EQ(c->RowsAffected(), 7);
  EXPECT_TRUE(peer.Finish());
}
