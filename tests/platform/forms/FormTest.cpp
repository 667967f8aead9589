#include "platform/forms/Form.h"

#include <gtest/gtest.h>

#include "platform/forms/FormClasses.h"
#include "platform/forms/ScriptedModalHost.h"
#include "platform/forms/StdCtrls.h"

namespace {

class TTestDialog : public TForm {
 public:
  explicit TTestDialog(TComponent* owner) : TForm(owner) {
    btOK = new TButton(this);
    btOK->SetName("btOK");
    btOK->SetModalResult(mrOk);
    btApply = new TButton(this);
    btApply->SetName("btApply");
    edName = new TEdit(this);
    edName->SetName("edName");
    SetOnCreate([this](TObject*) { ++created; });
    DoCreate();
  }
  TButton* btOK;
  TButton* btApply;
  TEdit* edName;
  int created = 0;
};

TEST(Form, ShowModalNeedsAHost) {
  TTestDialog dlg(nullptr);
  ASSERT_EQ(GetModalHost(), nullptr);
  EXPECT_THROW(
      {
        try {
          dlg.ShowModal();
        } catch (const Exception& e) {
          EXPECT_STREQ(e.what(), "Cannot show a modal dialog without a modal host");
          throw;
        }
      },
      Exception);
  EXPECT_EQ(dlg.created, 1);
}

TEST(Form, TheResultComesFromTheHostTheFormOrCancel) {
  struct Case {
    const char* what;
    TScriptedModalHost::Step step;
    TModalResult expected;
  };
  const Case cases[] = {
      {"button with a modal result",
       [](TForm& f) {
         f.Control<TButton>("btOK").Click();
         return mrNone;
       },
       mrOk},
      {"host's own result wins", [](TForm&) { return mrAbort; }, mrAbort},
      {"form's result set by code",
       [](TForm& f) {
         f.SetModalResult(mrYes);
         return mrNone;
       },
       mrYes},
      {"nothing said is a cancel", [](TForm&) { return mrNone; }, mrCancel},
      {"button without a result leaves it open",
       [](TForm& f) {
         f.Control<TButton>("btApply").Click();
         return f.ModalResult();
       },
       mrCancel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TScriptedModalHost host;
    TModalHostScope scope(host);
    host.Expect(c.step);
    TTestDialog dlg(nullptr);
    EXPECT_EQ(dlg.ShowModal(), c.expected);
    EXPECT_EQ(dlg.ModalResult(), c.expected);
    EXPECT_FALSE(dlg.Showing());
    EXPECT_EQ(host.Shown(), std::vector<std::string>{"TForm"});
  }
}

TEST(Form, ADisabledButtonNeitherClosesNorRunsItsHandler) {
  TTestDialog dlg(nullptr);
  int clicks = 0;
  dlg.btOK->SetOnClick([&](TObject*) { ++clicks; });
  dlg.btOK->SetEnabled(false);
  dlg.btOK->Click();
  EXPECT_EQ(dlg.ModalResult(), mrNone);
  EXPECT_EQ(clicks, 0);
  dlg.btOK->SetEnabled(true);
  dlg.btOK->Click();
  EXPECT_EQ(dlg.ModalResult(), mrOk);
  EXPECT_EQ(clicks, 1);
}

TEST(Form, AnExceptionInsideTheDialogPropagatesAndEndsTheShowing) {
  TScriptedModalHost host;
  TModalHostScope scope(host);
  host.Expect([](TForm& f) -> TModalResult {
    EXPECT_TRUE(f.Showing());
    EXPECT_THROW(f.ShowModal(), Exception);  // already showing
    throw EDatabaseError("boom");
  });
  TTestDialog dlg(nullptr);
  EXPECT_THROW(dlg.ShowModal(), EDatabaseError);
  EXPECT_FALSE(dlg.Showing());
  // A dialog nobody scripted is an error, not a silent cancel.
  EXPECT_THROW(dlg.ShowModal(), Exception);
}

TEST(Form, HostScopesNestAndRestore) {
  TScriptedModalHost outer, inner;
  {
    TModalHostScope a(outer);
    {
      TModalHostScope b(inner);
      EXPECT_EQ(GetModalHost(), &inner);
    }
    EXPECT_EQ(GetModalHost(), &outer);
  }
  EXPECT_EQ(GetModalHost(), nullptr);
}

TEST(Form, ControlLookupChecksNameAndClass) {
  TTestDialog dlg(nullptr);
  EXPECT_EQ(&dlg.Control<TEdit>("EDNAME"), dlg.edName);
  EXPECT_THROW(dlg.Control<TEdit>("btOK"), EInvalidCast);
  EXPECT_THROW(dlg.Control<TEdit>("nope"), Exception);
  EXPECT_EQ(GetParentForm(*dlg.edName), &dlg);
}

TEST(Form, ControlsCarryTheStreamedPropertiesDesignersLookFor) {
  TClassRegistry registry;
  RegisterFormClasses(registry);
  for (const char* cls : {"TLabel", "TEdit", "TButton", "TCheckBox", "TComboBox", "TPanel",
                          "TImage", "TBevel", "TTreeView"}) {
    SCOPED_TRACE(cls);
    const TClassInfo* info = registry.Find(cls);
    ASSERT_NE(info, nullptr);
    EXPECT_NE(info->FindProperty("Enabled"), nullptr);
    EXPECT_NE(info->FindProperty("Visible"), nullptr);
    EXPECT_TRUE(info->CanCreate());
  }
  EXPECT_EQ(registry.Find("TForm")->FindProperty("Enabled"), nullptr);
  EXPECT_NE(registry.Find("TEdit")->FindProperty("ReadOnly"), nullptr);
}

}  // namespace
