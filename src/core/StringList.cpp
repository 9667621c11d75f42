// Name=Value rules and text form of TStringList.
#include "core/StringList.h"

#include "core/Exceptions.h"
#include "core/Text.h"

namespace core {

static void CheckIndex(int i, int count) {
  if (i < 0 || i >= count)
    throw Exception(Format("List index out of bounds (%d)", {std::to_string(i)}));
}

const std::string& TStringList::operator[](int i) const {
  CheckIndex(i, Count());
  return lines_[i];
}

std::string& TStringList::operator[](int i) {
  CheckIndex(i, Count());
  return lines_[i];
}

void TStringList::Insert(int i, std::string line) {
  // Index Count is allowed and appends at the end. Only indexes outside 0..Count reach CheckIndex,
  // and it throws for all of them.
  if (i < 0 || i > Count()) CheckIndex(i, Count());
  lines_.insert(lines_.begin() + i, std::move(line));
}

void TStringList::Delete(int i) {
  CheckIndex(i, Count());
  lines_.erase(lines_.begin() + i);
}

int TStringList::IndexOf(std::string_view line) const {
  for (int i = 0; i < Count(); ++i)
    if (lines_[i] == line) return i;
  return -1;
}

int TStringList::IndexOfName(std::string_view name) const {
  for (int i = 0; i < Count(); ++i) {
    // Only the first "=" splits a line, so "a=b=c" has the name "a". A line without "=" never
    // matches any name.
    size_t eq = lines_[i].find('=');
    if (eq != std::string::npos && SameText(std::string_view(lines_[i]).substr(0, eq), name))
      return i;
  }
  return -1;
}

std::string TStringList::Names(int i) const {
  const std::string& l = (*this)[i];
  size_t eq = l.find('=');
  return eq == std::string::npos ? std::string() : l.substr(0, eq);
}

std::string TStringList::ValueFromIndex(int i) const {
  const std::string& l = (*this)[i];
  size_t eq = l.find('=');
  return eq == std::string::npos ? std::string() : l.substr(eq + 1);
}

std::string TStringList::Values(std::string_view name) const {
  int i = IndexOfName(name);
  return i < 0 ? std::string() : ValueFromIndex(i);
}

void TStringList::SetValue(std::string_view name, std::string_view value) {
  int i = IndexOfName(name);
  if (value.empty()) {
    if (i >= 0) Delete(i);
    return;
  }
  // A replaced line takes the name as passed here, so SetValue("KEY", "2") over the line "key=1"
  // leaves "KEY=2".
  std::string line = std::string(name) + "=" + std::string(value);
  if (i >= 0)
    lines_[i] = std::move(line);
  else
    Add(std::move(line));
}

std::string TStringList::Text() const {
  std::string r;
  for (const auto& l : lines_) {
    r += l;
    r += "\r\n";
  }
  return r;
}

void TStringList::SetText(std::string_view text) {
  lines_.clear();
  size_t i = 0;
  // A break at the very end adds no empty last line: "a\r\nb\r\n" gives two lines, while "a\n\nb"
  // gives three with an empty middle one. So the output of Text() reads back to the same list.
  while (i < text.size()) {
    size_t j = i;
    while (j < text.size() && text[j] != '\r' && text[j] != '\n') ++j;
    lines_.emplace_back(text.substr(i, j - i));
    if (j < text.size() && text[j] == '\r') {
      ++j;
      if (j < text.size() && text[j] == '\n') ++j;
    } else if (j < text.size()) {
      ++j;
    }
    i = j;
  }
}

}  // namespace core
