// Composing and delivering a notification, with every outcome in the activity log.
#include "app/Notification.h"

#include "app/ActivityLog.h"
#include "core/Text.h"

namespace attestbud {

namespace {
// Log texts in Windows-1252, as every text of the system.
constexpr const char* SentText = "Skickat meddelande till ";
// Windows-1252 text, matching the other log texts.
constexpr const char* WrongAddressText = "E-postadressen \xe4r felaktig";
}  // namespace

// Example: the template line "&totalt st, &interna interna" with total 5 and internal 0 becomes "5
// st, inga interna" plus CR LF. Because the company code is inserted before "&interna" is
// replaced, a code containing that marker would be replaced too.
std::string ComposeBody(const core::TStringList& tmpl, long long total, long long urgent,
                        long long internal, const std::string& companyCode) {
  std::string s = tmpl.Text();
  s = core::StringReplaceAll(s, "&totalt", core::IntToStr(total), true);
  s = core::StringReplaceAll(s, "&akuta", core::IntToStr(urgent), true);
  s = core::StringReplaceAll(s, "&ftg", companyCode, true);
  s = core::StringReplaceAll(s, "&interna", internal == 0 ? "inga" : core::IntToStr(internal),
                             true);
  return s;
}

// A reply of 250 with a blank first line counts as wrong. A reply of 250 that names a mailbox, or
// a 550, does not.
bool VerifyFindsAddressWrong(const mail::TSMTPReply& reply) {
  return (reply.Code == 250 || reply.Code == 251) && core::Trim(reply.FirstLine()).empty();
}

TNotifier::TNotifier(const INotificationSource& source, mail::TSMTPClient& smtp,
                     mail::TSMTPRelay& relay)
    : source_(source), smtp_(smtp), relay_(relay) {
  // One handler serves both clients, so refusals from either route produce the same log line.
  auto failed = [this](core::TComponent* sender, const std::string& address, int code,
                       const std::string& text,
                       bool& cont) { FailedRecipient(sender, address, code, text, cont); };
  smtp_.MailAgent = MailAgentName;
  smtp_.OnFailedRecipient = failed;
  relay_.MailAgent = MailAgentName;
  relay_.OnFailedRecipient = failed;
}

// The code and the continue flag are ignored, so the flag keeps whatever value the client set.
void TNotifier::FailedRecipient(core::TComponent*, const std::string& address, int,
                                const std::string& text, bool&) {
  LogMailError(address, text);
}

void TNotifier::SendNotification(const std::string& address, long long total, long long urgent,
                                 long long internal) {
  // Read once, so the address check and the delivery below always use the same route.
  const bool viaSmtp = smtp_.Authenticated();
  if (viaSmtp) {
    try {
      // The address check runs only on the authenticated SMTP route; a wrong verdict logs the
      // error and skips the send.
      if (VerifyFindsAddressWrong(smtp_.Verify(address))) {
        LogMailError(address, WrongAddressText);
        return;
      }
    } catch (const core::Exception&) {
      // Any other outcome of the check leaves the address unjudged: the message is sent.
    }
  }

  mail::TMailMessage message;
  message.FromName = SenderName;
  message.FromAddress = source_.Sender();
  message.Recipients = address;
  message.Subject = source_.Subject();
  message.Body = ComposeBody(source_.Template(), total, urgent, internal, source_.CompanyCode());

  try {
    if (viaSmtp) {
      smtp_.Send(message);
      if (source_.LogAll()) WriteLog(SentText + address);
    } else {
      // Cleared first so that the front of Status belongs to this message and not to an earlier
      // one.
      relay_.ClearStatus();
      relay_.Send(message);
      // The relay's status is inspected only when LogAll is set. Without it, a refusal that is
      // recorded only in the status writes no line.
      if (source_.LogAll() && !relay_.Status().empty()) {
        const mail::TSMTPRelayStatus& first = relay_.Status().front();
        if (first.Sent)
          WriteLog(SentText + address);
        else
          LogMailError(address, first.ErrorText);
      }
    }
  } catch (const EInOutError&) {
    // The order of the handlers matters: a failing log must reach the caller, not be written back
    // into that log.
    throw;  // the log itself failed: that goes to the caller
  } catch (const std::exception& e) {
    LogMailError(address, e.what());
  }
}

// Connect always runs, and a failed connect raises to the caller. SASL is set only when a user
// name is given. With no user, the function returns right after connecting, and AuthType keeps its
// default.
void SetUpSmtp(mail::TSMTPClient& smtp, const std::string& host, const std::string& user,
               const std::string& password) {
  smtp.Host = host;
  if (!user.empty()) {
    smtp.AuthType = mail::TSMTPAuthType::satSASL;
    smtp.PassProvider = {user, password};
  }
  smtp.Connect();
  if (user.empty()) return;
  bool ok = false;
  try {
    // An exception from Authenticate counts the same as a refusal.
    ok = smtp.Authenticate();
  } catch (const std::exception&) {
  }
  // Resetting AuthType leaves the client unauthenticated, so SendNotification takes the
  // direct-delivery route.
  if (!ok) smtp.AuthType = mail::TSMTPAuthType::satDefault;
}

}  // namespace attestbud
