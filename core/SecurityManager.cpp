#include "core/SecurityManager.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "core/NameRules.h"
#include "core/Password.h"
#include "core/detail/DataSetScope.h"
#include "core/detail/DataSetWatch.h"
#include "core/detail/PermissionIndex.h"
#include "platform/data/SqliteTable.h"
#include "platform/data/StoreTable.h"

namespace {

// Slots of the watched bindings, in WatchedBindings() order.
enum Slot { sUsers, sUserGrants, sGroups, sGroupGrants, sMembers, sPermissions, sCount };

bool FeedsIndex(int slot) {
  return slot == sUserGrants || slot == sGroupGrants || slot == sMembers;
}

using Snapshot = std::vector<std::pair<std::string, TVariant>>;

Snapshot TakeSnapshot(const TDataSet& ds) {
  Snapshot s;
  s.reserve(static_cast<size_t>(ds.FieldCount()));
  for (int i = 0; i < ds.FieldCount(); ++i) {
    const TField* f = ds.Fields(i);
    s.emplace_back(f->FieldName(), f->AsVariant());
  }
  return s;
}

const TVariant* ValueOf(const Snapshot& s, const std::string& field) {
  for (const auto& [name, value] : s)
    if (SameText(name, field)) return &value;
  return nullptr;
}

nlohmann::json ToJson(const TVariant& v) {
  switch (v.VarType()) {
    case TVarType::Empty:
    case TVarType::Null:
      return nullptr;
    case TVarType::Boolean:
      return v.AsBoolean();
    case TVarType::Integer:
      return v.AsInteger();
    case TVarType::Float:
      return v.AsFloat();
    case TVarType::DateTime:
      return DateTimeToStr(v.AsDateTime());
    default:
      return v.AsString();
  }
}

// Column values as a JSON object; the password column is left out (see OnAfterPost).
nlohmann::json ValuesJson(const Snapshot& s, const std::string& passwordField) {
  nlohmann::json j = nlohmann::json::object();
  for (const auto& [name, value] : s)
    if (passwordField.empty() || !SameText(name, passwordField)) j[name] = ToJson(value);
  return j;
}

std::string Dump(const nlohmann::json& j) {
  // Names are stored exactly, invalid UTF-8 included; the trail must still be written.
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

struct TzamSecurityManager::Watched {
  std::unique_ptr<detail::TDataSetWatch> Watch;
  Snapshot Old;  // the record before the edit or delete in progress
  bool HaveOld = false;
  bool Inserting = false;
};

const TClassInfo& TzamSecurityManager::StaticClassInfo() {
  using M = TzamSecurityManager;
  static const TClassInfo info =
      TClassBuilder<M>("TzamSecurityManager", &TComponent::StaticClassInfo())
          .Object<TzamUserBindary>("UserBindary", &M::UserBindary)
          .Object<TzamGroupBindary>("GroupBindary", &M::GroupBindary)
          .Object<TzamPermissionBindary>("PermissionBindary", &M::PermissionBindary)
          .Object<TzamAuditBindary>("AuditBindary", &M::AuditBindary)
          .String("Version", &M::Version, &M::SetVersion, kZamVersion)
          .Build();
  return info;
}

TzamSecurityManager::TzamSecurityManager(TComponent* owner)
    : TComponent(owner),
      FUserBindary(std::make_unique<TzamUserBindary>(*this, this, "UserBindary")),
      FGroupBindary(std::make_unique<TzamGroupBindary>(*this, this, "GroupBindary")),
      FPermissionBindary(std::make_unique<TzamPermissionBindary>(*this, this, "PermissionBindary")),
      FAuditBindary(std::make_unique<TzamAuditBindary>(*this, this, "AuditBindary")),
      FIndex(std::make_unique<detail::TPermissionIndex>()) {
  for (int i = 0; i < sCount; ++i) FWatches.push_back(std::make_unique<Watched>());
}

TzamSecurityManager::~TzamSecurityManager() {
  DropWatches();
}

std::vector<TzamBindary*> TzamSecurityManager::WatchedBindings() const {
  return {FUserBindary.get(),
          FUserBindary->UserPermissions(),
          FGroupBindary.get(),
          FGroupBindary->GroupPermissions(),
          FGroupBindary->GroupMembershipBindary(),
          FPermissionBindary.get()};
}

void TzamSecurityManager::SyncWatches() {
  if (HasState(csDestroying)) return;
  const std::vector<TzamBindary*> bindings = WatchedBindings();
  for (int slot = 0; slot < sCount; ++slot) {
    TDataSet* ds = bindings[static_cast<size_t>(slot)]->FindDataSet();
    Watched& w = *FWatches[static_cast<size_t>(slot)];
    TDataSet* watched = w.Watch ? w.Watch->DataSet() : nullptr;
    if (watched == ds) continue;
    w.Watch.reset();
    w.HaveOld = false;
    if (FeedsIndex(slot)) FIndexValid = false;
    if (!ds) continue;
    FreeNotification(ds);
    detail::TDataSetHandlers h;
    h.BeforeEdit = [this, slot](TDataSet* d) { OnBeforeEdit(slot, d); };
    h.BeforePost = [this, slot](TDataSet* d) { OnBeforePost(slot, d); };
    h.AfterPost = [this, slot](TDataSet* d) { OnAfterPost(slot, d); };
    h.BeforeDelete = [this, slot](TDataSet* d) { OnBeforeDelete(slot, d); };
    h.AfterDelete = [this, slot](TDataSet* d) { OnAfterDelete(slot, d); };
    w.Watch = std::make_unique<detail::TDataSetWatch>(*ds, std::move(h));
  }
}

void TzamSecurityManager::DropWatches() {
  for (auto& w : FWatches) w->Watch.reset();
}

void TzamSecurityManager::Loaded() {
  TComponent::Loaded();
  SyncWatches();
}

void TzamSecurityManager::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation != opRemove || HasState(csDestroying)) return;
  for (auto& w : FWatches)
    if (w->Watch && w->Watch->DataSet() == component) {
      w->Watch->Forget();
      w->Watch.reset();
      w->HaveOld = false;
      FIndexValid = false;
    }
  bool cleared = false;
  for (TzamBindary* b : WatchedBindings())
    if (b->DataSource() == component) {
      b->ClearDataSource();
      cleared = true;
    }
  if (FAuditBindary->DataSource() == component) FAuditBindary->ClearDataSource();
  if (cleared) SyncWatches();
}

