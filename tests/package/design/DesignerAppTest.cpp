// Drives the built designer program on a form file with a SQLite security database.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "core/FormPolicy.h"
#include "core/SecurityManager.h"
#include "platform/data/DataSource.h"
#include "platform/data/SqliteConnection.h"
#include "platform/data/SqliteTable.h"
#include "platform/forms/StdCtrls.h"
#include "platform/rtl/CompilerWarnings.h"
#include "platform/rtl/Streaming.h"

namespace fs = std::filesystem;

namespace {

const char* const kSchema = R"sql(
CREATE TABLE Users (Login TEXT PRIMARY KEY, FullName TEXT, Password TEXT, AccessCount INTEGER,
  CreatedDate DATE, CreatedTime TIME, Enabled BOOLEAN, LastAccess DATE, LastAccessTime TIME);
CREATE TABLE UserPermissions (UserName TEXT, Permission TEXT);
CREATE TABLE Groups (GroupName TEXT PRIMARY KEY, Description TEXT);
CREATE TABLE GroupPermissions (GroupName TEXT, Permission TEXT);
CREATE TABLE GroupMembers (UserName TEXT, GroupName TEXT);
CREATE TABLE Permissions (PermissionName TEXT, Item TEXT, Action INTEGER, FormName TEXT);
INSERT INTO Users (Login, FullName) VALUES ('alice', 'Alice A');
INSERT INTO Permissions (PermissionName) VALUES ('EditUsers');
)sql";

std::string ReadFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

struct Result {
  int status = -1;
  std::string out, err;
};

