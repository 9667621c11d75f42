// Running statements through TcsDatabase and TcsQuery and printing what they return.
#include "bvsql/Session.h"

#include <memory>

#include "bvsql/ResultFormat.h"
#include "core/Exceptions.h"
#include "core/Text.h"
#include "dataset/csTables.h"

namespace bvsql {

using namespace core;

namespace {

const char* kDatabaseName = "bvsql";

// Only these numeric types get right-aligned table columns. Every other type is left-aligned,
// dates and text included.
bool IsNumeric(TFieldType t) {
  switch (t) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftLargeint:
    case ftAutoInc:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
      return true;
    default:
      return false;
  }
}

// Each byte becomes two upper-case hex digits after "0x", high nibble first. The bytes {0x0A,
// 0xFF} give "0x0AFF", and an empty value gives just "0x".
std::string Hex(const Bytes& b) {
  static const char digits[] = "0123456789ABCDEF";
  std::string s = "0x";
  for (uint8_t c : b) {
    s += digits[c >> 4];
    s += digits[c & 15];
  }
  return s;
}

// Binary types become hex text so the printers get printable text. A null field becomes an empty
// Cell, which the printers keep apart from an empty string.
Cell CellOf(dataset::TField* f) {
  if (f->IsNull()) return std::nullopt;
  TFieldType t = f->DataType();
  if (t == ftBlob || t == ftBytes || t == ftVarBytes) return Hex(f->Value().AsBytes());
  return f->AsString();
}

// A parameter that the statement does not declare is skipped without a message. An integer
// parameter goes through StrToInt64, so text that does not convert throws out of RunStatement.
void ApplyParams(dataset::TcsQuery& q, const std::vector<ParamArg>& params) {
  for (const ParamArg& p : params) {
    db::TParam* entry = q.Params().FindParam(Utf8ToCp1252(p.Name));
    if (!entry) continue;
    if (p.Integer)
      entry->SetAsLargeInt(StrToInt64(p.Value));
    else
      entry->SetAsString(Utf8ToCp1252(p.Value));
  }
}

}  // namespace

Session::Session(const Options& options, const std::string& password, std::ostream& out,
                 std::ostream& err)
    : options_(options), out_(out), err_(err) {
  database_.SetLoginPrompt(false);
  database_.SetRemoteGateway(Utf8ToCp1252(options.Host));
  database_.SetRemoteDatasource(Utf8ToCp1252(options.DataSource));
  if (!options.User.empty()) database_.Params().SetValue("UID", Utf8ToCp1252(options.User));
  if (!password.empty()) database_.Params().SetValue("PWD", Utf8ToCp1252(password));
  // The port lives on the driver, not in the connection parameters, and the cast takes the
  // database's driver to be the gateway socket driver.
  static_cast<gateway::TcsSocketDriver*>(database_.Driver())->SetPort(options.Port);
  if (options.Trace)
    database_.OnTraceSQL = [this](const std::string& text) {
      err_ << Cp1252ToUtf8(text) << std::endl;
    };
  database_.SetName(kDatabaseName);
}

void Session::RunStatement(const std::string& sqlUtf8) {
  auto query = std::make_unique<dataset::TcsQuery>();
  query->SetDataBaseName(database_.DataBaseName());
  query->SetSQL({Utf8ToCp1252(sqlUtf8)});
  ApplyParams(*query, options_.Params);
  // The format picks the execute options before Open: CSV reads forward only, while the table
  // caches every row.
  bool csv = options_.Format == OutputFormat::Csv;
  // A table needs every row for its widths; CSV goes out row by row with one record held.
  query->SetExecuteOptions(csv ? dataset::TcsExecuteOptions{dataset::eoUniDirectional}
                               : dataset::TcsExecuteOptions{dataset::eoCacheAll});
  query->Open();
  auto& fields = query->Fields();
  // A statement that returns no columns prints only its affected-row count and no row count.
  if (fields.Count() == 0) {
    out_ << RowsAffectedLine(query->RowsAffected()) << '\n';
    return;
  }
  std::vector<ColumnInfo> columns;
  for (const auto& f : fields) columns.push_back({f->FieldName(), IsNumeric(f->DataType())});
  TablePrinter table(columns);
  if (csv) PrintCsvHeader(out_, columns);
  long long rows = 0;
  // With eoUniDirectional only the current record is held, so each CSV row is built and written
  // before Next moves on.
  for (; !query->Eof(); query->Next()) {
    std::vector<Cell> row;
    for (const auto& f : fields) row.push_back(CellOf(f.get()));
    if (csv)
      PrintCsvRow(out_, row);
    else
      table.AddRow(std::move(row));
    ++rows;
  }
  if (csv) {
    // Standard output stays pure CSV for the programs that read it.
    err_ << RowCountLine(rows) << '\n';
  } else {
    table.Print(out_);
    out_ << RowCountLine(rows) << '\n';
  }
  // Flushed after each statement so its output comes out before a later statement's error message
  // on the error stream.
  out_.flush();
}

int Session::Run(std::istream& in) {
  try {
    if (options_.Command) {
      RunStatement(*options_.Command);
      return 0;
    }
    std::string line;
    while (std::getline(in, line)) {
      // A trailing carriage return is dropped, so files with CRLF line ends give the same
      // statement text.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // Blank lines are skipped, and every other line is one whole statement, so a statement
      // cannot span lines.
      if (Trim(line).empty()) continue;
      RunStatement(line);
    }
    return 0;
  } catch (const std::exception& e) {
    // Any exception ends the loop and later lines are not run. Rows already printed are flushed so
    // they come before the message.
    out_.flush();
    // Gateway messages end with a line break of their own.
    err_ << "bvsql: " << Cp1252ToUtf8(TrimRight(e.what())) << std::endl;
    return 1;
  }
}

}  // namespace bvsql
