// The message composer: headers in their encoded forms and the quoted-printable body.
#include "mail/MessageComposer.h"

#include <asio/ip/host_name.hpp>
#include <cstdio>
#include <random>

#include "core/Text.h"
#include "mail/MimeEncoding.h"

namespace mail {

namespace {
// "To: a@x, b@y", folded before an address that would take the line past 78 characters.
std::string AddressHeader(const std::string& name, const std::vector<std::string>& addresses) {
  std::string out = name + ": ";
  // lineLen is the length of the current physical line. The check counts the separating space as
  // well.
  size_t lineLen = out.size();
  for (size_t i = 0; i < addresses.size(); ++i) {
    // Every address but the last carries its comma, so a fold always falls after a comma.
    std::string item = addresses[i] + (i + 1 < addresses.size() ? "," : "");
    if (i > 0) {
      // When folding, the space added next starts the continuation line, so it begins with
      // whitespace. An address that alone exceeds 78 characters still goes on a line of its own,
      // unsplit.
      if (lineLen + 1 + item.size() > 78) {
        out += "\r\n";
        lineLen = 0;
      }
      out += ' ';
      ++lineLen;
    }
    out += item;
    lineLen += item.size();
  }
  return out + "\r\n";
}
}  // namespace

std::string NewMessageId(const std::string& domain) {
  // Each thread seeds its own generator once. Uniqueness rests on the 64 random bits together with
  // the second the identifier was made.
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  char buf[64];
  std::snprintf(buf, sizeof buf, "%016llx.%lld", static_cast<unsigned long long>(rng()),
                static_cast<long long>(std::time(nullptr)));
  std::string host = domain;
  // A sender with no '@', or an empty sender, has no domain, so the local host name is used
  // instead.
  if (host.empty()) host = asio::ip::host_name();
  return "<" + std::string(buf) + "@" + host + ">";
}

std::string ComposeMessage(const TMailMessage& msg, const std::vector<std::string>& recipients,
                           const std::string& mailAgent, std::time_t date) {
  CheckAddress(msg.FromAddress);
  CheckNoLineBreak("Sender name", msg.FromName);
  CheckNoLineBreak("Subject", msg.Subject);
  CheckNoLineBreak("Mail agent", mailAgent);

  // An empty sender becomes the null path "<>".
  std::string from = msg.FromAddress.empty() ? "<>" : "<" + msg.FromAddress + ">";
  if (!msg.FromName.empty())
    from = EncodeDisplayName(core::Cp1252ToUtf8(msg.FromName)) + " " + from;

  std::string h;
  h += "Date: " + FormatMailDate(date) + "\r\n";
  h += "Message-ID: " + NewMessageId(DomainOf(msg.FromAddress)) + "\r\n";
  h += "From: " + from + "\r\n";
  if (!recipients.empty()) h += AddressHeader("To", recipients);
  // 9 and 10 are the lengths of "Subject: " and "X-Mailer: ". EncodeHeaderText needs them to check
  // that the whole line fits.
  h += "Subject: " + EncodeHeaderText(core::Cp1252ToUtf8(msg.Subject), 9) + "\r\n";
  h += "MIME-Version: 1.0\r\n";
  h += "Content-Type: text/plain; charset=UTF-8\r\n";
  h += "Content-Transfer-Encoding: quoted-printable\r\n";
  if (!mailAgent.empty())
    h += "X-Mailer: " + EncodeHeaderText(core::Cp1252ToUtf8(mailAgent), 10) + "\r\n";
  // The empty line separates the headers from the body.
  h += "\r\n";
  std::string body = EncodeQuotedPrintable(core::Cp1252ToUtf8(msg.Body));
  // A body is ended with CR LF so that its last line ends like every other. An empty body stays
  // empty.
  if (!body.empty() && !body.ends_with("\r\n")) body += "\r\n";
  return h + body;
}

}  // namespace mail
