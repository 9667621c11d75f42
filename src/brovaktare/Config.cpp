// Reading the server's INI configuration.
#include "brovaktare/Config.h"

// The INI reader is header-only here: its templates are compiled into this file.
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include "core/Exceptions.h"
#include "core/Text.h"

namespace brovaktare {

namespace {

// A missing key gives `def`. A present value must be an integer in [min, max] after trimming;
// otherwise loading fails with a message that names the key, the range and the text.
long ReadNumber(const CSimpleIniA& ini, const char* key, long def, long min, long max) {
  const char* text = ini.GetValue("Server", key, nullptr);
  if (!text) return def;
  auto v = core::TryStrToInt64(core::Trim(text));
  if (!v || *v < min || *v > max)
    throw core::Exception(std::string("Server.") + key + " must be a number from " +
                          std::to_string(min) + " to " + std::to_string(max) + ": " + text);
  return static_cast<long>(*v);
}

}  // namespace

// A linear search with core::SameText; LoadConfig uses it to reject a data source whose name is
// given twice.
const DataSource* ServerConfig::Find(std::string_view name) const {
  for (const auto& ds : DataSources) {
    if (core::SameText(ds.Name, name)) return &ds;
  }
  return nullptr;
}

ServerConfig LoadConfig(const std::filesystem::path& file) {
  CSimpleIniA ini;
  // The file is read as plain bytes, without character conversion.
  ini.SetUnicode(false);
  if (ini.LoadFile(file.c_str()) < 0)
    throw core::Exception("Cannot read the configuration " + file.string());

  ServerConfig config;
  if (const char* address = ini.GetValue("Server", "Address", nullptr)) config.Address = address;
  config.Port = static_cast<unsigned short>(ReadNumber(ini, "Port", config.Port, 1, 65535));
  config.MaxConnections =
      static_cast<int>(ReadNumber(ini, "MaxConnections", config.MaxConnections, 1, 100000));
  config.IdleTimeout = std::chrono::seconds(
      ReadNumber(ini, "IdleTimeout", config.IdleTimeout.count(), 0, 7 * 24 * 3600));

  CSimpleIniA::TNamesDepend keys;
  ini.GetAllKeys("DataSources", keys);
  // Sorted back into file order, because the first data source is the default.
  keys.sort(CSimpleIniA::Entry::LoadOrder());
  for (const auto& key : keys) {
    std::string name = key.pItem;
    // "open" separates the data source from the user with a blank.
    if (name.empty() || name.find_first_of(" \t") != std::string::npos)
      throw core::Exception("Data source names cannot contain blanks: " + name);
    // A name that Find already matches counts as named twice.
    if (config.Find(name)) throw core::Exception("Data source named twice: " + name);
    config.DataSources.push_back({name, ini.GetValue("DataSources", key.pItem, "")});
  }
  return config;
}

}  // namespace brovaktare

namespace brovaktare {

namespace {

// Doubles every closing brace, the connection-string escape, so that a}b becomes {a}}b}.
std::string Braced(std::string_view value) {
  std::string out = "{";
  for (char c : value) {
    out += c;
    if (c == '}') out += '}';
  }
  return out + "}";
}

// The key is trimmed first, so blanks around it do not hide a login key.
bool IsLoginKey(std::string_view key) {
  std::string k = core::Trim(key);
  return core::SameText(k, "UID") || core::SameText(k, "PWD") || core::SameText(k, "USER") ||
         core::SameText(k, "PASSWORD");
}

}  // namespace

std::string WithLogin(std::string_view connectionString, std::string_view user,
                      std::string_view password) {
  if (user.empty() && password.empty()) return std::string(connectionString);
  std::string kept;
  size_t i = 0;
  while (i < connectionString.size()) {
    size_t start = i;
    size_t eq = connectionString.find('=', i);
    if (eq == std::string_view::npos) break;
    i = eq + 1;
    // A braced value may hold ';' and '=', so it is skipped as one unit before the search for the
    // ';' that ends the attribute.
    if (i < connectionString.size() && connectionString[i] == '{') {
      // A braced value ends at a single "}"; "}}" stands for one brace.
      ++i;
      while (i < connectionString.size()) {
        if (connectionString[i] == '}') {
          if (i + 1 < connectionString.size() && connectionString[i + 1] == '}') {
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        ++i;
      }
    }
    size_t end = connectionString.find(';', i);
    if (end == std::string_view::npos) end = connectionString.size();
    std::string_view attribute = connectionString.substr(start, end - start);
    // The key is the text from the attribute's start up to its '='. Attributes that name a login
    // key, and blank ones, are dropped.
    if (!IsLoginKey(connectionString.substr(start, eq - start)) && !core::Trim(attribute).empty()) {
      kept += attribute;
      kept += ';';
    }
    i = end + 1;
  }
  // Example: "DSN=x;PWD={a;b}" with user u and password p gives "DSN=x;UID={u};PWD={p}".
  return kept + "UID=" + Braced(user) + ";PWD=" + Braced(password);
}

}  // namespace brovaktare
