// TMXResolver: mail exchangers and host addresses through c-ares, against a chosen DNS server.
#pragma once

#include <asio/ip/address.hpp>
#include <chrono>
#include <string>
#include <vector>

struct ares_channeldata;

namespace mail {

struct TMXLookup {
  enum TStatus {
    msFound,     // Exchangers holds the hosts to try, best preference first
    msNoDomain,  // the domain does not exist, or has neither an MX record nor an address
    msNullMX,    // the domain says it accepts no mail (RFC 7505)
    msFailed,    // the lookup itself failed (time-out, server failure); Error says why
  };
  TStatus Status = msFailed;
  std::vector<std::string> Exchangers;
  std::string Error;
};

class TMXResolver {
 public:
  // `server` is "host[:port]" ("[v6addr]:port" with a port for IPv6); a host name is looked up
  // through the system first. Empty means the system's resolver (/etc/resolv.conf). With a
  // server given, only it is asked (not the hosts file). Raises core::Exception when the
  // server cannot be used.
  explicit TMXResolver(const std::string& server = "",
                       std::chrono::milliseconds timeout = std::chrono::seconds(5));
  ~TMXResolver();
  TMXResolver(const TMXResolver&) = delete;
  TMXResolver& operator=(const TMXResolver&) = delete;

  // The domain's exchangers in order of preference (equal preferences in the order of the
  // answer); with no MX record, the domain itself when it has an address (RFC 5321 5.1).
  TMXLookup LookupMX(const std::string& domain);
  // The host's IPv4 and IPv6 addresses; empty when it has none. Raises core::Exception when the
  // lookup itself fails.
  std::vector<asio::ip::address> LookupAddresses(const std::string& host);

 private:
  void WaitForAnswers(const bool& done);

  ares_channeldata* channel_ = nullptr;
};

}  // namespace mail
