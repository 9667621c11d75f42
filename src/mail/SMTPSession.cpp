// The SMTP client's states and the reply-handling step that moves between them.
#include "mail/SMTPSession.h"

#include <openssl/evp.h>

#include "core/Exceptions.h"
#include "core/Text.h"
#include "mail/MailMessage.h"

namespace mail {

namespace {
// EVP_EncodeBlock writes 4 characters for each 3 input bytes, rounded up, plus a terminating NUL.
// The buffer is sized for that, then cut to the returned length. For example, 5 bytes give
// 4*((5+2)/3)=8 characters plus 1.
std::string Base64(std::string_view s) {
  std::string out(4 * ((s.size() + 2) / 3) + 1, '\0');
  int n =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                      reinterpret_cast<const unsigned char*>(s.data()), static_cast<int>(s.size()));
  out.resize(n);
  return out;
}

bool Is(const TSMTPReply& r, int code) {
  return r.Code == code;
}

void Wipe(std::string& s) {
  // The bytes are overwritten before clear, which keeps the buffer's capacity and so would leave
  // the old characters in it.
  std::fill(s.begin(), s.end(), '\0');
  s.clear();
}
}  // namespace

// For example, "a\n.b" becomes "a\r\n..b\r\n.\r\n". A CR LF pair is one line end, but CR CR gives
// two. Empty data gives only ".\r\n".
std::string DotStuff(std::string_view data) {
  std::string out;
  out.reserve(data.size() + data.size() / 64 + 8);
  bool lineStart = true;
  for (size_t i = 0; i < data.size(); ++i) {
    char c = data[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < data.size() && data[i + 1] == '\n') ++i;
      out += "\r\n";
      lineStart = true;
      continue;
    }
    if (lineStart && c == '.') out += '.';
    out += c;
    lineStart = false;
  }
  if (!lineStart) out += "\r\n";
  out += ".\r\n";
  return out;
}

TSMTPAction TSMTPSession::Send(TSMTPState next, std::string command, std::string line,
                               std::chrono::milliseconds replyTimeout) {
  // The state moves before anything is written, so the reply to this command is handled in the new
  // state. An empty line means only a reply is read, as for the greeting.
  state_ = next;
  TSMTPAction a;
  a.Kind = TSMTPAction::akSend;
  a.Command = std::move(command);
  a.Bytes = line.empty() ? std::string() : line + "\r\n";
  // The write uses the reply's time-out unless the caller overrides it, as the DATA step does.
  a.WriteTimeout = replyTimeout;
  a.ReplyTimeout = replyTimeout;
  return a;
}

TSMTPAction TSMTPSession::Done(TSMTPState next, const TSMTPReply& reply) {
  state_ = next;
  return {TSMTPAction::akDone, {}, {}, {}, {}, reply};
}

// Failing wipes any credentials, so a refused AUTH LOGIN leaves none behind.
TSMTPAction TSMTPSession::Fail(TSMTPState next, const TSMTPReply& reply) {
  state_ = next;
  Wipe(user_);
  Wipe(password_);
  return {TSMTPAction::akFail, {}, {}, {}, {}, reply};
}

void TSMTPSession::Forget() {
  extended_ = false;
  authenticated_ = false;
  capabilities_.clear();
}

void TSMTPSession::ConnectionClosed() {
  Forget();
  tls_ = false;
  Wipe(user_);
  Wipe(password_);
  state_ = TSMTPState::ssClosed;
}

void TSMTPSession::Abandon() {
  // A closed session stays closed, so a lost connection never looks ready.
  if (state_ != TSMTPState::ssClosed) state_ = TSMTPState::ssReady;
}

static void RequireReady(TSMTPState s) {
  // A closed session raises a socket error; any other state besides ssReady means a task is still
  // running.
  if (s == TSMTPState::ssClosed) throw core::ESocketError("Not connected.");
  if (s != TSMTPState::ssReady) throw core::Exception("SMTP command in progress");
}

// This needs no ssReady, because it starts a fresh introduction; what was learnt and the TLS flag
// are reset first.
TSMTPAction TSMTPSession::BeginConnect(const std::string& heloName) {
  CheckNoLineBreak("Host name", heloName);
  heloName_ = heloName;
  Forget();
  tls_ = false;
  return Send(TSMTPState::ssGreeting, "greeting", "", timeouts_.Greeting);
}

