// The fixed record layout: the value size of each field type's slot and the record's trailer.
#pragma once

#include <cstdint>

#include "core/FieldType.h"

namespace dataset {

// Bytes of a slot's value (the flag byte before it not counted) for a field of `type` whose
// declared size is `size`.
int FieldSlotSize(core::TFieldType type, int size);

// The trailer after the field slots and the calculated-field area.
inline constexpr int RecordTrailerSize = 6;
inline constexpr int SequenceNoOffset = 0;  // from the trailer's start: signed 32-bit bookmark
inline constexpr int BookmarkFlagOffset = 5;

// BookmarkFlag values.
inline constexpr uint8_t bfCurrent = 0;
inline constexpr uint8_t bfBOF = 1;
inline constexpr uint8_t bfEOF = 2;  // also: a new row to be appended after the last one
inline constexpr uint8_t bfInserted = 3;

}  // namespace dataset
