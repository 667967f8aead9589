// Removals that take a subject away with everything referring to it, and the holders of a
// permission, both read from the current tables.
#include <algorithm>
#include <set>

#include "core/SecurityManager.h"
#include "core/detail/DataSetScope.h"
#include "platform/data/PgTable.h"
#include "platform/data/SqliteTable.h"
#include "platform/data/StoreTable.h"
#include "platform/rtl/Log.h"

// Every row of DataSet whose Fields (";"-separated) hold Values goes.
struct TzamSecurityManager::RemovalStep {
  TzamBindary* Binding;
  std::string Fields;
  TVariant Values;
};

namespace {

using Row = std::vector<std::pair<std::string, TVariant>>;

struct TDeletedRow {
  TDataSet* DataSet;
  std::string KeyFields;
  Row Values;
};

Row RowOf(const TDataSet& ds) {
  Row r;
  for (int i = 0; i < ds.FieldCount(); ++i)
    r.emplace_back(ds.Fields(i)->FieldName(), ds.Fields(i)->AsVariant());
  return r;
}

std::string JoinedKey(const TzamBindary& b) {
  std::string out;
  for (const std::string& f : b.KeyFields()) {
    if (f.empty()) continue;
    if (!out.empty()) out += ';';
    out += f;
  }
  return out;
}

TVariant KeyValues(const Row& row, const std::string& keyFields) {
  std::vector<TVariant> values;
  size_t start = 0;
  while (start <= keyFields.size()) {
    size_t end = keyFields.find(';', start);
    if (end == std::string::npos) end = keyFields.size();
    const std::string name = keyFields.substr(start, end - start);
    for (const auto& [field, value] : row)
      if (SameText(field, name)) values.push_back(value);
    start = end + 1;
  }
  switch (values.size()) {  // keys have one column or two
    case 1:
      return values[0];
    case 2:
      return VarArrayOf({values[0], values[1]});
    default:
      throw EDatabaseError("Key fields '" + keyFields + "' do not match the row");
  }
}

// The store every dataset (and the audit one, when there is one) is a view of, or nullptr.
TTableStore* CommonStore(const std::vector<TDataSet*>& sets, TDataSet* audit) {
  TTableStore* store = nullptr;
  std::vector<TDataSet*> all = sets;
  if (audit) all.push_back(audit);
  for (TDataSet* ds : all) {
    auto* view = dynamic_cast<TStoreTable*>(ds);
    if (!view || (store && view->Store() != store)) return nullptr;
    store = view->Store();
  }
  return store;
}

TDbConnection* ConnectionOf(TDataSet* ds) {
  if (auto* t = dynamic_cast<TSqliteTable*>(ds)) return t->Connection();
  if (auto* t = dynamic_cast<TPgTable*>(ds)) return t->Connection();
  return nullptr;
}

// A dataset in the middle of an edit would post it on the first cursor move.
void RequireBrowsing(TDataSet& ds) {
  if (ds.State() == dsEdit || ds.State() == dsInsert) ds.Cancel();
}

// Puts a deleted row back (its own audited insert).
void Reinstate(const TDeletedRow& d) {
  TDataSet& ds = *d.DataSet;
  RequireBrowsing(ds);
  ds.Append();
  try {
    for (const auto& [name, value] : d.Values)
      if (!value.IsNull() && !value.IsEmpty()) ds.FieldByName(name)->SetAsVariant(value);
    ds.Post();
  } catch (...) {
    if (ds.State() == dsInsert) ds.Cancel();
    throw;
  }
}

bool Holds(const std::vector<std::pair<std::string, std::string>>& pairs, const std::string& a,
           const std::string& b) {
  return std::find(pairs.begin(), pairs.end(), std::make_pair(a, b)) != pairs.end();
}

bool Holds(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Calls f on every record of the current table (re-read when the database changed), leaving
// the cursor where it was.
template <class F>
void ScanCurrent(TDataSet& ds, F&& f) {
  if (ds.State() == dsEdit || ds.State() == dsInsert)
    throw EDatabaseError("Cannot read the current rows while a record is being edited");
  detail::TOpenScope open(ds);
  detail::TCursorKeeper keep(ds);
  for (ds.First(); !ds.Eof(); ds.Next()) f();
}

}  // namespace

void TzamSecurityManager::RunRemoval(const std::vector<RemovalStep>& steps) {
  SyncWatches();
  std::vector<TDataSet*> sets;
  for (const RemovalStep& s : steps) {
    TDataSet& ds = s.Binding->RequireDataSet();
    if (std::find(sets.begin(), sets.end(), &ds) == sets.end()) sets.push_back(&ds);
  }
  for (TDataSet* ds : sets) {
    if (!ds->Active()) ds->Open();
    RequireBrowsing(*ds);
  }

  const auto deleteAll = [&](std::vector<TDeletedRow>* done) {
    for (const RemovalStep& s : steps) {
      TDataSet& ds = s.Binding->RequireDataSet();
      const std::string key = JoinedKey(*s.Binding);
      ds.First();  // the current table, not the rows last shown
      while (ds.Locate(s.Fields, s.Values)) {
        Row row = RowOf(ds);
        try {
          ds.Delete();
        } catch (...) {
          // Deleted, but what came after it (its audit row) failed: it must come back too.
          if (done) {
            ds.First();
            if (!ds.Locate(key, KeyValues(row, key))) done->push_back({&ds, key, std::move(row)});
          }
          throw;
        }
        if (done) done->push_back({&ds, key, std::move(row)});
      }
    }
  };

  // One transaction when every table, the audit table with them, is on one connection of
  // this process's own.
  TDbConnection* connection = ConnectionOf(sets.front());
  for (TDataSet* ds : sets)
    if (ConnectionOf(ds) != connection) connection = nullptr;
  TDataSet* audit = FAuditBindary->FindDataSet();
  if (audit && ConnectionOf(audit) != connection) connection = nullptr;
  if (connection && connection->InTransaction()) connection = nullptr;
  TTableStore* store = connection ? nullptr : CommonStore(sets, audit);

  if (connection || store) {
    try {
      if (store)
        store->Transaction([&] { deleteAll(nullptr); });
      else
        connection->Transaction([&] { deleteAll(nullptr); });
    } catch (...) {
      // The database has every row back; the datasets still show them deleted.
      std::vector<TDataSet*> shown = sets;
      if (audit) shown.push_back(audit);
      for (TDataSet* ds : shown) {
        try {
          RequireBrowsing(*ds);
          if (ds->Active()) ds->Refresh();
        } catch (const std::exception& e) {
          LogLine(std::string("Re-reading a table after a refused removal failed: ") + e.what());
        }
        ForgetOldRecord(ds);
      }
      FIndexValid = false;
      throw;
    }
    return;
  }

  std::vector<TDeletedRow> done;
  try {
    deleteAll(&done);
  } catch (...) {
    for (auto it = done.rbegin(); it != done.rend(); ++it) {
      try {
        Reinstate(*it);
      } catch (const std::exception& e) {
        LogLine(std::string("Putting back a row of a refused removal failed: ") + e.what());
      }
    }
    FIndexValid = false;
    throw;
  }
}

bool TzamSecurityManager::RemoveUser(const std::string& userName) {
  SyncWatches();
  TzamUserBindary& users = *FUserBindary;
  TDataSet& ds = users.RequireDataSet();
  if (!ds.Active()) ds.Open();
  RequireBrowsing(ds);
  ds.First();
  if (!ds.Locate(users.UserNameField(), TVariant(userName))) return false;
  const TzamUserAccessBindary& grants = *users.UserPermissions();
  const TzamGroupMembershipBindary& members = *FGroupBindary->GroupMembershipBindary();
  RunRemoval(
      {{users.UserPermissions(), grants.UserNameField(), TVariant(userName)},
       {FGroupBindary->GroupMembershipBindary(), members.UserNameField(), TVariant(userName)},
       {&users, users.UserNameField(), TVariant(userName)}});
  return true;
}

bool TzamSecurityManager::RemoveGroup(const std::string& groupName) {
  SyncWatches();
  TzamGroupBindary& groups = *FGroupBindary;
  TDataSet& ds = groups.RequireDataSet();
  if (!ds.Active()) ds.Open();
  RequireBrowsing(ds);
  ds.First();
  if (!ds.Locate(groups.GroupNameField(), TVariant(groupName))) return false;
  const TzamGroupAccessBindary& grants = *groups.GroupPermissions();
  const TzamGroupMembershipBindary& members = *groups.GroupMembershipBindary();
  RunRemoval({{groups.GroupPermissions(), grants.GroupNameField(), TVariant(groupName)},
              {groups.GroupMembershipBindary(), members.GroupNameField(), TVariant(groupName)},
              {&groups, groups.GroupNameField(), TVariant(groupName)}});
  return true;
}

bool TzamSecurityManager::RemovePermission(const std::string& name, const std::string& formName) {
  SyncWatches();
  TzamPermissionBindary& permissions = *FPermissionBindary;
  TDataSet& ds = permissions.RequireDataSet();
  if (!ds.Active()) ds.Open();
  RequireBrowsing(ds);
  const std::string& nameField = permissions.PermissionNameField();
  const std::string& formField = permissions.FormNameField();
  // Without a form column a name is one permission.
  const std::string rowFields = formField.empty() ? nameField : nameField + ";" + formField;
  const TVariant rowKey =
      formField.empty() ? TVariant(name) : VarArrayOf({TVariant(name), TVariant(formName)});
  ds.First();
  if (!ds.Locate(rowFields, rowKey)) return false;
  int sameName = 0;
  ScanCurrent(ds, [&] {
    const TField* f = ds.FieldByName(nameField);
    if (!f->IsNull() && f->AsString() == name) ++sameName;
  });
  std::vector<RemovalStep> steps;
  if (sameName <= 1) {
    TzamUserAccessBindary& ug = *FUserBindary->UserPermissions();
    TzamGroupAccessBindary& gg = *FGroupBindary->GroupPermissions();
    steps.push_back({&ug, ug.PermissionField(), TVariant(name)});
    steps.push_back({&gg, gg.PermissionField(), TVariant(name)});
  }
  steps.push_back({&permissions, rowFields, rowKey});
  RunRemoval(steps);
  return true;
}

// Without the table store: every grant and membership scanned.
void TzamSecurityManager::ScanGrantHolders(const std::string& permission,
                                           const TzamAccessChange& without,
                                           std::set<std::string>& groups,
                                           std::set<std::string>& candidates) {
  TzamUserAccessBindary& ug = *FUserBindary->UserPermissions();
  TzamGroupAccessBindary& gg = *FGroupBindary->GroupPermissions();
  TzamGroupMembershipBindary& mb = *FGroupBindary->GroupMembershipBindary();
  {
    TDataSet& ds = gg.RequireDataSet();
    ScanCurrent(ds, [&] {
      const std::string g = ds.FieldByName(gg.GroupNameField())->AsString();
      if (ds.FieldByName(gg.PermissionField())->AsString() == permission &&
          !Holds(without.Groups, g) && !Holds(without.GroupGrants, g, permission))
        groups.insert(g);
    });
  }
  {
    TDataSet& ds = ug.RequireDataSet();
    ScanCurrent(ds, [&] {
      const std::string u = ds.FieldByName(ug.UserNameField())->AsString();
      if (ds.FieldByName(ug.PermissionField())->AsString() == permission &&
          !Holds(without.UserGrants, u, permission))
        candidates.insert(u);
    });
  }
  if (!groups.empty()) {
    TDataSet& ds = mb.RequireDataSet();
    ScanCurrent(ds, [&] {
      const std::string u = ds.FieldByName(mb.UserNameField())->AsString();
      const std::string g = ds.FieldByName(mb.GroupNameField())->AsString();
      if (groups.count(g) && !Holds(without.Memberships, u, g)) candidates.insert(u);
    });
  }
}

std::vector<std::string> TzamSecurityManager::HoldersOf(const std::string& permission,
                                                        const TzamAccessChange& without) {
  SyncWatches();
  TzamUserBindary& ub = *FUserBindary;
  std::set<std::string> candidates;
  std::set<std::string> groups;
  if (!StoreGrantHolders(permission, without, groups, candidates))
    ScanGrantHolders(permission, without, groups, candidates);
  std::vector<std::string> holders;
  if (candidates.empty()) return holders;
  // The user editor asks while its record is in an edit: the others are read through a cursor
  // of their own, the edited record as it is stored (the caller names what the edit takes away).
  TDataSet& bound = ub.RequireDataSet();
  std::unique_ptr<TDataSet> cursor;
  if (bound.State() == dsEdit || bound.State() == dsInsert) cursor = bound.NewCursor();
  TDataSet& users = cursor ? *cursor : bound;
  ScanCurrent(users, [&] {
    const std::string u = users.FieldByName(ub.UserNameField())->AsString();
    if (candidates.count(u) && !Holds(without.Users, u) && Enabled(users)) holders.push_back(u);
  });
  std::sort(holders.begin(), holders.end());
  holders.erase(std::unique(holders.begin(), holders.end()), holders.end());
  return holders;
}
