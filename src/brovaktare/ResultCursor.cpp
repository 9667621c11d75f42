// Reading a result's columns and rows into the wire forms.
#include "brovaktare/ResultCursor.h"

#include <charconv>
#include <cstdio>

#include "brovaktare/WireText.h"
#include "core/Text.h"

namespace brovaktare {

namespace {

// The buffer length passed is one short of the array, so the zeroed last byte always terminates
// the text and a longer attribute comes back cut short. On failure the result is empty, which the
// constructor reads as unknown.
std::string ColumnText(Statement& s, SQLUSMALLINT col, SQLUSMALLINT field) {
  char text[512] = {};
  SQLSMALLINT length = 0;
  SQLRETURN rc = SQLColAttribute(s.get(), col, field, text, sizeof text - 1, &length, nullptr);
  if (!SQL_SUCCEEDED(rc)) return {};
  return text;
}

// The fallback is returned both when the driver leaves the value alone and when the call fails.
SQLLEN ColumnNumber(Statement& s, SQLUSMALLINT col, SQLUSMALLINT field, SQLLEN fallback) {
  SQLLEN value = fallback;
  SQLRETURN rc = SQLColAttribute(s.get(), col, field, nullptr, 0, nullptr, &value);
  return SQL_SUCCEEDED(rc) ? value : fallback;
}

[[noreturn]] void ValueError(const ColumnInfo& c, const std::string& what) {
  throw core::Exception("Column " + c.Name + ": " + what);
}

}  // namespace

// Each column 1..count is described in order, so `columns_[i]` matches result column i+1. A
// describe failure goes through `statement_.Check`.
ResultCursor::ResultCursor(Statement& statement) : statement_(statement) {
  SQLSMALLINT count = statement_.NumResultCols();
  for (SQLUSMALLINT col = 1; col <= count; ++col) {
    SQLCHAR name[512] = {};
    SQLSMALLINT nameLength = 0, sqlType = 0, digits = 0, nullable = SQL_NULLABLE_UNKNOWN;
    SQLULEN size = 0;
    statement_.Check(SQLDescribeCol(statement_.get(), col, name, sizeof name - 1, &nameLength,
                                    &sqlType, &size, &digits, &nullable),
                     "SQLDescribeCol");
    ColumnInfo info;
    info.Name = OneLine(ToWire(reinterpret_cast<char*>(name)));
    info.Type =
        MapColumnType(sqlType, size, digits, ColumnText(statement_, col, SQL_DESC_TYPE_NAME));
    info.Required = nullable == SQL_NO_NULLS;
    // Only an explicit read-only report counts; unknown or failure leaves the column writable.
    info.ReadOnly = ColumnNumber(statement_, col, SQL_DESC_UPDATABLE, SQL_ATTR_READWRITE_UNKNOWN) ==
                    SQL_ATTR_READONLY;
    std::string table = ColumnText(statement_, col, SQL_DESC_BASE_TABLE_NAME);
    std::string base = ColumnText(statement_, col, SQL_DESC_BASE_COLUMN_NAME);
    // Origin stays empty unless the driver names both the base table and the base column.
    if (!table.empty() && !base.empty()) info.Origin = OneLine(ToWire(table + "." + base));
    columns_.push_back(std::move(info));
  }
}

ResultCursor::~ResultCursor() {
  statement_.CloseCursor();
}

// `block` is appended to, never cleared. The byte limit is checked before each row, so a block can
// pass `maxBytes` by up to one row: with maxBytes 100 and 90 bytes held, one more row is still
// fetched. `atEnd_` stays set, so later calls fetch nothing and return 0.
size_t ResultCursor::FetchBlock(size_t maxRows, size_t maxBytes, std::string& block) {
  size_t rows = 0;
  while (!atEnd_ && rows < maxRows && block.size() < maxBytes) {
    if (!statement_.Fetch()) {
      atEnd_ = true;
      break;
    }
    for (size_t i = 0; i < columns_.size(); ++i) AppendColumn(block, i);
    block += '\0';
    ++rows;
  }
  return rows;
}

// Each form reads the driver's value as a fixed C type or as text and formats it. When GetFixed or
// GetData returns false, the null mark is written instead.
void ResultCursor::AppendColumn(std::string& row, size_t index) {
  const ColumnInfo& c = columns_[index];
  auto col = static_cast<SQLUSMALLINT>(index + 1);
  bool first = index == 0;
  // 64 bytes hold the longest fixed form here: a timestamp with milliseconds is 23 characters, and
  // a shortest double is well under 64.
  char text[64];
  switch (c.Type.Form) {
    case ValueForm::Integer: {
      SQLBIGINT v = 0;
      if (!statement_.GetFixed(col, SQL_C_SBIGINT, &v, sizeof v)) return AppendNull(row, first);
      auto end = std::to_chars(text, text + sizeof text, static_cast<long long>(v)).ptr;
      return AppendValue(row, first, std::string_view(text, end - text));
    }
    case ValueForm::Whole: {
      // Read as text: drivers wrap values beyond 64 bits silently when asked for an integer.
      if (!statement_.GetData(col, SQL_C_CHAR, value_)) return AppendNull(row, first);
      std::string digits = core::Trim(value_);
      // A zero fraction is dropped, so "42.000" and "12." become "42" and "12". "42.5" keeps its
      // dot, stops from_chars before the end, and raises the error.
      if (auto dot = digits.find('.');
          dot != std::string::npos && digits.find_first_not_of('0', dot + 1) == std::string::npos)
        digits.resize(dot);
      long long v = 0;
      // This only checks the range; the digit text itself is what is sent. A value beyond 64 bits
      // gives result_out_of_range.
      auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
      if (ec != std::errc() || end != digits.data() + digits.size())
        ValueError(c, "the value " + OneLine(digits) + " is not a whole number within 64 bits");
      return AppendValue(row, first, digits);
    }
    case ValueForm::Float: {
      double v = 0;
      if (!statement_.GetFixed(col, SQL_C_DOUBLE, &v, sizeof v)) return AppendNull(row, first);
      // to_chars with no format writes the shortest text that reads back as the same double.
      auto end = std::to_chars(text, text + sizeof text, v).ptr;
      return AppendValue(row, first, std::string_view(text, end - text));
    }
    case ValueForm::Boolean: {
      unsigned char v = 0;
      if (!statement_.GetFixed(col, SQL_C_BIT, &v, sizeof v)) return AppendNull(row, first);
      // Any nonzero byte the driver writes counts as 1.
      return AppendValue(row, first, v ? "1" : "0");
    }
    case ValueForm::Date: {
      SQL_DATE_STRUCT d{};
      if (!statement_.GetFixed(col, SQL_C_TYPE_DATE, &d, sizeof d)) return AppendNull(row, first);
      int n = std::snprintf(text, sizeof text, "%04d-%02u-%02u", d.year, d.month, d.day);
      return AppendValue(row, first, std::string_view(text, n));
    }
    case ValueForm::Time: {
      SQL_TIME_STRUCT t{};
      if (!statement_.GetFixed(col, SQL_C_TYPE_TIME, &t, sizeof t)) return AppendNull(row, first);
      int n = std::snprintf(text, sizeof text, "%02u:%02u:%02u", t.hour, t.minute, t.second);
      return AppendValue(row, first, std::string_view(text, n));
    }
    case ValueForm::DateTime: {
      SQL_TIMESTAMP_STRUCT t{};
      if (!statement_.GetFixed(col, SQL_C_TYPE_TIMESTAMP, &t, sizeof t))
        return AppendNull(row, first);
      int n = std::snprintf(text, sizeof text, "%04d-%02u-%02u %02u:%02u:%02u", t.year, t.month,
                            t.day, t.hour, t.minute, t.second);
      // `fraction` is in billionths of a second, so 123456789 gives ".123". Fractions under one
      // millisecond are left off.
      unsigned ms = t.fraction / 1000000;
      if (ms != 0) n += std::snprintf(text + n, sizeof text - n, ".%03u", ms);
      return AppendValue(row, first, std::string_view(text, n));
    }
    case ValueForm::String:
    case ValueForm::Memo: {
      if (!statement_.GetData(col, SQL_C_CHAR, value_)) return AppendNull(row, first);
      std::string wire = ToWire(value_);
      // A NUL would end the row early; text has no use for it.
      std::erase(wire, '\0');
      if (c.Type.Form == ValueForm::Memo) return AppendValue(row, first, MemoToHex(wire));
      // `Type.Size` caps the wire text in bytes: with size 10, a 12-byte value keeps its first 10.
      // Memo values are never cut.
      if (wire.size() > static_cast<size_t>(c.Type.Size)) wire.resize(c.Type.Size);
      return AppendValue(row, first, wire);
    }
    case ValueForm::Bytes: {
      if (!statement_.GetData(col, SQL_C_BINARY, value_)) return AppendNull(row, first);
      // Fixed-width columns come padded with zero bytes, which the client strips anyway.
      while (!value_.empty() && value_.back() == '\0') value_.pop_back();
      if (value_.find('\0') != std::string::npos)
        ValueError(c, "a zero byte inside a bytes value cannot be sent");
      // Trailing zeros are stripped before the cap, so padding never counts against the size.
      if (value_.size() > static_cast<size_t>(c.Type.Size)) value_.resize(c.Type.Size);
      return AppendValue(row, first, value_);
    }
    case ValueForm::Blob: {
      // Blob values go whole as hexadecimal, two characters per byte, with no size cap.
      if (!statement_.GetData(col, SQL_C_BINARY, value_)) return AppendNull(row, first);
      std::string hex;
      AppendHex(hex, value_);
      return AppendValue(row, first, hex);
    }
  }
}

}  // namespace brovaktare
