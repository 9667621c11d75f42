// Notifications end to end: template, SMTP or direct delivery, and the lines in the activity log.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "app/ActivityLog.h"
#include "app/Notification.h"
#include "core/Text.h"
#include "support/DnsServer.h"
#include "support/MailDecoder.h"
#include "support/Ports.h"
#include "support/SmtpServer.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using attestbud::TNotifier;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// The window's values as the notification reads them.
struct Source : attestbud::INotificationSource {
  core::TStringList lines{"Du har totalt &totalt fakturor i f\xf6retag &ftg.", "&interna interna."};
  std::string from = "ekonomi@kvarnby.test";
  std::string subject = "Du har leverant\xf6rsfakturor att attestera/kontera";
  bool logAll = true;
  std::string company = "002";

  // Every getter returns the current field, so a test can change a value between two sends and the
  // next message picks it up.
  core::TStringList Template() const override { return lines; }
  std::string Sender() const override { return from; }
  std::string Subject() const override { return subject; }
  bool LogAll() const override { return logAll; }
  std::string CompanyCode() const override { return company; }
};

// This is the text that gets logged when the address check rejects a recipient.
const std::string WrongAddress = "E-postadressen \xe4r felaktig";

// Each error line starts with the recipient in quotes, followed by the reason.
std::string Error(const std::string& address, const std::string& text) {
  return "Fel vid e-postavisering till mottagare \"" + address + "\" : " + text;
}

// The SMTP sink (which also stands as the exchanger of kvarnby.test), the DNS server, a log
// file of its own, and the two clients with a notifier, as the window sets them up.
class Notification : public testing::Test {
 protected:
  // The sink accepts one login and refuses two recipients, one of them with a two-line reply. For
  // VRFY it answers a bare 250 with no mailbox, a 250 that names the mailbox, and a 550; any other
  // address gets the sink's default reply.
  static testsupport::SmtpServerOptions SinkOptions() {
    testsupport::SmtpServerOptions o;
    o.Users = {{"attest", "hemligt"}};
    o.RcptReplies = {{"bad@kvarnby.test", "550 5.1.1 No such user"},
                     {"gone@kvarnby.test", "550-5.1.1 No such user\r\n550 5.1.1 Gone for good"}};
    o.VrfyReplies = {{"blank@kvarnby.test", "250 "},
                     {"known@kvarnby.test", "250 Known <known@kvarnby.test>"},
                     {"unknown@kvarnby.test", "550 5.1.1 Unknown"}};
    return o;
  }

  // The MX record points kvarnby.test at a host that resolves to loopback, so direct delivery also
  // ends up at the sink.
  Notification()
      : sink_(SinkOptions()),
        dns_({{"kvarnby.test", "mx.kvarnby.test", 10}}, {{"mx.kvarnby.test", "127.0.0.1"}}),
        notifier_(source_, smtp_, relay_) {
    dir_ = testsupport::MakeTempDir("notification");
    // The log goes to this test's own folder so each test can read back only its own lines.
    attestbud::SetLogFileForTests(dir_ / "attestbud.log");
    // The date and time format is fixed so that the stamp pattern in Log() matches every line.
    core::SetFormatSettings({"yyyy-mm-dd", "hh:nn:ss", '-', ':'});
    // Both clients reach the sink with the same HELO name and the same five-second timeouts.
    smtp_.Port = sink_.Port();
    smtp_.HeloName = relay_.HeloName = "client.test";
    smtp_.Timeouts = relay_.Timeouts = mail::TSMTPTimeouts::All(5s);
    relay_.DNSServer = dns_.Address();
    relay_.Port = sink_.Port();
  }
  // The log path and the format settings are process-wide, so they are restored before the folder
  // is removed.
  ~Notification() override {
    attestbud::SetLogFileForTests({});
    core::ResetFormatSettings();
    fs::remove_all(dir_);
  }

  // With a user and a password the SMTP client logs in; with both empty it does not.
  void ViaSmtp() { attestbud::SetUpSmtp(smtp_, "127.0.0.1", "attest", "hemligt"); }
  void ViaDirectDelivery() { attestbud::SetUpSmtp(smtp_, "127.0.0.1", "", ""); }

