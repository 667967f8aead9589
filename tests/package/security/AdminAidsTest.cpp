// The security form's aids for administrators, each behind a launcher setting: the status
// line after every command, confirmation texts naming what a removal takes, and the
// effective-permissions panels. Off, the form is as it always was.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "SecurityFormFixture.h"
#include "core/Schema.h"
#include "package/security/CommandFeedback.h"
#include "package/security/EffectivePermissionsPanel.h"
#include "package/security/HistoryPage.h"
#include "package/security/NamedConfirmations.h"

namespace {

class AdminAidsTest : public SecurityFormTest {
 protected:
  void SeedShop() {
    Seed({"clerk", "ann"}, {"Sales", "Ops"}, {"Approve orders", "Ship"},
         {{"clerk", "Approve orders"}, {"clerk", "Ship"}, {"ann", "Ship"}},
         {{"Sales", "Approve orders"}}, {{"clerk", "Sales"}, {"clerk", "Ops"}, {"ann", "Sales"}});
  }
  void OpenWithAids() {
    Dlg->SetShowCommandFeedback(true);
    Dlg->SetNamedConfirmations(true);
    Dlg->SetShowEffectivePermissions(true);
    Open();
  }
  std::string Status() const { return Form->lbStatus->Text(); }
};

TEST_F(AdminAidsTest, OffByDefaultTheFormIsAsBefore) {
  SeedShop();
  Open();
  EXPECT_FALSE(Form->lbStatus->Visible());
  EXPECT_FALSE(Form->EffectivePermissions().Shown());
  EXPECT_FALSE(Form->NamedConfirmations().Attached());
  EXPECT_NE(Form->btRemove->ScriptEvents().Value("onClick").find(kConfirmRemoveUser),
            std::string::npos);
  ClickItem(Form->tvUsers, "ann");
  ClickItem(Form->tvPermissions, "Ship");
  Click(Form->btAddPermisson);  // refused: ann holds it
  EXPECT_EQ(Status(), "");
}

TEST_F(AdminAidsTest, EveryCommandSaysWhatItDidOrWhyItWasRefused) {
  SeedShop();
  OpenWithAids();
  EXPECT_TRUE(Form->lbStatus->Visible());
  ClickItem(Form->tvUsers, "ann");
  ClickItem(Form->tvPermissions, "Approve orders");
  Click(Form->btAddPermisson);
  EXPECT_EQ(Status(), "Granted Approve orders to ann.");
  EXPECT_FALSE(Form->lbStatus->Refused());
  ClickItem(Form->tvPermissions, "Ship");
  Click(Form->btAddPermisson);
  EXPECT_EQ(Status(), "ann already holds Ship.");
  EXPECT_TRUE(Form->lbStatus->Refused());
  ClickItem(Form->tvUsers, "Ship", 1);  // ann's grant
  Click(Form->btRemovePermission);
  EXPECT_EQ(Status(), "Revoked Ship from ann.");
  ClickItem(Form->tvUsers, "clerk");
  Click(Form->btRemove);
  EXPECT_EQ(Status(), "Removed user clerk, 2 grants and 2 group memberships.");

  Form->tabPermissions->SetActivePage(2);
  ClickItem(Form->tvGroupMembers, "Ops");
  ClickItem(Form->tvUserMembers, "ann");
  Click(Form->btAddPermMembers);
  EXPECT_EQ(Status(), "Added ann to Ops.");
  Click(Form->btAddPermMembers);
  EXPECT_EQ(Status(), "ann is already a member of Ops.");
  ClickItem(Form->tvGroupMembers, "ann");
  Click(Form->btRemovePermMembers);
  EXPECT_EQ(Status(), "Removed ann from Sales.");

  Form->tabPermissions->SetActivePage(1);
  ClickItem(Form->tvGroups, "Sales");
  Click(Form->btRemoveGroup);
  EXPECT_EQ(Status(), "Removed group Sales and 1 grant.");
}

TEST_F(AdminAidsTest, TheNewGrantIsMarkedAndRevealed) {
  SeedShop();
  OpenWithAids();
  ClickItem(Form->tvUsers, "ann");
  ClickItem(Form->tvPermissions, "Approve orders");
  const std::string answer = Click(Form->btAddPermisson).Body;
  TIWTreeViewItem* grant = Item(Form->tvUsers, "Approve orders", 1);
  ASSERT_NE(grant, nullptr);
  EXPECT_NE(grant->Caption().find("zam-changed"), std::string::npos);
  // The answer asks the browser to scroll to it, once.
  const std::string id = Form->tvUsers->HTMLName() + "-" + std::to_string(grant->Id());
  EXPECT_NE(answer.find("data-zam-reveal=\"" + id + "\""), std::string::npos) << answer;
  EXPECT_EQ(Click(Form->btAddPermisson).Body.find("data-zam-reveal"), std::string::npos);
}

TEST_F(AdminAidsTest, ConfirmationsNameWhatTheRemovalTakes) {
  SeedShop();
  OpenWithAids();
  const TNamedConfirmations& c = Form->NamedConfirmations();
  struct TCase {
    TIWTreeView* TIWSecDlgForm::*Tree;
    const char* Item;
    int Nth;
    TIWButton* TIWSecDlgForm::*Button;
    const char* Text;
  } cases[] = {
      {&TIWSecDlgForm::tvUsers, "clerk", 0, &TIWSecDlgForm::btRemove,
       "Remove user clerk, their 2 grants and 2 group memberships?"},
      {&TIWSecDlgForm::tvUsers, "Ship", 0, &TIWSecDlgForm::btRemovePermission,
       "Revoke Ship from clerk?"},
      {&TIWSecDlgForm::tvGroups, "Sales", 0, &TIWSecDlgForm::btRemoveGroup,
       "Remove group Sales, its 1 grant and 2 memberships?"},
      {&TIWSecDlgForm::tvGroups, "Ops", 0, &TIWSecDlgForm::btRemoveGroup,
       "Remove group Ops, its 1 membership?"},
      {&TIWSecDlgForm::tvGroupMembers, "clerk", 0, &TIWSecDlgForm::btRemovePermMembers,
       "Remove clerk from group Sales? Only the membership goes: the user and their own grants "
       "stay."},
      {&TIWSecDlgForm::tvUserMembers, "ann", 0, &TIWSecDlgForm::btRemoveMembers,
       "Remove user ann, their 1 grant and 1 group membership?"},
  };
  for (const TCase& k : cases) {
    ClickItem(Form->*k.Tree, k.Item, k.Nth);
    EXPECT_EQ(c.TextFor(*(Form->*k.Button)), k.Text) << k.Item;
  }
  EXPECT_NE(Form->btRemove->ScriptEvents().Value("onClick").find("BTREMOVECONFIRM"),
            std::string::npos);
}

TEST_F(AdminAidsTest, PanelsShowTheHighlightedUsersPermissionsAndThePermissionsHolders) {
  SeedShop();
  OpenWithAids();
  TEffectivePermissionsPanel& p = Form->EffectivePermissions();
  ClickItem(Form->tvUsers, "ann");
  Session.Load();
  EXPECT_EQ(p.lbUserAccess->Caption(), "ann holds 2 permissions:");
  ASSERT_EQ(p.tvUserAccess->Items().Count(), 2);
  EXPECT_EQ(TTreeFind::CaptionText(p.tvUserAccess->Items()[0]->Caption()),
            "Approve orders (through Sales)");
  EXPECT_EQ(TTreeFind::CaptionText(p.tvUserAccess->Items()[1]->Caption()), "Ship (direct)");
  ClickItem(Form->tvPermissions, "Approve orders");
  EXPECT_EQ(p.lbPermissionHolders->Caption(), "2 users hold Approve orders:");
  EXPECT_EQ(TTreeFind::CaptionText(p.tvPermissionHolders->Items()[1]->Caption()),
            "clerk (direct and through Sales)");
  // An entry of a list leads to its item.
  Session.ClickItem(p.tvPermissionHolders->HTMLName(), *p.tvPermissionHolders->Items()[1]);
  EXPECT_EQ(SecItemName(*Form->tvUsers->Items()[Form->tvUsersIndex]), "clerk");
  EXPECT_EQ(p.lbUserAccess->Caption(), "clerk holds 2 permissions:");
}

}  // namespace

