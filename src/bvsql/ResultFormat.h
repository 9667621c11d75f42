// Result rows as an aligned table or as CSV, converted from the gateway's 8-bit text to UTF-8.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace bvsql {

// A value as text in Windows-1252, or no value (null).
using Cell = std::optional<std::string>;

struct ColumnInfo {
  std::string Name;           // Windows-1252
  bool RightAligned = false;  // numbers line up on the right
};

// Collects rows and prints them with every column as wide as its widest value.
class TablePrinter {
 public:
  explicit TablePrinter(std::vector<ColumnInfo> columns) : columns_(std::move(columns)) {}
  void AddRow(std::vector<Cell> row) { rows_.push_back(std::move(row)); }
  void Print(std::ostream& out) const;

 private:
  std::vector<ColumnInfo> columns_;
  std::vector<std::vector<Cell>> rows_;
};

// CSV in the usual quoting: a value with a comma, a double quote, a line break or blanks around
// it is quoted, and so is an empty text; a null value is an empty field.
void PrintCsvHeader(std::ostream& out, const std::vector<ColumnInfo>& columns);
void PrintCsvRow(std::ostream& out, const std::vector<Cell>& row);

// "(1 row)", "(3 rows)"; "(2 rows affected)".
std::string RowCountLine(long long rows);
std::string RowsAffectedLine(long long rows);

}  // namespace bvsql
