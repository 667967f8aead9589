// A live security form over a shared store, without a browser: what another session writes
// wakes the form's session, whose push turn brings the trees up to date with the rows that
// changed; the form's own writes wake nobody; a highlighted item another session removed is no
// highlight; nothing is read while an editor is on top, and what it missed shows after; what
// another process writes to the database file wakes the form too, through the store's watch.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "core/SecurityDatabase.h"
#include "package/security/TreeViewSink.h"
#include "package/security/uIWSecDlg.h"
#include "package/security/uIWSecDlgForm.h"
#include "platform/web/TestSession.h"

extern char** environ;

namespace {

class LiveForm : public ::testing::Test {
 protected:
  LiveForm() {
    char name[] = "/tmp/zam-live-XXXXXX";
    Dir = mkdtemp(name);
    Store = OpenSecurityStore(nullptr, Dir + "/t.db", {});
    Store->Tables().WithConnection([](TDbConnection& c) {
      for (const char* u : {"ann", "bob"})
        c.ExecSQL("INSERT INTO zam_users (\"UserName\") VALUES (?)", {std::string(u)});
      for (const char* p : {"read", "write"})
        c.ExecSQL("INSERT INTO zam_permissions (\"PermissionName\") VALUES (?)", {std::string(p)});
      c.ExecSQL("INSERT INTO zam_user_permissions VALUES ('ann', 'read')");
    });
    Mine = Store->NewDatabase();
    Theirs = Store->NewDatabase();
    // Also called on the store's watch thread.
    Session.App().SetWaker([this] {
      std::lock_guard lock(WakeMutex);
      ++Wakes;
      Woken.notify_all();
    });
    Dlg = std::make_unique<TzamIWSecurityDlg>(nullptr);
    Dlg->SetSecurityManager(&Mine->Manager());
    Dlg->SetLiveUpdates(true);
    Dlg->Execute();
    Form = dynamic_cast<TIWSecDlgForm*>(Session.ActiveForm());
    Session.Load();
  }
  ~LiveForm() override {
    Owned.reset();
    Dlg.reset();
    Mine.reset();
    Theirs.reset();
    Store.reset();
    std::filesystem::remove_all(Dir);
  }
  // Another session's request: the thread's current application is not the form's.
  template <class F>
  void Elsewhere(F&& write) {
    TIWApplication other;
    TIWApplication::TScope scope(other);
    write();
  }
  // The push turn the wake-up asked for, and the answer the page then fetches.
  std::string Push() {
    EXPECT_TRUE(Session.App().HandlePush());
    TIWEvent fetch;
    fetch.FormId = Session.PageFormId();
    fetch.Kind = TIWApplication::PushKind;
    return Session.Post(fetch).Body;
  }
  TIWTreeViewItem* Item(TIWTreeView* tree, const std::string& name,
                        const std::string& parent = {}) {
    for (int i = 0; i < tree->Items().Count(); ++i) {
      TIWTreeViewItem* item = tree->Items()[i];
      const bool top = !item->Parent();
      if (SecItemName(*item) == name &&
          (parent.empty() ? top : !top && SecItemName(*item->Parent()) == parent))
        return item;
    }
    return nullptr;
  }
  // The trees of a form reading the file through a connection of its own.
  std::string DirectTrees();
  TzamUserAccessBindary& TheirGrants() {
    return *Theirs->Manager().UserBindary()->UserPermissions();
  }