// --- Watch handlers ------------------------------------------------------------------------

void TzamSecurityManager::OnBeforeEdit(int slot, TDataSet* ds) {
  Watched& w = *FWatches[static_cast<size_t>(slot)];
  w.Old = TakeSnapshot(*ds);
  w.HaveOld = true;
}

void TzamSecurityManager::OnBeforeDelete(int slot, TDataSet* ds) {
  Watched& w = *FWatches[static_cast<size_t>(slot)];
  // Deleting from edit mode drops the edit first: the stored record is the one from before.
  if (ds->State() == dsEdit && w.HaveOld) return;
  w.Old = TakeSnapshot(*ds);
  w.HaveOld = true;
}

void TzamSecurityManager::OnBeforePost(int slot, TDataSet* ds) {
  CheckPostedName(slot, *ds);
  if (slot == sUsers) HashPostedPassword(*ds);
  FWatches[static_cast<size_t>(slot)]->Inserting = ds->State() == dsInsert;
}

void TzamSecurityManager::OnAfterPost(int slot, TDataSet* ds) {
  Watched& w = *FWatches[static_cast<size_t>(slot)];
  if (FeedsIndex(slot)) FIndexValid = false;
  if (slot == sUsers && SignedIn()) {
    // An administrator may have changed the signed-in user's own record.
    const TField* name = ds->FindField(FUserBindary->UserNameField());
    const TField* pw = FUserBindary->PasswordField().empty()
                           ? nullptr
                           : ds->FindField(FUserBindary->PasswordField());
    if (name && pw && name->AsString() == FCurrentUser) FCurrentPassword = pw->AsString();
  }
  // The row is stored whether or not its audit row can be: the next edit starts afresh.
  try {
    RecordAudit(slot, w.Inserting ? "insert" : "update", ds);
  } catch (...) {
    w.HaveOld = false;
    w.Inserting = false;
    throw;
  }
  w.HaveOld = false;
  w.Inserting = false;
}

void TzamSecurityManager::OnAfterDelete(int slot, TDataSet* ds) {
  if (FeedsIndex(slot)) FIndexValid = false;
  RecordAudit(slot, "delete", ds);
  FWatches[static_cast<size_t>(slot)]->HaveOld = false;
}

void TzamSecurityManager::ForgetOldRecord(const TDataSet* ds) {
  for (auto& w : FWatches)
    if (w->Watch && w->Watch->DataSet() == ds) w->HaveOld = false;
}

