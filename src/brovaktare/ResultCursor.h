// An open result on a statement: its column descriptions and its rows, block by block.
#pragma once

#include <string>
#include <vector>

#include "brovaktare/Odbc.h"
#include "brovaktare/RowFormat.h"

namespace brovaktare {

class ResultCursor {
 public:
  // Describes the result that `statement` holds; the cursor is closed again on destruction.
  explicit ResultCursor(Statement& statement);
  ~ResultCursor();
  ResultCursor(const ResultCursor&) = delete;
  ResultCursor& operator=(const ResultCursor&) = delete;

  const std::vector<ColumnInfo>& Columns() const { return columns_; }

  // Appends up to `maxRows` rows to `block`, each followed by a NUL byte, stopping early once the
  // block holds `maxBytes`. Returns the number of rows; 0 once the result is used up.
  size_t FetchBlock(size_t maxRows, size_t maxBytes, std::string& block);

 private:
  void AppendColumn(std::string& row, size_t index);

  Statement& statement_;
  std::vector<ColumnInfo> columns_;
  bool atEnd_ = false;
  std::string value_;
};

}  // namespace brovaktare
