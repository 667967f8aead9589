// TLivePolicyForm: keeps a form's policies applied to what its user may do now, when another
// session (or, through the store's Sync, another server) changes a grant, a membership, a
// group's grant, a user, a group or a stored policy, without a click.
//
// It listens to the store behind the security manager's tables; a new version of one of them
// wakes the form's session, whose push turn (TIWAppForm::OnPush) applies the policies again
// when one of those tables has moved since the form last looked. The page is then sent only
// the controls whose Enabled, Visible or ReadOnly that changed. Rights are still decided at
// each event from current data (TIWAppForm::OnCheckRights): this only updates what the page
// shows.
//
// The form's OnPush is its maker's to set (to call Push), so that a handler outliving this
// object can tell it is gone.
//
// Lifetime: made once the form policy's security manager is set, in a request of the form's
// session (TzamIWFormPolicyDlg::StartLiveUpdates); it must go before the store. Without a
// store behind the tables, or outside a session that can be pushed to, it does nothing.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class TIWAppForm;
class TzamSecurityManager;
class TTableStore;
class TRowSet;

class TLivePolicyForm {
 public:
  // apply puts the form's components as the policies leave them for the signed-in user.
  TLivePolicyForm(TIWAppForm& form, TzamSecurityManager& manager, std::function<void()> apply);
  ~TLivePolicyForm();
  TLivePolicyForm(const TLivePolicyForm&) = delete;
  TLivePolicyForm& operator=(const TLivePolicyForm&) = delete;

  // False when it does nothing (see the class comment).
  bool Listening() const { return FListener != 0; }
  // The push turn: the policies are applied again when a table they depend on moved.
  void Push();

 private:
  // Users, user grants, groups, group grants, membership, permissions (with the policies).
  static constexpr std::size_t kTables = 6;
  // True when a table has a version the form has not applied (and remembers them all).
  bool Moved();

  std::function<void()> FApply;
  TTableStore* FStore = nullptr;
  std::uint64_t FListener = 0;
  std::array<std::string, kTables> FNames;
  // Weak, so that no old rows stay alive for the comparison.
  std::array<std::weak_ptr<const TRowSet>, kTables> FSeen;
};
