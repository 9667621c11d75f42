// The bytes of one SMTP connection: TCP with a deadline on every operation, and TLS on demand.
#pragma once

#include <asio.hpp>
#include <asio/ssl.hpp>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "mail/SMTPReply.h"
#include "mail/SMTPSession.h"

namespace mail {

// Every operation runs asynchronously on the connection's own io_context for at most its
// time-out (a blocking read ignores SO_RCVTIMEO). A failed or timed-out operation closes the
// connection and raises core::ESocketError or core::ETimeoutError.
class TSMTPConnection {
 public:
  TSMTPConnection();
  ~TSMTPConnection();
  TSMTPConnection(const TSMTPConnection&) = delete;
  TSMTPConnection& operator=(const TSMTPConnection&) = delete;

  // Resolves the host and connects to the first of its addresses that accepts.
  void Connect(const std::string& host, unsigned short port, std::chrono::milliseconds timeout);
  void Connect(const asio::ip::address& address, unsigned short port,
               std::chrono::milliseconds timeout);
  void Write(std::string_view bytes, std::chrono::milliseconds timeout, const std::string& what);
  TSMTPReply ReadReply(std::chrono::milliseconds timeout, const std::string& what);
  // TLS handshake on the open connection; the server's certificate is not verified, as with
  // opportunistic TLS, where the only alternative is sending in the clear.
  void StartTls(std::chrono::milliseconds timeout);
  void Close();

  bool Connected() const { return socket_.is_open(); }
  bool Tls() const { return tls_.has_value(); }

 private:
  template <class Endpoints>
  void ConnectTo(const Endpoints& endpoints, std::chrono::milliseconds timeout,
                 const std::string& what);
  // Runs the io_context until `done` or the time-out; a time-out closes and raises.
  void Wait(const bool& done, std::chrono::milliseconds timeout, const std::string& what);
  [[noreturn]] void Fail(const asio::error_code& ec, const std::string& what);

  asio::io_context io_;
  asio::ip::tcp::socket socket_;
  asio::ssl::context sslContext_;
  std::optional<asio::ssl::stream<asio::ip::tcp::socket&>> tls_;
  std::string host_;
  TSMTPReplyReader reader_;
};

// Runs a session task on the connection until it is done or failed and returns that last
// action. A transport error marks the session closed and is raised; errors raised by the
// session's event handlers pass through as they are.
TSMTPAction RunTask(TSMTPConnection& connection, TSMTPSession& session, TSMTPAction action);

}  // namespace mail
