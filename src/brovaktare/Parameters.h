// Statement parameters: values bound to markers, never written into the statement text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "brovaktare/Odbc.h"

namespace brovaktare {

// Values of the markers of one execution, held until the statement is executed again or freed.
class ParameterSet {
 public:
  // Binds `values` (driver text) to markers 1..n as text; an empty value binds null.
  // `directions` gives SQL_PARAM_INPUT_OUTPUT or SQL_PARAM_OUTPUT per marker where known.
  void Bind(Statement& statement, std::vector<std::string> values,
            const std::vector<SQLSMALLINT>& directions = {});
  size_t Count() const { return values_.size(); }
  // After execution: the value of marker i (driver text); false when it is null.
  bool Value(size_t i, std::string& out) const;

 private:
  std::vector<std::string> values_;
  std::vector<SQLLEN> indicators_;
};

// "exec " values: split at every comma, no quoting. An empty text is no value for a statement
// without markers and one empty value otherwise.
std::vector<std::string> SplitExecValues(std::string_view text, int markers);

// "call " line: the procedure name up to the first comma, then values each in double quotes
// (inner quotes doubled), separated by commas. Unquoted values are taken as they are.
struct CallRequest {
  std::string Procedure;
  std::vector<std::string> Values;
};
CallRequest ParseCall(std::string_view text);
// A procedure name is one or more identifiers joined by dots; nothing else reaches the SQL text.
bool IsProcedureName(std::string_view name);

}  // namespace brovaktare
