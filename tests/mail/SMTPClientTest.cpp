// The SMTP client against a real aiosmtpd server on a loopback port.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include "core/Exceptions.h"
#include "core/Text.h"
#include "mail/SMTPClient.h"
#include "support/MailDecoder.h"
#include "support/Ports.h"
#include "support/SmtpServer.h"

using namespace std::chrono_literals;
using mail::TSMTPClient;
using testing::ElementsAre;
using testing::HasSubstr;
using testsupport::SmtpServer;
using testsupport::SmtpServerOptions;

namespace {

// One call of OnFailedRecipient: the address, the reply code, the text and the continue flag as it
// came in.
struct Refusal {
  std::string Address;
  int Code;
  std::string Text;
  bool ContinueCameIn;
};

// A client for the sink with short time-outs that records the failed-recipient events.
struct Client {
  TSMTPClient smtp;
  std::vector<Refusal> refusals;

  // Every time-out gets the same value, 10 s unless the test passes a shorter one.
  explicit Client(const SmtpServer& server, std::chrono::milliseconds timeout = 10s) {
    smtp.Host = server.Address();
    smtp.Port = server.Port();
    smtp.HeloName = "client.test";
    smtp.MailAgent = "Kvarnby Attestbud";
    smtp.Timeouts = mail::TSMTPTimeouts::All(timeout);
    // Records cont as received without changing it, so the client's default decides whether
    // sending goes on.
    smtp.OnFailedRecipient = [this](core::TComponent* sender, const std::string& a, int code,
                                    const std::string& text, bool& cont) {
      EXPECT_EQ(sender, &smtp);
      refusals.push_back({a, code, text, cont});
    };
  }
};

mail::TMailMessage Message(const std::string& to, const std::string& subject = "Hej",
                           const std::string& body = "Rad 1\r\n") {
  return {"Kvarnby Ekonomi", "ekonomi@kvarnby.test", to, subject, body};
}

// Keeps the lines that start with prefix, since rfind at position 0 only matches there.
std::vector<std::string> Filter(const std::vector<std::string>& lines, const std::string& prefix) {
  std::vector<std::string> out;
  for (const auto& l : lines)
    if (l.rfind(prefix, 0) == 0) out.push_back(l);
  return out;
}

// Every line of the raw data ends with CR LF and holds at most 998 octets.
void ExpectWireClean(const std::string& data) {
  size_t start = 0;
  while (start < data.size()) {
    size_t crlf = data.find("\r\n", start);
    // A last line without CR LF fails here, and a lone CR or LF inside a line fails below.
    ASSERT_NE(crlf, std::string::npos) << "data does not end with CR LF";
    std::string line = data.substr(start, crlf - start);
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << "bare CR or LF in: " << line;
    EXPECT_LE(line.size(), 998u);
    start = crlf + 2;
  }
}

// Turns CR LF into LF, so decoded bodies compare without differences in line ends.
std::string Unix(std::string s) {
  return core::StringReplaceAll(s, "\r\n", "\n", false);
}

}  // namespace

