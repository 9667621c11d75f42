// Rows per second of the row stream: 200-row blocks of the notification result's six columns.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "gateway/ReplyReader.h"
#include "gateway/RowStream.h"

namespace {

using gateway::TFieldKind;
using gateway::TRecordField;
using gateway::TRecordLayout;

constexpr int kRowsPerBlock = 200;

// RSIGNA, MMOT, EPOST as strings; TOT, AKUTA, INTERNA as integers.
const TRecordLayout kLayout{{
    TRecordField{1, core::ftString, 10, TFieldKind::fkData},
    TRecordField{2, core::ftString, 10, TFieldKind::fkData},
    TRecordField{3, core::ftString, 255, TFieldKind::fkData},
    TRecordField{4, core::ftInteger, 4, TFieldKind::fkData},
    TRecordField{5, core::ftInteger, 4, TFieldKind::fkData},
    TRecordField{6, core::ftInteger, 4, TFieldKind::fkData},
}};

// A record with one flag byte and a value slot per field, as the dataset lays it out.
class SlotRecord : public gateway::TRecordStore {
 public:
  SlotRecord() {
    size_t at = 0;
    for (const TRecordField& f : kLayout.Fields) {
      size_t slot = f.DataType == core::ftString ? f.Size + 1 : 4;
      offsets_.push_back(at);
      sizes_.push_back(slot);
      at += slot + 1;
    }
    data_.resize(at);
  }
  void StoreFieldValue(int fieldNo, const void* data, int length) override {
    size_t i = fieldNo - 1;
    data_[offsets_[i]] = 1;
    std::memcpy(&data_[offsets_[i] + 1], data, std::min<size_t>(length, sizes_[i]));
  }
  void StoreBlobValue(int, const core::Bytes&) override {}
  void StoreNullValue(int fieldNo) override { data_[offsets_[fieldNo - 1]] = 0; }
  void Clear() { std::fill(data_.begin(), data_.end(), 0); }
  const unsigned char* Data() const { return data_.data(); }

 private:
  std::vector<size_t> offsets_, sizes_;
  std::vector<unsigned char> data_;
};

// One block's bytes: rows of the result, each followed by NUL.
std::string MakeBlock() {
  static const char* const kNames[] = {"anna.svensson", "bo.ek", "carl-johan.lindqvist", "dag"};
  std::string block;
  for (int i = 0; i < kRowsPerBlock; ++i) {
    const char* name = kNames[i % 4];
    block += "SIG" + std::to_string(i) + ",M" + std::to_string(i % 7) + "," + name +
             "@example.se," + std::to_string(i * 3 % 500) + "," + std::to_string(i % 11) + "," +
             (i % 5 == 0 ? "\xFF" : std::to_string(i % 3));
    block += '\0';
  }
  return block;
}

// Walks a block as the connection does: one row text up to its NUL, split, decoded.
void DecodeBlock(const std::string& block, std::vector<std::string>& values, SlotRecord& record) {
  for (size_t pos = 0; pos < block.size();) {
    const char* start = block.data() + pos;
    const void* nul = std::memchr(start, '\0', block.size() - pos);
    size_t len = nul ? static_cast<const char*>(nul) - start : block.size() - pos;
    gateway::SplitRow(std::string_view(start, len), values);
    record.Clear();
    gateway::DecodeRow(values, kLayout, record);
    benchmark::DoNotOptimize(record.Data());
    pos += len + 1;
  }
}

void BM_SplitAndDecodeBlock(benchmark::State& state) {
  const std::string block = MakeBlock();
  std::vector<std::string> values;
  SlotRecord record;
  for (auto _ : state) DecodeBlock(block, values, record);
  state.counters["rows/s"] =
      benchmark::Counter(double(state.iterations()) * kRowsPerBlock, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SplitAndDecodeBlock);

// The same, with the block first framed and read through the reply reader in network-sized pieces.
void BM_ReadSplitAndDecodeBlock(benchmark::State& state) {
  const std::string block = MakeBlock();
  uint32_t n = static_cast<uint32_t>(block.size());
  std::string framed{char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
  framed += block;
  std::vector<std::string> values;
  SlotRecord record;
  std::string received;
  for (auto _ : state) {
    gateway::TReplyReader reader;
    for (size_t at = 0; at < framed.size(); at += 1460) {
      reader.Feed(std::string_view(framed).substr(at, 1460));
      if (reader.TakeBlock(received)) break;
    }
    DecodeBlock(received, values, record);
  }
  state.counters["rows/s"] =
      benchmark::Counter(double(state.iterations()) * kRowsPerBlock, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadSplitAndDecodeBlock);

}  // namespace

BENCHMARK_MAIN();
