// Socket line reading and writing with time limits (async operations run for a bounded time).
#include "brovaktare/Channel.h"

#include "core/Exceptions.h"

namespace brovaktare {

Channel::Channel(asio::ip::tcp::socket::native_handle_type socket,
                 std::chrono::milliseconds timeout)
    : socket_(io_), timeout_(timeout) {
  // The descriptor is adopted as an IPv4 TCP socket; no_delay turns off Nagle's algorithm so short
  // replies leave at once.
  socket_.assign(asio::ip::tcp::v4(), socket);
  socket_.set_option(asio::ip::tcp::no_delay(true));
}

bool Channel::RunWithTimeout() {
  // restart is needed because run and run_for leave the context stopped once they run out of work.
  io_.restart();
  if (timeout_.count() == 0) {
    io_.run();
    return true;
  }
  io_.run_for(timeout_);
  // stopped() means the context ran out of work, so the operation's handler has already run.
  if (io_.stopped()) return true;
  // The operation is still pending: cancel it and let it finish with its error.
  asio::error_code ignored;
  socket_.cancel(ignored);
  io_.restart();
  // Waiting for the cancelled handler keeps it from writing to the caller's locals after the
  // caller returns.
  io_.run();
  return false;
}

Channel::ReadResult Channel::ReadLine(std::string& line, size_t maxLength) {
  for (;;) {
    // The search starts at scanned_, so bytes already searched for an LF in earlier rounds are not
    // searched again.
    size_t lf = in_.find('\n', scanned_);
    if (lf != std::string::npos) {
      size_t end = lf > 0 && in_[lf - 1] == '\r' ? lf - 1 : lf;
      // Example: with maxLength 10, "0123456789\r\n" is accepted (end 10), but an 11-byte line is
      // too long.
      if (end > maxLength) return ReadResult::TooLong;
      line.assign(in_, 0, end);
      // Bytes after the LF stay in in_ for the next call.
      in_.erase(0, lf + 1);
      scanned_ = 0;
      return ReadResult::Line;
    }
    scanned_ = in_.size();
    // Room for the CR of a line of exactly maxLength bytes.
    if (in_.size() > maxLength + 1) return ReadResult::TooLong;

    char chunk[64 * 1024];
    asio::error_code error;
    size_t got = 0;
    socket_.async_read_some(asio::buffer(chunk), [&](asio::error_code ec, size_t n) {
      error = ec;
      got = n;
    });
    if (!RunWithTimeout()) return ReadResult::TimedOut;
    // Any read error, the end of the stream included, is reported as Closed.
    if (error) return ReadResult::Closed;
    in_.append(chunk, got);
  }
}

void Channel::Flush() {
  if (out_.empty()) return;
  asio::error_code error;
  asio::async_write(socket_, asio::buffer(out_), [&](asio::error_code ec, size_t) { error = ec; });
  bool done = RunWithTimeout();
  // The queue is emptied whether or not the write succeeded.
  out_.clear();
  if (!done) throw core::ESocketError("write timed out");
  if (error) throw core::ESocketError(error.message());
}

void Channel::Linger() {
  asio::error_code ignored;
  socket_.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
  // Reads and discards for at most two seconds and 16 MiB; an error or the end of the stream stops
  // it early.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  size_t budget = 16 * 1024 * 1024;
  char chunk[64 * 1024];
  while (budget > 0 && std::chrono::steady_clock::now() < deadline) {
    asio::error_code error;
    size_t got = 0;
    socket_.async_read_some(asio::buffer(chunk), [&](asio::error_code ec, size_t n) {
      error = ec;
      got = n;
    });
    io_.restart();
    io_.run_until(deadline);
    if (!io_.stopped()) {
      socket_.cancel(ignored);
      io_.restart();
      io_.run();
      return;
    }
    if (error) return;
    // min keeps the unsigned budget from wrapping below zero.
    budget -= std::min(budget, got);
  }
}

std::string Channel::PeerName() const {
  asio::error_code ec;
  auto peer = socket_.remote_endpoint(ec);
  if (ec) return "?";
  return peer.address().to_string() + ":" + std::to_string(peer.port());
}

}  // namespace brovaktare
