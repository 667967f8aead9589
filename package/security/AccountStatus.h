// Account status in the security form's user trees: a disabled user (its Enabled column
// says no, as sign-in reads it) is greyed and says "(disabled)"; a user whose sign-in is
// being refused for failed attempts says "(sign-in locked)", and the Users page's Unlock
// lifts that. The words are part of the item's text, so a screen reader reads them with the
// name.
//
// What is marked is read again when the users table changes (a new version of it in the
// store; a grant or a membership leaves it be; at every render over datasets without a
// store) and from the sign-in throttle at every render (its delays run out by themselves);
// the marks are put on the items a rebuild or a highlight touched, and on all of them only
// when what is marked changed.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/web/Web.h"

class TRowSet;
class TzamSecurityManager;

class TAccountStatus {
 public:
  struct TState {
    bool Disabled = false;
    int LockedFor = 0;  // seconds
    bool operator==(const TState&) const = default;
  };

  // Reads the users table and the throttle; true when the marked set changed.
  bool Refresh(TzamSecurityManager& manager);
  TState Of(const std::string& user) const;
  // " (disabled)", " (sign-in locked)", both, or "" - as markup.
  std::string Badge(const std::string& user) const;
  // Puts the item's marks on it (an item standing for a user), or takes them off: appends
  // the badge to its caption and greys a disabled user that is not highlighted.
  void Decorate(TIWTreeViewItem& item) const;
  // Decorate for every item of the tree made so far that stands for a user: the top-level
  // ones, or (members) those below them. Items made later are decorated as they are made.
  void DecorateAll(TIWTreeView& tree, bool members = false) const;

 private:
  std::map<std::string, TState> FMarked;
  std::map<std::string, TState> FDisabled;  // from the table, kept across throttle reads
  // The users table's version read last; expired or another than the store's: read again.
  // Not kept alive by this: an old version goes as soon as nobody reads it.
  std::weak_ptr<const TRowSet> FUsersRead;
};
