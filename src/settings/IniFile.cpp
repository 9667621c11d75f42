// The INI file: lines kept as read, looked up by section header and key, rewritten as a whole.
#include "settings/IniFile.h"

#include <fstream>
#include <iterator>
#include <sstream>

#include "core/Exceptions.h"
#include "core/StringList.h"
#include "core/Text.h"

namespace settings {

namespace {

// The section name of a header line "[name]", or false when the line is no header.
bool SectionHeader(const std::string& line, std::string& name) {
  std::string t = core::Trim(line);
  if (t.empty() || t.front() != '[') return false;
  size_t close = t.find(']');
  name = core::Trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
  return true;
}

}  // namespace

std::string ReadFileText(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return {};
  try {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  } catch (const std::exception&) {
    return {};
  }
}

TcsIniFile::TcsIniFile(std::filesystem::path fileName) : fileName_(std::move(fileName)) {
  core::TStringList list;
  list.SetText(ReadFileText(fileName_));
  lines_ = list.Lines();
}

int TcsIniFile::FindSection(const std::string& section) const {
  std::string name;
  for (size_t i = 0; i < lines_.size(); ++i)
    if (SectionHeader(lines_[i], name) && core::SameText(name, core::Trim(section)))
      return static_cast<int>(i);
  return -1;
}

int TcsIniFile::SectionEnd(int header) const {
  std::string name;
  int i = header + 1;
  while (i < static_cast<int>(lines_.size()) && !SectionHeader(lines_[i], name)) ++i;
  return i;
}

int TcsIniFile::FindKey(int from, int to, const std::string& name) const {
  for (int i = from; i < to; ++i) {
    const std::string& line = lines_[i];
    size_t eq = line.find('=');
    if (eq != std::string::npos && core::SameText(core::Trim(line.substr(0, eq)), core::Trim(name)))
      return i;
  }
  return -1;
}

std::string TcsIniFile::ReadString(const std::string& section, const std::string& name,
                                   const std::string& def) {
  int header = FindSection(section);
  if (header < 0) return def;
  int key = FindKey(header + 1, SectionEnd(header), name);
  if (key < 0) return def;
  const std::string& line = lines_[key];
  return line.substr(line.find('=') + 1);
}

void TcsIniFile::WriteString(const std::string& section, const std::string& name,
                             const std::string& value) {
  std::vector<std::string> before = lines_;
  int header = FindSection(section);
  if (header < 0) {
    // A new section goes to the end, set off from the one before by an empty line.
    if (!lines_.empty() && !core::Trim(lines_.back()).empty()) lines_.emplace_back();
    lines_.push_back("[" + section + "]");
    lines_.push_back(name + "=" + value);
  } else {
    int end = SectionEnd(header);
    int key = FindKey(header + 1, end, name);
    if (key >= 0) {
      // The key keeps the spelling it has in the file.
      std::string& line = lines_[key];
      line = line.substr(0, line.find('=') + 1) + value;
    } else {
      // After the section's last non-empty line, so that its separating empty line stays.
      int at = end;
      while (at > header + 1 && core::Trim(lines_[at - 1]).empty()) --at;
      lines_.insert(lines_.begin() + at, name + "=" + value);
    }
  }
  try {
    Flush();
  } catch (...) {
    lines_ = std::move(before);
    throw;
  }
}

bool WriteFileLines(const std::filesystem::path& file, const std::vector<std::string>& lines) {
  std::ostringstream text;
  for (const std::string& line : lines) text << line << "\r\n";
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (out) out << text.str();
  if (out) out.flush();
  return static_cast<bool>(out);
}

void TcsIniFile::Flush() const {
  if (!WriteFileLines(fileName_, lines_))
    throw core::Exception("Unable to write to " + core::Utf8ToCp1252(fileName_.string()));
}

}  // namespace settings
