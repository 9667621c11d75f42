// A plain socket client of the gateway protocol for the server's tests: exact lines out, replies,
// blocks and lists in, with a receive time limit so that a silent server fails the test.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brovaktare_test {

struct Reply {
  int Code = 0;
  std::vector<std::string> Lines;  // the text of each reply line (from its fifth character)
  std::string Text() const;        // the lines joined with blanks
};

using Row = std::vector<std::string>;  // values as the client splits them; "\xFF" is null

class RawClient {
 public:
  // Connects to 127.0.0.1:port and reads the greeting line.
  explicit RawClient(unsigned short port, int receiveTimeoutMs = 10000);
  ~RawClient();
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  const std::string& Greeting() const { return greeting_; }
  void Send(std::string_view line);  // the line and CR LF
  void SendRaw(std::string_view bytes);
  // A line without CR LF; throws std::runtime_error on end of stream or time-out.
  std::string ReadLine();
  Reply ReadReply();
  Reply Command(std::string_view line) {
    Send(line);
    return ReadReply();
  }
  // A length-prefixed block.
  std::string ReadBlock();
  // Lines up to ".".
  std::vector<std::string> ReadList();
  // True when the server closes the connection within the receive time limit (pending bytes
  // are skipped).
  bool WaitForClose();
  void Close();

  // "open " the data source; asserts 200.
  void Open(const std::string& dataSource);
  // "sql " and every row ("get " until 522); the field-definition document in `fieldDefs`.
  std::vector<Row> Query(const std::string& sql, std::string* fieldDefs = nullptr);
  // Rows of the open result until 522.
  std::vector<Row> FetchAll(int perGet = 200);
  // "execsql2"; asserts 200 and returns the count.
  int Exec(const std::string& sql);

 private:
  int fd_ = -1;
  std::string buffer_;
  std::string greeting_;
};

// Splits a block into rows and each row into values by the client's rules.
std::vector<Row> ParseBlock(std::string_view block);
Row SplitRow(std::string_view text);

// The element texts of one tag in a field-definition document, in order ("datatype" gives the
// type of every column).
std::vector<std::string> ElementTexts(const std::string& document, const std::string& tag);

}  // namespace brovaktare_test
