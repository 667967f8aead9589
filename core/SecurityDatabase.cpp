#include "core/SecurityDatabase.h"

#include "core/Password.h"
#include "core/Schema.h"
#include "core/SecurityWording.h"
#include "core/SharedLoginThrottle.h"
#include "platform/data/StoreTable.h"

const TClassInfo& TzamSecurityDatabase::StaticClassInfo() {
  static const TClassInfo info =
      TClassBuilder<TzamSecurityDatabase>("TzamSecurityDatabase", &TComponent::StaticClassInfo())
          .NoFactory()
          .Build();
  return info;
}

TDataSet* TzamSecurityDatabase::MakeTable(const char* name, const char* tableName) {
  TDataSet* t;
  if (FStore) {
    auto* view = new TStoreTable(this);
    view->SetStore(FStore);
    view->SetTableName(tableName);
    t = view;
  } else {
    t = FConnection->CreateTable(this, tableName);
  }
  t->SetName(name);
  return t;
}

TDbConnection& TzamSecurityDatabase::Connection() const {
  if (!FConnection)
    throw EDatabaseError("This security database works through a shared store, not a connection");
  return *FConnection;
}

TDataSource* TzamSecurityDatabase::MakeSource(const char* name, TDataSet* table) {
  auto* s = new TDataSource(this);
  s->SetName(name);
  s->SetDataSet(table);
  return s;
}

TzamSecurityDatabase::TzamSecurityDatabase(TComponent* owner, TDbConnection& connection)
    : TComponent(owner), FConnection(&connection) {
  if (!connection.Connected()) connection.Open();
  UpgradeSecuritySchema(connection);
  Build();
}

TzamSecurityDatabase::TzamSecurityDatabase(TComponent* owner, TTableStore& store)
    : TComponent(owner), FStore(&store) {
  Build();
}

void TzamSecurityDatabase::Build() {
  using N = TzamTableNames;
  FUsers = MakeTable("tblUsers", N::Users);
  FUserPermissions = MakeTable("tblUserPermissions", N::UserPermissions);
  FGroups = MakeTable("tblGroups", N::Groups);
  FGroupPermissions = MakeTable("tblGroupPermissions", N::GroupPermissions);
  FGroupMembers = MakeTable("tblGroupMembers", N::GroupMembers);
  FPermissions = MakeTable("tblPermissions", N::Permissions);
  FAudit = MakeTable("tblAudit", N::Audit);

  TDataSource* users = MakeSource("dsUsers", FUsers);
  TDataSource* userPermissions = MakeSource("dsUserPermissions", FUserPermissions);
  TDataSource* groups = MakeSource("dsGroups", FGroups);
  TDataSource* groupPermissions = MakeSource("dsGroupPermissions", FGroupPermissions);
  TDataSource* groupMembers = MakeSource("dsGroupMembers", FGroupMembers);
  TDataSource* permissions = MakeSource("dsPermissions", FPermissions);
  TDataSource* audit = MakeSource("dsAudit", FAudit);

  // Created last, so it is destroyed first and unhooks from datasets that still exist.
  FManager = new TzamSecurityManager(this);
  FManager->SetName("SecurityManager");
  FManager->UserBindary()->SetDataSource(users);
  FManager->UserBindary()->UserPermissions()->SetDataSource(userPermissions);
  FManager->GroupBindary()->SetDataSource(groups);
  FManager->GroupBindary()->GroupPermissions()->SetDataSource(groupPermissions);
  FManager->GroupBindary()->GroupMembershipBindary()->SetDataSource(groupMembers);
  FManager->PermissionBindary()->SetDataSource(permissions);
  FManager->AuditBindary()->SetDataSource(audit);
  using W = TzamSecurityTable;
  ZamApplySecurityWording(*FUsers, W::Users, *FManager);
  ZamApplySecurityWording(*FUserPermissions, W::UserPermissions, *FManager);
  ZamApplySecurityWording(*FGroups, W::Groups, *FManager);
  ZamApplySecurityWording(*FGroupPermissions, W::GroupPermissions, *FManager);
  ZamApplySecurityWording(*FGroupMembers, W::GroupMembers, *FManager);
  ZamApplySecurityWording(*FPermissions, W::Permissions, *FManager);
  for (TDataSet* t :
       {FUsers, FUserPermissions, FGroups, FGroupPermissions, FGroupMembers, FPermissions, FAudit})
    t->Open();
}

TzamSecurityDatabase::~TzamSecurityDatabase() = default;

