// The rights check of every request: shown forms are asked before anything of an event is
// applied or run, and a refusal closes them.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/platform/web/WebTestForms.h"

namespace {

class RightsCheck : public ::testing::Test {
 protected:
  // A main form below and a guarded form on top of it, whose check reads `allowed`.
  RightsCheck() : s([this] { return CreateIWForm<TProbeForm>(&belowLog); }) {
    s.Load();
    below = static_cast<TProbeForm*>(s.ActiveForm());
    guarded = CreateIWForm<TProbeForm>(&log);
    guarded->SetName("frmGuarded");
    guarded->SetOnCheckRights([this](TObject*, bool& allow, std::string& message) {
      log.push_back("check");
      allow = allowed;
      if (!allow) message = "You no longer have the permission \"Go <now>\"; the form was closed.";
    });
    guarded->Show();
    s.Load();
    log.clear();
  }

  int Clicks() const {
    return static_cast<int>(std::count_if(
        log.begin(), log.end(), [](const std::string& l) { return l.rfind("click", 0) == 0; }));
  }

  std::vector<std::string> belowLog;
  std::vector<std::string> log;
  bool allowed = true;
  TIWTestSession s;
  TProbeForm* below = nullptr;
  TProbeForm* guarded = nullptr;
};

TEST_F(RightsCheck, AllowedEventRunsAfterTheCheck) {
  s.SetValue("edText", "typed");
  s.Click("btGo");
  EXPECT_EQ(log, (std::vector<std::string>{"check", "click:typed", "render"}));
}

TEST_F(RightsCheck, RefusedEventClosesTheFormWithoutApplyingOrRunningAnything) {
  allowed = false;
  s.SetValue("edText", "sneaky");
  const TIWAnswer& a = s.Click("btGo");
  EXPECT_EQ(a.Kind, TIWAnswer::akReload);
  // Nothing of the event reached the form, which is gone; the form below tells why.
  EXPECT_EQ(log, (std::vector<std::string>{"check", "destroy:frmGuarded"}));
  EXPECT_EQ(s.ActiveForm(), below);
  EXPECT_EQ(s.App().FormCount(), 1);
  EXPECT_TRUE(Contains(
      s.Page(),
      ">You no longer have the permission &quot;Go &lt;now&gt;&quot;; the form was closed.</div>"));
  EXPECT_EQ(below->edText->Text(), "");
  EXPECT_EQ(std::count(belowLog.begin(), belowLog.end(), "click:sneaky"), 0);
  // Shown once: the next event of the below form clears the banner.
  s.Click("btGo");
  EXPECT_EQ(below->ErrorMessage(), "");
}

TEST_F(RightsCheck, ControlTheCheckTookAwayRefusesTheEventOfAnOlderPage) {
  // The page was drawn with btGo enabled; the check of this very event disables it.
  guarded->SetOnCheckRights(
      [this](TObject*, bool&, std::string&) { guarded->btGo->SetEnabled(false); });
  s.SetValue("edText", "sneaky");
  const TIWAnswer& a = s.Click("btGo");
  EXPECT_EQ(Clicks(), 0);
  EXPECT_NE(guarded->edText->Text(), "sneaky");
  EXPECT_EQ(s.ActiveForm(), guarded);
  EXPECT_TRUE(Contains(a.Body, "id=\"BTGO\""));
  EXPECT_TRUE(Contains(a.Body, "disabled"));
}

TEST_F(RightsCheck, FormAboveARefusingFormClosesWithIt) {
  // An editor opened on top of the guarded form: the guarded form's refusal covers it, and
  // a check that cannot be answered (it raises) counts as a refusal.
  auto* editor = CreateIWForm<TProbeForm>(&log);
  editor->SetName("frmEditor");
  editor->Show();
  s.Load();
  guarded->SetOnCheckRights(
      [](TObject*, bool&, std::string&) { throw Exception("The grants table is gone"); });
  log.clear();
  s.SetValue("edText", "sneaky");
  s.Click("btGo");
  EXPECT_EQ(Clicks(), 0);
  EXPECT_EQ(s.ActiveForm(), below);
  EXPECT_EQ(s.App().FormCount(), 1);
  EXPECT_NE(std::find(log.begin(), log.end(), "destroy:frmEditor"), log.end());
  EXPECT_TRUE(Contains(s.Page(), ">The grants table is gone</div>"));
}

TEST_F(RightsCheck, PageLoadIsCheckedToo) {
  allowed = false;
  s.Load();
  EXPECT_EQ(s.ActiveForm(), below);
  EXPECT_TRUE(Contains(s.Page(), "You no longer have the permission"));
}

}  // namespace
