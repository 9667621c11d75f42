// SQL literals of parameter values and the statement text built from them.
#pragma once

#include <string>

#include "db/csParams.h"

namespace db {

// 15 significant digits in the general format with "." as the decimal separator, exponents with
// at least three digits (0.5, 0.333333333333333, 1E-005, 1.5E020, INF, -INF, NAN).
std::string FormatSQLFloat(double value);

// The SQL literal of one parameter's value.
std::string ParamLiteral(const TParam& param);

// Writes the parameters, by position, in place of the "?" markers of SQL. See
// TcsCustomSQLDriver::BuildStatementText.
std::string BuildStatementText(const std::string& SQL, const TParams* Params);

}  // namespace db
