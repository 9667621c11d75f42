// The plain socket client of the server tests.
#include "RawClient.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace brovaktare_test {

// Joins Lines with one blank between them and none at either end, so {"a", "b"} gives "a b" and no
// lines give "".
std::string Reply::Text() const {
  std::string text;
  for (const auto& l : Lines) text += (text.empty() ? "" : " ") + l;
  return text;
}

RawClient::RawClient(unsigned short port, int receiveTimeoutMs) {
  fd_ = socket(AF_INET, SOCK_STREAM, 0);
  if (fd_ < 0) throw std::runtime_error("socket failed");
  // Splits the milliseconds into seconds and microseconds: 10000 gives {10, 0} and 1500 gives {1,
  // 500000}. The limit is in force before connect, so the greeting read below is already bounded
  // by it.
  timeval tv{receiveTimeoutMs / 1000, (receiveTimeoutMs % 1000) * 1000};
  setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  int one = 1;
  // Turns off Nagle's algorithm so that each short command line goes out at once rather than
  // waiting to be merged with later bytes.
  setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The socket is closed here because a constructor that throws never reaches its destructor.
  if (connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd_);
    throw std::runtime_error(std::string("connect failed: ") + std::strerror(errno));
  }
  // The greeting is read through ReadLine, so any bytes the server sent after it stay in buffer_
  // for the next read.
  greeting_ = ReadLine();
}

RawClient::~RawClient() {
  Close();
}

// Setting fd_ to -1 makes a second call do nothing, including the call from the destructor after
// an explicit Close.
void RawClient::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

// Loops because send may take only part of the bytes; remove_prefix drops what went out.
// MSG_NOSIGNAL turns a write to a closed peer into an error return instead of SIGPIPE, so the test
// sees an exception rather than the process ending.
void RawClient::SendRaw(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) throw std::runtime_error("send failed");
    bytes.remove_prefix(n);
  }
}

void RawClient::Send(std::string_view line) {
  SendRaw(std::string(line) + "\r\n");
}

// Serves lines from buffer_ first and calls recv only when no LF is buffered. Bytes received past
// the line stay in buffer_ for the next ReadLine, ReadReply, ReadBlock or ReadList.
std::string RawClient::ReadLine() {
  for (;;) {
    size_t lf = buffer_.find('\n');
    if (lf != std::string::npos) {
      // Drops a CR only when it sits just before the LF, so "200 OK\r\n" gives "200 OK" and a bare
      // "x\n" gives "x".
      std::string line = buffer_.substr(0, lf > 0 && buffer_[lf - 1] == '\r' ? lf - 1 : lf);
      buffer_.erase(0, lf + 1);
      return line;
    }
    char chunk[65536];
    ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
    // Every negative result is reported as a time-out, whatever the errno.
    if (n <= 0) throw std::runtime_error(n == 0 ? "connection closed" : "receive timed out");
    buffer_.append(chunk, n);
  }
}

// Each line's first three characters give the code, and the last line read sets Code. A fourth
// character other than a blank continues the reply. For example, "200-a" then "200 b" gives Code
// 200 and Lines {"a", "b"}.
Reply RawClient::ReadReply() {
  Reply reply;
  for (;;) {
    std::string line = ReadLine();
    if (line.size() < 3) throw std::runtime_error("short reply line: " + line);
    reply.Code = std::stoi(line.substr(0, 3));
    reply.Lines.push_back(line.size() > 4 ? line.substr(4) : "");
    // A line of exactly three characters also ends the reply, with an empty text.
    if (line.size() < 4 || line[3] == ' ') return reply;
  }
}

// Reads a four-byte big-endian length and then that many bytes. Part of the block may already be
// in buffer_ if it arrived in the same recv as the reply line before it. For example, 00 00 00 03
// 'a' 'b' 'c' gives "abc".
std::string RawClient::ReadBlock() {
  while (buffer_.size() < 4) {
    char chunk[65536];
    ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
    if (n <= 0) throw std::runtime_error("connection closed in a block");
    buffer_.append(chunk, n);
  }
  uint32_t length;
  std::memcpy(&length, buffer_.data(), 4);
  length = ntohl(length);
  while (buffer_.size() < 4 + length) {
    char chunk[65536];
    ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
    if (n <= 0) throw std::runtime_error("connection closed in a block");
    buffer_.append(chunk, n);
  }
  // Bytes after the block stay buffered for the next read.
  std::string block = buffer_.substr(4, length);
  buffer_.erase(0, 4 + length);
  return block;
}

// The closing "." line is consumed but not returned, so a list that starts with "." gives an empty
// vector.
std::vector<std::string> RawClient::ReadList() {
  std::vector<std::string> lines;
  for (std::string line = ReadLine(); line != "."; line = ReadLine()) lines.push_back(line);
  return lines;
}

