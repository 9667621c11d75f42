// TcsBuffers, the query's record cache, and TcsFieldOffsets, the slot offsets of the layout.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace dataset {

// An ordered list of records of RecordSize bytes, addressed from 1. With UniDirectional set it
// keeps one record that every added row overwrites.
class TcsBuffers {
 public:
  TcsBuffers(int recordSize, bool uniDirectional)
      : recordSize_(recordSize), uniDirectional_(uniDirectional) {}

  int RecordSize() const { return recordSize_; }
  void SetRecordSize(int size) { recordSize_ = size; }
  bool UniDirectional() const { return uniDirectional_; }
  int Count() const { return static_cast<int>(records_.size()); }

  // Appends a copy (or overwrites record 1 when unidirectional) and returns its position.
  int AddRecord(const uint8_t* source);
  void InsertRecord(int position, const uint8_t* source);
  // False, and nothing happens, when the position is outside 1..Count.
  bool DeleteRecord(int position);
  void PutRecord(int position, const uint8_t* source);
  // Copies the record at the position into target; zeros when the position is outside.
  void CopyRecord(uint8_t* target, int position) const;
  // The record's bytes in place; null outside 1..Count.
  const uint8_t* Record(int position) const;
  void Clear() { records_.clear(); }
  // Bytes held by the records themselves (for the memory figures of the benchmark).
  size_t BytesHeld() const;

 private:
  std::unique_ptr<uint8_t[]> Copy(const uint8_t* source) const;

  int recordSize_;
  bool uniDirectional_;
  std::vector<std::unique_ptr<uint8_t[]>> records_;
};

// One 32-bit offset per data field, in definition order.
class TcsFieldOffsets {
 public:
  void Add(int32_t offset) { offsets_.push_back(offset); }
  int Count() const { return static_cast<int>(offsets_.size()); }
  int32_t operator[](int i) const { return offsets_.at(i); }
  void Clear() { offsets_.clear(); }

 private:
  std::vector<int32_t> offsets_;
};

}  // namespace dataset