TEST(SMTPClient, SendsMessagesOverOneAuthenticatedConnection) {
  SmtpServer server({.Users = {{"attest", "hemligt"}}});
  Client c(server);
  c.smtp.AuthType = mail::TSMTPAuthType::satSASL;
  c.smtp.PassProvider = {"attest", "hemligt"};
  c.smtp.Connect();
  ASSERT_TRUE(c.smtp.Authenticate());
  EXPECT_TRUE(c.smtp.Authenticated());

  const std::string longLine(2000, 'x');
  // Windows-1252 text: "Fakturor att attestera åäö", a lone ".", a bare LF, "=", a long line.
  const std::string body =
      "F\xf6rsta rad \xe5\xe4\xf6\r\n.\r\n..tv\xe5\r\nbare\nlf\r\na=b  \r\n" + longLine + "\r\n";
  c.smtp.Send(Message("a@x.test, Bo <b@y.test>", "Fakturor \xe5\xe4\xf6 \xc5\xc4\xd6", body));
  c.smtp.Send(Message("c@x.test"));

  auto msgs = server.Messages();
  ASSERT_EQ(msgs.size(), 2u);
  EXPECT_EQ(msgs[0].MailFrom, "ekonomi@kvarnby.test");
  // Display names are dropped from both the envelope and the To header.
  EXPECT_THAT(msgs[0].RcptTos, ElementsAre("a@x.test", "b@y.test"));
  ExpectWireClean(msgs[0].Data);
  auto mail = testsupport::DecodeMail(msgs[0].Data);
  EXPECT_EQ(mail.Headers["Subject"], "Fakturor åäö ÅÄÖ");
  EXPECT_EQ(mail.Headers["From"], "Kvarnby Ekonomi <ekonomi@kvarnby.test>");
  EXPECT_EQ(mail.Headers["To"], "a@x.test, b@y.test");
  EXPECT_EQ(mail.Headers["X-Mailer"], "Kvarnby Attestbud");
  EXPECT_EQ(mail.Headers["Content-Type"], "text/plain; charset=\"UTF-8\"");
  EXPECT_FALSE(mail.Headers["Date"].empty());
  EXPECT_FALSE(mail.Headers["Message-ID"].empty());
  EXPECT_EQ(Unix(mail.Body), "Första rad åäö\n.\n..två\nbare\nlf\na=b  \n" + longLine + "\n");
  EXPECT_THAT(msgs[1].RcptTos, ElementsAre("c@x.test"));

  // One connection: introduced once, then two transactions.
  auto cmds = server.Commands();
  EXPECT_THAT(Filter(cmds, "EHLO"), ElementsAre("EHLO client.test"));
  // The server logs the LOGIN mechanism with the user and its outcome.
  EXPECT_THAT(Filter(cmds, "AUTH"), ElementsAre("AUTH LOGIN attest ok"));
  EXPECT_EQ(Filter(cmds, "DATA").size(), 2u);
}

TEST(SMTPClient, AuthenticatesOnlyWithSaslAndTheRightPassword) {
  SmtpServer server({.Users = {{"attest", "hemligt"}}});
  struct Case {
    mail::TSMTPAuthType type;
    std::string password;
    bool expected;
  } cases[] = {{mail::TSMTPAuthType::satSASL, "hemligt", true},
               {mail::TSMTPAuthType::satSASL, "fel", false},
               {mail::TSMTPAuthType::satDefault, "hemligt", false}};
  // satDefault with the right password does not authenticate and sends no AUTH; only the two SASL
  // attempts appear in the log.
  for (const auto& k : cases) {
    Client c(server);
    c.smtp.AuthType = k.type;
    c.smtp.PassProvider = {"attest", k.password};
    c.smtp.Connect();
    EXPECT_EQ(c.smtp.Authenticate(), k.expected) << k.password;
    EXPECT_EQ(c.smtp.Authenticated(), k.expected);
    EXPECT_TRUE(c.smtp.Connected());  // a refused login keeps the connection
  }
  EXPECT_THAT(Filter(server.Commands(), "AUTH"),
              ElementsAre("AUTH LOGIN attest ok", "AUTH LOGIN attest refused"));
}

TEST(SMTPClient, FallsBackToHeloWhenEhloIsRefused) {
  SmtpServer server({.RefuseEhlo = true});
  Client c(server);
  c.smtp.Connect();
  c.smtp.Send(Message("a@x.test"));
  // The "E" prefix catches every command starting with E, so EHLO was tried exactly once before
  // HELO.
  EXPECT_THAT(Filter(server.Commands(), "E"), ElementsAre("EHLO client.test"));
  EXPECT_THAT(Filter(server.Commands(), "HELO"), ElementsAre("HELO client.test"));
  EXPECT_EQ(server.Messages().size(), 1u);
}

