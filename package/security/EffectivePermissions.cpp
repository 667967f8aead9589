#include "package/security/EffectivePermissions.h"

#include <algorithm>
#include <map>

#include "core/SecurityManager.h"
#include "platform/data/StoreTable.h"

namespace {

// Puts the cursor back and keeps the data-aware controls quiet while a table is read.
class TKeptCursor {
 public:
  explicit TKeptCursor(TDataSet& ds) : FDataSet(ds), FRecNo(ds.RecNo()) { ds.DisableControls(); }
  ~TKeptCursor() {
    try {
      if (FRecNo > 0 && FRecNo <= FDataSet.RecordCount()) FDataSet.SetRecNo(FRecNo);
    } catch (...) {  // the position is a courtesy; losing it must not hide the answer
    }
    FDataSet.EnableControls();
  }
  TKeptCursor(const TKeptCursor&) = delete;
  TKeptCursor& operator=(const TKeptCursor&) = delete;

 private:
  TDataSet& FDataSet;
  int FRecNo;
};

// Calls f with the value of `out` of every row of the binding's table whose `key` column
// holds `value` (NULLs match nothing and are not passed on).
template <class F>
void ForRows(const TzamBindary& binding, const std::string& key, const std::string& value,
             const std::string& out, F&& f) {
  TDataSet* ds = binding.FindDataSet();
  if (!ds || !ds->Active() || key.empty() || out.empty()) return;
  const TField* outField = ds->FindField(out);
  const TField* keyField = ds->FindField(key);
  if (!outField || !keyField) return;
  if (auto* store = dynamic_cast<TStoreTable*>(ds)) {
    const auto at = static_cast<size_t>(outField->Index());
    store->ForEachCurrent(key, TVariant(value), [&](const std::vector<TVariant>& row) {
      if (!row[at].IsNull()) f(row[at].AsString());
      return true;
    });
    return;
  }
  if (ds->State() != dsBrowse) return;  // reading on would post or drop the edit
  TKeptCursor keep(*ds);
  for (ds->First(); !ds->Eof(); ds->Next())
    if (!keyField->IsNull() && !outField->IsNull() && keyField->AsString() == value)
      f(outField->AsString());
}

void SyncStore(TzamSecurityManager& manager) {
  if (auto* t = dynamic_cast<TStoreTable*>(manager.UserBindary()->UserPermissions()->FindDataSet()))
    if (t->Active() && t->Store()) t->Store()->SyncIfDue();
}

std::vector<TAccessRoute> Sorted(std::map<std::string, TAccessRoute>& routes) {
  std::vector<TAccessRoute> out;
  out.reserve(routes.size());
  for (auto& [name, route] : routes) {
    std::sort(route.Groups.begin(), route.Groups.end());
    route.Groups.erase(std::unique(route.Groups.begin(), route.Groups.end()), route.Groups.end());
    out.push_back(std::move(route));
  }
  return out;
}

TAccessRoute& RouteOf(std::map<std::string, TAccessRoute>& routes, const std::string& name) {
  TAccessRoute& r = routes[name];
  r.Name = name;
  return r;
}

std::vector<std::string> Unique(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
  return v;
}

}  // namespace

std::vector<TAccessRoute> PermissionsOfUser(TzamSecurityManager& manager,
                                            const std::string& userName) {
  SyncStore(manager);
  const TzamUserAccessBindary& ug = *manager.UserBindary()->UserPermissions();
  const TzamGroupAccessBindary& gg = *manager.GroupBindary()->GroupPermissions();
  const TzamGroupMembershipBindary& mb = *manager.GroupBindary()->GroupMembershipBindary();
  std::map<std::string, TAccessRoute> routes;
  ForRows(ug, ug.UserNameField(), userName, ug.PermissionField(),
          [&](const std::string& p) { RouteOf(routes, p).Direct = true; });
  std::vector<std::string> groups;
  ForRows(mb, mb.UserNameField(), userName, mb.GroupNameField(),
          [&](const std::string& g) { groups.push_back(g); });
  for (const std::string& g : Unique(std::move(groups)))
    ForRows(gg, gg.GroupNameField(), g, gg.PermissionField(),
            [&](const std::string& p) { RouteOf(routes, p).Groups.push_back(g); });
  return Sorted(routes);
}

