// A pass-through TCP relay between attestbud and the gateway that notes when the run connects,
// when it sends the query ("sql ...") and when the first row arrives (the reply to the first
// "get" after it), on the steady clock, without changing a byte.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace bench {

class GatewayTap {
 public:
  using Clock = std::chrono::steady_clock;

  // Listens on a free loopback port and relays every connection to 127.0.0.1:gatewayPort.
  explicit GatewayTap(unsigned short gatewayPort);
  ~GatewayTap();
  GatewayTap(const GatewayTap&) = delete;
  GatewayTap& operator=(const GatewayTap&) = delete;

  unsigned short Port() const { return port_; }
  // The moments seen so far on the first connection that sent a query.
  std::optional<Clock::time_point> Connected() const;
  std::optional<Clock::time_point> QuerySent() const;
  std::optional<Clock::time_point> FirstRow() const;

 private:
  void AcceptLoop();
  void Relay(int client);
  void Pump(int from, int to, bool fromClient);

  unsigned short gatewayPort_, port_ = 0;
  int listener_ = -1;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  std::vector<std::thread> relays_;
  mutable std::mutex mutex_;
  std::optional<Clock::time_point> connected_, querySent_, firstRow_;
  bool awaitingRow_ = false;  // the first "get" after the query has gone to the gateway
};

}  // namespace bench
