// Field definitions: what the driver reports for each result column.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/FieldType.h"

namespace dataset {

struct TFieldDef {
  std::string Name;
  core::TFieldType DataType = core::ftUnknown;
  int Size = 0;
  int Precision = 0;
  bool Required = false;
  bool ReadOnly = false;
  int FieldNo = 0;  // the column's position counted from 1
};

class TFieldDefs {
 public:
  int Count() const { return static_cast<int>(defs_.size()); }
  const TFieldDef& operator[](int i) const { return defs_.at(i); }
  TFieldDef& operator[](int i) { return defs_.at(i); }
  TFieldDef& Add(TFieldDef def);
  void Clear() { defs_.clear(); }
  // The definition of that name (letter case ignored), or null.
  const TFieldDef* Find(std::string_view name) const;
  auto begin() const { return defs_.begin(); }
  auto end() const { return defs_.end(); }

 private:
  std::vector<TFieldDef> defs_;
};

}  // namespace dataset
