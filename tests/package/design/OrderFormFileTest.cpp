// The demo's order form is read from its form file (apps/demo/OrderForm.json, compiled into
// the demo): the tree it reads is the one the demo built in code before, its events reach the
// demo's handlers, and the session's security manager replaces the store the file carries
// for the designer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/demo/BusinessForm.h"
#include "apps/demo/DemoFormFile.h"
#include "core/FormPolicy.h"
#include "core/SecurityDatabase.h"
#include "core/SecurityManager.h"
#include "package/policy/uIWFormPolicyDlg.h"
#include "platform/data/SqliteConnection.h"
#include "platform/rtl/Collection.h"
#include "platform/rtl/TypeInfo.h"
#include "platform/web/WebClasses.h"

namespace {

// The value of a property path ("Font.Bold", "ScriptEvents.onClick") as a test reads it:
// a component reference as its name, an event as its handler's name, an enumeration by name.
std::string Prop(const TPersistent& object, const std::string& path) {
  const TPersistent* o = &object;
  std::string rest = path;
  for (size_t dot; (dot = rest.find('.')) != std::string::npos; rest.erase(0, dot + 1)) {
    const TPropInfo* p = o->ClassInfo().FindProperty(rest.substr(0, dot));
    if (!p || p->Kind != TPropKind::Object) return "(no object " + path + ")";
    o = p->GetObject(*o);
  }
  const TPropInfo* p = o->ClassInfo().FindProperty(rest);
  if (!p) return "(no property " + path + ")";
  switch (p->Kind) {
    case TPropKind::Component: {
      const TComponent* c = p->GetComponent(*o);
      return c ? c->Name() : "(none)";
    }
    case TPropKind::Event: {
      const auto* c = dynamic_cast<const TComponent*>(o);
      std::string name = c ? c->EventMethodName(p->Name) : "";
      if (!p->EventAssigned(*o)) name += " (unbound)";
      return name;
    }
    case TPropKind::Enum:
      return p->EnumNames.at(static_cast<size_t>(p->GetValue(*o).AsInteger()));
    case TPropKind::Boolean:
      return p->GetValue(*o).AsBoolean() ? "true" : "false";
    case TPropKind::Object:
      return "(object " + path + ")";
    default:
      return p->GetValue(*o).AsString();
  }
}

struct Row {
  const char* Name;
  const char* Class;
  std::vector<std::pair<const char*, const char*>> Props;
};

// The order form as the demo built it in code, component by component in creation order.
const std::vector<Row>& TheOrderForm() {
  static const std::vector<Row> rows = {
      {"rgBanner", "TIWRegion", {{"Align", "alTop"}, {"Color", "16311509"}}},
      {"lbTitle",
       "TIWLabel",
       {{"Parent", "rgBanner"},
        {"Caption", "Order"},
        {"Font.Bold", "true"},
        {"HeadingLevel", "1"}}},
      {"rgBody", "TIWRegion", {{"Align", "alClient"}}},
      {"lbCustomer",
       "TIWLabel",
       {{"Parent", "rgBody"}, {"Caption", "Customer"}, {"FocusControl", "edCustomer"}}},
      {"edCustomer", "TIWEdit", {{"Parent", "rgBody"}, {"Text", ""}, {"ReadOnly", "false"}}},
      {"lbAmount",
       "TIWLabel",
       {{"Parent", "rgBody"}, {"Caption", "Amount"}, {"FocusControl", "edAmount"}}},
      {"edAmount", "TIWEdit", {{"Parent", "rgBody"}}},
      {"cbPriority", "TIWCheckBox", {{"Parent", "rgBody"}, {"Caption", "Priority order"}}},
      {"btSave",
       "TIWButton",
       {{"Parent", "rgBody"}, {"Caption", "Save order"}, {"OnClick", "btSaveClick"}}},
      {"btDelete",
       "TIWButton",
       {{"Parent", "rgBody"},
        {"Caption", "Delete order"},
        {"OnClick", "btDeleteClick"},
        {"ScriptEvents.onClick", "return confirm(\"Delete this order?\");"}}},
      {"lbStatus", "TIWLabel", {{"Parent", "rgBody"}, {"Caption", ""}, {"Live", "true"}}},
      {"rgCommands", "TIWRegion", {{"Align", "alBottom"}, {"Layout", "rlHorizontal"}}},
      {"btFormPolicies",
       "TIWButton",
       {{"Parent", "rgCommands"},
        {"Caption", "Form Policies"},
        {"OnClick", "btFormPoliciesClick"}}},
      {"btClose",
       "TIWButton",
       {{"Parent", "rgCommands"}, {"Caption", "Close"}, {"OnClick", "btCloseClick"}}},
      {"FormPolicy1", "TzamFormPolicy", {}},
      {"zamIWFormPolicyDlg1",
       "TzamIWFormPolicyDlg",
       {{"FormPolicy", "FormPolicy1"},
        {"RequiredPermission", "Design form policies"},
        {"ShowFindBoxes", "true"},
        {"LiveUpdates", "true"},
        {"OnFilterComponent", "zamIWFormPolicyDlg1FilterComponent"}}},
  };
  return rows;
}

TEST(OrderFormFile, TheDemoReadsTheFormItBuiltInCode) {
  TzamSecurityManager manager(nullptr);
  TDemoBusinessForm form(nullptr, manager);
  EXPECT_EQ(form.Name(), "frmOrder");
  EXPECT_EQ(form.Title(), "Order");
  EXPECT_EQ(Prop(form, "OnRender"), "IWAppFormRender");
  EXPECT_EQ(Prop(form, "OnCheckRights"), "IWAppFormCheckRights");

  // Exactly these components, in this order: the file's store for the designer is gone.
  std::vector<std::string> names, expected;
  for (int i = 0; i < form.ComponentCount(); ++i) names.push_back(form.Components(i)->Name());
  for (const Row& row : TheOrderForm()) expected.push_back(row.Name);
  EXPECT_EQ(names, expected);

  for (const Row& row : TheOrderForm()) {
    SCOPED_TRACE(row.Name);
    const TComponent* c = form.FindComponent(row.Name);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->ClassName(), row.Class);
    for (const auto& [path, value] : row.Props) EXPECT_EQ(Prop(*c, path), value) << path;
  }
  // The fields the form's code uses are the components read.
  EXPECT_EQ(form.btSave, form.FindComponent("btSave"));
  EXPECT_EQ(form.PolicyDlg, form.FindComponent("zamIWFormPolicyDlg1"));
}

