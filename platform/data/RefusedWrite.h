// Plain words for a write the database refused. Every driver raises its refusals through
// these, and the datasets word them again with their fields' display labels, so a page says
// the same thing on SQLite, PostgreSQL and the table store, and the database's own text (table
// names, constraint names, SQL) only ever reaches the server's log.
#pragma once

#include <string>
#include <vector>

#include "platform/rtl/SysUtils.h"

// The message of EDatabaseNotWritable.
inline constexpr const char* kDatabaseNotWritable =
    "The change could not be saved: the database cannot be written at the moment.";

// "A record with this User Name already exists.", "Enter a value for User Name.", ...
// labels: how the fields are called on the page, in key order (may be empty). deleting: the
// refused write removed a row (a foreign key then means others still refer to it).
std::string ConstraintMessage(TConstraintKind kind, const std::vector<std::string>& labels,
                              bool deleting = false);

namespace detail {

// Log the database's text, then raise EDatabaseConstraint worded by ConstraintMessage over
// the column names.
[[noreturn]] void RaiseConstraint(TConstraintKind kind, std::string table,
                                  std::vector<std::string> fields, const std::string& detail);
// Log the database's text, then raise EDatabaseNotWritable.
[[noreturn]] void RaiseNotWritable(const std::string& detail);

}  // namespace detail