class DesignerApp : public ::testing::Test {
 protected:
  void SetUp() override {
    program = fs::path(ZAM_BINARY_DIR) / "apps" / "designer";
    ASSERT_TRUE(fs::exists(program)) << "build the designer target first: " << program;
    dir = fs::temp_directory_path() /
          ("designer-test-" + std::to_string(getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    database = dir / "security.db";
    form = dir / "Form1.json";
    WriteSampleForm();
  }
  void TearDown() override { fs::remove_all(dir); }

  // A designed form: the security database's tables and data sources, a manager and a form
  // policy wired to them, and three controls.
  void WriteSampleForm() {
    TForm root(nullptr);
    root.SetName("Form1");
    auto* db = new TSqliteConnection(&root);
    db->SetName("db");
    db->SetDatabaseName(database.string());
    db->ExecSQL(kSchema);
    auto* manager = new TzamSecurityManager(&root);
    manager->SetName("SecurityManager1");
    const char* const tables[6] = {"Users",        "UserPermissions", "Groups", "GroupPermissions",
                                   "GroupMembers", "Permissions"};
    TzamBindary* bindings[6] = {manager->UserBindary(),
                                manager->UserBindary()->UserPermissions(),
                                manager->GroupBindary(),
                                manager->GroupBindary()->GroupPermissions(),
                                manager->GroupBindary()->GroupMembershipBindary(),
                                manager->PermissionBindary()};
    for (int i = 0; i < 6; ++i) {
      auto* t = new TSqliteTable(&root);
      t->SetName(std::string("tb") + tables[i]);
      t->SetConnection(db);
      t->SetTableName(tables[i]);
      auto* s = new TDataSource(&root);
      s->SetName(std::string("ds") + tables[i]);
      s->SetDataSet(t);
      bindings[i]->SetDataSource(s);
    }
    // The users table is open at design time, so that it can list its fields.
    dynamic_cast<TSqliteTable*>(root.FindComponent("tbUsers"))->Open();
    auto* policy = new TzamFormPolicy(&root);
    policy->SetName("FormPolicy1");
    policy->SetSecurityManager(manager);
    (new TLabel(&root))->SetName("Label1");
    (new TEdit(&root))->SetName("Edit1");
    (new TButton(&root))->SetName("Button1");
    SaveComponentToFile(root, form.string());
    db->Close();
  }

  Result Run(const std::string& args, const std::string& input = "") {
    const fs::path in = dir / "stdin.txt", out = dir / "stdout.txt", err = dir / "stderr.txt";
    std::ofstream(in) << input;
    ZAM_GCC_IGNORE_BEGIN("-Wrestrict")  // GCC 12 false positive: "'" + string
    const std::string cmd = "'" + program.string() + "' '" + form.string() + "' " + args + " < '" +
                            in.string() + "' > '" + out.string() + "' 2> '" + err.string() + "'";
    ZAM_GCC_IGNORE_END
    Result r;
    const int raw = std::system(cmd.c_str());
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = ReadFile(out);
    r.err = ReadFile(err);
    fs::remove(in);
    fs::remove(out);
    fs::remove(err);
    return r;
  }

  nlohmann::json Component(const std::string& name) {
    const nlohmann::json j = nlohmann::json::parse(ReadFile(form));
    for (const auto& c : j.at("components"))
      if (c.at("name") == name) return c;
    ADD_FAILURE() << "no component " << name;
    return {};
  }

  std::vector<std::string> Rows(const std::string& sql) {
    TSqliteConnection db(nullptr);
    db.SetDatabaseName(database.string());
    std::vector<std::string> r;
    for (const auto& row : db.Query(sql)) {
      std::string line;
      ZAM_GCC_IGNORE_BEGIN("-Wrestrict")  // GCC 12 false positive: "|" + string
      for (size_t i = 0; i < row.size(); ++i) line += (i ? "|" : "") + row[i].AsString();
      ZAM_GCC_IGNORE_END
      r.push_back(line);
    }
    return r;
  }

  fs::path program, dir, database, form;
};

TEST_F(DesignerApp, AFieldNameIsPickedFromTheValueListAndWrittenBack) {
  const std::string before = ReadFile(form);
  Result values = Run("values SecurityManager1 UserBindary.UserNameField");
  ASSERT_EQ(values.status, 0) << values.out << values.err;
  EXPECT_EQ(values.out,
            "AccessCount\nCreatedDate\nCreatedTime\nEnabled\nFullName\nLastAccess\nLastAccessTime\n"
            "Login\nPassword\n");
  EXPECT_EQ(ReadFile(form), before);  // nothing modified, nothing written

  Result props = Run("props SecurityManager1");
  EXPECT_NE(props.out.find("UserBindary.UserNameField"), std::string::npos) << props.out;
  EXPECT_NE(props.out.find("[TzamDataFieldProperty: list,sorted,multi]"), std::string::npos);
  EXPECT_NE(props.out.find("2.4.2.2"), std::string::npos);
  EXPECT_EQ(ReadFile(form), before);
  // The version editor drops typed text and tells the designer nothing.
  EXPECT_EQ(Run("set SecurityManager1 Version 9.9").status, 0);
  EXPECT_EQ(ReadFile(form), before);

  Result set = Run("set SecurityManager1 UserBindary.UserNameField Users.Login");
  ASSERT_EQ(set.status, 0) << set.out << set.err;
  EXPECT_NE(set.out.find("SecurityManager1.UserBindary.UserNameField = Login"), std::string::npos);
  EXPECT_EQ(Component("SecurityManager1")["properties"]["UserBindary"]["UserNameField"], "Login");
  for (const auto& entry : fs::directory_iterator(dir))  // the temporary file was renamed
    EXPECT_TRUE(entry.path() == form ||
                entry.path().string().find("security.db") != std::string::npos)
        << entry.path();
}

TEST_F(DesignerApp, PoliciesAreEditedThroughTheTerminalDialog) {
  Result r = Run("verb FormPolicy1 0",
                 "set edPolicyName CanEdit\n"
                 "click btAddPolicy\n"
                 "choose cbPolicyType Show/Hide\n"
                 "select tvComponents TEdit/Edit1\n"
                 "click btAddComp\n"
                 "select tvComponents TButton/Button1\n"
                 "click btAddComp\n"
                 "click btOK\n");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("== Form Policy (TfrmFormPolicy) =="), std::string::npos) << r.out;
  const nlohmann::json policies = Component("FormPolicy1")["properties"]["Policies"];
  ASSERT_EQ(policies.size(), 1u) << policies;
  EXPECT_EQ(policies[0]["Name"], "CanEdit");
  EXPECT_EQ(policies[0]["PolicyType"], 1);
  EXPECT_EQ(policies[0]["Components"], (nlohmann::json{"Edit1", "Button1"}));
  EXPECT_EQ(Rows("SELECT PermissionName, Item, Action, FormName FROM Permissions "
                 "WHERE FormName IS NOT NULL"),
            std::vector<std::string>{"CanEdit|Edit1,Button1|1|Form1"});
}

TEST_F(DesignerApp, TheInteractivePromptRunsVerbsWithTheirDialogs) {
  ASSERT_EQ(Run("set SecurityManager1 UserBindary.UserNameField Login").status, 0);
  Result r = Run("",
                 "verbs SecurityManager1\n"
                 "verb SecurityManager1 0\n"
                 "select tvUsers alice\n"
                 "select tvPermissions EditUsers\n"
                 "click btGrantUser\n"
                 "click btClose\n"
                 "components\n"
                 "quit\n");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("0  Edit Permissions..."), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Granted EditUsers to alice."), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("FormPolicy1             TzamFormPolicy  [1 verb(s)]"), std::string::npos);
  EXPECT_EQ(Rows("SELECT UserName, Permission FROM UserPermissions"),
            std::vector<std::string>{"alice|EditUsers"});
}

TEST_F(DesignerApp, AFormFileItCannotReadIsRefusedAndLeftAlone) {
  const std::pair<const char*, const char*> cases[] = {
      {"{ \"class\": \"TForm\", \"name\": ", "Cannot read"},
      {"{ \"class\": \"TNoSuchForm\", \"name\": \"F\" }", "unknown form class TNoSuchForm"},
      {"[1, 2]", "not a form file"},
      {"{ \"class\": \"TForm\", \"name\": \"F\", \"properties\": { \"Caption\": 5 } }",
       "Cannot read"},
  };
  for (auto [text, message] : cases) {
    SCOPED_TRACE(text);
    std::ofstream(form, std::ios::binary | std::ios::trunc) << text;
    Result r = Run("set FormPolicy1 Version 1");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
    EXPECT_EQ(ReadFile(form), text);
  }
  fs::remove(form);
  Result missing = Run("components");
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("cannot be opened"), std::string::npos) << missing.err;
  EXPECT_FALSE(fs::exists(form));
}

TEST_F(DesignerApp, AFailedCommandSaysWhyAndExitsNonZero) {
  const std::string before = ReadFile(form);
  const std::pair<const char*, const char*> cases[] = {
      {"verb Nobody 0", "No component named Nobody"},
      {"set SecurityManager1 NoSuchProp x", "No property NoSuchProp"},
      {"frobnicate", "Unknown command frobnicate"},
      {"verb Label1 0", "No verb 0 on Label1"},
  };
  for (auto [args, message] : cases) {
    Result r = Run(args);
    EXPECT_EQ(r.status, 1) << args;
    EXPECT_NE(r.out.find(message), std::string::npos) << r.out;
  }
  EXPECT_EQ(ReadFile(form), before);
}

}  // namespace
