#include "package/security/TreeRecording.h"

#include "platform/data/StoreTable.h"
#include "platform/data/TableStore.h"

void TSecTreeRecording::ReplayInto(TSecTreeSink& sink) const {
  sink.Clear();
  sink.Reserve(static_cast<int>(Adds.size()));
  for (const TAdd& add : Adds) sink.AddRecorded(add.Parent, *this, add.Name, Looks[add.Look]);
}

void TSecTreeRecording::AppendInto(TSecTreeSink& sink) const {
  for (const TAdd& add : Adds) sink.AddRecorded(add.Parent, *this, add.Name, Looks[add.Look]);
}

void TRecordingSink::Clear() {
  FInto = {};
  FInto.Names = FNames;
}

int TRecordingSink::Add(int parent, std::string name, TSecItemLook look) {
  const std::uint32_t id = FNames->Id(name);
  std::uint8_t lookId = 0;
  while (lookId < FInto.Looks.size() && (FInto.Looks[lookId].ImageUrl != look.ImageUrl ||
                                         FInto.Looks[lookId].Branch != look.Branch))
    ++lookId;
  if (lookId == FInto.Looks.size()) FInto.Looks.push_back(look);
  FInto.Adds.push_back({parent, id, lookId});
  return static_cast<int>(FInto.Adds.size()) - 1;
}

std::shared_ptr<TNamePool> StoreNamePool(const TDataSet& rows) {
  const auto* table = dynamic_cast<const TStoreTable*>(&rows);
  if (!table || !table->Store()) return nullptr;
  return std::static_pointer_cast<TNamePool>(
      table->Store()->Shared("security tree names", [] { return std::make_shared<TNamePool>(); }));
}
