#include "platform/data/RowSet.h"

#include <algorithm>

TRowSet::TRowSet(std::vector<TDbRow> rows, uint64_t firstSeq) {
  const size_t n = rows.size();
  std::shared_ptr<Group> group;
  for (size_t at = 0; at < n; at += kChunkRows) {
    auto chunk = std::make_shared<Chunk>();
    const size_t end = std::min(n, at + kChunkRows);
    chunk->Rows.reserve(end - at);
    chunk->Seqs.reserve(end - at);
    for (size_t i = at; i < end; ++i) {
      chunk->Rows.push_back(std::make_shared<const TDbRow>(std::move(rows[i])));
      chunk->Seqs.push_back(firstSeq + i);
    }
    if (!group || static_cast<int>(group->Chunks.size()) == kGroupChunks) {
      if (group) group->Rebuild();
      group = std::make_shared<Group>();
      FGroups.push_back(group);
    }
    group->Chunks.push_back(std::move(chunk));
  }
  if (group) group->Rebuild();
  Rebuild();
}

void TRowSet::Group::Rebuild() {
  Start.resize(Chunks.size());
  Last.resize(Chunks.size());
  int at = 0;
  FullFront = true;
  for (size_t c = 0; c < Chunks.size(); ++c) {
    Start[c] = at;
    Last[c] = Chunks[c]->Seqs.back();
    const int rows = static_cast<int>(Chunks[c]->Rows.size());
    if (c + 1 < Chunks.size() && rows != kChunkRows) FullFront = false;
    at += rows;
  }
  Count = at;
}

void TRowSet::Rebuild() {
  FStart.resize(FGroups.size());
  FLast.resize(FGroups.size());
  int at = 0;
  FUniform = true;
  for (size_t g = 0; g < FGroups.size(); ++g) {
    FStart[g] = at;
    const Group& group = *FGroups[g];
    FLast[g] = group.Last.back();
    // A group that is not the last is full: kGroupChunks chunks of kChunkRows rows.
    if (!group.FullFront || (g + 1 < FGroups.size() && group.Count != kGroupChunks * kChunkRows))
      FUniform = false;
    at += group.Count;
  }
  FCount = at;
}

TRowSet::TPlace TRowSet::Find(int index) const {
  if (FUniform) {
    const int chunk = index / kChunkRows;
    return {static_cast<size_t>(chunk / kGroupChunks), static_cast<size_t>(chunk % kGroupChunks),
            index % kChunkRows};
  }
  const auto g =
      static_cast<size_t>(std::upper_bound(FStart.begin(), FStart.end(), index) - FStart.begin()) -
      1;
  const Group& group = *FGroups[g];
  const int in = index - FStart[g];
  const auto c = static_cast<size_t>(std::upper_bound(group.Start.begin(), group.Start.end(), in) -
                                     group.Start.begin()) -
                 1;
  return {g, c, in - group.Start[c]};
}

const TDbRow& TRowSet::operator[](int index) const {
  const TPlace p = Find(index);
  return *FGroups[p.Group]->Chunks[p.Chunk]->Rows[static_cast<size_t>(p.Offset)];
}

uint64_t TRowSet::SeqAt(int index) const {
  const TPlace p = Find(index);
  return FGroups[p.Group]->Chunks[p.Chunk]->Seqs[static_cast<size_t>(p.Offset)];
}

TRowSet::TPlace TRowSet::PlaceOfSeq(uint64_t seq) const {
  // The first group, then chunk, whose last number is not below seq holds the place.
  const auto g =
      static_cast<size_t>(std::lower_bound(FLast.begin(), FLast.end(), seq) - FLast.begin());
  if (g == FGroups.size()) return {g, 0, 0};
  const Group& group = *FGroups[g];
  const auto c = static_cast<size_t>(std::lower_bound(group.Last.begin(), group.Last.end(), seq) -
                                     group.Last.begin());
  const auto& seqs = group.Chunks[c]->Seqs;
  return {g, c, static_cast<int>(std::lower_bound(seqs.begin(), seqs.end(), seq) - seqs.begin())};
}

int TRowSet::LowerBound(uint64_t seq) const {
  const TPlace p = PlaceOfSeq(seq);
  if (p.Group == FGroups.size()) return FCount;
  return FStart[p.Group] + FGroups[p.Group]->Start[p.Chunk] + p.Offset;
}

int TRowSet::IndexOfSeq(uint64_t seq) const {
  const TPlace p = PlaceOfSeq(seq);
  if (p.Group == FGroups.size()) return -1;
  const Group& group = *FGroups[p.Group];
  if (group.Chunks[p.Chunk]->Seqs[static_cast<size_t>(p.Offset)] != seq) return -1;
  return FStart[p.Group] + group.Start[p.Chunk] + p.Offset;
}

