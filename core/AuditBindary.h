// The audit trail: one row per change to the six security tables, whether made by the
// manager's operations or by anything else that posts or deletes through the bound
// datasets (the package's editors among them).
//
// A row holds the time, the signed-in user ("" when nobody is), the table, the record's key
// (a JSON array of its key values), the operation ("insert", "update", "delete") and the
// record's values before and after (JSON objects of column name to value; "" where there is
// no such side). The password column never appears with its value: when it changed, the
// new side says "(changed)" and the old side leaves it out.
//
// Without a data source the trail is off: changes are made all the same, nothing is kept.
#pragma once

#include <string>
#include <vector>

#include "core/Bindary.h"
#include "platform/rtl/DateTime.h"

struct TzamAuditEntry {
  TDateTime At;
  std::string UserName;
  std::string TableName;
  std::string Key;        // JSON array
  std::string Operation;  // "insert", "update", "delete"
  std::string OldValues;  // JSON object, "" for an insert
  std::string NewValues;  // JSON object, "" for a delete
};

class TzamAuditBindary : public TzamBindary {
 public:
  using TzamBindary::TzamBindary;

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  const std::string& TimeField() const { return FTimeField; }
  void SetTimeField(const std::string& v) { FTimeField = v; }
  const std::string& UserNameField() const { return FUserNameField; }
  void SetUserNameField(const std::string& v) { FUserNameField = v; }
  const std::string& TableNameField() const { return FTableNameField; }
  void SetTableNameField(const std::string& v) { FTableNameField = v; }
  const std::string& KeyField() const { return FKeyField; }
  void SetKeyField(const std::string& v) { FKeyField = v; }
  const std::string& OperationField() const { return FOperationField; }
  void SetOperationField(const std::string& v) { FOperationField = v; }
  const std::string& OldValuesField() const { return FOldValuesField; }
  void SetOldValuesField(const std::string& v) { FOldValuesField = v; }
  const std::string& NewValuesField() const { return FNewValuesField; }
  void SetNewValuesField(const std::string& v) { FNewValuesField = v; }

  std::vector<std::string> KeyFields() const override { return {FKeyField}; }

  // Appends one entry (no-op without a data source). The table is opened if needed and
  // stays open.
  void Record(const TzamAuditEntry& entry);
  // Every entry, in the order they were recorded. Leaves the cursor where it was.
  std::vector<TzamAuditEntry> ReadAll();

 protected:
  void AssignFields(const TzamBindary& source) override;

 private:
  std::string FTimeField = "At";
  std::string FUserNameField = "UserName";
  std::string FTableNameField = "TableName";
  std::string FKeyField = "RecordKey";
  std::string FOperationField = "Operation";
  std::string FOldValuesField = "OldValues";
  std::string FNewValuesField = "NewValues";
};
