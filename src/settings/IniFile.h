// TcsIniFile: an INI file of 8-bit text with CR LF line ends, sections and keys matched without
// regard to case, and values kept byte for byte.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "settings/SettingsStore.h"

namespace settings {

// The whole content of a file; empty when it is missing or cannot be read.
std::string ReadFileText(const std::filesystem::path& file);
// Replaces the file with the lines, each ended by CR LF; false when it cannot be written.
bool WriteFileLines(const std::filesystem::path& file, const std::vector<std::string>& lines);

class TcsIniFile : public TcsSettingsStore {
 public:
  // Reads the file now; a missing or unreadable file counts as empty.
  explicit TcsIniFile(std::filesystem::path fileName);

  const std::filesystem::path& FileName() const { return fileName_; }

  std::string ReadString(const std::string& section, const std::string& name,
                         const std::string& def) override;
  // Changes or adds the key (and its section) and rewrites the whole file at once, so that a
  // failing write leaves every earlier value stored.
  void WriteString(const std::string& section, const std::string& name,
                   const std::string& value) override;

 private:
  // Index of the section's header line, or -1.
  int FindSection(const std::string& section) const;
  // One past the last line that belongs to the section whose header is at `header`.
  int SectionEnd(int header) const;
  // Index of the key's line within [from, to), or -1.
  int FindKey(int from, int to, const std::string& name) const;
  void Flush() const;

  std::filesystem::path fileName_;
  std::vector<std::string> lines_;
};

}  // namespace settings
