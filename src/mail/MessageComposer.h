// Turns a TMailMessage into the header and body text that DATA sends.
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "mail/MailMessage.h"

namespace mail {

// The message as it goes after DATA, before dot-stuffing: headers Date, Message-ID, From, To,
// Subject, MIME-Version, Content-Type (text/plain, UTF-8), Content-Transfer-Encoding
// (quoted-printable) and X-Mailer (when mailAgent is not empty), a blank line and the body.
// Text fields are converted from Windows-1252 to UTF-8. Every line ends with CR LF and none is
// longer than 998 octets. Raises core::Exception when the sender, the subject, the display name
// or the mail agent holds a line break.
std::string ComposeMessage(const TMailMessage& msg, const std::vector<std::string>& recipients,
                           const std::string& mailAgent, std::time_t date = std::time(nullptr));

// A new unique message identifier, "<random.time@domain>".
std::string NewMessageId(const std::string& domain);

}  // namespace mail
