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

TPgTable::TPgTable(TComponent* owner) : TDbTable(owner) {}

std::unique_ptr<TDataSet> TPgTable::NewCursor() const {
  auto cursor = std::make_unique<TPgTable>(nullptr);
  cursor->SetConnection(Connection());
  cursor->SetTableName(TableName());
  return cursor;
}

std::unique_ptr<TTableDriver> TPgTable::CreateDriver() {
  CheckCanOpen();
  return std::make_unique<detail::TPgTableDriver>(*Connection(), TableName());
}
