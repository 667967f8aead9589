#include "package/security/AuditHistory.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <initializer_list>
#include <map>

#include "core/SecurityManager.h"
#include "platform/data/PgConnection.h"
#include "platform/data/PgTable.h"
#include "platform/data/SqliteConnection.h"
#include "platform/data/SqliteTable.h"
#include "platform/data/StoreTable.h"
#include "platform/rtl/SysUtils.h"

namespace {

std::string Quote(const std::string& id) {
  std::string out = "\"";
  for (char c : id) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

// The names a table is recorded under: the binding's path, and the table's own name.
std::vector<std::string> RecordedNames(const TzamBindary& b) {
  std::vector<std::string> names = {b.Path()};
  TDataSet* ds = b.FindDataSet();
  if (auto* t = dynamic_cast<TDbTable*>(ds)) names.push_back(t->TableName());
  if (auto* t = dynamic_cast<TStoreTable*>(ds)) names.push_back(t->TableName());
  return names;
}

struct TKinds {
  std::map<THistoryKind, std::vector<std::string>> Names;
  THistoryKind Of(const std::string& table) const {
    for (const auto& [kind, names] : Names)
      if (std::find(names.begin(), names.end(), table) != names.end()) return kind;
    return THistoryKind::Other;
  }
};

TKinds KindsOf(TzamSecurityManager& m) {
  TKinds k;
  k.Names[THistoryKind::User] = RecordedNames(*m.UserBindary());
  k.Names[THistoryKind::UserGrant] = RecordedNames(*m.UserBindary()->UserPermissions());
  k.Names[THistoryKind::Group] = RecordedNames(*m.GroupBindary());
  k.Names[THistoryKind::GroupGrant] = RecordedNames(*m.GroupBindary()->GroupPermissions());
  k.Names[THistoryKind::Membership] = RecordedNames(*m.GroupBindary()->GroupMembershipBindary());
  k.Names[THistoryKind::Permission] = RecordedNames(*m.PermissionBindary());
  return k;
}

// The first or second value of the record's key, as the schema's indexes on the trail
// compute it (a different spelling would not use them).
std::string KeyValue(const std::string& key, int i, TDbDialect dialect) {
  const std::string n = std::to_string(i);
  if (dialect == dbPostgreSQL) return "((" + key + "::jsonb) ->> " + n + ")";
  return "json_extract(" + key + ", '$[" + n + "]')";
}

struct TCondition {
  std::string Sql;
  std::vector<TVariant> Params;
};

// Entries of the kinds' tables whose key's i-th value is `name`.
void AddTerm(TCondition& c, const TKinds& kinds, std::initializer_list<THistoryKind> of, int i,
             const std::string& table, const std::string& key, TDbDialect dialect,
             const std::string& name) {
  c.Sql += c.Sql.empty() ? "(" : " OR (";
  c.Sql += KeyValue(key, i, dialect) + " = ? AND " + table + " IN (";
  c.Params.emplace_back(name);
  bool first = true;
  for (THistoryKind kind : of)
    for (const std::string& n : kinds.Names.at(kind)) {
      c.Sql += first ? "?" : ", ?";
      first = false;
      c.Params.emplace_back(n);
    }
  c.Sql += "))";
}

TCondition Condition(const TKinds& kinds, const TzamAuditBindary& a, TDbDialect dialect,
                     THistorySubject subject, const std::string& name) {
  TCondition c;
  const std::string table = Quote(a.TableNameField());
  const std::string key = Quote(a.KeyField());
  using K = THistoryKind;
  switch (subject) {
    case THistorySubject::All:
      break;
    case THistorySubject::Who:
      c.Sql = Quote(a.UserNameField()) + " = ?";
      c.Params.emplace_back(name);
      break;
    case THistorySubject::User:
      AddTerm(c, kinds, {K::User, K::UserGrant, K::Membership}, 0, table, key, dialect, name);
      break;
    case THistorySubject::Group:
      AddTerm(c, kinds, {K::Group, K::GroupGrant}, 0, table, key, dialect, name);
      AddTerm(c, kinds, {K::Membership}, 1, table, key, dialect, name);
      break;
    case THistorySubject::Permission:
      AddTerm(c, kinds, {K::Permission}, 0, table, key, dialect, name);
      AddTerm(c, kinds, {K::UserGrant, K::GroupGrant}, 1, table, key, dialect, name);
      break;
  }
  return c;
}

std::vector<std::string> KeyValues(const std::string& json) {
  std::vector<std::string> out;
  const nlohmann::json j = nlohmann::json::parse(json, nullptr, false);
  if (!j.is_array()) return out;
  for (const auto& v : j)
    out.push_back(v.is_string() ? v.get<std::string>() : v.is_null() ? "" : v.dump());
  return out;
}

std::string ValueText(const nlohmann::json& v) {
  if (v.is_string()) {
    std::string text = v.get<std::string>();
    // Date and time columns come as full date-times: a time alone on the zero date, a date
    // alone at midnight.
    if (text.size() == 19 && text[10] == ' ' && text[4] == '-' && text[13] == ':') {
      if (text.compare(0, 10, "1899-12-30") == 0)
        text.erase(0, 11);
      else if (text.compare(11, 8, "00:00:00") == 0)
        text.erase(10);
    }
    std::string out = "\"";
    out += text;
    return out += "\"";
  }
  if (v.is_null()) return "empty";
  return v.dump();
}

std::string Changes(const std::string& oldValues, const std::string& newValues) {
  const nlohmann::json before = nlohmann::json::parse(oldValues, nullptr, false);
  const nlohmann::json after = nlohmann::json::parse(newValues, nullptr, false);
  if (!after.is_object()) return "";
  std::string out;
  for (const auto& [field, value] : after.items()) {
    const bool had = before.is_object() && before.contains(field);
    if (value.is_string() && value.get<std::string>() == "(changed)" && !had) {
      out += (out.empty() ? "" : ", ") + field + " changed";
      continue;
    }
    if (had && before[field] == value) continue;
    out += (out.empty() ? "" : ", ") + field + " " +
           (had ? ValueText(before[field]) : std::string("empty")) + " to " + ValueText(value);
  }
  return out;
}

std::string At(const std::vector<std::string>& key, size_t i) {
  return i < key.size() ? key[i] : std::string();
}

template <class Row>
THistoryEntry Entry(const TKinds& kinds, const Row& r) {
  THistoryEntry e;
  e.At = r[0];
  e.Who = r[1];
  e.Kind = kinds.Of(r[2]);
  e.Key = KeyValues(r[3]);
  e.Operation = r[4];
  e.Text = DescribeAudit(e.Kind, e.Operation, e.Key, r[5], r[6]);
  return e;
}

}  // namespace

std::string DescribeAudit(THistoryKind kind, const std::string& operation,
                          const std::vector<std::string>& key, const std::string& oldValues,
                          const std::string& newValues) {
  const bool add = operation == "insert";
  const bool remove = operation == "delete";
  const std::string a = At(key, 0), b = At(key, 1);
  auto record = [&](const char* what) {
    if (add) return std::string("added ") + what + " " + a;
    if (remove) return std::string("removed ") + what + " " + a;
    const std::string changes = Changes(oldValues, newValues);
    return std::string("changed ") + what + " " + a + (changes.empty() ? "" : ": " + changes);
  };
  switch (kind) {
    case THistoryKind::User:
      return record("user");
    case THistoryKind::Group:
      return record("group");
    case THistoryKind::Permission:
      return record("permission");
    case THistoryKind::UserGrant:
      return add      ? "granted " + b + " to " + a
             : remove ? "revoked " + b + " from " + a
                      : "changed the grant of " + b + " to " + a;
    case THistoryKind::GroupGrant:
      return add      ? "granted " + b + " to group " + a
             : remove ? "revoked " + b + " from group " + a
                      : "changed the grant of " + b + " to group " + a;
    case THistoryKind::Membership:
      return add      ? "added " + a + " to group " + b
             : remove ? "removed " + a + " from group " + b
                      : "changed the membership of " + a + " in group " + b;
    case THistoryKind::Other:
      break;
  }
  std::string k;
  for (const std::string& v : key) k += (k.empty() ? "" : ", ") + v;
  return operation + " " + k;
}

THistoryPageOfEntries ReadHistory(TzamSecurityManager& manager, THistorySubject subject,
                                  const std::string& name, const THistoryRange& range) {
  THistoryPageOfEntries page;
  page.Offset = std::max<int64_t>(range.Offset, 0);
  const int limit = std::max(range.Limit, 0);
  const TzamAuditBindary& a = *manager.AuditBindary();
  TDataSet* ds = a.FindDataSet();
  if (!ds) {
    if (range.Count) page.Total = 0;
    return page;
  }
  const TKinds kinds = KindsOf(manager);
  if (subject != THistorySubject::All && name.empty()) subject = THistorySubject::All;

  std::string table;
  TTableStore* store = nullptr;
  TDbConnection* connection = nullptr;
  if (auto* t = dynamic_cast<TStoreTable*>(ds)) {
    store = t->Store();
    table = t->TableName();
  } else if (auto* t = dynamic_cast<TSqliteTable*>(ds)) {
    connection = t->Connection();
    table = t->TableName();
  } else if (auto* t = dynamic_cast<TPgTable*>(ds)) {
    connection = t->Connection();
    table = t->TableName();
  }
  if (!store && !connection) {
    // Any other dataset has no SQL to ask: every entry, filtered and windowed here.
    std::vector<TzamAuditEntry> all = manager.ReadAuditTrail();
    int64_t matched = 0;
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
      const std::vector<std::string> key = KeyValues(it->Key);
      const THistoryKind kind = kinds.Of(it->TableName);
      bool match = subject == THistorySubject::All ||
                   (subject == THistorySubject::Who && it->UserName == name);
      using K = THistoryKind;
      if (subject == THistorySubject::User)
        match = (kind == K::User || kind == K::UserGrant || kind == K::Membership) &&
                At(key, 0) == name;
      if (subject == THistorySubject::Group)
        match = ((kind == K::Group || kind == K::GroupGrant) && At(key, 0) == name) ||
                (kind == K::Membership && At(key, 1) == name);
      if (subject == THistorySubject::Permission)
        match = (kind == K::Permission && At(key, 0) == name) ||
                ((kind == K::UserGrant || kind == K::GroupGrant) && At(key, 1) == name);
      if (!match) continue;
      const int64_t at = matched++;
      if (at < page.Offset || at >= page.Offset + limit) {
        if (!range.Count && at >= page.Offset + limit) break;
        continue;
      }
      const std::vector<std::string> row = {
          DateTimeToStr(it->At), it->UserName,  it->TableName, it->Key,
          it->Operation,         it->OldValues, it->NewValues};
      page.Entries.push_back(Entry(kinds, row));
    }
    if (range.Count) page.Total = matched;
    return page;
  }

