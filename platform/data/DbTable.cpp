#include "platform/data/DbTable.h"

#include "platform/rtl/SysUtils.h"

TDbTable::TDbTable(TComponent* owner) : TDataSet(owner) {}

TDbTable::~TDbTable() {
  // The driver uses the connection: it goes first, and writes nothing from a destructor.
  CloseDiscarding();
  if (FConnection) FConnection->DetachDataSet(this);
}

void TDbTable::SetDbConnection(TDbConnection* connection) {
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

void TDbTable::SetTableName(const std::string& name) {
  if (name == FTableName) return;
  CheckInactive();
  FTableName = name;
}

void TDbTable::CheckCanOpen() const {
  if (!FConnection) throw EDatabaseError("Missing Connection of table '" + FTableName + "'");
  if (FTableName.empty()) throw EDatabaseError("Missing TableName");
}

void TDbTable::Notification(TComponent* component, TOperation operation) {
  TDataSet::Notification(component, operation);
  if (operation == opRemove && component == FConnection) {
    CloseDiscarding();
    FConnection = nullptr;
  }
}
