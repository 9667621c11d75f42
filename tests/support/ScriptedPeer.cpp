// The scripted gateway peer: an Asio state machine on its own thread playing one script.
#include "support/ScriptedPeer.h"

#include <gtest/gtest.h>

#include <chrono>

namespace testsupport {

using asio::ip::tcp;

namespace {

// Returns the letter before the colon, or '?' when the entry is shorter than two characters or its
// second character is not ':'. '?' is not among the accepted letters, so the constructor reports
// such an entry and RunStep fails on it. For example, "X:" gives 'X' and "X" gives '?'.
char Kind(const std::string& entry) {
  return entry.size() >= 2 && entry[1] == ':' ? entry[0] : '?';
}

// Drops the two-character prefix and at most one blank after it. "C:  a" gives " a", keeping the
// second blank, and "S:" gives "".
std::string Data(const std::string& entry) {
  std::string data = entry.size() > 2 ? entry.substr(2) : std::string();
  if (!data.empty() && data[0] == ' ') data.erase(0, 1);
  return data;
}

// Bytes made readable for a failure message.
std::string Printable(std::string_view s) {
  // Control bytes and bytes of 127 and above become hex escapes, so byte 0 prints as \x00 and byte
  // 0xFF as \xFF.
  std::string out;
  for (unsigned char c : s) {
    if (c == '\r')
      out += "\\r";
    else if (c == '\n')
      out += "\\n";
    else if (c < 32 || c >= 127) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    } else
      out += static_cast<char>(c);
  }
  return out;
}

}  // namespace

// Binding to port 0 lets the system pick a free loopback port, which is read back below. A bad
// entry is only reported here; the script still starts.
ScriptedPeer::ScriptedPeer(std::vector<std::string> script, int idleMs)
    : script_(std::move(script)),
      acceptor_(io_, tcp::endpoint(asio::ip::address_v4::loopback(), 0)),
      watchdog_(io_),
      idleMs_(idleMs) {
  port_ = acceptor_.local_endpoint().port();
  for (size_t i = 0; i < script_.size(); ++i) {
    if (std::string("CSXRAEL").find(Kind(script_[i])) == std::string::npos)
      ADD_FAILURE() << "scripted peer: bad script entry " << Describe(i);
  }
  // The accept and the timer are queued before the thread starts, so io_.run() has pending work
  // and does not return at once.
  Accept();
  Watch();
  thread_ = std::thread([this] { io_.run(); });
}

// The I/O thread is stopped and joined first, so no handler touches the socket or the shared state
// while they are closed and read here. A result that Finish already reported is not reported
// twice.
ScriptedPeer::~ScriptedPeer() {
  io_.stop();
  thread_.join();
  asio::error_code ignored;
  if (socket_) socket_->close(ignored);
  acceptor_.close(ignored);
  std::lock_guard lock(mutex_);
  if (reported_) return;
  if (!failure_.empty())
    ADD_FAILURE() << failure_;
  else if (!finished_ && step_ < script_.size())
    ADD_FAILURE() << "scripted peer: script not finished, waiting at " << Describe(step_);
}

std::string ScriptedPeer::Describe(size_t step) const {
  if (step >= script_.size()) return "the end";
  // Steps are numbered from 1, so index 0 reads as step 1.
  return "step " + std::to_string(step + 1) + " \"" + Printable(script_[step]) + "\"";
}

bool ScriptedPeer::Finish(int timeoutMs) {
  std::unique_lock lock(mutex_);
  bool done =
      changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return finished_; });
  // Set even on success, so the destructor stays silent once Finish has run. A failure also sets
  // finished_, so the wait ends early and the failure wins over a time-out.
  reported_ = true;
  if (!failure_.empty()) {
    ADD_FAILURE() << failure_;
    return false;
  }
  if (!done) {
    ADD_FAILURE() << "scripted peer: timed out waiting at " << Describe(step_);
    return false;
  }
  return true;
}

std::vector<std::string> ScriptedPeer::Received() {
  std::lock_guard lock(mutex_);
  return received_;
}

void ScriptedPeer::Fail(const std::string& what) {
  {
    std::lock_guard lock(mutex_);
    // Only the first failure counts: closing the connection aborts the pending step as well.
    if (!failure_.empty()) return;
    failure_ = "scripted peer, " + Describe(step_) + ": " + what;
    finished_ = true;
  }
  changed_.notify_all();
  // Let the client fail rather than wait: reset the connection and stop listening.
  Reset();
  asio::error_code ignored;
  acceptor_.close(ignored);
  watchdog_.cancel();
}

void ScriptedPeer::Reset() {
  asio::error_code ignored;
  if (socket_) {
    // With linger on and a zero timeout, close sends a reset instead of a graceful end of stream.
    socket_->set_option(asio::socket_base::linger(true, 0), ignored);
    socket_->close(ignored);
  }
}

// (Re)arms the idle limit; every step that starts counts as progress.
void ScriptedPeer::Watch() {
  // Re-arming cancels the pending wait, whose handler then gets an error and returns at once.
  watchdog_.expires_after(std::chrono::milliseconds(idleMs_));
  watchdog_.async_wait([this](const asio::error_code& ec) {
    if (ec) return;
    bool ended;
    {
      std::lock_guard lock(mutex_);
      ended = finished_;
    }
    if (ended)
      Reset();
    else
      Fail("no progress for " + std::to_string(idleMs_) + " ms");
  });
}

