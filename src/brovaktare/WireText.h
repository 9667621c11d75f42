// Text on the wire: Windows-1252 bytes there, UTF-8 towards the drivers; reply lines on one line.
#pragma once

#include <string>
#include <string_view>

namespace brovaktare {

// Driver text (UTF-8) to wire text (Windows-1252).
std::string ToWire(std::string_view utf8);
// Wire text (Windows-1252) to driver text (UTF-8).
std::string FromWire(std::string_view cp1252);
// `text` made fit for one reply line: line breaks and other control characters become blanks.
std::string OneLine(std::string_view text);
// A text in double quotes with inner quotes doubled, read from `text` at `i` (the opening
// quote); `i` ends after the closing quote, or at the end when there is none.
std::string ReadQuoted(std::string_view text, size_t& i);

}  // namespace brovaktare
