// TTableStore: the rows of a database's tables, held once per process and shared by every
// dataset that shows them (TStoreTable), with the one connection they are read and written
// through.
//
// A table is read on first use. A dataset over it holds a version of its rows (TRowSet) and
// its own cursor, nothing more. A write goes to the database first, through the connection's
// own driver, with its optimistic check ("Record changed by another user"), and only once
// committed becomes a new version, which every dataset takes at its next move to the first
// record; the store's key indexes are updated row by row as it publishes. What other
// processes (or other connections) commit is picked up by Sync(), once for the whole process
// instead of once per session: each loaded table whose driver says it changed (SQLite:
// data_version; PostgreSQL: the change counter) takes in the rows that changed, where the
// driver can list them (PostgreSQL's change log), else is read again whole (a table that
// reads the same keeps its version: SQLite cannot say which table changed). A row changed
// elsewhere keeps its place; one added elsewhere goes at the end, as this process's own.
// While anyone is subscribed, the store also Syncs by itself, on a thread of its own, every
// watch interval (SetWatchInterval), so that subscribers hear of writes nothing announced.
//
// Thread safety: every call may come from any thread. Database work (loading, writing,
// Sync) runs one call at a time on the connection; readers of the current versions and the
// indexes wait only while a version is published or an index is built. A call that would
// wait for the connection longer than the busy wait (default 5 s) raises
// EDatabaseUnavailable "The server is busy. Try again in a moment." instead.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/data/DbConnection.h"
#include "platform/data/RowSet.h"
#include "platform/data/StoreWatch.h"
#include "platform/data/TableDriver.h"

class TPgChangeListener;

class TTableStore {
 public:
  // Takes a new connection (no owner), opening it when closed. Raises what Open raises.
  explicit TTableStore(std::unique_ptr<TDbConnection> connection);
  ~TTableStore();
  TTableStore(const TTableStore&) = delete;
  TTableStore& operator=(const TTableStore&) = delete;

  TDbDialect Dialect() const { return FDialect; }

  // Runs body with the connection, alone (schema set-up, seeding, reports), then picks up
  // whatever it or others changed, as Sync does (row by row where the driver can list the
  // rows). Raises what body raises.
  void WithConnection(const std::function<void(TDbConnection&)>& body);
  // Runs body with the connection, alone, and takes in nothing afterwards: for statements on
  // tables no view shows (the sign-in throttle's, an append-only audit trail's), which must
  // not cost a change check. With side connections (below) body gets one of those instead,
  // so such statements neither wait for nor hold up the views' reads and writes; inside
  // Transaction, on its thread, it joins the transaction on the store's connection. Raises
  // what body raises, and EDatabaseUnavailable after the busy wait.
  void WithConnectionOnly(const std::function<void(TDbConnection&)>& body);
  // Up to `most` more connections, made by `make` when first needed and kept, for
  // WithConnectionOnly; 0 (the default) runs it on the store's connection. The store then
  // holds at most 1 + most connections, whatever the number of callers: the others wait
  // (up to the busy wait). Call it before the store is shared.
  void SetSideConnections(std::function<std::unique_ptr<TDbConnection>()> make, int most);

  // The columns of a table (read on first use; raises what the driver raises, e.g.
  // "Table 'X' does not exist") and its current rows.
  const std::vector<TColumnDef>& Columns(const std::string& table);
  std::shared_ptr<const TRowSet> Rows(const std::string& table);

  // Writes, each one transaction; the row is named by its sequence number in the rows.
  // Raise EDatabaseError as the driver does (a refused row, "Record changed by another user").
  uint64_t Insert(const std::string& table, const std::vector<TVariant>& values,
                  const std::vector<bool>& assigned);
  void Update(const std::string& table, uint64_t seq, const TDbRow& original,
              const std::vector<TVariant>& values, const std::vector<bool>& changed);
  void Delete(const std::string& table, uint64_t seq, const TDbRow& original);

  // A table that is only ever added to (an audit trail): its rows are not read into memory
  // nor read again when others add to it, inserts are written and not kept, and updates and
  // deletes are refused. Views over it show no rows. Call it before the table's first use.
  void SetAppendOnly(const std::string& table);

