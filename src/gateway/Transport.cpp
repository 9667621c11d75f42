// TCP to the gateway: connect with a deadline, socket options, buffered reads.
#include "gateway/Transport.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <chrono>

#include "core/Exceptions.h"
#include "core/Text.h"

namespace gateway {

namespace {
constexpr size_t kReadChunk = 64 * 1024;
}

// The socket is bound to this object's own io_context. Only Connect drives that context, and every
// later read and write is a synchronous call on the socket.
TGatewaySocket::TGatewaySocket() : socket_(io_) {}

TGatewaySocket::~TGatewaySocket() {
  asio::error_code ignored;
  socket_.close(ignored);
}

void TGatewaySocket::Connect(const std::string& host, uint16_t port, int timeoutMs) {
  using asio::ip::tcp;
  // would_block is only a placeholder. The done flag, not result, tells whether a completion
  // handler actually ran.
  asio::error_code result = asio::error::would_block;
  bool done = false;
  tcp::resolver resolver(io_);
  // Every completion path ends in this lambda. The handlers capture locals by reference, so all of
  // them must have run before Connect returns or throws.
  auto finish = [&](const asio::error_code& ec) {
    result = ec;
    done = true;
  };
  asio::error_code notAnAddress;
  // make_address accepts only numeric IPv4 or IPv6 text. Any other string, such as a host name,
  // sets notAnAddress and takes the resolver path.
  asio::ip::address address = asio::ip::make_address(host, notAnAddress);
  if (!notAnAddress) {
    // An address needs no resolver (and no resolver thread).
    socket_.async_connect(tcp::endpoint(address, port), finish);
  } else {
    // Resolution and connect both run inside the one time limit.
    resolver.async_resolve(host, std::to_string(port),
                           [&](const asio::error_code& ec, const tcp::resolver::results_type& eps) {
                             if (ec)
                               finish(ec);
                             else
                               asio::async_connect(socket_, eps,
                                                   [&](const asio::error_code& ec2,
                                                       const tcp::endpoint&) { finish(ec2); });
                           });
  }
  // run_for returns when the handlers run out of work or the time is up, whichever comes first.
  // Plain run blocks until the connect succeeds or fails.
  if (timeoutMs > 0)
    io_.run_for(std::chrono::milliseconds(timeoutMs));
  else
    io_.run();
  // If done is still false, the time ran out while the resolve or connect was pending.
  if (!done) {
    // Cancel what is still pending and let its handlers finish before the locals go away.
    resolver.cancel();
    asio::error_code ignored;
    socket_.close(ignored);
    // restart is required because the previous run left the context stopped. The second run then
    // executes the cancelled handlers (with operation_aborted), so none of them outlives resolver
    // or the captured locals.
    io_.restart();
    io_.run();
    // This leaves the context ready for a later Connect call.
    io_.restart();
    throw core::ETimeoutError(
        core::Format("Connect to \"%s\" timed out after %d ms", {host, core::IntToStr(timeoutMs)}));
  }
  io_.restart();
  if (result) {
    asio::error_code ignored;
    // Closing after a failed connect makes NativeHandle report -1 and makes CheckUsable raise "Not
    // connected".
    socket_.close(ignored);
    throw core::ESocketError(result.message());
  }
  // The no-delay error is written into result and never checked, so a failure to set the option
  // does not fail the connect.
  socket_.set_option(tcp::no_delay(true), result);
}

void TGatewaySocket::SetKeepAlive(int idleMs, int intervalMs) {
  int fd = socket_.native_handle();
  // The division truncates: 1500 ms gives 1 s, and 999 ms gives 0 s, which the next lines raise to
  // 1.
  int on = 1, idle = idleMs / 1000, interval = intervalMs / 1000;
  // The kernel takes whole seconds, at least one.
  if (idle < 1) idle = 1;
  if (interval < 1) interval = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
}

int TGatewaySocket::NativeHandle() {
  return socket_.is_open() ? socket_.native_handle() : -1;
}

void TGatewaySocket::CheckUsable() {
  // A recorded failure is replayed with the same message and graceful flag.
  if (!failure_.empty()) throw core::ESocketError(failure_, failedGracefully_);
  if (!socket_.is_open()) Fail("Not connected", false);
}

[[noreturn]] void TGatewaySocket::Fail(const std::string& message, bool graceful) {
  // The failure is stored before the throw so that CheckUsable can raise it again on every later
  // call.
  failure_ = message;
  failedGracefully_ = graceful;
  throw core::ESocketError(message, graceful);
}

void TGatewaySocket::Write(std::string_view bytes) {
  CheckUsable();
  asio::error_code ec;
  asio::write(socket_, asio::buffer(bytes.data(), bytes.size()), ec);
  // asio::write loops until all bytes are sent or an error occurs.
  if (ec) Fail(ec.message(), false);
}

void TGatewaySocket::Fill(const char* what) {
  // The buffer is allocated on the first read and reused afterwards.
  if (chunk_.empty()) chunk_.resize(kReadChunk);
  asio::error_code ec;
  // read_some blocks with no time limit until at least one byte arrives, and it returns at most
  // kReadChunk bytes.
  size_t n = socket_.read_some(asio::buffer(chunk_), ec);
  // End of stream is recorded as a graceful failure and any other error as a non-graceful one.
  // Both stay recorded for later calls.
  if (ec == asio::error::eof)
    Fail(core::Format("Connection closed by Brovaktare while reading %s", {what}), true);
  if (ec) Fail(ec.message(), false);
  // Only the n bytes actually read are fed to the reader. Each Take call in the Read loops relies
  // on earlier bytes still being held there.
  reader_.Feed(std::string_view(chunk_.data(), n));
}

std::string TGatewaySocket::ReadLine() {
  CheckUsable();
  std::string line;
  while (!reader_.TakeLine(line)) Fill("a line");
  return line;
}

TNumericReply TGatewaySocket::ReadReply() {
  CheckUsable();
  TNumericReply reply;
  while (!reader_.TakeReply(reply)) Fill("a reply");
  return reply;
}

std::string TGatewaySocket::ReadBlock() {
  CheckUsable();
  std::string block;
  while (!reader_.TakeBlock(block)) Fill("a data block");
  return block;
}

}  // namespace gateway
