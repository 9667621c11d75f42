// Encodings of outgoing mail: quoted-printable bodies, RFC 2047 header words, the mail date.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

namespace mail {

// Splits text at CR LF, bare CR or bare LF and joins the lines with CR LF.
std::string NormalizeLineBreaks(std::string_view text);

// Quoted-printable (RFC 2045 6.7) of UTF-8 text: line breaks become CR LF hard breaks, every
// encoded line is at most 76 characters, and only printable ASCII stays literal.
std::string EncodeQuotedPrintable(std::string_view utf8);

// An unstructured header value (RFC 5322 2.2.1): printable ASCII that fits a line is used as it
// is; anything else becomes RFC 2047 Q-encoded UTF-8 words, folded onto continuation lines.
// `used` is the length of the line before the value ("Subject: " is 9).
std::string EncodeHeaderText(std::string_view utf8, std::size_t used);

// A display name for an address header: atoms as they are, a quoted string when it holds
// specials, encoded words when it is not ASCII.
std::string EncodeDisplayName(std::string_view utf8);

// The date as a mail header wants it, in local time: "Tue, 13 Nov 2017 08:05:09 +0100".
std::string FormatMailDate(std::time_t t);

}  // namespace mail
