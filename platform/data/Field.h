// TField: one column of a dataset, read and written through the dataset's current record.
//
// Fields are created by their dataset when it opens and deleted when it closes; a TField*
// is valid while the dataset stays open. Reading works in every state (a closed or empty
// dataset reads as Null); writing needs the dataset in edit or insert mode and raises
// EDatabaseError "Dataset not in edit or insert mode" otherwise.
//
// Conversions: a Null reads as "", 0, False or 0.0 through the AsX getters and as Null
// through Value. Text that is no number (or date) for a numeric (or date) field raises
// EConvertError naming the text, e.g. "'abc' is not a valid integer value". A Boolean field
// stores 0 or 1; its text is "True" or "False", and it accepts "True"/"False", "T"/"F",
// "Yes"/"No", "Y"/"N", "1"/"0" (any case) when written as text. A text field written with
// SetAsBoolean holds "T" or "F" and reads back with AsBoolean by the same rules.
#pragma once

#include <cstdint>
#include <string>

#include "platform/data/FieldType.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Variant.h"

class TDataSet;

class TField : public TObject {
 public:
  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  const std::string& FieldName() const { return FFieldName; }
  TFieldType DataType() const { return FDataType; }
  int Size() const { return FSize; }
  bool Required() const { return FRequired; }
  // Position among the dataset's fields (0-based).
  int Index() const { return FIndex; }
  TDataSet* DataSet() const { return FDataSet; }
  // How the field is called on a page ("User Name"); its name unless one is set. Kept by the
  // dataset, so it outlives the field (see TDataSet::SetDisplayLabel).
  std::string DisplayLabel() const;
  void SetDisplayLabel(const std::string& label);
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value) { FReadOnly = value; }

  bool IsNull() const;
  // Sets the value to Null. Same mode rule as the setters.
  void Clear();

  std::string AsString() const;
  int64_t AsInteger() const;
  int64_t AsLargeInt() const { return AsInteger(); }
  bool AsBoolean() const;
  double AsFloat() const;
  TDateTime AsDateTime() const;
  // The value in its field type: String, Integer, Boolean, Float or DateTime; Null when null.
  TVariant AsVariant() const;
  TVariant Value() const { return AsVariant(); }
  // Display text (same as AsString).
  std::string Text() const { return AsString(); }

  void SetAsString(const std::string& value);
  void SetAsInteger(int64_t value);
  void SetAsLargeInt(int64_t value) { SetAsInteger(value); }
  void SetAsBoolean(bool value);
  void SetAsFloat(double value);
  void SetAsDateTime(TDateTime value);
  // Converts to the field's type by the rules above; Null or Unassigned clears.
  void SetAsVariant(const TVariant& value);
  void SetValue(const TVariant& value) { SetAsVariant(value); }
  void SetText(const std::string& value) { SetAsString(value); }

  // Converts a stored or given value to this field's type (the reading AsVariant gives).
  // Raises EConvertError for a value with no such reading.
  TVariant Convert(const TVariant& value) const;
  // The same for a column of that type and name, without a field (the name is for errors).
  static TVariant ConvertTo(TFieldType type, const std::string& name, const TVariant& value);

 private:
  friend class TDataSet;
  TField(TDataSet* dataSet, int index, std::string name, TFieldType type, int size, bool required);

  const TVariant& Raw() const;
  void Store(TVariant value);

  TDataSet* FDataSet;
  int FIndex;
  std::string FFieldName;
  TFieldType FDataType;
  int FSize;
  bool FRequired;
  bool FReadOnly = false;
};
