#include "platform/rtl/Variant.h"

#include <cmath>

#include "platform/rtl/SysUtils.h"

namespace {

[[noreturn]] void CastError(const TVariant& v, const char* to) {
  throw EVariantTypeCastError("Could not convert variant of type (" + v.TypeName() +
                              ") into type (" + to + ")");
}

}  // namespace

std::string TVariant::TypeName() const {
  static const char* names[] = {"Empty",  "Null",   "Boolean", "Int64",
                                "Double", "String", "Date",    "Array"};
  return names[FValue.index()];
}

bool TVariant::AsBoolean() const {
  switch (VarType()) {
    case TVarType::Empty: return false;
    case TVarType::Boolean: return std::get<bool>(FValue);
    case TVarType::Integer: return std::get<int64_t>(FValue) != 0;
    case TVarType::Float: return std::get<double>(FValue) != 0;
    case TVarType::String: {
      const std::string& s = std::get<std::string>(FValue);
      if (SameText(s, "true")) return true;
      if (SameText(s, "false")) return false;
      try {
        return StrToInt(s) != 0;
      } catch (const EConvertError&) {
        CastError(*this, "Boolean");
      }
    }
    default: CastError(*this, "Boolean");
  }
}

int64_t TVariant::AsInteger() const {
  switch (VarType()) {
    case TVarType::Empty: return 0;
    case TVarType::Boolean: return std::get<bool>(FValue) ? -1 : 0;
    case TVarType::Integer: return std::get<int64_t>(FValue);
    case TVarType::Float: return std::llround(std::get<double>(FValue));
    case TVarType::DateTime: return static_cast<int64_t>(std::get<TDateTime>(FValue).Value);
    case TVarType::String:
      try {
        return StrToInt(std::get<std::string>(FValue));
      } catch (const EConvertError&) {
        CastError(*this, "Int64");
      }
    default: CastError(*this, "Int64");
  }
}

double TVariant::AsFloat() const {
  switch (VarType()) {
    case TVarType::Empty: return 0;
    case TVarType::Boolean: return std::get<bool>(FValue) ? -1 : 0;
    case TVarType::Integer: return static_cast<double>(std::get<int64_t>(FValue));
    case TVarType::Float: return std::get<double>(FValue);
    case TVarType::DateTime: return std::get<TDateTime>(FValue).Value;
    case TVarType::String:
      try {
        return StrToFloat(std::get<std::string>(FValue));
      } catch (const EConvertError&) {
        CastError(*this, "Double");
      }
    default: CastError(*this, "Double");
  }
}

std::string TVariant::AsString() const {
  switch (VarType()) {
    case TVarType::Empty: return "";
    case TVarType::Boolean: return std::get<bool>(FValue) ? "True" : "False";
    case TVarType::Integer: return IntToStr(std::get<int64_t>(FValue));
    case TVarType::Float: return FloatToStr(std::get<double>(FValue));
    case TVarType::String: return std::get<std::string>(FValue);
    case TVarType::DateTime: return DateTimeToStr(std::get<TDateTime>(FValue));
    default: CastError(*this, "String");
  }
}

TDateTime TVariant::AsDateTime() const {
  switch (VarType()) {
    case TVarType::DateTime: return std::get<TDateTime>(FValue);
    case TVarType::Integer:
    case TVarType::Float: return TDateTime(AsFloat());
    case TVarType::String:
      try {
        return StrToDateTime(std::get<std::string>(FValue));
      } catch (const EConvertError&) {
        CastError(*this, "Date");
      }
    default: CastError(*this, "Date");
  }
}

int TVariant::ArrayCount() const {
  if (!IsArray()) throw EVariantError("Variant is not an array");
  return static_cast<int>(std::get<std::vector<TVariant>>(FValue).size());
}

const TVariant& TVariant::operator[](int index) const {
  if (!IsArray()) throw EVariantError("Variant is not an array");
  const auto& a = std::get<std::vector<TVariant>>(FValue);
  if (index < 0 || index >= static_cast<int>(a.size()))
    throw EListError("Variant array index out of bounds (" + IntToStr(index) + ")");
  return a[static_cast<size_t>(index)];
}

bool TVariant::operator==(const TVariant& other) const {
  const TVarType a = VarType(), b = other.VarType();
  const bool na = a == TVarType::Integer || a == TVarType::Float;
  const bool nb = b == TVarType::Integer || b == TVarType::Float;
  if (na && nb) return AsFloat() == other.AsFloat();
  if (a != b) return false;
  switch (a) {
    case TVarType::Empty:
    case TVarType::Null: return true;
    case TVarType::Boolean: return std::get<bool>(FValue) == std::get<bool>(other.FValue);
    case TVarType::String:
      return std::get<std::string>(FValue) == std::get<std::string>(other.FValue);
    case TVarType::DateTime:
      return std::get<TDateTime>(FValue) == std::get<TDateTime>(other.FValue);
    case TVarType::Array:
      return std::get<std::vector<TVariant>>(FValue) ==
             std::get<std::vector<TVariant>>(other.FValue);
    default: return false;
  }
}

TVariant VarArrayOf(std::initializer_list<TVariant> values) {
  return TVariant(std::vector<TVariant>(values));
}