  // Every message reports 5 in total and 2 urgent; the internal count defaults to 1.
  void Send(const std::string& address, long long internal = 1) {
    notifier_.SendNotification(address, 5, 2, internal);
  }

  // The log's lines with their time stamps taken off.
  std::vector<std::string> Log() const {
    std::ifstream in(dir_ / "attestbud.log", std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    std::string text = s.str();
    // Every log line must end in CR LF, so a non-empty log has to end in one too.
    EXPECT_TRUE(text.empty() || text.ends_with("\r\n"));
    std::vector<std::string> lines;
    // The stamp is a date, an optional time, and " | "; only the first match at the start of each
    // line is removed.
    static const std::regex stamp(R"(^\d{4}-\d\d-\d\d( \d\d:\d\d:\d\d)? \| )");
    for (size_t pos = 0; pos < text.size();) {
      size_t end = text.find("\r\n", pos);
      if (end == std::string::npos) end = text.size();
      lines.push_back(std::regex_replace(text.substr(pos, end - pos), stamp, "",
                                         std::regex_constants::format_first_only));
      // Skipping the CR LF puts pos exactly at the end after a final line break, so no empty last
      // line is added.
      pos = end + 2;
    }
    return lines;
  }

  testsupport::SmtpServer sink_;
  testsupport::DnsServer dns_;
  Source source_;
  mail::TSMTPClient smtp_;
  mail::TSMTPRelay relay_;
  TNotifier notifier_;
  fs::path dir_;
};

}  // namespace

// ComposeBody replaces the placeholders in a fixed order, whatever their case, and ends every line
// with CR LF.
TEST(NotificationBody, ReplacesThePlaceholdersInOrderIgnoringCase) {
  core::TStringList tmpl{"&totalt/&TOTALT &Akuta &ftg &interna", "", ".", "utan platsh\xe5llare"};
  struct Case {
    long long total, urgent, internal;
    std::string company, firstLine;
  } cases[] = {
      {5, 2, 1, "002", "5/5 2 002 1"},
      {0, 0, 0, "", "0/0 0  inga"},
      // &ftg is replaced after &akuta and before &interna: a company text holding a
      // placeholder keeps the earlier ones and loses the later one.
      {7, 3, 0, "&akuta&interna", "7/7 3 &akutainga inga"},
  };
  // Take the third case: &totalt and &TOTALT both become 7 and &Akuta becomes 3. &ftg then inserts
  // "&akuta&interna", and &interna is replaced after that, so the text gives "&akutainga inga". A
  // zero internal count is written as "inga", while zero totals stay "0".
  for (const auto& k : cases) {
    EXPECT_EQ(attestbud::ComposeBody(tmpl, k.total, k.urgent, k.internal, k.company),
              k.firstLine + "\r\n\r\n.\r\nutan platsh\xe5llare\r\n");
  }
}

TEST_F(Notification, SmtpPathSendsTheFilledTemplateAndLogsBySwitch) {
  ViaSmtp();
  ASSERT_TRUE(smtp_.Authenticated());
  // The placeholders here mix upper and lower case, a line holds only ".", and the last line
  // carries single-byte letters that must come out decoded in the mail body.
  source_.lines = {"Totalt &TOTALT, akuta &akuta, f\xf6retag &Ftg, interna &interna.", ".",
                   "\xe5\xe4\xf6 \xc5\xc4\xd6"};
  source_.subject = "Fakturor \xe5\xe4\xf6";
  // The first send has logging switched on and an internal count of 0; the second send logs
  // nothing.
  Send("a@kvarnby.test", 0);
  source_.logAll = false;
  Send("b@kvarnby.test");

  EXPECT_THAT(Log(), ElementsAre("Skickat meddelande till a@kvarnby.test"));
  auto msgs = sink_.Messages();
  ASSERT_EQ(msgs.size(), 2u);
  EXPECT_EQ(msgs[0].MailFrom, "ekonomi@kvarnby.test");
  auto mail = testsupport::DecodeMail(msgs[0].Data);
  EXPECT_EQ(mail.Headers["Subject"], "Fakturor åäö");
  EXPECT_EQ(mail.Headers["From"], "Kvarnby Ekonomi <ekonomi@kvarnby.test>");
  EXPECT_EQ(mail.Headers["X-Mailer"], "Kvarnby Attestbud");
  // Line breaks are normalised before comparing, so the check looks only at the text.
  EXPECT_EQ(core::StringReplaceAll(mail.Body, "\r\n", "\n", false),
            "Totalt 5, akuta 2, företag 002, interna inga.\n.\nåäö ÅÄÖ\n");
  EXPECT_THAT(testsupport::DecodeMail(msgs[1].Data).Body, testing::HasSubstr("interna 1."));
  // Both went over the connection made at start: one EHLO, one login.
  auto cmds = sink_.Commands();
  // A single EHLO shows that both messages used the one connection made at start-up.
  EXPECT_EQ(std::count_if(cmds.begin(), cmds.end(),
                          [](const std::string& c) { return c.starts_with("EHLO"); }),
            1);
}