void TzamSecurityManager::CheckPostedName(int slot, TDataSet& ds) {
  TzamNameKind kind;
  switch (slot) {
    case sUsers:
      kind = TzamNameKind::User;
      break;
    case sGroups:
      kind = TzamNameKind::Group;
      break;
    case sPermissions:
      kind = TzamNameKind::Permission;
      break;
    default:
      return;  // grants and memberships only refer to names stored here
  }
  const std::vector<std::string> keys = WatchedBindings()[static_cast<size_t>(slot)]->KeyFields();
  if (keys.empty() || keys.front().empty()) return;
  const TField* field = ds.FindField(keys.front());
  if (!field) return;
  const TVariant value = field->AsVariant();
  // A record stored before names were checked can still be edited (disabled, stamped at
  // sign-in, given a new description) as long as its name stays as it was.
  const Watched& w = *FWatches[static_cast<size_t>(slot)];
  if (ds.State() == dsEdit && w.HaveOld)
    if (const TVariant* before = ValueOf(w.Old, keys.front()); before && *before == value) return;
  ZamCheckName(kind, value.IsNull() ? std::string() : value.AsString());
}

void TzamSecurityManager::HashPostedPassword(TDataSet& users) {
  const std::string& name = FUserBindary->PasswordField();
  if (name.empty()) return;
  TField* field = users.FindField(name);
  if (!field || field->IsNull()) return;
  const std::string value = field->AsString();
  if (value.empty() || IsPasswordHash(value)) return;
  field->SetAsString(HashPassword(value));
}

void TzamSecurityManager::RecordAudit(int slot, const char* operation, TDataSet* ds) {
  if (!FAuditBindary->FindDataSet()) return;
  Watched& w = *FWatches[static_cast<size_t>(slot)];
  TzamBindary* binding = WatchedBindings()[static_cast<size_t>(slot)];
  const std::string passwordField = slot == sUsers ? FUserBindary->PasswordField() : "";
  const bool deleting = std::string_view(operation) == "delete";
  const bool inserting = std::string_view(operation) == "insert";
  const bool haveOld = w.HaveOld && !inserting;

  TzamAuditEntry e;
  e.At = Now();
  e.UserName = FCurrentUser;
  if (const auto* table = dynamic_cast<const TSqliteTable*>(ds))
    e.TableName = table->TableName();
  else
    e.TableName = binding->Path();
  e.Operation = operation;

  Snapshot now;
  if (!deleting) now = TakeSnapshot(*ds);
  const Snapshot& keySource = deleting ? w.Old : now;
  nlohmann::json key = nlohmann::json::array();
  for (const std::string& f : binding->KeyFields()) {
    const TVariant* v = ValueOf(keySource, f);
    key.push_back(v ? ToJson(*v) : nlohmann::json(nullptr));
  }
  e.Key = Dump(key);
  if (haveOld) e.OldValues = Dump(ValuesJson(w.Old, passwordField));
  if (!deleting) {
    nlohmann::json values = ValuesJson(now, passwordField);
    if (!passwordField.empty()) {
      const TVariant* after = ValueOf(now, passwordField);
      const TVariant* before = haveOld ? ValueOf(w.Old, passwordField) : nullptr;
      const bool changed =
          after && (before ? !(*before == *after) : !after->IsNull() && !after->AsString().empty());
      if (changed) values[passwordField] = "(changed)";
    }
    e.NewValues = Dump(values);
  }
  FAuditBindary->Record(e);
}

std::vector<TzamAuditEntry> TzamSecurityManager::ReadAuditTrail() {
  return FAuditBindary->ReadAll();
}

// --- Effective permissions -----------------------------------------------------------------

std::vector<int64_t> TzamSecurityManager::SourceStamps() const {
  // Commits of other connections move SQLite's data_version; our own writes through the
  // bound datasets reach the watch handlers instead. One look per connection.
  std::vector<int64_t> stamps;
  const TSqliteConnection* seen[3] = {};
  int seenCount = 0;
  const TzamBindary* sources[] = {FUserBindary->UserPermissions(),
                                  FGroupBindary->GroupPermissions(),
                                  FGroupBindary->GroupMembershipBindary()};
  for (const TzamBindary* b : sources) {
    TDataSet* ds = b->FindDataSet();
    const auto* table = dynamic_cast<const TSqliteTable*>(ds);
    if (ds && !table) {
      // Other drivers (PostgreSQL) have no database-wide stamp: the table's own reads stand
      // in for it, and EnsureIndex asks the table whether others wrote since.
      stamps.push_back(static_cast<int64_t>(ds->ReadCount()));
      continue;
    }
    TSqliteConnection* c = table ? table->Connection() : nullptr;
    if (!c || !c->Connected() || std::find(seen, seen + seenCount, c) != seen + seenCount) continue;
    seen[seenCount++] = c;
    stamps.push_back(c->ChangeStamp().DataVersion);
  }
  return stamps;
}

