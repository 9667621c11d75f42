// Names of the field types.
#include "core/FieldType.h"

namespace core {

const char* FieldTypeName(TFieldType t) {
  // There is one entry per enum value in enum order, so the enum number is the index.
  static const char* const names[FieldTypeCount] = {
      "ftUnknown",      "ftString",      "ftSmallint", "ftInteger",       "ftWord",
      "ftBoolean",      "ftFloat",       "ftCurrency", "ftBCD",           "ftDate",
      "ftTime",         "ftDateTime",    "ftBytes",    "ftVarBytes",      "ftAutoInc",
      "ftBlob",         "ftMemo",        "ftGraphic",  "ftFmtMemo",       "ftParadoxOle",
      "ftDBaseOle",     "ftTypedBinary", "ftCursor",   "ftFixedChar",     "ftWideString",
      "ftLargeint",     "ftADT",         "ftArray",    "ftReference",     "ftDataSet",
      "ftOraBlob",      "ftOraClob",     "ftVariant",  "ftInterface",     "ftIDispatch",
      "ftGuid",         "ftTimeStamp",   "ftFMTBcd",   "ftFixedWideChar", "ftWideMemo",
      "ftOraTimeStamp", "ftOraInterval"};
  int i = static_cast<int>(t);
  // A number outside the enum, such as a stored value cast back, gives "ftUnknown" instead of
  // indexing past the table.
  return (i >= 0 && i < FieldTypeCount) ? names[i] : "ftUnknown";
}

}  // namespace core
