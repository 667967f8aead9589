// TzamIWChangePasswordDlg: streamed properties, Execute and the references it keeps.
#include <gtest/gtest.h>

#include "platform/rtl/Streaming.h"
#include "platform/rtl/TypeInfo.h"
#include "tests/package/password/PasswordFixture.h"

namespace {

struct TCaption {
  const char* Property;
  const char* Initial;
};
const TCaption kCaptions[] = {
    {"TitleCaption", "Change Password"},
    {"CurrentPasswordCaption", "Current password:"},
    {"NewPasswordCaption", "New password:"},
    {"ConfirmPasswordCaption", "Confirm password"},
    {"OKButtonCaption", "OK"},
    {"CancelButtonCaption", "Cancel"},
};

TEST(ChangePasswordDlgProperties, InitialValuesAndStoredRules) {
  TzamIWChangePasswordDlg dlg(nullptr);
  for (const TCaption& c : kCaptions) {
    SCOPED_TRACE(c.Property);
    ASSERT_TRUE(IsPublishedProp(dlg, c.Property));
    EXPECT_EQ(GetStrProp(dlg, c.Property), c.Initial);
    const TPropInfo* info = dlg.ClassInfo().FindProperty(c.Property);
    EXPECT_TRUE(info->Stored(dlg));  // written whenever not empty, the initial text included
    SetStrProp(dlg, c.Property, "");
    EXPECT_FALSE(info->Stored(dlg));
  }
  for (const char* reference : {"SecurityManager", "LayoutMgr"})
    EXPECT_TRUE(IsPublishedProp(dlg, reference)) << reference;
  EXPECT_EQ(dlg.SecurityManager(), nullptr);
  EXPECT_EQ(dlg.LayoutMgr(), nullptr);
  EXPECT_EQ(dlg.ChangePasswordForm(), nullptr);
}

TEST(ChangePasswordDlgProperties, AnEmptiedCaptionComesBackAsItsInitialTextWhenTheHostIsRead) {
  TComponent host(nullptr);
  auto* manager = new TzamSecurityManager(&host);  // owned by host
  manager->SetName("SecurityManager1");
  auto* layout = new TIWContainerLayout(&host);  // owned by host
  layout->SetName("Layout1");
  auto* dlg = new TzamIWChangePasswordDlg(&host);  // owned by host
  dlg->SetName("dlgPassword");
  dlg->SetSecurityManager(manager);
  dlg->SetLayoutMgr(layout);
  dlg->SetTitleCaption("Passwort \xC3\xA4ndern");
  dlg->SetConfirmPasswordCaption("");
  dlg->SetOKButtonCaption("");
  const nlohmann::json file = WriteComponent(host);

  TClassRegistry classes;
  classes.Register(TzamSecurityManager::StaticClassInfo());
  classes.Register(TIWContainerLayout::StaticClassInfo());
  classes.Register(TzamIWChangePasswordDlg::StaticClassInfo());
  TComponent again(nullptr);
  ReadComponent(file, again, classes);
  auto* read = dynamic_cast<TzamIWChangePasswordDlg*>(again.FindComponent("dlgPassword"));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->TitleCaption(), "Passwort \xC3\xA4ndern");
  EXPECT_EQ(read->ConfirmPasswordCaption(), "Confirm password");
  EXPECT_EQ(read->OKButtonCaption(), "OK");
  EXPECT_EQ(read->CancelButtonCaption(), "Cancel");
  EXPECT_EQ(read->SecurityManager(), again.FindComponent("SecurityManager1"));
  EXPECT_EQ(read->LayoutMgr(), again.FindComponent("Layout1"));
}

class ChangePasswordDlg : public ::testing::Test {
 protected:
  TPasswordWorld W;
};

TEST_F(ChangePasswordDlg, ExecuteWithoutManagerRaisesAndCreatesNothing) {
  W.Dlg->SetSecurityManager(nullptr);
  const int forms = W.Session.App().FormCount();
  try {
    W.Dlg->Execute();
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "You must specify a Security Controller");
  }
  EXPECT_EQ(W.Session.App().FormCount(), forms);
  EXPECT_EQ(W.Dlg->ChangePasswordForm(), nullptr);
}

TEST_F(ChangePasswordDlg, ExecuteShowsTheFormWithTheDefaultCaptionsAndEmptyEntries) {
  W.Session.Load();  // the main form below
  EXPECT_FALSE(W.Dlg->Execute());
  auto* form = dynamic_cast<TIWChangePasswordForm*>(W.Session.ActiveForm());
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(W.Dlg->ChangePasswordForm(), form);
  EXPECT_EQ(W.Session.App().FormStack().size(), 2u);
  EXPECT_EQ(form->Title(), "Change Password");
  EXPECT_EQ(form->lbFormPolicy->Caption(), "Change Password");
  EXPECT_EQ(form->lbCurrentPassword->Caption(), "Current password:");
  EXPECT_EQ(form->lbNewPassword->Caption(), "New password:");
  EXPECT_EQ(form->lbConfirmPassword->Caption(), "Confirm password");
  EXPECT_EQ(form->btOK->Caption(), "OK");
  EXPECT_EQ(form->btCancel->Caption(), "Cancel");
  // The manager holds the signed-in user's credential; none of it shows in the form.
  ASSERT_NE(W.Manager().CurrentPassword(), "");
  for (TIWDBEdit* e : {form->edCurrentPassword, form->edNewPassword, form->edConfirmPassword})
    EXPECT_EQ(e->Text(), "") << e->Name();
  EXPECT_EQ(form->SecurityManager(), &W.Manager());
  EXPECT_EQ(form->LayoutMgr(), nullptr);
}