namespace {

TEST_F(AdminAidsTest, AGrantAddsItsHolderInPlaceAndTheRowsBeforeItAreNotSentAgain) {
  Seed({"amy", "bob", "cat"}, {}, {"Ship", "Pack"},
       {{"amy", "Ship"}, {"cat", "Ship"}, {"cat", "Pack"}});
  OpenWithAids();
  TEffectivePermissionsPanel& p = Form->EffectivePermissions();
  ClickItem(Form->tvUsers, "bob");
  ClickItem(Form->tvPermissions, "Ship");
  ASSERT_EQ(p.tvPermissionHolders->Items().Count(), 2);
  const std::uint32_t amy = p.tvPermissionHolders->Items()[0]->Id();
  const std::string answer = Click(Form->btAddPermisson).Body;
  EXPECT_EQ(p.lbPermissionHolders->Caption(), "3 users hold Ship:");
  EXPECT_EQ(p.lbUserAccess->Caption(), "bob holds 1 permission:");
  ASSERT_EQ(p.tvPermissionHolders->Items().Count(), 3);
  const std::vector<std::string> want = {"amy (direct)", "bob (direct)", "cat (direct)"};
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(TTreeFind::CaptionText(p.tvPermissionHolders->Items()[i]->Caption()), want[i]);
  EXPECT_EQ(p.tvPermissionHolders->Items()[0]->Id(), amy);
  EXPECT_EQ(answer.find("amy <span class=\"zam-route\">"), std::string::npos) << answer;
  EXPECT_NE(answer.find("bob <span class=\"zam-route\">"), std::string::npos) << answer;
  // Another permission's holders replace the list.
  ClickItem(Form->tvPermissions, "Pack");
  EXPECT_EQ(p.lbPermissionHolders->Caption(), "1 user holds Pack:");
  ASSERT_EQ(p.tvPermissionHolders->Items().Count(), 1);
  EXPECT_EQ(TTreeFind::CaptionText(p.tvPermissionHolders->Items()[0]->Caption()), "cat (direct)");
}

TEST_F(AdminAidsTest, AnotherUsersListReusesTheRowsAndTheyLeadToWhatTheyShowNow) {
  Seed({"amy", "bob"}, {}, {"Pack", "Ship", "Sort", "Weigh"},
       {{"amy", "Pack"}, {"amy", "Ship"}, {"bob", "Ship"}, {"bob", "Sort"}, {"bob", "Weigh"}});
  OpenWithAids();
  TEffectivePermissionsPanel& p = Form->EffectivePermissions();
  TIWTreeView& list = *p.tvUserAccess;
  auto rows = [&] {
    std::vector<std::string> out;
    for (int i = 0; i < list.Items().Count(); ++i)
      out.push_back(SecItemName(*list.Items()[i]) + "|" +
                    TTreeFind::CaptionText(list.Items()[i]->Caption()));
    return out;
  };
  ClickItem(Form->tvUsers, "amy");
  ASSERT_EQ(list.Items().Count(), 2);
  const std::uint32_t first = list.Items()[0]->Id();
  // Every row changes: set up again in place, one more at the end, and the list sent whole.
  std::string answer =
      Session.ClickItem(Form->tvUsers->HTMLName(), *Item(Form->tvUsers, "bob")).Body;
  EXPECT_EQ(rows(), (std::vector<std::string>{"Ship|Ship (direct)", "Sort|Sort (direct)",
                                              "Weigh|Weigh (direct)"}));
  EXPECT_EQ(list.Items()[0]->Id(), first);
  EXPECT_NE(answer.find("id=\"" + list.HTMLName() + "\""), std::string::npos) << answer;
  EXPECT_NE(answer.find("Weigh <span class=\"zam-route\">"), std::string::npos) << answer;
  EXPECT_EQ(answer.find("Pack"), std::string::npos) << answer;
  // A reused row leads to the permission it shows now.
  Session.ClickItem(list.HTMLName(), *list.Items()[0]);
  ASSERT_NE(Form->tvPermissions->Selected(), nullptr);
  EXPECT_EQ(SecItemName(*Form->tvPermissions->Selected()), "Ship");
  // Back to fewer rows: the last goes, the others show amy's again.
  answer = Session.ClickItem(Form->tvUsers->HTMLName(), *Item(Form->tvUsers, "amy")).Body;
  EXPECT_EQ(rows(), (std::vector<std::string>{"Pack|Pack (direct)", "Ship|Ship (direct)"}));
  EXPECT_EQ(answer.find("Weigh"), std::string::npos) << answer;
  EXPECT_NE(answer.find("Pack <span class=\"zam-route\">"), std::string::npos) << answer;
}

TEST_F(AdminAidsTest, HistoryListsTheChangesNewestFirstFilteredAndLeadsToTheirItems) {
  SeedShop();
  Db->Manager().SetCurrentUser("ann");
  Dlg->SetShowHistory(true);
  Open();
  THistoryPage& h = Form->History();
  ASSERT_TRUE(h.Page->Visible());
  ClickItem(Form->tvUsers, "ann");
  ClickItem(Form->tvPermissions, "Approve orders");
  Click(Form->btAddPermisson);
  // Read when its page is shown.
  EXPECT_TRUE(h.Entries().empty());
  ShowPage(h.Page);
  ASSERT_FALSE(h.Entries().empty());
  EXPECT_EQ(h.Entries().front().Text, "granted Approve orders to ann");
  EXPECT_EQ(h.Entries().front().Who, "ann");
  EXPECT_EQ(h.Entries().back().Text, "added user clerk");

  struct TCase {
    THistorySubject Subject;
    const char* Name;
    std::vector<std::string> Texts;  // newest first
  } cases[] = {
      {THistorySubject::Group, "Ops", {"added clerk to group Ops", "added group Ops"}},
      {THistorySubject::Permission,
       "Ship",
       {"granted Ship to ann", "granted Ship to clerk", "added permission Ship"}},
      {THistorySubject::Who, "ann", {"granted Approve orders to ann"}},
  };
  for (const TCase& c : cases) {
    h.SetFilter(c.Subject, c.Name);
    Session.Load();
    std::vector<std::string> texts;
    for (const THistoryEntry& e : h.Entries()) texts.push_back(e.Text);
    EXPECT_EQ(texts, c.Texts) << c.Name;
  }
  h.SetFilter(THistorySubject::User, "clerk");
  Session.Load();
  EXPECT_EQ(h.Entries().size(), 5u);  // the user, two grants, two memberships
  EXPECT_EQ(h.lbHistoryCount->Caption(), "5 changes naming clerk, newest first.");
  // An entry leads to its item.
  h.SetFilter(THistorySubject::Group, "Ops");
  Session.Load();
  Session.ClickItem(h.tvHistory->HTMLName(), *h.tvHistory->Items()[1]);
  EXPECT_EQ(Form->tabPermissions->ActivePage(), 1);
  EXPECT_EQ(SecItemName(*Form->tvGroups->Items()[Form->tvGroupsIndex]), "Ops");
}

// A trail of a few thousand rows written straight into the audit table: the page moves
// through all of it a window at a time, each filter counted exactly, the last window short.
TEST_F(AdminAidsTest, HistoryWindowsOverTheWholeTrailWithExactTotals) {
  ASSERT_EQ(Column("SELECT COUNT(*) FROM zam_audit"), std::vector<std::string>{"0"});
  struct TRow {
    std::string Who, Table, Key, Text;
    std::string A, B;  // the key's values
  };
  std::vector<TRow> rows;  // oldest first
  for (int k = 0; k < 2345; ++k) {
    TRow r;
    r.Who = k % 3 == 0 ? "ann" : "bob";
    r.A = "u" + std::to_string(k % 7);
    if (k % 10 == 0) {
      r.B = k % 20 == 0 ? "Sales" : "Ops";
      r.Table = TzamTableNames::GroupMembers;
      r.Text = "added " + r.A + " to group " + r.B;
    } else {
      r.B = "p" + std::to_string(k % 11);
      r.Table = TzamTableNames::UserPermissions;
      r.Text = "granted " + r.B + " to " + r.A;
    }
    r.Key = "[\"" + r.A + "\",\"" + r.B + "\"]";
    rows.push_back(r);
  }
  FConnection->Transaction([&] {
    for (const TRow& r : rows)
      FConnection->ExecSQL(
          "INSERT INTO zam_audit (\"At\", \"UserName\", \"TableName\", \"RecordKey\", "
          "\"Operation\", \"NewValues\") VALUES ('2026-12-24 10:00:00', ?, ?, ?, 'insert', '{}')",
          {r.Who, r.Table, r.Key});
  });
  Dlg->SetShowHistory(true);
  Open();
  THistoryPage& h = Form->History();
  ShowPage(h.Page);
  struct TCase {
    THistorySubject Subject;
    std::string Name;
    std::function<bool(const TRow&)> Match;
  } cases[] = {
      {THistorySubject::All, "", [](const TRow&) { return true; }},
      {THistorySubject::Who, "ann", [](const TRow& r) { return r.Who == "ann"; }},
      {THistorySubject::User, "u3", [](const TRow& r) { return r.A == "u3"; }},
      {THistorySubject::Group, "Sales", [](const TRow& r) { return r.B == "Sales"; }},
      {THistorySubject::Permission, "p4", [](const TRow& r) { return r.B == "p4"; }},
      // Names are values, never SQL.
      {THistorySubject::Who, "ann' OR 'a'='a", [](const TRow&) { return false; }},
      {THistorySubject::User, "u3\",\"p4", [](const TRow&) { return false; }},
  };
  for (const TCase& c : cases) {
    std::vector<std::string> expected;  // newest first
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
      if (c.Match(*it)) expected.push_back(it->Who + " " + it->Text);
    const int64_t total = static_cast<int64_t>(expected.size());
    h.SetFilter(c.Subject, c.Name);
    Session.Load();
    EXPECT_EQ(h.Total(), total) << c.Name;
    // Older, window after window, to the last: together they are the trail, in order.
    std::vector<std::string> seen;
    std::vector<int64_t> starts;
    for (int guard = 0; guard < 100; ++guard) {
      starts.push_back(h.Offset());
      for (const THistoryEntry& e : h.Entries()) seen.push_back(e.Who + " " + e.Text);
      if (!h.btHistoryOlder->Visible() || !h.btHistoryOlder->Enabled()) break;
      Click(h.btHistoryOlder);
    }
    EXPECT_EQ(seen, expected) << c.Name;
    const int64_t windows =
        total == 0 ? 1 : (total + THistoryPage::kWindow - 1) / THistoryPage::kWindow;
    EXPECT_EQ(static_cast<int64_t>(starts.size()), windows) << c.Name;
    EXPECT_EQ(starts.back(), (windows - 1) * THistoryPage::kWindow) << c.Name;
  }

  // The words and the moves, on everything (2,345 entries: twelve windows, the last of 145).
  h.SetFilter(THistorySubject::All, "");
  Session.Load();
  struct TMove {
    TIWButton* THistoryPage::*Button;
    const char* Count;
    const char* First;
  } moves[] = {
      {nullptr, "1\u2013200 of 2,345 changes, newest first.", "granted p1 to u6"},
      {&THistoryPage::btHistoryOlder, "201\u2013400 of 2,345 changes, newest first.",
       "granted p10 to u2"},
      {&THistoryPage::btHistoryOldest, "2,201\u20132,345 of 2,345 changes, newest first.",
       "granted p1 to u4"},
      {&THistoryPage::btHistoryNewer, "2,001\u20132,200 of 2,345 changes, newest first.",
       "granted p3 to u1"},
      {&THistoryPage::btHistoryNewest, "1\u2013200 of 2,345 changes, newest first.",
       "granted p1 to u6"},
  };
  for (const TMove& m : moves) {
    if (m.Button) Click(h.*m.Button);
    EXPECT_EQ(h.lbHistoryCount->Caption(), m.Count);
    ASSERT_FALSE(h.Entries().empty());
    EXPECT_EQ(h.Entries().front().Text, m.First) << m.Count;
    EXPECT_EQ(h.btHistoryOlder->Enabled(), h.Offset() + THistoryPage::kWindow < 2345) << m.Count;
    EXPECT_EQ(h.btHistoryNewer->Enabled(), h.Offset() > 0) << m.Count;
  }
  // An older window stays where it is when a change comes in: counted from the newest, the
  // new entry pushes it along by one.
  Click(h.btHistoryOlder);
  const std::string before = h.Entries().front().Text;
  Db->AddPermission("Audit me");
  Session.Load();
  EXPECT_EQ(h.Total(), 2346);
  EXPECT_EQ(h.lbHistoryCount->Caption(), "201\u2013400 of 2,346 changes, newest first.");
  EXPECT_EQ(h.Entries()[1].Text, before);
  // One window of them only: no moves.
  h.SetFilter(THistorySubject::Permission, "Audit me");
  Session.Load();
  EXPECT_EQ(h.lbHistoryCount->Caption(), "1 change naming Audit me, newest first.");
  EXPECT_FALSE(h.btHistoryOlder->Visible());
  EXPECT_EQ(h.Offset(), 0);
}

TEST_F(AdminAidsTest, HistoryNeverShowsAPassword) {
  Db->AddUser("pat", "Secret-Pa55word-Z9");
  Dlg->SetShowHistory(true);
  Open();
  ShowPage(Form->History().Page);
  ASSERT_FALSE(Form->History().Entries().empty());
  for (const THistoryEntry& e : Form->History().Entries())
    EXPECT_EQ(e.Text.find("Secret"), std::string::npos) << e.Text;
  EXPECT_EQ(Form->History().Entries().front().Text, "added user pat");
}

}  // namespace

