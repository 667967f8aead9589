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

TSqliteTable::TSqliteTable(TComponent* owner) : TDbTable(owner) {}

std::unique_ptr<TDataSet> TSqliteTable::NewCursor() const {
  auto cursor = std::make_unique<TSqliteTable>(nullptr);
  cursor->SetConnection(Connection());
  cursor->SetTableName(TableName());
  return cursor;
}

std::unique_ptr<TTableDriver> TSqliteTable::CreateDriver() {
  CheckCanOpen();
  return std::make_unique<detail::TSqliteTableDriver>(*Connection(), TableName());
}
