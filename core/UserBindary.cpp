#include "core/UserBindary.h"

const TClassInfo& TzamUserBindary::StaticClassInfo() {
  using B = TzamUserBindary;
  static const TClassInfo info =
      TClassBuilder<B>("TzamUserBindary", &TzamBindary::StaticClassInfo())
          .String("UserNameField", &B::UserNameField, &B::SetUserNameField, "UserName")
          .StoredWhen(detail::FieldStored(&B::UserNameField, "UserName"))
          .String("FullNameField", &B::FullNameField, &B::SetFullNameField, "FullName")
          .StoredWhen(detail::FieldStored(&B::FullNameField, "FullName"))
          .String("PasswordField", &B::PasswordField, &B::SetPasswordField, "Password")
          .StoredWhen(detail::FieldStored(&B::PasswordField, "Password"))
          .String("AccessCountField", &B::AccessCountField, &B::SetAccessCountField, "AccessCount")
          .StoredWhen(detail::FieldStored(&B::AccessCountField, "AccessCount"))
          .String("CreatedDateField", &B::CreatedDateField, &B::SetCreatedDateField, "CreatedDate")
          .StoredWhen(detail::FieldStored(&B::CreatedDateField, "CreatedDate"))
          .String("CreatedTimeField", &B::CreatedTimeField, &B::SetCreatedTimeField, "CreatedTime")
          .StoredWhen(detail::FieldStored(&B::CreatedTimeField, "CreatedTime"))
          .String("EnabledField", &B::EnabledField, &B::SetEnabledField, "Enabled")
          .StoredWhen(detail::FieldStored(&B::EnabledField, "Enabled"))
          .String("LastAccessField", &B::LastAccessField, &B::SetLastAccessField, "LastAccess")
          .StoredWhen(detail::FieldStored(&B::LastAccessField, "LastAccess"))
          .String("LastAccessTimeField", &B::LastAccessTimeField, &B::SetLastAccessTimeField,
                  "LastAccessTime")
          .StoredWhen(detail::FieldStored(&B::LastAccessTimeField, "LastAccessTime"))
          .Object<TzamUserAccessBindary>("UserPermissions", &B::UserPermissions)
          .NoFactory()
          .Build();
  return info;
}

TzamUserBindary::TzamUserBindary(TzamSecurityManager& manager, TPersistent* owner, std::string path)
    : TzamBindary(manager, owner, path),
      FUserPermissions(
          std::make_unique<TzamUserAccessBindary>(manager, this, path + ".UserPermissions")) {}

TzamUserBindary::~TzamUserBindary() = default;

void TzamUserBindary::AssignFields(const TzamBindary& source) {
  const auto& s = static_cast<const TzamUserBindary&>(source);
  FUserNameField = s.FUserNameField;
  FFullNameField = s.FFullNameField;
  FPasswordField = s.FPasswordField;
  FAccessCountField = s.FAccessCountField;
  FCreatedDateField = s.FCreatedDateField;
  FCreatedTimeField = s.FCreatedTimeField;
  FEnabledField = s.FEnabledField;
  FLastAccessField = s.FLastAccessField;
  FLastAccessTimeField = s.FLastAccessTimeField;
  FUserPermissions->Assign(*s.FUserPermissions);
}

const TClassInfo& TzamGroupBindary::StaticClassInfo() {
  using B = TzamGroupBindary;
  static const TClassInfo info =
      TClassBuilder<B>("TzamGroupBindary", &TzamBindary::StaticClassInfo())
          .String("GroupNameField", &B::GroupNameField, &B::SetGroupNameField, "GroupName")
          .StoredWhen(detail::FieldStored(&B::GroupNameField, "GroupName"))
          .String("GroupDescriptionField", &B::GroupDescriptionField, &B::SetGroupDescriptionField,
                  "Description")
          .StoredWhen(detail::FieldStored(&B::GroupDescriptionField, "Description"))
          .Object<TzamGroupAccessBindary>("GroupPermissions", &B::GroupPermissions)
          .Object<TzamGroupMembershipBindary>("GroupMembershipBindary", &B::GroupMembershipBindary)
          .NoFactory()
          .Build();
  return info;
}

TzamGroupBindary::TzamGroupBindary(TzamSecurityManager& manager, TPersistent* owner,
                                   std::string path)
    : TzamBindary(manager, owner, path),
      FGroupPermissions(
          std::make_unique<TzamGroupAccessBindary>(manager, this, path + ".GroupPermissions")),
      FMembership(std::make_unique<TzamGroupMembershipBindary>(manager, this,
                                                               path + ".GroupMembershipBindary")) {}

TzamGroupBindary::~TzamGroupBindary() = default;

void TzamGroupBindary::AssignFields(const TzamBindary& source) {
  const auto& s = static_cast<const TzamGroupBindary&>(source);
  FGroupNameField = s.FGroupNameField;
  FGroupDescriptionField = s.FGroupDescriptionField;
  FGroupPermissions->Assign(*s.FGroupPermissions);
  FMembership->Assign(*s.FMembership);
}
