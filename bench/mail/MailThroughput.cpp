// Messages per second over one authenticated connection to the aiosmtpd sink: our SMTP client
// and Python's smtplib, side by side in one run, with the ratio.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/Text.h"
#include "mail/MessageComposer.h"
#include "mail/SMTPClient.h"
#include "support/Ports.h"
#include "support/SmtpServer.h"
#include "support/SpawnedProcess.h"

namespace {

// The built-in template, filled, as one notification carries it (Windows-1252).
mail::TMailMessage Notification() {
  // The body is written in UTF-8 here and converted, so the message carries Windows-1252 bytes as
  // a real notification does.
  std::string body = core::Utf8ToCp1252(
      "Du har totalt 5 fakturor i din inkorg att attestera eller kontera i företag 002.\r\n\r\n"
      "Av dessa förfaller 2 externa fakturor till betalning inom 5 dagar.\r\n\r\n"
      "1 av fakturorna är internfakturor.\r\n\r\n"
      "För att minimera risken för dröjsmålsräntor ber vi dej att behandla fakturorna \r\n"
      "så snart som möjligt!\r\n\r\nMed vänliga hälsningar\r\n\r\nEkonomikontoret\r\n\r\n"
      "(Obs! Detta är ett maskinellt genererat meddelande och går ej att svara på.)\r\n");
  return {"Kvarnby Ekonomi", "ekonomi@kvarnby.test", "attestant@kvarnby.test",
          core::Utf8ToCp1252("Du har leverantörsfakturor att attestera/kontera"), body};
}

// Connecting and the login stay outside the timing. Only the sends are timed, and all of them go
// over one connection.
double OurRate(const testsupport::SmtpServer& sink, int count) {
  mail::TSMTPClient smtp;
  smtp.Host = sink.Address();
  smtp.Port = sink.Port();
  smtp.MailAgent = "Kvarnby Attestbud";
  smtp.AuthType = mail::TSMTPAuthType::satSASL;
  smtp.PassProvider = {"bench", "bench"};
  smtp.Connect();
  // A refused login throws, so no rate is reported without authentication.
  if (!smtp.Authenticate()) throw std::runtime_error("login refused");
  mail::TMailMessage m = Notification();
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i) smtp.Send(m);  // composes each message, as a run does
  std::chrono::duration<double> s = std::chrono::steady_clock::now() - start;
  // Messages per second: 300 messages in 1.5 s give 200.
  return count / s.count();
}

double SmtplibRate(const testsupport::SmtpServer& sink, int count,
                   const std::filesystem::path& dir) {
  mail::TMailMessage m = Notification();
  // The message is composed once with our composer and saved, so the script is handed a finished
  // message as a file.
  std::ofstream(dir / "message.eml", std::ios::binary)
      << mail::ComposeMessage(m, {m.Recipients}, "Kvarnby Attestbud");
  {
    // The script gets the sink's address and port, the login, the sender, the recipient, the
    // message file and the count. Its output goes to smtplib.out.
    testsupport::SpawnedProcess p(
        {"/usr/bin/python3", MAIL_BENCH_SCRIPT, sink.Address(), std::to_string(sink.Port()),
         "bench", "bench", m.FromAddress, m.Recipients, (dir / "message.eml").string(),
         std::to_string(count)},
        dir / "smtplib.out");
    while (p.Running()) usleep(10000);
  }
  // The script's output is read back whole, and atof takes the rate from its start.
  std::ifstream in(dir / "smtplib.out");
  std::ostringstream out;
  out << in.rdbuf();
  double rate = std::atof(out.str().c_str());
  // atof gives 0 for output that does not start with a number, so a failed script and a zero rate
  // are both refused here.
  if (rate <= 0) throw std::runtime_error("smtplib run failed: " + out.str());
  return rate;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  // The middle of the sorted values: {3, 1, 2} gives 2. With an even count it is the upper of the
  // two middle values, so {1, 2, 3, 4} gives 3.
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  // Defaults: 300 messages a round and 3 rounds.
  int count = argc > 1 ? std::atoi(argv[1]) : 300;
  int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  testsupport::SmtpServerOptions options;
  options.Users = {{"bench", "bench"}};
  testsupport::SmtpServer sink(options);
  auto dir = testsupport::MakeTempDir("mail-bench");
  std::vector<double> ours, theirs;
  // The 20-message warm-up rates are discarded.
  OurRate(sink, 20);  // warm up both sides once
  SmtplibRate(sink, 20, dir);
  for (int r = 0; r < rounds; ++r) {  // alternate, so that drift of the machine hits both
    ours.push_back(OurRate(sink, count));
    theirs.push_back(SmtplibRate(sink, count, dir));
  }
  // The message file and the script's output are removed along with the temporary folder.
  std::filesystem::remove_all(dir);
  double a = Median(ours), b = Median(theirs);
  std::printf("messages per round: %d, rounds: %d (median shown)\n", count, rounds);
  std::printf("attestbud TSMTPClient : %9.1f messages/s\n", a);
  std::printf("python smtplib        : %9.1f messages/s\n", b);
  // A ratio above 1 means our client sent more messages per second than smtplib.
  std::printf("ratio (ours / smtplib): %9.2f\n", a / b);
  return 0;
}
