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

}  // namespace brovaktare
