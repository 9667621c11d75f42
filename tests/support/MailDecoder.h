// Reads a received message as a mail reader would, through Python's email package.
#pragma once

#include <map>
#include <string>

namespace testsupport {

struct DecodedMail {
  std::map<std::string, std::string> Headers;  // From, To, Subject, X-Mailer... decoded, UTF-8
  std::string Body;                            // the decoded text, UTF-8, line ends as decoded
};

// Raw message bytes in, decoded headers and body out; throws when Python cannot parse it.
DecodedMail DecodeMail(const std::string& raw);

}  // namespace testsupport