void ScriptedPeer::NextStep() {
  ++step_;
  RunStep();
}

void ScriptedPeer::Accept() {
  acceptor_.async_accept([this](const asio::error_code& ec, tcp::socket s) {
    if (ec) {
      if (ec != asio::error::operation_aborted) Fail("accept failed: " + ec.message());
      return;
    }
    asio::error_code ignored;
    // A new connection replaces the old one, and buffered bytes of the old connection are dropped
    // so they cannot satisfy the next expected line.
    if (socket_) socket_->close(ignored);
    socket_ = std::make_unique<tcp::socket>(std::move(s));
    // Each scripted send goes out at once instead of waiting for the client's acknowledgement.
    socket_->set_option(tcp::no_delay(true), ignored);
    in_.clear();
    RunStep();
  });
}

void ScriptedPeer::RunStep() {
  // Every step, including the end of the script, re-arms the idle limit. After the end, the timer
  // resets the connection instead of failing.
  Watch();
  if (step_ >= script_.size()) {
    {
      std::lock_guard lock(mutex_);
      finished_ = true;
    }
    changed_.notify_all();
    return;
  }
  const std::string& entry = script_[step_];
  asio::error_code ignored;
  switch (Kind(entry)) {
    case 'C':
      ReadLine(Data(entry));
      break;
    case 'S': {
      // The step counts as done once the bytes are on their way: the client may act on them
      // before the write's completion runs here.
      auto bytes = std::make_shared<std::string>(Data(entry));
      // step_ moves on before the write completes, so `sending` keeps the index of this step for
      // the failure message. The shared string lives in the handler until the write is done.
      const size_t sending = step_++;
      asio::async_write(*socket_, asio::buffer(*bytes),
                        [this, bytes, sending](const asio::error_code& ec, size_t) {
                          if (ec)
                            Fail("sending " + Describe(sending) + " failed: " + ec.message());
                          else
                            RunStep();
                        });
      break;
    }
    case 'X':
      // Only our sending side: the client reads end of stream, and what it still writes is
      // taken quietly instead of being answered with a reset.
      socket_->shutdown(tcp::socket::shutdown_send, ignored);
      NextStep();
      break;
    case 'R':
      Reset();
      NextStep();
      break;
    case 'A':
      // Advanced before accepting, so the RunStep that runs after the new connection plays the
      // following entry.
      ++step_;
      Accept();
      break;
    case 'E':
      ExpectEnd();
      break;
    case 'L':
      acceptor_.close(ignored);
      NextStep();
      break;
    default:
      Fail("bad script entry");
  }
}

void ScriptedPeer::ReadLine(std::string expected) {
  // async_read_until may read past the newline into in_. n covers the bytes up to and including
  // '\n', and the rest stays buffered for the next step.
  asio::async_read_until(
      *socket_, asio::dynamic_buffer(in_), '\n',
      [this, expected](const asio::error_code& ec, size_t n) {
        if (ec) {
          Fail("expected line \"" + Printable(expected) + "\", but the client " +
               (ec == asio::error::eof ? "closed the connection" : "failed: " + ec.message()) +
               (in_.empty() ? "" : " after \"" + Printable(in_) + "\""));
          return;
        }
        std::string line = in_.substr(0, n);
        in_.erase(0, n);
        // For "open X\r\n", n is 8, crlf is true and the line becomes "open X". A bare "\n" gives
        // n = 1 and an empty line without CR, which fails below.
        bool crlf = line.size() >= 2 && line[line.size() - 2] == '\r';
        line.resize(line.size() - (crlf ? 2 : 1));
        {
          std::lock_guard lock(mutex_);
          // Every line is recorded, even one that then fails to match.
          received_.push_back(line);
        }
        if (line != expected || !crlf) {
          Fail("expected line \"" + Printable(expected) + "\", got \"" + Printable(line) + "\"" +
               (crlf ? "" : " without CR LF"));
          return;
        }
        NextStep();
      });
}

void ScriptedPeer::ExpectEnd() {
  // Bytes already buffered past the last expected line count as unexpected data.
  if (!in_.empty()) {
    Fail("expected the client to close, got \"" + Printable(in_) + "\"");
    return;
  }
  auto chunk = std::make_shared<std::string>(4096, '\0');
  socket_->async_read_some(
      asio::buffer(*chunk), [this, chunk](const asio::error_code& ec, size_t n) {
        if (!ec) {
          Fail("expected the client to close, got \"" + Printable(chunk->substr(0, n)) + "\"");
          return;
        }
        NextStep();  // end of stream or reset: the client is gone
      });
}

std::string BlockBytes(std::string_view data) {
  // Length in four bytes, most significant first: 300 bytes of data give 00 00 01 2C.
  uint32_t n = static_cast<uint32_t>(data.size());
  std::string out{static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
                  static_cast<char>(n)};
  out.append(data);
  return out;
}

std::string RowBlock(const std::vector<std::string>& rows) {
  std::string data;
  for (const std::string& row : rows) {
    // {"a", "bc"} gives "a\0bc\0", five bytes, so the prefix is 00 00 00 05.
    data += row;
    data += '\0';
  }
  return BlockBytes(data);
}

}  // namespace testsupport
