// The audit trail as the History page shows it: entries newest first, narrowed to those
// naming one user, group or permission, or made by one person, in words ("granted Approve
// orders to clerk", "changed user clerk: Enabled true to false"). A password never shows: the
// core records only that it changed.
//
// Read with SQL, because a shared store does not hold the trail's rows (it is written, never
// kept): through the store's connection for a TStoreTable, through the table's own connection
// for an SQLite or PostgreSQL table; over any other dataset the rows are read one by one.
// The filter is a parameterised condition on the table name, the record's key (a JSON array,
// matched as text at its start or end) and the user column; only the newest `limit` rows
// are fetched (and one more, to tell whether there are more).
#pragma once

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
};

struct THistoryPageOfEntries {
  std::vector<THistoryEntry> Entries;  // newest first
  bool More = false;                   // older entries match too
};

THistoryPageOfEntries ReadHistory(TzamSecurityManager& manager, THistorySubject subject,
                                  const std::string& name, int limit);

// The words of one entry, from its table's kind, operation, key and values (JSON objects).
std::string DescribeAudit(THistoryKind kind, const std::string& operation,
                          const std::vector<std::string>& key, const std::string& oldValues,
                          const std::string& newValues);
