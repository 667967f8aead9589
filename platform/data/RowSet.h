// TRowSet: one version of a table's rows, shared by every dataset that shows it.
//
// A published version never changes: a write makes a new version that shares every chunk of
// rows but the one it touched, and every group of chunks but the one holding it, so a grant
// in a 100,000-row table copies a hundred row pointers, one group's chunk pointers and the
// short list of groups, and datasets still reading the old version go on undisturbed. A
// session that keeps an old version (it has not moved since) holds about a kilobyte of its
// own, whatever the size of the table.
// Each row carries a sequence number given by the store that holds the table: rows are in
// ascending sequence order (insertion order), so a row is found again in a later version by
// binary search, whatever was inserted or deleted before it.
//
// Thread safety: a version may be read from any number of threads at once.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/TableDriver.h"

class TRowSet {
 public:
  // Rows per chunk: small enough that copying one on a write is cheap, large enough that the
  // chunk list stays short.
  static constexpr int kChunkRows = 128;
  // Chunks per group: a write copies one group's list and the list of groups.
  static constexpr int kGroupChunks = 32;

  TRowSet() = default;
  // Numbers the rows firstSeq, firstSeq + 1, ... in the given order.
  TRowSet(std::vector<TDbRow> rows, uint64_t firstSeq);

  int Count() const { return FCount; }
  bool Empty() const { return FCount == 0; }
  // REQUIRES: 0 <= index < Count().
  const TDbRow& operator[](int index) const;
  uint64_t SeqAt(int index) const;
  // The position of the row numbered seq, or -1.
  int IndexOfSeq(uint64_t seq) const;
  // Where a row numbered seq would go (the first position whose number is not below it).
  int LowerBound(uint64_t seq) const;
  // The row numbered seq, or null: IndexOfSeq and operator[] in one search, for the key
  // look-ups that visit a row by its number and need not know where it stands.
  const TDbRow* RowOfSeq(uint64_t seq) const;

  // What changed from `older` to `newer`: f(row, false) for each row older holds that newer
  // does not (by number, the very row), f(row, true) for each the other way round, a replaced
  // row both; in number order. Chunks and groups the two share are passed over unread, so
  // versions a few writes apart cost what those writes touched, not the table. False, having
  // stopped, when there are more than `most` calls to make (versions far apart, or a table
  // read again, which numbers every row anew).
  static bool Differences(const TRowSet& older, const TRowSet& newer, size_t most,
                          const std::function<void(const TDbRow& row, bool inNewer)>& f);

  // New versions; this one is left as it was.
  std::shared_ptr<const TRowSet> Inserted(uint64_t seq, TDbRow row) const;
  std::shared_ptr<const TRowSet> Replaced(int index, TDbRow row) const;
  std::shared_ptr<const TRowSet> Erased(int index) const;

  // Something worked out from this version and the given other things (versions of other
  // tables, what was worked out from them), made once and shared by every reader: what
  // make() gave for the same name and the very same others, else what it gives now (nothing is kept
  // when it gives null). It goes with this version, and on to a version that replaced a row without
  // changing any of `columns` (what it was worked out from); inserts and removals start
  // without. One make() runs at a time per version. Readers must not change what they get.
  using TDerivedMake = std::function<std::shared_ptr<const void>()>;
  std::shared_ptr<const void> Derived(std::string_view name,
                                      const std::vector<std::shared_ptr<const void>>& with,
                                      const std::vector<int>& columns,
                                      const TDerivedMake& make) const;

 private:
  using Row = std::shared_ptr<const TDbRow>;
  struct Chunk {
    std::vector<uint64_t> Seqs;
    std::vector<Row> Rows;
  };
  using ChunkPtr = std::shared_ptr<const Chunk>;
  struct Group {
    std::vector<ChunkPtr> Chunks;
    std::vector<int> Start;  // position of each chunk's first row in the group
    // Each chunk's last number, side by side: a search by number reads these instead of
    // following a pointer into every chunk it passes (a key look-up visits hundreds of rows).
    std::vector<uint64_t> Last;
    int Count = 0;
    bool FullFront = true;  // every chunk but the last holds kChunkRows rows
    void Rebuild();
  };
  using GroupPtr = std::shared_ptr<const Group>;
  struct TPlace {
    size_t Group, Chunk;
    int Offset;
  };
  // Finds the chunk holding position index.
  TPlace Find(int index) const;
  // Where a row numbered seq would go; Group == FGroups.size() past the last row.
  TPlace PlaceOfSeq(uint64_t seq) const;
  void Rebuild();  // FStart, FCount and FUniform from the groups
  // This version with group g replaced by `groups` (none, one, or two after a split).
  std::shared_ptr<TRowSet> WithGroups(size_t g, std::vector<GroupPtr> groups) const;

  // What Derived keeps; a new version made from this one starts empty.
  struct TDerivedSlot {
    struct TEntry {
      std::string Name;
      std::vector<std::weak_ptr<const void>> With;
      std::vector<int> Columns;
      std::shared_ptr<const void> Value;
    };
    std::mutex Lock;
    std::vector<TEntry> Entries;
    TDerivedSlot() = default;
    TDerivedSlot(const TDerivedSlot&) {}
    TDerivedSlot& operator=(const TDerivedSlot&) { return *this; }
  };
  mutable TDerivedSlot FDerived;

  std::vector<GroupPtr> FGroups;
  std::vector<int> FStart;      // position of each group's first row
  std::vector<uint64_t> FLast;  // each group's last number
  int FCount = 0;
  // Every chunk but the last holds exactly kChunkRows rows and every group but the last
  // kGroupChunks chunks: positions map to chunks by division (true after a load and any
  // number of appends).
  bool FUniform = true;
};
