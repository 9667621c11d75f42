// A small gateway in a thread of the benchmark: one result of generated rows for any statement.
#pragma once

#include <asio.hpp>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace bench {

// Serves connections one after another on a loopback port: greeting, "open", then for every
// "sql " the same field definitions and rows, delivered in blocks as "get " asks for them.
class LocalGateway {
 public:
  LocalGateway(std::string fieldDefs, std::vector<std::string> rows);
  ~LocalGateway();
  unsigned short Port() const { return port_; }

 private:
  void Serve();
  void Session(asio::ip::tcp::socket& s);

  std::string fieldDefs_;
  std::vector<std::string> rows_;
  asio::io_context io_;
  asio::ip::tcp::acceptor acceptor_;
  unsigned short port_;
  std::atomic<bool> stopping_ = false;
  std::thread thread_;
};

}  // namespace bench
