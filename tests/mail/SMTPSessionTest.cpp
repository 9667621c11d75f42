// The SMTP states played against scripts of client and server lines, without a socket.
#include <gtest/gtest.h>

#include "core/Exceptions.h"
#include "mail/SMTPSession.h"

using mail::TSMTPAction;
using mail::TSMTPReply;
using mail::TSMTPReplyReader;
using mail::TSMTPSession;
using mail::TSMTPState;

namespace {

// Plays a script: "C: line" is what the client must send next, "S: reply" what the server
// answers (several S: lines make one multi-line reply), "T:" the TLS handshake. Returns the
// action that ended the task.
TSMTPAction Play(TSMTPSession& s, TSMTPAction a, const std::vector<std::string>& script) {
  // i walks the script. The loop runs only while the session asks to send bytes or start TLS; any
  // other action ends the task.
  size_t i = 0;
  while (a.Kind == TSMTPAction::akSend || a.Kind == TSMTPAction::akStartTls) {
    if (a.Kind == TSMTPAction::akStartTls) {
      EXPECT_LT(i, script.size());
      // Stops here after a failed expectation so that script[i] is never read out of range.
      if (i >= script.size()) break;
      EXPECT_EQ(script[i++], "T:");
      a = s.TlsStarted();
      continue;
    }
    // Empty Bytes means the session only waits for a reply, as it does for the greeting after
    // BeginConnect.
    if (!a.Bytes.empty()) {
      EXPECT_LT(i, script.size()) << "client sent " << a.Bytes;
      if (i >= script.size()) break;
      // a.Bytes carries its own CR-LF, so the script line gets one appended before comparing.
      EXPECT_EQ(script[i++] + "\r\n", "C: " + a.Bytes);
    }
    // A fresh reader per reply. All consecutive S: lines are fed to it, so "250-" lines followed
    // by a "250 " line become a single multi-line reply.
    TSMTPReplyReader r;
    while (i < script.size() && script[i].rfind("S: ", 0) == 0)
      r.Feed(script[i++].substr(3) + "\r\n");
    auto reply = r.Next();
    EXPECT_TRUE(reply) << "script ended before a reply at step " << i;
    if (!reply) break;
    a = s.HandleReply(*reply);
  }
  // Every line must be consumed. A session that stops early, or sends more than scripted, fails
  // here.
  EXPECT_EQ(i, script.size()) << "script not played to its end";
  return a;
}

}  // namespace

TEST(SMTPSession, ForgetsCapabilitiesAtTlsAndLearnsThemAgain) {
  TSMTPSession s;
  // Capabilities from the first EHLO, including STARTTLS and AUTH PLAIN, are dropped once TLS
  // starts. The second EHLO's "AUTH=LOGIN" form alone supplies the mechanisms.
  auto end =
      Play(s, s.BeginConnect("me.test"),
           {"S: 220 hi", "C: EHLO me.test", "S: 250-hi", "S: 250-STARTTLS", "S: 250 AUTH PLAIN",
            "C: STARTTLS", "S: 220 go", "T:", "C: EHLO me.test", "S: 250-hi", "S: 250 AUTH=LOGIN"});
  EXPECT_EQ(end.Kind, TSMTPAction::akDone);
  EXPECT_TRUE(s.Tls());
  EXPECT_FALSE(s.HasCapability("STARTTLS"));
  EXPECT_EQ(s.AuthMechanisms(), std::vector<std::string>{"LOGIN"});
  EXPECT_EQ(s.State(), TSMTPState::ssReady);
}

