#include "package/security/EffectivePermissions.h"

#include <algorithm>
#include <utility>

#include "core/SecurityManager.h"
#include "platform/data/RowSet.h"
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
             const std::string& out, F&& f, std::shared_ptr<const TRowSet>* read = nullptr) {
  TDataSet* ds = binding.FindDataSet();
  if (!ds || !ds->Active() || key.empty() || out.empty()) return;
  const TField* outField = ds->FindField(out);
  const TField* keyField = ds->FindField(key);
  if (!outField || !keyField) return;
  if (auto* store = dynamic_cast<TStoreTable*>(ds)) {
    const auto at = static_cast<size_t>(outField->Index());
    store->ForEachCurrent(
        key, TVariant(value),
        [&](const std::vector<TVariant>& row) {
          if (!row[at].IsNull()) f(row[at].AsString());
          return true;
        },
        read);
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

std::vector<std::string> Unique(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
  return v;
}

// The `out` values of the rows whose `key` column holds value, sorted, each once.
std::vector<std::string> Values(const TzamBindary& binding, const std::string& key,
                                const std::string& value, const std::string& out) {
  std::vector<std::string> v;
  ForRows(binding, key, value, out, [&](std::string name) { v.push_back(std::move(name)); });
  return Unique(std::move(v));
}

// The routes through groups (sorted, each once): every `out` value of the binding's rows whose
// `key` column names one of them, with the groups that give it. One list of (name, group)
// sorted once: a permission's ~1,300 holders through ~40 groups made a tree of strings.
std::vector<TAccessRoute> ThroughGroups(const std::vector<std::string>& groups,
                                        const TzamBindary& binding, const std::string& key,
                                        const std::string& out) {
  std::vector<std::pair<std::string, size_t>> hits;
  for (size_t g = 0; g < groups.size(); ++g)
    ForRows(binding, key, groups[g], out,
            [&](std::string name) { hits.emplace_back(std::move(name), g); });
  // Groups are sorted: by (name, group) each route's groups come sorted too.
  std::sort(hits.begin(), hits.end());
  std::vector<TAccessRoute> routes;
  for (size_t i = 0; i < hits.size();) {
    TAccessRoute& r = routes.emplace_back();
    const size_t first = i;
    r.Groups.push_back(groups[hits[i].second]);
    for (++i; i < hits.size() && hits[i].first == hits[first].first; ++i)
      if (hits[i].second != hits[i - 1].second) r.Groups.push_back(groups[hits[i].second]);
    r.Name = std::move(hits[first].first);
  }
  return routes;
}

// The direct ones (sorted) and those through groups in one sorted list, each name once.
std::vector<TAccessRoute> Merged(const std::vector<std::string>& direct,
                                 const std::vector<TAccessRoute>& through) {
  std::vector<TAccessRoute> out;
  out.reserve(direct.size() + through.size());
  size_t d = 0, t = 0;
  while (d < direct.size() || t < through.size()) {
    if (t == through.size() || (d < direct.size() && direct[d] < through[t].Name)) {
      out.push_back(TAccessRoute{direct[d], true, {}});
    } else {
      out.push_back(through[t++]);
      if (d == direct.size() || direct[d] != out.back().Name) continue;
      out.back().Direct = true;
    }
    for (++d; d < direct.size() && direct[d] == out.back().Name;) ++d;
  }
  return out;
}

// More rows changed in the user grants than this since the cache's version: read afresh.
constexpr size_t kMostChanges = 64;

// The `out` values of the user grants whose `key` column holds name, sorted (once for each
// row): from the cache's list and what changed since its version, while it has one.
std::vector<std::string> DirectOf(const TzamBindary& grants, const std::string& key,
                                  const std::string& name, const std::string& out,
                                  TRoutesCache* cache) {
  auto* t = cache ? dynamic_cast<TStoreTable*>(grants.FindDataSet()) : nullptr;
  const TField* keyField = t ? t->FindField(key) : nullptr;
  const TField* outField = t ? t->FindField(out) : nullptr;
  if (cache && cache->DirectValid && keyField && outField && t->Active() && t->Store()) {
    std::shared_ptr<const TRowSet> now = t->Store()->Rows(t->TableName());
    const auto k = static_cast<size_t>(keyField->Index());
    const auto o = static_cast<size_t>(outField->Index());
    std::vector<std::pair<std::string, bool>> changes;
    auto note = [&](const TDbRow& row, bool inNewer) {
      const TVariant& kv = row.Values[k];
      const TVariant& ov = row.Values[o];
      if (!kv.IsNull() && !ov.IsNull() && kv.AsString() == name)
        changes.emplace_back(ov.AsString(), inNewer);
    };
    if (now && (now == cache->UserGrants ||
                TRowSet::Differences(*cache->UserGrants, *now, kMostChanges, note))) {
      std::vector<std::string>& direct = cache->Direct;
      for (auto& [value, added] : changes) {
        auto at = std::lower_bound(direct.begin(), direct.end(), value);
        if (added)
          direct.insert(at, std::move(value));
        else if (at != direct.end() && *at == value)
          direct.erase(at);
      }
      cache->UserGrants = std::move(now);
      return direct;
    }
  }
  std::vector<std::string> direct;
  std::shared_ptr<const TRowSet> read;
  ForRows(
      grants, key, name, out, [&](std::string value) { direct.push_back(std::move(value)); },
      cache ? &read : nullptr);
  std::sort(direct.begin(), direct.end());
  if (cache) {
    cache->DirectValid = read != nullptr;
    cache->UserGrants = std::move(read);
    cache->Direct = direct;
  }
  return direct;
}

// A cache kept for another name is started again for this one.
void Retarget(TRoutesCache* cache, const std::string& name) {
  if (!cache || cache->Name == name) return;
  *cache = TRoutesCache();
  cache->Name = name;
}

// The version of the binding's table its rows are read from; null without a store.
std::shared_ptr<const void> VersionOf(const TzamBindary& binding) {
  auto* t = dynamic_cast<TStoreTable*>(binding.FindDataSet());
  if (!t || !t->Active() || !t->Store()) return nullptr;
  return t->Store()->Rows(t->TableName());
}

// The routes through groups: from the cache while the group grants and memberships keep the
// versions they were read from, else made (and kept) now. The versions are taken before the
// rows are read, so a write landing meanwhile leaves the cache behind the current versions:
// it is made again at the next call.
template <class Make>
const std::vector<TAccessRoute>& GroupRoutes(TzamSecurityManager& manager, TRoutesCache* cache,
                                             std::vector<TAccessRoute>& made, Make&& make) {
  std::shared_ptr<const void> grants, members;
  if (cache) {
    grants = VersionOf(*manager.GroupBindary()->GroupPermissions());
    members = VersionOf(*manager.GroupBindary()->GroupMembershipBindary());
    if (grants && members && cache->ThroughValid && cache->GroupGrants.lock() == grants &&
        cache->Memberships.lock() == members)
      return cache->Through;
    cache->ThroughValid = false;
  }
  made = make();
  if (!cache || !grants || !members) return made;
  cache->GroupGrants = grants;
  cache->Memberships = members;
  cache->Through = std::move(made);
  cache->ThroughValid = true;
  return cache->Through;
}

}  // namespace

std::vector<TAccessRoute> PermissionsOfUser(TzamSecurityManager& manager,
                                            const std::string& userName, TRoutesCache* cache) {
  SyncStore(manager);
  Retarget(cache, userName);
  const TzamUserAccessBindary& ug = *manager.UserBindary()->UserPermissions();
  const TzamGroupAccessBindary& gg = *manager.GroupBindary()->GroupPermissions();
  const TzamGroupMembershipBindary& mb = *manager.GroupBindary()->GroupMembershipBindary();
  std::vector<TAccessRoute> made;
  const std::vector<TAccessRoute>& through = GroupRoutes(manager, cache, made, [&] {
    return ThroughGroups(Values(mb, mb.UserNameField(), userName, mb.GroupNameField()), gg,
                         gg.GroupNameField(), gg.PermissionField());
  });
  return Merged(DirectOf(ug, ug.UserNameField(), userName, ug.PermissionField(), cache), through);
}

std::vector<TAccessRoute> HoldersOfPermission(TzamSecurityManager& manager,
                                              const std::string& permission, TRoutesCache* cache) {
  SyncStore(manager);
  Retarget(cache, permission);
  const TzamUserAccessBindary& ug = *manager.UserBindary()->UserPermissions();
  const TzamGroupAccessBindary& gg = *manager.GroupBindary()->GroupPermissions();
  const TzamGroupMembershipBindary& mb = *manager.GroupBindary()->GroupMembershipBindary();
  std::vector<TAccessRoute> made;
  const std::vector<TAccessRoute>& through = GroupRoutes(manager, cache, made, [&] {
    return ThroughGroups(Values(gg, gg.PermissionField(), permission, gg.GroupNameField()), mb,
                         mb.GroupNameField(), mb.UserNameField());
  });
  return Merged(DirectOf(ug, ug.PermissionField(), permission, ug.UserNameField(), cache), through);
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
