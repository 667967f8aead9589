#include "package/security/TreeRecording.h"

#include "package/security/TreeViewSink.h"

#include "platform/data/StoreTable.h"
#include "platform/data/TableStore.h"

void TSecTreeRecording::ReplayInto(TSecTreeSink& sink) const {
  sink.Clear();
  sink.Reserve(static_cast<int>(Adds.size()));
  sink.Replay(*this);
}

void TSecTreeRecording::AppendInto(TSecTreeSink& sink) const {
  sink.Replay(*this);
}

std::vector<int> TSecTreeRecording::KeyLooks() const {
  std::vector<int> ids;
  ids.reserve(Looks.size());
  for (const TSecItemLook& look : Looks) ids.push_back(TSecItemMaker::LookId(look));
  return ids;
}

void TSecTreeRecording::MakeTopKeys() {
  TopKeys.reset();
  const std::vector<int> lookIds = KeyLooks();
  std::vector<std::uint32_t> keys, ends, children;
  std::int32_t top = -1;
  for (size_t i = 0; i < Adds.size(); ++i) {
    const TAdd& add = Adds[i];
    const int look = lookIds[add.Look];
    if (look < 0) return;
    const std::uint32_t key = add.Name << 2 | static_cast<std::uint32_t>(look);
    if (add.Parent < 0) {
      top = static_cast<std::int32_t>(i);
      keys.push_back(key);
      ends.push_back(static_cast<std::uint32_t>(children.size()));
    } else {
      if (add.Parent != top) return;
      children.push_back(key);
      ++ends.back();
    }
  }
  using TKeys = std::vector<std::uint32_t>;
  TopKeys = TTopKeys{std::make_shared<const TKeys>(std::move(keys)),
                     std::make_shared<const TKeys>(std::move(ends)),
                     std::make_shared<const TKeys>(std::move(children))};
}

void TSecTreeRecording::MakeChildRuns() {
  ChildRuns.reset();
  const std::vector<int> lookIds = KeyLooks();
  TChildRuns made;
  std::vector<std::uint32_t> keys;
  for (const TAdd& add : Adds) {
    const int look = lookIds[add.Look];
    if (look < 0 || add.Parent < 0) return;
    if (made.Parents.empty() || made.Parents.back() != add.Parent) {
      made.Parents.push_back(add.Parent);
      made.Ends.push_back(static_cast<std::uint32_t>(keys.size()));
    }
    keys.push_back(add.Name << 2 | static_cast<std::uint32_t>(look));
    ++made.Ends.back();
  }
  made.Keys = std::make_shared<const std::vector<std::uint32_t>>(std::move(keys));
  ChildRuns = std::move(made);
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
