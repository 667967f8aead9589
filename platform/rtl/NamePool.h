// Names kept once each under a number that never changes, with their HTML-escaped form: what
// a tree's rows standing as numbers read their captions from. One pool can serve many trees
// and many sessions at once (all forms over one store share one), so that what was worked
// out in numbers once holds for all of them. Names are only ever added: one nobody uses any
// more stays until Clear, which only a pool's sole user calls.
//
// Thread safety: every call may come from any thread except Clear. Reading a name by its
// number takes no lock.
#pragma once

#include <atomic>
#include <bit>
#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>

class TNamePool {
 public:
  TNamePool();
  ~TNamePool();
  TNamePool(const TNamePool&) = delete;
  TNamePool& operator=(const TNamePool&) = delete;

  // The name's number, taken in when new.
  std::uint32_t Id(std::string_view name);
  // REQUIRES: id came from Id() of this pool since its last Clear.
  const std::string& Name(std::uint32_t id) const { return Entry(id).Name; }
  // The name escaped for a caption.
  const std::string& Caption(std::uint32_t id) const {
    const TEntry& e = Entry(id);
    return e.Escaped ? *e.Escaped : e.Name;
  }
  // Forgets every name. REQUIRES: nobody else uses the pool.
  void Clear();

 private:
  struct TEntry {
    std::string Name;
    std::unique_ptr<const std::string> Escaped;  // only for names that need it
  };
  // Chunk k holds 2^(k + kFirstBits) names: a tree's few names cost one small chunk, and
  // the chunks of any pool a key can number (2^30 names) fit in kChunks.
  static constexpr unsigned kFirstBits = 8;
  static constexpr unsigned kChunks = 23;
  static unsigned ChunkOf(std::uint32_t id) {
    return static_cast<unsigned>(std::bit_width(id + (1u << kFirstBits))) - kFirstBits - 1;
  }
  static std::uint32_t FirstOf(unsigned chunk) {
    return (1u << (chunk + kFirstBits)) - (1u << kFirstBits);
  }

  const TEntry& Entry(std::uint32_t id) const {
    const unsigned k = ChunkOf(id);
    return FChunks[k].load(std::memory_order_acquire)[id - FirstOf(k)];
  }

  mutable std::shared_mutex FLock;                           // over FIds and FCount
  std::unordered_map<std::string_view, std::uint32_t> FIds;  // views of the entries' names
  std::uint32_t FCount = 0;
  // Chunks never move once made, so a name read by number needs no lock.
  std::atomic<TEntry*> FChunks[kChunks] = {};
};
