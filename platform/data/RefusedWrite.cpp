#include "platform/data/RefusedWrite.h"

#include "platform/rtl/Log.h"

namespace {

// "A", "A and B", "A, B and C".
std::string JoinLabels(const std::vector<std::string>& labels) {
  std::string out;
  for (size_t i = 0; i < labels.size(); ++i) {
    if (i) out += i + 1 == labels.size() ? " and " : ", ";
    out += labels[i];
  }
  return out;
}

}  // namespace

std::string ConstraintMessage(TConstraintKind kind, const std::vector<std::string>& labels,
                              bool deleting) {
  switch (kind) {
    case TConstraintKind::Unique:
      if (labels.empty()) return "A record with the same values already exists.";
      if (labels.size() == 1) return "A record with this " + labels[0] + " already exists.";
      return "A record with the same " + JoinLabels(labels) + " already exists.";
    case TConstraintKind::NotNull:
      if (labels.empty()) return "Enter a value for every required field.";
      return "Enter a value for " + JoinLabels(labels) + ".";
    case TConstraintKind::Check:
      // Only one of the drivers can say which fields a check looks at; the words must not
      // depend on the driver.
      return "A value of this record is not allowed.";
    case TConstraintKind::ForeignKey:
      if (deleting) return "This record cannot be deleted: other records still refer to it.";
      return "A value of this record refers to a record that does not exist.";
  }
  return "The record was refused by the database.";
}

namespace detail {

void RaiseConstraint(TConstraintKind kind, std::string table, std::vector<std::string> fields,
                     const std::string& detail) {
  LogLine("database: a write was refused: " + detail);
  std::string message = ConstraintMessage(kind, fields);
  throw EDatabaseConstraint(message, kind, std::move(table), std::move(fields), detail);
}

void RaiseNotWritable(const std::string& detail) {
  LogLine("database: cannot write: " + detail);
  throw EDatabaseNotWritable(kDatabaseNotWritable, detail);
}

}  // namespace detail
