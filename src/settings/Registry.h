// TcsRegistry: registry storage kept in files, one folder per key with the key's string values in
// the file ".values" inside it, so that key paths and value names stay those of a registry.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "settings/SettingsStore.h"

namespace settings {

class TcsRegistry : public TcsSettingsStore {
 public:
  // The folder that stands for HKEY_CURRENT_USER (under the user's XDG configuration folder) or
  // HKEY_LOCAL_MACHINE (under the machine-wide one).
  static std::filesystem::path RootDir(bool localMachine);

  // Opens the base key ("Software\Company\Family\Name") below the root, creating it when missing.
  // A base key that cannot be created leaves reads at their defaults and makes writes fail.
  TcsRegistry(std::filesystem::path rootDir, std::string baseKey);

  // The section is a sub-key path below the base key, the name a value name.
  std::string ReadString(const std::string& section, const std::string& name,
                         const std::string& def) override;
  void WriteString(const std::string& section, const std::string& name,
                   const std::string& value) override;

  // The folder of a key below the root (backslash-separated path), when it exists.
  std::optional<std::filesystem::path> KeyDir(const std::string& keyPath) const;

 private:
  std::optional<std::filesystem::path> OpenKey(const std::string& keyPath, bool create) const;
  std::string SubKey(const std::string& section) const;

  std::filesystem::path root_;
  std::string baseKey_;
};

}  // namespace settings
