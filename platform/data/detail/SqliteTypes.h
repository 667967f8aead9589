// Field types for SQLite's declared column types.
#pragma once

#include <string>

#include "platform/data/FieldType.h"

namespace detail {

// `size` receives the declared length of a text type ("VARCHAR(40)" -> 40), else 0.
TFieldType SqliteFieldType(const std::string& declared, int& size);

}  // namespace detail