TEST(SMTPSession, ConnectOutcomes) {
  struct Case {
    std::vector<std::string> script;
    TSMTPAction::TKind end;
    TSMTPState state;
    bool tls;
  } cases[] = {
      // STARTTLS refused: go on in the clear.
      {{"S: 220 hi", "C: EHLO me.test", "S: 250-hi", "S: 250 STARTTLS", "C: STARTTLS",
        "S: 454 TLS not available"},
       TSMTPAction::akDone,
       TSMTPState::ssReady,
       false},
      // A refused greeting ends the connection.
      {{"S: 554 go away"}, TSMTPAction::akFail, TSMTPState::ssClosed, false},
      // EHLO and HELO both refused.
      {{"S: 220 hi", "C: EHLO me.test", "S: 500 what", "C: HELO me.test", "S: 501 no"},
       TSMTPAction::akFail,
       TSMTPState::ssClosed,
       false},
  };
  for (const auto& k : cases) {
    TSMTPSession s;
    auto end = Play(s, s.BeginConnect("me.test"), k.script);
    EXPECT_EQ(end.Kind, k.end) << k.script.back();
    EXPECT_EQ(s.State(), k.state) << k.script.back();
    EXPECT_EQ(s.Tls(), k.tls);
  }
}

TEST(SMTPSession, AuthLoginSendsBase64AndReportsRefusal) {
  // The session must emit exactly the scripted client lines in reply to the two 334 prompts. A 235
  // then authenticates, while a 535 fails the task.
  for (auto [last, ok] : {std::pair{"S: 235 ok", true}, std::pair{"S: 535 bad", false}}) {
    TSMTPSession s;
    Play(s, s.BeginConnect("me"), {"S: 220 hi", "C: EHLO me", "S: 250 hi"});
    auto end = Play(s, s.BeginAuthLogin("attest", "hemligt"),
                    {"C: AUTH LOGIN", "S: 334 VXNlcm5hbWU6", "C: YXR0ZXN0", "S: 334 UGFzc3dvcmQ6",
                     "C: aGVtbGlndA==", last});
    EXPECT_EQ(end.Kind, ok ? TSMTPAction::akDone : TSMTPAction::akFail);
    EXPECT_EQ(s.Authenticated(), ok);
  }
}

TEST(SMTPSession, StopsAtARefusedRecipientWhenTheHandlerSaysSo) {
  TSMTPSession s;
  Play(s, s.BeginConnect("me"), {"S: 220 hi", "C: EHLO me", "S: 250 hi"});
  // A true return skips the refused address and goes on; false stops the task. stop@x is refused,
  // so c@x is never sent. The task fails carrying the 550 reply, and the session returns to
  // ssReady.
  s.OnRecipientRefused = [](const std::string& a, const TSMTPReply&) { return a != "stop@x"; };
  auto end = Play(s, s.BeginSend("f@x", {"a@x", "stop@x", "c@x"}, "body"),
                  {"C: MAIL FROM:<f@x>", "S: 250 ok", "C: RCPT TO:<a@x>", "S: 250 ok",
                   "C: RCPT TO:<stop@x>", "S: 550 no"});
  EXPECT_EQ(end.Kind, TSMTPAction::akFail);
  EXPECT_EQ(end.Reply.Code, 550);
  EXPECT_EQ(s.State(), TSMTPState::ssReady);
}

TEST(SMTPSession, DotStuffsAndEndsEveryLineWithCrLf) {
  // A leading dot is doubled, a lone CR or LF becomes CR-LF, and a final CR-LF is added if
  // missing. The "." terminator line then follows.
  EXPECT_EQ(mail::DotStuff(".\r\n..a\rb\nc"), "..\r\n...a\r\nb\r\nc\r\n.\r\n");
  EXPECT_EQ(mail::DotStuff(""), ".\r\n");
  // A body already ending in CR-LF gets no second one.
  EXPECT_EQ(mail::DotStuff("x\r\n"), "x\r\n.\r\n");
}

TEST(SMTPSession, TasksNeedAnIntroducedConnection) {
  TSMTPSession s;
  // Without BeginConnect completing, starting any task raises ESocketError.
  EXPECT_THROW(s.BeginVerify("a@x"), core::ESocketError);
  EXPECT_THROW(s.BeginSend("f@x", {"a@x"}, "b"), core::ESocketError);
}
