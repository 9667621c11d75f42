// One reply of an SMTP server and the byte-fed reader that assembles replies from the wire.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mail {

struct TSMTPReply {
  int Code = 0;
  // The text of each reply line, after the code and its separator ("250-SIZE 1000" -> "SIZE 1000").
  std::vector<std::string> Lines;

  // The full reply text: every line ended by a line break (CR LF).
  std::string Text() const;
  // The lines joined by CR LF without a final line break: the message of an error for this reply.
  std::string Message() const;
  // The first line, or empty.
  std::string FirstLine() const { return Lines.empty() ? std::string() : Lines.front(); }
};

// Assembles replies from bytes as they arrive, in pieces of any size. The connection feeds what it
// read and takes complete replies out; bytes of a following reply stay buffered.
class TSMTPReplyReader {
 public:
  // Raises core::Exception when a line is not a reply line ("250 text", "250-text", "250").
  void Feed(std::string_view bytes);
  // The oldest complete reply, if there is one.
  std::optional<TSMTPReply> Next();
  // Drops everything buffered (after a connection was closed or its layer changed).
  void Clear();

  // A reply line longer than this is taken as a broken peer rather than buffered without end.
  static constexpr std::size_t MaxLineLength = 64 * 1024;

 private:
  void ParseLine(std::string_view line);

  std::string pending_;  // bytes of an unfinished line
  TSMTPReply current_;   // lines of an unfinished multi-line reply
  std::vector<TSMTPReply> ready_;
};

}  // namespace mail
