// The SMTP client: drives the session over one long-lived connection.
#include "mail/SMTPClient.h"

#include <algorithm>
#include <asio/ip/host_name.hpp>

#include "core/Exceptions.h"
#include "mail/MessageComposer.h"
#include "mail/SMTPConnection.h"

namespace mail {

std::string LocalHeloName() {
  // A machine with no host name still needs something to give with EHLO.
  std::string name = asio::ip::host_name();
  return name.empty() ? "localhost" : name;
}

TSMTPClient::TSMTPClient(core::TComponent* owner)
    : core::TComponent(owner), connection_(std::make_unique<TSMTPConnection>()) {
  // The session's refusal callback is relayed to the event. cont starts true, so without a handler
  // every remaining recipient is still tried, and the handler's choice is returned to the session.
  session_.OnRecipientRefused = [this](const std::string& address, const TSMTPReply& reply) {
    bool cont = true;
    if (OnFailedRecipient) OnFailedRecipient(this, address, reply.Code, reply.Text(), cont);
    return cont;
  };
}

TSMTPClient::~TSMTPClient() {
  try {
    // The command time-out is capped at 2 s so that QUIT cannot hold up destruction for long.
    // Errors are swallowed because a destructor must not throw.
    Timeouts.Command = std::min(Timeouts.Command, std::chrono::milliseconds(2000));
    Disconnect();
  } catch (...) {
  }
}

TSMTPAction TSMTPClient::Run(TSMTPAction first) {
  return RunTask(*connection_, session_, std::move(first));
}

void TSMTPClient::Connect() {
  // Any earlier connection is closed first, with QUIT when it is ready. Calling Connect again
  // therefore reconnects and clears authenticated_.
  Disconnect();
  // Timeouts are passed on to the session here, so changing them takes effect at the next Connect.
  session_.SetTimeouts(Timeouts);
  connection_->Connect(Host, Port, Timeouts.Connect);
  TSMTPAction a = Run(session_.BeginConnect(HeloName.empty() ? LocalHeloName() : HeloName));
  if (a.Kind == TSMTPAction::akFail) {
    // Closing both sides before raising makes Connected() false after a failed Connect.
    connection_->Close();
    session_.ConnectionClosed();
    throw core::EReplyError(a.Reply.Code, a.Reply.Message());
  }
}

bool TSMTPClient::Authenticate() {
  if (!Connected()) throw core::ESocketError("Not connected.");
  if (AuthType != TSMTPAuthType::satSASL) return false;
  auto mechs = session_.AuthMechanisms();
  if (std::find(mechs.begin(), mechs.end(), "LOGIN") == mechs.end()) return false;
  TSMTPAction a = Run(session_.BeginAuthLogin(PassProvider.Username, PassProvider.Password));
  // Success needs both a finished task and a session that reports itself authenticated.
  authenticated_ = a.Kind == TSMTPAction::akDone && session_.Authenticated();
  return authenticated_;
}

TSMTPReply TSMTPClient::Verify(const std::string& argument) {
  return Run(session_.BeginVerify(argument)).Reply;
}

void TSMTPClient::ResetTransaction() {
  if (session_.State() == TSMTPState::ssClosed) return;
  // The session drops its unfinished transaction and then sends RSET. A refused RSET closes the
  // connection, so a half-done transaction is never carried into the next message.
  session_.Abandon();
  try {
    if (Run(session_.BeginReset()).Kind == TSMTPAction::akFail) Disconnect();
  } catch (const core::Exception&) {
    // The connection is closed by now; the error that led here is the one to report.
  }
}

void TSMTPClient::Send(const TMailMessage& message) {
  if (!Connected()) throw core::ESocketError("Not connected.");
  // Parsing and composing come before anything is sent. A line break or an overlong address
  // therefore raises with the connection untouched.
  std::vector<std::string> recipients = ParseAddressList(message.Recipients);
  std::string data = ComposeMessage(message, recipients, MailAgent);
  TSMTPAction a;
  try {
    a = Run(session_.BeginSend(message.FromAddress, recipients, data));
  } catch (...) {
    // RunTask closes the session on transport errors, in which case ResetTransaction returns at
    // once.
    ResetTransaction();
    throw;
  }
  if (a.Kind == TSMTPAction::akFail) {
    ResetTransaction();
    throw core::EReplyError(a.Reply.Code, a.Reply.Message());
  }
}

void TSMTPClient::Disconnect() {
  // QUIT is sent only from the ready state, and its errors are ignored. The socket is closed
  // whatever happened.
  if (Connected() && session_.State() == TSMTPState::ssReady) {
    try {
      Run(session_.BeginQuit());
    } catch (const core::Exception&) {
    }
  }
  connection_->Close();
  session_.ConnectionClosed();
  authenticated_ = false;
}

bool TSMTPClient::Connected() const {
  // Both sides must agree: a session closed by a 421 reply, for example, counts as disconnected
  // even while the socket is open.
  return connection_->Connected() && session_.State() != TSMTPState::ssClosed;
}

bool TSMTPClient::Tls() const {
  return connection_->Tls();
}

}  // namespace mail
