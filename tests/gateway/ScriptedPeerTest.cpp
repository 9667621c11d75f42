// The scripted peer itself: mismatches and stalled scripts become test failures, not hangs.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "core/Exceptions.h"
#include "gateway/ODBCClient.h"
#include "support/ScriptedPeer.h"

using testsupport::ScriptedPeer;

namespace {

void PlayMismatch() {
  ScriptedPeer peer({"S: 200 hi\r\n", "C: sql x", "S: 201 ok\r\n1\r\n.\r\n"});
  auto c = gateway::TODBCClient::Create("127.0.0.1", 5000, peer.Port());
  EXPECT_THROW(c->Query("y"), core::Exception);  // the peer resets instead of answering
  peer.Finish();
}

void PlayStall() {
  // The block announces 9 bytes and brings 2: client and script then wait for each other.
  ScriptedPeer peer({"S: 200 hi\r\n", "C: get 1",
                     "S: 200 ok\r\n" + std::string("\0\0\0\x09", 4) + "ab", "C: get 2"},
                    300);
  auto c = gateway::TODBCClient::Create("127.0.0.1", 5000, peer.Port());
  EXPECT_THROW(c->Fetch(1), core::ESocketError);
  peer.Finish();
}

void PlayUnfinished() {
  // The client outlives the peer, so the peer is still waiting for its line when it goes.
  std::unique_ptr<gateway::TODBCClient> c;
  ScriptedPeer peer({"S: 200 hi\r\n", "C: tran start", "S: 200 ok\r\n", "C: tran commit"});
  c = gateway::TODBCClient::Create("127.0.0.1", 5000, peer.Port());
  c->StartTransaction();
}

}  // namespace

TEST(ScriptedPeer, MismatchNamesTheStepAndTheLineReceived) {
  EXPECT_NONFATAL_FAILURE(PlayMismatch(),
                          "step 2 \"C: sql x\": expected line \"sql x\", got \"sql y\"");
}

TEST(ScriptedPeer, StalledScriptFailsAndReleasesTheClient) {
  EXPECT_NONFATAL_FAILURE(PlayStall(), "no progress for 300 ms");
}

TEST(ScriptedPeer, UnfinishedScriptIsReportedAtDestruction) {
  EXPECT_NONFATAL_FAILURE(PlayUnfinished(),
                          "script not finished, waiting at step 4 \"C: tran commit\"");
}

TEST(ScriptedPeer, ReceivedLinesAndConsecutiveConnections) {
  ScriptedPeer peer({"S: 200 a\r\n", "C: tran start", "X:", "A:", "S: 200 b\r\n", "C: tran commit",
                     "S: 200 ok\r\n"});
  {
    auto c = gateway::TODBCClient::Create("127.0.0.1", 5000, peer.Port());
    EXPECT_THROW(c->StartTransaction(), core::ESocketError);
  }
  auto c = gateway::TODBCClient::Create("127.0.0.1", 5000, peer.Port());
  EXPECT_EQ(c->Greeting(), "200 b");
  c->Commit();
  EXPECT_TRUE(peer.Finish());
  EXPECT_EQ(peer.Received(), (std::vector<std::string>{"tran start", "tran commit"}));
}
