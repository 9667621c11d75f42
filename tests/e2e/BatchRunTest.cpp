// The batch run end to end: the real attestbud program in a folder of its own, brovaktare on a
// fresh sample database, aiosmtpd as the mail server and dnsmasq for direct delivery.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "support/AttestbudRun.h"
#include "support/BrovaktareServer.h"
#include "support/DnsServer.h"
#include "support/MailDecoder.h"
#include "support/MariaDbServer.h"
#include "support/Ports.h"
#include "support/SmtpServer.h"

namespace {

namespace fs = std::filesystem;
using testsupport::AttestbudFolder;
using testsupport::BatchSettings;
using testsupport::ProgramResult;
using testsupport::ReceivedMessage;

const char* const kUser = "ekonomi";
const char* const kPassword = "Hemligt-42";

// One expected message: the approver's address and the numbers of the body.
struct Approver {
  std::string Address;
  int Tot = 0, Akuta = 0;
  std::string Interna;  // "inga" for none
};

// The sample's approvers of company 002 with 5 due days (see SampleDatabase.h).
const Approver kAnna{"anna@example.test", 4, 2, "1"};
const Approver kBertil{"bertil@example.test", 2, 0, "2"};
const Approver kCecilia{"cecilia@example.test", 2, 0, "inga"};
const std::vector<Approver> kSampleApprovers = {kAnna, kBertil, kCecilia};

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

std::string WithoutCrAndTrailingNewlines(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// The template of the run with the approver's numbers and the company code filled in.
std::string ExpectedBody(const Approver& a, const std::string& company) {
  std::string body;
  for (const std::string& line : testsupport::kBatchTemplate) body += line + "\n";
  body = ReplaceAll(body, "&totalt", std::to_string(a.Tot));
  body = ReplaceAll(body, "&akuta", std::to_string(a.Akuta));
  body = ReplaceAll(body, "&ftg", company);
  body = ReplaceAll(body, "&interna", a.Interna);
  return WithoutCrAndTrailingNewlines(body);
}

// The log of a run that sent to every approver with Logga on.
std::vector<std::string> SentLog(const std::vector<Approver>& approvers) {
  std::vector<std::string> lines{"Antal meddelanden att skicka: " +
                                 std::to_string(approvers.size())};
  for (const Approver& a : approvers) lines.push_back("Skickat meddelande till " + a.Address);
  lines.push_back("Skickade " + std::to_string(approvers.size()) + " meddelanden.");
  return lines;
}

// Each received message, decoded, against the expected approvers in the order sent.
void ExpectMessages(const std::vector<ReceivedMessage>& received,
                    const std::vector<Approver>& expected, const std::string& company) {
  ASSERT_EQ(received.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].Address);
    EXPECT_EQ(received[i].MailFrom, "ekonomi@kvarnby.test");
    EXPECT_EQ(received[i].RcptTos, std::vector<std::string>{expected[i].Address});
    testsupport::DecodedMail mail = testsupport::DecodeMail(received[i].Data);
    EXPECT_EQ(mail.Headers["To"], expected[i].Address);
    EXPECT_EQ(mail.Headers["From"], "Kvarnby Ekonomi <ekonomi@kvarnby.test>");
    EXPECT_EQ(mail.Headers["Subject"], "Du har leverantörsfakturor att attestera/kontera");
    EXPECT_EQ(mail.Headers["X-Mailer"], "Kvarnby Attestbud");
    EXPECT_EQ(WithoutCrAndTrailingNewlines(mail.Body), ExpectedBody(expected[i], company));
  }
}

std::vector<ReceivedMessage> ByRecipient(std::vector<ReceivedMessage> messages) {
  std::sort(messages.begin(), messages.end(),
            [](const auto& a, const auto& b) { return a.RcptTos < b.RcptTos; });
  return messages;
}

class BatchRun : public testing::Test {
 protected:
  BatchRun() : smtp_(AuthenticatingSmtp()) {}

  static testsupport::SmtpServerOptions AuthenticatingSmtp() {
    testsupport::SmtpServerOptions o;
    o.Users = {{kUser, kPassword}};
    return o;
  }

  // The settings of a run against this fixture's gateway and authenticated SMTP server.
  BatchSettings Settings() const {
    BatchSettings s;
    s.GatewayPort = gateway_.Port();
    s.SmtpPort = smtp_.Port();
    s.User = kUser;
    s.Password = kPassword;
    return s;
  }

  // Runs `attestbud company` with the settings; the run must end by itself.
  ProgramResult Run(const BatchSettings& settings, const std::string& company = "002") {
    run_.WriteSettings(settings);
    ProgramResult r = run_.Run({company});
    EXPECT_FALSE(r.TimedOut) << "batch mode did not end by itself";
    return r;
  }

  testsupport::BrovaktareServer gateway_;
  testsupport::SmtpServer smtp_;
  AttestbudFolder run_;
};

// Runs that differ only in the company code and the window's settings.
struct RunCase {
  const char* Name;
  std::string Company;
  std::string Dagar;
  bool Logga;
  std::vector<std::string> Log;    // the texts of the log's lines
  std::vector<Approver> Messages;  // sent in this order
  bool Completed;                  // exit status 0: the summary line was written
};

void PrintTo(const RunCase& c, std::ostream* os) {
  *os << c.Name;
}

class BatchRunCases : public BatchRun, public testing::WithParamInterface<RunCase> {};

