// A web session without a browser, a security database on real in-memory SQLite, and the
// security form opened on it through TzamIWSecurityDlg::Execute.
#pragma once

#include <gtest/gtest.h>
#include <algorithm>

#include <memory>
#include <string>
#include <vector>

#include "core/SecurityDatabase.h"
#include "package/security/TreeViewSink.h"
#include "package/security/uIWSecDlg.h"
#include "package/security/uIWSecDlgForm.h"
#include "platform/web/TestSession.h"

// What the launcher's events reported, as "Event:Sender:Name" lines ("dlg" for the launcher).
struct TEventLog {
  std::vector<std::string> Lines;
};

class SecurityFormTest : public ::testing::Test {
 protected:
  SecurityFormTest() {
    FConnection = new TSqliteConnection(FRoot.get());
    FConnection->SetDatabaseName(":memory:");
    Db = new TzamSecurityDatabase(FRoot.get(), *FConnection);
    Dlg = new TzamIWSecurityDlg(FRoot.get());
    Dlg->SetSecurityManager(&Db->Manager());
    auto log = [this](const char* event) {
      return [this, event](TObject* sender, std::string name) {
        Events.push_back(std::string(event) + ":" + (sender == Dlg ? "dlg" : "other") + ":" + name);
      };
    };
    Dlg->SetOnUserAdded(log("UserAdded"));
    Dlg->SetOnUserDeleted(log("UserDeleted"));
    Dlg->SetOnUserEdited(log("UserEdited"));
    Dlg->SetOnGroupAdded(log("GroupAdded"));
    Dlg->SetOnGroupDeleted(log("GroupDeleted"));
    Dlg->SetOnGroupEdited(log("GroupEdited"));
  }

  // Users, groups and permissions without passwords (no hashing), then grants and members.
  void Seed(const std::vector<std::string>& users, const std::vector<std::string>& groups,
            const std::vector<std::string>& permissions,
            const std::vector<std::pair<std::string, std::string>>& userGrants = {},
            const std::vector<std::pair<std::string, std::string>>& groupGrants = {},
            const std::vector<std::pair<std::string, std::string>>& members = {}) {
    for (const auto& u : users) Db->AddUser(u, "");
    for (const auto& g : groups) Db->AddGroup(g);
    for (const auto& p : permissions) Db->AddPermission(p);
    TzamSecurityManager& sm = Db->Manager();
    for (const auto& [u, p] : userGrants)
      ASSERT_TRUE(sm.UserBindary()->UserPermissions()->AddAccess(u, p)) << u << " " << p;
    for (const auto& [g, p] : groupGrants)
      ASSERT_TRUE(sm.GroupBindary()->GroupPermissions()->AddAccess(g, p)) << g << " " << p;
    for (const auto& [u, g] : members)
      ASSERT_TRUE(sm.GroupBindary()->GroupMembershipBindary()->AddMember(u, g)) << u << " " << g;
  }

  // Execute, then the page load whose render builds the trees.
  TIWSecDlgForm* Open() {
    Dlg->Execute();
    Form = dynamic_cast<TIWSecDlgForm*>(Session.ActiveForm());
    EXPECT_NE(Form, nullptr);
    Session.Load();
    return Form;
  }

  // The n-th item (0-based, in collection order) of the tree made from `name`.
  static TIWTreeViewItem* Item(TIWTreeView* tree, const std::string& name, int n = 0) {
    // A top-level item by its name first, so that finding a user or a group makes none of
    // the other rows the tree holds as keys.
    if (n == 0)
      if (TIWTreeViewItem* item = FindSecTopItem(*tree, name)) return item;
    for (int i = 0; i < tree->Items().Count(); ++i)
      if (SecItemName(*tree->Items()[i]) == name && n-- == 0) return tree->Items()[i];
    ADD_FAILURE() << "no item " << name << " in " << tree->Name();
    return nullptr;
  }
  void ClickItem(TIWTreeView* tree, const std::string& name, int n = 0) {
    TIWTreeViewItem* item = Item(tree, name, n);
    ASSERT_NE(item, nullptr);
    Session.ClickItem(tree->HTMLName(), *item);
  }
  const TIWAnswer& Click(TIWButton* button) { return Session.Click(button->HTMLName()); }
  // The person chooses a page of the form's tabs, as the browser posts it.
  const TIWAnswer& ShowPage(TIWTabPage* page) {
    TIWTabControl& tabs = *Form->tabPermissions;
    const std::vector<TIWTabPage*> pages = tabs.Pages();
    const auto at = std::find(pages.begin(), pages.end(), page) - pages.begin();
    TIWEvent e;
    e.Control = tabs.HTMLName();
    e.Kind = "tab";
    e.Arg = std::to_string(at);
    e.Values = {{tabs.HTMLName(), std::to_string(at)}};
    return Session.Post(std::move(e));
  }

  // "name" for top-level items, "  name" for children: a tree as text, in collection order.
  static std::vector<std::string> Shape(const TIWTreeView* tree) {
    std::vector<std::string> out;
    for (int i = 0; i < tree->Items().Count(); ++i) {
      const TIWTreeViewItem* it = tree->Items()[i];
      out.push_back((it->Parent() ? "  " : "") + SecItemName(*it));
    }
    return out;
  }

  // The first column of every row of a table, in rowid order.
  std::vector<std::string> Column(const std::string& sql) {
    std::vector<std::string> out;
    for (const auto& row : FConnection->Query(sql)) out.push_back(row[0].AsString());
    return out;
  }

  std::unique_ptr<TComponent> FRoot = std::make_unique<TComponent>(nullptr);
  // A plain main form stands below, as a host application's would.
  TIWTestSession Session{[] { return CreateIWForm<TIWAppForm>(); }};
  TSqliteConnection* FConnection = nullptr;
  TzamSecurityDatabase* Db = nullptr;
  TzamIWSecurityDlg* Dlg = nullptr;
  TIWSecDlgForm* Form = nullptr;
  std::vector<std::string> Events;
};
