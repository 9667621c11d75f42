// Text conversions between the wire and the drivers.
#include "brovaktare/WireText.h"

#include <algorithm>

#include "core/Text.h"

namespace brovaktare {

namespace {

// Bytes below 0x80 mean the same in UTF-8 and Windows-1252, so pure ASCII is copied unconverted.
bool IsAscii(std::string_view s) {
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

std::string ToWire(std::string_view utf8) {
  return IsAscii(utf8) ? std::string(utf8) : core::Utf8ToCp1252(utf8);
}

std::string FromWire(std::string_view cp1252) {
  return IsAscii(cp1252) ? std::string(cp1252) : core::Cp1252ToUtf8(cp1252);
}

// Every byte below 32, CR and LF included, becomes a blank before trimming, so "a\r\nb " gives "a
// b".
std::string OneLine(std::string_view text) {
  std::string line(text);
  for (char& c : line) {
    if (static_cast<unsigned char>(c) < 32) c = ' ';
  }
  return core::Trim(line);
}

std::string ReadQuoted(std::string_view text, size_t& i) {
  std::string value;
  // Skips the opening quote. A doubled quote yields one quote, so "a""b" reads as a"b.
  ++i;
  while (i < text.size()) {
    if (text[i] == '"') {
      if (i + 1 < text.size() && text[i + 1] == '"') {
        value += '"';
        i += 2;
        continue;
      }
      ++i;
      break;
    }
    value += text[i++];
  }
  return value;
}

}  // namespace brovaktare
