// The benchmark's in-process gateway.
#include "LocalGateway.h"

#include <cstdint>

namespace bench {

// The acceptor binds loopback port 0, so the system picks a free port. port_ is declared after
// acceptor_, so it reads the chosen port once the acceptor exists. Serving starts at once on its
// own thread.
LocalGateway::LocalGateway(std::string fieldDefs, std::vector<std::string> rows)
    : fieldDefs_(std::move(fieldDefs)),
      rows_(std::move(rows)),
      acceptor_(io_, asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), 0)),
      port_(acceptor_.local_endpoint().port()) {
  thread_ = std::thread([this] { Serve(); });
}

LocalGateway::~LocalGateway() {
  // A blocking accept does not notice a close from another thread: wake it with a connection.
  stopping_ = true;
  asio::error_code ignored;
  asio::ip::tcp::socket wake(io_);
  wake.connect(acceptor_.local_endpoint(), ignored);
  thread_.join();
}

void LocalGateway::Serve() {
  for (;;) {
    asio::ip::tcp::socket s(io_);
    asio::error_code ec;
    acceptor_.accept(s, ec);
    // A session ends only by an exception, such as read_until failing when the client closes.
    if (ec || stopping_) return;
    try {
      Session(s);
    } catch (const std::exception&) {
      // The client went away; wait for the next one.
    }
  }
}

void LocalGateway::Session(asio::ip::tcp::socket& s) {
  s.set_option(asio::ip::tcp::no_delay(true));
  asio::write(s, asio::buffer(std::string("200 BROVAKTARE 1.8\r\n")));
  asio::streambuf in;
  size_t next = 0;
  for (;;) {
    asio::read_until(s, in, "\r\n");
    std::istream is(&in);
    std::string line;
    std::getline(is, line);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string reply;
    if (line.rfind("sql ", 0) == 0) {
      // A new statement restarts the rows from the first.
      next = 0;
      reply = "200 " + fieldDefs_ + "\r\n";
    } else if (line.rfind("get ", 0) == 0) {
      size_t want = std::stoul(line.substr(4));
      // After the last row a "get" is answered with 522. With 100000 rows and "get 200", the 501st
      // get is the first to see it.
      if (next >= rows_.size()) {
        reply = "522 no more rows\r\n";
      } else {
        std::string block;
        for (size_t i = 0; i < want && next < rows_.size(); ++i, ++next) {
          block += rows_[next];
          block += '\0';
        }
        uint32_t n = static_cast<uint32_t>(block.size());
        // Big-endian length prefix: a 1000-byte block sends the bytes 0, 0, 3 and 0xE8.
        char length[4] = {char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
        reply = "200 ok\r\n" + std::string(length, 4) + block;
      }
    } else {
      // Any other command, "open" included, gets a plain acknowledgement.
      reply = "200 OK\r\n";
    }
    asio::write(s, asio::buffer(reply));
  }
}

}  // namespace bench
