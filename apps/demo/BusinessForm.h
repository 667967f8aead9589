// The demo's business form: an order entry whose components obey the form policies stored
// for it, with the form-policy designer one click away for the users entitled to it.
//
// Every time the form is rendered, and before each of the session's events, it puts its
// components back as it made them and applies the policies stored for it to the signed-in
// user of its security manager, so a grant, a revocation or a policy saved meanwhile counts
// at once: without an enable/disable policy's permission its components are disabled,
// without a show/hide policy's they are not shown, without a read-only policy's they cannot
// be edited. The server ignores events of disabled and hidden components, whatever the
// browser sends, so a button whose permission was just revoked does nothing even on a page
// drawn before. The file turns the launcher's LiveUpdates on: what another administrator
// changes in the user's rights re-applies the policies in a push turn, so the page shows it
// without a click (package/policy/LivePolicyForm.h).
//
// "Form Policies" (btFormPolicies) is shown only to users holding
// kDemoDesignPoliciesPermission; it opens the designer on this form, which requires that
// permission (the launcher's RequiredPermission) and closes once it is revoked. The button
// itself and Close are in the launcher's ignore list, so no policy can lock a user out of
// either.
//
// The form is designed in apps/demo/OrderForm.json (open it with the designer): the
// constructor reads it, and the handlers the file names are this class's methods. The file
// carries a security store of its own for designing policies; here the session's manager
// takes its place.
//
// Lifetime: created without owner through CreateIWForm<TDemoBusinessForm>(manager); Close
// releases it. The manager must outlive the form.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/web/Web.h"

class TzamSecurityManager;
class TzamFormPolicy;
class TzamIWFormPolicyDlg;

// The permission that shows the business form's "Form Policies" button.
inline constexpr const char* kDemoDesignPoliciesPermission = "Design form policies";

class TDemoBusinessForm : public TIWAppForm {
 public:
  // Raises Exception (with the file's path, line and column) when the form file does not read.
  TDemoBusinessForm(TComponent* owner, TzamSecurityManager& manager);

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  TIWRegion* rgBanner;
  TIWLabel* lbTitle;
  TIWRegion* rgBody;
  TIWLabel* lbCustomer;
  TIWEdit* edCustomer;
  TIWLabel* lbAmount;
  TIWEdit* edAmount;
  TIWCheckBox* cbPriority;
  TIWButton* btSave;
  TIWButton* btDelete;
  TIWLabel* lbStatus;
  TIWRegion* rgCommands;
  TIWButton* btFormPolicies;
  TIWButton* btClose;
  TzamFormPolicy* FormPolicy;
  TzamIWFormPolicyDlg* PolicyDlg;

 private:
  void IWAppFormRender(TObject* sender);
  // Before each event too: the server then refuses a click on a button whose permission
  // went since the page was drawn, instead of letting it work once more.
  void IWAppFormCheckRights(TObject* sender, bool& allow, std::string& message);
  // Regions hold controls; a policy on them would hide or disable whole parts of the page.
  void zamIWFormPolicyDlg1FilterComponent(TObject* sender, TComponent* component, bool& allow);
  // The components as the policies leave them for the signed-in user now.
  void ApplyLook();
  void btSaveClick(TObject* sender);
  void btDeleteClick(TObject* sender);
  void btFormPoliciesClick(TObject* sender);
  void btCloseClick(TObject* sender);
  // The session's manager in place of the store the file brings for the designer.
  void UseSessionStore();
  // Each component's Enabled, Visible and ReadOnly as the form made them.
  void RememberLook();
  void RestoreLook();

  TzamSecurityManager& FManager;
  struct TLook {
    TComponent* Component;
    std::vector<std::pair<const char*, bool>> Values;
  };
  std::vector<TLook> FLook;
};
