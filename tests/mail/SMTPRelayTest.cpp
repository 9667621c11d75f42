// Direct delivery and the MX resolver against real dnsmasq and aiosmtpd servers on loopback.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/Exceptions.h"
#include "mail/MXResolver.h"
#include "mail/SMTPRelay.h"
#include "support/DnsServer.h"
#include "support/Ports.h"
#include "support/SmtpServer.h"

using namespace std::chrono_literals;
using mail::TMXLookup;
using testing::ElementsAre;
using testing::HasSubstr;
using testsupport::DnsServer;
using testsupport::SmtpServer;

namespace {

// Exchangers on 127.0.0.1 (a sink listens there), 127.0.0.2 and .3 (nothing listens).
DnsServer MakeDns() {
  return DnsServer(
      {
          {"a.test", "mx.a.test", 10},
          {"pref.test", "far.pref.test", 20},
          {"pref.test", "near.pref.test", 10},
          {"dead.test", "mx.dead.test", 10},
          {"two.test", "one.two.test", 10},
          {"two.test", "other.two.test", 20},
          {"nullmx.test", ".", 0},
      },
      {
          {"mx.a.test", "127.0.0.1"},
          {"plain.test", "127.0.0.1"},  // no MX: the domain's own address
          {"far.pref.test", "127.0.0.1"},
          {"near.pref.test", "127.0.0.2"},
          {"mx.dead.test", "127.0.0.3"},
          {"one.two.test", "127.0.0.1"},
          {"other.two.test", "127.0.0.2"},
      });
}

struct Relay {
  mail::TSMTPRelay relay;
  std::vector<std::pair<std::string, int>> refusals;

  Relay(const DnsServer& dns, unsigned short port) {
    relay.DNSServer = dns.Address();
    relay.Port = port;
    relay.HeloName = "client.test";
    relay.MailAgent = "Kvarnby Attestbud";
    relay.Timeouts = mail::TSMTPTimeouts::All(5s);
    // Records each refused recipient with its reply code, in the order the refusals arrive. The
    // trailing bool& is left untouched.
    relay.OnFailedRecipient = [this](core::TComponent*, const std::string& a, int code,
                                     const std::string&, bool&) { refusals.emplace_back(a, code); };
  }
  void Send(const std::string& to) {
    // Status() would otherwise keep results from the previous Send. The loops below expect exactly
    // one status per call, so the clear must come first.
    relay.ClearStatus();
    relay.Send({"Kvarnby Ekonomi", "ekonomi@kvarnby.test", to, "Hej", "Text\r\n"});
  }
};

}  // namespace

TEST(MXResolver, FindsExchangersInPreferenceOrder) {
  DnsServer dns = MakeDns();
  mail::TMXResolver r(dns.Address(), 2s);
  struct Case {
    std::string domain;
    TMXLookup::TStatus status;
    std::vector<std::string> exchangers;
  } cases[] = {
      {"pref.test", TMXLookup::msFound, {"near.pref.test", "far.pref.test"}},
      {"plain.test", TMXLookup::msFound, {"plain.test"}},
      {"nullmx.test", TMXLookup::msNullMX, {}},
      {"missing.test", TMXLookup::msNoDomain, {}},
  };
  // Each case checks both the status and the exchanger list. A found domain lists its exchangers
  // in ascending preference; a domain with only an address record lists the domain itself. A null
  // MX or a missing name gives an empty list.
  for (const auto& k : cases) {
    auto mx = r.LookupMX(k.domain);
    EXPECT_EQ(mx.Status, k.status) << k.domain << " " << mx.Error;
    EXPECT_EQ(mx.Exchangers, k.exchangers) << k.domain;
  }
  // LookupAddresses resolves one host name. An unknown name gives an empty vector rather than an
  // error.
  auto ips = r.LookupAddresses("near.pref.test");
  ASSERT_EQ(ips.size(), 1u);
  EXPECT_EQ(ips[0].to_string(), "127.0.0.2");
  EXPECT_TRUE(r.LookupAddresses("missing.test").empty());
}

TEST(MXResolver, ReportsADeadDnsServerAsAFailedLookup) {
  // FreePort yields a port with nothing answering, and the short 200ms timeout keeps the test
  // quick. No answer at all must come back as msFailed, not msNoDomain, and the error text must
  // name the domain asked for.
  mail::TMXResolver r("127.0.0.1:" + std::to_string(testsupport::FreePort()), 200ms);
  auto mx = r.LookupMX("a.test");
  EXPECT_EQ(mx.Status, TMXLookup::msFailed);
  EXPECT_THAT(mx.Error, HasSubstr("a.test"));
}