TEST_F(ChangePasswordDlg, ExecuteCopiesTheComponentsCaptionsAndLayout) {
  auto* layout = new TIWContainerLayout(W.FRoot.get());  // owned by the root
  W.Dlg->SetLayoutMgr(layout);
  W.Dlg->SetTitleCaption("Your <password>");
  W.Dlg->SetCurrentPasswordCaption("Old:");
  W.Dlg->SetNewPasswordCaption("New:");
  W.Dlg->SetConfirmPasswordCaption("Again:");
  W.Dlg->SetOKButtonCaption("Change");
  W.Dlg->SetCancelButtonCaption("Keep");
  TIWChangePasswordForm* form = W.Open();
  EXPECT_EQ(form->Title(), "Your <password>");
  EXPECT_EQ(form->lbFormPolicy->Caption(), "Change Password");  // the banner stays
  EXPECT_EQ(form->lbCurrentPassword->Caption(), "Old:");
  EXPECT_EQ(form->lbNewPassword->Caption(), "New:");
  EXPECT_EQ(form->lbConfirmPassword->Caption(), "Again:");
  EXPECT_EQ(form->btOK->Caption(), "Change");
  EXPECT_EQ(form->btCancel->Caption(), "Keep");
  EXPECT_EQ(form->LayoutMgr(), layout);
  // The page shows them, escaped.
  EXPECT_NE(W.Session.Page().find("Your &lt;password&gt;"), std::string::npos);
  EXPECT_NE(W.Session.Page().find(">Again:<"), std::string::npos);
}

TEST_F(ChangePasswordDlg, EachExecuteOpensAFreshFormOnTopAndRemembersOnlyTheLatest) {
  W.Session.Load();  // the main form below
  W.Dlg->Execute();
  TIWAppForm* first = W.Session.ActiveForm();
  W.Dlg->Execute();
  TIWAppForm* second = W.Session.ActiveForm();
  EXPECT_NE(first, second);
  EXPECT_EQ(W.Session.App().FormStack().size(), 3u);
  EXPECT_EQ(W.Dlg->ChangePasswordForm(), second);
  // Once the session frees the latest form the component no longer refers to it.
  W.Session.Load();
  W.Session.Click("BTCANCEL");
  EXPECT_EQ(W.Session.ActiveForm(), first);
  EXPECT_EQ(W.Dlg->ChangePasswordForm(), nullptr);
}

TEST_F(ChangePasswordDlg, DestroyingTheManagerOrTheLayoutClearsItsReference) {
  auto* manager = new TzamSecurityManager(W.FRoot.get());  // owned by the root
  auto* layout = new TIWContainerLayout(W.FRoot.get());    // owned by the root
  W.Dlg->SetSecurityManager(manager);
  W.Dlg->SetLayoutMgr(layout);
  delete layout;
  EXPECT_EQ(W.Dlg->LayoutMgr(), nullptr);
  EXPECT_EQ(W.Dlg->SecurityManager(), manager);
  delete manager;
  EXPECT_EQ(W.Dlg->SecurityManager(), nullptr);
  EXPECT_THROW(W.Dlg->Execute(), Exception);
  // A manager set again works as before.
  W.Dlg->SetSecurityManager(&W.Manager());
  EXPECT_FALSE(W.Dlg->Execute());
}

TEST_F(ChangePasswordDlg, TheOpenedFormOutlivesTheComponent) {
  TIWChangePasswordForm* form = W.Open();
  delete W.Dlg;
  W.Dlg = nullptr;
  W.Submit("s3cret-Vq8kLm", "n3w-pass-Qz7w", "n3w-pass-Qz7w");
  EXPECT_NE(W.Session.ActiveForm(), form);
  EXPECT_TRUE(CredentialMatches("n3w-pass-Qz7w", W.StoredCredential()));
}

TEST(ChangePasswordDlgSession, ExecuteOutsideAWebSessionRaisesAndCreatesNothing) {
  TComponent host(nullptr);
  auto* manager = new TzamSecurityManager(&host);  // owned by host
  auto* dlg = new TzamIWChangePasswordDlg(&host);  // owned by host
  dlg->SetSecurityManager(manager);
  EXPECT_THROW(dlg->Execute(), Exception);
  EXPECT_EQ(dlg->ChangePasswordForm(), nullptr);
}

}  // namespace