TSMTPAction TSMTPSession::TlsStarted() {
  tls_ = true;
  Forget();  // RFC 3207 4.2: nothing learnt before TLS may be used after it
  return Send(TSMTPState::ssEhlo, "EHLO", "EHLO " + heloName_, timeouts_.Command);
}

TSMTPAction TSMTPSession::BeginAuthLogin(const std::string& user, const std::string& password) {
  RequireReady(state_);
  user_ = user;
  password_ = password;
  return Send(TSMTPState::ssAuthLogin, "AUTH", "AUTH LOGIN", timeouts_.Command);
}

TSMTPAction TSMTPSession::BeginVerify(const std::string& argument) {
  CheckNoLineBreak("VRFY argument", argument);
  RequireReady(state_);
  return Send(TSMTPState::ssVerify, "VRFY", "VRFY " + argument, timeouts_.Command);
}

TSMTPAction TSMTPSession::BeginSend(const std::string& from,
                                    const std::vector<std::string>& recipients,
                                    const std::string& data) {
  // The addresses are checked before the state check and before any field changes, so a bad
  // address leaves the session untouched.
  CheckAddress(from);
  for (const auto& r : recipients) CheckAddress(r);
  RequireReady(state_);
  recipients_ = recipients;
  nextRecipient_ = 0;
  accepted_ = 0;
  lastRefusal_ = {};
  data_ = DotStuff(data);
  return Send(TSMTPState::ssMailFrom, "MAIL", "MAIL FROM:<" + from + ">", timeouts_.Mail);
}

TSMTPAction TSMTPSession::BeginReset() {
  RequireReady(state_);
  return Send(TSMTPState::ssReset, "RSET", "RSET", timeouts_.Command);
}

TSMTPAction TSMTPSession::BeginQuit() {
  RequireReady(state_);
  return Send(TSMTPState::ssQuit, "QUIT", "QUIT", timeouts_.Command);
}

TSMTPAction TSMTPSession::NextRecipientOrData() {
  // For example, if recipients a and b are both refused, accepted_ is 0 and the send fails with
  // b's reply, so DATA is never sent.
  if (nextRecipient_ < recipients_.size()) {
    const std::string& r = recipients_[nextRecipient_];
    return Send(TSMTPState::ssRcptTo, "RCPT", "RCPT TO:<" + r + ">", timeouts_.Rcpt);
  }
  // Every recipient refused: the send fails as a whole with the last refusal. With no
  // recipient at all DATA goes ahead and the server's refusal of it is the outcome.
  if (!recipients_.empty() && accepted_ == 0) return Fail(TSMTPState::ssReady, lastRefusal_);
  return Send(TSMTPState::ssData, "DATA", "DATA", timeouts_.DataInit);
}

