// The SMTP reply reader: splits bytes into lines and lines into replies.
#include "mail/SMTPReply.h"

#include "core/Exceptions.h"

namespace mail {

std::string TSMTPReply::Text() const {
  std::string s;
  // Every line is followed by CR LF; a reply with no lines gives an empty string.
  for (const auto& l : Lines) s += l + "\r\n";
  return s;
}

std::string TSMTPReply::Message() const {
  std::string s;
  for (size_t i = 0; i < Lines.size(); ++i) {
    if (i) s += "\r\n";
    s += Lines[i];
  }
  return s;
}

// A line ends at LF. A piece without LF waits in pending_ until a later Feed completes it. The
// length limit is checked both while the line is partial and once it is complete, counting its CR.
void TSMTPReplyReader::Feed(std::string_view bytes) {
  while (!bytes.empty()) {
    size_t lf = bytes.find('\n');
    if (lf == std::string_view::npos) {
      pending_.append(bytes);
      if (pending_.size() > MaxLineLength) throw core::Exception("SMTP reply line too long");
      return;
    }
    pending_.append(bytes.substr(0, lf));
    bytes.remove_prefix(lf + 1);
    if (pending_.size() > MaxLineLength) throw core::Exception("SMTP reply line too long");
    std::string line;
    line.swap(pending_);
    // A CR before the LF is dropped, so both CR LF and a bare LF end a line.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    ParseLine(line);
  }
}

void TSMTPReplyReader::ParseLine(std::string_view line) {
  auto digit = [&](size_t i) { return line[i] >= '0' && line[i] <= '9'; };
  // A bare "250" is accepted and, having no "-", ends the reply.
  if (line.size() < 3 || !digit(0) || !digit(1) || !digit(2) ||
      (line.size() > 3 && line[3] != ' ' && line[3] != '-'))
    throw core::Exception("Invalid SMTP reply: " + std::string(line.substr(0, 80)));
  // Every line carries the code; the last line's code is the reply's.
  current_.Code = (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
  current_.Lines.emplace_back(line.size() > 4 ? line.substr(4) : std::string_view());
  // A "-" line keeps collecting in current_; the first line without one closes the reply.
  if (line.size() > 3 && line[3] == '-') return;
  ready_.push_back(std::move(current_));
  current_ = {};
}

std::optional<TSMTPReply> TSMTPReplyReader::Next() {
  if (ready_.empty()) return std::nullopt;
  TSMTPReply r = std::move(ready_.front());
  // Replies come out oldest first.
  ready_.erase(ready_.begin());
  return r;
}

void TSMTPReplyReader::Clear() {
  pending_.clear();
  current_ = {};
  ready_.clear();
}

}  // namespace mail