TEST(SMTPClient, UsesStartTlsAndIntroducesItselfAgain) {
  SmtpServer server({.Users = {{"attest", "hemligt"}}, .StartTls = true});
  Client c(server);
  c.smtp.AuthType = mail::TSMTPAuthType::satSASL;
  c.smtp.PassProvider = {"attest", "hemligt"};
  c.smtp.Connect();
  EXPECT_TRUE(c.smtp.Tls());
  ASSERT_TRUE(c.smtp.Authenticate());
  c.smtp.Send(Message("a@x.test", "Hej", "under TLS\r\n"));
  // After STARTTLS the client introduces itself again, and the server marks the second EHLO with
  // TLS.
  EXPECT_THAT(Filter(server.Commands(), "EHLO"),
              ElementsAre("EHLO client.test", "EHLO client.test TLS"));
  ASSERT_EQ(server.Messages().size(), 1u);
  EXPECT_THAT(server.Messages()[0].Data, HasSubstr("under TLS"));
}

TEST(SMTPClient, ReportsRefusedRecipientsAndFailsWhenAllAreRefused) {
  SmtpServer server({.RcptReplies = {{"bad@x.test", "550-5.1.1 No such user\r\n550 5.1.1 Gone"},
                                     {"full@x.test", "452 4.2.2 Mailbox full"}}});
  Client c(server);
  c.smtp.Connect();

  // The 550 reply has two lines. The event gets code 550 and each line's text without its code,
  // ended by CR LF. The message still goes to the accepted recipient.
  c.smtp.Send(Message("good@x.test, bad@x.test"));
  ASSERT_EQ(c.refusals.size(), 1u);
  EXPECT_EQ(c.refusals[0].Address, "bad@x.test");
  EXPECT_EQ(c.refusals[0].Code, 550);
  EXPECT_EQ(c.refusals[0].Text, "5.1.1 No such user\r\n5.1.1 Gone\r\n");
  EXPECT_TRUE(c.refusals[0].ContinueCameIn);
  ASSERT_EQ(server.Messages().size(), 1u);
  EXPECT_THAT(server.Messages()[0].RcptTos, ElementsAre("good@x.test"));

  try {
    // Both refusals fire the event, so the count reaches 3, and the last reply, the 452, is
    // thrown.
    c.smtp.Send(Message("bad@x.test, full@x.test"));
    FAIL() << "every recipient refused, yet no error";
  } catch (const core::EReplyError& e) {
    EXPECT_EQ(e.Code(), 452);
    EXPECT_EQ(e.Message(), "4.2.2 Mailbox full");
  }
  EXPECT_EQ(c.refusals.size(), 3u);
  // The failed transaction was reset, so the next message goes through.
  c.smtp.Send(Message("good@x.test"));
  EXPECT_EQ(server.Messages().size(), 2u);
}

TEST(SMTPClient, FailsWhenTheDataIsRefused) {
  SmtpServer server({.DataReply = "554 5.6.0 Message rejected"});
  Client c(server);
  c.smtp.Connect();
  try {
    // A refused DATA reply is thrown as it was given, and the connection stays open.
    c.smtp.Send(Message("a@x.test"));
    FAIL();
  } catch (const core::EReplyError& e) {
    EXPECT_EQ(e.Code(), 554);
    EXPECT_EQ(e.Message(), "5.6.0 Message rejected");
  }
  EXPECT_TRUE(c.smtp.Connected());
}

TEST(SMTPClient, MessageWithoutRecipientIsRefusedByTheServer) {
  SmtpServer server;
  Client c(server);
  c.smtp.Connect();
  try {
    // With an empty To the server answers 503 and the client throws it. The next message still
    // goes.
    c.smtp.Send(Message(""));
    FAIL();
  } catch (const core::EReplyError& e) {
    EXPECT_EQ(e.Code(), 503);
  }
  c.smtp.Send(Message("a@x.test"));
  EXPECT_EQ(server.Messages().size(), 1u);
}

