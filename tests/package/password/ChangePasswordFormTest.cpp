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
  const char* Message;  // lbMessage after OK; nullptr when hidden
  const char* Rule;     // lbNewPasswordError after OK (what the rules say); nullptr when hidden
};

const std::string kBoth = std::string(kCurrentPasswordWrong) + " " + kConfirmationDiffers;

const TOkCase kOkCases[] = {
    {"wrong current password", "s3cret-Vq8kLm", "secret", "n3w-pass-Qz7w", "n3w-pass-Qz7w",
     kCurrentPasswordWrong, nullptr},
    {"current password differing by case", "s3cret-Vq8kLm", "S3cret", "n3w-pass-Qz7w",
     "n3w-pass-Qz7w", kCurrentPasswordWrong, nullptr},
    {"current password with a trailing space", "s3cret-Vq8kLm", "s3cret-Vq8kLm ", "n3w-pass-Qz7w",
     "n3w-pass-Qz7w", kCurrentPasswordWrong, nullptr},
    {"empty current password for a stored one", "s3cret-Vq8kLm", "", "n3w-pass-Qz7w",
     "n3w-pass-Qz7w", kCurrentPasswordWrong, nullptr},
    {"confirmation differing by one character", "s3cret-Vq8kLm", "s3cret-Vq8kLm", "n3w-pass-Qz7w",
     "n3w-pass-Qz7x", kConfirmationDiffers, nullptr},
    {"confirmation differing by case", "s3cret-Vq8kLm", "s3cret-Vq8kLm", "n3w-pass-Qz7w",
     "N3w-pass-Qz7w", kConfirmationDiffers, nullptr},
    {"confirmation one character longer", "s3cret-Vq8kLm", "s3cret-Vq8kLm", "n3w-pass-Qz7w",
     "n3w-pass-Qz7w!", kConfirmationDiffers, nullptr},
    {"both wrong", "s3cret-Vq8kLm", "nope", "n3w-pass-Qz7w", "other", kBoth.c_str(), nullptr},
    {"everything right", "s3cret-Vq8kLm", "s3cret-Vq8kLm", "n3w-pass-Qz7w", "n3w-pass-Qz7w",
     nullptr, nullptr},
    {"new password in other scripts", "s3cret-Vq8kLm", "s3cret-Vq8kLm",
     "p\xC3\xA4ss w\xC3\xB6rd \xE2\x82\xAC 9z", "p\xC3\xA4ss w\xC3\xB6rd \xE2\x82\xAC 9z", nullptr,
     nullptr},
    {"empty credential accepts the empty entry", "", "", "n3w-pass-Qz7w", "n3w-pass-Qz7w", nullptr,
     nullptr},
    {"empty credential refuses any other entry", "", " ", "n3w-pass-Qz7w", "n3w-pass-Qz7w",
     kCurrentPasswordWrong, nullptr},
    // The rules judge a confirmed new password; "ada" is too short a name to be looked for.
    {"empty new password after a correct current one", "s3cret-Vq8kLm", "s3cret-Vq8kLm", "", "",
     nullptr, "Use at least 12 characters."},
    {"new password of eleven characters", "s3cret-Vq8kLm", "s3cret-Vq8kLm", "n3w-pass-Qz",
     "n3w-pass-Qz", nullptr, "Use at least 12 characters."},
    {"new password based on a dictionary word", "s3cret-Vq8kLm", "s3cret-Vq8kLm", "Understanding",
     "Understanding", nullptr, "This password is based on a dictionary word; choose another."},
    {"wrong current password and a short new one", "s3cret-Vq8kLm", "nope", "short", "short",
     kCurrentPasswordWrong, "Use at least 12 characters."},
    {"a short new password with a differing confirmation is not judged", "s3cret-Vq8kLm",
     "s3cret-Vq8kLm", "short", "shorT", kConfirmationDiffers, nullptr},
};

