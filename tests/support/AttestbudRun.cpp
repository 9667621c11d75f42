// Preparing a run folder for attestbud, running it unattended and reading its activity log.
#include "support/AttestbudRun.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "core/Text.h"
#include "support/Ports.h"
#include "support/RunProgram.h"

namespace testsupport {

namespace fs = std::filesystem;

const std::vector<std::string> kBatchTemplate = {
    "Du har totalt &totalt fakturor i din inkorg att attestera eller kontera i företag &ftg.",
    "",
    "Av dessa förfaller &akuta externa fakturor till betalning inom 5 dagar.",
    "",
    "&interna av fakturorna är internfakturor.",
    "",
    "Med vänliga hälsningar",
    "Ekonomikontoret",
};

// Built from the build folder given at compile time, not from where the test runs.
fs::path AttestbudFolder::Program() {
  return fs::path(ATTESTBUD_BINARY_DIR) / "src" / "app" / "attestbud";
}

// The runtime folder gets owner-only rights (0700); Run passes it as XDG_RUNTIME_DIR.
AttestbudFolder::AttestbudFolder() {
  folder_ = MakeTempDir("attestbud-run");
  program_ = CopyProgram(Program(), folder_);
  fs::create_directories(folder_ / "runtime");
  fs::permissions(folder_ / "runtime", fs::perms::owner_all);
}

// The error_code overload keeps the destructor from throwing when removal fails.
AttestbudFolder::~AttestbudFolder() {
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
}

// A Form2 section is written only for a non-empty value; Logga is always written because "TRUE"
// and "FALSE" are never empty. The [Attestbud] header is always written, but a port only when it
// is nonzero. Binary mode keeps the CR LF exactly as composed.
void AttestbudFolder::WriteSettings(const BatchSettings& s,
                                    const std::vector<std::string>& templateLines) const {
  std::string ini;
  auto section = [&ini](const std::string& name, const std::string& key, const std::string& value) {
    if (value.empty()) return;  // as the saver: empty values are not written
    ini += "[" + name + "]\r\n" + key + "=" + core::Utf8ToCp1252(value) + "\r\n";
  };
  section("Form2\\Brovaktare", "Text", s.Gateway);
  section("Form2\\Database", "Text", s.DataSource);
  section("Form2\\Dagar", "Text", s.Dagar);
  section("Form2\\From", "Text", s.From);
  section("Form2\\Logga", "Checked", s.Logga ? "TRUE" : "FALSE");
  section("Form2\\ServerName", "Text", s.SmtpHost);
  section("Form2\\usr", "Text", s.User);
  section("Form2\\pwd", "Text", s.Password);
  ini += "[Attestbud]\r\n";
  auto port = [&ini](const char* key, unsigned short value) {
    if (value) ini += std::string(key) + "=" + std::to_string(value) + "\r\n";
  };
  port("GatewayPort", s.GatewayPort);
  port("SmtpPort", s.SmtpPort);
  port("RelayPort", s.RelayPort);
  if (!s.Resolver.empty()) ini += "Resolver=" + s.Resolver + "\r\n";
  // Resolver is appended as given, without the Windows-1252 conversion applied to the texts above.
  std::ofstream(folder_ / "Attestbud.ini", std::ios::binary) << ini;

  std::string text;
  // Every template line, the last one included, ends in CR LF.
  for (const std::string& line : templateLines) text += core::Utf8ToCp1252(line) + "\r\n";
  std::ofstream(folder_ / "mail.txt", std::ios::binary) << text;
}

// The program copy is argv[0], followed by the test's arguments; the display variables are passed
// as nullopt, and the configuration folder sits inside the run folder, so it is removed with it.
ProgramResult AttestbudFolder::Run(const std::vector<std::string>& args, int timeoutMs) const {
  std::vector<std::string> argv{program_.string()};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(argv,
                    {{"DISPLAY", std::nullopt},
                     {"WAYLAND_DISPLAY", std::nullopt},
                     {"QT_QPA_PLATFORM", std::nullopt},
                     {"LC_ALL", "C"},
                     {"XDG_RUNTIME_DIR", (folder_ / "runtime").string()},
                     {"XDG_CONFIG_HOME", (folder_ / "config").string()}},
                    timeoutMs);
}

// Splits on CR LF only. For "a\r\nb" the lines are "a" and "b", and the missing final CR LF fails
// the test; a bare LF inside a line is reported. After the last piece, start passes raw.size() and
// the loop ends.
std::vector<std::string> AttestbudFolder::LogLines() const {
  std::string raw = ReadWholeFile(LogFile());
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < raw.size()) {
    size_t end = raw.find("\r\n", start);
    if (end == std::string::npos) {
      ADD_FAILURE() << "the log does not end in CR LF: " << raw.substr(start);
      end = raw.size();
    }
    std::string line = raw.substr(start, end - start);
    EXPECT_EQ(line.find('\n'), std::string::npos) << "a bare LF in the log line " << line;
    lines.push_back(core::Cp1252ToUtf8(line));
    start = end + 2;
  }
  return lines;
}

// "mm/dd/yy hh:mm:ss | text" gives "text", and the time part may be absent; a line that does not
// match is kept whole.
std::vector<std::string> AttestbudFolder::LogTexts() const {
  // "<short date>[ <long time>] | <text>"; under LC_ALL=C the date is mm/dd/yy.
  static const std::regex stamped(R"(^\d{2}/\d{2}/\d{2}( \d{2}:\d{2}:\d{2})? \| (.*)$)");
  std::vector<std::string> texts;
  for (const std::string& line : LogLines()) {
    std::smatch m;
    texts.push_back(std::regex_match(line, m, stamped) ? m[2].str() : line);
  }
  return texts;
}

}  // namespace testsupport
