// TcsSettingsStore: the storage that a property saver reads and writes: text values by section and
// name.
#pragma once

#include <string>

namespace settings {

class TcsSettingsStore {
 public:
  virtual ~TcsSettingsStore() = default;
  // The stored text, or `def` when it is missing or cannot be read. Never raises.
  virtual std::string ReadString(const std::string& section, const std::string& name,
                                 const std::string& def) = 0;
  // Stores the text; raises core::Exception when it cannot be written.
  virtual void WriteString(const std::string& section, const std::string& name,
                           const std::string& value) = 0;
};

}  // namespace settings
