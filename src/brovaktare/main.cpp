// brovaktare: the gateway server's command line (serve, or create the sample database).
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>

#include "brovaktare/Config.h"
#include "brovaktare/SampleDatabase.h"
#include "brovaktare/Server.h"
#include "core/Text.h"

namespace {

const char* Usage =
    "usage: brovaktare [--config FILE]\n"
    "       brovaktare [--config FILE] --create-sample NAME|FILE [--approvers N]\n"
    "Serves the configured ODBC data sources (default configuration: brovaktare.ini beside the\n"
    "program). --create-sample fills the data source NAME of the configuration, or the SQLite\n"
    "file FILE, with the sample ERP tables; --approvers N generates N approvers instead of the\n"
    "handful of examples.\n";

// /proc/self/exe names the running program on Linux. If it cannot be read, an empty path is
// returned and no default file is looked for.
std::filesystem::path DefaultConfig() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return exe.parent_path() / "brovaktare.ini";
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path configFile;
  std::string sample;
  int approvers = 0;
  // Every option needs a following value. A trailing option without one, an unknown word, or
  // --help prints the usage; only --help exits with 0, the rest with 2.
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    bool hasValue = i + 1 < argc;
    if (arg == "--config" && hasValue) {
      configFile = argv[++i];
    } else if (arg == "--create-sample" && hasValue) {
      sample = argv[++i];
    } else if (arg == "--approvers" && hasValue) {
      auto n = core::TryStrToInt(argv[++i]);
      if (!n || *n < 0) {
        std::cerr << "brovaktare: --approvers needs a number of 0 or more\n";
        return 2;
      }
      approvers = *n;
    } else {
      std::cerr << Usage;
      return arg == "--help" ? 0 : 2;
    }
  }

  try {
    brovaktare::ServerConfig config;
    // An explicit --config must load. The file beside the program is loaded only if it exists;
    // otherwise the configuration stays empty.
    if (!configFile.empty()) {
      config = brovaktare::LoadConfig(configFile);
    } else if (auto beside = DefaultConfig(); !beside.empty() && std::filesystem::exists(beside)) {
      config = brovaktare::LoadConfig(beside);
    }

    // A configured data source name is tried first; any other text is taken as a SQLite file. The
    // sample is written and the program exits without serving.
    if (!sample.empty()) {
      const brovaktare::DataSource* ds = config.Find(sample);
      std::string connection =
          ds ? ds->ConnectionString : brovaktare::SqliteConnectionString(sample);
      brovaktare::CreateSampleDatabase(connection, approvers, core::Date());
      std::cerr << "brovaktare: sample database written to " << (ds ? ds->Name : sample) << "\n";
      return 0;
    }
    // An empty configuration only draws a warning; the server still starts.
    if (config.DataSources.empty())
      std::cerr << "brovaktare: no data sources configured; \"open\" will find none\n";
    return brovaktare::RunServer(config);
  } catch (const std::exception& e) {
    // Failures loading the configuration, writing the sample or running the server exit with 1.
    std::cerr << "brovaktare: " << e.what() << "\n";
    return 1;
  }
}
