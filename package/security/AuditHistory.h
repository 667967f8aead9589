// The audit trail as the History page shows it: entries newest first, narrowed to those
// naming one user, group or permission, or made by one person, in words ("granted Approve
// orders to clerk", "changed user clerk: Enabled true to false"). A password never shows: the
// core records only that it changed.
//
// Read with SQL, because a shared store does not hold the trail's rows (it is written, never
// kept): through the store's connection for a TStoreTable, through the table's own connection
// for an SQLite or PostgreSQL table; over any other dataset the rows are read one by one.
// The filter is a parameterised condition on the table name, the first or second value of
// the record's key (a JSON array) and the user column, written as the schema's indexes on
// the trail are (core/Schema.cpp), so that neither the count nor the window reads more of
// the trail than matches. Only the window asked for is fetched, with LIMIT and OFFSET, or
// for a move from the window before by the order column (THistoryFrom).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TzamSecurityManager;

enum class THistorySubject { All, User, Group, Permission, Who };

// What an entry is about, for the page to lead to it.
enum class THistoryKind { Other, User, UserGrant, Group, GroupGrant, Membership, Permission };

struct THistoryEntry {
  std::string At;   // as stored
  std::string Who;  // "" when nobody was signed in
  THistoryKind Kind = THistoryKind::Other;
  std::string Operation;
  std::vector<std::string> Key;  // the record's key values
  std::string Text;              // "granted Approve orders to clerk"
  int64_t Order = 0;             // its "Id" (0: the trail has none)
};

// Which of the matching entries to read, counted from the newest.
// From gives a way to the same window that does not step over the entries before it, for a
// move from a window just read (nothing written since): the entries older than Key (the
// window's oldest Order), newer than Key (its newest), or the oldest Limit of all. It is
// used when the trail has an "Id" column (the order then), else the window is found by
// Offset, which must therefore always be right.
enum class THistoryFrom { Offset, Below, Above, Oldest };

struct THistoryRange {
  int64_t Offset = 0;  // entries passed over
  int Limit = 200;
  bool Count = true;  // count every entry that matches too
  THistoryFrom From = THistoryFrom::Offset;
  int64_t Key = 0;
};

struct THistoryPageOfEntries {
  std::vector<THistoryEntry> Entries;  // newest first
  int64_t Offset = 0;                  // where Entries start among the matches
  int64_t Total = -1;                  // entries that match; -1 when not counted
};

// An empty name with a subject other than All matches everything.
THistoryPageOfEntries ReadHistory(TzamSecurityManager& manager, THistorySubject subject,
                                  const std::string& name, const THistoryRange& range);

// The words of one entry, from its table's kind, operation, key and values (JSON objects).
std::string DescribeAudit(THistoryKind kind, const std::string& operation,
                          const std::vector<std::string>& key, const std::string& oldValues,
                          const std::string& newValues);
