// The SMTP connection over Asio: connect, write, read replies and STARTTLS, each with a deadline.
#include "mail/SMTPConnection.h"

#include <array>

#include "core/Exceptions.h"

namespace mail {

using std::chrono::milliseconds;

TSMTPConnection::TSMTPConnection() : socket_(io_), sslContext_(asio::ssl::context::tls_client) {
  sslContext_.set_verify_mode(asio::ssl::verify_none);
}

TSMTPConnection::~TSMTPConnection() {
  Close();
}

// The TLS stream is dropped before the socket it wraps. Clearing the reader keeps leftover bytes
// from being read as a reply on a later connection. Calling Close again does no harm.
void TSMTPConnection::Close() {
  tls_.reset();
  asio::error_code ignored;
  socket_.close(ignored);
  reader_.Clear();
}

void TSMTPConnection::Wait(const bool& done, milliseconds timeout, const std::string& what) {
  // The handlers capture stack locals by reference. On a time-out, the close below cancels the
  // operation, and run() lets the cancelled handler finish before this frame goes away.
  io_.run_for(timeout);
  if (done) return;
  // Closing cancels the pending operation; its handler still has to run before we leave.
  Close();
  io_.restart();
  io_.run();
  throw core::ETimeoutError("Timed out waiting for " + what);
}

void TSMTPConnection::Fail(const asio::error_code& ec, const std::string& what) {
  Close();
  if (ec == asio::error::eof) throw core::ESocketError("Connection closed gracefully.", true);
  throw core::ESocketError(what + ": " + ec.message());
}

template <class Endpoints>
void TSMTPConnection::ConnectTo(const Endpoints& endpoints, milliseconds timeout,
                                const std::string& what) {
  bool done = false;
  asio::error_code ec;
  // restart is needed because run_for and run leave io_ stopped once they return.
  io_.restart();
  asio::async_connect(socket_, endpoints, [&](const asio::error_code& e, const auto&) {
    ec = e;
    done = true;
  });
  Wait(done, timeout, "the connection to " + what);
  if (ec) Fail(ec, "Cannot connect to " + what);
  // Commands are short writes, so Nagle's delay is switched off to send each at once.
  socket_.set_option(asio::ip::tcp::no_delay(true));
}

void TSMTPConnection::Connect(const std::string& host, unsigned short port, milliseconds timeout) {
  Close();
  if (host.empty()) throw core::ESocketError("Host is empty");
  host_ = host;
  // A single deadline covers both resolving and connecting. With a 5000 ms time-out and 1200 ms
  // spent resolving, the connect gets 3800 ms, but never less than 1 ms.
  auto deadline = std::chrono::steady_clock::now() + timeout;
  asio::ip::tcp::resolver resolver(io_);
  asio::ip::tcp::resolver::results_type results;
  asio::error_code ec;
  bool done = false;
  io_.restart();
  resolver.async_resolve(host, std::to_string(port),
                         [&](const asio::error_code& e, asio::ip::tcp::resolver::results_type r) {
                           ec = e;
                           results = std::move(r);
                           done = true;
                         });
  io_.run_for(timeout);
  if (!done) {
    // The resolver's handler also captures locals by reference, so it is cancelled and drained
    // before the throw.
    resolver.cancel();
    io_.restart();
    io_.run();
    throw core::ETimeoutError("Timed out resolving " + host);
  }
  if (ec) throw core::ESocketError("Cannot resolve " + host + ": " + ec.message());
  auto left = std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
  ConnectTo(results, std::max(left, milliseconds(1)), host + ":" + std::to_string(port));
}

void TSMTPConnection::Connect(const asio::ip::address& address, unsigned short port,
                              milliseconds timeout) {
  Close();
  // Without a host name, StartTls sends no server name indication.
  host_.clear();
  std::array<asio::ip::tcp::endpoint, 1> endpoints{asio::ip::tcp::endpoint(address, port)};
  ConnectTo(endpoints, timeout, address.to_string() + ":" + std::to_string(port));
}

void TSMTPConnection::Write(std::string_view bytes, milliseconds timeout, const std::string& what) {
  if (!Connected()) throw core::ESocketError("Not connected.");
  if (bytes.empty()) return;
  bool done = false;
  asio::error_code ec;
  io_.restart();
  auto handler = [&](const asio::error_code& e, std::size_t) {
    ec = e;
    done = true;
  };
  if (tls_)
    asio::async_write(*tls_, asio::buffer(bytes), handler);
  else
    asio::async_write(socket_, asio::buffer(bytes), handler);
  Wait(done, timeout, "the server to take " + what);
  if (ec) Fail(ec, "Sending " + what);
}

TSMTPReply TSMTPConnection::ReadReply(milliseconds timeout, const std::string& what) {
  // The deadline covers every read of one reply, so a multi-line reply that arrives in pieces
  // shares the one time-out.
  auto deadline = std::chrono::steady_clock::now() + timeout;
  std::array<char, 4096> buf;
  while (true) {
    // The reader may already hold a complete reply from an earlier read. It is returned before any
    // new read.
    if (auto r = reader_.Next()) return *r;
    if (!Connected()) throw core::ESocketError("Not connected.");
    bool done = false;
    asio::error_code ec;
    std::size_t n = 0;
    io_.restart();
    auto handler = [&](const asio::error_code& e, std::size_t k) {
      ec = e;
      n = k;
      done = true;
    };
    if (tls_)
      tls_->async_read_some(asio::buffer(buf), handler);
    else
      socket_.async_read_some(asio::buffer(buf), handler);
    auto left =
        std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
    // Once the deadline has passed, the wait gets no time and times out unless the read has
    // already completed.
    Wait(done, std::max(left, milliseconds(0)), "the reply to " + what);
    if (ec) Fail(ec, "Reading the reply to " + what);
    try {
      reader_.Feed(std::string_view(buf.data(), n));
    } catch (const core::Exception& e) {
      Close();  // a peer that does not speak SMTP: the connection is of no further use
      throw core::ESocketError(e.Message());
    }
  }
}

void TSMTPConnection::StartTls(milliseconds timeout) {
  if (!Connected()) throw core::ESocketError("Not connected.");
  // Bytes received before the handshake are discarded, so none can be taken as a reply under TLS.
  reader_.Clear();  // nothing the server sent in the clear may be read as sent under TLS
  tls_.emplace(socket_, sslContext_);
  // The host name is sent as the TLS server name when the connection was made by name.
  if (!host_.empty()) SSL_set_tlsext_host_name(tls_->native_handle(), host_.c_str());
  bool done = false;
  asio::error_code ec;
  io_.restart();
  tls_->async_handshake(asio::ssl::stream_base::client, [&](const asio::error_code& e) {
    ec = e;
    done = true;
  });
  Wait(done, timeout, "the TLS handshake");
  if (ec) Fail(ec, "TLS handshake");
}

TSMTPAction RunTask(TSMTPConnection& connection, TSMTPSession& session, TSMTPAction action) {
  // Only these two kinds need I/O. Any other action ends the loop and goes back to the caller, for
  // example a finished or failed task.
  while (action.Kind == TSMTPAction::akSend || action.Kind == TSMTPAction::akStartTls) {
    TSMTPReply reply;
    try {
      // After STARTTLS the handshake counts against the write time-out. The session is then told
      // TLS is up, and it returns the next action, such as the second EHLO.
      if (action.Kind == TSMTPAction::akStartTls) {
        connection.StartTls(action.WriteTimeout);
      } else {
        connection.Write(action.Bytes, action.WriteTimeout, action.Command);
        reply = connection.ReadReply(action.ReplyTimeout, action.Command);
      }
    } catch (...) {
      // Any I/O error leaves connection and session both closed before it propagates, so later
      // calls raise "Not connected.".
      connection.Close();
      session.ConnectionClosed();
      throw;
    }
    action =
        action.Kind == TSMTPAction::akStartTls ? session.TlsStarted() : session.HandleReply(reply);
  }
  // A session that ended itself, for example after QUIT, also has its socket closed here.
  if (session.State() == TSMTPState::ssClosed) connection.Close();
  return action;
}

}  // namespace mail
