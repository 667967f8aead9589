// TRowSet: one version of a table's rows, shared by every dataset that shows it.
//
// A published version never changes: a write makes a new version that shares every chunk of
// rows but the one it touched, and every row but the one it wrote, so a grant in a
// 100,000-row table copies a hundred row pointers and a list of chunk pointers, and datasets
// still reading the old version go on undisturbed. A session that keeps an old version (it
// has not moved since) holds only those pointers, not copies of the rows.
// Each row carries a sequence number given by the store that holds the table: rows are in
// ascending sequence order (insertion order), so a row is found again in a later version by
// binary search, whatever was inserted or deleted before it.
//
// Thread safety: a version may be read from any number of threads at once.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/data/TableDriver.h"

class TRowSet {
 public:
  // Rows per chunk: small enough that copying one on a write is cheap, large enough that the
  // chunk list stays short.
  static constexpr int kChunkRows = 128;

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

  // New versions; this one is left as it was.
  std::shared_ptr<const TRowSet> Inserted(uint64_t seq, TDbRow row) const;
  std::shared_ptr<const TRowSet> Replaced(int index, TDbRow row) const;
  std::shared_ptr<const TRowSet> Erased(int index) const;

 private:
  using Row = std::shared_ptr<const TDbRow>;
  struct Chunk {
    std::vector<uint64_t> Seqs;
    std::vector<Row> Rows;
  };
  // Finds the chunk holding position index: {chunk, offset in it}.
  std::pair<size_t, int> Find(int index) const;
  void Rebuild();  // FStart and FCount from the chunks

  std::vector<std::shared_ptr<const Chunk>> FChunks;
  std::vector<int> FStart;  // position of each chunk's first row
  int FCount = 0;
  // Every chunk but the last holds exactly kChunkRows rows: positions map to chunks by
  // division (true after a load and any number of appends).
  bool FUniform = true;
};
