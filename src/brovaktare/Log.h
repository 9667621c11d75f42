// The server's log: one line per event on standard error.
#pragma once

#include <string_view>

namespace brovaktare {

// Writes "<local time> brovaktare[<pid>] <text>" as one line with a single write, so that lines
// of concurrent sessions never mix. Callers pass no passwords, statements or values.
void Log(std::string_view text);

}  // namespace brovaktare