bool TzamSecurityManager::OtherDriversChanged() const {
  const TzamBindary* sources[] = {FUserBindary->UserPermissions(),
                                  FGroupBindary->GroupPermissions(),
                                  FGroupBindary->GroupMembershipBindary()};
  for (const TzamBindary* b : sources) {
    TDataSet* ds = b->FindDataSet();
    if (ds && !dynamic_cast<const TSqliteTable*>(ds) && ds->ChangedInDatabase()) return true;
  }
  return false;
}

void TzamSecurityManager::EnsureIndex() {
  SyncWatches();
  std::vector<int64_t> stamps = SourceStamps();
  if (FIndexValid && stamps == FIndexStamps && !OtherDriversChanged()) return;
  struct Source {
    TDataSet* DataSet;
    const std::string* A;
    const std::string* B;
    void (detail::TPermissionIndex::*Add)(const std::string&, const std::string&);
  };
  auto* ug = FUserBindary->UserPermissions();
  auto* gg = FGroupBindary->GroupPermissions();
  auto* mb = FGroupBindary->GroupMembershipBindary();
  const Source sources[] = {
      {&ug->RequireDataSet(), &ug->UserNameField(), &ug->PermissionField(),
       &detail::TPermissionIndex::AddUserGrant},
      {&gg->RequireDataSet(), &gg->GroupNameField(), &gg->PermissionField(),
       &detail::TPermissionIndex::AddGroupGrant},
      {&mb->RequireDataSet(), &mb->UserNameField(), &mb->GroupNameField(),
       &detail::TPermissionIndex::AddMembership},
  };
  // A table with a record being edited cannot be scanned without posting it: answer from
  // the index as it is and try again on the next call.
  for (const Source& s : sources)
    if (s.DataSet->State() == dsEdit || s.DataSet->State() == dsInsert) return;

  auto index = std::make_unique<detail::TPermissionIndex>();
  for (const Source& s : sources) {
    detail::TOpenScope open(*s.DataSet);
    const TField* a = s.DataSet->FieldByName(*s.A);
    const TField* b = s.DataSet->FieldByName(*s.B);
    detail::TCursorKeeper keep(*s.DataSet);
    for (s.DataSet->First(); !s.DataSet->Eof(); s.DataSet->Next())
      ((*index).*s.Add)(a->AsString(), b->AsString());
  }
  FIndex = std::move(index);
  FIndexValid = true;
  // The stamps from before the scan: a commit that raced it shows up as a change next time.
  // (For other drivers a scan's re-read moves the stamp once more: one needless rebuild.)
  FIndexStamps = std::move(stamps);
}

bool TzamSecurityManager::HasPermission(const std::string& permission) {
  if (!SignedIn()) return false;
  return UserHasPermission(FCurrentUser, permission);
}

// The grant and membership tables as views of one table store, open: the store's current
// rows and indexes answer, so a grant another session made counts at once and no session
// keeps an index of its own.
struct TzamSecurityManager::StoreSources {
  TStoreTable* UserGrants;
  TStoreTable* GroupGrants;
  TStoreTable* Members;
};

bool TzamSecurityManager::FindStoreSources(StoreSources& s) const {
  s.UserGrants = dynamic_cast<TStoreTable*>(FUserBindary->UserPermissions()->FindDataSet());
  s.GroupGrants = dynamic_cast<TStoreTable*>(FGroupBindary->GroupPermissions()->FindDataSet());
  s.Members = dynamic_cast<TStoreTable*>(FGroupBindary->GroupMembershipBindary()->FindDataSet());
  if (!s.UserGrants || !s.GroupGrants || !s.Members) return false;
  for (TStoreTable* t : {s.UserGrants, s.GroupGrants, s.Members})
    if (!t->Active() || t->Store() != s.UserGrants->Store()) return false;
  s.UserGrants->Store()->SyncIfDue();  // what other processes committed counts too
  return true;
}

std::vector<std::string> TzamSecurityManager::StoreGroupsOf(const StoreSources& s,
                                                            const std::string& userName) const {
  const auto* mb = FGroupBindary->GroupMembershipBindary();
  const int group = s.Members->FieldByName(mb->GroupNameField())->Index();
  std::vector<std::string> groups;
  s.Members->ForEachCurrent(mb->UserNameField(), TVariant(userName),
                            [&](const std::vector<TVariant>& row) {
                              groups.push_back(row[static_cast<size_t>(group)].AsString());
                              return true;
                            });
  return groups;
}

