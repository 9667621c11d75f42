// TBlobStream: a blob or memo value of a TcsDataset record, read and written as a memory stream.
#pragma once

#include "dataset/DataSetTypes.h"
#include "dataset/Streams.h"

namespace dataset {

class TField;
class TcsDataset;

// Read mode fills the stream from the record's value. Write mode starts empty; destroying the
// stream stores what was written (an empty stream stores null). Read-write mode starts empty and
// stores nothing.
class TBlobStream : public TMemoryStream {
 public:
  TBlobStream(TField* field, TBlobStreamMode mode);
  ~TBlobStream() override;
  TBlobStream(const TBlobStream&) = delete;
  TBlobStream& operator=(const TBlobStream&) = delete;

  bool Modified() const { return modified_; }

 private:
  TField* field_;
  TcsDataset* dataset_ = nullptr;
  int fieldNo_ = 0;
  TRecordBuffer record_ = nullptr;
  TBlobStreamMode mode_;
  bool modified_ = false;
};

}  // namespace dataset