TSMTPAction TSMTPSession::HandleReply(const TSMTPReply& reply) {
  using S = TSMTPState;
  switch (state_) {
    case S::ssGreeting:
      if (!Is(reply, 220)) return Fail(S::ssClosed, reply);
      return Send(S::ssEhlo, "EHLO", "EHLO " + heloName_, timeouts_.Command);

    case S::ssEhlo:
      // A refused EHLO falls back to HELO, and extended_ stays false.
      if (!Is(reply, 250)) return Send(S::ssHelo, "HELO", "HELO " + heloName_, timeouts_.Command);
      extended_ = true;
      capabilities_.clear();
      // The loop starts at 1 because the first EHLO line is the server's greeting text, not a
      // capability.
      for (size_t i = 1; i < reply.Lines.size(); ++i)
        capabilities_.push_back(core::UpperCase(reply.Lines[i]));
      // The tls_ check stops STARTTLS being offered again after the EHLO that follows TlsStarted.
      if (UseStartTls && !tls_ && HasCapability("STARTTLS"))
        return Send(S::ssStartTls, "STARTTLS", "STARTTLS", timeouts_.Command);
      return Done(S::ssReady, reply);

    case S::ssHelo:
      if (!Is(reply, 250)) return Fail(S::ssClosed, reply);
      return Done(S::ssReady, reply);

    case S::ssStartTls:
      // Refused: go on without TLS, as opportunistic TLS does.
      if (!Is(reply, 220)) return Done(S::ssReady, reply);
      // The connection does the handshake with this action and then calls TlsStarted, which sends
      // EHLO.
      return {TSMTPAction::akStartTls, {}, "STARTTLS", timeouts_.Command, timeouts_.Command, reply};

    case S::ssAuthLogin:
      if (!Is(reply, 334)) return Fail(S::ssReady, reply);
      return Send(S::ssAuthUser, "AUTH", Base64(user_), timeouts_.Command);

    case S::ssAuthUser: {
      if (!Is(reply, 334)) return Fail(S::ssReady, reply);
      // The password line is built before the wipe; both credentials go once each has been
      // encoded.
      TSMTPAction a = Send(S::ssAuthPassword, "AUTH", Base64(password_), timeouts_.Command);
      Wipe(user_);
      Wipe(password_);
      return a;
    }

    case S::ssAuthPassword:
      if (!Is(reply, 235)) return Fail(S::ssReady, reply);
      authenticated_ = true;
      return Done(S::ssReady, reply);

    case S::ssVerify:
      return Done(S::ssReady, reply);

    case S::ssMailFrom:
      if (!Is(reply, 250)) return Fail(S::ssReady, reply);
      return NextRecipientOrData();

    case S::ssRcptTo: {
      // The post-increment takes the address this reply answers and moves the index to the next
      // recipient.
      const std::string address = recipients_[nextRecipient_++];
      // A 251 reply counts as accepted, the same as 250.
      if (Is(reply, 250) || Is(reply, 251)) {
        ++accepted_;
      } else {
        lastRefusal_ = reply;
        bool goOn = true;
        if (OnRecipientRefused) goOn = OnRecipientRefused(address, reply);
        // A handler answering false ends the whole send with this refusal.
        if (!goOn) return Fail(S::ssReady, reply);
      }
      return NextRecipientOrData();
    }

    case S::ssData: {
      if (!Is(reply, 354)) return Fail(S::ssReady, reply);
      // The message bytes replace the empty line. They are written under DataBlock, while the
      // reply to the final "." waits for DataTerm.
      TSMTPAction a = Send(S::ssMessage, "DATA", "", timeouts_.DataTerm);
      a.Bytes = std::move(data_);
      a.WriteTimeout = timeouts_.DataBlock;
      // The moved-from string is cleared so that data_ is known to be empty.
      data_.clear();
      return a;
    }

    case S::ssMessage:
      if (!Is(reply, 250)) return Fail(S::ssReady, reply);
      return Done(S::ssReady, reply);

    case S::ssReset:
      if (!Is(reply, 250)) return Fail(S::ssReady, reply);
      return Done(S::ssReady, reply);

    case S::ssQuit:
      // Any reply to QUIT ends the task, and the session is closed.
      return Done(S::ssClosed, reply);

    case S::ssClosed:
    case S::ssReady:
      break;
  }
  // Reached for a reply in ssReady or ssClosed, where no command is pending.
  throw core::Exception("Unexpected SMTP reply " + std::to_string(reply.Code));
}

bool TSMTPSession::HasCapability(std::string_view keyword) const {
  std::string k = core::UpperCase(keyword);
  for (const auto& c : capabilities_)
    if (c == k || core::StartsText(k + " ", c) || core::StartsText(k + "=", c)) return true;
  return false;
}

std::vector<std::string> TSMTPSession::AuthMechanisms() const {
  std::vector<std::string> out;
  for (const auto& c : capabilities_) {
    // This matches "AUTH PLAIN LOGIN" and "AUTH=LOGIN"; a bare "AUTH" line gives no mechanisms.
    if (!core::StartsText("AUTH", c) || c.size() < 5 || (c[4] != ' ' && c[4] != '=')) continue;
    std::string_view rest = std::string_view(c).substr(5);
    size_t i = 0;
    while (i < rest.size()) {
      size_t sp = rest.find(' ', i);
      if (sp == std::string_view::npos) sp = rest.size();
      // The sp > i check skips the empty words that repeated spaces would give.
      if (sp > i) out.emplace_back(rest.substr(i, sp - i));
      i = sp + 1;
    }
  }
  return out;
}

}  // namespace mail
