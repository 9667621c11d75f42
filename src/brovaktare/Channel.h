// A client's socket as lines in and bytes out, with a size limit per line and time limits.
#pragma once

#include <asio.hpp>
#include <chrono>
#include <string>
#include <string_view>

namespace brovaktare {

class Channel {
 public:
  enum class ReadResult { Line, Closed, TimedOut, TooLong };

  // Takes over a connected socket. `timeout` bounds the wait for a command line and the progress
  // of each write; zero means no limit.
  Channel(asio::ip::tcp::socket::native_handle_type socket, std::chrono::milliseconds timeout);

  // The next line without its LF and a CR before it. TooLong when the line would hold more than
  // `maxLength` bytes; the rest of the stream is then not read.
  ReadResult ReadLine(std::string& line, size_t maxLength);
  // Queues bytes; Flush sends what is queued. A failed or stalled write raises.
  void Write(std::string_view bytes) { out_ += bytes; }
  void Flush();
  std::string PeerName() const;
  // Ends the sending side and reads what the client still sends (up to a limit) before the
  // socket is closed, so that closing on unread input does not reset the connection and lose the
  // last reply.
  void Linger();

 private:
  // Runs the queued operation until it completes or the time limit passes; false on time-out.
  bool RunWithTimeout();

  asio::io_context io_;
  asio::ip::tcp::socket socket_;
  std::chrono::milliseconds timeout_;
  std::string in_;
  size_t scanned_ = 0;
  std::string out_;
};

}  // namespace brovaktare
