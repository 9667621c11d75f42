// The server's configuration: where it listens, its limits and the data sources it offers.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace brovaktare {

struct DataSource {
  std::string Name;              // matched without regard to case
  std::string ConnectionString;  // ODBC connection string, never logged or shown
};

struct ServerConfig {
  std::string Address = "127.0.0.1";
  unsigned short Port = 8888;
  int MaxConnections = 20;
  std::chrono::seconds IdleTimeout{600};  // 0: sessions never time out
  std::vector<DataSource> DataSources;    // the first is the default data source

  // The data source of that name (any letter case), or null.
  const DataSource* Find(std::string_view name) const;
};

// Reads an INI file:
//   [Server]       Address, Port, MaxConnections, IdleTimeout (seconds)
//   [DataSources]  NAME = ODBC connection string, in order; the first is the default
// Raises core::Exception with a readable message for a missing file or a bad value.
ServerConfig LoadConfig(const std::filesystem::path& file);

}  // namespace brovaktare

namespace brovaktare {

// The connection string with the client's login in place of any login it names (UID, PWD, USER,
// PASSWORD); unchanged when both are empty. Values are braced so that no attribute can be added
// through them.
std::string WithLogin(std::string_view connectionString, std::string_view user,
                      std::string_view password);

}  // namespace brovaktare
