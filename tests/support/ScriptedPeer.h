// ScriptedPeer: a fake gateway on a loopback port that plays a script of expected and sent bytes.
//
// Each script entry starts with a letter and a colon; one blank after the colon is dropped:
//   "C: open QS36F"   expect the client to send exactly this line followed by CR LF
//   "S: 200 OK\r\n"   send these bytes exactly (any bytes, NUL and 0xFF included)
//   "X:"              close gracefully: the client reads end of stream (FIN after what was sent)
//   "R:"              reset the connection (SO_LINGER 0): the client sees a connection reset
//   "A:"              wait for the client to connect again (the first connection is implicit)
//   "E:"              expect the client to close the connection without sending anything more
//   "L:"              stop listening: the client's next connect is refused
//
//   testsupport::ScriptedPeer peer({
//       "S: 200 BROVAKTARE 1.8\r\n",
//       "C: sql select 1",
//       "X:",
//       "A:",
//       "S: 200 BROVAKTARE 1.8\r\n",
//       "C: sql select 1",
//       "S: 201 done\r\n1\r\nok\r\n",
//   });
//   auto client = gateway::TODBCClient::Create("127.0.0.1", 2000, peer.Port());
//   client->Query("select 1");
//   EXPECT_TRUE(peer.Finish());  // a mismatch or an unfinished script is a test failure
//
// On a mismatch the peer resets its connection and stops listening, so the client fails instead of
// waiting; the failure names the step and what the client sent. A script that makes no progress
// for `idleMs` (client and script waiting for each other) fails the same way; once the script has
// ended, the connection is reset after that time without a failure, so a client that still waits
// for bytes the script never sends gets an error instead of hanging. The destructor reports a
// mismatch or an unfinished script that Finish has not reported.
#pragma once

#include <asio.hpp>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace testsupport {

class ScriptedPeer {
 public:
  explicit ScriptedPeer(std::vector<std::string> script, int idleMs = 10000);
  ~ScriptedPeer();
  ScriptedPeer(const ScriptedPeer&) = delete;
  ScriptedPeer& operator=(const ScriptedPeer&) = delete;

  unsigned short Port() const { return port_; }
  // Waits until the script has been played to its end; reports a mismatch or a time-out as a test
  // failure and returns false then.
  bool Finish(int timeoutMs = 10000);
  // The lines the client sent so far, without their CR LF.
  std::vector<std::string> Received();

 private:
  void RunStep();
  void NextStep();
  void ReadLine(std::string expected);
  void ExpectEnd();
  void Accept();
  void Fail(const std::string& what);
  void Reset();
  void Watch();
  std::string Describe(size_t step) const;

  std::vector<std::string> script_;
  asio::io_context io_;
  asio::ip::tcp::acceptor acceptor_;
  asio::steady_timer watchdog_;
  int idleMs_;
  std::unique_ptr<asio::ip::tcp::socket> socket_;
  std::string in_;
  std::atomic<size_t> step_ = 0;
  unsigned short port_ = 0;

  std::mutex mutex_;
  std::condition_variable changed_;
  bool finished_ = false;  // played to the end, or stopped by a mismatch
  std::string failure_;
  bool reported_ = false;
  std::vector<std::string> received_;

  std::thread thread_;
};

// The bytes of a data block: 32-bit big-endian length, then `data`.
std::string BlockBytes(std::string_view data);
// A data block holding these rows, each followed by its NUL.
std::string RowBlock(const std::vector<std::string>& rows);

}  // namespace testsupport
