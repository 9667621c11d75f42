// The row text of a data block: splitting into values, hex values, decoding into a record.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/Variant.h"
#include "gateway/RecordStore.h"

namespace gateway {

// The byte that marks a null value.
constexpr char kNullMark = '\xFF';

// Splits one row text (comma-separated, double quotes as quote character) into `values`; the
// strings already in `values` are reused so that a stream of rows allocates little.
void SplitRow(std::string_view row, std::vector<std::string>& values);

// Two hex digits per byte, high digit first; stops at the first pair that is not two hex digits,
// ignores a last odd digit.
core::Bytes HexToBytes(std::string_view text);

// Writes the values of one row into a record through `store`, field by field as `layout` lists
// them. Raises EConvertError for boolean and float text that does not convert (the record is then
// partly filled); integer text that does not convert stores 0, date and time text that does not
// parse stores nothing.
void DecodeRow(const std::vector<std::string>& values, const TRecordLayout& layout,
               TRecordStore& store);

}  // namespace gateway
