// A private MariaDB server for tests: its own data folder, a free loopback port, root without a
// password, stopped and removed when the object goes.
//
//   testsupport::MariaDbServer maria;
//   std::string odbc = maria.CreateDatabase("erp");    // ODBC connection string, ANSI SQL mode
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "support/SpawnedProcess.h"

namespace testsupport {

class MariaDbServer {
 public:
  // Installs a data folder, starts mariadbd and waits for it. Throws std::runtime_error with
  // the server's output when it does not come up.
  MariaDbServer();
  ~MariaDbServer();
  MariaDbServer(const MariaDbServer&) = delete;
  MariaDbServer& operator=(const MariaDbServer&) = delete;

  unsigned short Port() const { return port_; }
  // Runs SQL through the mariadb command-line client as root; throws when it fails.
  void Execute(const std::string& sql, const std::string& database = "") const;
  // Creates the database (a plain identifier) when missing and returns an ODBC connection string
  // for it: the MariaDB driver library, the port, root, UTF-8 and sql_mode ANSI (double quotes
  // around identifiers and || for concatenation, as the notification query writes them).
  std::string CreateDatabase(const std::string& name) const;
  std::string ConnectionString(const std::string& database) const;

  // The MariaDB ODBC driver library.
  static std::string DriverLibrary();

 private:
  std::filesystem::path folder_, socket_, log_;
  unsigned short port_ = 0;
  std::unique_ptr<SpawnedProcess> process_;
};

}  // namespace testsupport
