// The MX resolver over c-ares: one channel per resolver, answered by polling its sockets.
#include "mail/MXResolver.h"

#include <ares.h>
#include <arpa/nameser.h>
#include <netdb.h>
#include <poll.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "core/Exceptions.h"

namespace mail {

namespace {
void InitLibrary() {
  // ares_library_init must succeed once before any channel is created. If the lambda throws,
  // call_once leaves the flag unset, so a later resolver retries.
  static std::once_flag once;
  std::call_once(once, [] {
    int rc = ares_library_init(ARES_LIB_INIT_ALL);
    if (rc != ARES_SUCCESS) throw core::Exception(std::string("c-ares: ") + ares_strerror(rc));
  });
}

// "host[:port]" as c-ares wants it: numeric address, optional port.
std::string ServerCsv(const std::string& server) {
  // Accepted forms are "[v6]:port", "[v6]", "host:port" with exactly one colon, and a bare IPv6
  // address with several colons, which is kept whole.
  std::string host = server, port;
  if (!server.empty() && server.front() == '[') {
    size_t close = server.find(']');
    if (close == std::string::npos) throw core::Exception("Invalid DNS server: " + server);
    host = server.substr(1, close - 1);
    // The port follows "]:". A plain "[::1]" has no port.
    if (close + 1 < server.size() && server[close + 1] == ':') port = server.substr(close + 2);
  } else if (std::count(server.begin(), server.end(), ':') == 1) {
    size_t colon = server.find(':');
    host = server.substr(0, colon);
    port = server.substr(colon + 1);
  }
  addrinfo hints{};
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* res = nullptr;
  // The host is resolved through the system resolver, so c-ares receives a numeric address, taken
  // from the first result only.
  if (getaddrinfo(host.c_str(), nullptr, &hints, &res) != 0 || !res)
    throw core::Exception("Cannot resolve DNS server " + host);
  char buf[NI_MAXHOST];
  getnameinfo(res->ai_addr, res->ai_addrlen, buf, sizeof buf, nullptr, 0, NI_NUMERICHOST);
  // An IPv6 address needs brackets again when a port follows, as in "[2001:db8::1]:53".
  bool v6 = res->ai_family == AF_INET6;
  freeaddrinfo(res);
  std::string numeric = buf;
  if (port.empty()) return numeric;
  return (v6 ? "[" + numeric + "]" : numeric) + ":" + port;
}

struct MXAnswer {
  // This struct is shared by the query and its callback. done is the flag that WaitForAnswers
  // polls.
  bool done = false;
  int status = ARES_SUCCESS;
  std::vector<std::pair<int, std::string>> records;  // preference, host
};

void OnMX(void* arg, int status, int, unsigned char* abuf, int alen) {
  auto* a = static_cast<MXAnswer*>(arg);
  // done is set first, so every path, failures included, ends the wait.
  a->done = true;
  a->status = status;
  if (status != ARES_SUCCESS) return;
  ares_mx_reply* mx = nullptr;
  // A parse failure replaces the status, so the caller sees a failed lookup.
  a->status = ares_parse_mx_reply(abuf, alen, &mx);
  for (ares_mx_reply* r = mx; r; r = r->next) a->records.emplace_back(r->priority, r->host);
  if (mx) ares_free_data(mx);
}

struct AddrAnswer {
  bool done = false;
  int status = ARES_SUCCESS;
  std::vector<asio::ip::address> addresses;
};

void OnAddrInfo(void* arg, int status, int, ares_addrinfo* res) {
  auto* a = static_cast<AddrAnswer*>(arg);
  a->done = true;
  a->status = status;
  // The status is kept even when no nodes came back.
  if (!res) return;
  for (ares_addrinfo_node* n = res->nodes; n; n = n->ai_next) {
    // Only IPv4 and IPv6 nodes are copied. Their address bytes are already in network order, which
    // asio's bytes_type expects.
    if (n->ai_family == AF_INET) {
      auto* sin = reinterpret_cast<sockaddr_in*>(n->ai_addr);
      asio::ip::address_v4::bytes_type b;
      std::memcpy(b.data(), &sin->sin_addr, 4);
      a->addresses.emplace_back(asio::ip::address_v4(b));
    } else if (n->ai_family == AF_INET6) {
      auto* sin6 = reinterpret_cast<sockaddr_in6*>(n->ai_addr);
      asio::ip::address_v6::bytes_type b;
      std::memcpy(b.data(), &sin6->sin6_addr, 16);
      a->addresses.emplace_back(asio::ip::address_v6(b));
    }
  }
  ares_freeaddrinfo(res);
}
}  // namespace

TMXResolver::TMXResolver(const std::string& server, std::chrono::milliseconds timeout) {
  InitLibrary();
  ares_options opts{};
  // The time-out applies per attempt in milliseconds, with two tries per server.
  int mask = ARES_OPT_TIMEOUTMS | ARES_OPT_TRIES;
  opts.timeout = static_cast<int>(timeout.count());
  opts.tries = 2;
  char lookups[] = "b";
  if (!server.empty()) {
    opts.lookups = lookups;  // the configured server only, not the hosts file
    mask |= ARES_OPT_LOOKUPS;
  }
  int rc = ares_init_options(&channel_, &opts, mask);
  if (rc != ARES_SUCCESS) throw core::Exception(std::string("c-ares: ") + ares_strerror(rc));
  if (!server.empty()) {
    try {
      // ServerCsv can throw, so the channel is destroyed before the rethrow.
      rc = ares_set_servers_ports_csv(channel_, ServerCsv(server).c_str());
    } catch (...) {
      ares_destroy(channel_);
      throw;
    }
    if (rc != ARES_SUCCESS) {
      ares_destroy(channel_);
      throw core::Exception("Invalid DNS server " + server + ": " + ares_strerror(rc));
    }
  }
}

TMXResolver::~TMXResolver() {
  ares_destroy(channel_);
}

void TMXResolver::WaitForAnswers(const bool& done) {
  // c-ares keeps its own time-outs and retries; this only waits on its sockets until the
  // callback has run (it always runs, with ARES_ETIMEOUT at worst).
  while (!done) {
    ares_socket_t socks[ARES_GETSOCK_MAXNUM];
    // The returned bitmask marks, per socket index, whether c-ares wants to read or write.
    int bits = ares_getsock(channel_, socks, ARES_GETSOCK_MAXNUM);
    pollfd fds[ARES_GETSOCK_MAXNUM];
    int n = 0;
    for (int i = 0; i < ARES_GETSOCK_MAXNUM; ++i) {
      short ev = 0;
      if (ARES_GETSOCK_READABLE(bits, i)) ev |= POLLIN;
      if (ARES_GETSOCK_WRITABLE(bits, i)) ev |= POLLOUT;
      if (ev) fds[n++] = {socks[i], ev, 0};
    }
    timeval tv{};
    timeval* t = ares_timeout(channel_, nullptr, &tv);
    // With no pending c-ares time-out, the poll waits 100 ms. For example, 1 s and 250000 µs give
    // 1250 ms.
    int ms = t ? static_cast<int>(t->tv_sec * 1000 + t->tv_usec / 1000) : 100;
    int ready = poll(fds, n, ms);
    if (ready <= 0) {
      // On a poll time-out or error, processing with no socket lets c-ares fire its retries and
      // expiries.
      ares_process_fd(channel_, ARES_SOCKET_BAD, ARES_SOCKET_BAD);  // time-outs
      continue;
    }
    for (int i = 0; i < n; ++i) {
      // Error and hang-up count as readable, so c-ares sees the failure when it reads.
      ares_socket_t r =
          (fds[i].revents & (POLLIN | POLLERR | POLLHUP)) ? fds[i].fd : ARES_SOCKET_BAD;
      ares_socket_t w = (fds[i].revents & POLLOUT) ? fds[i].fd : ARES_SOCKET_BAD;
      if (r != ARES_SOCKET_BAD || w != ARES_SOCKET_BAD) ares_process_fd(channel_, r, w);
    }
  }
}

std::vector<asio::ip::address> TMXResolver::LookupAddresses(const std::string& host) {
  AddrAnswer a;
  ares_addrinfo_hints hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  ares_getaddrinfo(channel_, host.c_str(), nullptr, &hints, OnAddrInfo, &a);
  WaitForAnswers(a.done);
  // Not-found and no-data give an empty list rather than an error.
  if (a.status == ARES_ENOTFOUND || a.status == ARES_ENODATA) return {};
  if (a.status != ARES_SUCCESS)
    throw core::Exception("Address lookup for " + host + " failed: " + ares_strerror(a.status));
  return a.addresses;
}

TMXLookup TMXResolver::LookupMX(const std::string& domain) {
  MXAnswer a;
  ares_query(channel_, domain.c_str(), ns_c_in, ns_t_mx, OnMX, &a);
  WaitForAnswers(a.done);
  TMXLookup out;
  if (a.status == ARES_ENOTFOUND) {
    out.Status = TMXLookup::msNoDomain;
    return out;
  }
  if (a.status == ARES_ENODATA) {
    // No MX record: the domain itself is the exchanger, if it has an address.
    try {
      // An address lookup error is stored in Error, and Status keeps its default.
      if (LookupAddresses(domain).empty()) {
        out.Status = TMXLookup::msNoDomain;
      } else {
        out.Status = TMXLookup::msFound;
        out.Exchangers.push_back(domain);
      }
    } catch (const core::Exception& e) {
      out.Error = e.Message();
    }
    return out;
  }
  if (a.status != ARES_SUCCESS) {
    // Failures other than not-found and no-data are reported through Error rather than thrown.
    out.Error = "MX lookup for " + domain + " failed: " + ares_strerror(a.status);
    return out;
  }
  // stable_sort keeps the server's order among equal preferences. For example, (20,b), (10,a),
  // (10,c) becomes a, c, b.
  std::stable_sort(a.records.begin(), a.records.end(),
                   [](const auto& x, const auto& y) { return x.first < y.first; });
  for (const auto& [pref, host] : a.records) {
    // An empty or "." exchanger anywhere in the list marks a null MX, and every other exchanger is
    // dropped.
    if (host.empty() || host == ".") {
      out.Status = TMXLookup::msNullMX;
      out.Exchangers.clear();
      return out;
    }
    out.Exchangers.push_back(host);
  }
  // Exchangers can be empty here only when the answer held no records.
  out.Status = out.Exchangers.empty() ? TMXLookup::msNoDomain : TMXLookup::msFound;
  return out;
}

}  // namespace mail
