// Starts smtp_sink.py with a JSON configuration and reads back what it received.
#include "support/SmtpServer.h"

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/Ports.h"

namespace testsupport {

namespace fs = std::filesystem;

namespace {
std::string Json(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string Json(const std::map<std::string, std::string>& m) {
  std::string out = "{";
  // Pairs come in map key order. Once out holds more than "{", each later pair is preceded by a
  // comma.
  for (const auto& [k, v] : m) out += (out.size() > 1 ? "," : "") + Json(k) + ":" + Json(v);
  return out + "}";
}

// A file that cannot be opened yields an empty string.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  // Splits on '\n' only. A CR stays at the end of its line, and a final newline adds no empty
  // line.
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// Polls every 10 ms and returns false only once the deadline has passed with the condition still
// false.
bool WaitFor(auto condition, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}
}  // namespace

SmtpServer::SmtpServer(SmtpServerOptions options) : options_(std::move(options)) {
  dir_ = MakeTempDir("smtp-sink");
  port_ = options_.Port ? options_.Port : FreePort();
  // The configuration is written and closed before the sink starts, so the sink reads the complete
  // file.
  std::ofstream cfg(dir_ / "config.json", std::ios::binary);
  cfg << "{\"dir\":" << Json(dir_.string()) << ",\"host\":" << Json(options_.Address)
      << ",\"port\":" << port_ << ",\"users\":" << Json(options_.Users)
      << ",\"rcpt\":" << Json(options_.RcptReplies) << ",\"vrfy\":" << Json(options_.VrfyReplies)
      << ",\"data\":" << Json(options_.DataReply)
      << ",\"refuse_ehlo\":" << (options_.RefuseEhlo ? "true" : "false")
      << ",\"tls\":" << (options_.StartTls ? "true" : "false") << "}";
  cfg.close();
  process_ = std::make_unique<SpawnedProcess>(
      std::vector<std::string>{"/usr/bin/python3",
                               ATTESTBUD_SOURCE_DIR "/tests/support/smtp_sink.py",
                               (dir_ / "config.json").string()},
      dir_ / "sink.out");
  // Waits up to 20 s for the sink to create its "ready" file. An exited sink ends the wait early
  // and counts as a failure.
  bool up = WaitFor([&] { return fs::exists(dir_ / "ready") || !process_->Running(); }, 20000);
  if (!up || !process_->Running()) {
    // The sink's output is read before the folder is removed, so it can go into the error message.
    std::string out = ReadFile(dir_ / "sink.out");
    process_.reset();
    fs::remove_all(dir_);
    throw std::runtime_error("SMTP sink did not start: " + out);
  }
}

SmtpServer::~SmtpServer() {
  process_.reset();
  std::error_code ec;
  // The process is stopped before its folder is removed. The error_code overload keeps the
  // destructor from throwing.
  fs::remove_all(dir_, ec);
}

std::vector<ReceivedMessage> SmtpServer::Messages() const {
  std::vector<fs::path> envs;
  // Each message is a .env file with FROM and TO lines, plus an .eml file of the same name holding
  // its data. Messages are ordered by file name.
  for (const auto& e : fs::directory_iterator(dir_))
    if (e.path().extension() == ".env") envs.push_back(e.path());
  std::sort(envs.begin(), envs.end());
  std::vector<ReceivedMessage> out;
  for (const auto& env : envs) {
    ReceivedMessage m;
    for (const auto& l : Lines(ReadFile(env))) {
      // A later FROM line overrides an earlier one; each TO line adds a recipient.
      if (l.rfind("FROM ", 0) == 0) m.MailFrom = l.substr(5);
      if (l.rfind("TO ", 0) == 0) m.RcptTos.push_back(l.substr(3));
    }
    fs::path eml = env;
    m.Data = ReadFile(eml.replace_extension(".eml"));
    out.push_back(std::move(m));
  }
  return out;
}

std::vector<std::string> SmtpServer::Commands() const {
  return Lines(ReadFile(dir_ / "commands.log"));
}

void SmtpServer::DropConnections() {
  auto drops = [&] { return Lines(ReadFile(dir_ / "drops.log")).size(); };
  // Counts drops.log lines before signalling, then waits up to 10 s for a new line and throws if
  // none appears.
  size_t before = drops();
  process_->Signal(SIGUSR1);
  if (!WaitFor([&] { return drops() > before; }, 10000))
    throw std::runtime_error("SMTP sink did not drop its connections");
}

}  // namespace testsupport
