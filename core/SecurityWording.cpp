#include "core/SecurityWording.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/SecurityManager.h"

namespace {

struct TColumnWords {
  std::string Field;
  const char* Label;
  const char* Missing;  // the message when the column is left empty; nullptr: the layer's
};

struct TTableWords {
  std::vector<TColumnWords> Columns;
  // The table's unique key, and what a second record with the same key is called.
  std::vector<std::string> Key;
  std::function<std::string(TDataSet&)> Duplicate;
};

std::string ValueOf(TDataSet& ds, const std::string& field) {
  const TField* f = ds.FindField(field);
  return f ? f->AsString() : std::string();
}

bool Contains(const std::vector<std::string>& names, const std::string& name) {
  for (const std::string& n : names)
    if (SameText(n, name)) return true;
  return false;
}

// The refusal is about the table's name key (all of it, or its leading name alone, as in
// tables made before the key grew), not about another unique column such as a row id.
bool IsKey(const std::vector<std::string>& fields, const std::vector<std::string>& key) {
  if (fields.empty() || key.empty() || !Contains(fields, key.front())) return false;
  for (const std::string& f : fields)
    if (!Contains(key, f)) return false;
  return true;
}

TTableWords WordsFor(TzamSecurityTable which, const TzamSecurityManager& m) {
  const TzamUserBindary& u = *m.UserBindary();
  const TzamGroupBindary& g = *m.GroupBindary();
  const TzamPermissionBindary& p = *m.PermissionBindary();
  const char* kEnterUser = "Enter a user name.";
  const char* kEnterGroup = "Enter a group name.";
  const char* kEnterPermission = "Enter a permission name.";
  switch (which) {
    case TzamSecurityTable::Users: {
      const std::string name = u.UserNameField();
      return {{{name, "User Name", kEnterUser},
               {u.FullNameField(), "Full Name", nullptr},
               {u.PasswordField(), "Password", nullptr},
               {u.AccessCountField(), "Access Count", nullptr},
               {u.CreatedDateField(), "Created Date", nullptr},
               {u.CreatedTimeField(), "Created Time", nullptr},
               {u.EnabledField(), "Enabled", nullptr},
               {u.LastAccessField(), "Last Access", nullptr},
               {u.LastAccessTimeField(), "Last Access Time", nullptr}},
              {name},
              [name](TDataSet& ds) {
                return "A user named " + ValueOf(ds, name) + " already exists.";
              }};
    }
    case TzamSecurityTable::Groups: {
      const std::string name = g.GroupNameField();
      return {{{name, "Group Name", kEnterGroup},
               {g.GroupDescriptionField(), "Group Description", nullptr}},
              {name},
              [name](TDataSet& ds) {
                return "A group named " + ValueOf(ds, name) + " already exists.";
              }};
    }
    case TzamSecurityTable::UserPermissions: {
      const std::string user = u.UserPermissions()->UserNameField();
      const std::string perm = u.UserPermissions()->PermissionField();
      return {{{user, "User Name", kEnterUser}, {perm, "Permission", kEnterPermission}},
              {user, perm},
              [user, perm](TDataSet& ds) {
                return "The user " + ValueOf(ds, user) + " already has the permission \"" +
                       ValueOf(ds, perm) + "\".";
              }};
    }
    case TzamSecurityTable::GroupPermissions: {
      const std::string group = g.GroupPermissions()->GroupNameField();
      const std::string perm = g.GroupPermissions()->PermissionField();
      return {{{group, "Group Name", kEnterGroup}, {perm, "Permission", kEnterPermission}},
              {group, perm},
              [group, perm](TDataSet& ds) {
                return "The group " + ValueOf(ds, group) + " already has the permission \"" +
                       ValueOf(ds, perm) + "\".";
              }};
    }
    case TzamSecurityTable::GroupMembers: {
      const TzamGroupMembershipBindary& b = *g.GroupMembershipBindary();
      const std::string user = b.UserNameField();
      const std::string group = b.GroupNameField();
      return {{{user, "User Name", kEnterUser}, {group, "Group Name", kEnterGroup}},
              {user, group},
              [user, group](TDataSet& ds) {
                return "The user " + ValueOf(ds, user) + " is already a member of the group " +
                       ValueOf(ds, group) + ".";
              }};
    }
    case TzamSecurityTable::Permissions: {
      const std::string name = p.PermissionNameField();
      const std::string form = p.FormNameField();
      return {{{name, "Permission Name", kEnterPermission},
               {p.ItemField(), "Item", nullptr},
               {p.ActionField(), "Action", nullptr},
               {form, "Form Name", nullptr}},
              {name, form},
              [name, form](TDataSet& ds) {
                // A policy is a permission that belongs to a form.
                const std::string formName = ValueOf(ds, form);
                if (formName.empty())
                  return "A permission named " + ValueOf(ds, name) + " already exists.";
                return "A policy named " + ValueOf(ds, name) + " already exists for the form " +
                       formName + ".";
              }};
    }
  }
  return {};
}

}  // namespace

void ZamApplySecurityWording(TDataSet& table, TzamSecurityTable which,
                             const TzamSecurityManager& manager) {
  TTableWords words = WordsFor(which, manager);
  // A binding without the column ("" = the table has none) has nothing to label.
  std::erase_if(words.Columns, [](const TColumnWords& c) { return c.Field.empty(); });
  for (const TColumnWords& c : words.Columns) table.SetDisplayLabel(c.Field, c.Label);
  table.SetOnConstraintMessage(
      [words = std::move(words)](TDataSet& ds, const EDatabaseConstraint& e) -> std::string {
        switch (e.Kind) {
          case TConstraintKind::Unique:
            if (words.Duplicate && IsKey(e.Fields, words.Key)) return words.Duplicate(ds);
            return {};
          case TConstraintKind::NotNull:
            if (e.Fields.size() != 1) return {};
            for (const TColumnWords& c : words.Columns)
              if (c.Missing && SameText(c.Field, e.Fields[0])) return c.Missing;
            return {};
          default:
            return {};
        }
      });
}
