// The record cache.
#include "dataset/csBuffers.h"

#include <cstring>

#include "core/Exceptions.h"
#include "core/Text.h"

namespace dataset {

std::unique_ptr<uint8_t[]> TcsBuffers::Copy(const uint8_t* source) const {
  // Allocates exactly recordSize_ bytes, so every source must hold at least that many.
  auto r = std::make_unique<uint8_t[]>(recordSize_);
  std::memcpy(r.get(), source, recordSize_);
  return r;
}

int TcsBuffers::AddRecord(const uint8_t* source) {
  // In unidirectional mode every row after the first overwrites record 1 and returns position 1,
  // so Count never goes above 1.
  if (uniDirectional_ && !records_.empty()) {
    std::memcpy(records_[0].get(), source, recordSize_);
    return 1;
  }
  records_.push_back(Copy(source));
  return Count();
}

void TcsBuffers::InsertRecord(int position, const uint8_t* source) {
  // Position Count+1 is allowed and appends. Otherwise the new record takes that position and the
  // records after it move up by one.
  if (position < 1 || position > Count() + 1)
    throw core::Exception(
        core::Format("List index out of bounds (%d)", {std::to_string(position)}));
  records_.insert(records_.begin() + (position - 1), Copy(source));
}

bool TcsBuffers::DeleteRecord(int position) {
  if (position < 1 || position > Count()) return false;
  records_.erase(records_.begin() + (position - 1));
  return true;
}

void TcsBuffers::PutRecord(int position, const uint8_t* source) {
  if (position < 1 || position > Count())
    throw core::Exception(
        core::Format("List index out of bounds (%d)", {std::to_string(position)}));
  std::memcpy(records_[position - 1].get(), source, recordSize_);
}

void TcsBuffers::CopyRecord(uint8_t* target, int position) const {
  // A position outside 1..Count yields an all-zero record, so every slot flag byte in it reads as
  // null.
  if (position < 1 || position > Count())
    std::memset(target, 0, recordSize_);
  else
    std::memcpy(target, records_[position - 1].get(), recordSize_);
}

const uint8_t* TcsBuffers::Record(int position) const {
  if (position < 1 || position > Count()) return nullptr;
  return records_[position - 1].get();
}

size_t TcsBuffers::BytesHeld() const {
  // Counts only the record bytes, not the vector or pointer overhead.
  return records_.size() * static_cast<size_t>(recordSize_);
}

}  // namespace dataset
