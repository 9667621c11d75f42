// The fixed-answer gateway stub: one Asio thread serving every connection.
#include "support/GatewayStub.h"

#include <chrono>

namespace testsupport {

using asio::ip::tcp;

namespace {

// Picks the reply by prefix, because rfind(prefix, 0) == 0 matches only at the start: "open erp"
// gets 200 OK and "reopen" falls through. "clear" must match the whole line, and an unknown line
// is echoed back after 512.
std::string AnswerTo(const std::string& line) {
  auto starts = [&](const char* prefix) { return line.rfind(prefix, 0) == 0; };
  if (starts("open ") || starts("tran ") || line == "clear") return "200 OK\r\n";
  if (starts("execsql2 ")) return "200 1\r\n";
  if (starts("sys ")) return "200 OK\r\n.\r\n";
  return "512 not understood: " + line + "\r\n";
}

}  // namespace

struct GatewayStub::Session {
  explicit Session(tcp::socket s) : socket(std::move(s)) {}
  tcp::socket socket;
  std::string in;
};

// Port 0 lets the system choose a free loopback port, which is read back at once. Accept is queued
// before the thread starts, so io_.run() has work and does not return straight away.
GatewayStub::GatewayStub() : acceptor_(io_, tcp::endpoint(asio::ip::address_v4::loopback(), 0)) {
  port_ = acceptor_.local_endpoint().port();
  Accept();
  thread_ = std::thread([this] { io_.run(); });
}

GatewayStub::~GatewayStub() {
  // The closing runs on the io thread, the only thread that touches the acceptor, the sockets and
  // sessions_. Closing the acceptor ends the pending accept without re-arming it, and closing the
  // sockets fails their pending operations, so run() runs out of work and join returns.
  asio::post(io_, [this] {
    asio::error_code ignored;
    acceptor_.close(ignored);
    for (auto& w : sessions_)
      if (auto s = w.lock()) s->socket.close(ignored);
  });
  thread_.join();
}

void GatewayStub::Accept() {
  acceptor_.async_accept([this](const asio::error_code& ec, tcp::socket socket) {
    if (ec) return;
    auto s = std::make_shared<Session>(std::move(socket));
    // Only a weak_ptr is kept. The shared_ptr captured by the pending handlers keeps a session
    // alive, and the session is freed once its chain of reads and writes ends.
    sessions_.push_back(s);
    {
      std::lock_guard lock(mutex_);
      ++accepted_;
      ++open_;
    }
    changed_.notify_all();
    // The greeting is on the heap and captured by the handler because async_write needs the buffer
    // until it completes.
    auto greeting = std::make_shared<std::string>("200 BROVAKTARE 1.8\r\n");
    asio::async_write(s->socket, asio::buffer(*greeting),
                      [this, s, greeting](const asio::error_code& ec, size_t) {
                        if (ec)
                          Closed();
                        else
                          Read(s);
                      });
    // Re-arming here keeps accepting more connections while this one is being served.
    Accept();
  });
}

void GatewayStub::Read(std::shared_ptr<Session> s) {
  asio::async_read_until(s->socket, asio::dynamic_buffer(s->in), '\n',
                         [this, s](const asio::error_code& ec, size_t n) {
                           if (ec) {
                             Closed();
                             return;
                           }
                           // n counts the bytes up to and including the newline; bytes read past
                           // it stay in s->in for the next read. "tran 1\r\n" is stored and
                           // answered as "tran 1".
                           std::string line = s->in.substr(0, n);
                           s->in.erase(0, n);
                           while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
                             line.pop_back();
                           {
                             std::lock_guard lock(mutex_);
                             received_.push_back(line);
                           }
                           auto answer = std::make_shared<std::string>(AnswerTo(line));
                           asio::async_write(s->socket, asio::buffer(*answer),
                                             [this, s, answer](const asio::error_code& ec, size_t) {
                                               if (ec)
                                                 Closed();
                                               else
                                                 Read(s);
                                             });
                         });
}

// Runs once per connection, on its first failed read or write, so open_ counts the connections
// whose chain is still running.
void GatewayStub::Closed() {
  {
    std::lock_guard lock(mutex_);
    --open_;
  }
  changed_.notify_all();
}

int GatewayStub::Accepted() {
  std::lock_guard lock(mutex_);
  return accepted_;
}

int GatewayStub::OpenConnections() {
  std::lock_guard lock(mutex_);
  return open_;
}

bool GatewayStub::WaitForOpen(int count, int timeoutMs) {
  std::unique_lock lock(mutex_);
  // The predicate is checked on every change and at the timeout, so the result tells whether
  // exactly `count` connections were open at the end.
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [&] { return open_ == count; });
}

std::vector<std::string> GatewayStub::Received() {
  std::lock_guard lock(mutex_);
  return received_;
}

}  // namespace testsupport
