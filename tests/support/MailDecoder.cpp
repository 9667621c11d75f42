// Runs mail_decode.py on a message and reads its output.
#include "support/MailDecoder.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/Ports.h"
#include "support/SpawnedProcess.h"

namespace testsupport {

namespace fs = std::filesystem;

DecodedMail DecodeMail(const std::string& raw) {
  fs::path dir = MakeTempDir("mail-decode");
  std::ofstream(dir / "in.eml", std::ios::binary) << raw;
  {
    // The scope destroys the SpawnedProcess after the script has exited and before its output file
    // is read.
    SpawnedProcess p({"/usr/bin/python3", ATTESTBUD_SOURCE_DIR "/tests/support/mail_decode.py",
                      (dir / "in.eml").string(), (dir / "out.txt").string()},
                     dir / "err.txt");
    while (p.Running()) usleep(5000);
  }
  std::ifstream in(dir / "out.txt", std::ios::binary);
  // No output file means the script failed, and its error output goes into the exception.
  if (!in) {
    std::ifstream err(dir / "err.txt");
    std::ostringstream e;
    e << err.rdbuf();
    fs::remove_all(dir);
    throw std::runtime_error("mail_decode.py failed: " + e.str());
  }
  std::ostringstream s;
  s << in.rdbuf();
  fs::remove_all(dir);
  std::string text = s.str();
  DecodedMail m;
  size_t pos = 0;
  // Header lines run up to the first empty line. Lines without ": " are skipped, and a repeated
  // name keeps its last value. "Subject: Hi\n\nbody\n" gives Subject=Hi and Body "body\n".
  while (true) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string::npos) break;
    std::string line = text.substr(pos, nl - pos);
    pos = nl + 1;
    if (line.empty()) break;
    size_t colon = line.find(": ");
    if (colon != std::string::npos) m.Headers[line.substr(0, colon)] = line.substr(colon + 2);
  }
  m.Body = text.substr(pos);
  return m;
}

}  // namespace testsupport