std::vector<TAccessRoute> HoldersOfPermission(TzamSecurityManager& manager,
                                              const std::string& permission) {
  SyncStore(manager);
  const TzamUserAccessBindary& ug = *manager.UserBindary()->UserPermissions();
  const TzamGroupAccessBindary& gg = *manager.GroupBindary()->GroupPermissions();
  const TzamGroupMembershipBindary& mb = *manager.GroupBindary()->GroupMembershipBindary();
  std::map<std::string, TAccessRoute> routes;
  ForRows(ug, ug.PermissionField(), permission, ug.UserNameField(),
          [&](const std::string& u) { RouteOf(routes, u).Direct = true; });
  std::vector<std::string> groups;
  ForRows(gg, gg.PermissionField(), permission, gg.GroupNameField(),
          [&](const std::string& g) { groups.push_back(g); });
  for (const std::string& g : Unique(std::move(groups)))
    ForRows(mb, mb.GroupNameField(), g, mb.UserNameField(),
            [&](const std::string& u) { RouteOf(routes, u).Groups.push_back(g); });
  return Sorted(routes);
}

std::string DescribeRoute(const TAccessRoute& route) {
  std::string groups;
  for (size_t i = 0; i < route.Groups.size(); ++i) {
    if (i > 0) groups += i + 1 == route.Groups.size() ? " and " : ", ";
    groups += route.Groups[i];
  }
  if (route.Groups.empty()) return route.Direct ? "direct" : "";
  return (route.Direct ? "direct and through " : "through ") + groups;
}

TDependentRows RowsOfUser(TzamSecurityManager& manager, const std::string& userName) {
  SyncStore(manager);
  const TzamUserAccessBindary& ug = *manager.UserBindary()->UserPermissions();
  const TzamGroupMembershipBindary& mb = *manager.GroupBindary()->GroupMembershipBindary();
  TDependentRows rows;
  ForRows(ug, ug.UserNameField(), userName, ug.PermissionField(),
          [&](const std::string&) { ++rows.Grants; });
  ForRows(mb, mb.UserNameField(), userName, mb.GroupNameField(),
          [&](const std::string&) { ++rows.Memberships; });
  return rows;
}

TDependentRows RowsOfGroup(TzamSecurityManager& manager, const std::string& groupName) {
  SyncStore(manager);
  const TzamGroupAccessBindary& gg = *manager.GroupBindary()->GroupPermissions();
  const TzamGroupMembershipBindary& mb = *manager.GroupBindary()->GroupMembershipBindary();
  TDependentRows rows;
  ForRows(gg, gg.GroupNameField(), groupName, gg.PermissionField(),
          [&](const std::string&) { ++rows.Grants; });
  ForRows(mb, mb.GroupNameField(), groupName, mb.UserNameField(),
          [&](const std::string&) { ++rows.Memberships; });
  return rows;
}

namespace {

bool AnyRow(const TzamBindary& binding, const std::string& key, const std::string& value,
            const std::string& out, const std::string& wanted) {
  bool found = false;
  ForRows(binding, key, value, out, [&](const std::string& v) { found = found || v == wanted; });
  return found;
}

}  // namespace

bool HoldsDirectly(TzamSecurityManager& manager, const std::string& userName,
                   const std::string& permission) {
  const TzamUserAccessBindary& ug = *manager.UserBindary()->UserPermissions();
  return AnyRow(ug, ug.UserNameField(), userName, ug.PermissionField(), permission);
}

bool GroupHolds(TzamSecurityManager& manager, const std::string& groupName,
                const std::string& permission) {
  const TzamGroupAccessBindary& gg = *manager.GroupBindary()->GroupPermissions();
  return AnyRow(gg, gg.GroupNameField(), groupName, gg.PermissionField(), permission);
}

bool IsMember(TzamSecurityManager& manager, const std::string& userName,
              const std::string& groupName) {
  const TzamGroupMembershipBindary& mb = *manager.GroupBindary()->GroupMembershipBindary();
  return AnyRow(mb, mb.UserNameField(), userName, mb.GroupNameField(), groupName);
}

bool SecurityTablesGeneration(TzamSecurityManager& manager, uint64_t& generation) {
  auto* t = dynamic_cast<TStoreTable*>(manager.UserBindary()->UserPermissions()->FindDataSet());
  if (!t || !t->Active() || !t->Store()) return false;
  t->Store()->SyncIfDue();
  generation = t->Store()->Generation();
  return true;
}
