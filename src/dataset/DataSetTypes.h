// The enumerations and small types of the generic dataset layer.
#pragma once

#include <cstdint>
#include <vector>

#include "db/csDriverDataSet.h"

namespace dataset {

// What the dataset is doing; field reads and writes pick their record by it.
enum class TDataSetState {
  Inactive,
  Browse,
  Edit,
  Insert,
  SetKey,
  CalcFields,
  Filter,
  NewValue,
  OldValue,
  CurValue,
  BlockRead,
  InternalCalc,
  Opening
};

// How GetRecord moves before it reads.
enum class TGetMode { gmCurrent, gmNext, gmPrior };
enum class TGetResult { grOK, grBOF, grEOF, grError };

// What a dataset tells its data sources and their links.
enum class TDataEvent {
  deFieldChange,
  deRecordChange,
  deDataSetChange,
  deDataSetScroll,
  deLayoutChange,
  deUpdateRecord,
  deUpdateState,
  deCheckBrowseMode,
};

// Data fields come from result columns; calculated and lookup fields are the dataset's own.
using db::TFieldKind;

enum class TBlobStreamMode { bmRead = 0, bmWrite = 1, bmReadWrite = 2 };

// A bookmark's bytes; empty means no bookmark.
using TBookmark = std::vector<uint8_t>;

// Raw record memory handed between the layer, the dataset and the driver.
using db::TRecordBuffer;

}  // namespace dataset
