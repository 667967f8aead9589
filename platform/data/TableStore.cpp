#include "platform/data/TableStore.h"

#include <algorithm>
#include <exception>
#include <unordered_map>

#include "platform/data/PgChangeListener.h"
#include "platform/data/PgConnection.h"
#include "platform/data/detail/LocateIndex.h"
#include "platform/data/detail/PgDb.h"
#include "platform/rtl/SysUtils.h"

struct TTableStore::Index {
  std::vector<int> Columns;
  bool CaseInsensitive = false;
  std::unordered_map<std::string, std::vector<uint64_t>> Seqs;  // key -> rows, ascending
};

struct TTableStore::Table {
  std::string Name;
  std::unique_ptr<TTableDriver> Driver;         // FIoMutex
  std::vector<TColumnDef> Columns;              // fixed once loaded
  std::shared_ptr<const TRowSet> Rows;          // FStateMutex
  uint64_t NextSeq = 1;                         // FIoMutex
  bool AppendOnly = false;                      // fixed once loaded
  std::vector<std::unique_ptr<Index>> Indexes;  // FStateMutex
};

namespace {

int64_t SteadyNanos() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Exactly the same values, types included (TVariant's == takes 1 and 1.0 for equal).
bool SameValue(const TVariant& a, const TVariant& b) {
  return a.VarType() == b.VarType() && a == b;
}

bool SameRows(const TRowSet& now, const std::vector<TDbRow>& read) {
  if (static_cast<size_t>(now.Count()) != read.size()) return false;
  for (int i = 0; i < now.Count(); ++i) {
    const TDbRow& a = now[i];
    const TDbRow& b = read[static_cast<size_t>(i)];
    if (!SameValue(a.Key, b.Key) || a.Values.size() != b.Values.size()) return false;
    for (size_t c = 0; c < a.Values.size(); ++c)
      if (!SameValue(a.Values[c], b.Values[c])) return false;
  }
  return true;
}

// The position of the row with this key in rows, by a scan: for the rare write that finds its
// row renumbered by a re-read of the table.
int PositionOfKey(const TRowSet& rows, const TVariant& key) {
  for (int i = 0; i < rows.Count(); ++i)
    if (rows[i].Key == key) return i;
  return -1;
}

}  // namespace

TTableStore::TTableStore(std::unique_ptr<TDbConnection> connection)
    : FConnection(std::move(connection)),
      FDialect(FConnection->Dialect()),
      FWatch([this] { WatchRound(); }) {
  if (!FConnection->Connected()) FConnection->Open();
  FWatch.SetInterval(std::chrono::milliseconds(250));
}

std::unique_lock<std::timed_mutex> TTableStore::LockIo() {
  // The transaction's own thread holds the connection already.
  if (InOwnTransaction()) return {};
  std::unique_lock lock(FIoMutex, std::defer_lock);
  if (!lock.try_lock_for(FBusyWait)) throw EDatabaseUnavailable(kDatabaseBusy);
  return lock;
}

TTableStore::~TTableStore() {
  // Their threads Sync: they stop before anything goes.
  FWatch.Stop();
  FPgListener.reset();
  // The drivers use the connection: they go first.
  FTables.clear();
}

void TTableStore::Transaction(const std::function<void()>& body) {
  if (InOwnTransaction()) {
    body();
    return;
  }
  const auto io = LockIo();
  FConnection->StartTransaction();
  FTxTables.clear();
  FTxThread.store(std::this_thread::get_id());
  try {
    body();
    FConnection->Commit();
  } catch (...) {
    FTxThread.store(std::thread::id());
    try {
      if (FConnection->InTransaction()) FConnection->Rollback();
    } catch (const std::exception&) {
      // The error body raised is the one worth reporting; the tables are read again below.
    }
    // The versions published inside it show rows the database no longer has.
    for (Table* t : FTxTables) {
      try {
        ReloadLocked(*t);
      } catch (const std::exception&) {
        // Read again at the next Sync, which sees the rollback as a change.
      }
    }
    FTxTables.clear();
    throw;
  }
  FTxThread.store(std::thread::id());
  if (!FTxTables.empty()) AnnounceLocked();
  FTxTables.clear();
}

void TTableStore::SetAppendOnly(const std::string& table) {
  const auto io = LockIo();
  FAppendOnly.insert(LowerCase(table));
}

void TTableStore::RefuseIfAppendOnly(const Table& t) {
  if (t.AppendOnly)
    throw EDatabaseError("The rows of the table '" + t.Name + "' are only added, never changed.");
}

void TTableStore::Touched(Table& t) {
  if (InOwnTransaction() && std::find(FTxTables.begin(), FTxTables.end(), &t) == FTxTables.end())
    FTxTables.push_back(&t);
}

void TTableStore::WithConnection(const std::function<void(TDbConnection&)>& body) {
  const auto io = LockIo();
  body(*FConnection);
  // Row by row where the driver lists the changes: another server's writes (which a report
  // run here sees too) must not cost a whole table read again on every report.
  CatchUpAllLocked();
}

void TTableStore::WithConnectionOnly(const std::function<void(TDbConnection&)>& body) {
  std::unique_ptr<TDbConnection> side = InOwnTransaction() ? nullptr : TakeSide();
  if (!side) {
    const auto io = LockIo();
    body(*FConnection);
    return;
  }
  try {
    body(*side);
  } catch (...) {
    GiveBackSide(std::move(side));
    throw;
  }
  GiveBackSide(std::move(side));
}

void TTableStore::SetSideConnections(std::function<std::unique_ptr<TDbConnection>()> make,
                                     int most) {
  std::lock_guard lock(FSideMutex);
  FMakeSide = std::move(make);
  FSideMost = FMakeSide ? std::max(0, most) : 0;
}

std::unique_ptr<TDbConnection> TTableStore::TakeSide() {
  std::unique_lock lock(FSideMutex);
  if (FSideMost == 0) return nullptr;
  if (!FSideFreed.wait_for(lock, FBusyWait,
                           [this] { return !FSideIdle.empty() || FSideMade < FSideMost; }))
    throw EDatabaseUnavailable(kDatabaseBusy);
  if (!FSideIdle.empty()) {
    std::unique_ptr<TDbConnection> c = std::move(FSideIdle.back());
    FSideIdle.pop_back();
    return c;
  }
  ++FSideMade;
  lock.unlock();
  try {
    std::unique_ptr<TDbConnection> c = FMakeSide();
    if (!c->Connected()) c->Open();
    return c;
  } catch (...) {
    lock.lock();
    --FSideMade;
    FSideFreed.notify_one();
    throw;
  }
}

void TTableStore::GiveBackSide(std::unique_ptr<TDbConnection> c) {
  // A statement that failed inside a transaction of body's own leaves nothing open behind.
  try {
    if (c->InTransaction()) c->Rollback();
  } catch (const std::exception&) {
    // A broken connection: made again by its next statement.
  }
  std::lock_guard lock(FSideMutex);
  FSideIdle.push_back(std::move(c));
  FSideFreed.notify_one();
}

TTableStore::Table& TTableStore::Get(const std::string& table) {
  const std::string key = LowerCase(table);
  {
    std::shared_lock state(FStateMutex);
    auto it = FTables.find(key);
    if (it != FTables.end()) return *it->second;
  }
  const auto io = LockIo();
  return LoadLocked(table);
}

TTableStore::Table& TTableStore::LoadLocked(const std::string& table) {
  const std::string key = LowerCase(table);
  {
    std::shared_lock state(FStateMutex);
    auto it = FTables.find(key);
    if (it != FTables.end()) return *it->second;
  }
  auto t = std::make_unique<Table>();
  t->Name = table;
  t->Driver = FConnection->CreateTableDriver(table);
  t->AppendOnly = FAppendOnly.count(key) > 0;
  // Nobody here asks what changed in it.
  if (t->AppendOnly) t->Driver->SetUntracked();
  t->Columns = t->Driver->Describe();
  std::vector<TDbRow> rows;
  if (!t->AppendOnly) t->Driver->ReadAll(rows);
  const uint64_t n = rows.size();
  t->Rows = std::make_shared<const TRowSet>(std::move(rows), t->NextSeq);
  t->NextSeq += n;
  std::unique_lock state(FStateMutex);
  Table& result = *t;
  FTables.emplace(key, std::move(t));
  FGeneration.fetch_add(1, std::memory_order_acq_rel);
  return result;
}

void TTableStore::ReloadLocked(Table& t) {
  if (t.AppendOnly) return;
  std::vector<TDbRow> rows;
  t.Driver->ReadAll(rows);
  {
    // SQLite says only that the database changed, not which table: the tables another
    // process did not write read the same again, and keep their version, so that nobody
    // showing them does anything.
    std::shared_lock state(FStateMutex);
    if (SameRows(*t.Rows, rows)) return;
  }
  const uint64_t n = rows.size();
  auto next = std::make_shared<const TRowSet>(std::move(rows), t.NextSeq);
  t.NextSeq += n;
  std::unique_lock state(FStateMutex);
  // Every row has a new number: the indexes are built again on their next use.
  t.Indexes.clear();
  Publish(t, std::move(next));
}

void TTableStore::CatchUpLocked(Table& t) {
  if (!ApplyChangesLocked(t)) ReloadLocked(t);
}

bool TTableStore::ApplyChangesLocked(Table& t) {
  if (t.AppendOnly) return true;
  std::vector<int> key;
  for (size_t c = 0; c < t.Columns.size(); ++c)
    if (t.Columns[c].PrimaryKey) key.push_back(static_cast<int>(c));
  if (key.empty()) return false;
  std::vector<TTableDriver::TRowChange> changes;
  if (!t.Driver->ReadChanges(changes)) return false;
  if (changes.empty()) return true;
  std::vector<std::string> texts(changes.size());
  for (size_t i = 0; i < changes.size(); ++i) {
    if (changes[i].Key.size() != key.size()) return false;
    for (size_t k = 0; k < key.size(); ++k) {
      const TColumnDef& col = t.Columns[static_cast<size_t>(key[k])];
      if (!detail::AppendKeyText(col.DataType, col.Name, changes[i].Key[k], false, texts[i]))
        return false;
    }
  }
  std::unique_lock state(FStateMutex);
  Index& ix = IndexFor(t, key, false);
  std::shared_ptr<const TRowSet> rows = t.Rows;
  for (size_t i = 0; i < changes.size(); ++i) {
    TTableDriver::TRowChange& change = changes[i];
    auto it = ix.Seqs.find(texts[i]);
    const std::vector<uint64_t> seqs = it == ix.Seqs.end() ? std::vector<uint64_t>() : it->second;
    // A changed row keeps its place, as after this process's own update; an unchanged one
    // (this process's own write, listed among others') stays as it is.
    if (change.Exists && seqs.size() == 1) {
      const int at = rows->IndexOfSeq(seqs[0]);
      if (at >= 0) {
        if ((*rows)[at].Values == change.Row.Values) continue;
        RowRemoved(t, seqs[0], (*rows)[at]);
        RowAdded(t, seqs[0], change.Row);
        rows = rows->Replaced(at, std::move(change.Row));
        continue;
      }
    }
    for (uint64_t seq : seqs) {
      const int at = rows->IndexOfSeq(seq);
      if (at < 0) continue;
      RowRemoved(t, seq, (*rows)[at]);
      rows = rows->Erased(at);
    }
    if (change.Exists) {
      const uint64_t seq = t.NextSeq++;
      RowAdded(t, seq, change.Row);
      rows = rows->Inserted(seq, std::move(change.Row));
    }
  }
  if (rows != t.Rows) Publish(t, std::move(rows));
  return true;
}

// Announces a write on leaving its scope, once it has committed: at once outside a
// transaction, at the transaction's end inside one; not when the write failed.
struct TTableStore::TAnnounce {
  TTableStore& Store;
  const int Exceptions = std::uncaught_exceptions();
  ~TAnnounce() {
    if (std::uncaught_exceptions() == Exceptions && !Store.InOwnTransaction())
      Store.AnnounceLocked();
  }
};

void TTableStore::AnnounceLocked() {
  if (!FAnnounce) return;
  try {
    FConnection->ExecSQL(std::string("NOTIFY ") + kPgChangeChannel);
  } catch (const std::exception&) {
    // The others read it at their next Sync.
  }
}

void TTableStore::ListenToOtherServers() {
  auto* pg = dynamic_cast<TPgConnection*>(FConnection.get());
  if (!pg || FPgListener) return;
  {
    const auto io = LockIo();
    FAnnounce = true;
  }
  auto sync = [this] {
    try {
      Sync();
    } catch (const std::exception&) {
      // Busy or gone: the next request's Sync, or the next announcement, tries again.
    }
  };
  FPgListener =
      std::make_unique<TPgChangeListener>([pg] { return pg->OpenAnother(); }, std::move(sync));
}

void TTableStore::Publish(Table& t, std::shared_ptr<const TRowSet> rows) {
  t.Rows = std::move(rows);
  FGeneration.fetch_add(1, std::memory_order_acq_rel);
  std::lock_guard lock(FListenerMutex);
  for (const auto& [id, listener] : FListeners) listener();
}

std::shared_ptr<void> TTableStore::Shared(const std::string& name,
                                          const std::function<std::shared_ptr<void>()>& make) {
  std::lock_guard lock(FSharedMutex);
  auto it = FShared.find(name);
  if (it == FShared.end()) it = FShared.emplace(name, make()).first;
  return it->second;
}

uint64_t TTableStore::Subscribe(std::function<void()> onChange) {
  std::lock_guard lock(FListenerMutex);
  const uint64_t id = ++FLastListener;
  FListeners.emplace(id, std::move(onChange));
  // The watch never takes the listeners' lock while it holds its own.
  FWatch.SetWanted(true);
  return id;
}

void TTableStore::Unsubscribe(uint64_t id) {
  std::lock_guard lock(FListenerMutex);
  FListeners.erase(id);
  if (FListeners.empty()) FWatch.SetWanted(false);
}

void TTableStore::SetWatchInterval(std::chrono::milliseconds interval) {
  FWatch.SetInterval(interval);
}

void TTableStore::WatchRound() {
  if (SteadyNanos() < FWatchQuietUntil) return;
  std::unique_lock io(FIoMutex, std::defer_lock);
  if (!io.try_lock_for(std::chrono::milliseconds(50))) return;
  try {
    SyncLocked();
  } catch (const std::exception&) {
    // The database cannot be asked now (PostgreSQL gone): asking again every round would
    // hold the connection for a connect attempt each time, which the requests need for
    // theirs. They notice the database's return themselves; the watch looks again later.
    FWatchQuietUntil = SteadyNanos() + std::chrono::nanoseconds(std::chrono::seconds(2)).count();
  }
}

const std::vector<TColumnDef>& TTableStore::Columns(const std::string& table) {
  return Get(table).Columns;
}

std::shared_ptr<const TRowSet> TTableStore::Rows(const std::string& table) {
  Table& t = Get(table);
  std::shared_lock state(FStateMutex);
  return t.Rows;
}

bool TTableStore::Sync() {
  const int64_t asked = SteadyNanos();
  const auto io = LockIo();
  // A check that began after this call was made has seen every commit made before it: the
  // callers that queued behind one check share it.
  if (FLastSync.load(std::memory_order_relaxed) >= asked) return false;
  return SyncLocked();
}

bool TTableStore::SyncLocked() {
  FLastSync.store(SteadyNanos(), std::memory_order_relaxed);
  return CatchUpAllLocked();
}

bool TTableStore::CatchUpAllLocked() {
  bool changed = false;
  FConnection->BeginChangeChecks();
  try {
    for (auto& [name, t] : FTables) {
      if (t->AppendOnly || !t->Driver->ChangedSinceRead()) continue;
      // Catching up writes nothing but reads stamps afresh: outside the batch.
      FConnection->EndChangeChecks();
      CatchUpLocked(*t);
      FConnection->BeginChangeChecks();
      changed = true;
    }
  } catch (...) {
    FConnection->EndChangeChecks();
    throw;
  }
  FConnection->EndChangeChecks();
  return changed;
}

void TTableStore::SyncIfDue() {
  const int64_t interval =
      std::chrono::duration_cast<std::chrono::nanoseconds>(FSyncInterval).count();
  if (interval > 0 && SteadyNanos() - FLastSync.load(std::memory_order_relaxed) < interval) return;
  Sync();
}

// --- Writes ----------------------------------------------------------------------------

uint64_t TTableStore::Insert(const std::string& table, const std::vector<TVariant>& values,
                             const std::vector<bool>& assigned) {
  const auto io = LockIo();
  Table& t = LoadLocked(table);
  // Numbers and indexes must describe what the database holds before this row joins it.
  if (!t.AppendOnly && t.Driver->ChangedSinceRead()) CatchUpLocked(t);
  Touched(t);
  TDbRow stored = t.Driver->Insert(values, assigned);
  const TAnnounce announce{*this};
  const uint64_t seq = t.NextSeq++;
  if (t.AppendOnly) return seq;  // written, and nobody here reads it back
  std::unique_lock state(FStateMutex);
  RowAdded(t, seq, stored);
  Publish(t, t.Rows->Inserted(seq, std::move(stored)));
  return seq;
}

void TTableStore::Update(const std::string& table, uint64_t seq, const TDbRow& original,
                         const std::vector<TVariant>& values, const std::vector<bool>& changed) {
  const auto io = LockIo();
  Table& t = LoadLocked(table);
  if (!t.AppendOnly && t.Driver->ChangedSinceRead()) CatchUpLocked(t);
  RefuseIfAppendOnly(t);
  Touched(t);
  TDbRow stored = t.Driver->Update(original, values, changed);
  const TAnnounce announce{*this};
  std::unique_lock state(FStateMutex);
  int at = t.Rows->IndexOfSeq(seq);
  if (at < 0 || !((*t.Rows)[at].Key == original.Key)) at = PositionOfKey(*t.Rows, original.Key);
  if (at < 0) {
    // The store never had the row the database just changed: read the table again.
    state.unlock();
    ReloadLocked(t);
    return;
  }
  const uint64_t atSeq = t.Rows->SeqAt(at);
  RowRemoved(t, atSeq, (*t.Rows)[at]);
  RowAdded(t, atSeq, stored);
  Publish(t, t.Rows->Replaced(at, std::move(stored)));
}

void TTableStore::Delete(const std::string& table, uint64_t seq, const TDbRow& original) {
  const auto io = LockIo();
  Table& t = LoadLocked(table);
  if (!t.AppendOnly && t.Driver->ChangedSinceRead()) CatchUpLocked(t);
  RefuseIfAppendOnly(t);
  Touched(t);
  t.Driver->Delete(original);
  const TAnnounce announce{*this};
  std::unique_lock state(FStateMutex);
  int at = t.Rows->IndexOfSeq(seq);
  if (at < 0 || !((*t.Rows)[at].Key == original.Key)) at = PositionOfKey(*t.Rows, original.Key);
  if (at < 0) {
    state.unlock();
    ReloadLocked(t);
    return;
  }
  RowRemoved(t, t.Rows->SeqAt(at), (*t.Rows)[at]);
  Publish(t, t.Rows->Erased(at));
}

// --- Indexes ---------------------------------------------------------------------------

bool TTableStore::KeyOf(const Table& t, const Index& ix, const TDbRow& row, std::string& out) {
  out.clear();
  for (int c : ix.Columns) {
    const TColumnDef& col = t.Columns[static_cast<size_t>(c)];
    if (!detail::AppendKeyText(col.DataType, col.Name, row.Values[static_cast<size_t>(c)],
                               ix.CaseInsensitive, out))
      return false;
  }
  return true;
}

void TTableStore::AddToIndex(Index& ix, const std::string& key, uint64_t seq) {
  std::vector<uint64_t>& seqs = ix.Seqs[key];
  // Almost always a new row, numbered above every other.
  if (seqs.empty() || seqs.back() < seq)
    seqs.push_back(seq);
  else
    seqs.insert(std::lower_bound(seqs.begin(), seqs.end(), seq), seq);
}

void TTableStore::RemoveFromIndex(Index& ix, const std::string& key, uint64_t seq) {
  auto it = ix.Seqs.find(key);
  if (it == ix.Seqs.end()) return;
  std::vector<uint64_t>& seqs = it->second;
  auto at = std::lower_bound(seqs.begin(), seqs.end(), seq);
  if (at != seqs.end() && *at == seq) seqs.erase(at);
  if (seqs.empty()) ix.Seqs.erase(it);
}

void TTableStore::RowAdded(Table& t, uint64_t seq, const TDbRow& row) {
  std::string key;
  for (auto& ix : t.Indexes)
    if (KeyOf(t, *ix, row, key)) AddToIndex(*ix, key, seq);
}

void TTableStore::RowRemoved(Table& t, uint64_t seq, const TDbRow& row) {
  std::string key;
  for (auto& ix : t.Indexes)
    if (KeyOf(t, *ix, row, key)) RemoveFromIndex(*ix, key, seq);
}

TTableStore::Index& TTableStore::IndexFor(Table& t, const std::vector<int>& columns,
                                          bool caseInsensitive) {
  // REQUIRES: FStateMutex held exclusively.
  for (auto& ix : t.Indexes)
    if (ix->Columns == columns && ix->CaseInsensitive == caseInsensitive) return *ix;
  for (int c : columns)
    if (c < 0 || c >= static_cast<int>(t.Columns.size()))
      throw EDatabaseError("No column " + IntToStr(c) + " in table '" + t.Name + "'");
  auto ix = std::make_unique<Index>();
  ix->Columns = columns;
  ix->CaseInsensitive = caseInsensitive;
  const TRowSet& rows = *t.Rows;
  ix->Seqs.reserve(static_cast<size_t>(rows.Count()));
  std::string key;
  for (int i = 0; i < rows.Count(); ++i)
    if (KeyOf(t, *ix, rows[i], key)) AddToIndex(*ix, key, rows.SeqAt(i));
  t.Indexes.push_back(std::move(ix));
  return *t.Indexes.back();
}

namespace {

template <class Indexes>
auto* FindIndex(Indexes& indexes, const std::vector<int>& columns, bool caseInsensitive) {
  for (auto& ix : indexes)
    if (ix->Columns == columns && ix->CaseInsensitive == caseInsensitive) return ix.get();
  return static_cast<decltype(indexes.front().get())>(nullptr);
}

}  // namespace

int TTableStore::Find(const std::string& table, const std::vector<int>& columns,
                      bool caseInsensitive, const std::string& key, const TRowSet& rows) {
  Table& t = Get(table);
  std::string got;
  for (;;) {
    {
      std::shared_lock state(FStateMutex);
      if (const Index* ix = FindIndex(t.Indexes, columns, caseInsensitive)) {
        auto it = ix->Seqs.find(key);
        if (it != ix->Seqs.end())
          for (uint64_t seq : it->second) {
            const int at = rows.IndexOfSeq(seq);
            if (at >= 0 && KeyOf(t, *ix, rows[at], got) && got == key) return at;
          }
        if (&rows == t.Rows.get()) return -1;
        // An older version: rows it holds may since have changed. Look through it.
        for (int i = 0; i < rows.Count(); ++i)
          if (KeyOf(t, *ix, rows[i], got) && got == key) return i;
        return -1;
      }
    }
    std::unique_lock state(FStateMutex);
    IndexFor(t, columns, caseInsensitive);
  }
}

void TTableStore::ForEach(const std::string& table, const std::vector<int>& columns,
                          bool caseInsensitive, const std::string& key,
                          const std::function<bool(const TDbRow&)>& f,
                          std::shared_ptr<const TRowSet>* read) {
  Table& t = Get(table);
  for (;;) {
    {
      std::shared_lock state(FStateMutex);
      if (const Index* ix = FindIndex(t.Indexes, columns, caseInsensitive)) {
        if (read) *read = t.Rows;
        auto it = ix->Seqs.find(key);
        if (it == ix->Seqs.end()) return;
        const TRowSet& rows = *t.Rows;
        for (uint64_t seq : it->second) {
          const TDbRow* row = rows.RowOfSeq(seq);
          if (row && !f(*row)) return;
        }
        return;
      }
    }
    std::unique_lock state(FStateMutex);
    IndexFor(t, columns, caseInsensitive);
  }
}