namespace {

TEST_F(AdminAidsTest, DisabledAndLockedUsersAreMarkedAndUnlockLiftsTheLock) {
  Db->AddUser("clerk", "");
  Db->AddUser("ann", "", "", false);
  Db->AddUser("bob", "");
  Db->AddGroup("Accounts");  // the first group's members are made for the page's icons
  Db->AddGroup("Ops");
  Db->Manager().GroupBindary()->GroupMembershipBindary()->AddMember("ann", "Ops");
  auto now = std::chrono::steady_clock::now();
  Db->Manager().SetThrottleClock([&now] { return now; });
  Db->Manager().LoginThrottle().Failed("clerk", "10.0.0.1");
  Db->Manager().LoginThrottle().Failed("clerk", "10.0.0.1");
  Dlg->SetShowAccountStatus(true);
  Dlg->SetShowCommandFeedback(true);
  Open();
  auto text = [](TIWTreeViewItem* item) { return TTreeFind::CaptionText(item->Caption()); };
  EXPECT_EQ(text(Item(Form->tvUsers, "ann")), "ann (disabled)");
  EXPECT_EQ(Item(Form->tvUsers, "ann")->Font().Color(), TColor(0x595959));
  EXPECT_EQ(text(Item(Form->tvUserMembers, "ann")), "ann (disabled)");
  EXPECT_EQ(text(Item(Form->tvUsers, "clerk")), "clerk (sign-in locked)");
  EXPECT_EQ(text(Item(Form->tvUsers, "bob")), "bob");
  // Below a group on the Membership page too: on the members made when the group opens, and
  // on one added there.
  TIWTreeViewItem* ops = Item(Form->tvGroupMembers, "Ops");
  ASSERT_TRUE(ops->HasDeferredChildren());
  EXPECT_EQ(text(ops->Child(0)), "ann (disabled)");
  EXPECT_EQ(ops->Child(0)->Font().Color(), TColor(0x595959));
  Form->tabPermissions->SetActivePage(2);
  ClickItem(Form->tvGroupMembers, "Ops");
  ClickItem(Form->tvUserMembers, "bob");
  Click(Form->btAddPermMembers);
  EXPECT_EQ(text(ops->Child(1)), "bob");
  ClickItem(Form->tvGroupMembers, "Ops");
  ClickItem(Form->tvUserMembers, "clerk");
  Click(Form->btAddPermMembers);
  EXPECT_EQ(text(ops->Child(2)), "clerk (sign-in locked)");
  Form->tabPermissions->SetActivePage(0);
  // The marks stay through a highlight and its loss.
  ClickItem(Form->tvUsers, "ann");
  EXPECT_EQ(text(Item(Form->tvUsers, "ann")), "ann (disabled)");
  EXPECT_FALSE(Form->btUnlock->Enabled());
  ClickItem(Form->tvUsers, "clerk");
  EXPECT_EQ(text(Item(Form->tvUsers, "ann")), "ann (disabled)");
  EXPECT_EQ(Item(Form->tvUsers, "ann")->Font().Color(), TColor(0x595959));
  ASSERT_TRUE(Form->btUnlock->Enabled());
  Click(Form->btUnlock);
  EXPECT_EQ(Form->lbStatus->Text(), "Unlocked sign-in for clerk.");
  EXPECT_EQ(Db->Manager().LoginThrottle().SecondsToWait("clerk", "10.0.0.1"), 0);
  EXPECT_EQ(text(Item(Form->tvUsers, "clerk")), "clerk");
  EXPECT_FALSE(Form->btUnlock->Enabled());
  // A lock that runs out goes by itself.
  Db->Manager().LoginThrottle().Failed("bob");
  Session.Load();
  EXPECT_EQ(text(Item(Form->tvUsers, "bob")), "bob (sign-in locked)");
  EXPECT_EQ(text(Item(Form->tvGroupMembers, "Ops")->Child(1)), "bob (sign-in locked)");
  now += std::chrono::seconds(2);
  Session.Load();
  EXPECT_EQ(text(Item(Form->tvUsers, "bob")), "bob");
}

TEST_F(AdminAidsTest, OffTheUserTreesShowNoStatus) {
  Db->AddUser("ann", "", "", false);
  Db->Manager().LoginThrottle().Failed("ann");
  Open();
  EXPECT_EQ(TTreeFind::CaptionText(Item(Form->tvUsers, "ann")->Caption()), "ann");
  EXPECT_FALSE(Form->btUnlock->Visible());
}

}  // namespace

