// Field data types of the dataset layer.
//
// The ordinals are part of the contract: stored forms and callers compare them as numbers
// (ftString 1, ftSmallint 2, ftInteger 3, ftBoolean 5, ftWideString 24, ...), so new kinds
// are only ever added at the end.
#pragma once

#include <string>

enum TFieldType {
  ftUnknown = 0,
  ftString = 1,
  ftSmallint = 2,
  ftInteger = 3,
  ftWord = 4,
  ftBoolean = 5,
  ftFloat = 6,
  ftCurrency = 7,
  ftBCD = 8,
  ftDate = 9,
  ftTime = 10,
  ftDateTime = 11,
  ftBytes = 12,
  ftVarBytes = 13,
  ftAutoInc = 14,
  ftBlob = 15,
  ftMemo = 16,
  ftGraphic = 17,
  ftFmtMemo = 18,
  ftParadoxOle = 19,
  ftDBaseOle = 20,
  ftTypedBinary = 21,
  ftCursor = 22,
  ftFixedChar = 23,
  ftWideString = 24,
  ftLargeint = 25,
};

// "ftString", "ftInteger", ...; "ftUnknown" for an ordinal outside the list.
std::string FieldTypeName(TFieldType type);

// Kinds a field's value is read and written as.
bool IsTextFieldType(TFieldType type);      // ftString, ftWideString, ftFixedChar, ftMemo, ...
bool IsIntegerFieldType(TFieldType type);   // ftSmallint, ftInteger, ftWord, ftAutoInc, ftLargeint
bool IsFloatFieldType(TFieldType type);     // ftFloat, ftCurrency, ftBCD
bool IsDateTimeFieldType(TFieldType type);  // ftDate, ftTime, ftDateTime
bool IsBinaryFieldType(TFieldType type);    // ftBytes, ftVarBytes, ftBlob, ftGraphic, ...
