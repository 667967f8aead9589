#include "package/security/TreeRecording.h"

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
  FIds.clear();
}

int TRecordingSink::Add(int parent, std::string name, TSecItemLook look) {
  auto [it, fresh] = FIds.try_emplace(name, static_cast<std::uint32_t>(FInto.Names.size()));
  if (fresh) FInto.Names.push_back(std::move(name));
  std::uint8_t lookId = 0;
  while (lookId < FInto.Looks.size() && (FInto.Looks[lookId].ImageUrl != look.ImageUrl ||
                                         FInto.Looks[lookId].Branch != look.Branch))
    ++lookId;
  if (lookId == FInto.Looks.size()) FInto.Looks.push_back(look);
  FInto.Adds.push_back({parent, it->second, lookId});
  return static_cast<int>(FInto.Adds.size()) - 1;
}
