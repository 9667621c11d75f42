// Catalog questions of the "sys" requests, answered through the ODBC catalog functions.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "brovaktare/Odbc.h"

namespace brovaktare {

// Names are driver text (UTF-8) in and out. A table name may be given in double quotes.
std::vector<std::string> DatabaseNames(const Connection& db);
// Tables and views matching `pattern` (a LIKE pattern; empty for all) in `catalog` (empty for the
// connection's own).
std::vector<std::string> TableNames(const Connection& db, std::string_view catalog,
                                    std::string_view pattern);
// The table's indexes, the primary key first when the driver names it.
std::vector<std::string> IndexNames(const Connection& db, std::string_view table);
// The columns of one index (or of the primary key by its name), in key order.
std::vector<std::string> IndexFields(const Connection& db, std::string_view table,
                                     std::string_view index);
// The primary key's columns, else those of the first unique index.
std::vector<std::string> DefaultIndexFields(const Connection& db, std::string_view table);

struct ProcedureParam {
  std::string Name;
  SQLSMALLINT Direction;  // SQL_PARAM_INPUT, SQL_PARAM_INPUT_OUTPUT or SQL_PARAM_OUTPUT
};
// The parameters of a stored procedure in order; empty when the driver cannot tell.
std::vector<ProcedureParam> ProcedureParams(const Connection& db, std::string_view procedure);

}  // namespace brovaktare
