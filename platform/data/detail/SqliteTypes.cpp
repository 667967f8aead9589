#include "platform/data/detail/SqliteTypes.h"

#include <cstdlib>
#include <utility>

#include "platform/rtl/SysUtils.h"

namespace detail {

TFieldType SqliteFieldType(const std::string& declared, int& size) {
  size = 0;
  const std::string upper = UpperCase(Trim(declared));
  const size_t paren = upper.find('(');
  const std::string base = Trim(std::string_view(upper).substr(0, paren));
  static const std::pair<const char*, TFieldType> exact[] = {
      {"BOOLEAN", ftBoolean},
      {"BOOL", ftBoolean},
      {"BIT", ftBoolean},
      {"SMALLINT", ftSmallint},
      {"TINYINT", ftSmallint},
      {"INT2", ftSmallint},
      {"BIGINT", ftLargeint},
      {"INT8", ftLargeint},
      {"UNSIGNED BIG INT", ftLargeint},
      {"INTEGER", ftInteger},
      {"INT", ftInteger},
      {"MEDIUMINT", ftInteger},
      {"INT4", ftInteger},
      {"WORD", ftWord},
      {"REAL", ftFloat},
      {"FLOAT", ftFloat},
      {"DOUBLE", ftFloat},
      {"DOUBLE PRECISION", ftFloat},
      {"NUMERIC", ftFloat},
      {"DECIMAL", ftFloat},
      {"CURRENCY", ftCurrency},
      {"MONEY", ftCurrency},
      {"DATE", ftDate},
      {"TIME", ftTime},
      {"DATETIME", ftDateTime},
      {"TIMESTAMP", ftDateTime},
      {"CHAR", ftString},
      {"CHARACTER", ftString},
      {"VARCHAR", ftString},
      {"VARYING CHARACTER", ftString},
      {"TEXT", ftString},
      {"CLOB", ftString},
      {"STRING", ftString},
      {"NCHAR", ftWideString},
      {"NVARCHAR", ftWideString},
      {"NATIVE CHARACTER", ftWideString},
      {"NTEXT", ftWideString},
      {"WIDESTRING", ftWideString},
      {"MEMO", ftMemo},
      {"BLOB", ftBlob},
      {"BINARY", ftBlob},
      {"VARBINARY", ftBlob},
      {"", ftString},
  };
  TFieldType type = ftUnknown;
  for (const auto& [name, t] : exact)
    if (base == name) type = t;
  if (type == ftUnknown) {
    // SQLite's own affinity rules, in its order.
    if (base.find("INT") != std::string::npos)
      type = ftInteger;
    else if (base.find("CHAR") != std::string::npos || base.find("CLOB") != std::string::npos ||
             base.find("TEXT") != std::string::npos)
      type = ftString;
    else if (base.find("BLOB") != std::string::npos)
      type = ftBlob;
    else if (base.find("REAL") != std::string::npos || base.find("FLOA") != std::string::npos ||
             base.find("DOUB") != std::string::npos)
      type = ftFloat;
    else
      type = ftString;  // anything else reads as text, whatever SQLite stored
  }
  if ((IsTextFieldType(type)) && paren != std::string::npos)
    size = std::atoi(upper.c_str() + paren + 1);
  return type;
}

}  // namespace detail
