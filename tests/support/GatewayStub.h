// GatewayStub: a fake gateway on a loopback port that serves any number of connections at once
// with fixed answers, and counts the connections that are open.
#pragma once

#include <asio.hpp>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// Every connection gets the greeting; each line gets one answer:
//   "open ..."      200 OK            "tran ..." and "clear"   200 OK
//   "execsql2 ..."  200 1             "sys ..."                200 OK and an empty list
//   anything else   512 with a message
// It suits tests about how many connections a client keeps, not about exact exchanges (those use
// ScriptedPeer).
class GatewayStub {
 public:
  GatewayStub();
  ~GatewayStub();
  GatewayStub(const GatewayStub&) = delete;
  GatewayStub& operator=(const GatewayStub&) = delete;

  unsigned short Port() const { return port_; }
  int Accepted();
  // Connections that the client has not closed yet.
  int OpenConnections();
  // Waits until exactly `count` connections are open; false after `timeoutMs`.
  bool WaitForOpen(int count, int timeoutMs = 5000);
  // Every line received, on all connections, in the order they arrived.
  std::vector<std::string> Received();

 private:
  struct Session;
  void Accept();
  void Read(std::shared_ptr<Session> s);
  void Closed();

  asio::io_context io_;
  asio::ip::tcp::acceptor acceptor_;
  unsigned short port_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
  int accepted_ = 0;
  int open_ = 0;
  std::vector<std::string> received_;
  std::vector<std::weak_ptr<Session>> sessions_;
  std::thread thread_;
};

}  // namespace testsupport
