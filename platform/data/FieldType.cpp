#include "platform/data/FieldType.h"

#include <array>

std::string FieldTypeName(TFieldType type) {
  static const std::array<const char*, 26> names = {
      "ftUnknown",    "ftString",     "ftSmallint", "ftInteger",     "ftWord",   "ftBoolean",
      "ftFloat",      "ftCurrency",   "ftBCD",      "ftDate",        "ftTime",   "ftDateTime",
      "ftBytes",      "ftVarBytes",   "ftAutoInc",  "ftBlob",        "ftMemo",   "ftGraphic",
      "ftFmtMemo",    "ftParadoxOle", "ftDBaseOle", "ftTypedBinary", "ftCursor", "ftFixedChar",
      "ftWideString", "ftLargeint"};
  const int i = static_cast<int>(type);
  if (i < 0 || i >= static_cast<int>(names.size())) return names[0];
  return names[static_cast<size_t>(i)];
}

bool IsTextFieldType(TFieldType type) {
  return type == ftString || type == ftWideString || type == ftFixedChar || type == ftMemo ||
         type == ftFmtMemo;
}

bool IsIntegerFieldType(TFieldType type) {
  return type == ftSmallint || type == ftInteger || type == ftWord || type == ftAutoInc ||
         type == ftLargeint;
}

bool IsFloatFieldType(TFieldType type) {
  return type == ftFloat || type == ftCurrency || type == ftBCD;
}

bool IsDateTimeFieldType(TFieldType type) {
  return type == ftDate || type == ftTime || type == ftDateTime;
}

bool IsBinaryFieldType(TFieldType type) {
  return type == ftBytes || type == ftVarBytes || type == ftBlob || type == ftGraphic ||
         type == ftParadoxOle || type == ftDBaseOle || type == ftTypedBinary;
}
