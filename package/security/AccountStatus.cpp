#include "package/security/AccountStatus.h"

#include "core/SecurityManager.h"
#include "package/security/TreeViewSink.h"
#include "platform/data/StoreTable.h"
#include "platform/rtl/SysUtils.h"

namespace {

// A grey that still reads on white (7:1): the marks are text to be read, not decoration.
constexpr const char* kBadgeOpen = " <span class=\"zam-badge\" style=\"color:#595959\">";
constexpr TColor kGreyed = 0x595959;

// The current version of the users table in the store, after what others committed; nullptr
// when the users are not a store's table. Every change of that table publishes a new version,
// and only that: walking 10,000 users after each grant cost more than the rest of it.
std::shared_ptr<const TRowSet> UsersVersion(TDataSet* ds) {
  auto* t = dynamic_cast<TStoreTable*>(ds);
  if (!t || !t->Active() || !t->Store()) return nullptr;
  t->Store()->SyncIfDue();
  return t->Store()->Rows(t->TableName());
}

}  // namespace

bool TAccountStatus::Refresh(TzamSecurityManager& manager) {
  const TzamUserBindary& ub = *manager.UserBindary();
  TDataSet* ds = ub.FindDataSet();
  const std::shared_ptr<const TRowSet> users = UsersVersion(ds);
  if (!users || users != FUsersRead.lock()) {
    FDisabled.clear();
    const TField* enabled = ds && ds->Active() && !ub.EnabledField().empty()
                                ? ds->FindField(ub.EnabledField())
                                : nullptr;
    const TField* name = enabled ? ds->FindField(ub.UserNameField()) : nullptr;
    if (enabled && name && ds->State() == dsBrowse) {
      const int recNo = ds->RecNo();
      ds->DisableControls();
      try {
        for (ds->First(); !ds->Eof(); ds->Next())
          if (!name->IsNull() && !manager.Enabled(*ds))  // as sign-in reads it
            FDisabled[name->AsString()].Disabled = true;
      } catch (...) {
        ds->EnableControls();
        throw;
      }
      if (recNo > 0 && recNo <= ds->RecordCount()) ds->SetRecNo(recNo);
      ds->EnableControls();
    }
    FUsersRead = users;
  }
  std::map<std::string, TState> marked = FDisabled;
  for (const auto& [user, seconds] : manager.LoginThrottle().ThrottledNames())
    marked[user].LockedFor = seconds;
  // The seconds left change all the time; what is shown changes only with locked or not.
  auto shown = [](const std::map<std::string, TState>& m) {
    std::map<std::string, std::pair<bool, bool>> s;
    for (const auto& [u, st] : m) s[u] = {st.Disabled, st.LockedFor > 0};
    return s;
  };
  const bool changed = shown(marked) != shown(FMarked);
  FMarked = std::move(marked);
  return changed;
}

TAccountStatus::TState TAccountStatus::Of(const std::string& user) const {
  auto it = FMarked.find(user);
  return it == FMarked.end() ? TState{} : it->second;
}

std::string TAccountStatus::Badge(const std::string& user) const {
  const TState s = Of(user);
  if (!s.Disabled && s.LockedFor == 0) return "";
  std::string words = s.Disabled && s.LockedFor ? "(disabled, sign-in locked)"
                      : s.Disabled              ? "(disabled)"
                                                : "(sign-in locked)";
  return kBadgeOpen + words + "</span>";
}

void TAccountStatus::Decorate(TIWTreeViewItem& item) const {
  std::string caption = item.Caption();
  if (const auto at = caption.find(kBadgeOpen); at != std::string::npos) caption.erase(at);
  const std::string& name = SecItemName(item);
  item.SetCaption(caption + Badge(name));
  const bool highlighted = item.Font().Color() == clWhite;
  if (highlighted) return;
  if (Of(name).Disabled)
    item.Font().SetColor(kGreyed);
  else if (item.Font().Color() == kGreyed)
    item.Font().SetColor(clBlue);
}

void TAccountStatus::DecorateAll(TIWTreeView& tree, bool members) const {
  TIWTreeViewItems& items = tree.Items();
  // A marked user's row is made (a key carries no badge); the rest may stay keys.
  if (const TSecItemMaker* maker = TSecItemMaker::Find(tree);
      maker && !members && !FMarked.empty()) {
    std::vector<std::uint32_t> marked;
    items.Walk([](TIWTreeViewItem&) { return true; },
               [](TIWTreeViewItem&, std::uint32_t, std::span<const std::uint32_t>) { return true; },
               [&](std::uint32_t id, std::uint32_t key, const std::uint32_t*, size_t) {
                 if (FMarked.count(maker->Name(key))) marked.push_back(id);
                 return true;
               });
    // Last first: each makes its row out of the run the one after it cut short.
    for (auto it = marked.rbegin(); it != marked.rend(); ++it) items.FindById(*it);
  }
  for (int k = 0; k < items.MadeCount(); ++k) {
    TIWTreeViewItem* item = items.Made(k);
    if ((item->Parent() != nullptr) != members) continue;
    // Only items that carry a badge or should: the rest are left untouched (and unsent).
    if (FMarked.count(SecItemName(*item)) || item->Caption().find(kBadgeOpen) != std::string::npos)
      Decorate(*item);
  }
}
