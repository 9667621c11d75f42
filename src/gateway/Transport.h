// TGatewaySocket: one TCP connection to the gateway with buffered reads through a TReplyReader.
#pragma once

#include <asio.hpp>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gateway/ReplyReader.h"

namespace gateway {

// Synchronous calls only, so the object can move between threads between calls. Socket failures
// raise core::ESocketError (GracefulClose() when the peer ended the stream in order); once one
// was raised, every later call raises it again without touching the socket.
class TGatewaySocket {
 public:
  TGatewaySocket();
  ~TGatewaySocket();
  TGatewaySocket(const TGatewaySocket&) = delete;
  TGatewaySocket& operator=(const TGatewaySocket&) = delete;

  // Connects with no-delay; `timeoutMs` <= 0 means no limit. Raises ESocketError on a socket
  // failure and core::ETimeoutError when the time runs out first.
  void Connect(const std::string& host, uint16_t port, int timeoutMs);
  // TCP keep-alive with the idle time before the first probe and the time between probes.
  void SetKeepAlive(int idleMs, int intervalMs);

  // Writes all bytes.
  void Write(std::string_view bytes);
  // Block until the item is complete (no time-out).
  std::string ReadLine();
  TNumericReply ReadReply();
  std::string ReadBlock();

  // The native socket, for checking its options.
  int NativeHandle();

 private:
  // Reads what has arrived (at least one byte) into the reader; `what` names the item for the
  // message when the connection ends.
  void Fill(const char* what);
  void CheckUsable();
  [[noreturn]] void Fail(const std::string& message, bool graceful);

  asio::io_context io_;
  asio::ip::tcp::socket socket_;
  TReplyReader reader_;
  std::vector<char> chunk_;
  std::string failure_;  // set once the connection failed
  bool failedGracefully_ = false;
};

}  // namespace gateway
