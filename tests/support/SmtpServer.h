// A real SMTP server for the tests: aiosmtpd (tests/support/smtp_sink.py) on a loopback port.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/SpawnedProcess.h"

namespace testsupport {

struct SmtpServerOptions {
  std::string Address = "127.0.0.1";         // any 127.x.y.z; direct-delivery tests use several
  unsigned short Port = 0;                   // 0: a free port
  std::map<std::string, std::string> Users;  // AUTH LOGIN accounts: login -> password
  // Scripted replies by address (letter case ignored). A reply is pushed as it is (a multi-line
  // reply has "\r\n" inside: "550-first\r\n550 second"), or "DROP" closes the connection
  // without a reply, or "STALL" never answers. Other RCPTs are accepted, other VRFYs get 252.
  std::map<std::string, std::string> RcptReplies;
  std::map<std::string, std::string> VrfyReplies;
  std::string DataReply;    // the reply to the end of every message instead of accepting it
  bool RefuseEhlo = false;  // answer EHLO with 502, so that the client falls back to HELO
  bool StartTls = false;    // offer STARTTLS with a fresh self-signed certificate
};

struct ReceivedMessage {
  std::string MailFrom;
  std::vector<std::string> RcptTos;
  std::string Data;  // as received after DATA, dot-unstuffed, line ends untouched
};

class SmtpServer {
 public:
  // Starts the sink and waits until it listens; throws when it does not come up.
  explicit SmtpServer(SmtpServerOptions options = {});
  ~SmtpServer();  // stops the sink and removes its folder

  unsigned short Port() const { return port_; }
  const std::string& Address() const { return options_.Address; }
  // The accepted messages, oldest first.
  std::vector<ReceivedMessage> Messages() const;
  // One line per command the sink handled, in order: "EHLO name" ("EHLO name TLS" under TLS),
  // "HELO name", "AUTH LOGIN user ok|refused", "VRFY addr", "MAIL addr", "RCPT addr", "DATA",
  // "RSET", "QUIT".
  std::vector<std::string> Commands() const;
  // Closes every open connection at once, as a server that goes away; returns when done.
  void DropConnections();

 private:
  SmtpServerOptions options_;
  std::filesystem::path dir_;
  unsigned short port_ = 0;
  std::unique_ptr<SpawnedProcess> process_;
};

}  // namespace testsupport