const TDbRow* TRowSet::RowOfSeq(uint64_t seq) const {
  const TPlace p = PlaceOfSeq(seq);
  if (p.Group == FGroups.size()) return nullptr;
  const Chunk& chunk = *FGroups[p.Group]->Chunks[p.Chunk];
  const auto at = static_cast<size_t>(p.Offset);
  return chunk.Seqs[at] == seq ? chunk.Rows[at].get() : nullptr;
}

bool TRowSet::Differences(const TRowSet& older, const TRowSet& newer, size_t most,
                          const std::function<void(const TDbRow& row, bool inNewer)>& f) {
  struct TCursor {
    const TRowSet& Rows;
    size_t G = 0, C = 0, O = 0;
    bool End() const { return G == Rows.FGroups.size(); }
    const Group& AtGroup() const { return *Rows.FGroups[G]; }
    const Chunk& AtChunk() const { return *AtGroup().Chunks[C]; }
    uint64_t Seq() const { return AtChunk().Seqs[O]; }
    const Row& AtRow() const { return AtChunk().Rows[O]; }
    void NextGroup() {
      ++G;
      C = O = 0;
    }
    void NextChunk() {
      O = 0;
      if (++C == AtGroup().Chunks.size()) NextGroup();
    }
    void NextRow() {
      if (++O == AtChunk().Rows.size()) NextChunk();
    }
  };
  TCursor a{older}, b{newer};
  size_t calls = 0;
  auto report = [&](const Row& row, bool inNewer) {
    if (++calls > most) return false;
    f(*row, inNewer);
    return true;
  };
  while (!a.End() || !b.End()) {
    if (!a.End() && !b.End() && a.O == 0 && b.O == 0) {
      if (a.C == 0 && b.C == 0 && &a.AtGroup() == &b.AtGroup()) {
        a.NextGroup();
        b.NextGroup();
        continue;
      }
      if (&a.AtChunk() == &b.AtChunk()) {
        a.NextChunk();
        b.NextChunk();
        continue;
      }
    }
    if (b.End() || (!a.End() && a.Seq() < b.Seq())) {
      if (!report(a.AtRow(), false)) return false;
      a.NextRow();
    } else if (a.End() || b.Seq() < a.Seq()) {
      if (!report(b.AtRow(), true)) return false;
      b.NextRow();
    } else {
      if (a.AtRow() != b.AtRow() && (!report(a.AtRow(), false) || !report(b.AtRow(), true)))
        return false;
      a.NextRow();
      b.NextRow();
    }
  }
  return true;
}

std::shared_ptr<TRowSet> TRowSet::WithGroups(size_t g, std::vector<GroupPtr> groups) const {
  auto next = std::make_shared<TRowSet>(*this);
  next->FGroups.erase(next->FGroups.begin() + static_cast<std::ptrdiff_t>(g));
  next->FGroups.insert(next->FGroups.begin() + static_cast<std::ptrdiff_t>(g),
                       std::make_move_iterator(groups.begin()),
                       std::make_move_iterator(groups.end()));
  next->Rebuild();
  return next;
}

std::shared_ptr<const TRowSet> TRowSet::Inserted(uint64_t seq, TDbRow row) const {
  if (FGroups.empty()) {
    auto chunk = std::make_shared<Chunk>();
    chunk->Rows.push_back(std::make_shared<const TDbRow>(std::move(row)));
    chunk->Seqs.push_back(seq);
    auto group = std::make_shared<Group>();
    group->Chunks.push_back(std::move(chunk));
    group->Rebuild();
    auto next = std::make_shared<TRowSet>(*this);
    next->FGroups.push_back(std::move(group));
    next->Rebuild();
    return next;
  }
  // A row at the very end goes into the last chunk while it has room, so appends keep the
  // chunks and groups full and positions a matter of division.
  const int at = LowerBound(seq);
  TPlace p;
  if (at == FCount) {
    p.Group = FGroups.size() - 1;
    p.Chunk = FGroups[p.Group]->Chunks.size() - 1;
    p.Offset = static_cast<int>(FGroups[p.Group]->Chunks[p.Chunk]->Rows.size());
  } else {
    p = Find(at);
  }
  auto group = std::make_shared<Group>(*FGroups[p.Group]);
  auto chunk = std::make_shared<Chunk>(*group->Chunks[p.Chunk]);
  chunk->Rows.insert(chunk->Rows.begin() + p.Offset,
                     std::make_shared<const TDbRow>(std::move(row)));
  chunk->Seqs.insert(chunk->Seqs.begin() + p.Offset, seq);
  if (static_cast<int>(chunk->Rows.size()) > kChunkRows) {
    // Split: the front keeps kChunkRows rows, so a chunk never grows without bound.
    auto tail = std::make_shared<Chunk>();
    tail->Rows.assign(std::make_move_iterator(chunk->Rows.begin() + kChunkRows),
                      std::make_move_iterator(chunk->Rows.end()));
    tail->Seqs.assign(chunk->Seqs.begin() + kChunkRows, chunk->Seqs.end());
    chunk->Rows.resize(kChunkRows);
    chunk->Seqs.resize(kChunkRows);
    group->Chunks[p.Chunk] = std::move(chunk);
    group->Chunks.insert(group->Chunks.begin() + static_cast<std::ptrdiff_t>(p.Chunk) + 1,
                         std::move(tail));
  } else {
    group->Chunks[p.Chunk] = std::move(chunk);
  }
  std::vector<GroupPtr> groups;
  if (static_cast<int>(group->Chunks.size()) > kGroupChunks) {
    // Likewise for a group: the front keeps kGroupChunks chunks.
    auto tail = std::make_shared<Group>();
    tail->Chunks.assign(group->Chunks.begin() + kGroupChunks, group->Chunks.end());
    group->Chunks.resize(kGroupChunks);
    tail->Rebuild();
    group->Rebuild();
    groups = {std::move(group), std::move(tail)};
  } else {
    group->Rebuild();
    groups = {std::move(group)};
  }
  return WithGroups(p.Group, std::move(groups));
}

