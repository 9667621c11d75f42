// Registry keys as folders. Key names are matched without regard to case, as a registry does, and
// escaped where a file name cannot hold them; values live as Name=Value lines in ".values".
#include "settings/Registry.h"

#include <cctype>
#include <vector>

#include "core/Exceptions.h"
#include "core/StringList.h"
#include "core/Text.h"
#include "settings/IniFile.h"
#include "settings/XdgPaths.h"

namespace settings {

namespace {

// Each key's folder holds its values in this one file; KeyFileName escapes a leading dot, so no
// sub-key folder can take this name.
const char* const kValuesFile = ".values";

// Each escaped byte becomes '%' plus two uppercase hex digits, so '/' gives "%2F". '%' itself is
// always escaped, which lets Unescape restore the original exactly.
std::string Escape(const std::string& s, const std::string& special, bool leadingDot) {
  static const char* const hex = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '%' || c == 0 || special.find(static_cast<char>(c)) != std::string::npos ||
        (leadingDot && i == 0 && c == '.')) {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Only a '%' followed by two hex digits is decoded; any other '%' is copied as it is.
std::string Unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
      out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// A key name as a folder name: "/" cannot stand in it, and a leading dot would hide it or clash
// with the values file.
std::string KeyFileName(const std::string& key) {
  return Escape(key, "/", true);
}
// '=' is escaped in names, so the first '=' of a line always ends the name. Values may keep '='
// because only that first one splits. CR and LF are escaped so each value stays on one line.
std::string ValueName(const std::string& name) {
  return Escape(name, "=\r\n", false);
}
std::string ValueText(const std::string& value) {
  return Escape(value, "\r\n", false);
}

std::vector<std::string> SplitKeyPath(const std::string& path) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : path + "\\") {
    if (c == '\\') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  return parts;
}

std::vector<std::string> ReadValueLines(const std::filesystem::path& key) {
  core::TStringList list;
  // A missing values file reads as no lines.
  list.SetText(ReadFileText(key / kValuesFile));
  return list.Lines();
}

// Index of the line of that value name, or -1.
int FindValue(const std::vector<std::string>& lines, const std::string& name) {
  for (size_t i = 0; i < lines.size(); ++i) {
    size_t eq = lines[i].find('=');
    // The stored name is unescaped before it is compared, without regard to case, with the plain
    // name asked for.
    if (eq != std::string::npos && core::SameText(Unescape(lines[i].substr(0, eq)), name))
      return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

std::filesystem::path TcsRegistry::RootDir(bool localMachine) {
  if (localMachine) return MachineConfigDir() / "registry" / "HKEY_LOCAL_MACHINE";
  return UserConfigDir() / "registry" / "HKEY_CURRENT_USER";
}

TcsRegistry::TcsRegistry(std::filesystem::path rootDir, std::string baseKey)
    : root_(std::move(rootDir)), baseKey_(std::move(baseKey)) {
  // The base key's folders are made here. The result is dropped, and every later call opens its
  // path again from the root.
  OpenKey(baseKey_, true);
}

std::optional<std::filesystem::path> TcsRegistry::OpenKey(const std::string& keyPath,
                                                          bool create) const {
  std::error_code ec;
  // The root is created only when creating; a read against a missing root returns no key.
  if (create) std::filesystem::create_directories(root_, ec);
  if (!std::filesystem::is_directory(root_, ec)) return std::nullopt;
  std::filesystem::path dir = root_;
  for (const std::string& part : SplitKeyPath(keyPath)) {
    std::optional<std::filesystem::path> found;
    // A listing error ends the search as if the part were missing.
    for (auto it = std::filesystem::directory_iterator(dir, ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
      std::string file = it->path().filename().string();
      // Non-folders and the values file are skipped. The first folder whose unescaped name matches
      // without regard to case is taken, so "software" finds "Software".
      if (file != kValuesFile && it->is_directory(ec) && core::SameText(Unescape(file), part)) {
        found = it->path();
        break;
      }
    }
    if (!found) {
      if (!create) return std::nullopt;
      found = dir / KeyFileName(part);
      // create_directory returns false with no error when the folder already exists, for example
      // when another process made it meanwhile; that folder is then used.
      if (!std::filesystem::create_directory(*found, ec) && ec) return std::nullopt;
    }
    dir = *found;
  }
  // An empty key path returns the root itself.
  return dir;
}

std::optional<std::filesystem::path> TcsRegistry::KeyDir(const std::string& keyPath) const {
  return OpenKey(keyPath, false);
}

std::string TcsRegistry::SubKey(const std::string& section) const {
  return baseKey_ + "\\" + section;
}

std::string TcsRegistry::ReadString(const std::string& section, const std::string& name,
                                    const std::string& def) {
  // Any exception while opening or reading gives the default, as TcsSettingsStore requires of
  // ReadString.
  try {
    std::optional<std::filesystem::path> key = OpenKey(SubKey(section), false);
    if (!key) return def;
    std::vector<std::string> lines = ReadValueLines(*key);
    int i = FindValue(lines, name);
    if (i < 0) return def;
    // The text after the first '=' is the escaped value.
    return Unescape(lines[i].substr(lines[i].find('=') + 1));
  } catch (...) {
    return def;
  }
}

void TcsRegistry::WriteString(const std::string& section, const std::string& name,
                              const std::string& value) {
  std::optional<std::filesystem::path> key = OpenKey(SubKey(section), true);
  // Unlike reads, which fall back to the default, writes report a key that cannot be made.
  if (!key) throw core::Exception("Failed to create key " + SubKey(section));
  std::vector<std::string> lines = ReadValueLines(*key);
  // A value that exists keeps the spelling of its name.
  int i = FindValue(lines, name);
  if (i >= 0)
    lines[i] = lines[i].substr(0, lines[i].find('=') + 1) + ValueText(value);
  else
    lines.push_back(ValueName(name) + "=" + ValueText(value));
  // The whole values file is rewritten, with CR LF line ends, on every write.
  if (!WriteFileLines(*key / kValuesFile, lines))
    throw core::Exception("Failed to set data for '" + name + "'");
}

}  // namespace settings
