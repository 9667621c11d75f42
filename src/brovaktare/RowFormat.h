// The text form of rows in a data block and of the field-definition document.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "brovaktare/ColumnType.h"

namespace brovaktare {

// The null mark: a value made of the single byte 0xFF.
constexpr char NullMark = '\xFF';

// Appends one value to a row, after a comma when the row has values already. Empty values and
// values with a comma, a double quote, a blank or a control character, or starting with a double
// quote, are enclosed in double quotes with inner quotes doubled.
void AppendValue(std::string& row, bool first, std::string_view value);
void AppendNull(std::string& row, bool first);

// Upper-case hexadecimal, two digits per byte.
void AppendHex(std::string& out, std::string_view bytes);
// A memo value's wire form: CR LF pairs become the byte 0x1A, then hexadecimal.
std::string MemoToHex(std::string_view text);

// One column of a result as the field-definition document describes it.
struct ColumnInfo {
  std::string Name;  // wire text
  ColumnType Type;
  bool Required = false;
  bool ReadOnly = false;
  std::string Origin;  // table.column when the driver names them
};

// The field-definition document on one line (no line breaks inside).
std::string FieldDefsDocument(const std::vector<ColumnInfo>& columns);

}  // namespace brovaktare