namespace {

TEST_F(AdminAidsTest, TheHostsSessionsOfAUserAreCountedAndEnded) {
  Db->AddUser("clerk", "");
  Db->AddUser("ann", "");
  std::map<std::string, int> sessions = {{"clerk", 2}};
  Dlg->SetOnCountSessions([&](TObject*, const std::string& user, int& n) { n = sessions[user]; });
  Dlg->SetOnSignOutEverywhere([&](TObject*, const std::string& user, int& n) {
    n = sessions[user];
    sessions[user] = 0;
  });
  Dlg->SetShowAccountStatus(true);
  Dlg->SetShowCommandFeedback(true);
  Open();
  ASSERT_TRUE(Form->btSignOutEverywhere->Visible());
  EXPECT_FALSE(Form->btSignOutEverywhere->Enabled());
  ClickItem(Form->tvUsers, "clerk");
  EXPECT_EQ(Form->lbSessions->Caption(), "clerk is signed in on 2 sessions.");
  ASSERT_TRUE(Form->btSignOutEverywhere->Enabled());
  Click(Form->btSignOutEverywhere);
  EXPECT_EQ(Form->lbStatus->Text(), "Signed clerk out of 2 sessions.");
  EXPECT_EQ(Form->lbSessions->Caption(), "clerk is not signed in anywhere.");
  EXPECT_FALSE(Form->btSignOutEverywhere->Enabled());
}

TEST_F(AdminAidsTest, WithoutTheHostsCountThereIsNoSignOutEverywhere) {
  Db->AddUser("clerk", "");
  Dlg->SetShowAccountStatus(true);
  Open();
  EXPECT_FALSE(Form->btSignOutEverywhere->Visible());
  EXPECT_FALSE(Form->lbSessions->Visible());
}

}  // namespace

