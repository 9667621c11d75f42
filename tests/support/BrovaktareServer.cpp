// Starting brovaktare for tests: sample file, configuration, process, readiness.
#include "support/BrovaktareServer.h"

#include <fstream>
#include <stdexcept>

#include "support/Ports.h"
#include "support/RunProgram.h"

namespace testsupport {

// Built from the build folder given at compile time.
std::filesystem::path BrovaktareServer::Program() {
  return std::filesystem::path(ATTESTBUD_BINARY_DIR) / "src" / "brovaktare" / "brovaktare";
}

// For a file /tmp/x/qs36f.db this gives
// "DRIVER={<driver>};DATABASE=/tmp/x/qs36f.db;Timeout=10000", with the driver name fixed at build
// time.
std::string BrovaktareServer::SqliteConnectionString(const std::filesystem::path& file) {
  return std::string("DRIVER={") + BROVAKTARE_SQLITE_DRIVER + "};DATABASE=" + file.string() +
         ";Timeout=10000";
}

// Order matters: the configuration must exist before the sample run and the server read it, and
// the sample is made before the server starts. On failure the log is read before Stop and the
// folder is removed here, because a throwing constructor never runs the destructor.
BrovaktareServer::BrovaktareServer(BrovaktareOptions options) {
  folder_ = MakeTempDir("brovaktare");
  database_ = folder_ / "qs36f.db";
  config_ = folder_ / "brovaktare.ini";
  log_ = folder_ / "brovaktare.log";
  port_ = FreePort();

  std::ofstream ini(config_);
  ini << "[Server]\nAddress=127.0.0.1\nPort=" << port_
      << "\nMaxConnections=" << options.MaxConnections
      << "\nIdleTimeout=" << options.IdleTimeoutSeconds << "\n[DataSources]\n"
      << DataSource << "=" << SqliteConnectionString(database_) << "\n";
  for (const auto& [name, connection] : options.ExtraDataSources)
    ini << name << "=" << connection << "\n";
  // Closed explicitly so that the file is complete on disk before the child processes read it.
  ini.close();

  CreateSample(DataSource, options.Approvers);
  process_ = std::make_unique<SpawnedProcess>(
      std::vector<std::string>{Program().string(), "--config", config_.string()}, log_);
  if (!WaitForPort(port_, 10000) || !process_->Running()) {
    std::string log = Log();
    Stop();
    std::filesystem::remove_all(folder_);
    throw std::runtime_error("brovaktare did not start: " + log);
  }
}

BrovaktareServer::~BrovaktareServer() {
  Stop();
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

std::string BrovaktareServer::Log() const {
  return ReadWholeFile(log_);
}

// A separate run of the program with --create-sample; a positive count adds --approvers N, and
// zero or less keeps the built-in sample. A nonzero exit throws with the log in the message.
void BrovaktareServer::CreateSample(const std::string& dataSource, int approvers) const {
  std::vector<std::string> argv = {Program().string(), "--config", config_.string(),
                                   "--create-sample", dataSource};
  if (approvers > 0) {
    argv.push_back("--approvers");
    argv.push_back(std::to_string(approvers));
  }
  if (RunProgram(argv, log_) != 0)
    throw std::runtime_error("brovaktare --create-sample " + dataSource + " failed: " + Log());
}

// Does nothing when no process was started.
void BrovaktareServer::Stop() {
  if (process_) process_->Stop();
}

}  // namespace testsupport