  // Runs body as one database transaction: the store's writes it makes from this thread
  // (TStoreTable posts and deletes) join it, so they are committed together or not at all.
  // Other threads wait for the connection meanwhile (up to the busy wait). What the writes
  // published is taken back when the transaction fails: the tables they wrote are read
  // again, and what body raised passes on. Called inside a transaction, body joins it.
  void Transaction(const std::function<void()>& body);

  // Reads again every loaded table that others changed. True when any was. Raises
  // EDatabaseError when the database cannot be asked.
  bool Sync();
  // Sync, unless the last one is more recent than the interval (default 0: always).
  void SyncIfDue();
  void SetSyncInterval(std::chrono::milliseconds interval) { FSyncInterval = interval; }
  void SetBusyWait(std::chrono::milliseconds wait) { FBusyWait = wait; }

  // On PostgreSQL, what other servers write is taken in as soon as they have committed it,
  // not only at the next Sync: this store announces each committed write (NOTIFY), and one
  // connection of its own listens for the others' announcements and Syncs on them, which
  // tells the subscribers (PgChangeListener.h). Every server sharing the tables turns it on.
  // Does nothing on other databases. Off by default. Call it before the store is shared.
  void ListenToOtherServers();

  // Exact key look-ups on the current rows, through an index per column list (built on the
  // first look-up, then kept row by row). The key is the columns' key text in order
  // (detail::AppendKeyText).
  //
  // The position in `rows` (a version of this table, current or older) of the first row
  // holding the key; -1 when none.
  int Find(const std::string& table, const std::vector<int>& columns, bool caseInsensitive,
           const std::string& key, const TRowSet& rows);
  // Calls f for every current row holding the key, in order; false from f stops. `read`,
  // when given, gets the version the rows are of.
  void ForEach(const std::string& table, const std::vector<int>& columns, bool caseInsensitive,
               const std::string& key, const std::function<bool(const TDbRow&)>& f,
               std::shared_ptr<const TRowSet>* read = nullptr);

  // What the store's users work out once and share for as long as the store lives (a pool of
  // the names its tables hold, say): what make() gave for `name` on the first ask, the same
  // object after. One make() runs at a time.
  std::shared_ptr<void> Shared(const std::string& name,
                               const std::function<std::shared_ptr<void>()>& make);

  // Moves whenever any table gets a new version: a cheap "anything changed?" for caches.
  uint64_t Generation() const { return FGeneration.load(std::memory_order_acquire); }

  // Tells of every new version of any table (this process's writes and what Sync took in):
  // onChange runs on the thread that made it, with the store's locks held, so it must not
  // call into the store, block or throw; it hands the work off (a page asks for a push).
  // Returns an id for Unsubscribe, after which onChange is neither running nor called.
  // While there is a subscriber, the store watches for what others commit (below).
  uint64_t Subscribe(std::function<void()> onChange);
  void Unsubscribe(uint64_t id);

  // What another process or connection commits (a second server on the same SQLite file, the
  // sqlite3 shell, a psql session, a server that does not announce its writes) is noticed by
  // the store itself while it has subscribers: a thread of its own Syncs every interval
  // (default 250 ms; 0: never), which tells the subscribers of what it took in. A round waits
  // at most 50 ms for a busy connection and is skipped then: the next round looks again; one
  // that cannot reach the database leaves it alone for 2 s. Without
  // subscribers the thread sleeps (it is made at the first Subscribe); the store's destructor stops
  // it.
  void SetWatchInterval(std::chrono::milliseconds interval);
  // The watch's rounds so far (a round is one Sync, or one skipped), for tests and benches.
  unsigned long WatchRounds() const { return FWatch.Rounds(); }

 private:
  struct Index;
  struct Table;