  // Insertion order ("Id" in the shipped schema) is the order of the changes.
  const bool hasId = ds->FindField("Id") != nullptr;
  const std::string order = hasId ? Quote("Id") : Quote(a.TimeField());
  std::string columns = Quote(a.TimeField()) + ", " + Quote(a.UserNameField()) + ", " +
                        Quote(a.TableNameField()) + ", " + Quote(a.KeyField()) + ", " +
                        Quote(a.OperationField()) + ", " + Quote(a.OldValuesField()) + ", " +
                        Quote(a.NewValuesField());
  if (hasId) columns += ", " + order;
  const THistoryFrom from = hasId ? range.From : THistoryFrom::Offset;
  auto run = [&](TDbConnection& conn) {
    const TCondition c = Condition(kinds, a, conn.Dialect(), subject, name);
    const std::string where = c.Sql.empty() ? "" : " WHERE " + c.Sql;
    const std::string fromTable = " FROM " + Quote(table);
    if (range.Count)
      page.Total =
          conn.Query("SELECT COUNT(*)" + fromTable + where, c.Params).at(0).at(0).AsInteger();
    if (limit == 0 || (page.Total >= 0 && page.Offset >= page.Total)) return;
    std::vector<TVariant> params = c.Params;
    std::string sql = "SELECT " + columns + fromTable;
    bool ascending = false;
    switch (from) {
      case THistoryFrom::Offset:
        sql += where + " ORDER BY " + order + " DESC LIMIT ? OFFSET ?";
        params.emplace_back(static_cast<int64_t>(limit));
        params.emplace_back(page.Offset);
        break;
      case THistoryFrom::Below:
      case THistoryFrom::Above: {
        const bool below = from == THistoryFrom::Below;
        sql += (c.Sql.empty() ? " WHERE " : " WHERE (" + c.Sql + ") AND ") + order +
               (below ? " < ?" : " > ?") + " ORDER BY " + order + (below ? " DESC" : " ASC") +
               " LIMIT ?";
        params.emplace_back(range.Key);
        params.emplace_back(static_cast<int64_t>(limit));
        ascending = !below;
        break;
      }
      case THistoryFrom::Oldest:
        sql += where + " ORDER BY " + order + " ASC LIMIT ?";
        params.emplace_back(static_cast<int64_t>(limit));
        ascending = true;
        break;
    }
    for (const auto& row : conn.Query(sql, params)) {
      std::vector<std::string> r;
      for (size_t i = 0; i < 7; ++i)
        r.push_back(row[i].IsNull() ? std::string() : row[i].AsString());
      page.Entries.push_back(Entry(kinds, r));
      if (hasId) page.Entries.back().Order = row[7].AsInteger();
    }
    if (ascending) std::reverse(page.Entries.begin(), page.Entries.end());
  };
  // The trail is only added to and no view shows it: nothing to take in after reading it.
  if (store)
    store->WithConnectionOnly(run);
  else
    run(*connection);
  return page;
}
