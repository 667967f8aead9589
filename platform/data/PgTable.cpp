#include "platform/data/PgTable.h"

#include "platform/data/detail/PgTableDriver.h"
#include "platform/rtl/SysUtils.h"

const TClassInfo& TPgTable::StaticClassInfo() {
  static const TClassInfo info =
      TClassBuilder<TPgTable>("TPgTable", &TDataSet::StaticClassInfo())
          .Component<TPgConnection>("Connection", &TPgTable::Connection, &TPgTable::SetConnection)
          .String("TableName", &TPgTable::TableName, &TPgTable::SetTableName)
          .Build();
  return info;
}

TPgTable::TPgTable(TComponent* owner) : TDataSet(owner) {}

TPgTable::~TPgTable() {
  CloseDiscarding();
  if (FConnection) FConnection->DetachDataSet(this);
}

void TPgTable::SetConnection(TPgConnection* connection) {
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

void TPgTable::SetTableName(const std::string& name) {
  if (name == FTableName) return;
  CheckInactive();
  FTableName = name;
}

std::unique_ptr<TTableDriver> TPgTable::CreateDriver() {
  if (!FConnection) throw EDatabaseError("Missing Connection of table '" + FTableName + "'");
  if (FTableName.empty()) throw EDatabaseError("Missing TableName");
  return std::make_unique<detail::TPgTableDriver>(*FConnection, FTableName);
}

void TPgTable::Notification(TComponent* component, TOperation operation) {
  TDataSet::Notification(component, operation);
  if (operation == opRemove && component == FConnection) {
    CloseDiscarding();
    FConnection = nullptr;
  }
}
