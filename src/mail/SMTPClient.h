// TSMTPClient: the SMTP client of the configured server (connect, AUTH LOGIN, VRFY, send).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/Component.h"
#include "mail/MailMessage.h"
#include "mail/SMTPReply.h"
#include "mail/SMTPSession.h"

namespace mail {

class TSMTPConnection;

// The failed-recipient event of both mail clients: the refused address, the reply code, the
// full reply text (every line ended by CR LF) and a continue flag that comes in true; leave it
// true to go on with the remaining recipients.
using TFailedRecipientEvent =
    std::function<void(core::TComponent* sender, const std::string& address, int code,
                       const std::string& text, bool& cont)>;

// Where AUTH LOGIN takes its user name and password from.
struct TUserPassProvider {
  std::string Username;
  std::string Password;
};

enum class TSMTPAuthType { satDefault, satSASL };

// One connection, made by Connect and kept open between messages until Disconnect or the end of
// the component; a lost connection stays lost (every later call raises, there is no reconnect).
// Errors: core::ESocketError (connection refused, closed or reset; "Not connected."),
// core::ETimeoutError (a command without a reply within its time-out), core::EReplyError (a
// refusal; the message is the reply text, Code() the reply code), core::Exception (a line break
// in an address, the subject or a VRFY argument; raised before anything is sent).
class TSMTPClient : public core::TComponent {
 public:
  explicit TSMTPClient(core::TComponent* owner = nullptr);
  ~TSMTPClient() override;

  std::string Host;
  unsigned short Port = 25;
  std::string MailAgent;  // sent as the X-Mailer header line when not empty
  std::string HeloName;   // the name given with EHLO; empty means this machine's host name
  TSMTPTimeouts Timeouts;
  TSMTPAuthType AuthType = TSMTPAuthType::satDefault;
  TUserPassProvider PassProvider;  // used by Authenticate when AuthType is satSASL
  TFailedRecipientEvent OnFailedRecipient;

  // Opens the connection to Host:Port, reads the 220 greeting, EHLO (HELO when refused) and
  // STARTTLS with a second EHLO when the server offers it. Raises on any failure.
  void Connect();
  // AUTH LOGIN with the provider's user name and password. False when AuthType is not satSASL,
  // the server offers no LOGIN or refuses the login; raises on transport errors.
  bool Authenticate();
  // VRFY with the argument; the server's reply, whatever its code.
  TSMTPReply Verify(const std::string& argument);
  // MAIL FROM, RCPT TO each recipient of the message's address list, DATA. Each refused
  // recipient raises OnFailedRecipient; the send fails when every recipient or the data is
  // refused. After a refusal the transaction is reset so the next message starts clean.
  void Send(const TMailMessage& message);
  // QUIT (without waiting long for its reply) and close.
  void Disconnect();

  bool Connected() const;
  // True once Authenticate succeeded, until Connect or Disconnect is called. It stays true when
  // the server drops the connection, so that a caller choosing its path by it keeps to this
  // client (whose calls then raise) rather than switching paths mid-run.
  bool Authenticated() const { return authenticated_; }
  bool Tls() const;

 private:
  TSMTPAction Run(TSMTPAction first);
  void ResetTransaction();

  std::unique_ptr<TSMTPConnection> connection_;
  TSMTPSession session_;
  bool authenticated_ = false;
};

// The host name given with EHLO when none is set.
std::string LocalHeloName();

}  // namespace mail
