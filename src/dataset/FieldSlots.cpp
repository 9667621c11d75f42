// Slot sizes of the fixed record layout.
#include "dataset/FieldSlots.h"

namespace dataset {

using namespace core;

int FieldSlotSize(TFieldType type, int size) {
  switch (type) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
      // Text types add one byte past the declared size for the closing 0 byte; for example, size
      // 20 gives a 21-byte slot.
      return size + 1;
    case ftSmallint:
    case ftWord:
    case ftBoolean:
      // Booleans take a 16-bit slot, as Encode and Decode in Fields.cpp expect.
      return 2;
    case ftInteger:
    case ftAutoInc:
      return 4;
    case ftLargeint:
    case ftFloat:
    case ftCurrency:
    case ftDate:
    case ftTime:
    case ftDateTime:
      return 8;
    case ftBCD:
      return 34;
    case ftBytes:
    case ftVarBytes:
      return size;
    case ftBlob:
    case ftMemo:
    case ftGraphic:
    case ftFmtMemo:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
      return 4;
    default:
      // Any other type gets no slot, and Encode raises "Type mismatch" for such a field.
      return 0;
  }
}

}  // namespace dataset
