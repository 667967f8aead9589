#include "platform/rtl/NamePool.h"

#include <mutex>

#include "platform/rtl/SysUtils.h"

TNamePool::TNamePool() = default;

TNamePool::~TNamePool() {
  Clear();
}

std::uint32_t TNamePool::Id(std::string_view name) {
  {
    std::shared_lock read(FLock);
    if (auto it = FIds.find(name); it != FIds.end()) return it->second;
  }
  std::unique_lock write(FLock);
  if (auto it = FIds.find(name); it != FIds.end()) return it->second;
  const std::uint32_t id = FCount;
  const unsigned k = ChunkOf(id);
  TEntry* chunk = FChunks[k].load(std::memory_order_relaxed);
  if (!chunk) {
    chunk = new TEntry[std::size_t{1} << (k + kFirstBits)];
    FChunks[k].store(chunk, std::memory_order_release);
  }
  TEntry& e = chunk[id - FirstOf(k)];
  e.Name.assign(name);
  if (NeedsHtmlEscape(name)) e.Escaped = std::make_unique<const std::string>(HtmlEscape(name));
  FIds.emplace(e.Name, id);
  FCount = id + 1;
  return id;
}

void TNamePool::Clear() {
  std::unique_lock write(FLock);
  FIds.clear();
  FCount = 0;
  for (auto& chunk : FChunks) delete[] chunk.exchange(nullptr);
}
