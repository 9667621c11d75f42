// Quoted-printable, RFC 2047 encoded words and the RFC 5322 date.
#include "mail/MimeEncoding.h"

#include <cstdio>
#include <vector>

namespace mail {

namespace {
constexpr char Hex[] = "0123456789ABCDEF";

// Writes "=" and two uppercase hex digits, for example 0xE4 becomes "=E4".
void AppendHex(std::string& out, unsigned char c) {
  out += '=';
  out += Hex[c >> 4];
  out += Hex[c & 15];
}

// Tab and DEL count as not printable. A subject holding either therefore becomes encoded words.
bool PrintableAscii(std::string_view s) {
  for (unsigned char c : s)
    if (c < 32 || c > 126) return false;
  return true;
}

// The UTF-8 text cut into whole characters, so that no encoded word splits one.
std::vector<std::string_view> Characters(std::string_view s) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < s.size()) {
    size_t n = 1;
    while (i + n < s.size() && (static_cast<unsigned char>(s[i + n]) & 0xC0) == 0x80) ++n;
    out.push_back(s.substr(i, n));
    i += n;
  }
  return out;
}

std::string EncodedWords(std::string_view utf8) {
  constexpr std::string_view Prefix = "=?UTF-8?Q?", Suffix = "?=";
  // The 75 characters include the 10 of the prefix and the 2 of the suffix, leaving 63 for encoded
  // text per word.
  constexpr size_t MaxWord = 75;  // RFC 2047 2
  std::string out, word;
  auto flush = [&] {
    if (!out.empty()) out += "\r\n ";
    out += std::string(Prefix) + word + std::string(Suffix);
    word.clear();
  };
  for (std::string_view ch : Characters(utf8)) {
    std::string enc;
    for (unsigned char c : ch) {
      // Only letters, digits and ! * + - / stay literal. Every other byte is hex-encoded, and a
      // space becomes '_'. For example "ä" becomes "=C3=A4".
      if (c == ' ')
        enc += '_';
      else if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
               c == '!' || c == '*' || c == '+' || c == '-' || c == '/')
        enc += static_cast<char>(c);
      else
        AppendHex(enc, c);
    }
    // One character encodes to at most 12 characters, so a word that is still empty always has
    // room for it.
    if (Prefix.size() + word.size() + enc.size() + Suffix.size() > MaxWord) flush();
    word += enc;
  }
  // Empty input still yields one empty encoded word, so the header value is never left blank.
  if (!word.empty() || out.empty()) flush();
  return out;
}
}  // namespace

std::string NormalizeLineBreaks(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 32);
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r') {
      // A CR LF pair is consumed as one break. "a\r\nb\rc\nd" becomes "a\r\nb\r\nc\r\nd".
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += "\r\n";
    } else if (c == '\n') {
      out += "\r\n";
    } else {
      out += c;
    }
  }
  return out;
}

std::string EncodeQuotedPrintable(std::string_view utf8) {
  constexpr size_t MaxLine = 76;
  std::string normalized = NormalizeLineBreaks(utf8);
  std::string_view text = normalized;
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  while (true) {
    // The text after the last CR LF is encoded as a final line, with no CR LF added. It is empty
    // when the text ends with a break.
    size_t end = text.find("\r\n");
    std::string_view line = text.substr(0, end);
    size_t lineLen = 0;
    for (size_t i = 0; i < line.size(); ++i) {
      unsigned char c = line[i];
      std::string token;
      bool last = i + 1 == line.size();
      // '=' and any space or tab at the end of a line are hex-encoded (e.g. "=3D", "=20").
      // Whitespace left literal at a line end could be stripped in transit.
      if ((c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !last))
        token = static_cast<char>(c);
      else
        AppendHex(token, c);
      // Keep room for the "=" of a soft break unless this token ends the line.
      size_t room = last ? MaxLine : MaxLine - 1;
      // A token is never split. For a line of 80 'a' characters, the 76th token would exceed 75,
      // so the first encoded line is 75 characters plus "=", which is 76.
      if (lineLen + token.size() > room) {
        out += "=\r\n";
        lineLen = 0;
      }
      out += token;
      lineLen += token.size();
    }
    if (end == std::string_view::npos) break;
    out += "\r\n";
    text.remove_prefix(end + 2);
  }
  return out;
}

std::string EncodeHeaderText(std::string_view utf8, std::size_t used) {
  constexpr size_t MaxLine = 998;  // RFC 5322 2.1.1
  // Plain ASCII is kept only if, with the header name, it fits the 998-character line. Otherwise
  // it becomes encoded words, which fold.
  if (PrintableAscii(utf8) && used + utf8.size() <= MaxLine) return std::string(utf8);
  return EncodedWords(utf8);
}

std::string EncodeDisplayName(std::string_view utf8) {
  // Names over 200 bytes are encoded so that they fold rather than form one long line.
  if (!PrintableAscii(utf8) || utf8.size() > 200) return EncodedWords(utf8);
  // A name with specials is quoted, with '"' and '\' escaped. For example, Svensson, Bo becomes
  // "Svensson, Bo" in quotes.
  if (utf8.find_first_of("()<>[]:;@\\,.\"") == std::string_view::npos) return std::string(utf8);
  std::string q = "\"";
  for (char c : utf8) {
    if (c == '"' || c == '\\') q += '\\';
    q += c;
  }
  return q + "\"";
}

std::string FormatMailDate(std::time_t t) {
  // English names whatever the process locale: the header's syntax fixes them.
  static const char* Days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* Months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm tm{};
  localtime_r(&t, &tm);
  // tm_gmtoff is in seconds east of UTC. For example, 3600 gives 60 minutes and prints "+0100",
  // while -16200 gives -270 and prints "-0430".
  long off = tm.tm_gmtoff / 60;
  char sign = off < 0 ? '-' : '+';
  if (off < 0) off = -off;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld", Days[tm.tm_wday],
                tm.tm_mday, Months[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec,
                sign, off / 60, off % 60);
  return buf;
}

}  // namespace mail