  // The table, loaded. Takes the connection's lock itself when it must load.
  Table& Get(const std::string& table);
  // The connection, alone; raises EDatabaseUnavailable after the busy wait.
  std::unique_lock<std::timed_mutex> LockIo();
  bool InOwnTransaction() const { return FTxThread.load() == std::this_thread::get_id(); }
  void Touched(Table& t);  // REQUIRES: FIoMutex held
  static void RefuseIfAppendOnly(const Table& t);
  Table& LoadLocked(const std::string& table);  // REQUIRES: FIoMutex held
  void ReloadLocked(Table& t);                  // REQUIRES: FIoMutex held
  // Takes in what others changed in t, row by row where the driver lists the changes, else
  // by reading it again. REQUIRES: FIoMutex held.
  void CatchUpLocked(Table& t);
  // CatchUpLocked for every loaded table that others changed; true when any was.
  // REQUIRES: FIoMutex held.
  bool CatchUpAllLocked();
  bool ApplyChangesLocked(Table& t);
  // Sync's work. REQUIRES: FIoMutex held.
  bool SyncLocked();
  // One round of the watch: a Sync, unless the connection stays busy.
  void WatchRound();
  // A new version of t's rows (REQUIRES: FStateMutex held exclusively).
  void Publish(Table& t, std::shared_ptr<const TRowSet> rows);
  Index& IndexFor(Table& t, const std::vector<int>& columns, bool caseInsensitive);
  static bool KeyOf(const Table& t, const Index& ix, const TDbRow& row, std::string& out);
  static void AddToIndex(Index& ix, const std::string& key, uint64_t seq);
  static void RemoveFromIndex(Index& ix, const std::string& key, uint64_t seq);
  void RowAdded(Table& t, uint64_t seq, const TDbRow& row);
  void RowRemoved(Table& t, uint64_t seq, const TDbRow& row);

  std::unique_ptr<TDbConnection> FConnection;
  TDbDialect FDialect;
  // Side connections for WithConnectionOnly: made up to FSideMost, idle ones kept.
  std::function<std::unique_ptr<TDbConnection>()> FMakeSide;
  int FSideMost = 0;
  std::mutex FSideMutex;
  std::condition_variable FSideFreed;
  std::vector<std::unique_ptr<TDbConnection>> FSideIdle;  // FSideMutex
  int FSideMade = 0;                                      // FSideMutex
  // A side connection, idle or new; null when there are none. Raises EDatabaseUnavailable
  // after the busy wait.
  std::unique_ptr<TDbConnection> TakeSide();
  void GiveBackSide(std::unique_ptr<TDbConnection> c);
  std::timed_mutex FIoMutex;              // the connection and the drivers
  mutable std::shared_mutex FStateMutex;  // the tables' current versions and indexes
  std::map<std::string, std::unique_ptr<Table>> FTables;  // key: lower-case name
  std::atomic<uint64_t> FGeneration{0};
  std::chrono::milliseconds FSyncInterval{0};
  std::chrono::milliseconds FBusyWait{5000};
  // The thread running Transaction (it holds FIoMutex throughout), and the tables it wrote.
  std::atomic<std::thread::id> FTxThread{};
  std::vector<Table*> FTxTables;
  std::set<std::string> FAppendOnly;  // lower-case names (FIoMutex)
  std::atomic<int64_t> FLastSync{0};  // steady clock, nanoseconds
  // Tells the other servers (ListenToOtherServers) that a write has committed; a failure is
  // ignored, as they catch up at their next Sync anyway. REQUIRES: FIoMutex held.
  void AnnounceLocked();
  struct TAnnounce;
  bool FAnnounce = false;     // FIoMutex
  std::mutex FListenerMutex;  // taken inside FStateMutex, never around it
  std::map<uint64_t, std::function<void()>> FListeners;  // FListenerMutex
  uint64_t FLastListener = 0;                            // FListenerMutex
  std::mutex FSharedMutex;
  std::map<std::string, std::shared_ptr<void>, std::less<>> FShared;  // FSharedMutex
  // Last: their threads call Sync, so they stop before anything Sync uses goes.
  std::unique_ptr<TPgChangeListener> FPgListener;
  int64_t FWatchQuietUntil = 0;  // steady nanoseconds; the watch's thread only
  TStoreWatch FWatch;
};
