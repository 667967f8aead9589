// TVariant: the dynamically typed value that fields, key look-ups and property access pass
// around. Conversions follow the class library's rules: a null converts to nothing (raises),
// an empty (unassigned) value converts to 0, False or "".
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <variant>
#include <vector>

#include "platform/rtl/DateTime.h"

enum class TVarType { Empty, Null, Boolean, Integer, Float, String, DateTime, Array };

class TVariant {
 public:
  struct NullTag {};

  TVariant() = default;  // Empty
  TVariant(NullTag) : FValue(NullTag{}) {}
  TVariant(bool v) : FValue(v) {}
  TVariant(int v) : FValue(int64_t(v)) {}
  TVariant(int64_t v) : FValue(v) {}
  TVariant(double v) : FValue(v) {}
  TVariant(const char* v) : FValue(std::string(v)) {}
  TVariant(std::string v) : FValue(std::move(v)) {}
  TVariant(std::string_view v) : FValue(std::string(v)) {}
  TVariant(TDateTime v) : FValue(v) {}
  TVariant(std::vector<TVariant> v) : FValue(std::move(v)) {}

  TVarType VarType() const { return static_cast<TVarType>(FValue.index()); }
  bool IsNull() const { return VarType() == TVarType::Null; }
  bool IsEmpty() const { return VarType() == TVarType::Empty; }
  bool IsArray() const { return VarType() == TVarType::Array; }

  // Conversions raise EVariantTypeCastError when the value has no such reading.
  bool AsBoolean() const;
  int64_t AsInteger() const;
  double AsFloat() const;
  std::string AsString() const;
  TDateTime AsDateTime() const;

  // Array access; raises EVariantError for a non-array, EListError outside the bounds.
  int ArrayCount() const;
  const TVariant& operator[](int index) const;

  // Same type and value; Integer and Float compare by value.
  bool operator==(const TVariant& other) const;

  std::string TypeName() const;

 private:
  std::variant<std::monostate, NullTag, bool, int64_t, double, std::string, TDateTime,
               std::vector<TVariant>>
      FValue;
};

inline const TVariant Null{TVariant::NullTag{}};
inline const TVariant Unassigned{};

TVariant VarArrayOf(std::initializer_list<TVariant> values);
inline bool VarIsNull(const TVariant& v) { return v.IsNull(); }
inline bool VarIsEmpty(const TVariant& v) { return v.IsEmpty(); }
inline bool VarIsArray(const TVariant& v) { return v.IsArray(); }
