// Loopback helpers shared by the tests.
#include "support/Ports.h"

#include <asio.hpp>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace testsupport {

unsigned short FreePort() {
  asio::io_context io;
  // Binding to port 0 makes the system pick a port, and the acceptor closes on return, which
  // releases it.
  asio::ip::tcp::acceptor a(io, {asio::ip::address_v4::loopback(), 0});
  return a.local_endpoint().port();
}

bool WaitForPort(unsigned short port, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    // Uses a fresh socket for each attempt and retries every 20 ms until a connect succeeds or the
    // deadline passes.
    asio::io_context io;
    asio::ip::tcp::socket s(io);
    asio::error_code ec;
    s.connect({asio::ip::address_v4::loopback(), port}, ec);
    if (!ec) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

std::filesystem::path MakeTempDir(const std::string& prefix) {
  std::string tmpl = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  // mkdtemp replaces XXXXXX inside tmpl and creates the folder; p points into tmpl.
  char* p = mkdtemp(tmpl.data());
  if (!p) throw std::runtime_error("mkdtemp failed");
  return p;
}

}  // namespace testsupport
