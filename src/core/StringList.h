// TStringList: an ordered list of text lines with the Name=Value rules.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace core {

class TStringList {
 public:
  TStringList() = default;
  TStringList(std::initializer_list<std::string> lines) : lines_(lines) {}

  int Count() const { return static_cast<int>(lines_.size()); }
  // Raises the general error "List index out of bounds (%d)" when out of range.
  const std::string& operator[](int i) const;
  std::string& operator[](int i);
  void Add(std::string line) { lines_.push_back(std::move(line)); }
  void Insert(int i, std::string line);
  void Delete(int i);
  void Clear() { lines_.clear(); }
  bool Empty() const { return lines_.empty(); }
  int IndexOf(std::string_view line) const;  // exact match, -1 when absent

  // Name=Value: the name is the text before the first "=", matched without regard to case.
  int IndexOfName(std::string_view name) const;
  std::string Names(int i) const;
  std::string ValueFromIndex(int i) const;
  // The text after the first "=" of the first line of that name; empty when there is none.
  std::string Values(std::string_view name) const;
  // A non-empty value replaces the line's value or appends Name=Value; empty deletes the line.
  void SetValue(std::string_view name, std::string_view value);

  // All lines, each followed by CR LF; assigning splits at CR LF, LF or CR.
  std::string Text() const;
  void SetText(std::string_view text);

  const std::vector<std::string>& Lines() const { return lines_; }
  auto begin() const { return lines_.begin(); }
  auto end() const { return lines_.end(); }

  friend bool operator==(const TStringList& a, const TStringList& b) {
    return a.lines_ == b.lines_;
  }

 private:
  std::vector<std::string> lines_;
};

}  // namespace core
