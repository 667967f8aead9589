#include "platform/data/SqliteTable.h"

#include "platform/data/detail/SqliteTableDriver.h"
#include "platform/rtl/SysUtils.h"

const TClassInfo& TSqliteTable::StaticClassInfo() {
  static const TClassInfo info =
      TClassBuilder<TSqliteTable>("TSqliteTable", &TDataSet::StaticClassInfo())
          .Component<TSqliteConnection>("Connection", &TSqliteTable::Connection,
                                        &TSqliteTable::SetConnection)
          .String("TableName", &TSqliteTable::TableName, &TSqliteTable::SetTableName)
          .Build();
  return info;
}

TSqliteTable::TSqliteTable(TComponent* owner) : TDataSet(owner) {}

TSqliteTable::~TSqliteTable() {
  CloseDiscarding();
  if (FConnection) FConnection->DetachDataSet(this);
}

void TSqliteTable::SetConnection(TSqliteConnection* connection) {
  if (connection == FConnection) return;
  CheckInactive();
  if (FConnection) {
    FConnection->DetachDataSet(this);
    RemoveFreeNotification(FConnection);
  }
  FConnection = connection;
  if (FConnection) {
    FConnection->AttachDataSet(this);
    FreeNotification(FConnection);
  }
}

void TSqliteTable::SetTableName(const std::string& name) {
  if (name == FTableName) return;
  CheckInactive();
  FTableName = name;
}

std::unique_ptr<TTableDriver> TSqliteTable::CreateDriver() {
  if (!FConnection) throw EDatabaseError("Missing Connection of table '" + FTableName + "'");
  if (FTableName.empty()) throw EDatabaseError("Missing TableName");
  return std::make_unique<detail::TSqliteTableDriver>(*FConnection, FTableName);
}

void TSqliteTable::Notification(TComponent* component, TOperation operation) {
  TDataSet::Notification(component, operation);
  if (operation == opRemove && component == FConnection) {
    CloseDiscarding();
    FConnection = nullptr;
  }
}
