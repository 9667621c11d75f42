// The SMTP protocol as explicit states with one reply-handling step; it never touches a socket.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "mail/SMTPReply.h"

namespace mail {

// Time-outs for each command's reply. The defaults are the minutes of RFC 5321 4.5.3.2, so a
// stalled server ends a command after at most that long instead of hanging a run.
struct TSMTPTimeouts {
  std::chrono::milliseconds Connect = std::chrono::seconds(30);  // TCP connect (no RFC figure)
  std::chrono::milliseconds Greeting = std::chrono::minutes(5);
  std::chrono::milliseconds Mail = std::chrono::minutes(5);
  std::chrono::milliseconds Rcpt = std::chrono::minutes(5);
  std::chrono::milliseconds DataInit = std::chrono::minutes(2);
  std::chrono::milliseconds DataBlock = std::chrono::minutes(3);  // writing the message
  std::chrono::milliseconds DataTerm = std::chrono::minutes(10);  // reply to the final "."
  std::chrono::milliseconds Command = std::chrono::minutes(5);    // EHLO, AUTH, VRFY, RSET, QUIT...

  // Every time-out set to the same value (tests use short ones).
  static TSMTPTimeouts All(std::chrono::milliseconds t) { return {t, t, t, t, t, t, t, t}; }
};

enum class TSMTPState {
  ssClosed,
  ssGreeting,
  ssEhlo,
  ssHelo,
  ssStartTls,
  ssReady,  // introduced, nothing pending: the state between tasks
  ssAuthLogin,
  ssAuthUser,
  ssAuthPassword,
  ssVerify,
  ssMailFrom,
  ssRcptTo,
  ssData,
  ssMessage,
  ssReset,
  ssQuit,
};

// What the connection does next for the running task.
struct TSMTPAction {
  enum TKind {
    akSend,      // write Bytes (may be empty: only read), then read a reply for HandleReply
    akStartTls,  // make the TLS handshake, then call TlsStarted
    akDone,      // the task ended well; Reply is its last reply
    akFail,      // the task failed; Reply is the reply that made it fail
  };
  TKind Kind = akDone;
  std::string Bytes;
  std::string Command;  // the command's name for error messages ("MAIL", "DATA"...)
  std::chrono::milliseconds WriteTimeout{0};
  std::chrono::milliseconds ReplyTimeout{0};
  TSMTPReply Reply;
};

// The message text with every line ended by CR LF (a bare CR or LF ends a line too), each line
// that starts with "." doubled (RFC 5321 4.5.2), and the final ".".
std::string DotStuff(std::string_view data);

class TSMTPSession {
 public:
  explicit TSMTPSession(const TSMTPTimeouts& timeouts = {}) : timeouts_(timeouts) {}
  void SetTimeouts(const TSMTPTimeouts& timeouts) { timeouts_ = timeouts; }

  // Told of each recipient that RCPT refused; returns whether to go on with the others.
  std::function<bool(const std::string& address, const TSMTPReply& reply)> OnRecipientRefused;
  // Whether STARTTLS is used when the server offers it.
  bool UseStartTls = true;

  // Tasks. Each returns the first action; the connection then feeds replies to HandleReply until
  // it answers akDone or akFail. All but BeginConnect need ssReady.
  // The greeting, then EHLO (HELO when EHLO is refused), then STARTTLS when offered.
  TSMTPAction BeginConnect(const std::string& heloName);
  // After a successful TLS handshake: what was learnt before is forgotten; EHLO again.
  TSMTPAction TlsStarted();
  TSMTPAction BeginAuthLogin(const std::string& user, const std::string& password);
  // VRFY with the argument; any reply ends the task with akDone.
  TSMTPAction BeginVerify(const std::string& argument);
  // MAIL FROM, RCPT TO each recipient, DATA and the dot-stuffed data. Raises core::Exception
  // before anything is sent when an address holds a line break.
  TSMTPAction BeginSend(const std::string& from, const std::vector<std::string>& recipients,
                        const std::string& data);
  TSMTPAction BeginReset();
  TSMTPAction BeginQuit();

  // The one step of the protocol: the reply to the last command moves the state on.
  TSMTPAction HandleReply(const TSMTPReply& reply);

  // The connection is gone: back to ssClosed, everything learnt forgotten.
  void ConnectionClosed();
  // A task was left half way (an event handler raised): back to ssReady so RSET can follow.
  void Abandon();

  TSMTPState State() const { return state_; }
  bool Extended() const { return extended_; }
  bool Tls() const { return tls_; }
  bool Authenticated() const { return authenticated_; }
  // The EHLO keyword's line is there ("STARTTLS", "AUTH"); letter case ignored.
  bool HasCapability(std::string_view keyword) const;
  // The mechanisms listed by "AUTH" (or the old "AUTH=") in the EHLO reply, in upper case.
  std::vector<std::string> AuthMechanisms() const;
  int AcceptedRecipients() const { return accepted_; }

 private:
  TSMTPAction Send(TSMTPState next, std::string command, std::string line,
                   std::chrono::milliseconds replyTimeout);
  TSMTPAction Done(TSMTPState next, const TSMTPReply& reply);
  TSMTPAction Fail(TSMTPState next, const TSMTPReply& reply);
  TSMTPAction NextRecipientOrData();
  void Forget();

  TSMTPTimeouts timeouts_;
  TSMTPState state_ = TSMTPState::ssClosed;
  std::string heloName_;
  bool extended_ = false;
  bool tls_ = false;
  bool authenticated_ = false;
  std::vector<std::string> capabilities_;  // EHLO lines after the first, in upper case
  std::string user_, password_;            // only while AUTH LOGIN runs
  std::vector<std::string> recipients_;
  std::string data_;
  size_t nextRecipient_ = 0;
  int accepted_ = 0;
  TSMTPReply lastRefusal_;
};

}  // namespace mail