std::shared_ptr<const TRowSet> TRowSet::Replaced(int index, TDbRow row) const {
  const TPlace p = Find(index);
  auto group = std::make_shared<Group>(*FGroups[p.Group]);
  auto chunk = std::make_shared<Chunk>(*group->Chunks[p.Chunk]);
  const TDbRow& was = *chunk->Rows[static_cast<size_t>(p.Offset)];
  {
    // What was worked out from columns the write left alone holds for the new version too
    // (a sign-in stamps its user's row: the trees of names stay as they were).
    std::lock_guard<std::mutex> lock(FDerived.Lock);
    std::vector<TDerivedSlot::TEntry> kept;
    for (const auto& e : FDerived.Entries) {
      bool same = true;
      for (int c : e.Columns) {
        const auto at = static_cast<size_t>(c);
        same = same && at < was.Values.size() && at < row.Values.size() &&
               was.Values[at] == row.Values[at];
      }
      if (same) kept.push_back(e);
    }
    chunk->Rows[static_cast<size_t>(p.Offset)] = std::make_shared<const TDbRow>(std::move(row));
    group->Chunks[p.Chunk] = std::move(chunk);
    auto next = std::make_shared<TRowSet>(*this);
    next->FGroups[p.Group] = std::move(group);
    next->FDerived.Entries = std::move(kept);
    return next;
  }
}

std::shared_ptr<const TRowSet> TRowSet::Erased(int index) const {
  const TPlace p = Find(index);
  auto group = std::make_shared<Group>(*FGroups[p.Group]);
  if (group->Chunks[p.Chunk]->Rows.size() == 1) {
    group->Chunks.erase(group->Chunks.begin() + static_cast<std::ptrdiff_t>(p.Chunk));
  } else {
    auto chunk = std::make_shared<Chunk>(*group->Chunks[p.Chunk]);
    chunk->Rows.erase(chunk->Rows.begin() + p.Offset);
    chunk->Seqs.erase(chunk->Seqs.begin() + p.Offset);
    group->Chunks[p.Chunk] = std::move(chunk);
  }
  if (group->Chunks.empty()) return WithGroups(p.Group, {});
  group->Rebuild();
  return WithGroups(p.Group, {std::move(group)});
}

std::shared_ptr<const void> TRowSet::Derived(std::string_view name,
                                             const std::vector<std::shared_ptr<const void>>& with,
                                             const std::vector<int>& columns,
                                             const TDerivedMake& make) const {
  std::lock_guard<std::mutex> lock(FDerived.Lock);
  auto same = [&](const TDerivedSlot::TEntry& e) {
    if (e.Name != name || e.With.size() != with.size()) return false;
    for (size_t k = 0; k < with.size(); ++k)
      if (e.With[k].lock() != with[k]) return false;
    return true;
  };
  auto& entries = FDerived.Entries;
  for (const auto& e : entries)
    if (same(e)) return e.Value;
  std::shared_ptr<const void> value = make();
  if (!value) return value;
  // One entry per name: the one for older versions of the others is of no more use.
  std::erase_if(entries, [&](const TDerivedSlot::TEntry& e) { return e.Name == name; });
  TDerivedSlot::TEntry entry{std::string(name), {}, columns, value};
  for (const auto& w : with) entry.With.push_back(w);
  entries.push_back(std::move(entry));
  return value;
}
