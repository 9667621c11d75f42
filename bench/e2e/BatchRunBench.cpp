// One batch run of the real attestbud over generated approvers, end to end: brovaktare on a
// SQLite sample with N approvers (default 1,000), aiosmtpd with a login, and a relay in front of
// the gateway that times the query. Prints the wall time, messages per second and the time to
// the query's first row.
//
// Usage: e2e_bench [APPROVERS]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "GatewayTap.h"
#include "support/AttestbudRun.h"
#include "support/BrovaktareServer.h"
#include "support/SmtpServer.h"

namespace {

using Clock = std::chrono::steady_clock;

// Converts a steady-clock duration to milliseconds as a double, so fractions of a millisecond
// survive.
double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace

int main(int argc, char** argv) {
  // atoi gives 0 for text that is not a number, so such an argument is refused along with zero and
  // negative counts.
  int approvers = argc > 1 ? std::atoi(argv[1]) : 1000;
  if (approvers <= 0) {
    std::fprintf(stderr, "usage: e2e_bench [APPROVERS]\n");
    return 2;
  }
  try {
    testsupport::BrovaktareOptions gatewayOptions;
    gatewayOptions.Approvers = approvers;
    testsupport::BrovaktareServer gateway(gatewayOptions);
    testsupport::SmtpServerOptions smtpOptions;
    // The SMTP sink accepts only this login, and the batch settings below carry the same user and
    // password.
    smtpOptions.Users = {{"ekonomi", "bench-password"}};
    testsupport::SmtpServer smtp(smtpOptions);
    // The tap sits in front of the gateway. attestbud is given the tap's port instead of the
    // gateway's, so every byte of the run passes through it and it can stamp the query's moments.
    bench::GatewayTap tap(gateway.Port());

    testsupport::AttestbudFolder run;
    testsupport::BatchSettings settings;
    settings.GatewayPort = tap.Port();
    settings.SmtpPort = smtp.Port();
    settings.User = "ekonomi";
    settings.Password = "bench-password";
    run.WriteSettings(settings);

    Clock::time_point start = Clock::now();
    // Runs the program with "002" as its argument. The clock readings on either side of the call
    // bracket the whole process.
    testsupport::ProgramResult r = run.Run({"002"}, 600000);
    Clock::time_point end = Clock::now();

    std::vector<std::string> log = run.LogTexts();
    size_t received = smtp.Messages().size();
    std::string expectedSummary = "Skickade " + std::to_string(approvers) + " meddelanden.";
    // Timings are reported only for a complete run: exit code 0, one received message per
    // approver, and the summary with the approver count as the last log line.
    if (r.ExitCode != 0 || received != static_cast<size_t>(approvers) || log.empty() ||
        log.back() != expectedSummary) {
      std::fprintf(stderr,
                   "e2e_bench: the run did not complete: exit %d, %zu messages received, last "
                   "log line \"%s\"\n%s",
                   r.ExitCode, received, log.empty() ? "" : log.back().c_str(), r.Err.c_str());
      return 1;
    }

    // Each moment is empty when the tap never saw it.
    auto connected = tap.Connected(), querySent = tap.QuerySent(), firstRow = tap.FirstRow();
    std::printf("batch run over %d approvers: %zu messages sent and received\n", approvers,
                received);
    std::printf("  total wall time (start to exit, incl. the 2000 ms start timer): %9.1f ms\n",
                Ms(end - start));
    if (connected) {
      // Measured from the first connection to the gateway, so the time before the run connects is
      // left out.
      double runMs = Ms(end - *connected);
      std::printf("  the run (gateway connect to exit):                             %9.1f ms\n",
                  runMs);
      // For example, 1000 messages over a run of 2500 ms give 400 messages per second.
      std::printf("  messages per second over the run:                              %9.1f\n",
                  received / (runMs / 1000.0));
    }
    std::printf("  messages per second over the total wall time:                  %9.1f\n",
                received / (Ms(end - start) / 1000.0));
    // Both moments are needed, because the second figure is the gap between them.
    if (querySent && firstRow) {
      std::printf("  time to the query's first row, from the program's start:       %9.1f ms\n",
                  Ms(*firstRow - start));
      std::printf("  time to the query's first row, from sending the statement:     %9.1f ms\n",
                  Ms(*firstRow - *querySent));
    } else {
      std::printf("  time to the query's first row: not seen on the gateway connection\n");
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "e2e_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
