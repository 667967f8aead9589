// TDbTable: what TSqliteTable and TPgTable have in common: the connection they read through
// (observed: its deletion closes the table and clears the reference) and the table's name,
// both fixed while the dataset is open. The subclasses give the connection its driver's type
// and supply the driver.
#pragma once

#include <string>

#include "platform/data/DataSet.h"
#include "platform/data/DbConnection.h"

class TDbTable : public TDataSet {
 public:
  ~TDbTable() override;

  const std::string& TableName() const { return FTableName; }
  // Raises EDatabaseError while the dataset is open.
  void SetTableName(const std::string& name);

 protected:
  explicit TDbTable(TComponent* owner);

  TDbConnection* DbConnection() const { return FConnection; }
  // Raises EDatabaseError while the dataset is open.
  void SetDbConnection(TDbConnection* connection);
  // Raises EDatabaseError when Connection or TableName is missing.
  void CheckCanOpen() const;

  void Notification(TComponent* component, TOperation operation) override;

 private:
  TDbConnection* FConnection = nullptr;
  std::string FTableName;
};
