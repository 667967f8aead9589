#include "platform/data/Field.h"

#include <cmath>

#include "platform/data/DataSet.h"
#include "platform/rtl/SysUtils.h"

namespace {

bool TextToBoolean(const std::string& s) {
  const std::string t = Trim(s);
  if (SameText(t, "true") || SameText(t, "t") || SameText(t, "yes") || SameText(t, "y") || t == "1")
    return true;
  if (SameText(t, "false") || SameText(t, "f") || SameText(t, "no") || SameText(t, "n") || t == "0")
    return false;
  throw EConvertError("'" + s + "' is not a valid boolean value");
}

TDateTime TextToDateTime(const std::string& s) {
  try {
    return StrToDateTime(s);
  } catch (const EConvertError&) {
    throw EConvertError("'" + s + "' is not a valid date and time");
  }
}

// The error for a value that the field's type cannot hold at all (a date for an integer,
// an array anywhere).
[[noreturn]] void CannotHold(const std::string& name, TFieldType type, const TVariant& v) {
  throw EConvertError("Cannot convert a value of type " + v.TypeName() + " for field '" + name +
                      "' of type " + FieldTypeName(type));
}

}  // namespace

const TClassInfo& TField::StaticClassInfo() {
  static const TClassInfo info =
      TClassBuilder<TField>("TField", &TObject::StaticClassInfo()).NoFactory().Build();
  return info;
}

TField::TField(TDataSet* dataSet, int index, std::string name, TFieldType type, int size,
               bool required)
    : FDataSet(dataSet),
      FIndex(index),
      FFieldName(std::move(name)),
      FDataType(type),
      FSize(size),
      FRequired(required) {}

const TVariant& TField::Raw() const {
  return FDataSet->CurrentValue(FIndex);
}

void TField::Store(TVariant value) {
  FDataSet->SetFieldValue(this, std::move(value));
}

TVariant TField::Convert(const TVariant& v) const {
  return ConvertTo(FDataType, FFieldName, v);
}

TVariant TField::ConvertTo(TFieldType type, const std::string& name, const TVariant& v) {
  const TVarType t = v.VarType();
  if (t == TVarType::Null || t == TVarType::Empty) return Null;
  if (t == TVarType::Array) CannotHold(name, type, v);
  if (IsTextFieldType(type) || IsBinaryFieldType(type) || type == ftUnknown) {
    if (t == TVarType::DateTime) return v.AsString();
    if (t == TVarType::String) return v;
    return v.AsString();
  }
  if (type == ftBoolean) {
    switch (t) {
      case TVarType::Boolean:
        return v;
      case TVarType::Integer:
        return v.AsInteger() != 0;
      case TVarType::Float:
        return v.AsFloat() != 0;
      case TVarType::String:
        return TextToBoolean(v.AsString());
      default:
        CannotHold(name, type, v);
    }
  }
  if (IsIntegerFieldType(type)) {
    switch (t) {
      case TVarType::Integer:
        return v;
      case TVarType::Boolean:
        return int64_t(v.AsBoolean() ? 1 : 0);
      case TVarType::Float:
        return static_cast<int64_t>(std::llround(v.AsFloat()));
      case TVarType::String:
        return StrToInt(v.AsString());
      default:
        CannotHold(name, type, v);
    }
  }
  if (IsFloatFieldType(type)) {
    switch (t) {
      case TVarType::Float:
        return v;
      case TVarType::Integer:
        return v.AsFloat();
      case TVarType::Boolean:
        return v.AsBoolean() ? 1.0 : 0.0;
      case TVarType::String:
        return StrToFloat(v.AsString());
      default:
        CannotHold(name, type, v);
    }
  }
  if (IsDateTimeFieldType(type)) {
    switch (t) {
      case TVarType::DateTime:
        return v;
      case TVarType::Integer:
      case TVarType::Float:
        return TDateTime(v.AsFloat());
      case TVarType::String:
        return TextToDateTime(v.AsString());
      default:
        CannotHold(name, type, v);
    }
  }
  return v;
}

bool TField::IsNull() const {
  const TVarType t = Raw().VarType();
  return t == TVarType::Null || t == TVarType::Empty;
}

void TField::Clear() {
  Store(Null);
}

TVariant TField::AsVariant() const {
  return Convert(Raw());
}

