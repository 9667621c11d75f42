// Starts dnsmasq in the foreground with the records on its command line.
#include "support/DnsServer.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/Ports.h"

namespace testsupport {

DnsServer::DnsServer(const std::vector<DnsMx>& mx, const std::vector<DnsHost>& hosts,
                     const std::string& zone) {
  dir_ = MakeTempDir("dnsmasq");
  port_ = FreePort();
  std::vector<std::string> argv = {"/usr/sbin/dnsmasq",
                                   "--keep-in-foreground",
                                   "-C",
                                   "/dev/null",
                                   "--no-resolv",
                                   "--no-hosts",
                                   "--port=" + std::to_string(port_),
                                   "--listen-address=127.0.0.1",
                                   "--bind-interfaces",
                                   "--pid-file=",
                                   "--log-facility=-",
                                   "--local=/" + zone + "/"};
  for (const auto& m : mx)
    argv.push_back("--mx-host=" + m.Domain + "," + m.Exchanger + "," +
                   std::to_string(m.Preference));
  for (const auto& h : hosts) argv.push_back("--host-record=" + h.Name + "," + h.Address);
  process_ = std::make_unique<SpawnedProcess>(argv, dir_ / "dnsmasq.out");
  // dnsmasq answers on TCP as well as UDP on the same port.
  if (!WaitForPort(port_, 10000) || !process_->Running()) {
    // The output is read before the process is reset and before the folder holding the output file
    // is removed.
    std::ifstream in(dir_ / "dnsmasq.out");
    std::ostringstream out;
    out << in.rdbuf();
    process_.reset();
    std::filesystem::remove_all(dir_);
    throw std::runtime_error("dnsmasq did not start: " + out.str());
  }
}

// The process goes first, then the folder holding its output file.
DnsServer::~DnsServer() {
  process_.reset();
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

}  // namespace testsupport