void TzamSecurityDatabase::AddUser(const std::string& userName, const std::string& password,
                                   const std::string& fullName, bool enabled) {
  const TzamUserBindary& b = *FManager->UserBindary();
  // A seeded password meets the same rules as one typed into a form; "" sets none.
  if (!password.empty()) ZamCheckPassword(FManager->PasswordRules(), password, userName);
  TDataSet& t = *FUsers;
  if (!t.Active()) t.Open();
  t.Append();
  try {
    t.FieldByName(b.UserNameField())->SetAsString(userName);
    t.FieldByName(b.FullNameField())->SetAsString(fullName);
    t.FieldByName(b.PasswordField())->SetAsString(password.empty() ? "" : HashPassword(password));
    t.FieldByName(b.EnabledField())->SetAsBoolean(enabled);
    t.FieldByName(b.CreatedDateField())->SetAsDateTime(Date());
    t.FieldByName(b.CreatedTimeField())->SetAsDateTime(Time());
    t.Post();
  } catch (...) {
    if (t.State() == dsInsert) t.Cancel();
    throw;
  }
}

void TzamSecurityDatabase::AddGroup(const std::string& groupName, const std::string& description) {
  const TzamGroupBindary& b = *FManager->GroupBindary();
  TDataSet& t = *FGroups;
  if (!t.Active()) t.Open();
  t.Append();
  try {
    t.FieldByName(b.GroupNameField())->SetAsString(groupName);
    t.FieldByName(b.GroupDescriptionField())->SetAsString(description);
    t.Post();
  } catch (...) {
    if (t.State() == dsInsert) t.Cancel();
    throw;
  }
}

void TzamSecurityDatabase::AddPermission(const std::string& permissionName) {
  const TzamPermissionBindary& b = *FManager->PermissionBindary();
  TDataSet& t = *FPermissions;
  if (!t.Active()) t.Open();
  t.Append();
  try {
    t.FieldByName(b.PermissionNameField())->SetAsString(permissionName);
    t.Post();
  } catch (...) {
    if (t.State() == dsInsert) t.Cancel();
    throw;
  }
}

const TClassInfo& TzamSecurityStore::StaticClassInfo() {
  static const TClassInfo info =
      TClassBuilder<TzamSecurityStore>("TzamSecurityStore", &TComponent::StaticClassInfo())
          .NoFactory()
          .Build();
  return info;
}

TzamSecurityStore::TzamSecurityStore(TComponent* owner, TDbConnection* connection)
    : TComponent(owner) {
  // Adopted before anything can raise, so a failed open deletes it too.
  std::unique_ptr<TDbConnection> owned(connection);
  owned->Open();
  FTables = std::make_unique<TTableStore>(std::move(owned));
  FTables->WithConnection([](TDbConnection& c) { UpgradeSecuritySchema(c); });
  // The trail only grows: held in memory and read again at every change elsewhere, it would
  // cost every process more with each change made anywhere. It is written, never read here.
  FTables->SetAppendOnly(TzamTableNames::Audit);
  FDatabase = new TzamSecurityDatabase(this, *FTables);
  FDatabase->Manager().ShareThrottles(FSignInThrottle, FPasswordThrottle);
}

void TzamSecurityStore::SetThrottlesShared(bool shared) {
  if (shared && Dialect() == dbPostgreSQL) {
    if (!FSharedSignInThrottle) {
      FSharedSignInThrottle = std::make_unique<TzamSharedLoginThrottle>(*FTables, "sign-in");
      FSharedPasswordThrottle = std::make_unique<TzamSharedLoginThrottle>(*FTables, "password");
    }
    FSignInThrottle = FSharedSignInThrottle.get();
    FPasswordThrottle = FSharedPasswordThrottle.get();
  } else {
    FSignInThrottle = &FOwnSignInThrottle;
    FPasswordThrottle = &FOwnPasswordThrottle;
  }
  FDatabase->Manager().ShareThrottles(FSignInThrottle, FPasswordThrottle);
}

TzamSecurityStore::~TzamSecurityStore() {
  // The store's own database reads the rows: it goes before them.
  DestroyComponents();
}

std::unique_ptr<TzamSecurityDatabase> TzamSecurityStore::NewDatabase() const {
  auto db = std::make_unique<TzamSecurityDatabase>(nullptr, *FTables);
  db->Manager().ShareThrottles(FSignInThrottle, FPasswordThrottle);
  // One set of password rules for the process: what the host set on the store's manager.
  db->Manager().SetPasswordRules(FDatabase->Manager().PasswordRules());
  return db;
}

std::unique_ptr<TzamSecurityStore> OpenSecurityStore(TComponent* owner, const std::string& database,
                                                     const TDbPasswordSource& password) {
  // Adopted by the store before anything can raise, so a failed open deletes it too.
  return std::make_unique<TzamSecurityStore>(owner,
                                             CreateDbConnection(nullptr, database, password));
}