TEST(OrderFormFile, ItsEventsReachTheDemosHandlersAndItsPoliciesTheSessionsManager) {
  TSqliteConnection connection(nullptr);
  connection.SetDatabaseName(":memory:");
  TzamSecurityDatabase db(nullptr, connection);
  TzamSecurityManager& manager = db.Manager();
  manager.PermissionBindary()->RegisterPolicy("Edit orders", "btSave", "frmOrder", ptEnableDisable);
  TDemoBusinessForm form(nullptr, manager);
  EXPECT_EQ(form.FormPolicy->SecurityManager(), &manager);
  EXPECT_EQ(form.PolicyDlg->FormPolicy(), form.FormPolicy);

  form.edCustomer->SetText("Ada");
  form.btSave->OnClick()(form.btSave);
  EXPECT_EQ(form.lbStatus->Caption(), "Saved the order of Ada.");
  form.btDelete->OnClick()(form.btDelete);
  EXPECT_EQ(form.lbStatus->Caption(), "Deleted the order.");

  // Nobody is signed in: the render and the check before each event apply the policies
  // stored for frmOrder, and hide the designer's button from those without its permission.
  ASSERT_TRUE(form.btSave->Enabled());
  bool allow = true;
  std::string message;
  form.OnCheckRights()(&form, allow, message);
  EXPECT_FALSE(form.btSave->Enabled());
  EXPECT_FALSE(form.btFormPolicies->Visible());
  form.btSave->SetEnabled(true);
  form.btFormPolicies->SetVisible(true);
  form.OnRender()(&form);
  EXPECT_FALSE(form.btSave->Enabled());
  EXPECT_FALSE(form.btFormPolicies->Visible());

  // The designer is offered no region, and never the two buttons that must stay usable.
  struct Case {
    TComponent* Component;
    bool Allowed;
  } cases[] = {{form.rgBody, false}, {form.rgCommands, false}, {form.btSave, true}};
  for (const Case& c : cases) {
    bool allowed = true;
    form.PolicyDlg->OnFilterComponent()(form.PolicyDlg, c.Component, allowed);
    EXPECT_EQ(allowed, c.Allowed) << c.Component->Name();
  }
  std::vector<std::string> ignored;
  for (int i = 0; i < form.PolicyDlg->IgnoreList()->Count(); ++i)
    ignored.push_back(form.PolicyDlg->IgnoreList()->Items(i)->Component()->Name());
  EXPECT_EQ(ignored, (std::vector<std::string>{"btFormPolicies", "btClose"}));
}

TEST(OrderFormFile, AComponentTheCodeNeedsAndTheFileLacksIsNamed) {
  TIWAppForm form(nullptr);
  try {
    DemoFormPart<TIWButton>(form, "OrderForm.json", "btSave");
    ADD_FAILURE() << "found";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "apps/demo/OrderForm.json: the form has no TIWButton btSave");
  }
}

}  // namespace
