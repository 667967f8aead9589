#include <gtest/gtest.h>

#include "SecurityFixture.h"
#include "package/design/uIWAboutZAMSecurity.h"
#include "platform/forms/Shell.h"

namespace {

class FieldAndVersionEditors : public SecurityFixture {
 protected:
  std::unique_ptr<TPropertyEditor> Editor(std::vector<TPersistent*> objects, const char* prop) {
    auto e = FindPropertyEditor(&designer, objects, prop);
    if (!e) ADD_FAILURE() << "no editor for " << prop;
    return e;
  }
  static std::vector<std::string> Values(TPropertyEditor& e) {
    std::vector<std::string> r;
    e.GetValues([&](const std::string& v) { r.push_back(v); });
    return r;
  }
};

TEST_F(FieldAndVersionEditors, AFieldNameLosesEverythingUpToTheFirstPoint) {
  const std::pair<const char*, const char*> cases[] = {
      {"Users.UserName", "UserName"}, {"a.b.c", "b.c"},         {"UserName.", ""},
      {".UserName", "UserName"},      {"UserName", "UserName"}, {"", ""}};
  auto e = Editor({manager->UserBindary()}, "UserNameField");
  ASSERT_NE(dynamic_cast<TzamDataFieldProperty*>(e.get()), nullptr);
  EXPECT_EQ(e->GetAttributes(), unsigned(paValueList | paMultiSelect | paSortList));
  for (auto [typed, stored] : cases) {
    e->SetValue(typed);
    EXPECT_EQ(manager->UserBindary()->UserNameField(), stored) << typed;
    EXPECT_EQ(e->GetValue(), stored);
  }
  EXPECT_EQ(designer.ModifiedCount(), 6);
}

TEST_F(FieldAndVersionEditors, TheValueListIsTheBoundDataSetsFieldNames) {
  db->ExecSQL("CREATE TABLE People (NAME TEXT, FULLNAME TEXT, PWD TEXT)");
  tables[0]->SetTableName("People");
  tables[0]->Open();
  // Every field-name property of the binding offers the same names, in the dataset's order;
  // sorting them is the inspector's business.
  for (const char* prop : {"UserNameField", "FullNameField", "PasswordField", "CreatedTimeField"})
    EXPECT_EQ(Values(*Editor({manager->UserBindary()}, prop)),
              (std::vector<std::string>{"NAME", "FULLNAME", "PWD"}))
        << prop;
  // The grants table is closed: what it reports is its own affair, and it stays closed.
  Values(*Editor({manager->UserBindary()->UserPermissions()}, "PermissionField"));
  EXPECT_FALSE(tables[1]->Active());
  // Without a data source, or a data source without a dataset, the list is empty.
  TDataSource noDataSet(nullptr);
  manager->GroupBindary()->SetDataSource(&noDataSet);
  manager->UserBindary()->SetDataSource(nullptr);
  EXPECT_TRUE(Values(*Editor({manager->GroupBindary()}, "GroupNameField")).empty());
  EXPECT_TRUE(Values(*Editor({manager->UserBindary()}, "UserNameField")).empty());
  auto typed = Editor({manager->UserBindary()}, "UserNameField");
  typed->SetValue("People.NAME");  // typing still works
  EXPECT_EQ(manager->UserBindary()->UserNameField(), "NAME");

  TStringList kept;
  kept.Add("left alone");
  auto* e = dynamic_cast<TzamDataFieldProperty*>(typed.get());
  e->GetValueList(kept);
  EXPECT_EQ(kept.Count(), 1);
}

TEST_F(FieldAndVersionEditors, WithSeveralBindingsTheFirstOneListsAndAllAreWritten) {
  db->ExecSQL("CREATE TABLE Members2 (MEMBER TEXT, TEAM TEXT)");
  tables[4]->SetTableName("Members2");
  tables[4]->Open();
  TzamBindary* users = manager->UserBindary();
  TzamBindary* members = manager->GroupBindary()->GroupMembershipBindary();
  auto both = Editor({members, users}, "UserNameField");
  ASSERT_NE(both, nullptr);
  EXPECT_EQ(Values(*both), (std::vector<std::string>{"MEMBER", "TEAM"}));
  both->SetValue("Members2.MEMBER");
  EXPECT_EQ(manager->GroupBindary()->GroupMembershipBindary()->UserNameField(), "MEMBER");
  EXPECT_EQ(manager->UserBindary()->UserNameField(), "MEMBER");
  EXPECT_TRUE(both->AllEqual());
}

TEST_F(FieldAndVersionEditors, VersionAlwaysShowsThePackageVersionAndIgnoresTyping) {
  manager->SetVersion("1.0");
  auto v = Editor({manager}, "Version");
  ASSERT_NE(dynamic_cast<TVersionEditor*>(v.get()), nullptr);
  EXPECT_EQ(v->GetValue(), "2.4.2.2");
  v->SetValue("9.9");
  EXPECT_EQ(manager->Version(), "1.0");
  EXPECT_EQ(v->GetAttributes(), unsigned(paDialog | paMultiSelect | paRevertable));
  EXPECT_TRUE(v->AllEqual());
  EXPECT_FALSE(designer.IsModified());

  TzamSecurityManager second(&root);
  auto two = Editor({manager, &second}, "Version");
  EXPECT_FALSE(two->AllEqual());  // "1.0" and "2.4.2.2"
  second.SetVersion("1.0");
  EXPECT_TRUE(two->AllEqual());
  EXPECT_EQ(two->GetValue(), "2.4.2.2");
  EXPECT_EQ(Editor({formPolicy}, "Version")->GetValue(), "2.4.2.2");
}

TEST_F(FieldAndVersionEditors, EachEditOpensAFreshAboutBoxWhoseLinksOpenTheirTargets) {
  std::vector<std::string> opened;
  TShellOpenHandler previous =
      SetShellOpenHandler([&](const std::string& t) { opened.push_back(t); });
  std::vector<TForm*> seen;
  for (int i = 0; i < 2; ++i)
    host.Expect([&](TForm& form) {
      auto& about = dynamic_cast<TfrmAboutZamUtilities&>(form);
      seen.push_back(&form);
      EXPECT_EQ(about.Owner(), nullptr);
      std::vector<std::string> order;
      for (int c = 0; c < about.ComponentCount(); ++c) order.push_back(about.Components(c)->Name());
      EXPECT_EQ(order, (std::vector<std::string>{"btnOK", "labTitle", "Bevel1", "Label4", "Label1",
                                                 "Label3", "Label5", "Label6", "Label7", "Label8",
                                                 "Image1"}));
      EXPECT_EQ(about.Caption(), "About the Norvel IW Security");
      EXPECT_EQ(about.labTitle->Caption(), "Norvel IW Security 2.4.2.2");
      EXPECT_TRUE(about.labTitle->Font().Bold);
      EXPECT_EQ(about.BorderStyle(), bsDialog);
      EXPECT_EQ(about.Position(), poScreenCenter);
      EXPECT_EQ(about.Color(), clWhite);
      EXPECT_EQ(about.Label3->Caption(), "For technical support, email:");
      EXPECT_EQ(about.Label6->Caption(), "For sales information, email:");
      EXPECT_FALSE(about.Image1->Picture().empty());
      for (TLabel* link : {about.Label1, about.Label5, about.Label7}) {
        EXPECT_EQ(link->Font().Color, clBlue);
        EXPECT_TRUE(link->Font().Underline);
        link->Click();
      }
      EXPECT_EQ(about.btnOK->Caption(), "OK");
      EXPECT_TRUE(about.btnOK->Default());
      about.btnOK->Click();
      return mrNone;
    });
  auto v = Editor({formPolicy}, "Version");
  v->Edit();
  v->Edit();
  SetShellOpenHandler(previous);
  EXPECT_EQ(host.Shown(),
            (std::vector<std::string>{"TfrmAboutZamUtilities", "TfrmAboutZamUtilities"}));
  EXPECT_EQ(opened,
            (std::vector<std::string>{"https://www.example.com/", "mailto:support@example.com",
                                      "mailto:sales@example.com", "https://www.example.com/",
                                      "mailto:support@example.com", "mailto:sales@example.com"}));
  EXPECT_FALSE(designer.IsModified());
}

TEST_F(FieldAndVersionEditors, AFailingAboutBoxStillFreesItAndALinkNeverRaises) {
  host.Expect([](TForm& form) -> TModalResult {
    SetShellOpenHandler([](const std::string&) { throw Exception("no browser"); });
    dynamic_cast<TfrmAboutZamUtilities&>(form).Label1->Click();  // silent
    SetShellOpenHandler(nullptr);
    throw Exception("host gone");
  });
  EXPECT_THROW(Editor({manager}, "Version")->Edit(), Exception);
  EXPECT_EQ(host.Shown().size(), 1u);
}

}  // namespace
