// The session's form stack: Show, Release, the form below coming back, the main form.
#include <gtest/gtest.h>

#include "tests/platform/web/WebTestForms.h"

namespace {

TEST(FormStack, EmptyStackShowsTheMainFormOnPageLoad) {
  std::vector<std::string> log;
  TIWTestSession s([&] { return CreateIWForm<TProbeForm>(&log); });
  EXPECT_EQ(s.ActiveForm(), nullptr);
  s.Load();
  ASSERT_NE(dynamic_cast<TProbeForm*>(s.ActiveForm()), nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"create", "render"}));
  EXPECT_TRUE(Contains(s.Page(), "<title>Probe</title>"));
}

TEST(FormStack, ReleasedFormIsFreedAfterTheHandlerAndTheOneBelowReturns) {
  std::vector<std::string> log;
  TIWTestSession s([&] { return CreateIWForm<TProbeForm>(&log); });
  s.Load();
  TIWAppForm* main = s.ActiveForm();
  auto* second = CreateIWForm<TProbeForm>(&log);
  second->SetName("Second");
  second->Show();
  EXPECT_EQ(s.App().GetActiveForm(), second);
  s.Load();
  log.clear();

  // The handler releases its own form; it is still there while the handler runs.
  second->btClose->SetOnClick([&](TObject*) {
    s.App().GetActiveForm()->Release();
    log.push_back(second->Released() ? "released" : "not released");
  });
  const TIWAnswer& a = s.Click("btClose");
  EXPECT_EQ(a.Kind, TIWAnswer::akReload);
  EXPECT_EQ(s.ActiveForm(), main);
  EXPECT_EQ(s.App().FormCount(), 1);
  EXPECT_EQ(log, (std::vector<std::string>{"released", "destroy:Second", "render"}));
  EXPECT_EQ(s.PageFormId(), main->FormId());
}

TEST(FormStack, ReleasingTheLastFormShowsANewMainForm) {
  int made = 0;
  TIWTestSession s([&] {
    ++made;
    return CreateIWForm<TProbeForm>();
  });
  s.Load();
  TIWAppForm* first = s.ActiveForm();
  const std::string firstId = first->FormId();
  s.Click("btClose");
  ASSERT_NE(s.ActiveForm(), nullptr);
  EXPECT_NE(s.ActiveForm()->FormId(), firstId);
  EXPECT_EQ(made, 2);
  EXPECT_EQ(s.App().FormCount(), 1);
}

TEST(FormStack, ShowingAFormAgainMovesItToTheTop) {
  TIWTestSession s([] { return CreateIWForm<TProbeForm>(); });
  s.Load();
  TIWAppForm* a = s.ActiveForm();
  auto* b = CreateIWForm<TProbeForm>();
  b->Show();
  a->Show();
  EXPECT_EQ(s.App().FormStack(), (std::vector<TIWAppForm*>{b, a}));
}

TEST(FormStack, OnCreateRunsOnceWhetherMadeByCreateIWFormOrByNewAndShow) {
  std::vector<std::string> log;
  TIWTestSession s([&] { return CreateIWForm<TProbeForm>(&log); });
  auto* viaNew = new TProbeForm(nullptr, &log);  // owned by the session's application
  EXPECT_TRUE(log.empty());
  viaNew->Show();
  viaNew->Show();
  EXPECT_EQ(log, (std::vector<std::string>{"create"}));
  EXPECT_EQ(viaNew->GetWebApplication(), &s.App());
}

TEST(FormStack, TheLastMainFormRegistrationWins) {
  struct TA : TProbeForm {
    using TProbeForm::TProbeForm;
  };
  struct TB : TProbeForm {
    using TProbeForm::TProbeForm;
  };
  TIWAppForm::SetAsMainForm<TA>();
  TIWAppForm::SetAsMainForm<TB>();  // as main() does after the modules started
  {
    TIWTestSession s;
    s.Load();
    EXPECT_NE(dynamic_cast<TB*>(s.ActiveForm()), nullptr);
  }
  SetMainFormFactory({});
  TIWTestSession s;
  EXPECT_THROW(s.Load(), Exception);
}

TEST(FormStack, FormsGoWithTheSessionAndFreeTheirControls) {
  std::vector<std::string> log;
  {
    TIWTestSession s([&] { return CreateIWForm<TProbeForm>(&log); });
    s.Load();
    CreateIWForm<TProbeForm>(&log)->Show();
    EXPECT_EQ(s.App().FormCount(), 2);
  }
  EXPECT_EQ(std::count(log.begin(), log.end(), "destroy:"), 2);
}

TEST(FormStack, LayoutManagerIsClearedWhenItIsFreed) {
  TIWTestSession s;
  auto* form = CreateIWForm<TProbeForm>();
  auto* layout = new TIWContainerLayout(nullptr);  // freed below
  form->SetLayoutMgr(layout);
  EXPECT_EQ(form->LayoutMgr(), layout);
  delete layout;
  EXPECT_EQ(form->LayoutMgr(), nullptr);
}

TEST(FormStack, SessionLevelSlots) {
  TIWTestSession s;
  s.App().SetUserName("ada");
  EXPECT_EQ(s.App().UserName(), "ada");
  EXPECT_FALSE(s.App().TakeRenewSessionId());
  s.App().RenewSessionId();
  EXPECT_TRUE(s.App().TakeRenewSessionId());
  EXPECT_FALSE(s.App().TakeRenewSessionId());
  EXPECT_FALSE(s.App().Terminated());
  s.App().Terminate();
  EXPECT_TRUE(s.App().Terminated());
}

}  // namespace
