#include "apps/demo/BusinessForm.h"

#include "apps/demo/DemoFormFile.h"
#include "core/FormPolicy.h"
#include "core/SecurityManager.h"
#include "package/policy/uIWFormPolicyDlg.h"
#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/DbConnection.h"
#include "platform/rtl/TypeInfo.h"

namespace {

constexpr const char* kFormFile = "OrderForm.json";
constexpr const char* kPolicyProperties[] = {"Enabled", "Visible", "ReadOnly"};

bool IsStoreComponent(const TComponent* c) {
  return dynamic_cast<const TzamSecurityManager*>(c) || dynamic_cast<const TDataSource*>(c) ||
         dynamic_cast<const TDataSet*>(c) || dynamic_cast<const TDbConnection*>(c);
}

}  // namespace

const TClassInfo& TDemoBusinessForm::StaticClassInfo() {
  using F = TDemoBusinessForm;
  static const TClassInfo info =
      TClassBuilder<F>("TDemoBusinessForm", &TIWAppForm::StaticClassInfo())
          .Method("IWAppFormRender", &F::IWAppFormRender)
          .Method("IWAppFormCheckRights", &F::IWAppFormCheckRights)
          .Method("btSaveClick", &F::btSaveClick)
          .Method("btDeleteClick", &F::btDeleteClick)
          .Method("btFormPoliciesClick", &F::btFormPoliciesClick)
          .Method("btCloseClick", &F::btCloseClick)
          .Method("zamIWFormPolicyDlg1FilterComponent", &F::zamIWFormPolicyDlg1FilterComponent)
          .NoFactory()
          .Build();
  return info;
}

TDemoBusinessForm::TDemoBusinessForm(TComponent* owner, TzamSecurityManager& manager)
    : TIWAppForm(owner), FManager(manager) {
  // The form's name (frmOrder) is the key of its policies in the permissions table.
  ReadDemoFormFile(kFormFile, *this);
  auto part = [this]<class T>(T*& field, const char* name) {
    field = DemoFormPart<T>(*this, kFormFile, name);
  };
  part(rgBanner, "rgBanner");
  part(lbTitle, "lbTitle");
  part(rgBody, "rgBody");
  part(lbCustomer, "lbCustomer");
  part(edCustomer, "edCustomer");
  part(lbAmount, "lbAmount");
  part(edAmount, "edAmount");
  part(cbPriority, "cbPriority");
  part(btSave, "btSave");
  part(btDelete, "btDelete");
  part(lbStatus, "lbStatus");
  part(rgCommands, "rgCommands");
  part(btFormPolicies, "btFormPolicies");
  part(btClose, "btClose");
  part(FormPolicy, "FormPolicy1");
  part(PolicyDlg, "zamIWFormPolicyDlg1");
  UseSessionStore();
  RememberLook();
  // The file turns LiveUpdates on: what another administrator grants or revokes shows here.
  PolicyDlg->StartLiveUpdates([this] { ApplyLook(); });
}

void TDemoBusinessForm::UseSessionStore() {
  FormPolicy->SetSecurityManager(&FManager);
  // The file's store was never opened; whatever still refers to a part of it is told as
  // that part goes, so the order does not matter.
  for (int i = ComponentCount() - 1; i >= 0; --i)
    if (IsStoreComponent(Components(i))) delete Components(i);
}

void TDemoBusinessForm::IWAppFormCheckRights(TObject*, bool&, std::string&) {
  ApplyLook();
}

void TDemoBusinessForm::zamIWFormPolicyDlg1FilterComponent(TObject*, TComponent* component,
                                                           bool& allow) {
  allow = dynamic_cast<TIWRegion*>(component) == nullptr;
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
