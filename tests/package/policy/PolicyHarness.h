// The form-policy designer's tests: a headless web session, a real SQLite security database
// (in memory) and a host web form holding a TzamFormPolicy and a TzamIWFormPolicyDlg.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/FormPolicy.h"
#include "core/SecurityDatabase.h"
#include "package/policy/PolicyTreeItems.h"
#include "package/policy/uIWFormPolicyDesigner.h"
#include "package/policy/uIWFormPolicyDlg.h"
#include "platform/web/TestSession.h"
#include "platform/web/Web.h"

namespace policytest {

// A component with only one of the three properties the launcher looks for.
class TReadOnlyThing : public TComponent {
 public:
  explicit TReadOnlyThing(TComponent* owner) : TComponent(owner) {}
  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool on) { FReadOnly = on; }

 private:
  bool FReadOnly = false;
};

// A business form: the launcher's host. Its controls are made by the test (Add).
class THostForm : public TIWAppForm {
 public:
  explicit THostForm(TComponent* owner);
  template <class T>
  T* Add(const std::string& name) {
    T* c = new T(this);  // owned by the form
    c->SetName(name);
    return c;
  }
  TzamFormPolicy* FormPolicy;
  TzamIWFormPolicyDlg* Dlg;
};

// One policy as the permissions table holds it.
struct TRow {
  std::string Name, Components;
  int Type;
  std::string Form;
  bool operator==(const TRow&) const = default;
};
std::ostream& operator<<(std::ostream& os, const TRow& r);

class TPolicyFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  TzamSecurityManager& Sm() { return Db->Manager(); }
  TDataSet& Permissions() { return Db->Permissions(); }
  // Every stored policy, in table order.
  std::vector<TRow> Rows();
  // Stores a policy as an earlier designer session would have.
  void Store(const std::string& name, const std::string& components, int type,
             const std::string& form = "frmOrders");

  // Runs Execute and loads the designer's page; the designer is then the active form.
  TIWFormPolicyDesigner& Open();
  TIWFormPolicyDesigner* Designer() const {
    return dynamic_cast<TIWFormPolicyDesigner*>(Session->ActiveForm());
  }

  // --- The user at the page -------------------------------------------------------------
  void Type(const std::string& text) { Session->KeyUp("edAddPolicy", text); }
  void AddPolicy(const std::string& name) {
    Type(name);
    Session->Click("btAddPolicy");
  }
  void ClickPolicy(int index) {
    Session->ClickItem("tvPolicies", *Designer()->tvPolicies->Items().Items(index));
  }
  void ClickComponent(int index) {
    Session->ClickItem("tvComponents", *Designer()->tvComponents->Items().Items(index));
  }
  // The index of the item named `plain` in a tree (-1: none).
  static int Find(const TIWTreeView& tree, const std::string& plain);
  void ChooseType(int type) {
    Session->SetValue("rgPolicyType", std::to_string(type));
    Session->Click("rgPolicyType");
  }

  std::unique_ptr<TSqliteConnection> Conn;
  std::unique_ptr<TzamSecurityDatabase> Db;
  std::unique_ptr<TIWTestSession> Session;
  THostForm* Host = nullptr;
};

// The plain captions of a tree's items in collection order, each prefixed by "  " when it
// has a parent: the flat collection as a readable list.
std::vector<std::string> Flat(const TIWTreeView& tree);
inline bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

}  // namespace policytest
