#include "apps/demo/BusinessForm.h"

#include "core/FormPolicy.h"
#include "core/SecurityManager.h"
#include "package/policy/uIWFormPolicyDlg.h"
#include "platform/rtl/TypeInfo.h"
#include "platform/web/MakeControl.h"

namespace {

TIWLabel* Text(TDemoBusinessForm* form, const char* name, TIWControl* parent, const char* text) {
  TIWLabel* l = MakeControl<TIWLabel>(form, name, parent);
  l->SetCaption(text);
  return l;
}

constexpr const char* kPolicyProperties[] = {"Enabled", "Visible", "ReadOnly"};

}  // namespace

TDemoBusinessForm::TDemoBusinessForm(TComponent* owner, TzamSecurityManager& manager)
    : TIWAppForm(owner), FManager(manager) {
  // The name is the key of the form's policies in the permissions table.
  SetName("frmOrder");
  SetTitle("Order");
  rgBanner = MakeControl<TIWRegion>(this, "rgBanner", nullptr);
  rgBanner->SetAlign(alTop);
  rgBanner->SetColor(16311509);
  lbTitle = Text(this, "lbTitle", rgBanner, "Order");
  lbTitle->Font().SetBold(true);
  lbTitle->SetHeadingLevel(1);

  rgBody = MakeControl<TIWRegion>(this, "rgBody", nullptr);
  rgBody->SetAlign(alClient);
  lbCustomer = Text(this, "lbCustomer", rgBody, "Customer");
  edCustomer = MakeControl<TIWEdit>(this, "edCustomer", rgBody);
  lbCustomer->SetFocusControl(edCustomer);
  lbAmount = Text(this, "lbAmount", rgBody, "Amount");
  edAmount = MakeControl<TIWEdit>(this, "edAmount", rgBody);
  lbAmount->SetFocusControl(edAmount);
  cbPriority = MakeControl<TIWCheckBox>(this, "cbPriority", rgBody);
  cbPriority->SetCaption("Priority order");
  btSave = MakeControl<TIWButton>(this, "btSave", rgBody);
  btSave->SetCaption("Save order");
  btSave->SetOnClick([this](TObject* s) { btSaveClick(s); });
  btDelete = MakeControl<TIWButton>(this, "btDelete", rgBody);
  btDelete->SetCaption("Delete order");
  btDelete->ScriptEvents().SetValue("onClick", "return confirm(\"Delete this order?\");");
  btDelete->SetOnClick([this](TObject* s) { btDeleteClick(s); });
  lbStatus = MakeControl<TIWLabel>(this, "lbStatus", rgBody);
  lbStatus->SetLive(true);

  rgCommands = MakeControl<TIWRegion>(this, "rgCommands", nullptr);
  rgCommands->SetAlign(alBottom);
  rgCommands->SetLayout(rlHorizontal);
  btFormPolicies = MakeControl<TIWButton>(this, "btFormPolicies", rgCommands);
  btFormPolicies->SetCaption("Form Policies");
  btFormPolicies->SetOnClick([this](TObject* s) { btFormPoliciesClick(s); });
  btClose = MakeControl<TIWButton>(this, "btClose", rgCommands);
  btClose->SetCaption("Close");
  btClose->SetOnClick([this](TObject* s) { btCloseClick(s); });

  FormPolicy = MakeComponent<TzamFormPolicy>(this, "FormPolicy1");  // owned by the form
  FormPolicy->SetSecurityManager(&FManager);
  PolicyDlg = MakeComponent<TzamIWFormPolicyDlg>(this, "zamIWFormPolicyDlg1");  // owned by the form
  PolicyDlg->SetFormPolicy(FormPolicy);
  PolicyDlg->SetRequiredPermission(kDemoDesignPoliciesPermission);
  PolicyDlg->SetShowFindBoxes(true);
  PolicyDlg->IgnoreList()->Add()->SetComponent(btFormPolicies);
  PolicyDlg->IgnoreList()->Add()->SetComponent(btClose);
  // Regions hold controls; a policy on them would hide or disable whole parts of the page.
  PolicyDlg->SetOnFilterComponent(
      [](TObject*, TComponent* c, bool& allow) { allow = dynamic_cast<TIWRegion*>(c) == nullptr; });

  RememberLook();
  SetOnRender([this](TObject* s) { IWAppFormRender(s); });
  // Before each event too: the server then refuses a click on a button whose permission
  // went since the page was drawn, instead of letting it work once more.
  SetOnCheckRights([this](TObject*, bool&, std::string&) { ApplyLook(); });
}

void TDemoBusinessForm::RememberLook() {
  for (int i = 0; i < ComponentCount(); ++i) {
    TComponent* c = Components(i);
    TLook look{c, {}};
    for (const char* prop : kPolicyProperties)
      if (const TPropInfo* p = c->ClassInfo().FindProperty(prop);
          p && p->Kind == TPropKind::Boolean)
        look.Values.emplace_back(prop, GetOrdProp(*c, prop) != 0);
    if (!look.Values.empty()) FLook.push_back(std::move(look));
  }
}

void TDemoBusinessForm::RestoreLook() {
  for (const TLook& look : FLook)
    for (const auto& [prop, value] : look.Values) SetOrdProp(*look.Component, prop, value ? 1 : 0);
}

void TDemoBusinessForm::ApplyLook() {
  // From the form's own state each time, so that a deleted policy or a new grant shows.
  RestoreLook();
  FormPolicy->ApplyPolicies();
  btFormPolicies->SetVisible(FManager.HasPermission(kDemoDesignPoliciesPermission));
}

void TDemoBusinessForm::IWAppFormRender(TObject*) {
  ApplyLook();
}

void TDemoBusinessForm::btSaveClick(TObject*) {
  lbStatus->SetCaption("Saved the order of " + edCustomer->Text() + ".");
}

void TDemoBusinessForm::btDeleteClick(TObject*) {
  lbStatus->SetCaption("Deleted the order.");
}

void TDemoBusinessForm::btFormPoliciesClick(TObject*) {
  // The button is hidden from others, and the launcher checks the permission itself.
  PolicyDlg->Execute();
}

void TDemoBusinessForm::btCloseClick(TObject*) {
  Release();
}
