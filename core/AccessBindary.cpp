#include "core/AccessBindary.h"

#include "core/SecurityManager.h"
#include "core/detail/DataSetScope.h"

namespace {

// Appends (a, b) and posts; false when the database already holds the pair (another
// session added it after this dataset last read its table). A refused post leaves no
// half-made record behind.
bool AppendPair(TDataSet& ds, const std::string& fields, const std::string& a,
                const std::string& b) {
  const std::string::size_type semi = fields.find(';');
  TField* fa = ds.FieldByName(fields.substr(0, semi));
  TField* fb = ds.FieldByName(fields.substr(semi + 1));
  ds.Append();
  try {
    fa->SetAsString(a);
    fb->SetAsString(b);
    ds.Post();
  } catch (const EDatabaseError&) {
    if (ds.State() == dsInsert) ds.Cancel();
    ds.First();  // re-reads the table if the database changed
    if (ds.Locate(fields, VarArrayOf({a, b}))) return false;
    throw;
  } catch (...) {
    if (ds.State() == dsInsert) ds.Cancel();
    throw;
  }
  return true;
}

// The pair is looked up in the rows the dataset holds: a grant shown to anyone came from a
// read of the table, and the unique key catches a pair added meanwhile (AppendPair).
bool DeletePair(TDataSet& ds, const std::string& fields, const std::string& a,
                const std::string& b) {
  detail::TOpenScope open(ds);
  if (!ds.Locate(fields, VarArrayOf({a, b}))) return false;
  ds.Delete();
  return true;
}

}  // namespace

const TClassInfo& TzamAccessBindary::StaticClassInfo() {
  static const TClassInfo info =
      TClassBuilder<TzamAccessBindary>("TzamAccessBindary", &TzamBindary::StaticClassInfo())
          .String("PermissionField", &TzamAccessBindary::PermissionField,
                  &TzamAccessBindary::SetPermissionField, "Permission")
          .StoredWhen(detail::FieldStored(&TzamAccessBindary::PermissionField, "Permission"))
          .NoFactory()
          .Build();
  return info;
}

bool TzamAccessBindary::AddAccess(const std::string& subject, const std::string& permission) {
  SyncWatches();
  TDataSet& ds = RequireDataSet();
  // Resolve the columns before touching anything else, so a misnamed one fails cleanly.
  detail::TOpenScope open(ds);
  ds.FieldByName(SubjectField());
  ds.FieldByName(FPermissionField);
  if (!SubjectBindary().ContainsKey(subject)) return false;
  if (!SecurityManager()->PermissionBindary()->ContainsKey(permission)) return false;
  if (ds.Locate(KeyFieldList(2), VarArrayOf({subject, permission}))) return false;
  return AppendPair(ds, KeyFieldList(2), subject, permission);
}

bool TzamAccessBindary::RemoveAccess(const std::string& subject, const std::string& permission) {
  SyncWatches();
  return DeletePair(RequireDataSet(), KeyFieldList(2), subject, permission);
}

void TzamAccessBindary::AssignFields(const TzamBindary& source) {
  FPermissionField = static_cast<const TzamAccessBindary&>(source).FPermissionField;
}

const TClassInfo& TzamUserAccessBindary::StaticClassInfo() {
  static const TClassInfo info =
      TClassBuilder<TzamUserAccessBindary>("TzamUserAccessBindary",
                                           &TzamAccessBindary::StaticClassInfo())
          .String("UserNameField", &TzamUserAccessBindary::UserNameField,
                  &TzamUserAccessBindary::SetUserNameField, "UserName")
          .StoredWhen(detail::FieldStored(&TzamUserAccessBindary::UserNameField, "UserName"))
          .NoFactory()
          .Build();
  return info;
}

TzamBindary& TzamUserAccessBindary::SubjectBindary() const {
  return *SecurityManager()->UserBindary();
}

void TzamUserAccessBindary::AssignFields(const TzamBindary& source) {
  TzamAccessBindary::AssignFields(source);
  FUserNameField = static_cast<const TzamUserAccessBindary&>(source).FUserNameField;
}

const TClassInfo& TzamGroupAccessBindary::StaticClassInfo() {
  static const TClassInfo info =
      TClassBuilder<TzamGroupAccessBindary>("TzamGroupAccessBindary",
                                            &TzamAccessBindary::StaticClassInfo())
          .String("GroupNameField", &TzamGroupAccessBindary::GroupNameField,
                  &TzamGroupAccessBindary::SetGroupNameField, "GroupName")
          .StoredWhen(detail::FieldStored(&TzamGroupAccessBindary::GroupNameField, "GroupName"))
          .NoFactory()
          .Build();
  return info;
}

TzamBindary& TzamGroupAccessBindary::SubjectBindary() const {
  return *SecurityManager()->GroupBindary();
}

void TzamGroupAccessBindary::AssignFields(const TzamBindary& source) {
  TzamAccessBindary::AssignFields(source);
  FGroupNameField = static_cast<const TzamGroupAccessBindary&>(source).FGroupNameField;
}

const TClassInfo& TzamGroupMembershipBindary::StaticClassInfo() {
  static const TClassInfo info =
      TClassBuilder<TzamGroupMembershipBindary>("TzamGroupMembershipBindary",
                                                &TzamBindary::StaticClassInfo())
          .String("UserNameField", &TzamGroupMembershipBindary::UserNameField,
                  &TzamGroupMembershipBindary::SetUserNameField, "UserName")
          .StoredWhen(detail::FieldStored(&TzamGroupMembershipBindary::UserNameField, "UserName"))
          .String("GroupNameField", &TzamGroupMembershipBindary::GroupNameField,
                  &TzamGroupMembershipBindary::SetGroupNameField, "GroupName")
          .StoredWhen(detail::FieldStored(&TzamGroupMembershipBindary::GroupNameField, "GroupName"))
          .NoFactory()
          .Build();
  return info;
}

bool TzamGroupMembershipBindary::AddMember(const std::string& userName,
                                           const std::string& groupName) {
  SyncWatches();
  TDataSet& ds = RequireDataSet();
  detail::TOpenScope open(ds);
  ds.FieldByName(FUserNameField);
  ds.FieldByName(FGroupNameField);
  if (!SecurityManager()->UserBindary()->ContainsKey(userName)) return false;
  if (!SecurityManager()->GroupBindary()->ContainsKey(groupName)) return false;
  if (ds.Locate(KeyFieldList(2), VarArrayOf({userName, groupName}))) return false;
  return AppendPair(ds, KeyFieldList(2), userName, groupName);
}

bool TzamGroupMembershipBindary::RemoveMember(const std::string& userName,
                                              const std::string& groupName) {
  SyncWatches();
  return DeletePair(RequireDataSet(), KeyFieldList(2), userName, groupName);
}

void TzamGroupMembershipBindary::AssignFields(const TzamBindary& source) {
  const auto& s = static_cast<const TzamGroupMembershipBindary&>(source);
  FUserNameField = s.FUserNameField;
  FGroupNameField = s.FGroupNameField;
}
