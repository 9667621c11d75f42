// A batch run of the real attestbud program in a folder of its own: a copy of the binary, the
// settings file and the template beside it, the activity log read back afterwards.
//
//   testsupport::AttestbudFolder run;
//   run.WriteSettings({.GatewayPort = gateway.Port(), .SmtpPort = smtp.Port(), ...});
//   testsupport::ProgramResult r = run.Run({"002"});
//   std::vector<std::string> lines = run.LogTexts();   // the texts after "<date> <time> | "
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/ProgramRun.h"

namespace testsupport {

// What a batch run reads from "Attestbud.ini": the window's settings and the ports of the test.
// Texts are UTF-8 here and written in Windows-1252.
struct BatchSettings {
  std::string Gateway = "127.0.0.1";  // [Form2\Brovaktare]
  unsigned short GatewayPort = 0;     // 0: not written (the default 8888)
  std::string DataSource = "QS36F";   // [Form2\Database]
  std::string Dagar = "5";
  std::string From = "ekonomi@kvarnby.test";
  bool Logga = true;
  std::string SmtpHost = "127.0.0.1";  // [Form2\ServerName]
  unsigned short SmtpPort = 0;
  std::string User, Password;  // [Form2\usr], [Form2\pwd]; the password in plain
  unsigned short RelayPort = 0;
  std::string Resolver;  // "host:port" of the DNS server of direct delivery
};

// The template the runs use: every placeholder once, as the built-in template has them.
extern const std::vector<std::string> kBatchTemplate;  // UTF-8 lines

class AttestbudFolder {
 public:
  // A fresh folder holding a copy of the attestbud program of this build.
  AttestbudFolder();
  ~AttestbudFolder();  // removes the folder
  AttestbudFolder(const AttestbudFolder&) = delete;
  AttestbudFolder& operator=(const AttestbudFolder&) = delete;

  const std::filesystem::path& Folder() const { return folder_; }
  // Writes "Attestbud.ini" (CR LF, Windows-1252) and "mail.txt" with the template.
  void WriteSettings(const BatchSettings& settings,
                     const std::vector<std::string>& templateLines = kBatchTemplate) const;
  // Runs the copy as the scheduler would: no display of any kind, the C locale, a private
  // runtime and configuration folder. Kills it after `timeoutMs`.
  ProgramResult Run(const std::vector<std::string>& args, int timeoutMs = 60000) const;

  std::filesystem::path LogFile() const { return folder_ / "attestbud.log"; }
  // The log's lines as written (Windows-1252 turned into UTF-8, CR LF removed); fails the
  // current test when a line does not end in CR LF.
  std::vector<std::string> LogLines() const;
  // The text part of each line: what follows the time stamp and " | ". A line without a time
  // stamp (the continuation of a text with line breaks) is kept whole.
  std::vector<std::string> LogTexts() const;

  // The attestbud program of this build.
  static std::filesystem::path Program();

 private:
  std::filesystem::path folder_, program_;
};

}  // namespace testsupport
