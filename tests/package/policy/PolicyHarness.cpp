#include "tests/package/policy/PolicyHarness.h"

#include <ostream>

#include "platform/rtl/TypeInfo.h"

namespace policytest {

const TClassInfo& TReadOnlyThing::StaticClassInfo() {
  static const TClassInfo info =
      TClassBuilder<TReadOnlyThing>("TReadOnlyThing", &TComponent::StaticClassInfo())
          .Boolean("ReadOnly", &TReadOnlyThing::ReadOnly, &TReadOnlyThing::SetReadOnly)
          .Build();
  return info;
}

THostForm::THostForm(TComponent* owner) : TIWAppForm(owner) {
  SetName("frmOrders");
  SetTitle("Orders");
  FormPolicy = Add<TzamFormPolicy>("FormPolicy1");
  Dlg = Add<TzamIWFormPolicyDlg>("zamIWFormPolicyDlg1");
  Dlg->SetFormPolicy(FormPolicy);
}

std::ostream& operator<<(std::ostream& os, const TRow& r) {
  return os << "{" << r.Name << " | " << r.Components << " | " << r.Type << " | " << r.Form << "}";
}

void TPolicyFixture::SetUp() {
  Conn = std::make_unique<TSqliteConnection>(nullptr);
  Conn->SetDatabaseName(":memory:");
  Db = std::make_unique<TzamSecurityDatabase>(nullptr, *Conn);
  Session = std::make_unique<TIWTestSession>([this] {
    Host = CreateIWForm<THostForm>();
    Host->FormPolicy->SetSecurityManager(&Sm());
    return Host;
  });
  Session->Load();
}

void TPolicyFixture::TearDown() {
  Session.reset();  // the forms go first: they refer to the manager
  Db.reset();
  Conn.reset();
}

std::vector<TRow> TPolicyFixture::Rows() {
  std::vector<TRow> rows;
  for (const auto& r : Conn->Query(
           "SELECT PermissionName, Item, Action, FormName FROM zam_permissions ORDER BY rowid"))
    rows.push_back({r.at(0).AsString(), r.at(1).AsString(), static_cast<int>(r.at(2).AsInteger()),
                    r.at(3).AsString()});
  return rows;
}

void TPolicyFixture::Store(const std::string& name, const std::string& components, int type,
                           const std::string& form) {
  Sm().PermissionBindary()->RegisterPolicy(name, components, form,
                                           static_cast<TzamPolicyType>(type));
}

TIWFormPolicyDesigner& TPolicyFixture::Open() {
  Host->Dlg->Execute();
  Session->Load();
  TIWFormPolicyDesigner* d = Designer();
  if (!d) throw Exception("the designer is not the active form");
  return *d;
}

int TPolicyFixture::Find(const TIWTreeView& tree, const std::string& plain) {
  for (int i = 0; i < tree.Items().Count(); ++i)
    if (PlainCaption(*tree.Items().Items(i)) == plain) return i;
  return -1;
}

std::vector<std::string> Flat(const TIWTreeView& tree) {
  std::vector<std::string> out;
  for (int i = 0; i < tree.Items().Count(); ++i) {
    const TIWTreeViewItem& item = *tree.Items().Items(i);
    out.push_back((item.Parent() ? "  " : "") + PlainCaption(item));
  }
  return out;
}

}  // namespace policytest
