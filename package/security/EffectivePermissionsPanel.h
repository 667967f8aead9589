// The effective-permissions panels of the security form's Users page: under the users tree,
// every permission the highlighted user holds and where it comes from ("Approve orders:
// direct and through Sales"); under the permissions tree, every user holding the highlighted
// permission and how. A grant highlighted in the users tree stands for its user.
//
// Worked out again only when the highlight moves or the tables change (the store's
// generation; over datasets without a store, at every render), from the store's indexes
// (EffectivePermissions.h), the routes through groups only when the group grants or the
// memberships changed. The lists are trees of leaf items, windowed as the form's trees
// are, so a permission held by thousands sends a page of them.
//
// Ownership: the regions, labels and trees are the form's components; this object is the
// form's too and only points at them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "package/security/EffectivePermissions.h"
#include "platform/web/Web.h"

class TzamSecurityManager;

class TEffectivePermissionsPanel {
 public:
  // Makes the panels at the end of the two columns (hidden until SetShown(true)).
  TEffectivePermissionsPanel(TIWAppForm& form, TIWControl* userColumn,
                             TIWControl* permissionColumn);

  void SetShown(bool shown);
  bool Shown() const { return FShown; }
  // Shows what `user` holds and who holds `permission` ("" for no highlight).
  void Update(TzamSecurityManager& manager, const std::string& user, const std::string& permission);

  // A click on a listed item: the name it was made from (a permission or a user).
  using TPick = std::function<void(const std::string& name)>;
  void SetOnPickPermission(TPick pick) { FOnPickPermission = std::move(pick); }
  void SetOnPickUser(TPick pick) { FOnPickUser = std::move(pick); }

  TIWLabel* lbUserAccess;
  TIWTreeView* tvUserAccess;
  TIWLabel* lbPermissionHolders;
  TIWTreeView* tvPermissionHolders;

 private:
  struct TShown {
    std::string Key;
    uint64_t Generation = 0;
    bool Valid = false;
    std::vector<TAccessRoute> Routes;
    TRoutesCache Cache;  // what a grant to a user leaves as it was
  };
  static void Fill(TIWTreeView& tree, TShown& shown, std::vector<TAccessRoute> routes,
                   bool permissions);

  TIWRegion* FUserRegion;
  TIWRegion* FPermissionRegion;
  bool FShown = false;
  TShown FUser, FPermission;
  TPick FOnPickPermission, FOnPickUser;
};
