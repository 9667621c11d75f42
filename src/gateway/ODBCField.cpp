// Gateway data type names and the field types they stand for.
#include "gateway/ODBCField.h"

#include <utility>

namespace gateway {

// The thirteen names are compared exactly and case-sensitively, so "Int32" or " int32" matches
// nothing and falls through to ftString below.
core::TFieldType FieldTypeFromName(std::string_view name) {
  static const std::pair<std::string_view, core::TFieldType> kTypes[] = {
      {"string", core::ftString},     {"memo", core::ftMemo},       {"int16", core::ftSmallint},
      {"int32", core::ftInteger},     {"int64", core::ftLargeint},  {"double", core::ftFloat},
      {"currency", core::ftCurrency}, {"date", core::ftDate},       {"time", core::ftTime},
      {"datetime", core::ftDateTime}, {"boolean", core::ftBoolean}, {"bytes", core::ftBytes},
      {"blob", core::ftBlob}};
  for (const auto& [text, type] : kTypes)
    if (text == name) return type;
  // An empty or unknown name, such as "decimal", yields ftString, so that column is decoded as
  // text.
  return core::ftString;
}

}  // namespace gateway