bool TzamSecurityManager::UserHasPermission(const std::string& userName,
                                            const std::string& permission) {
  StoreSources s;
  if (!FindStoreSources(s)) {
    EnsureIndex();
    return FIndex->Has(userName, permission);
  }
  const auto* ug = FUserBindary->UserPermissions();
  const auto* gg = FGroupBindary->GroupPermissions();
  const auto stop = [](const std::vector<TVariant>&) { return false; };
  if (s.UserGrants->ForEachCurrent(ug->UserNameField() + ";" + ug->PermissionField(),
                                   VarArrayOf({TVariant(userName), TVariant(permission)}), stop))
    return true;
  for (const std::string& group : StoreGroupsOf(s, userName))
    if (s.GroupGrants->ForEachCurrent(gg->GroupNameField() + ";" + gg->PermissionField(),
                                      VarArrayOf({TVariant(group), TVariant(permission)}), stop))
      return true;
  return false;
}

bool TzamSecurityManager::StoreGrantHolders(const std::string& permission,
                                            const TzamAccessChange& without,
                                            std::set<std::string>& groups,
                                            std::set<std::string>& candidates) {
  StoreSources s;
  if (!FindStoreSources(s)) return false;
  const auto* ug = FUserBindary->UserPermissions();
  const auto* gg = FGroupBindary->GroupPermissions();
  const auto* mb = FGroupBindary->GroupMembershipBindary();
  // The store's key look-ups answer instead of scans: a revoke on a big data set would
  // otherwise read every grant (100,000 rows) twice.
  for (const TDataSet* ds :
       {static_cast<TDataSet*>(s.UserGrants), static_cast<TDataSet*>(s.GroupGrants),
        static_cast<TDataSet*>(s.Members)})
    if (ds->State() == dsEdit || ds->State() == dsInsert)
      throw EDatabaseError("Cannot read the current rows while a record is being edited");
  const auto holds = [](const auto& list, const auto& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
  };
  const auto column = [](const TDataSet& ds, const std::string& field) {
    return static_cast<size_t>(ds.FieldByName(field)->Index());
  };
  const size_t grantGroup = column(*s.GroupGrants, gg->GroupNameField());
  s.GroupGrants->ForEachCurrent(
      gg->PermissionField(), TVariant(permission), [&](const std::vector<TVariant>& row) {
        const std::string g = row[grantGroup].AsString();
        if (!holds(without.Groups, g) && !holds(without.GroupGrants, std::make_pair(g, permission)))
          groups.insert(g);
        return true;
      });
  const size_t grantUser = column(*s.UserGrants, ug->UserNameField());
  s.UserGrants->ForEachCurrent(ug->PermissionField(), TVariant(permission),
                               [&](const std::vector<TVariant>& row) {
                                 const std::string u = row[grantUser].AsString();
                                 if (!holds(without.UserGrants, std::make_pair(u, permission)))
                                   candidates.insert(u);
                                 return true;
                               });
  const size_t memberUser = column(*s.Members, mb->UserNameField());
  for (const std::string& g : groups)
    s.Members->ForEachCurrent(mb->GroupNameField(), TVariant(g),
                              [&](const std::vector<TVariant>& row) {
                                const std::string u = row[memberUser].AsString();
                                if (!holds(without.Memberships, std::make_pair(u, g)))
                                  candidates.insert(u);
                                return true;
                              });
  return true;
}

std::vector<std::string> TzamSecurityManager::EffectivePermissions(const std::string& userName) {
  StoreSources s;
  if (!FindStoreSources(s)) {
    EnsureIndex();
    return FIndex->PermissionsOf(userName);
  }
  const auto* ug = FUserBindary->UserPermissions();
  const auto* gg = FGroupBindary->GroupPermissions();
  std::vector<std::string> result;
  const auto collect = [&result](const TStoreTable& t, const std::string& field) {
    const int at = t.FieldByName(field)->Index();
    return [&result, at](const std::vector<TVariant>& row) {
      result.push_back(row[static_cast<size_t>(at)].AsString());
      return true;
    };
  };
  s.UserGrants->ForEachCurrent(ug->UserNameField(), TVariant(userName),
                               collect(*s.UserGrants, ug->PermissionField()));
  for (const std::string& group : StoreGroupsOf(s, userName))
    s.GroupGrants->ForEachCurrent(gg->GroupNameField(), TVariant(group),
                                  collect(*s.GroupGrants, gg->PermissionField()));
  std::sort(result.begin(), result.end());
  result.erase(std::unique(result.begin(), result.end()), result.end());
  return result;
}
