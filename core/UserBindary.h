// The users and groups bindings, with the grant and membership bindings they carry.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/AccessBindary.h"
#include "core/Bindary.h"

class TzamUserBindary : public TzamBindary {
 public:
  TzamUserBindary(TzamSecurityManager& manager, TPersistent* owner, std::string path);
  ~TzamUserBindary() override;

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  const std::string& UserNameField() const { return FUserNameField; }
  const std::string& GetUserNameField() const { return FUserNameField; }
  void SetUserNameField(const std::string& v) { FUserNameField = v; }
  const std::string& FullNameField() const { return FFullNameField; }
  void SetFullNameField(const std::string& v) { FFullNameField = v; }
  // The column holding the stored credential: an argon2id hash string, or "" for none.
  const std::string& PasswordField() const { return FPasswordField; }
  void SetPasswordField(const std::string& v) { FPasswordField = v; }
  const std::string& AccessCountField() const { return FAccessCountField; }
  void SetAccessCountField(const std::string& v) { FAccessCountField = v; }
  const std::string& CreatedDateField() const { return FCreatedDateField; }
  void SetCreatedDateField(const std::string& v) { FCreatedDateField = v; }
  const std::string& CreatedTimeField() const { return FCreatedTimeField; }
  void SetCreatedTimeField(const std::string& v) { FCreatedTimeField = v; }
  const std::string& EnabledField() const { return FEnabledField; }
  void SetEnabledField(const std::string& v) { FEnabledField = v; }
  const std::string& LastAccessField() const { return FLastAccessField; }
  void SetLastAccessField(const std::string& v) { FLastAccessField = v; }
  const std::string& LastAccessTimeField() const { return FLastAccessTimeField; }
  void SetLastAccessTimeField(const std::string& v) { FLastAccessTimeField = v; }

  // The user-permission table's binding; owned, never null.
  TzamUserAccessBindary* UserPermissions() const { return FUserPermissions.get(); }

  std::vector<std::string> KeyFields() const override { return {FUserNameField}; }

 protected:
  void AssignFields(const TzamBindary& source) override;

 private:
  std::string FUserNameField = "UserName";
  std::string FFullNameField = "FullName";
  std::string FPasswordField = "Password";
  std::string FAccessCountField = "AccessCount";
  std::string FCreatedDateField = "CreatedDate";
  std::string FCreatedTimeField = "CreatedTime";
  std::string FEnabledField = "Enabled";
  std::string FLastAccessField = "LastAccess";
  std::string FLastAccessTimeField = "LastAccessTime";
  std::unique_ptr<TzamUserAccessBindary> FUserPermissions;
};

class TzamGroupBindary : public TzamBindary {
 public:
  TzamGroupBindary(TzamSecurityManager& manager, TPersistent* owner, std::string path);
  ~TzamGroupBindary() override;

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  const std::string& GroupNameField() const { return FGroupNameField; }
  const std::string& GetGroupNameField() const { return FGroupNameField; }
  void SetGroupNameField(const std::string& v) { FGroupNameField = v; }
  const std::string& GroupDescriptionField() const { return FGroupDescriptionField; }
  void SetGroupDescriptionField(const std::string& v) { FGroupDescriptionField = v; }

  // The group-permission and group-membership tables' bindings; owned, never null.
  TzamGroupAccessBindary* GroupPermissions() const { return FGroupPermissions.get(); }
  TzamGroupMembershipBindary* GroupMembershipBindary() const { return FMembership.get(); }

  std::vector<std::string> KeyFields() const override { return {FGroupNameField}; }

 protected:
  void AssignFields(const TzamBindary& source) override;

 private:
  std::string FGroupNameField = "GroupName";
  std::string FGroupDescriptionField = "Description";
  std::unique_ptr<TzamGroupAccessBindary> FGroupPermissions;
  std::unique_ptr<TzamGroupMembershipBindary> FMembership;
};
