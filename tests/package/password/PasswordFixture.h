// A web session without a browser over a security database on real in-memory SQLite, with a
// signed-in user, and the password form opened on it through TzamIWChangePasswordDlg.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "core/Password.h"
#include "core/SecurityDatabase.h"
#include "package/password/uIWChangePasswordDlg.h"
#include "package/password/uIWChangePasswordForm.h"
#include "platform/web/TestSession.h"

class TPasswordWorld {
 public:
  // One user, `user`, whose stored credential is that of `password` ("" for none), signed in.
  explicit TPasswordWorld(const std::string& password = "s3cret-Vq8kLm",
                          const std::string& user = "ada") {
    FConnection = new TSqliteConnection(FRoot.get());
    FConnection->SetDatabaseName(":memory:");
    Db = new TzamSecurityDatabase(FRoot.get(), *FConnection);
    Db->AddUser(user, password);
    // Sign-in refuses an empty credential, so a user without one is made current directly.
    const bool signedIn = password.empty() ? Manager().SetCurrentUser(user)
                                           : static_cast<bool>(Manager().Login(user, password));
    EXPECT_TRUE(signedIn);
    Manager().SetThrottleClock([this] { return FNow; });
    Dlg = new TzamIWChangePasswordDlg(FRoot.get());
    Dlg->SetSecurityManager(&Manager());
  }

  TzamSecurityManager& Manager() { return Db->Manager(); }

  // Execute, then the page load that shows the form, as the browser would.
  TIWChangePasswordForm* Open() {
    Dlg->Execute();
    Form = dynamic_cast<TIWChangePasswordForm*>(Session.ActiveForm());
    EXPECT_NE(Form, nullptr);
    Session.Load();
    return Form;
  }

  // Types the three entries and presses OK.
  const TIWAnswer& Submit(const std::string& current, const std::string& newPassword,
                          const std::string& confirmation) {
    Session.SetValue(Form->edCurrentPassword->HTMLName(), current);
    Session.SetValue(Form->edNewPassword->HTMLName(), newPassword);
    Session.SetValue(Form->edConfirmPassword->HTMLName(), confirmation);
    return Session.Click(Form->btOK->HTMLName());
  }

  // The password column of the user as the database holds it.
  std::string StoredCredential(const std::string& user = "ada") {
    const auto rows =
        FConnection->Query("SELECT Password FROM zam_users WHERE UserName = ?", {TVariant(user)});
    EXPECT_EQ(rows.size(), 1u);
    return rows.empty() ? std::string() : rows[0][0].AsString();
  }

  // How many times a record of the users table was written back (one audit row each): a
  // password change is one such write.
  int UserWrites() {
    int n = 0;
    for (const TzamAuditEntry& e : Manager().ReadAuditTrail())
      if (e.Operation == "update" && e.TableName == "zam_users") ++n;
    return n;
  }

  bool FormIsOpen() const { return Form && Session.ActiveForm() == Form; }

  void AdvanceClock(std::chrono::seconds by) { FNow += by; }

  std::unique_ptr<TComponent> FRoot = std::make_unique<TComponent>(nullptr);
  // A plain main form stands below, as a host application's would.
  TIWTestSession Session{[] { return CreateIWForm<TIWAppForm>(); }};
  TSqliteConnection* FConnection = nullptr;
  TzamSecurityDatabase* Db = nullptr;
  TzamIWChangePasswordDlg* Dlg = nullptr;
  TIWChangePasswordForm* Form = nullptr;
  std::chrono::steady_clock::time_point FNow{std::chrono::hours(1)};
};
