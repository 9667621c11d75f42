// Table and CSV output.
#include "bvsql/ResultFormat.h"

#include <algorithm>

#include "core/Text.h"

namespace bvsql {

namespace {

// Control characters would break the table's lines; they show as blanks. Width is counted in
// characters, which in Windows-1252 are bytes.
std::string ForTable(const Cell& c) {
  // A null cell prints empty, the same as empty text.
  if (!c) return {};
  std::string s = *c;
  for (char& ch : s)
    if (static_cast<unsigned char>(ch) < 32) ch = ' ';
  return s;
}

std::string Pad(const std::string& s, size_t width, bool right) {
  // Padding counts Windows-1252 bytes, one per character, and converts to UTF-8 afterwards.
  // Converting first would count multibyte sequences and misalign columns: a one-byte "é" in width
  // 3 gets two blanks.
  std::string fill(width > s.size() ? width - s.size() : 0, ' ');
  return core::Cp1252ToUtf8(right ? fill + s : s + fill);
}

std::string CsvValue(const Cell& c) {
  if (!c) return {};
  const std::string& s = *c;
  // Quoting applies to empty text, so that it differs from null, to text holding a comma, quote or
  // line break, and to text starting or ending with a blank or control character. Inner quotes are
  // doubled after conversion, so a"b becomes "a""b".
  bool quote = s.empty() || s.find_first_of(",\"\r\n") != std::string::npos ||
               core::IsBlankOrControl(s.front()) || core::IsBlankOrControl(s.back());
  std::string utf8 = core::Cp1252ToUtf8(s);
  if (!quote) return utf8;
  return '"' + core::StringReplaceAll(utf8, "\"", "\"\"", false) + '"';
}

}  // namespace

void TablePrinter::Print(std::ostream& out) const {
  std::vector<size_t> width;
  // Widths start at the heading lengths and grow with each cell, so no width is below its name.
  // Rows shorter than the column list get empty cells.
  for (const ColumnInfo& c : columns_) width.push_back(c.Name.size());
  std::vector<std::vector<std::string>> text;
  for (const auto& row : rows_) {
    std::vector<std::string> line;
    for (size_t i = 0; i < columns_.size(); ++i) {
      line.push_back(i < row.size() ? ForTable(row[i]) : std::string());
      width[i] = std::max(width[i], line.back().size());
    }
    text.push_back(std::move(line));
  }
  auto printLine = [&](auto cellText, auto right) {
    std::string line;
    for (size_t i = 0; i < columns_.size(); ++i) {
      if (i) line += " |";
      line += ' ' + Pad(cellText(i), width[i], right(i));
    }
    // No blanks at the end of a line.
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out << line << '\n';
  };
  // Headings are centred over their columns.
  printLine(
      [&](size_t i) {
        // The heading gets half the spare width on its left, rounded down, and Pad fills the rest.
        // Width 7 and name "id" give 2 blanks before it.
        size_t left = (width[i] - columns_[i].Name.size()) / 2;
        return std::string(left, ' ') + columns_[i].Name;
      },
      [](size_t) { return false; });
  std::string rule;
  for (size_t i = 0; i < columns_.size(); ++i) {
    if (i) rule += '+';
    // Each column's text takes a leading blank and either the blank before "|" or a trailing one,
    // hence width+2 dashes: widths 2 and 3 give "----+-----".
    rule += std::string(width[i] + 2, '-');
  }
  out << rule << '\n';
  for (const auto& line : text)
    printLine([&](size_t i) { return line[i]; },
              [&](size_t i) { return columns_[i].RightAligned; });
}

void PrintCsvHeader(std::ostream& out, const std::vector<ColumnInfo>& columns) {
  std::vector<Cell> names;
  for (const ColumnInfo& c : columns) names.emplace_back(c.Name);
  PrintCsvRow(out, names);
}

void PrintCsvRow(std::ostream& out, const std::vector<Cell>& row) {
  std::string line;
  for (size_t i = 0; i < row.size(); ++i) {
    if (i) line += ',';
    line += CsvValue(row[i]);
  }
  out << line << '\n';
}

std::string RowCountLine(long long rows) {
  // Only exactly 1 is singular; 0 gives "(0 rows)".
  return "(" + std::to_string(rows) + (rows == 1 ? " row)" : " rows)");
}

std::string RowsAffectedLine(long long rows) {
  return "(" + std::to_string(rows) + (rows == 1 ? " row affected)" : " rows affected)");
}

}  // namespace bvsql
