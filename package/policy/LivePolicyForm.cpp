#include "package/policy/LivePolicyForm.h"

#include <utility>

#include "core/FormPolicy.h"
#include "core/SecurityManager.h"
#include "package/policy/uIWFormPolicyDlg.h"
#include "platform/data/StoreTable.h"
#include "platform/data/TableStore.h"
#include "platform/web/AppForm.h"
#include "platform/web/Application.h"

namespace {

TStoreTable* StoreOf(TDataSet* ds) {
  auto* t = dynamic_cast<TStoreTable*>(ds);
  return t && t->Store() && !t->TableName().empty() ? t : nullptr;
}

}  // namespace

TLivePolicyForm::TLivePolicyForm(TIWAppForm& form, TzamSecurityManager& manager,
                                 std::function<void()> apply)
    : FApply(std::move(apply)) {
  TIWApplication* app = form.WebApplication();
  if (!app || !app->Waker() || !manager.UserBindary() || !manager.GroupBindary() ||
      !manager.PermissionBindary())
    return;
  TzamUserBindary& users = *manager.UserBindary();
  TzamGroupBindary& groups = *manager.GroupBindary();
  if (!users.UserPermissions() || !groups.GroupPermissions() || !groups.GroupMembershipBindary())
    return;
  const std::array<TDataSet*, kTables> sets{
      users.FindDataSet(),
      users.UserPermissions()->FindDataSet(),
      groups.FindDataSet(),
      groups.GroupPermissions()->FindDataSet(),
      groups.GroupMembershipBindary()->FindDataSet(),
      manager.PermissionBindary()->FindDataSet(),
  };
  TTableStore* store = nullptr;
  for (std::size_t i = 0; i < kTables; ++i) {
    TStoreTable* t = StoreOf(sets[i]);
    // All in one store, or a change to one of them could go unheard.
    if (!t || (store && t->Store() != store)) return;
    store = t->Store();
    FNames[i] = t->TableName();
  }
  FStore = store;
  Moved();
  // The waker only schedules a turn: it runs with the store's locks held. What the session
  // writes itself, its own next answer shows.
  FListener = FStore->Subscribe([app, wake = app->Waker()] {
    if (TIWApplication::Current() != app) wake();
  });
}

TLivePolicyForm::~TLivePolicyForm() {
  if (FListener) FStore->Unsubscribe(FListener);
}

bool TLivePolicyForm::Moved() {
  bool moved = false;
  for (std::size_t i = 0; i < kTables; ++i) {
    std::shared_ptr<const TRowSet> now = FStore->Rows(FNames[i]);
    if (!FSeen[i].owner_before(now) && !now.owner_before(FSeen[i])) continue;
    FSeen[i] = now;
    moved = true;
  }
  return moved;
}

void TLivePolicyForm::Push() {
  if (!FStore) return;
  // What other servers wrote is taken in here too, when the store's interval allows.
  FStore->SyncIfDue();
  // Writes to the store's other tables wake the session too; they change no right.
  if (Moved() && FApply) FApply();
}

void TzamIWFormPolicyDlg::StartLiveUpdates(std::function<void()> apply) {
  if (!FLiveUpdates || FLive || !FZamFormPolicy || !FZamFormPolicy->SecurityManager()) return;
  auto* form = dynamic_cast<TIWAppForm*>(FZamFormPolicy->Owner());
  if (!form) return;
  TzamFormPolicy* policy = FZamFormPolicy;
  if (!apply) apply = [policy] { policy->ApplyPolicies(); };
  auto live =
      std::make_shared<TLivePolicyForm>(*form, *policy->SecurityManager(), std::move(apply));
  if (!live->Listening()) return;
  FLive = live;
  // The launcher may go before its form: the handler then does nothing.
  form->SetOnPush([weak = std::weak_ptr<TLivePolicyForm>(live)](TObject*) {
    if (auto l = weak.lock()) l->Push();
  });
}