TEST(SMTPRelay, RecordsOneStatusPerRecipientDomain) {
  DnsServer dns = MakeDns();
  SmtpServer sink;
  Relay r(dns, sink.Port());
  r.Send("x@a.test, y@plain.test, z@A.test, bob");

  const auto& st = r.relay.Status();
  ASSERT_EQ(st.size(), 3u);
  EXPECT_EQ(st[0].Domain, "a.test");
  EXPECT_EQ(st[0].Address, "x@a.test");
  EXPECT_TRUE(st[0].Sent) << st[0].ErrorText;
  EXPECT_EQ(st[0].ReplyCode, 250);
  EXPECT_EQ(st[1].Domain, "plain.test");
  EXPECT_TRUE(st[1].Sent) << st[1].ErrorText;
  EXPECT_EQ(st[2].Address, "bob");
  EXPECT_FALSE(st[2].Sent);
  EXPECT_THAT(st[2].ErrorText, HasSubstr("no at sign"));

  auto msgs = sink.Messages();
  ASSERT_EQ(msgs.size(), 2u);
  // Both a.test recipients travel in one message, and each keeps its spelling as given.
  EXPECT_THAT(msgs[0].RcptTos, ElementsAre("x@a.test", "z@A.test"));
  EXPECT_THAT(msgs[1].RcptTos, ElementsAre("y@plain.test"));
  // MailAgent is sent as the X-Mailer header line.
  EXPECT_THAT(msgs[0].Data, HasSubstr("X-Mailer: Kvarnby Attestbud\r\n"));
}

TEST(SMTPRelay, TriesExchangersInTurnAndRecordsWhyADomainFailed) {
  DnsServer dns = MakeDns();
  SmtpServer sink;
  Relay r(dns, sink.Port());
  struct Case {
    std::string to;
    bool sent;
    std::string error;
  } cases[] = {
      {"p@pref.test", true, ""},  // the nearer exchanger is down, the farther one takes it
      {"d@dead.test", false, "No mail exchanger of domain dead.test could be reached"},
      {"m@missing.test", false, "No mail exchanger for domain missing.test"},
      {"n@nullmx.test", false, "Domain nullmx.test accepts no mail (null MX)"},
  };
  for (const auto& k : cases) {
    r.Send(k.to);
    ASSERT_EQ(r.relay.Status().size(), 1u) << k.to;
    EXPECT_EQ(r.relay.Status()[0].Sent, k.sent) << k.to;
    EXPECT_THAT(r.relay.Status()[0].ErrorText, HasSubstr(k.error)) << k.to;
  }
  // Of the four cases only pref.test reaches the sink. It is reached through far.pref.test on
  // 127.0.0.1.
  EXPECT_EQ(sink.Messages().size(), 1u);
}

TEST(SMTPRelay, ARefusedRecipientIsReportedByEachExchangerThatRefusedIt) {
  DnsServer dns = MakeDns();
  // Both sinks share one port on different loopback addresses, because the relay uses a single
  // Port for every exchanger. first answers as one.two.test (preference 10) and second as
  // other.two.test on 127.0.0.2.
  SmtpServer first({.RcptReplies = {{"bad@two.test", "550 5.1.1 No such user"}}});
  SmtpServer second({.Address = "127.0.0.2",
                     .Port = first.Port(),
                     .RcptReplies = {{"bad@two.test", "553 5.1.3 Not here either"}}});
  Relay r(dns, first.Port());

  r.Send("bad@two.test");
  EXPECT_THAT(r.refusals, ElementsAre(std::pair<std::string, int>{"bad@two.test", 550},
                                      std::pair<std::string, int>{"bad@two.test", 553}));
  ASSERT_EQ(r.relay.Status().size(), 1u);
  EXPECT_FALSE(r.relay.Status()[0].Sent);
  EXPECT_THAT(r.relay.Status()[0].ErrorText, HasSubstr("accepted the message"));

  r.refusals.clear();
  r.Send("good@two.test, bad@two.test");
  EXPECT_EQ(r.refusals.size(), 1u);
  EXPECT_TRUE(r.relay.Status()[0].Sent);
  EXPECT_EQ(first.Messages().size(), 1u);
  EXPECT_TRUE(second.Messages().empty());
}

TEST(SMTPRelay, AnEmptyAddressSendsNothingAndRecordsNothing) {
  DnsServer dns = MakeDns();
  SmtpServer sink;
  Relay r(dns, sink.Port());
  // An empty recipient string yields no status at all, not one failed entry.
  r.Send("");
  EXPECT_TRUE(r.relay.Status().empty());
  EXPECT_TRUE(sink.Messages().empty());
  // A CR-LF inside an address raises before anything is sent. The empty Commands() list shows that
  // neither call put any command on the wire.
  EXPECT_THROW(r.Send("a@a.test\r\nRCPT TO:<b@a.test>"), core::Exception);
  EXPECT_TRUE(sink.Commands().empty());
}
