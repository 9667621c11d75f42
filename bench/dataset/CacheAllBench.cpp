// Opens a query of 100,000 rows × 6 columns with eoCacheAll from an in-process gateway: rows per
// second, and the heap bytes held per cached row beside the record layout's size.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <memory>
#include <string>
#include <vector>

#include "LocalGateway.h"
#include "dataset/FieldSlots.h"
#include "dataset/csTables.h"
#include "gateway/csDatabase.h"

namespace {

// Each open must cache exactly this many rows, and the heap bytes per row are divided by it too.
constexpr int kRows = 100000;

// One result column: the name and type text sent in the field definitions, the declared size, and
// the field type that sizes the record slot.
struct Column {
  const char* name;
  const char* type;
  int size;
  core::TFieldType fieldType;
};
// The shape of the notification result.
const Column kColumns[] = {
    {"RSIGNA", "string", 10, core::ftString}, {"MMOT", "string", 10, core::ftString},
    {"EPOST", "string", 60, core::ftString},  {"TOT", "int32", 4, core::ftInteger},
    {"AKUTA", "int32", 4, core::ftInteger},   {"INTERNA", "int32", 4, core::ftInteger}};

// Builds the XML field definitions the gateway returns for "sql ", one field element per column in
// kColumns order.
std::string FieldDefs() {
  std::string s = "<?xml version=\"1.0\"?><fielddefs>";
  for (const Column& c : kColumns)
    s += std::string("<field><name>") + c.name + "</name><datatype>" + c.type +
         "</datatype><size>" + std::to_string(c.size) + "</size></field>";
  return s + "</fielddefs>";
}

std::vector<std::string> Rows() {
  std::vector<std::string> rows;
  for (int i = 0; i < kRows; ++i) {
    std::string n = std::to_string(i);
    rows.push_back("S" + n + ",M" + std::to_string(i % 97) + ",user" + n + "@example.test," +
                   std::to_string(i % 50) + "," + std::to_string(i % 7) + "," +
                   std::to_string(i % 3));
  }
  return rows;
}

// Every slot (flag byte and value) plus the six bytes of the record trailer.
int LayoutBytes() {
  int sum = 0;
  // Each column costs its value slot plus one flag byte, so the three strings and three integers
  // add six flag bytes to the sum of their slots.
  for (const Column& c : kColumns) sum += dataset::FieldSlotSize(c.fieldType, c.size) + 1;
  return sum + dataset::RecordTrailerSize;
}

void BM_OpenCacheAll(benchmark::State& state) {
  bench::LocalGateway gateway(FieldDefs(), Rows());
  gateway::TcsDatabase database;
  database.SetLoginPrompt(false);
  database.SetRemoteGateway("127.0.0.1");
  database.SetRemoteDatasource("bench");
  static_cast<gateway::TcsSocketDriver*>(database.Driver())->SetPort(gateway.Port());
  database.SetName("benchdb");
  dataset::TcsQuery query;
  query.SetDataBaseName("benchdb");
  query.SetSQL({"select * from t"});
  query.SetExecuteOptions({dataset::eoCacheAll});
  double heldPerRow = 0;
  for (auto _ : state) {
    // uordblks counts the bytes in use on the malloc heap. Its growth across Open is what the
    // cached rows hold, and only the last iteration's figure is reported.
    size_t before = mallinfo2().uordblks;
    query.Open();
    size_t after = mallinfo2().uordblks;
    if (query.RecordCount() != kRows) state.SkipWithError("not every row arrived");
    heldPerRow = double(after - before) / kRows;
    // Close runs outside the timing, so each timed iteration is one Open alone.
    state.PauseTiming();
    query.Close();
    state.ResumeTiming();
  }
  // Items are rows, so the reported rate is rows per second.
  state.SetItemsProcessed(state.iterations() * kRows);
  state.counters["heap_bytes_per_row"] = heldPerRow;
  state.counters["layout_bytes_per_row"] = LayoutBytes();
  state.counters["record_size"] = query.RecordSize();
}
BENCHMARK(BM_OpenCacheAll)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
