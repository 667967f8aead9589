#include "platform/data/RowSet.h"

#include <algorithm>

TRowSet::TRowSet(std::vector<TDbRow> rows, uint64_t firstSeq) {
  const size_t n = rows.size();
  for (size_t at = 0; at < n; at += kChunkRows) {
    auto chunk = std::make_shared<Chunk>();
    const size_t end = std::min(n, at + kChunkRows);
    chunk->Rows.reserve(end - at);
    chunk->Seqs.reserve(end - at);
    for (size_t i = at; i < end; ++i) {
      chunk->Rows.push_back(std::make_shared<const TDbRow>(std::move(rows[i])));
      chunk->Seqs.push_back(firstSeq + i);
    }
    FChunks.push_back(std::move(chunk));
  }
  Rebuild();
}

void TRowSet::Rebuild() {
  FStart.resize(FChunks.size());
  int at = 0;
  FUniform = true;
  for (size_t c = 0; c < FChunks.size(); ++c) {
    FStart[c] = at;
    const int size = static_cast<int>(FChunks[c]->Rows.size());
    if (c + 1 < FChunks.size() && size != kChunkRows) FUniform = false;
    at += size;
  }
  FCount = at;
}

std::pair<size_t, int> TRowSet::Find(int index) const {
  if (FUniform) return {static_cast<size_t>(index / kChunkRows), index % kChunkRows};
  const auto it = std::upper_bound(FStart.begin(), FStart.end(), index);
  const size_t c = static_cast<size_t>(it - FStart.begin()) - 1;
  return {c, index - FStart[c]};
}

const TDbRow& TRowSet::operator[](int index) const {
  const auto [c, off] = Find(index);
  return *FChunks[c]->Rows[static_cast<size_t>(off)];
}

uint64_t TRowSet::SeqAt(int index) const {
  const auto [c, off] = Find(index);
  return FChunks[c]->Seqs[static_cast<size_t>(off)];
}

int TRowSet::LowerBound(uint64_t seq) const {
  // The first chunk whose last number is not below seq holds the place.
  const auto chunk = std::partition_point(
      FChunks.begin(), FChunks.end(),
      [seq](const std::shared_ptr<const Chunk>& ch) { return ch->Seqs.back() < seq; });
  if (chunk == FChunks.end()) return FCount;
  const size_t c = static_cast<size_t>(chunk - FChunks.begin());
  const auto& seqs = (*chunk)->Seqs;
  return FStart[c] +
         static_cast<int>(std::lower_bound(seqs.begin(), seqs.end(), seq) - seqs.begin());
}

int TRowSet::IndexOfSeq(uint64_t seq) const {
  const int at = LowerBound(seq);
  return at < FCount && SeqAt(at) == seq ? at : -1;
}

std::shared_ptr<const TRowSet> TRowSet::Inserted(uint64_t seq, TDbRow row) const {
  auto next = std::make_shared<TRowSet>(*this);
  const int at = LowerBound(seq);
  if (next->FChunks.empty()) {
    auto chunk = std::make_shared<Chunk>();
    chunk->Rows.push_back(std::make_shared<const TDbRow>(std::move(row)));
    chunk->Seqs.push_back(seq);
    next->FChunks.push_back(std::move(chunk));
    next->Rebuild();
    return next;
  }
  // A row at the very end goes into the last chunk while it has room, so appends keep the
  // chunks full and positions a matter of division.
  size_t c;
  int off;
  if (at == FCount) {
    c = FChunks.size() - 1;
    off = static_cast<int>(FChunks[c]->Rows.size());
  } else {
    std::tie(c, off) = Find(at);
  }
  auto chunk = std::make_shared<Chunk>(*FChunks[c]);
  chunk->Rows.insert(chunk->Rows.begin() + off, std::make_shared<const TDbRow>(std::move(row)));
  chunk->Seqs.insert(chunk->Seqs.begin() + off, seq);
  if (static_cast<int>(chunk->Rows.size()) > kChunkRows) {
    // Split: the front keeps kChunkRows rows, so a chunk never grows without bound.
    auto tail = std::make_shared<Chunk>();
    tail->Rows.assign(std::make_move_iterator(chunk->Rows.begin() + kChunkRows),
                      std::make_move_iterator(chunk->Rows.end()));
    tail->Seqs.assign(chunk->Seqs.begin() + kChunkRows, chunk->Seqs.end());
    chunk->Rows.resize(kChunkRows);
    chunk->Seqs.resize(kChunkRows);
    next->FChunks[c] = std::move(chunk);
    next->FChunks.insert(next->FChunks.begin() + static_cast<std::ptrdiff_t>(c) + 1,
                         std::move(tail));
  } else {
    next->FChunks[c] = std::move(chunk);
  }
  next->Rebuild();
  return next;
}

std::shared_ptr<const TRowSet> TRowSet::Replaced(int index, TDbRow row) const {
  auto next = std::make_shared<TRowSet>(*this);
  const auto [c, off] = Find(index);
  auto chunk = std::make_shared<Chunk>(*FChunks[c]);
  chunk->Rows[static_cast<size_t>(off)] = std::make_shared<const TDbRow>(std::move(row));
  next->FChunks[c] = std::move(chunk);
  return next;
}

std::shared_ptr<const TRowSet> TRowSet::Erased(int index) const {
  auto next = std::make_shared<TRowSet>(*this);
  const auto [c, off] = Find(index);
  if (FChunks[c]->Rows.size() == 1) {
    next->FChunks.erase(next->FChunks.begin() + static_cast<std::ptrdiff_t>(c));
  } else {
    auto chunk = std::make_shared<Chunk>(*FChunks[c]);
    chunk->Rows.erase(chunk->Rows.begin() + off);
    chunk->Seqs.erase(chunk->Seqs.begin() + off);
    next->FChunks[c] = std::move(chunk);
  }
  next->Rebuild();
  return next;
}