std::string TField::AsString() const {
  const TVariant& raw = Raw();
  if (raw.IsNull() || raw.IsEmpty()) return std::string();
  // Text is by far the most read kind: hand it out without a conversion step.
  if (raw.VarType() == TVarType::String && !IsDateTimeFieldType(FDataType) &&
      FDataType != ftBoolean)
    return raw.AsString();
  const TVariant v = Convert(raw);
  switch (FDataType) {
    case ftBoolean:
      return v.AsBoolean() ? "True" : "False";
    case ftDate:
      return DateToStr(v.AsDateTime());
    case ftTime:
      return TimeToStr(v.AsDateTime());
    case ftDateTime:
      return DateTimeToStr(v.AsDateTime());
    default:
      return v.AsString();
  }
}

int64_t TField::AsInteger() const {
  const TVariant& raw = Raw();
  if (raw.VarType() == TVarType::Integer) return raw.AsInteger();
  if (raw.IsNull() || raw.IsEmpty()) return 0;
  const TVariant v = Convert(raw);
  if (v.VarType() == TVarType::String) return StrToInt(v.AsString());
  if (v.VarType() == TVarType::Boolean) return v.AsBoolean() ? 1 : 0;
  return v.AsInteger();
}

bool TField::AsBoolean() const {
  const TVariant& raw = Raw();
  if (raw.IsNull() || raw.IsEmpty()) return false;
  const TVariant v = Convert(raw);
  if (v.VarType() == TVarType::String) return TextToBoolean(v.AsString());
  if (v.VarType() == TVarType::DateTime) CannotHold(FFieldName, FDataType, v);
  return v.AsBoolean();
}

double TField::AsFloat() const {
  const TVariant& raw = Raw();
  if (raw.IsNull() || raw.IsEmpty()) return 0;
  const TVariant v = Convert(raw);
  if (v.VarType() == TVarType::String) return StrToFloat(v.AsString());
  if (v.VarType() == TVarType::Boolean) return v.AsBoolean() ? 1 : 0;
  return v.AsFloat();
}

TDateTime TField::AsDateTime() const {
  const TVariant& raw = Raw();
  if (raw.IsNull() || raw.IsEmpty()) return TDateTime();
  const TVariant v = Convert(raw);
  switch (v.VarType()) {
    case TVarType::DateTime:
      return v.AsDateTime();
    case TVarType::String:
      return TextToDateTime(v.AsString());
    case TVarType::Integer:
    case TVarType::Float:
      return TDateTime(v.AsFloat());
    default:
      CannotHold(FFieldName, FDataType, v);
  }
}

// Values are kept in the form the driver writes: text, int64 (Booleans as 0/1), double, or a
// TDateTime that the driver formats for its column.
void TField::SetAsVariant(const TVariant& value) {
  TVariant v = Convert(value);
  if (v.VarType() == TVarType::Boolean) v = TVariant(int64_t(v.AsBoolean() ? 1 : 0));
  Store(std::move(v));
}

void TField::SetAsString(const std::string& value) {
  // An empty text clears a non-text field, as an emptied entry means "no value".
  if (value.empty() && !IsTextFieldType(FDataType) && !IsBinaryFieldType(FDataType)) {
    Store(Null);
    return;
  }
  SetAsVariant(TVariant(value));
}

void TField::SetAsInteger(int64_t value) {
  SetAsVariant(TVariant(value));
}
void TField::SetAsBoolean(bool value) {
  // Text columns that hold flags hold "T" or "F", which is what readers of them expect.
  if (IsTextFieldType(FDataType)) {
    SetAsVariant(TVariant(value ? "T" : "F"));
    return;
  }
  SetAsVariant(TVariant(value));
}
void TField::SetAsFloat(double value) {
  SetAsVariant(TVariant(value));
}
void TField::SetAsDateTime(TDateTime value) {
  if (IsTextFieldType(FDataType)) {
    SetAsVariant(TVariant(DateTimeToStr(value)));
    return;
  }
  SetAsVariant(TVariant(value));
}

std::string TField::DisplayLabel() const {
  return FDataSet->DisplayLabel(FFieldName);
}

void TField::SetDisplayLabel(const std::string& label) {
  FDataSet->SetDisplayLabel(FFieldName, label);
}
