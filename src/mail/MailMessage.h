// A mail message as the application fills it in, and the reading of an address list.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mail {

// Text fields are Windows-1252, as everywhere in the system; composing converts them to UTF-8.
struct TMailMessage {
  std::string FromName;     // display name of the sender ("Kvarnby Ekonomi")
  std::string FromAddress;  // sender address, used for MAIL FROM and the From header
  std::string Recipients;   // an address list: "a@x.se" or "a@x.se, Bo <b@y.se>"
  std::string Subject;
  std::string Body;  // plain text; lines separated by CR LF (a bare CR or LF also ends a line)
};

// The addresses of an address list: items separated by commas outside quotes and angle
// brackets; of "Name <addr>" only addr is kept; blank items are skipped, so "" gives none.
// Raises core::Exception for an address that holds CR or LF or is longer than an SMTP path
// may be (254 octets).
std::vector<std::string> ParseAddressList(std::string_view list);

// Raises core::Exception when `value` holds CR or LF: such a value would end a command or a
// header line early and let the rest be read as a command or header of its own.
void CheckNoLineBreak(std::string_view what, std::string_view value);

// Raises core::Exception for an address with a line break or longer than an SMTP path may be.
void CheckAddress(std::string_view address);

// The part after the last "@", or empty when there is none.
std::string DomainOf(std::string_view address);

}  // namespace mail