  std::string Dir;
  std::unique_ptr<TzamSecurityStore> Store;
  std::unique_ptr<TzamSecurityDatabase> Mine, Theirs;
  std::atomic<int> Wakes{0};
  std::mutex WakeMutex;
  std::condition_variable Woken;
  // Made after the store and gone before it: its form listens to the store.
  std::unique_ptr<TIWTestSession> Owned =
      std::make_unique<TIWTestSession>([] { return CreateIWForm<TIWAppForm>(); });
  TIWTestSession& Session = *Owned;
  std::unique_ptr<TzamIWSecurityDlg> Dlg;
  TIWSecDlgForm* Form = nullptr;
};

TEST_F(LiveForm, AnotherSessionsGrantArrivesWithOnlyTheRowsThatChangedAndTheHighlightStays) {
  Session.ClickItem(Form->tvUsers->HTMLName(), *Item(Form->tvUsers, "bob"));
  Elsewhere([&] { TheirGrants().AddAccess("bob", "write"); });
  EXPECT_EQ(Wakes.load(), 1);
  const std::string answer = Push();
  ASSERT_NE(Item(Form->tvUsers, "write", "bob"), nullptr);
  EXPECT_EQ(SecItemName(*Form->tvUsers->Items()[Form->tvUsersIndex]), "bob");
  EXPECT_EQ(answer.find("TVPERMISSIONS"), std::string::npos) << answer;
  EXPECT_EQ(answer.find("TVGROUPS"), std::string::npos) << answer;
  EXPECT_LT(answer.size(), 2000u) << answer;
  // Fetched once: the next fetch has nothing.
  TIWEvent fetch;
  fetch.FormId = Session.PageFormId();
  fetch.Kind = TIWApplication::PushKind;
  EXPECT_EQ(Session.Post(fetch).Body, "");
}

// The trees a form shows, one line per item: the name, indented under its parent.
std::string Dump(const TIWTreeView& tree) {
  std::string out;
  for (int i = 0; i < tree.Items().Count(); ++i) {
    const TIWTreeViewItem& item = *tree.Items()[i];
    out.append(item.Parent() ? "  " : "").append(SecItemName(item)).append("\n");
  }
  return out;
}

// The six trees of a form, one after the other.
std::string Trees(const TIWSecDlgForm& form) {
  std::string trees;
  for (const TIWTreeView* t : {form.tvUsers, form.tvUserMembers, form.tvGroups, form.tvGroupMembers,
                               form.tvPermissions, form.tvPermGroups})
    trees.append(Dump(*t)).append("--\n");
  return trees;
}

// The trees of a form opened in a session of its own over `db`.
std::string OpenedTrees(TzamSecurityDatabase* db) {
  auto session = std::make_unique<TIWTestSession>([] { return CreateIWForm<TIWAppForm>(); });
  auto dlg = std::make_unique<TzamIWSecurityDlg>(nullptr);
  dlg->SetSecurityManager(&db->Manager());
  dlg->Execute();
  session->Load();
  return Trees(*dynamic_cast<TIWSecDlgForm*>(session->ActiveForm()));
}

TEST_F(LiveForm, FormsOpenedOnTheSameRowsShowTheSameTreesAndAWriteShowsInTheNextOpen) {
  // Others' forms are built from what the first one read: they must not tell the difference,
  // nor miss a write made in between, nor a sign-in's stamp change any of it; and they show
  // what a form reading the file by a connection of its own shows.
  Elsewhere([&] {
    for (const char* g : {"Ops", "Audit"}) Theirs->AddGroup(g);
    TzamGroupMembershipBindary& members =
        *Theirs->Manager().GroupBindary()->GroupMembershipBindary();
    members.AddMember("bob", "Ops");
    members.AddMember("ann", "Ops");
    members.AddMember("ann", "Audit");
  });
  auto open = [&] { return OpenedTrees(Theirs.get()); };
  auto direct = [&] { return DirectTrees(); };
  const std::string first = open();
  // Collection order: the groups, then Ops's members, then Audit's.
  EXPECT_NE(first.find("Ops\nAudit\n  ann\n  bob\n  ann\n"), std::string::npos) << first;
  EXPECT_EQ(open(), first);
  EXPECT_EQ(direct(), first);
  Elsewhere([&] { TheirGrants().AddAccess("bob", "write"); });
  Elsewhere([&] {
    Theirs->Manager().GroupBindary()->GroupMembershipBindary()->AddMember("bob", "Audit");
  });
  const std::string after = open();
  EXPECT_NE(after.find("bob\n  write\n"), std::string::npos) << after;
  EXPECT_NE(after.find("  ann\n  bob\n  ann\n  bob\n"), std::string::npos) << after;
  EXPECT_EQ(direct(), after);
  Elsewhere([&] {
    TzamUserBindary& users = *Theirs->Manager().UserBindary();
    ASSERT_TRUE(users.LocateKey(TVariant("ann")));
    users.RequireDataSet().Edit();
    users.RequireDataSet().FieldByName("FullName")->SetAsString("Ann Smith");
    users.RequireDataSet().Post();
  });
  EXPECT_EQ(open(), after);
  Elsewhere([&] {
    TzamUserBindary& users = *Theirs->Manager().UserBindary();
    ASSERT_TRUE(users.LocateKey(TVariant("bob")));
    users.RequireDataSet().Edit();
    users.RequireDataSet().FieldByName("UserName")->SetAsString("bea");
    users.RequireDataSet().Post();
  });
  const std::string renamed = open();
  EXPECT_NE(renamed.find("bea\n"), std::string::npos);
  EXPECT_EQ(direct(), renamed);
}

std::string LiveForm::DirectTrees() {
  TSqliteConnection connection(nullptr);
  connection.SetDatabaseName(Dir + "/t.db");
  TzamSecurityDatabase own(nullptr, connection);
  return OpenedTrees(&own);
}

// Enough rows that a grant near the top leaves most of the users tree to go (it is taken in
// again as the recording's keys) and one far down keeps the rows before it; after each push
// the open form shows what a form opened afresh shows.
TEST_F(LiveForm, PushedTreesOfManyRowsAreTheTreesAFreshFormShows) {
  Store->Tables().WithConnection([](TDbConnection& c) {
    for (int u = 0; u < 300; ++u) {
      const std::string name = "user" + std::to_string(1000 + u);
      c.ExecSQL("INSERT INTO zam_users (\"UserName\") VALUES (?)", {name});
      c.ExecSQL("INSERT INTO zam_user_permissions VALUES (?, 'read')", {name});
    }
  });
  Push();
  EXPECT_EQ(Trees(*Form), DirectTrees());
  struct TWrite {
    const char* what;
    const char* user;
    bool grant;
  };
  for (const TWrite& w :
       {TWrite{"a grant near the top", "ann", true}, TWrite{"a grant far down", "user1290", true},
        TWrite{"a revocation near the top", "ann", false},
        TWrite{"a revocation far down", "user1290", false}}) {
    SCOPED_TRACE(w.what);
    Elsewhere([&] {
      if (w.grant)
        TheirGrants().AddAccess(w.user, "write");
      else
        TheirGrants().RemoveAccess(w.user, "write");
    });
    // Whether the page is told depends on what of it the browser shows; the trees change.
    Session.App().HandlePush();
    EXPECT_EQ(Trees(*Form), DirectTrees());
  }
}

TEST_F(LiveForm, TheFormsOwnCommandWakesNobody) {
  Session.ClickItem(Form->tvUsers->HTMLName(), *Item(Form->tvUsers, "bob"));
  Session.ClickItem(Form->tvPermissions->HTMLName(), *Item(Form->tvPermissions, "write"));
  Session.Click(Form->btAddPermisson->HTMLName());
  EXPECT_NE(Item(Form->tvUsers, "write", "bob"), nullptr);
  EXPECT_EQ(Wakes.load(), 0);
}

TEST_F(LiveForm, AHighlightedUserAnotherSessionRemovedIsNoHighlight) {
  Session.ClickItem(Form->tvUsers->HTMLName(), *Item(Form->tvUsers, "bob"));
  Elsewhere([&] {
    ASSERT_TRUE(Theirs->Manager().UserBindary()->LocateKey(TVariant("bob")));
    Theirs->Manager().UserBindary()->RequireDataSet().Delete();
  });
  Push();
  EXPECT_EQ(Item(Form->tvUsers, "bob"), nullptr);
  EXPECT_EQ(Form->tvUsersIndex, -1);
  EXPECT_FALSE(Form->btEditUser->Enabled());
}

TEST_F(LiveForm, NothingIsReadUnderAnEditorAndWhatItMissedShowsWhenTheFormComesBack) {
  Session.Click(Form->btAddUser->HTMLName());
  ASSERT_NE(Session.ActiveForm(), Form);
  Elsewhere([&] { TheirGrants().AddAccess("bob", "write"); });
  Session.App().HandlePush();
  EXPECT_EQ(Item(Form->tvUsers, "write", "bob"), nullptr);
  Session.ActiveForm()->Release();
  Session.Load();
  EXPECT_NE(Item(Form->tvUsers, "write", "bob"), nullptr);
}

TEST_F(LiveForm, WhatAnotherProcessWritesToTheFileWakesTheFormAndArrivesWithTheHighlight) {
  const char* shell = "/usr/bin/sqlite3";
  if (access(shell, X_OK) != 0) GTEST_SKIP() << "the sqlite3 shell is not installed";
  Session.ClickItem(Form->tvUsers->HTMLName(), *Item(Form->tvUsers, "bob"));
  // An operator at the sqlite3 shell beside the server: no request of this process runs.
  const std::string file = Dir + "/t.db";
  std::vector<char*> argv = {
      const_cast<char*>(shell),
      const_cast<char*>("-cmd"),
      const_cast<char*>(".timeout 5000"),
      const_cast<char*>(file.c_str()),
      const_cast<char*>("INSERT INTO zam_user_permissions VALUES ('bob', 'write')"),
      nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, shell, nullptr, nullptr, argv.data(), environ), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  {
    std::unique_lock lock(WakeMutex);
    // Generous: only there so that a broken watch fails the test instead of hanging it.
    ASSERT_TRUE(Woken.wait_for(lock, std::chrono::seconds(30), [&] { return Wakes > 0; }));
  }
  const std::string answer = Push();
  ASSERT_NE(Item(Form->tvUsers, "write", "bob"), nullptr) << answer;
  EXPECT_EQ(SecItemName(*Form->tvUsers->Items()[Form->tvUsersIndex]), "bob");
  EXPECT_EQ(answer.find("TVPERMISSIONS"), std::string::npos) << answer;
}

}  // namespace