TEST_P(BatchRunCases, SendsAndLogs) {
  const RunCase& c = GetParam();
  BatchSettings s = Settings();
  s.Dagar = c.Dagar;
  s.Logga = c.Logga;
  ProgramResult r = Run(s, c.Company);

  EXPECT_EQ(r.ExitCode == 0, c.Completed) << "exit status " << r.ExitCode << "\n" << r.Err;
  // The SMTP connection and the login worked, so nothing goes to the general error report.
  EXPECT_EQ(r.Err, "");
  EXPECT_EQ(run_.LogTexts(), c.Log);
  ExpectMessages(smtp_.Messages(), c.Messages, c.Company);
  std::vector<std::string> commands = smtp_.Commands();
  EXPECT_NE(std::find(commands.begin(), commands.end(), "AUTH LOGIN ekonomi ok"), commands.end());
}

const Approver kAnnaDueToday{"anna@example.test", 4, 1, "1"};  // only the invoice due at T-3

INSTANTIATE_TEST_SUITE_P(
    EndToEnd, BatchRunCases,
    testing::Values(
        RunCase{"SampleApprovers", "002", "5", true, SentLog(kSampleApprovers), kSampleApprovers,
                true},
        RunCase{"LoggaOffLeavesOnlyTheSummary",
                "002",
                "5",
                false,
                {"Skickade 3 meddelanden."},
                kSampleApprovers,
                true},
        RunCase{"DagarZeroCountsOnlyPastDue",
                "002",
                "0",
                false,
                {"Skickade 3 meddelanden."},
                {kAnnaDueToday, kBertil, kCecilia},
                true},
        RunCase{"CompanyWithoutInvoices",
                "003",
                "5",
                true,
                {"Antal meddelanden att skicka: 0", "Skickade 0 meddelanden."},
                {},
                true},
        // Spliced into the statement unquoted this would widen the WHERE clause to company 1's
        // invoices (or break the statement); as one quoted literal it matches no company.
        RunCase{"CompanyCodeWithQuotesIsOneLiteral",
                "002' or 'x'='x",
                "5",
                true,
                {"Antal meddelanden att skicka: 0", "Skickade 0 meddelanden."},
                {},
                true},
        RunCase{"DagarNotANumberStopsBeforeTheQuery",
                "002",
                "x",
                true,
                {"'x' is not a valid integer value"},
                {},
                false}),
    [](const testing::TestParamInfo<RunCase>& info) { return std::string(info.param.Name); });

TEST_F(BatchRun, UnreachableGatewayLeavesOnlyItsErrorAndFails) {
  BatchSettings s = Settings();
  s.GatewayPort = testsupport::FreePort();  // nothing listens there
  ProgramResult r = Run(s);

  EXPECT_NE(r.ExitCode, 0);
  std::vector<std::string> log = run_.LogTexts();
  ASSERT_EQ(log.size(), 1u) << testing::PrintToString(log);
  EXPECT_NE(log[0].find("Unable to connect to Brovaktare \"127.0.0.1\""), std::string::npos)
      << log[0];
  EXPECT_TRUE(smtp_.Messages().empty());
}

TEST_F(BatchRun, LogThatCannotBeWrittenGoesToStandardErrorAndFails) {
  // The count line's error is not the run's to handle: the general error report writes it to
  // standard error, nobody is asked to close a box, and the exit status tells the scheduler.
  fs::create_directory(run_.LogFile());
  ProgramResult r = Run(Settings());

  EXPECT_NE(r.ExitCode, 0);
  EXPECT_EQ(r.Err.rfind("attestbud: ", 0), 0u) << r.Err;
  EXPECT_TRUE(smtp_.Messages().empty());
}

TEST_F(BatchRun, FailedSmtpLoginSendsByDirectDeliveryToTheDomainsExchanger) {
  // example.test's mail exchanger is another loopback address, on the port direct delivery uses.
  testsupport::SmtpServerOptions mx;
  mx.Address = "127.0.0.2";
  testsupport::SmtpServer exchanger(mx);
  testsupport::DnsServer dns({{"example.test", "mx.example.test", 10}},
                             {{"mx.example.test", "127.0.0.2"}});
  BatchSettings s = Settings();
  s.Password = "not-the-password";
  s.RelayPort = exchanger.Port();
  s.Resolver = dns.Address();
  ProgramResult r = Run(s);

  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(run_.LogTexts(), SentLog(kSampleApprovers));
  ExpectMessages(exchanger.Messages(), kSampleApprovers, "002");
  std::vector<std::string> commands = smtp_.Commands();
  EXPECT_NE(std::find(commands.begin(), commands.end(), "AUTH LOGIN ekonomi refused"),
            commands.end());
  EXPECT_TRUE(smtp_.Messages().empty());
}

TEST_F(BatchRun, MariaDbBehindTheGatewayGivesTheSameMessages) {
  if (!fs::exists("/usr/sbin/mariadbd")) GTEST_SKIP() << "mariadbd is not installed";
  testsupport::MariaDbServer maria;
  testsupport::BrovaktareServer gateway(
      {.ExtraDataSources = {{"ERP", maria.CreateDatabase("erp")}}});
  gateway.CreateSample("ERP");
  BatchSettings s = Settings();
  s.GatewayPort = gateway.Port();
  s.DataSource = "ERP";
  ProgramResult r = Run(s);

  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  // MariaDB need not return the groups in the same order; the lines and messages must match.
  std::vector<std::string> log = run_.LogTexts(), expected = SentLog(kSampleApprovers);
  ASSERT_EQ(log.size(), expected.size()) << testing::PrintToString(log);
  EXPECT_EQ(log.front(), expected.front());
  EXPECT_EQ(log.back(), expected.back());
  std::sort(log.begin() + 1, log.end() - 1);
  EXPECT_EQ(log, expected);
  ExpectMessages(ByRecipient(smtp_.Messages()), kSampleApprovers, "002");
}

}  // namespace
