// Form policies from stored text: each input line is one policy "TYPE|NAME|COMPONENTS",
// registered in a fresh in-memory security database, loaded back by a form policy (the
// component text split on ",") and applied to a form's components for a signed-in user.
// The stored text must come back exactly, and applying must hold for any names.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "core/FormPolicy.h"
#include "core/SecurityDatabase.h"
#include "platform/data/SqliteConnection.h"

namespace {

void Require(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "violated: %s\n", what);
    std::abort();
  }
}

// Published Enabled, Visible and ReadOnly, as the controls policies act on.
class TPolicyTarget : public TComponent {
 public:
  using TComponent::TComponent;
  static const TClassInfo& StaticClassInfo() {
    static const TClassInfo info =
        TClassBuilder<TPolicyTarget>("TPolicyTarget", &TComponent::StaticClassInfo())
            .Boolean("Enabled", &TPolicyTarget::Enabled, &TPolicyTarget::SetEnabled, true)
            .Boolean("Visible", &TPolicyTarget::Visible, &TPolicyTarget::SetVisible, true)
            .Boolean("ReadOnly", &TPolicyTarget::ReadOnly, &TPolicyTarget::SetReadOnly, false)
            .Build();
    return info;
  }
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool v) { FEnabled = v; }
  bool Visible() const { return FVisible; }
  void SetVisible(bool v) { FVisible = v; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool v) { FReadOnly = v; }

 private:
  bool FEnabled = true, FVisible = true, FReadOnly = false;
};

struct TLine {
  TzamPolicyType Type = ptEnableDisable;
  std::string Name = "orders.edit";
  std::string Components;
};

// "TYPE|NAME|COMPONENTS"; a line with fewer parts keeps the defaults for those before.
TLine ParseLine(std::string_view line) {
  TLine l;
  const std::size_t a = line.find('|');
  if (a == std::string_view::npos) {
    l.Components = std::string(line);
    return l;
  }
  if (a > 0) l.Type = static_cast<TzamPolicyType>(static_cast<unsigned char>(line[0]));
  line.remove_prefix(a + 1);
  const std::size_t b = line.find('|');
  if (b == std::string_view::npos) {
    l.Components = std::string(line);
    return l;
  }
  l.Name = std::string(line.substr(0, b));
  l.Components = std::string(line.substr(b + 1));
  return l;
}

// One database for the whole run (making one takes longer than a run of the target); every
// input leaves it as it found it, its policies deleted again.
struct TDatabase {
  TComponent Root{nullptr};
  TSqliteConnection* Conn = new TSqliteConnection(&Root);
  TzamSecurityDatabase* Db = nullptr;
  TDatabase() {
    Conn->SetDatabaseName(":memory:");
    Db = new TzamSecurityDatabase(&Root, *Conn);
    Db->AddUser("alice", "");
    Db->AddPermission("orders.edit");
    Db->AddPermission("orders.view");
    TzamSecurityManager& sm = Db->Manager();
    Require(sm.UserBindary()->UserPermissions()->AddAccess("alice", "orders.view"), "seeded");
    Require(sm.SetCurrentUser("alice"), "signed in");
    // Without the audit trail, which would grow by a row for every policy written.
    sm.AuditBindary()->SetDataSource(nullptr);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  static TDatabase database;
  TzamSecurityManager& sm = database.Db->Manager();
  TzamPermissionBindary& permissions = *sm.PermissionBindary();

  TComponent form(nullptr);
  form.SetName("frmX");
  auto* fp = new TzamFormPolicy(&form);
  fp->SetSecurityManager(&sm);
  for (const char* name : {"btSave", "edNotes", "bt"}) (new TPolicyTarget(&form))->SetName(name);
  (new TComponent(&form))->SetName("plain");

  std::vector<TLine> lines;
  for (int n = 0; n < 8 && !input.empty(); ++n) {
    const std::size_t eol = input.find('\n');
    lines.push_back(ParseLine(input.substr(0, eol)));
    input.remove_prefix(eol == std::string_view::npos ? input.size() : eol + 1);
  }
  for (const TLine& l : lines) {
    const std::vector<std::string> names = SplitComponentNames(l.Components);
    TStringList list;
    for (const std::string& name : names) list.Add(name);
    Require(JoinComponentNames(list) == l.Components, "component names join back");
    try {
      permissions.RegisterPolicy(l.Name, l.Components, "frmX", l.Type);
    } catch (const Exception&) {
      // A name or text the table refuses: refused in words.
    }
  }
  fp->LoadPolicies("frmX");
  const std::vector<TzamStoredPolicy> stored = permissions.ReadPolicies("frmX");
  Require(fp->Policies()->Count() == static_cast<int>(stored.size()), "loads what is stored");
  for (int i = 0; i < fp->Policies()->Count(); ++i)
    Require(JoinComponentNames(*fp->Policies()->Items(i)->Components()) == stored[i].Components,
            "loaded components are the stored text");
  int custom = 0;
  fp->SetOnCustomAction([&](TObject*, TComponent*, const std::string&, bool) { ++custom; });
  fp->ApplyPolicies();
  for (const TzamStoredPolicy& p : stored) fp->DeletePolicy("frmX", p.Name);
  Require(permissions.ReadPolicies("frmX").empty(), "every policy deleted again");
  Require(fp->Policies()->Count() == 0, "and gone from the form policy");
  Require(sm.HasPermission("orders.view"), "the seeded grant stays");
  return 0;
}