// Discards anything buffered and then reads until end of stream (true) or an error. With
// SO_RCVTIMEO set, a time-out fails with EAGAIN or EWOULDBLOCK and so gives false; a reset gives
// true.
bool RawClient::WaitForClose() {
  buffer_.clear();
  for (;;) {
    char chunk[65536];
    ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
    if (n == 0) return true;
    if (n < 0) return errno == ECONNRESET;
  }
}

// ASSERT_EQ in a void helper records a fatal failure but returns only from Open; the calling test
// goes on.
void RawClient::Open(const std::string& dataSource) {
  Reply r = Command("open " + dataSource);
  ASSERT_EQ(r.Code, 200) << r.Text();
}

// Each 200 reply is followed by exactly one block, whose rows are appended in order. A 522 ends
// the loop, so a first 522 gives no rows, and any other code throws.
std::vector<Row> RawClient::FetchAll(int perGet) {
  std::vector<Row> rows;
  for (;;) {
    Reply r = Command("get " + std::to_string(perGet));
    if (r.Code == 522) return rows;
    if (r.Code != 200) throw std::runtime_error("get: " + std::to_string(r.Code) + " " + r.Text());
    for (auto& row : ParseBlock(ReadBlock())) rows.push_back(std::move(row));
  }
}

std::vector<Row> RawClient::Query(const std::string& sql, std::string* fieldDefs) {
  Reply r = Command("sql " + sql);
  if (r.Code != 200) throw std::runtime_error("sql: " + std::to_string(r.Code) + " " + r.Text());
  // The field definitions are the reply lines joined with blanks.
  if (fieldDefs) *fieldDefs = r.Text();
  return FetchAll();
}

int RawClient::Exec(const std::string& sql) {
  Reply r = Command("execsql2 " + sql);
  if (r.Code != 200) throw std::runtime_error("execsql2: " + r.Text());
  // std::stoi throws if the reply text does not begin with a number.
  return std::stoi(r.Text());
}

// Splits a row at commas and skips blanks and control bytes 1 to 31 around values. A quoted value
// keeps commas and blanks and turns a doubled quote into one quote. For example, ` 1 , "a,""b""
// c",x` gives {"1", "a,\"b\" c", "x"}. An unquoted value also stops at a blank, so "a b" gives
// {"a", "b"}. An empty text gives no values at all.
Row SplitRow(std::string_view t) {
  auto blankOrControl = [](char c) { return c == ' ' || (c >= 1 && c <= 31); };
  Row values;
  size_t i = 0;
  while (i < t.size() && blankOrControl(t[i])) ++i;
  while (i < t.size()) {
    std::string v;
    if (t[i] == '"') {
      ++i;
      while (i < t.size()) {
        if (t[i] == '"') {
          if (i + 1 < t.size() && t[i + 1] == '"') {
            v += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        v += t[i++];
      }
    } else {
      while (i < t.size() && t[i] != ',' && !blankOrControl(t[i])) v += t[i++];
    }
    values.push_back(v);
    while (i < t.size() && blankOrControl(t[i])) ++i;
    if (i < t.size() && t[i] == ',') {
      // A comma at the very end adds one empty value, so "1," gives {"1", ""}.
      if (i + 1 == t.size()) values.push_back("");
      ++i;
      while (i < t.size() && blankOrControl(t[i])) ++i;
    }
  }
  return values;
}

// Rows are separated by NUL bytes. A trailing NUL adds no extra row because the loop stops when
// start reaches the size. So "a\0b\0" gives two rows, an empty block gives none, and two adjacent
// NULs give a row with no values.
std::vector<Row> ParseBlock(std::string_view block) {
  std::vector<Row> rows;
  size_t start = 0;
  while (start < block.size()) {
    size_t nul = block.find('\0', start);
    if (nul == std::string_view::npos) nul = block.size();
    rows.push_back(SplitRow(block.substr(start, nul - start)));
    start = nul + 1;
  }
  return rows;
}

// Plain text search with no XML parsing: each open tag is paired with the next close tag, the
// search stops at the first open tag left unclosed, and tags with attributes are not matched. For
// example, "<size>4</size><size>20</size>" with "size" gives {"4", "20"}.
std::vector<std::string> ElementTexts(const std::string& document, const std::string& tag) {
  std::vector<std::string> texts;
  std::string open = "<" + tag + ">", close = "</" + tag + ">";
  for (size_t at = document.find(open); at != std::string::npos; at = document.find(open, at)) {
    at += open.size();
    size_t end = document.find(close, at);
    if (end == std::string::npos) break;
    texts.push_back(document.substr(at, end - at));
  }
  return texts;
}

}  // namespace brovaktare_test
