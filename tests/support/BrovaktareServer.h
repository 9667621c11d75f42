// The gateway server brovaktare for tests: started on a free loopback port with a temporary
// configuration and a fresh SQLite sample database, stopped when the object goes.
//
//   testsupport::BrovaktareServer gateway;              // sample approvers in data source QS36F
//   client.Connect("127.0.0.1", gateway.Port());        // "open QS36F", then the commands
//
// The sample (see src/brovaktare/SampleDatabase.h) holds the tables "R.LEVSKU", "D.ALTI7" and
// "R.LEVMOU"; for company code 002 and 5 due days the notification query gives the rows
// ANNA (anna@example.test, TOT 4, AKUTA 2, INTERNA 1), BERTIL (bertil@example.test, 2, 0, 2) and
// CECILIA (cecilia@example.test, 2, 0, 0), with dates relative to the day the file was made.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/SpawnedProcess.h"

namespace testsupport {

struct BrovaktareOptions {
  int MaxConnections = 20;
  int IdleTimeoutSeconds = 600;
  int Approvers = 0;  // 0: the handful of sample approvers; N: N generated ones
  // Further data sources after QS36F: name and ODBC connection string.
  std::vector<std::pair<std::string, std::string>> ExtraDataSources;
};

class BrovaktareServer {
 public:
  // The data source name of the SQLite sample file (the default data source).
  static constexpr const char* DataSource = "QS36F";

  // Creates the sample file, writes the configuration, starts the server and waits until it
  // accepts connections. Throws std::runtime_error (with the server's log) when it fails.
  explicit BrovaktareServer(BrovaktareOptions options = {});
  ~BrovaktareServer();  // stops the server and its workers, removes the folder
  BrovaktareServer(const BrovaktareServer&) = delete;
  BrovaktareServer& operator=(const BrovaktareServer&) = delete;

  unsigned short Port() const { return port_; }
  const std::filesystem::path& DatabaseFile() const { return database_; }
  const std::filesystem::path& ConfigFile() const { return config_; }
  // The server's log (standard error) so far.
  std::string Log() const;
  // Fills a configured data source (for example a MariaDB one) with the sample tables.
  void CreateSample(const std::string& dataSource, int approvers = 0) const;
  void Stop();

  // The brovaktare program of this build.
  static std::filesystem::path Program();
  // An ODBC connection string for a SQLite file through the SQLite driver library.
  static std::string SqliteConnectionString(const std::filesystem::path& file);

 private:
  std::filesystem::path folder_, database_, config_, log_;
  unsigned short port_ = 0;
  std::unique_ptr<SpawnedProcess> process_;
};

}  // namespace testsupport