TEST_F(Notification, SmtpPathLogsRefusalsWhateverTheSwitch) {
  ViaSmtp();
  // The same three sends run once with logging on and once with it off.
  for (bool logAll : {true, false}) {
    source_.logAll = logAll;
    Send("bad@kvarnby.test");
    Send("gone@kvarnby.test");
    Send("");
  }
  // A refused recipient: its failed-recipient line, then the error of the send as a whole. A
  // reply text ends with a line break, so each failed-recipient line is followed by an empty
  // line. An empty address: the server refuses the data.
  std::vector<std::string> once = {
      Error("bad@kvarnby.test", "5.1.1 No such user"),
      "",
      Error("bad@kvarnby.test", "5.1.1 No such user"),
      Error("gone@kvarnby.test", "5.1.1 No such user"),
      "5.1.1 Gone for good",
      "",
      Error("gone@kvarnby.test", "5.1.1 No such user"),
      "5.1.1 Gone for good",
      Error("", "Error: need RCPT command"),
  };
  // The expected log is the same block twice, so refusals are logged whether the switch is on or
  // off.
  std::vector<std::string> twice = once;
  twice.insert(twice.end(), once.begin(), once.end());
  EXPECT_EQ(Log(), twice);
  EXPECT_THAT(sink_.Messages(), IsEmpty());
}

// After the sink drops the connection, each later send logs "Not connected." and the client
// neither reconnects nor falls back to direct delivery.
TEST_F(Notification, ADroppedSmtpConnectionGivesAnErrorLineForEveryLaterMessage) {
  ViaSmtp();
  source_.logAll = false;
  Send("a@kvarnby.test");
  sink_.DropConnections();
  Send("b@kvarnby.test");
  Send("c@kvarnby.test");
  // The address check meets the closed connection first and lets the message go on.
  EXPECT_THAT(Log(), ElementsAre(Error("b@kvarnby.test", "Not connected."),
                                 Error("c@kvarnby.test", "Not connected.")));
  // No reconnect and no switch to direct delivery (the sink is the exchanger as well).
  EXPECT_EQ(sink_.Messages().size(), 1u);
}

// Only a 250 reply that names no mailbox stops a message. A 550 or a 252 still lets it go out, so
// three of the four messages are sent.
TEST_F(Notification, AddressCheckStopsOnlyAnAcceptedVerifyThatNamesNoMailbox) {
  ViaSmtp();
  source_.logAll = false;
  Send("blank@kvarnby.test");
  Send("known@kvarnby.test");
  Send("unknown@kvarnby.test");
  Send("other@kvarnby.test");  // 252: cannot verify
  EXPECT_THAT(Log(), ElementsAre(Error("blank@kvarnby.test", WrongAddress)));
  auto msgs = sink_.Messages();
  ASSERT_EQ(msgs.size(), 3u);
  EXPECT_THAT(msgs[0].RcptTos, ElementsAre("known@kvarnby.test"));
  EXPECT_THAT(msgs[1].RcptTos, ElementsAre("unknown@kvarnby.test"));
}

