// Gateway data type names and the dataset's names for the result columns.
#include "gateway/ODBCField.h"

#include <utility>

#include "core/Text.h"

namespace gateway {

core::TFieldType FieldTypeFromName(std::string_view name) {
  static const std::pair<std::string_view, core::TFieldType> kTypes[] = {
      {"string", core::ftString},     {"memo", core::ftMemo},       {"int16", core::ftSmallint},
      {"int32", core::ftInteger},     {"int64", core::ftLargeint},  {"double", core::ftFloat},
      {"currency", core::ftCurrency}, {"date", core::ftDate},       {"time", core::ftTime},
      {"datetime", core::ftDateTime}, {"boolean", core::ftBoolean}, {"bytes", core::ftBytes},
      {"blob", core::ftBlob}};
  for (const auto& [text, type] : kTypes)
    if (text == name) return type;
  return core::ftString;
}

std::vector<std::string> FieldDefNames(const TODBCFieldList& defs) {
  std::vector<std::string> names;
  names.reserve(defs.size());
  for (size_t i = 0; i < defs.size(); ++i) {
    std::string name = defs[i].Field.Name;
    for (const std::string& earlier : names) {
      if (core::SameText(earlier, name)) {
        name += core::IntToStr(static_cast<int64_t>(i));
        break;
      }
    }
    names.push_back(std::move(name));
  }
  return names;
}

}  // namespace gateway
