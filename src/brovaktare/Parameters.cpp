// Binding parameter values and reading the "exec " and "call " argument forms.
#include "brovaktare/Parameters.h"

#include <algorithm>

#include "brovaktare/WireText.h"

namespace brovaktare {

namespace {

// Room for an output value that the procedure writes.
constexpr size_t OutputRoom = 8000;

bool IsIdentifierStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool IsIdentifierChar(char c) {
  return IsIdentifierStart(c) || (c >= '0' && c <= '9') || c == '$';
}

}  // namespace

// Any earlier bindings are reset first. The driver keeps pointers into `values_` and
// `indicators_`, so both vectors must not grow or move until the statement is executed again or
// freed; the next Bind replaces them. For example, input "abc" gets a 4-byte buffer, column size 3
// and indicator 3, while an input-output "42" gets an 8000-byte buffer and indicator 2.
void ParameterSet::Bind(Statement& statement, std::vector<std::string> values,
                        const std::vector<SQLSMALLINT>& directions) {
  statement.ResetParams();
  values_ = std::move(values);
  // Sized once before the loop, so the `&indicators_[i]` handed to the driver stays put while
  // later markers are bound.
  indicators_.assign(values_.size(), 0);
  for (size_t i = 0; i < values_.size(); ++i) {
    // Markers beyond the end of `directions` are input.
    SQLSMALLINT direction = i < directions.size() ? directions[i] : SQL_PARAM_INPUT;
    std::string& v = values_[i];
    SQLLEN length = static_cast<SQLLEN>(v.size());
    indicators_[i] = v.empty() ? SQL_NULL_DATA : length;
    SQLLEN room = length + 1;
    if (direction != SQL_PARAM_INPUT) {
      room = std::max<SQLLEN>(room, OutputRoom);
      // An output-only marker sends nothing in, so its indicator is null whatever text it was
      // given.
      if (direction == SQL_PARAM_OUTPUT) indicators_[i] = SQL_NULL_DATA;
    }
    v.resize(room);  // the terminator (and the room for output) behind the value
    // The column size is at least 1, so a null (empty) value is still bound with size 1.
    statement.Check(SQLBindParameter(statement.get(), static_cast<SQLUSMALLINT>(i + 1), direction,
                                     SQL_C_CHAR, SQL_VARCHAR, std::max<SQLULEN>(length, 1), 0,
                                     v.data(), room, &indicators_[i]),
                    "SQLBindParameter");
  }
}

// Reads the indicator the driver wrote back. `at` throws std::out_of_range for an index past the
// last marker.
bool ParameterSet::Value(size_t i, std::string& out) const {
  SQLLEN indicator = indicators_.at(i);
  if (indicator == SQL_NULL_DATA) return false;
  const std::string& v = values_[i];
  // With SQL_NO_TOTAL the whole buffer is taken. A length beyond the buffer is clipped to it, and
  // the cut at the first NUL then drops the terminator and the unused room.
  size_t length = indicator == SQL_NO_TOTAL ? v.size() : static_cast<size_t>(indicator);
  out.assign(v.data(), std::min(length, v.size()));
  if (auto nul = out.find('\0'); nul != std::string::npos) out.resize(nul);
  return true;
}

// `markers` only matters for an empty text. "a,,b" gives {"a", "", "b"}, and "a," gives {"a", ""}.
// On the last piece `comma` is npos, and substr takes the rest.
std::vector<std::string> SplitExecValues(std::string_view text, int markers) {
  if (text.empty() && markers <= 0) return {};
  std::vector<std::string> values;
  size_t start = 0;
  for (;;) {
    size_t comma = text.find(',', start);
    values.emplace_back(text.substr(start, comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return values;
}

// "P" gives procedure "P" and no values. "P,," gives two empty values. "P,\"a\"\"b\",c" gives the
// values a"b and c.
CallRequest ParseCall(std::string_view text) {
  CallRequest call;
  size_t comma = text.find(',');
  call.Procedure = std::string(text.substr(0, comma));
  if (comma == std::string_view::npos) return call;
  size_t i = comma + 1;
  if (i == text.size()) return call;  // "P," has no values
  for (;;) {
    std::string value;
    if (i < text.size() && text[i] == '"') value = ReadQuoted(text, i);
    // Anything up to the next comma (after a closing quote there should be nothing).
    size_t next = text.find(',', i);
    // Whatever lies between `i` and the next comma is appended to the value, after any quoted text
    // ReadQuoted read.
    value += text.substr(i, next - i);
    call.Values.push_back(std::move(value));
    if (next == std::string_view::npos) break;
    i = next + 1;
  }
  return call;
}

// "dbo.P1" passes. "a..b" fails, because the second dot comes where an identifier must start. "a."
// and "" fail, because the name may not end at a part's start.
bool IsProcedureName(std::string_view name) {
  bool atStart = true;
  for (char c : name) {
    if (atStart) {
      if (!IsIdentifierStart(c)) return false;
      atStart = false;
    } else if (c == '.') {
      atStart = true;
    } else if (!IsIdentifierChar(c)) {
      return false;
    }
  }
  return !atStart;
}

}  // namespace brovaktare
