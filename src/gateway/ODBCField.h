// TODBCField: one column of a result as the field-definition document describes it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/FieldType.h"

namespace gateway {

class TODBCField {
 public:
  bool ReadOnly = false;
  bool Required = false;
  int32_t Size = 0;
  std::string Name;
  std::string DataType;
  std::string Origin;
  int32_t Precision = 0;

  void SetReadOnly(bool v) { ReadOnly = v; }
  void SetRequired(bool v) { Required = v; }
  void SetSize(int32_t v) { Size = v; }
  void SetName(std::string v) { Name = std::move(v); }
  void SetDataType(std::string v) { DataType = std::move(v); }
  void SetOrigin(std::string v) { Origin = std::move(v); }
  void SetPrecision(int32_t v) { Precision = v; }
};

// One entry of a connection's field definitions: the key is the column name once the document
// named it; position i in the list describes the i-th value of every row.
struct TODBCFieldDef {
  std::string Key;
  TODBCField Field;
};
using TODBCFieldList = std::vector<TODBCFieldDef>;

// The field type for a gateway data type name; exact spelling, anything unknown is ftString.
core::TFieldType FieldTypeFromName(std::string_view name);

}  // namespace gateway