TEST(ChangePasswordOk, ChecksTheEntriesExactlyAndChangesThePasswordOnlyWhenBothMatch) {
  for (const TOkCase& c : kOkCases) {
    SCOPED_TRACE(c.Name);
    TPasswordWorld w(c.Stored);
    w.Open();
    const std::string before = w.StoredCredential();
    const int writes = w.UserWrites();

    w.Submit(c.Current, c.New, c.Confirm);

    if (c.Message || c.Rule) {
      ASSERT_TRUE(w.FormIsOpen());
      EXPECT_EQ(w.Form->ErrorMessage(), "");
      EXPECT_EQ(w.StoredCredential(), before);
      EXPECT_EQ(w.UserWrites(), writes);
      EXPECT_EQ(w.Form->lbMessage->Visible(), c.Message != nullptr);
      EXPECT_EQ(w.Form->lbMessage->Caption(), c.Message ? c.Message : "");
      EXPECT_EQ(w.Form->lbNewPasswordError->Visible(), c.Rule != nullptr);
      EXPECT_EQ(w.Form->lbNewPasswordError->Caption(), c.Rule ? c.Rule : "");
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
      EXPECT_TRUE(IsPasswordHash(after)) << "stored in clear";
      EXPECT_TRUE(CredentialMatches(c.New, after));
      EXPECT_FALSE(CredentialMatches(c.Stored, after));
    }
  }
}

TEST(ChangePasswordOk, TheNewPasswordSignsInAndTheOldOneNoLonger) {
  TPasswordWorld w;
  w.Open();
  w.Submit("s3cret-Vq8kLm", "n3w-pass-Qz7w", "n3w-pass-Qz7w");
  ASSERT_FALSE(w.FormIsOpen());
  w.Manager().Logout();
  EXPECT_EQ(w.Manager().Login("ada", "s3cret-Vq8kLm").Status, lsInvalidCredentials);
  w.AdvanceClock(std::chrono::seconds(60));  // past the failed attempt's delay
  EXPECT_TRUE(w.Manager().Login("ada", "n3w-pass-Qz7w"));
}

TEST(ChangePasswordOk, ARefusalCanBeCorrectedInTheSameForm) {
  TPasswordWorld w;
  TIWChangePasswordForm* form = w.Open();
  w.Submit("s3cret-Vq8kLm", "n3w-pass-Qz7w", "n3w-pass-Qz7x");
  ASSERT_TRUE(w.FormIsOpen());
  w.Submit("s3cret-Vq8kLm", "n3w-pass-Qz7w", "n3w-pass-Qz7w");
  EXPECT_NE(w.Session.ActiveForm(), form);
  EXPECT_TRUE(CredentialMatches("n3w-pass-Qz7w", w.StoredCredential()));
}

TEST(ChangePasswordOk, RepeatedWrongGuessesAreThrottledOnTheFormWithoutACheck) {
  TPasswordWorld w;
  w.Open();
  w.Submit("guess-1", "x-Vq8kLm-new1", "x-Vq8kLm-new1");
  ASSERT_EQ(w.Form->lbMessage->Caption(), kCurrentPasswordWrong);
  // At once again: the manager refuses before checking, even the right password, and the
  // form shows its message in the error banner and stays open with empty entries.
  w.Submit("s3cret-Vq8kLm", "x-Vq8kLm-new1", "x-Vq8kLm-new1");
  ASSERT_TRUE(w.FormIsOpen());
  EXPECT_EQ(w.Form->ErrorMessage(), "Too many failed attempts. Try again in 1 second.");
  // The refusal of the attempt before is gone: the throttle is the only answer.
  EXPECT_FALSE(w.Form->lbMessage->Visible());
  EXPECT_EQ(w.Form->lbMessage->Caption(), "");
  EXPECT_EQ(w.Form->edCurrentPassword->Text(), "");
  EXPECT_TRUE(CredentialMatches("s3cret-Vq8kLm", w.StoredCredential()));
  // Once the delay has passed the right password goes through.
  w.AdvanceClock(std::chrono::seconds(1));
  w.Submit("s3cret-Vq8kLm", "x-Vq8kLm-new1", "x-Vq8kLm-new1");
  EXPECT_FALSE(w.FormIsOpen());
  EXPECT_TRUE(CredentialMatches("x-Vq8kLm-new1", w.StoredCredential()));
}

