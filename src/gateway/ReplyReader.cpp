// Byte-fed reader of plain lines, numeric replies and length-prefixed data blocks.
#include "gateway/ReplyReader.h"

#include <algorithm>
#include <cstring>

#include "core/Exceptions.h"
#include "core/Text.h"

namespace gateway {

std::string TNumericReply::Text() const {
  std::string text;
  for (const std::string& line : Lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

// Compacting before appending means only already-consumed bytes are ever dropped; the bytes just
// fed are kept whole.
void TReplyReader::Feed(std::string_view bytes) {
  Compact();
  buf_.append(bytes);
}

// Drops consumed bytes once they make up most of the buffer, so long streams stay linear.
void TReplyReader::Compact() {
  if (pos_ == 0) return;
  if (pos_ == buf_.size()) {
    buf_.clear();
    pos_ = scan_ = 0;
  } else if (pos_ >= 4096 && pos_ * 2 >= buf_.size()) {
    buf_.erase(0, pos_);
    scan_ -= pos_;
    pos_ = 0;
  }
}

bool TReplyReader::TakeLine(std::string& line) {
  // TakeBlock advances pos_ without touching scan_, so the LF search resumes no earlier than the
  // first unconsumed byte.
  if (scan_ < pos_) scan_ = pos_;
  const void* lf =
      scan_ < buf_.size() ? std::memchr(buf_.data() + scan_, '\n', buf_.size() - scan_) : nullptr;
  if (!lf) {
    // Remembering the searched end means the next call, after more bytes are fed, scans only the
    // new bytes.
    scan_ = buf_.size();
    return false;
  }
  size_t end = static_cast<const char*>(lf) - buf_.data();
  size_t len = end - pos_;
  // For "200 OK\r\n" the line is "200 OK"; a bare "\r\n" yields an empty line.
  if (len > 0 && buf_[end - 1] == '\r') --len;
  line.assign(buf_, pos_, len);
  pos_ = scan_ = end + 1;
  return true;
}

bool TReplyReader::TakeReply(TNumericReply& reply) {
  // reply_ survives between calls, so a multi-line reply split over several Feed calls resumes
  // where it stopped.
  if (!inReply_) {
    reply_ = TNumericReply();
    inReply_ = true;
  }
  std::string raw;
  while (TakeLine(raw)) {
    std::string line = core::Trim(raw);
    if (line.empty()) continue;
    if (reply_.Lines.empty()) {
      reply_.CodeText = core::Trim(std::string_view(line).substr(0, 3));
      auto code = core::TryStrToInt(reply_.CodeText);
      // Codes must parse to 100 through 999, so "abc" or "099" raise; inReply_ is cleared first so
      // the next call starts a fresh reply.
      if (!reply_.CodeText.empty() && (!code || *code < 100 || *code > 999)) {
        inReply_ = false;
        throw core::EReplyError(0, core::Format("Reply Code is not valid: %s", {reply_.CodeText}));
      }
      reply_.Code = code.value_or(0);
    }
    // "250-first" contributes "first"; a line of four characters or fewer contributes an empty
    // entry.
    reply_.Lines.push_back(line.size() > 4 ? line.substr(4) : std::string());
    // A space after the code, or a line under four characters, ends the reply; any other fourth
    // character keeps it open.
    if (line.size() < 4 || line[3] == ' ') {
      inReply_ = false;
      reply = std::move(reply_);
      return true;
    }
  }
  return false;
}

bool TReplyReader::TakeBlock(std::string& block) {
  if (!inBlock_) {
    // The four length bytes are consumed only once all have arrived, so a header split across Feed
    // calls is retried whole.
    if (buf_.size() - pos_ < 4) return false;
    const auto* p = reinterpret_cast<const unsigned char*>(buf_.data() + pos_);
    uint32_t raw = (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
    pos_ += 4;
    if (raw & 0x80000000u)
      throw core::EODBCError(core::Format("Invalid data block length %s from Brovaktare",
                                          {core::IntToStr(int32_t(raw))}));
    inBlock_ = true;
    remaining_ = raw;
    block_.clear();
  }
  // Length 10 with 6 bytes buffered appends 6, leaves remaining_ at 4 and returns false until more
  // arrive.
  size_t take = std::min<size_t>(remaining_, buf_.size() - pos_);
  block_.append(buf_, pos_, take);
  pos_ += take;
  remaining_ -= static_cast<uint32_t>(take);
  if (remaining_ > 0) return false;
  inBlock_ = false;
  block = std::move(block_);
  block_ = std::string();
  return true;
}

bool TReplyReader::HasPartial() const {
  return pos_ < buf_.size() || (inReply_ && !reply_.Lines.empty()) || inBlock_;
}

}  // namespace gateway
