#include "package/security/LiveSecurityForm.h"

#include <vector>

#include "core/SecurityManager.h"
#include "package/security/TreeViewSink.h"
#include "package/security/uIWSecDlgForm.h"
#include "platform/data/StoreTable.h"
#include "platform/data/TableStore.h"
#include "platform/web/Application.h"

namespace {

TStoreTable* StoreOf(TDataSet* ds) {
  auto* t = dynamic_cast<TStoreTable*>(ds);
  return t && t->Store() && !t->TableName().empty() ? t : nullptr;
}

}  // namespace

TLiveSecurityForm::TLiveSecurityForm(TIWSecDlgForm& form) : FForm(form) {
  TzamSecurityManager* manager = form.SecurityManager();
  TIWApplication* app = form.WebApplication();
  if (!manager || !app || !app->Waker()) return;
  TzamUserBindary& users = *manager->UserBindary();
  TzamGroupBindary& groups = *manager->GroupBindary();
  const std::array<TDataSet*, kTables> sets{
      users.FindDataSet(),
      users.UserPermissions()->FindDataSet(),
      groups.FindDataSet(),
      groups.GroupPermissions()->FindDataSet(),
      groups.GroupMembershipBindary()->FindDataSet(),
      manager->PermissionBindary()->FindDataSet(),
  };
  for (std::size_t i = 0; i < kTables; ++i) {
    TStoreTable* t = StoreOf(sets[i]);
    // All six in one store, or the form cannot tell what changed: no live updates then.
    if (!t || (FStore && t->Store() != FStore)) return;
    FStore = t->Store();
    FNames[i] = t->TableName();
  }
  for (std::size_t i = 0; i < kTables; ++i) Moved(i);
  // The waker only schedules a turn: it runs with the store's locks held.
  // What the session writes itself, its own command has shown already (and marked): a push
  // after it would only reset the looks that command set.
  FListener = FStore->Subscribe([app, wake = app->Waker()] {
    if (TIWApplication::Current() != app) wake();
  });
  form.SetOnPush([this](TObject*) { Push(); });
  // What was missed under an editor is taken in when the form shows again.
  TNotifyEvent render = form.OnRender();
  form.SetOnRender([this, render](TObject* sender) {
    if (FMissed && FForm.WebApplication()->ActiveForm() == &FForm) {
      FMissed = false;
      Push();
    }
    if (render) render(sender);
  });
}

TLiveSecurityForm::~TLiveSecurityForm() {
  if (FListener) FStore->Unsubscribe(FListener);
}

bool TLiveSecurityForm::Moved(std::size_t table) {
  std::shared_ptr<const TRowSet> now = FStore->Rows(FNames[table]);
  if (!FSeen[table].owner_before(now) && !now.owner_before(FSeen[table])) return false;
  FSeen[table] = now;
  return true;
}

void TLiveSecurityForm::Push() {
  if (!FStore) return;
  // An editor on top has a record of these tables in edit: reading them through their
  // datasets now would move it.
  if (FForm.WebApplication()->ActiveForm() != &FForm) {
    FMissed = true;
    return;
  }
  // What other servers wrote is taken in here too, when the store's interval allows.
  FStore->SyncIfDue();
  bool moved[kTables];
  for (std::size_t i = 0; i < kTables; ++i) moved[i] = Moved(i);
  // Users and their grants fill the two user trees; groups, their grants and the membership
  // the group trees, whose members come with the membership refresh after them.
  const bool users = moved[0] || moved[1];
  const bool groups = moved[2] || moved[3] || moved[4];
  const bool permissions = moved[5];
  if (!FForm.IsPostBack) return;  // the first render builds them from what is there then
  if (!users && !groups && !permissions) return;
  // A rebuild leaves its items collapsed; what the person had opened stays open.
  const std::array<TIWTreeView*, 6> all{FForm.tvUsers,        FForm.tvPermissions,
                                        FForm.tvGroups,       FForm.tvPermGroups,
                                        FForm.tvGroupMembers, FForm.tvUserMembers};
  std::array<std::vector<TSecItemKey>, 6> open;
  // Only made items can be open: walking them makes none of those standing as keys.
  for (std::size_t t = 0; t < all.size(); ++t)
    for (int k = 0; k < all[t]->Items().MadeCount(); ++k)
      if (const TIWTreeViewItem* item = all[t]->Items().Made(k); item->Expanded())
        open[t].push_back(SecItemKeyOf(*item));
  // Only the trees whose tables moved, so that the others send nothing; the refreshes keep
  // each other's highlights as after an editor's OK.
  if (users) FForm.RefreshUsers();
  if (groups) {
    FForm.RefreshGroups();
    FForm.RefreshMembership();
  }
  if (permissions) FForm.RefreshPermissions();
  for (std::size_t t = 0; t < all.size(); ++t)
    for (const TSecItemKey& key : open[t])
      if (TIWTreeViewItem* item = FindSecItem(*all[t], key)) item->SetExpanded(true);
}

void TIWSecDlgForm::SetLiveUpdates(bool on) {
  if (on && !FLive) FLive = std::make_unique<TLiveSecurityForm>(*this);
}
