// Direct delivery: group the recipients by domain, find the exchangers, hand the message over.
#include "mail/SMTPRelay.h"

#include "core/Exceptions.h"
#include "core/Text.h"
#include "mail/MXResolver.h"
#include "mail/MessageComposer.h"
#include "mail/SMTPConnection.h"

namespace mail {

namespace {
struct DomainGroup {
  std::string domain;
  std::vector<std::string> addresses;
};

// What one attempt at one exchanger came to.
struct Attempt {
  bool answered = false;  // the exchanger gave its greeting: it has decided for all its addresses
  bool sent = false;
  bool cancelled = false;  // the failed-recipient handler asked to stop
  int replyCode = 0;
  std::string error;
};
}  // namespace

// Each recipient domain, compared without regard to letter case, becomes one group with one status
// entry and one SMTP transaction that carries all of that domain's addresses. Status entries from
// earlier calls stay in place, and new entries are appended after them.
void TSMTPRelay::Send(const TMailMessage& message) {
  std::vector<std::string> recipients = ParseAddressList(message.Recipients);
  std::string data = ComposeMessage(message, recipients, MailAgent);

  std::vector<DomainGroup> groups;
  // entryOfGroup[gi] holds the index of group gi's entry in status_. The code stores an index
  // rather than a reference because status_ keeps growing with push_back while the groups are
  // built.
  std::vector<size_t> entryOfGroup;
  for (const auto& r : recipients) {
    std::string domain = DomainOf(r);
    if (domain.empty()) {
      // An address without a domain gets its own entry, already failed, and joins no group.
      status_.push_back({"", r, false, "Address has no at sign: " + r, 0});
      continue;
    }
    auto g = std::find_if(groups.begin(), groups.end(),
                          [&](const DomainGroup& x) { return core::SameText(x.domain, domain); });
    if (g == groups.end()) {
      groups.push_back({domain, {r}});
      // The entry names the domain's first address; later addresses of the same domain add no
      // entry.
      status_.push_back({domain, r, false, "", 0});
      entryOfGroup.push_back(status_.size() - 1);
    } else {
      g->addresses.push_back(r);
    }
  }
  if (groups.empty()) return;

  TMXResolver resolver(DNSServer, DNSTimeout);
  const std::string helo = HeloName.empty() ? LocalHeloName() : HeloName;

  // One SMTP transaction with one exchanger address.
  auto tryAddress = [&](const asio::ip::address& ip, const DomainGroup& g) {
    Attempt at;
    TSMTPConnection conn;
    TSMTPSession session(Timeouts);
    // Refused recipients are reported to OnFailedRecipient with the relay as sender. cont starts
    // true, so with no handler every refusal is skipped and the other recipients go on. A stop
    // request is recorded in at.cancelled.
    session.OnRecipientRefused = [&](const std::string& address, const TSMTPReply& reply) {
      bool cont = true;
      if (OnFailedRecipient) OnFailedRecipient(this, address, reply.Code, reply.Text(), cont);
      at.cancelled = !cont;
      return cont;
    };
    try {
      conn.Connect(ip, Port, Timeouts.Connect);
      TSMTPAction a = RunTask(conn, session, session.BeginConnect(helo));
      // This is reached whenever the connect task returns, ending in akDone or akFail. A reply
      // came, so this exchanger has decided and its other addresses are not tried.
      at.answered = true;
      if (a.Kind == TSMTPAction::akDone)
        a = RunTask(conn, session, session.BeginSend(message.FromAddress, g.addresses, data));
      at.replyCode = a.Reply.Code;
      at.sent = a.Kind == TSMTPAction::akDone;
      if (!at.sent) at.error = std::to_string(a.Reply.Code) + " " + a.Reply.Message();
      // QUIT is sent only from ssReady; a refused greeting or HELO leaves the session at ssClosed.
      if (session.State() == TSMTPState::ssReady) RunTask(conn, session, session.BeginQuit());
    } catch (const core::ESocketError& e) {
      at.error = e.Message();
    } catch (const core::ETimeoutError& e) {
      at.error = e.Message();
    }
    return at;
  };

  for (size_t gi = 0; gi < groups.size(); ++gi) {
    const DomainGroup& g = groups[gi];
    TSMTPRelayStatus& st = status_[entryOfGroup[gi]];
    TMXLookup mx = resolver.LookupMX(g.domain);
    if (mx.Status == TMXLookup::msNoDomain) {
      st.ErrorText = "No mail exchanger for domain " + g.domain;
      continue;
    }
    if (mx.Status == TMXLookup::msNullMX) {
      st.ErrorText = "Domain " + g.domain + " accepts no mail (null MX)";
      continue;
    }
    if (mx.Status == TMXLookup::msFailed) {
      st.ErrorText = mx.Error;
      continue;
    }
    bool reached = false, cancelled = false;
    std::string lastError;
    for (const auto& host : mx.Exchangers) {
      std::vector<asio::ip::address> ips;
      try {
        ips = resolver.LookupAddresses(host);
      } catch (const core::Exception& e) {
        lastError = e.Message();
        continue;
      }
      if (ips.empty()) lastError = "No address for " + host;
      for (const auto& ip : ips) {
        Attempt at = tryAddress(ip, g);
        if (!at.error.empty()) lastError = host + ": " + at.error;
        // ReplyCode keeps the last nonzero code, so a later attempt that got no reply does not
        // erase it.
        if (at.replyCode) st.ReplyCode = at.replyCode;
        reached = reached || at.answered;
        cancelled = at.cancelled;
        st.Sent = at.sent;
        // For example, with addresses A and B, if A's connect times out, B is tried. If B greets,
        // the loop stops whatever B's outcome.
        if (at.answered) break;
      }
      // After a refusal or an unreachable exchanger the next one is tried, unless the message went
      // or the handler asked to stop.
      if (st.Sent || cancelled) break;
    }
    // For example, with reached true and lastError "h: 550 No", this gives "No mail exchanger of
    // domain d accepted the message (h: 550 No)".
    if (!st.Sent)
      st.ErrorText = (reached ? "No mail exchanger of domain " + g.domain + " accepted the message"
                              : "No mail exchanger of domain " + g.domain + " could be reached") +
                     (lastError.empty() ? "" : " (" + lastError + ")");
  }
}

}  // namespace mail
