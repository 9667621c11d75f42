// One notification to one approver: fill the template, build the message, deliver it, log it.
#pragma once

#include <string>

#include "core/Component.h"
#include "core/StringList.h"
#include "mail/SMTPClient.h"
#include "mail/SMTPRelay.h"

namespace attestbud {

// The sender's display name and the mail agent (X-Mailer) of every message.
inline constexpr const char* SenderName = "Kvarnby Ekonomi";
inline constexpr const char* MailAgentName = "Kvarnby Attestbud";

// What a notification reads from the window at the moment of each call. Texts are Windows-1252.
class INotificationSource {
 public:
  virtual ~INotificationSource() = default;
  virtual core::TStringList Template() const = 0;  // the lines of Msg
  virtual std::string Sender() const = 0;          // the text of From
  virtual std::string Subject() const = 0;         // the text of Subject
  virtual bool LogAll() const = 0;                 // Logga is checked
  virtual std::string CompanyCode() const = 0;     // first command-line argument, "" if none
};

// The template's lines, each ended by CR LF, with every "&totalt", "&akuta", "&ftg" and
// "&interna" replaced in that order, letter case ignored, each on the result of the one before;
// internal 0 gives "inga".
std::string ComposeBody(const core::TStringList& tmpl, long long total, long long urgent,
                        long long internal, const std::string& companyCode);

// The address check's verdict on the reply to VRFY: the server accepted the command (250 or 251)
// but named no mailbox in its first line. Every other reply leaves the address unjudged.
bool VerifyFindsAddressWrong(const mail::TSMTPReply& reply);

// Delivers notifications through the SMTP client when its connection is authenticated and by
// direct delivery otherwise. The window owns the clients and the source; this object only
// refers to them and must not outlive them.
class TNotifier {
 public:
  // Sets both clients' mail agent and points their failed-recipient events at FailedRecipient.
  TNotifier(const INotificationSource& source, mail::TSMTPClient& smtp, mail::TSMTPRelay& relay);

  // Sends one notification. Every delivery error ends as an error line in the activity log and
  // the call returns normally; only an error of the log itself (EInOutError) is raised.
  void SendNotification(const std::string& address, long long total, long long urgent,
                        long long internal);

  // The failed-recipient event of both clients: an error line with the refused address and the
  // server's full reply text; the continue flag is left true.
  void FailedRecipient(core::TComponent* sender, const std::string& address, int code,
                       const std::string& text, bool& cont);

 private:
  const INotificationSource& source_;
  mail::TSMTPClient& smtp_;
  mail::TSMTPRelay& relay_;
};

// The SMTP part of the window's load handler: the host, SASL LOGIN with the user name and
// password when a user name is given, connect (EHLO/HELO, STARTTLS), then authenticate. A
// failed connect raises, for the caller's general error report; a failed or raising
// authentication is dropped silently and leaves the client unauthenticated (AuthType back to
// its default), so that every message goes by direct delivery.
void SetUpSmtp(mail::TSMTPClient& smtp, const std::string& host, const std::string& user,
               const std::string& password);

}  // namespace attestbud
