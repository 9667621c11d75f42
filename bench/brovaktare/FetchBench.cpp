// Rows per second out of one SQLite file: through brovaktare into a cached TcsQuery, and through
// the sqlite3 command exporting CSV to /dev/null, side by side in one run, with the ratio.
//   brovaktare_bench [ROWS [FETCHSIZE]]   (default 1000000 rows, 200 rows per "get")
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "dataset/csTables.h"
#include "gateway/csDatabase.h"
#include "support/BrovaktareServer.h"
#include "support/RunProgram.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Six columns as an ERP table holds them: keys, codes, a name, an amount, a date number, a note.
void CreateTable(const std::filesystem::path& file, int rows, const std::filesystem::path& log) {
  std::string sql =
      "drop table if exists BENCH; "
      "create table BENCH (ID integer primary key, CODE varchar(10), NAME varchar(40), "
      "AMOUNT double, DUE integer, NOTE varchar(60)); "
      "insert into BENCH with recursive N(I) as (select 1 union all select I + 1 from N where I < " +
      std::to_string(rows) +
      ") select I, 'C' || (I % 1000), 'Leverant\xC3\xB6r nummer ' || I, I * 1.25, "
      "20080101 + I % 365, 'Faktura ' || I || ', att attestera' from N;";
  if (testsupport::RunProgram({"sqlite3", file.string(), sql}, log) != 0)
    throw std::runtime_error("sqlite3 could not create the table");
}

double Sqlite3Export(const std::filesystem::path& file) {
  auto start = Clock::now();
  if (testsupport::RunProgram({"sqlite3", "-csv", file.string(), "select * from BENCH"},
                              "/dev/null") != 0)
    throw std::runtime_error("sqlite3 export failed");
  return Seconds(start);
}

double GatewayFetch(unsigned short port, int fetchSize, int expectedRows) {
  gateway::TcsDatabase database;
  database.SetLoginPrompt(false);
  database.SetRemoteGateway("127.0.0.1");
  database.SetRemoteDatasource(testsupport::BrovaktareServer::DataSource);
  static_cast<gateway::TcsSocketDriver*>(database.Driver())->SetPort(port);
  database.Driver()->SetFetchSize(fetchSize);
  database.SetName("benchDatabase");
  database.Open();
  double seconds = 0;
  {
    dataset::TcsQuery query;
    query.SetDataBaseName("benchDatabase");
    query.SetSQL({"select * from BENCH"});
    query.SetExecuteOptions({dataset::eoCacheAll});
    auto start = Clock::now();
    query.Open();
    seconds = Seconds(start);
    if (query.RecordCount() != expectedRows)
      throw std::runtime_error("the query cached " + std::to_string(query.RecordCount()) +
                               " rows");
  }
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
  int fetchSize = argc > 2 ? std::atoi(argv[2]) : 200;
  try {
    testsupport::BrovaktareServer server;
    auto log = server.ConfigFile().parent_path() / "bench.log";
    std::printf("creating %d rows x 6 columns in %s\n", rows, server.DatabaseFile().c_str());
    CreateTable(server.DatabaseFile(), rows, log);

    // One warm-up each, so that both read a file the page cache holds.
    Sqlite3Export(server.DatabaseFile());
    double sqlite = Sqlite3Export(server.DatabaseFile());
    double gateway = GatewayFetch(server.Port(), fetchSize, rows);

    std::printf("sqlite3 -csv to /dev/null:            %8.3f s  %10.0f rows/s\n", sqlite,
                rows / sqlite);
    std::printf("brovaktare into a cached TcsQuery:    %8.3f s  %10.0f rows/s  (%d rows per get)\n",
                gateway, rows / gateway, fetchSize);
    std::printf("ratio brovaktare / sqlite3:           %8.2f\n", gateway / sqlite);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "brovaktare_bench: %s\n", e.what());
    return 1;
  }
}
