// The "sys" catalog answers through SQLTables, SQLStatistics, SQLPrimaryKeys, SQLProcedureColumns.
#include "brovaktare/Catalog.h"

#include <algorithm>
#include <map>

#include "brovaktare/WireText.h"
#include "core/Text.h"

namespace brovaktare {

namespace {

// Schema and table of a name: `"S"."T"` or `"T"` in double quotes, otherwise the whole text is
// the table name (names such as R.LEVMOU hold dots of their own).
struct TableRef {
  std::string Schema;
  std::string Table;
};

// Only a name that opens with a double quote is split. Anything else, dotted or not, is returned
// whole as the table with an empty schema, which the catalog calls then pass as null (any schema).
TableRef ParseTableName(std::string_view name) {
  std::vector<std::string> parts;
  size_t i = 0;
  if (name.empty() || name.front() != '"') return {"", std::string(name)};
  while (i < name.size() && name[i] == '"') {
    std::string part = ReadQuoted(name, i);
    parts.push_back(part);
    if (i < name.size() && name[i] == '.') ++i;
  }
  // Text left after the quoted parts, or more than two parts, makes the whole input the table name
  // unchanged. For example, `"S"."T"` gives schema S and table T, while `"A"."B"."C"` stays one
  // table name with its quotes.
  if (i != name.size() || parts.empty() || parts.size() > 2) return {"", std::string(name)};
  if (parts.size() == 1) return {"", parts[0]};
  return {parts[0], parts[1]};
}

// A text argument for a catalog function: null when empty (meaning "any").
struct Arg {
  // Owns a copy so that ptr() can hand the driver a writable buffer; an empty text becomes a null
  // pointer with length 0.
  explicit Arg(std::string_view s) : text(s) {}
  SQLCHAR* ptr() { return text.empty() ? nullptr : reinterpret_cast<SQLCHAR*>(text.data()); }
  SQLSMALLINT len() const { return text.empty() ? 0 : static_cast<SQLSMALLINT>(text.size()); }
  std::string text;
};

// Keeps first-seen order and drops empty names (null catalog columns read as empty text) and exact
// repeats.
void AddUnique(std::vector<std::string>& names, const std::string& name) {
  if (name.empty()) return;
  if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
}

// A null value comes back as -1, so a null position sorts before every real one.
SQLLEN Number(Statement& s, SQLUSMALLINT col) {
  SQLBIGINT v = 0;
  return s.GetFixed(col, SQL_C_SBIGINT, &v, sizeof v) ? static_cast<SQLLEN>(v) : -1;
}

struct IndexColumn {
  std::string Index;
  bool Unique;
  SQLLEN Position;
  std::string Column;
};

// Reads the SQLStatistics result columns by their standard numbers: 4 NON_UNIQUE, 6 INDEX_NAME, 7
// TYPE, 8 ORDINAL_POSITION and 9 COLUMN_NAME.
std::vector<IndexColumn> Statistics(const Connection& db, const TableRef& t, bool uniqueOnly) {
  Statement s(db);
  Arg schema(t.Schema), table(t.Table);
  s.Check(SQLStatistics(s.get(), nullptr, 0, schema.ptr(), schema.len(), table.ptr(), table.len(),
                        uniqueOnly ? SQL_INDEX_UNIQUE : SQL_INDEX_ALL, SQL_QUICK),
          "SQLStatistics");
  std::vector<IndexColumn> rows;
  while (s.Fetch()) {
    SQLLEN type = Number(s, 7);
    // The table-statistics row describes the table itself, not an index, and has no index or
    // column name.
    if (type == SQL_TABLE_STAT) continue;
    IndexColumn row;
    // NON_UNIQUE is SQL_FALSE for a unique index; a null value reads as -1 and so counts as not
    // unique.
    row.Unique = Number(s, 4) == SQL_FALSE;
    row.Index = s.GetText(6);
    row.Position = Number(s, 8);
    row.Column = s.GetText(9);
    if (!row.Index.empty() && !row.Column.empty()) rows.push_back(std::move(row));
  }
  return rows;
}

struct PrimaryKey {
  std::string Name;
  std::vector<std::string> Columns;
};

// Reads the SQLPrimaryKeys columns 4 COLUMN_NAME, 5 KEY_SEQ and 6 PK_NAME; the key name comes from
// the first row that gives a non-empty one.
PrimaryKey PrimaryKeyOf(const Connection& db, const TableRef& t) {
  Statement s(db);
  Arg schema(t.Schema), table(t.Table);
  s.Check(SQLPrimaryKeys(s.get(), nullptr, 0, schema.ptr(), schema.len(), table.ptr(), table.len()),
          "SQLPrimaryKeys");
  std::map<SQLLEN, std::string> byPosition;
  PrimaryKey key;
  while (s.Fetch()) {
    std::string column = s.GetText(4);
    SQLLEN seq = Number(s, 5);
    if (key.Name.empty()) key.Name = s.GetText(6);
    // Keyed by KEY_SEQ so the columns come out in key order whatever order the driver returns them
    // in; a repeated sequence number keeps the last column read.
    byPosition[seq] = column;
  }
  for (auto& [seq, column] : byPosition) key.Columns.push_back(column);
  return key;
}

// Takes the rows by value so that filtering and sorting leave the caller's list as it is. Example:
// rows (IX,2,B), (PK,1,K), (IX,1,A) for index "IX" give A, B.
std::vector<std::string> ColumnsOf(std::vector<IndexColumn> rows, std::string_view index) {
  std::erase_if(rows, [&](const IndexColumn& r) { return !core::SameText(r.Index, index); });
  // A stable sort keeps the driver's order among rows that share a position, such as two -1
  // positions from null values.
  std::stable_sort(rows.begin(), rows.end(), [](const IndexColumn& a, const IndexColumn& b) {
    return a.Position < b.Position;
  });
  std::vector<std::string> columns;
  for (auto& r : rows) columns.push_back(r.Column);
  return columns;
}

// One byte of the buffer is kept back for the terminator. Any failure gives an empty name, which
// TableNames then passes as null.
std::string CurrentCatalog(const Connection& db) {
  char name[256] = {};
  SQLINTEGER length = 0;
  SQLRETURN rc =
      SQLGetConnectAttr(db.get(), SQL_ATTR_CURRENT_CATALOG, name, sizeof name - 1, &length);
  return SQL_SUCCEEDED(rc) ? std::string(name) : std::string();
}

}  // namespace

std::vector<std::string> DatabaseNames(const Connection& db) {
  Statement s(db);
  // SQL_ALL_CATALOGS with empty, not null, schema and table names is the ODBC form that lists
  // catalogs; column 1 is TABLE_CAT.
  Arg all(SQL_ALL_CATALOGS);
  SQLCHAR empty[] = "";
  s.Check(SQLTables(s.get(), all.ptr(), all.len(), empty, 0, empty, 0, empty, 0), "SQLTables");
  std::vector<std::string> names;
  while (s.Fetch()) AddUnique(names, s.GetText(1));
  return names;
}

std::vector<std::string> TableNames(const Connection& db, std::string_view catalog,
                                    std::string_view pattern) {
  Statement s(db);
  // Without a catalog, the connection's own (drivers would otherwise list every catalog's).
  Arg cat(catalog.empty() ? CurrentCatalog(db) : std::string(catalog)),
      table(pattern.empty() ? "%" : pattern), types("TABLE,VIEW");
  // A null schema matches any schema. Column 3 is TABLE_NAME, deduplicated because one table name
  // can appear in several schemas.
  s.Check(SQLTables(s.get(), cat.ptr(), cat.len(), nullptr, 0, table.ptr(), table.len(),
                    types.ptr(), types.len()),
          "SQLTables");
  std::vector<std::string> names;
  while (s.Fetch()) AddUnique(names, s.GetText(3));
  return names;
}

std::vector<std::string> IndexNames(const Connection& db, std::string_view table) {
  TableRef t = ParseTableName(table);
  std::vector<std::string> names;
  // The primary key's name goes in first; when SQLStatistics reports an index with that exact
  // name, AddUnique keeps only one.
  AddUnique(names, PrimaryKeyOf(db, t).Name);
  for (const auto& row : Statistics(db, t, false)) AddUnique(names, row.Index);
  return names;
}

std::vector<std::string> IndexFields(const Connection& db, std::string_view table,
                                     std::string_view index) {
  TableRef t = ParseTableName(table);
  // The statistics rows are searched first; only when none match the name is the primary key tried
  // under its own name.
  auto columns = ColumnsOf(Statistics(db, t, false), index);
  if (columns.empty()) {
    PrimaryKey key = PrimaryKeyOf(db, t);
    if (!key.Name.empty() && core::SameText(key.Name, index)) columns = key.Columns;
  }
  return columns;
}

std::vector<std::string> DefaultIndexFields(const Connection& db, std::string_view table) {
  TableRef t = ParseTableName(table);
  PrimaryKey key = PrimaryKeyOf(db, t);
  // A primary key wins; otherwise only unique indexes are asked for, and the first row marked
  // unique picks the index.
  if (!key.Columns.empty()) return key.Columns;
  auto rows = Statistics(db, t, true);
  auto unique =
      std::find_if(rows.begin(), rows.end(), [](const IndexColumn& r) { return r.Unique; });
  if (unique == rows.end()) return {};
  return ColumnsOf(rows, unique->Index);
}

std::vector<ProcedureParam> ProcedureParams(const Connection& db, std::string_view procedure) {
  std::string schemaName, name(procedure);
  // Splits at the last dot, so "a.b.p" gives schema "a.b" and procedure "p"; without a dot the
  // schema stays empty and any schema matches.
  if (auto dot = name.rfind('.'); dot != std::string::npos) {
    schemaName = name.substr(0, dot);
    name = name.substr(dot + 1);
  }
  std::vector<ProcedureParam> params;
  // Any OdbcError, including one from allocating the statement, discards partial results and
  // returns an empty list.
  try {
    Statement s(db);
    Arg schema(schemaName), proc(name);
    s.Check(SQLProcedureColumns(s.get(), nullptr, 0, schema.ptr(), schema.len(), proc.ptr(),
                                proc.len(), nullptr, 0),
            "SQLProcedureColumns");
    std::map<SQLLEN, ProcedureParam> byPosition;
    while (s.Fetch()) {
      // COLUMN_TYPE (column 5) also reports return values and result-set columns; only the three
      // parameter directions are kept.
      SQLLEN type = Number(s, 5);
      if (type != SQL_PARAM_INPUT && type != SQL_PARAM_INPUT_OUTPUT && type != SQL_PARAM_OUTPUT)
        continue;
      // Keyed by ORDINAL_POSITION (column 18) so the parameters come out in call order; the name
      // is column 4.
      byPosition[Number(s, 18)] = {s.GetText(4), static_cast<SQLSMALLINT>(type)};
    }
    for (auto& [position, param] : byPosition) params.push_back(param);
  } catch (const OdbcError&) {
    // Drivers without procedure metadata: every value is taken as input.
    params.clear();
  }
  return params;
}

}  // namespace brovaktare