TEST(ChangePasswordOk, ANewPasswordCloseToTheUserNameIsRefusedBesideTheEntry) {
  TPasswordWorld w("s3cret-Vq8kLm", "adam");
  w.Open();
  const TIWAnswer& refused = w.Submit("s3cret-Vq8kLm", "Adam-Qz7w-2026", "Adam-Qz7w-2026");
  ASSERT_TRUE(w.FormIsOpen());
  EXPECT_EQ(w.Form->lbNewPasswordError->Caption(), "This password is too close to the user name.");
  EXPECT_NE(refused.Body.find("This password is too close to the user name."), std::string::npos);
  EXPECT_TRUE(CredentialMatches("s3cret-Vq8kLm", w.StoredCredential("adam")));
  // The next OK says only what it finds: a right one closes the form.
  w.Submit("s3cret-Vq8kLm", "n3w-pass-Qz7w", "n3w-pass-Qz7w");
  EXPECT_FALSE(w.FormIsOpen());
  EXPECT_TRUE(CredentialMatches("n3w-pass-Qz7w", w.StoredCredential("adam")));
}

TEST(ChangePasswordOk, AHostsLowerMinimumIsWhatTheFormAsksFor) {
  TPasswordWorld w;
  w.Manager().SetPasswordRules({.MinLength = 8});
  w.Open();
  w.Submit("s3cret-Vq8kLm", "Qz7-w4p", "Qz7-w4p");
  ASSERT_TRUE(w.FormIsOpen());
  EXPECT_EQ(w.Form->lbNewPasswordError->Caption(), "Use at least 8 characters.");
  w.Submit("s3cret-Vq8kLm", "Qz7-w4pk", "Qz7-w4pk");
  EXPECT_FALSE(w.FormIsOpen());
  EXPECT_TRUE(CredentialMatches("Qz7-w4pk", w.StoredCredential()));
}

TEST(ChangePasswordOk, AnErrorOfModifyPasswordLeavesTheFormOpen) {
  TPasswordWorld w;
  w.Open();
  // The signed-in user's record went away meanwhile: the core refuses the change.
  w.FConnection->ExecSQL("DELETE FROM zam_users WHERE UserName = 'ada'");
  w.Submit("s3cret-Vq8kLm", "n3w-pass-Qz7w", "n3w-pass-Qz7w");
  ASSERT_TRUE(w.FormIsOpen());
  EXPECT_NE(w.Form->ErrorMessage(), "");
  EXPECT_FALSE(w.Form->lbMessage->Visible());
}

TEST(ChangePasswordOk, WithoutAManagerRaisesTheLauncherMessageAndStaysOpen) {
  TPasswordWorld w;
  w.Open();
  w.Form->SetSecurityManager(nullptr);
  w.Submit("s3cret-Vq8kLm", "n3w-pass-Qz7w", "n3w-pass-Qz7w");
  ASSERT_TRUE(w.FormIsOpen());
  EXPECT_EQ(w.Form->ErrorMessage(), "You must specify a Security Controller");
  EXPECT_TRUE(CredentialMatches("s3cret-Vq8kLm", w.StoredCredential()));
}

TEST(ChangePasswordCancel, ReleasesTheFormWithoutCallingTheCore) {
  TPasswordWorld w;
  w.Open();
  const std::string before = w.StoredCredential();
  const int writes = w.UserWrites();
  w.Session.SetValue(w.Form->edCurrentPassword->HTMLName(), "s3cret-Vq8kLm");
  w.Session.SetValue(w.Form->edNewPassword->HTMLName(), "n3w-pass-Qz7w");
  w.Session.SetValue(w.Form->edConfirmPassword->HTMLName(), "n3w-pass-Qz7w");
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
  for (const char* secret : {"typed-current", "typed-new", "typed-other", "s3cret-Vq8kLm"})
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
  EXPECT_EQ(f->lbMessage->Font().Color(), kChangePasswordMessageColor);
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