TEST_F(Notification, DirectDeliveryLogsItsStatusOnlyWithTheSwitch) {
  ViaDirectDelivery();
  ASSERT_FALSE(smtp_.Authenticated());
  for (bool logAll : {true, false}) {
    source_.logAll = logAll;
    Send("a@kvarnby.test");
    Send("bob");
    Send("n@missing.test");
    Send("");
  }
  EXPECT_THAT(Log(),
              ElementsAre("Skickat meddelande till a@kvarnby.test",
                          Error("bob", "Address has no at sign: bob"),
                          Error("n@missing.test", "No mail exchanger for domain missing.test")));
  auto msgs = sink_.Messages();
  ASSERT_EQ(msgs.size(), 2u);
  EXPECT_THAT(msgs[0].RcptTos, ElementsAre("a@kvarnby.test"));
  // Direct delivery never checks addresses with VRFY.
  EXPECT_THAT(sink_.Commands(), testing::Not(testing::Contains(testing::StartsWith("VRFY"))));
}

// A refused recipient is logged even with the switch off; with it on, a summary line for the
// failed delivery follows the refusal lines.
TEST_F(Notification, DirectDeliveryLogsARefusedRecipientWhateverTheSwitch) {
  ViaDirectDelivery();
  source_.logAll = false;
  Send("gone@kvarnby.test");
  source_.logAll = true;
  Send("bad@kvarnby.test");
  EXPECT_THAT(Log(),
              ElementsAre(Error("gone@kvarnby.test", "5.1.1 No such user"), "5.1.1 Gone for good",
                          "", Error("bad@kvarnby.test", "5.1.1 No such user"), "",
                          Error("bad@kvarnby.test",
                                "No mail exchanger of domain kvarnby.test accepted the "
                                "message (mx.kvarnby.test: 550 5.1.1 No such user)")));
}

// A log that cannot be written raises EInOutError to the caller, after a good send as well as from
// a refusal line. With nothing to log, no error is raised, and both sends that reached the sink
// still count.
TEST_F(Notification, AnErrorOfTheLogItselfGoesToTheCaller) {
  ViaSmtp();
  attestbud::SetLogFileForTests(dir_ / "missing" / "attestbud.log");
  EXPECT_THROW(Send("a@kvarnby.test"), attestbud::EInOutError);    // after a good send
  EXPECT_THROW(Send("bad@kvarnby.test"), attestbud::EInOutError);  // from the failed-recipient line
  source_.logAll = false;
  Send("b@kvarnby.test");  // nothing to log, nothing raised
  EXPECT_EQ(sink_.Messages().size(), 2u);
  // The refused transaction was reset: the connection still serves.
  EXPECT_TRUE(smtp_.Connected());
}

TEST_F(Notification, SetUpSmtpAuthenticatesOnlyWithAUserAndTheRightPassword) {
  struct Case {
    std::string host, user, password;
    bool raises, authenticated;
  } cases[] = {
      {"127.0.0.1", "attest", "hemligt", false, true},
      {"127.0.0.1", "attest", "fel", false, false},
      {"127.0.0.1", "", "", false, false},
      {"", "attest", "hemligt", true, false},
  };
  // A fresh client is used for each case, so a login from one case cannot carry over into the
  // next.
  for (const auto& k : cases) {
    mail::TSMTPClient smtp;
    smtp.Port = sink_.Port();
    // An empty host raises; a wrong password or an empty user only leaves the client without a
    // login.
    if (k.raises)
      EXPECT_THROW(attestbud::SetUpSmtp(smtp, k.host, k.user, k.password), core::Exception);
    else
      attestbud::SetUpSmtp(smtp, k.host, k.user, k.password);
    EXPECT_EQ(smtp.Authenticated(), k.authenticated) << k.user << "/" << k.password;
    if (!k.authenticated && !k.raises) {
      // Without a login the auth type stays at its default.
      EXPECT_EQ(smtp.AuthType, mail::TSMTPAuthType::satDefault);
    }
  }
}
