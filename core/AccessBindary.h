// Grant and membership bindings: the user-permission, group-permission and group-membership
// tables, each a table of (subject, permission) or (user, group) pairs.
//
// Callers locate the user or group first (through its binding's LocateKey); the operations
// here check that both names exist, in the users (or groups) table and in the permissions
// table, so that no grant or membership ever names something unknown.
#pragma once

#include <string>
#include <vector>

#include "core/Bindary.h"

// The base of the two grant bindings: a subject column (user or group) and PermissionField.
class TzamAccessBindary : public TzamBindary {
 public:
  using TzamBindary::TzamBindary;

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  const std::string& PermissionField() const { return FPermissionField; }
  const std::string& GetPermissionField() const { return FPermissionField; }
  void SetPermissionField(const std::string& name) { FPermissionField = name; }

  // The subject's column: UserNameField or GroupNameField.
  virtual const std::string& SubjectField() const = 0;
  std::vector<std::string> KeyFields() const override { return {SubjectField(), FPermissionField}; }

  // Appends the grant (subject, permission) and answers true. Answers false, adding
  // nothing, when the subject is not in its table, the permission is not in the
  // permissions table or the grant already exists. The grants table ends on the new record.
  bool AddAccess(const std::string& subject, const std::string& permission);
  // Deletes the grant and answers true; false, changing nothing, when there is none.
  bool RemoveAccess(const std::string& subject, const std::string& permission);

 protected:
  // The binding of the subjects' table (the manager's UserBindary or GroupBindary).
  virtual TzamBindary& SubjectBindary() const = 0;
  void AssignFields(const TzamBindary& source) override;

 private:
  std::string FPermissionField = "Permission";
};

class TzamUserAccessBindary : public TzamAccessBindary {
 public:
  using TzamAccessBindary::TzamAccessBindary;

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  const std::string& UserNameField() const { return FUserNameField; }
  const std::string& GetUserNameField() const { return FUserNameField; }
  void SetUserNameField(const std::string& name) { FUserNameField = name; }
  const std::string& SubjectField() const override { return FUserNameField; }

 protected:
  TzamBindary& SubjectBindary() const override;
  void AssignFields(const TzamBindary& source) override;

 private:
  std::string FUserNameField = "UserName";
};

class TzamGroupAccessBindary : public TzamAccessBindary {
 public:
  using TzamAccessBindary::TzamAccessBindary;

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  const std::string& GroupNameField() const { return FGroupNameField; }
  const std::string& GetGroupNameField() const { return FGroupNameField; }
  void SetGroupNameField(const std::string& name) { FGroupNameField = name; }
  const std::string& SubjectField() const override { return FGroupNameField; }

 protected:
  TzamBindary& SubjectBindary() const override;
  void AssignFields(const TzamBindary& source) override;

 private:
  std::string FGroupNameField = "GroupName";
};

// Membership of users in groups. Its key is [user, group].
class TzamGroupMembershipBindary : public TzamBindary {
 public:
  using TzamBindary::TzamBindary;

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  const std::string& UserNameField() const { return FUserNameField; }
  const std::string& GetUserNameField() const { return FUserNameField; }
  void SetUserNameField(const std::string& name) { FUserNameField = name; }
  const std::string& GroupNameField() const { return FGroupNameField; }
  const std::string& GetGroupNameField() const { return FGroupNameField; }
  void SetGroupNameField(const std::string& name) { FGroupNameField = name; }

  std::vector<std::string> KeyFields() const override { return {FUserNameField, FGroupNameField}; }

  // Appends the membership and answers true; false, adding nothing, for an unknown user or
  // group or a membership that already exists.
  bool AddMember(const std::string& userName, const std::string& groupName);
  // Deletes the membership and answers true; false, changing nothing, when there is none.
  bool RemoveMember(const std::string& userName, const std::string& groupName);

 protected:
  void AssignFields(const TzamBindary& source) override;

 private:
  std::string FUserNameField = "UserName";
  std::string FGroupNameField = "GroupName";
};
