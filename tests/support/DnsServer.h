// A real DNS server for the tests: dnsmasq (no service, no upstream) on a loopback port.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/SpawnedProcess.h"

namespace testsupport {

struct DnsMx {
  std::string Domain;
  std::string Exchanger;  // "." for a null MX (RFC 7505) with preference 0
  int Preference = 10;
};

struct DnsHost {
  std::string Name;
  std::string Address;  // an IPv4 address, normally 127.x.y.z
};

class DnsServer {
 public:
  // Serves the records for names under `zone` ("test": every *.test name is answered here and
  // nothing is forwarded; unknown names get NXDOMAIN, known names without the asked type get
  // an empty answer). Waits until it listens; throws when it does not come up.
  DnsServer(const std::vector<DnsMx>& mx, const std::vector<DnsHost>& hosts,
            const std::string& zone = "test");
  ~DnsServer();

  unsigned short Port() const { return port_; }
  // "127.0.0.1:port", the form the direct-delivery client takes as its DNS server.
  std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  std::filesystem::path dir_;
  unsigned short port_ = 0;
  std::unique_ptr<SpawnedProcess> process_;
};

}  // namespace testsupport
