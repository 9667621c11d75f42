// The relay's sockets and pumps: one thread per direction and connection.
#include "GatewayTap.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace bench {

namespace {

// The port is given in host order and converted here. The address is always 127.0.0.1.
sockaddr_in Loopback(unsigned short port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

// send may take fewer bytes than asked, so this loops until all are sent. MSG_NOSIGNAL turns a
// closed peer into a failed send instead of a SIGPIPE, and any zero or negative result gives
// false.
bool SendAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Only the line is lowered, so word must be given in lower case; "SQL select" matches "sql ".
bool StartsWithWord(const std::string& line, const char* word) {
  size_t n = std::strlen(word);
  if (line.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(line[i])) != word[i]) return false;
  return true;
}

}  // namespace

GatewayTap::GatewayTap(unsigned short gatewayPort) : gatewayPort_(gatewayPort) {
  listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  int on = 1;
  ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  // Port 0 lets the system choose the port, and getsockname reads the chosen one back into a.
  sockaddr_in a = Loopback(0);
  socklen_t len = sizeof a;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::listen(listener_, 16) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    throw std::runtime_error("the gateway tap cannot listen");
  port_ = ntohs(a.sin_port);
  acceptor_ = std::thread([this] { AcceptLoop(); });
}

GatewayTap::~GatewayTap() {
  // Shutting down the listener makes the blocking accept fail, which ends AcceptLoop. relays_ is
  // joined only after the acceptor thread, the one that appends to it, has ended.
  stopping_ = true;
  ::shutdown(listener_, SHUT_RDWR);
  acceptor_.join();
  ::close(listener_);
  for (std::thread& t : relays_) t.join();
}

void GatewayTap::AcceptLoop() {
  for (;;) {
    int client = ::accept(listener_, nullptr, nullptr);
    if (client < 0) return;  // shut down
    if (stopping_) {
      ::close(client);
      return;
    }
    {
      std::lock_guard lock(mutex_);
      // Only the first connection's moment is kept.
      if (!connected_) connected_ = Clock::now();
    }
    relays_.emplace_back([this, client] { Relay(client); });
  }
}

void GatewayTap::Relay(int client) {
  int server = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = Loopback(gatewayPort_);
  if (::connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(server);
    ::close(client);
    return;
  }
  // The reverse direction runs on its own thread while this one carries client bytes to the
  // gateway. Both pumps use the two sockets, which are closed only after both have ended.
  std::thread back([&] { Pump(server, client, false); });
  Pump(client, server, true);
  back.join();
  ::close(server);
  ::close(client);
}

void GatewayTap::Pump(int from, int to, bool fromClient) {
  char buffer[65536];
  std::string line;  // the client's current command line
  for (;;) {
    ssize_t n = ::recv(from, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    if (fromClient) {
      // Noted before the bytes go on, so the reply can never overtake the note.
      for (ssize_t i = 0; i < n; ++i) {
        if (buffer[i] != '\n') {
          // Only the first 16 characters of a line are kept, which is enough to recognise "sql "
          // and "get ".
          if (line.size() < 16) line += buffer[i];
          continue;
        }
        std::lock_guard lock(mutex_);
        // Only the first statement is stamped. A "get" marks the wait for a row only after a
        // statement has been seen and before any row has been stamped.
        if (!querySent_ && StartsWithWord(line, "sql ")) {
          querySent_ = Clock::now();
        } else if (querySent_ && !firstRow_ && StartsWithWord(line, "get ")) {
          awaitingRow_ = true;
        }
        line.clear();
      }
    } else {
      std::lock_guard lock(mutex_);
      // The first bytes from the gateway after that "get" are stamped as the first row.
      if (awaitingRow_ && !firstRow_) firstRow_ = Clock::now();
    }
    if (!SendAll(to, buffer, static_cast<size_t>(n))) break;
  }
  ::shutdown(to, SHUT_WR);
  ::shutdown(from, SHUT_RD);
}

std::optional<GatewayTap::Clock::time_point> GatewayTap::Connected() const {
  std::lock_guard lock(mutex_);
  return connected_;
}

std::optional<GatewayTap::Clock::time_point> GatewayTap::QuerySent() const {
  std::lock_guard lock(mutex_);
  return querySent_;
}

std::optional<GatewayTap::Clock::time_point> GatewayTap::FirstRow() const {
  std::lock_guard lock(mutex_);
  return firstRow_;
}

}  // namespace bench
