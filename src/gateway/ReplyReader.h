// TReplyReader: byte-fed reader of what the gateway sends: plain lines, numeric replies, data
// blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace gateway {

// A numeric reply: its code and, per line, the text from the line's fifth character on.
struct TNumericReply {
  int Code = 0;
  std::string CodeText;  // the first line's first three characters, trimmed
  std::vector<std::string> Lines;

  // The lines, each followed by CR LF.
  std::string Text() const;
  // The text of the first line; empty when there is none.
  std::string FirstLine() const { return Lines.empty() ? std::string() : Lines.front(); }
};

// Feed it the bytes as they arrive, then ask for the next item of the kind the exchange expects.
// A Take call returns false when the item is not complete yet: feed more bytes and ask again
// for the same kind. Nothing here blocks or touches a socket.
class TReplyReader {
 public:
  void Feed(std::string_view bytes);

  // A line up to LF; a CR right before the LF is dropped. No length limit.
  bool TakeLine(std::string& line);
  // A numeric reply; raises EReplyError "Reply Code is not valid: %s" for a bad code.
  bool TakeReply(TNumericReply& reply);
  // A block: 32-bit big-endian signed length, then that many bytes. The bytes are collected as
  // they come, so a huge announced length costs only what actually arrives. Raises EODBCError for
  // a negative length.
  bool TakeBlock(std::string& block);

  // True when bytes of an unfinished item are held (for the message when the stream ends).
  bool HasPartial() const;

 private:
  void Compact();

  std::string buf_;
  size_t pos_ = 0;   // first byte not yet consumed
  size_t scan_ = 0;  // where the search for the next LF resumes

  bool inReply_ = false;
  TNumericReply reply_;

  bool inBlock_ = false;
  uint32_t remaining_ = 0;
  std::string block_;
};

}  // namespace gateway