TEST(SMTPClient, ALostConnectionStaysLost) {
  SmtpServer server({.Users = {{"attest", "hemligt"}}});
  Client c(server);
  c.smtp.AuthType = mail::TSMTPAuthType::satSASL;
  c.smtp.PassProvider = {"attest", "hemligt"};
  c.smtp.Connect();
  ASSERT_TRUE(c.smtp.Authenticate());
  c.smtp.Send(Message("a@x.test"));
  // After the server drops the link, the next Send raises a socket error and marks the client as
  // disconnected. Later calls fail with "Not connected." and do not reconnect.
  server.DropConnections();
  EXPECT_THROW(c.smtp.Send(Message("a@x.test")), core::ESocketError);
  EXPECT_FALSE(c.smtp.Connected());
  EXPECT_TRUE(c.smtp.Authenticated());  // callers stay on this path and see its errors
  try {
    c.smtp.Send(Message("a@x.test"));
    FAIL();
  } catch (const core::ESocketError& e) {
    EXPECT_EQ(e.Message(), "Not connected.");
  }
  EXPECT_THROW(c.smtp.Verify("a@x.test"), core::ESocketError);
  EXPECT_EQ(server.Messages().size(), 1u);
  EXPECT_EQ(Filter(server.Commands(), "EHLO").size(), 1u);  // no reconnect
}

TEST(SMTPClient, AStalledServerEndsInATimeOut) {
  SmtpServer server(
      {.RcptReplies = {{"slow@x.test", "STALL"}}, .VrfyReplies = {{"slow@x.test", "STALL"}}});
  for (bool verify : {true, false}) {
    // Both Verify and Send meet a reply that never comes. The 300 ms time-out ends each well
    // inside 5 s and drops the connection.
    Client c(server, 300ms);
    c.smtp.Connect();
    auto start = std::chrono::steady_clock::now();
    if (verify)
      EXPECT_THROW(c.smtp.Verify("slow@x.test"), core::ETimeoutError);
    else
      EXPECT_THROW(c.smtp.Send(Message("slow@x.test")), core::ETimeoutError);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_FALSE(c.smtp.Connected());
  }
}

TEST(SMTPClient, VerifyGivesTheServersReply) {
  SmtpServer server({.VrfyReplies = {{"known@x.test", "250 Known User <known@x.test>"}}});
  Client c(server);
  c.smtp.Connect();
  // Verify returns the reply, and FirstLine gives its text without the code. An unknown address
  // gets 252 and an empty one gets 501.
  auto known = c.smtp.Verify("known@x.test");
  EXPECT_EQ(known.Code, 250);
  EXPECT_EQ(known.FirstLine(), "Known User <known@x.test>");
  EXPECT_EQ(c.smtp.Verify("other@x.test").Code, 252);
  EXPECT_EQ(c.smtp.Verify("").Code, 501);
}

TEST(SMTPClient, RefusesLineBreaksBeforeSendingAnything) {
  SmtpServer server;
  Client c(server);
  c.smtp.Connect();
  // A snapshot of the commands so far; each refused call below must add none.
  auto before = server.Commands();
  EXPECT_THROW(c.smtp.Verify("a@x.test\r\nRSET"), core::Exception);
  EXPECT_THROW(c.smtp.Send(Message("a@x.test\r\nRCPT TO:<b@x.test>")), core::Exception);
  EXPECT_THROW(c.smtp.Send(Message("a@x.test", "Hej\r\nBcc: b@x.test")), core::Exception);
  auto m = Message("a@x.test");
  // A line break in the sender address is refused as well.
  m.FromAddress = "ekonomi@kvarnby.test\nX: y";
  EXPECT_THROW(c.smtp.Send(m), core::Exception);
  EXPECT_EQ(server.Commands(), before);
  c.smtp.Send(Message("a@x.test"));  // the connection is still fine
  EXPECT_EQ(server.Messages().size(), 1u);
}

TEST(SMTPClient, ConnectFailsWithoutAServer) {
  TSMTPClient smtp;
  // With no host set, Connect throws at once. A port with nothing listening also throws, and Send
  // while unconnected throws a socket error.
  EXPECT_THROW(smtp.Connect(), core::ESocketError);  // no host
  smtp.Host = "127.0.0.1";
  smtp.Port = testsupport::FreePort();
  EXPECT_THROW(smtp.Connect(), core::ESocketError);
  EXPECT_FALSE(smtp.Connected());
  EXPECT_THROW(smtp.Send(Message("a@x.test")), core::ESocketError);
}
