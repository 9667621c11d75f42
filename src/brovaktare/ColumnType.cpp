// ODBC column types to the wire's type names.
#include "brovaktare/ColumnType.h"

#include <algorithm>
#include <climits>

#include "core/Text.h"

namespace brovaktare {

namespace {

int ClampSize(SQLULEN size) {
  return static_cast<int>(std::min<SQLULEN>(size, INT_MAX));
}

}  // namespace

ColumnType MapColumnType(SQLSMALLINT sqlType, SQLULEN columnSize, SQLSMALLINT decimalDigits,
                         std::string_view typeName) {
  switch (sqlType) {
    case SQL_TINYINT:
    case SQL_SMALLINT:
      return {"int16", ValueForm::Integer, 2, 0};
    case SQL_INTEGER:
      return {"int32", ValueForm::Integer, 4, 0};
    case SQL_BIGINT:
      return {"int64", ValueForm::Integer, 8, 0};
    case SQL_DECIMAL:
    case SQL_NUMERIC:
      // Whole numbers (counts and sums of them) as 64-bit integers; a value beyond 64 bits makes
      // the fetch fail rather than arrive wrong. Fractions as doubles with their digits.
      if (decimalDigits <= 0) return {"int64", ValueForm::Whole, 8, 0};
      return {"double", ValueForm::Float, 8, std::clamp(ClampSize(columnSize), 1, 18)};
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
      return {"double", ValueForm::Float, 8, 15};
    case SQL_BIT:
      return {"boolean", ValueForm::Boolean, 2, 0};
    case SQL_TYPE_DATE:
    case SQL_DATE:
      return {"date", ValueForm::Date, 4, 0};
    case SQL_TYPE_TIME:
    case SQL_TIME:
      return {"time", ValueForm::Time, 4, 0};
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP:
      return {"datetime", ValueForm::DateTime, 8, 0};
    case SQL_LONGVARCHAR:
    case SQL_WLONGVARCHAR:
      return {"memo", ValueForm::Memo, 0, 0};
    case SQL_BINARY:
    case SQL_VARBINARY:
      // The SQLite driver reports its BLOB columns as BINARY(255); they hold any length.
      if (columnSize == 0 || core::LowerCase(typeName).find("blob") != std::string::npos)
        return {"blob", ValueForm::Blob, 0, 0};
      return {"bytes", ValueForm::Bytes, ClampSize(columnSize), 0};
    case SQL_LONGVARBINARY:
      return {"blob", ValueForm::Blob, 0, 0};
    default:
      // CHAR, VARCHAR, their wide forms, GUIDs, intervals and anything unknown: text. A text
      // column without a size (unbounded) is a memo, since a string needs its width.
      if (columnSize == 0) return {"memo", ValueForm::Memo, 0, 0};
      return {"string", ValueForm::String, ClampSize(columnSize), 0};
  }
}

}  // namespace brovaktare
