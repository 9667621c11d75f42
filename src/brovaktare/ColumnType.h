// How an ODBC column type is sent: its type name in the field definitions and its value form.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <string>
#include <string_view>

namespace brovaktare {

// The form in which the values of a column are read from the driver and written into rows.
enum class ValueForm {
  Integer,   // read as a 64-bit integer, written in decimal
  Whole,     // a decimal without fraction digits: read as text, checked to fit 64 bits
  Float,     // read as a double, written in the shortest exact decimal form
  Boolean,   // read as a bit, written as 1 or 0
  Date,      // yyyy-mm-dd
  Time,      // hh:mm:ss
  DateTime,  // yyyy-mm-dd hh:mm:ss, with .zzz when there are milliseconds
  String,    // text cut to the column's size
  Memo,      // text as hexadecimal, CR LF written as 0x1A
  Bytes,     // raw bytes cut to the column's size
  Blob,      // bytes as hexadecimal
};

struct ColumnType {
  std::string TypeName;  // "int32", "string", ...
  ValueForm Form;
  int Size;       // the size element: width in bytes for strings and bytes, value width otherwise
  int Precision;  // digits of a double, 0 for the other types
};

// The wire type of a column that the driver describes as `sqlType` with `columnSize` and
// `decimalDigits` (SQLDescribeCol) and names `typeName` (SQL_DESC_TYPE_NAME). Types without a wire
// name of their own travel as strings.
ColumnType MapColumnType(SQLSMALLINT sqlType, SQLULEN columnSize, SQLSMALLINT decimalDigits,
                         std::string_view typeName = {});

}  // namespace brovaktare