namespace {

TEST_F(AdminAidsTest, AGuardedRefusalIsSaidOnTheStatusLineToo) {
  Seed({"clerk"}, {}, {"Approve orders"}, {{"clerk", "Approve orders"}});
  Dlg->SetGuardedPermission("Approve orders");
  Dlg->SetShowCommandFeedback(true);
  Open();
  ClickItem(Form->tvUsers, "clerk");
  Click(Form->btRemove);
  EXPECT_EQ(Form->lbStatus->Text(),
            "This would leave nobody with the permission \"Approve orders\".");
  EXPECT_TRUE(Form->lbStatus->Refused());
  EXPECT_EQ(Shape(Form->tvUsers), (std::vector<std::string>{"clerk", "  Approve orders"}));
}

}  // namespace

namespace {

TEST(AuditWords, ChangesSayWhatWentFromWhatToWhat) {
  struct TCase {
    THistoryKind Kind;
    const char* Operation;
    std::vector<std::string> Key;
    const char* Old;
    const char* New;
    const char* Text;
  } cases[] = {
      {THistoryKind::User,
       "update",
       {"clerk"},
       R"j({"Enabled":true,"FullName":"C","LastAccessTime":"1899-12-30 09:00:00"})j",
       R"j({"Enabled":false,"FullName":"C","LastAccessTime":"1899-12-30 10:30:00"})j",
       "changed user clerk: Enabled true to false, LastAccessTime \"09:00:00\" to \"10:30:00\""},
      {THistoryKind::User,
       "update",
       {"clerk"},
       R"j({"FullName":"C"})j",
       R"j({"FullName":"C","Password":"(changed)"})j",
       "changed user clerk: Password changed"},
      {THistoryKind::User,
       "update",
       {"clerk"},
       R"j({"LastAccess":null})j",
       R"j({"LastAccess":"2026-12-25 00:00:00"})j",
       "changed user clerk: LastAccess empty to \"2026-12-25\""},
      {THistoryKind::UserGrant, "delete", {"clerk", "Ship"}, "{}", "", "revoked Ship from clerk"},
      {THistoryKind::GroupGrant,
       "insert",
       {"Sales", "Ship"},
       "",
       "{}",
       "granted Ship to group Sales"},
      {THistoryKind::Membership,
       "delete",
       {"clerk", "Sales"},
       "{}",
       "",
       "removed clerk from group Sales"},
      {THistoryKind::Permission, "insert", {"Ship", ""}, "", "{}", "added permission Ship"},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(DescribeAudit(c.Kind, c.Operation, c.Key, c.Old, c.New), c.Text) << c.Text;
}

}  // namespace
