// TSMTPRelay: direct delivery to each recipient domain's mail exchanger, with a status per domain.
#pragma once

#include <string>
#include <vector>

#include "core/Component.h"
#include "mail/MailMessage.h"
#include "mail/SMTPClient.h"
#include "mail/SMTPSession.h"

namespace mail {

// The outcome for one recipient domain (or one address without a domain).
struct TSMTPRelayStatus {
  std::string Domain;
  std::string Address;  // the domain's first recipient
  bool Sent = false;
  std::string ErrorText;  // why it was not sent
  int ReplyCode = 0;      // the last reply of the exchanger that was reached, 0 if none was
};

// Sends a message straight to the exchangers of each recipient domain: the MX records through
// the configured DNS server, in order of preference, else the domain's own address; each
// exchanger's addresses are tried in turn on Port until one takes the message. Outcomes go to
// the status list rather than being raised; a recipient refused by an exchanger raises
// OnFailedRecipient, once for each exchanger that refused it, and the next exchanger is tried.
class TSMTPRelay : public core::TComponent {
 public:
  explicit TSMTPRelay(core::TComponent* owner = nullptr) : core::TComponent(owner) {}

  std::string DNSServer;  // "host[:port]"; empty means the system's resolver
  std::chrono::milliseconds DNSTimeout = std::chrono::seconds(5);
  unsigned short Port = 25;
  std::string MailAgent;
  std::string HeloName;  // empty means this machine's host name
  TSMTPTimeouts Timeouts;
  TFailedRecipientEvent OnFailedRecipient;

  const std::vector<TSMTPRelayStatus>& Status() const { return status_; }
  void ClearStatus() { status_.clear(); }

  // Appends one status entry per recipient domain. Raises only for a message that cannot be
  // composed (a line break in an address or the subject), or an unusable DNSServer, before
  // anything is sent; errors raised by OnFailedRecipient pass through.
  void Send(const TMailMessage& message);

 private:
  std::vector<TSMTPRelayStatus> status_;
};

}  // namespace mail
