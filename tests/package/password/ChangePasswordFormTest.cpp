// TIWChangePasswordForm: the OK checks against the stored credential, Cancel, what the page
// shows of the entries, the banner icon, and the manager's own refusals reaching the form.
#include <gtest/gtest.h>

#include "package/foundation/IconResources.h"
#include "platform/web/http/InternalFiles.h"
#include "tests/package/password/PasswordFixture.h"

namespace {

// The <input> element posted under `name` in the page, or "" when there is none.
std::string InputTag(const std::string& page, const std::string& name) {
  const auto at = page.find("name=\"" + name + "\"");
  if (at == std::string::npos) return "";
  const auto open = page.rfind("<input", at);
  const auto close = page.find('>', at);
  return page.substr(open, close - open + 1);
}

struct TOkCase {
  const char* Name;
  const char* Stored;  // the user's password before ("" for an empty credential)
  const char* Current;
  const char* New;
  const char* Confirm;
  const char* Message;  // nullptr: accepted
};

const std::string kBoth = std::string(kCurrentPasswordWrong) + " " + kConfirmationDiffers;

const TOkCase kOkCases[] = {
    {"wrong current password", "s3cret", "secret", "n3w-pass", "n3w-pass", kCurrentPasswordWrong},
    {"current password differing by case", "s3cret", "S3cret", "n3w-pass", "n3w-pass",
     kCurrentPasswordWrong},
    {"current password with a trailing space", "s3cret", "s3cret ", "n3w-pass", "n3w-pass",
     kCurrentPasswordWrong},
    {"empty current password for a stored one", "s3cret", "", "n3w-pass", "n3w-pass",
     kCurrentPasswordWrong},
    {"confirmation differing by one character", "s3cret", "s3cret", "n3w-pass", "n3w-pasz",
     kConfirmationDiffers},
    {"confirmation differing by case", "s3cret", "s3cret", "n3w-pass", "N3w-pass",
     kConfirmationDiffers},
    {"confirmation one character longer", "s3cret", "s3cret", "n3w-pass", "n3w-pass!",
     kConfirmationDiffers},
    {"both wrong", "s3cret", "nope", "n3w-pass", "other", kBoth.c_str()},
    {"everything right", "s3cret", "s3cret", "n3w-pass", "n3w-pass", nullptr},
    {"new password in other scripts", "s3cret", "s3cret", "p\xC3\xA4ss w\xC3\xB6rd \xE2\x82\xAC",
     "p\xC3\xA4ss w\xC3\xB6rd \xE2\x82\xAC", nullptr},
    {"empty new password after a correct current one", "s3cret", "s3cret", "", "", nullptr},
    {"empty credential accepts the empty entry", "", "", "n3w-pass", "n3w-pass", nullptr},
    {"empty credential refuses any other entry", "", " ", "n3w-pass", "n3w-pass",
     kCurrentPasswordWrong},
};

TEST(ChangePasswordOk, ChecksTheEntriesExactlyAndChangesThePasswordOnlyWhenBothMatch) {
  for (const TOkCase& c : kOkCases) {
    SCOPED_TRACE(c.Name);
    TPasswordWorld w(c.Stored);
    w.Open();
    const std::string before = w.StoredCredential();
    const int writes = w.UserWrites();

    w.Submit(c.Current, c.New, c.Confirm);

    if (c.Message) {
      ASSERT_TRUE(w.FormIsOpen());
      EXPECT_EQ(w.Form->ErrorMessage(), "");
      EXPECT_EQ(w.StoredCredential(), before);
      EXPECT_EQ(w.UserWrites(), writes);
      EXPECT_TRUE(w.Form->lbMessage->Visible());
      EXPECT_EQ(w.Form->lbMessage->Caption(), c.Message);
      for (TIWEdit* e : {static_cast<TIWEdit*>(w.Form->edCurrentPassword),
                         static_cast<TIWEdit*>(w.Form->edNewPassword),
                         static_cast<TIWEdit*>(w.Form->edConfirmPassword)})
        EXPECT_EQ(e->Text(), "") << e->Name();
    } else {
      // Released (and so freed): the form below is active again, and the password was
      // written exactly once.
      EXPECT_NE(w.Session.ActiveForm(), w.Form);
      EXPECT_EQ(w.Session.App().FormStack().size(), 1u);
      EXPECT_EQ(w.UserWrites(), writes + 1);
      const std::string after = w.StoredCredential();
      EXPECT_EQ(w.Manager().CurrentPassword(), after);
      if (std::string(c.New).empty()) {
        EXPECT_EQ(after, "");
      } else {
        EXPECT_TRUE(IsPasswordHash(after)) << "stored in clear";
        EXPECT_TRUE(CredentialMatches(c.New, after));
        EXPECT_FALSE(CredentialMatches(c.Stored, after));
      }
    }
  }
}

TEST(ChangePasswordOk, TheNewPasswordSignsInAndTheOldOneNoLonger) {
  TPasswordWorld w;
  w.Open();
  w.Submit("s3cret", "n3w-pass", "n3w-pass");
  ASSERT_FALSE(w.FormIsOpen());
  w.Manager().Logout();
  EXPECT_EQ(w.Manager().Login("ada", "s3cret").Status, lsInvalidCredentials);
  w.AdvanceClock(std::chrono::seconds(60));  // past the failed attempt's delay
  EXPECT_TRUE(w.Manager().Login("ada", "n3w-pass"));
}

TEST(ChangePasswordOk, ARefusalCanBeCorrectedInTheSameForm) {
  TPasswordWorld w;
  TIWChangePasswordForm* form = w.Open();
  w.Submit("s3cret", "n3w-pass", "n3w-pazz");
  ASSERT_TRUE(w.FormIsOpen());
  w.Submit("s3cret", "n3w-pass", "n3w-pass");
  EXPECT_NE(w.Session.ActiveForm(), form);
  EXPECT_TRUE(CredentialMatches("n3w-pass", w.StoredCredential()));
}

TEST(ChangePasswordOk, RepeatedWrongGuessesAreThrottledOnTheFormWithoutACheck) {
  TPasswordWorld w;
  w.Open();
  w.Submit("guess-1", "x", "x");
  ASSERT_EQ(w.Form->lbMessage->Caption(), kCurrentPasswordWrong);
  // At once again: the manager refuses before checking, even the right password, and the
  // form shows its message in the error banner and stays open with empty entries.
  w.Submit("s3cret", "x", "x");
  ASSERT_TRUE(w.FormIsOpen());
  EXPECT_EQ(w.Form->ErrorMessage(), "Too many failed attempts. Try again in 1 second.");
  // The refusal of the attempt before is gone: the throttle is the only answer.
  EXPECT_FALSE(w.Form->lbMessage->Visible());
  EXPECT_EQ(w.Form->lbMessage->Caption(), "");
  EXPECT_EQ(w.Form->edCurrentPassword->Text(), "");
  EXPECT_TRUE(CredentialMatches("s3cret", w.StoredCredential()));
  // Once the delay has passed the right password goes through.
  w.AdvanceClock(std::chrono::seconds(1));
  w.Submit("s3cret", "x", "x");
  EXPECT_FALSE(w.FormIsOpen());
  EXPECT_TRUE(CredentialMatches("x", w.StoredCredential()));
}

TEST(ChangePasswordOk, AnErrorOfModifyPasswordLeavesTheFormOpen) {
  TPasswordWorld w;
  w.Open();
  // The signed-in user's record went away meanwhile: the core refuses the change.
  w.FConnection->ExecSQL("DELETE FROM zam_users WHERE UserName = 'ada'");
  w.Submit("s3cret", "n3w-pass", "n3w-pass");
  ASSERT_TRUE(w.FormIsOpen());
  EXPECT_NE(w.Form->ErrorMessage(), "");
  EXPECT_FALSE(w.Form->lbMessage->Visible());
}

TEST(ChangePasswordOk, WithoutAManagerRaisesTheLauncherMessageAndStaysOpen) {
  TPasswordWorld w;
  w.Open();
  w.Form->SetSecurityManager(nullptr);
  w.Submit("s3cret", "n3w-pass", "n3w-pass");
  ASSERT_TRUE(w.FormIsOpen());
  EXPECT_EQ(w.Form->ErrorMessage(), "You must specify a Security Controller");
  EXPECT_TRUE(CredentialMatches("s3cret", w.StoredCredential()));
}

TEST(ChangePasswordCancel, ReleasesTheFormWithoutCallingTheCore) {
  TPasswordWorld w;
  w.Open();
  const std::string before = w.StoredCredential();
  const int writes = w.UserWrites();
  w.Session.SetValue(w.Form->edCurrentPassword->HTMLName(), "s3cret");
  w.Session.SetValue(w.Form->edNewPassword->HTMLName(), "n3w-pass");
  w.Session.SetValue(w.Form->edConfirmPassword->HTMLName(), "n3w-pass");
  w.Session.Click(w.Form->btCancel->HTMLName());
  EXPECT_FALSE(w.FormIsOpen());
  EXPECT_EQ(w.Session.App().FormStack().size(), 1u);
  EXPECT_EQ(w.StoredCredential(), before);
  EXPECT_EQ(w.UserWrites(), writes);
}

TEST(ChangePasswordPage, NoTypedPasswordEverReachesThePage) {
  TPasswordWorld w;
  w.Open();
  const std::string page = w.Session.Page();
  for (TIWDBEdit* e :
       {w.Form->edCurrentPassword, w.Form->edNewPassword, w.Form->edConfirmPassword}) {
    SCOPED_TRACE(e->Name());
    EXPECT_TRUE(e->PasswordPrompt());
    EXPECT_EQ(e->DataSource(), nullptr);
    const std::string input = InputTag(page, e->HTMLName());
    EXPECT_NE(input.find("type=\"password\""), std::string::npos) << input;
    EXPECT_EQ(input.find("value"), std::string::npos) << input;
  }

  const TIWAnswer& refused = w.Submit("typed-current", "typed-new", "typed-other");
  for (const char* secret : {"typed-current", "typed-new", "typed-other"})
    EXPECT_EQ(refused.Body.find(secret), std::string::npos) << secret;
  EXPECT_NE(refused.Body.find(kConfirmationDiffers), std::string::npos);
  w.Session.Load();
  for (const char* secret : {"typed-current", "typed-new", "typed-other", "s3cret"})
    EXPECT_EQ(w.Session.Page().find(secret), std::string::npos) << secret;
  EXPECT_NE(w.Session.Page().find(kCurrentPasswordWrong), std::string::npos);
}

TEST(ChangePasswordPage, BannerMessageAndLabelsAsDesigned) {
  TPasswordWorld w;
  TIWChangePasswordForm* f = w.Open();
  EXPECT_EQ(f->IWRegion2->Color(), 16311509);
  EXPECT_TRUE(f->IWRegion2->Border());
  EXPECT_TRUE(f->IWRegion1->Border());
  EXPECT_EQ(f->lbFormPolicy->Font().FontName(), "Tahoma");
  EXPECT_EQ(f->lbFormPolicy->Font().Size(), 10);
  EXPECT_TRUE(f->lbFormPolicy->Font().Bold());
  EXPECT_EQ(f->IWImageFile1->ImageFile().Location(), "/files/permission.gif");
  EXPECT_EQ(f->IWImageFile1->Width(), 16);
  EXPECT_EQ(f->IWImageFile1->Height(), 16);
  EXPECT_EQ(f->lbMessage->Font().Color(), clRed);
  EXPECT_FALSE(f->lbMessage->Visible());
  // Each caption names its entry, so the page's labels point at the inputs.
  EXPECT_EQ(f->lbCurrentPassword->FocusControl(), f->edCurrentPassword);
  EXPECT_EQ(f->lbNewPassword->FocusControl(), f->edNewPassword);
  EXPECT_EQ(f->lbConfirmPassword->FocusControl(), f->edConfirmPassword);
  const std::string& page = w.Session.Page();
  EXPECT_NE(page.find("background-color:#D5E4F8"), std::string::npos);
  EXPECT_NE(page.find("src=\"/files/permission.gif\""), std::string::npos);
  // The message stands above the buttons.
  const auto message = page.find("id=\"LBMESSAGE\"");
  ASSERT_NE(message, std::string::npos);
  EXPECT_LT(message, page.find("id=\"BTOK\""));
  EXPECT_LT(page.find("id=\"EDCONFIRMPASSWORD\""), message);
}

TEST(ChangePasswordPage, CreatingTheFormServesThePermissionIcon) {
  TIWTestSession session;
  CreateIWForm<TIWChangePasswordForm>();
  const auto served = gInternalFiles.Find("/files/permission.gif");
  ASSERT_TRUE(served.has_value());
  EXPECT_EQ(*served, IconGif(kPermissionIcon));
  // Again: the same bytes.
  CreateIWForm<TIWChangePasswordForm>();
  EXPECT_EQ(*gInternalFiles.Find("/files/permission.gif"), IconGif(kPermissionIcon));
}

TEST(ChangePasswordForm, ForgetsADestroyedManager) {
  TIWTestSession session;
  auto* form = CreateIWForm<TIWChangePasswordForm>();
  auto* manager = new TzamSecurityManager(nullptr);  // deleted below
  form->SetSecurityManager(manager);
  EXPECT_EQ(form->SecurityManager(), manager);
  delete manager;
  EXPECT_EQ(form->SecurityManager(), nullptr);
}

}  // namespace
