#include "package/security/uIWSecDlgForm.h"

#include <optional>
#include <utility>

#include "core/SecurityManager.h"
#include "package/foundation/IconRegistration.h"
#include "package/foundation/IconResources.h"
#include "package/foundation/TreeFind.h"
#include "package/security/AccountStatus.h"
#include "package/security/CommandFeedback.h"
#include "package/security/EffectivePermissions.h"
#include "package/security/EffectivePermissionsPanel.h"
#include "package/security/HistoryPage.h"
#include "package/security/LiveSecurityForm.h"
#include "package/security/NamedConfirmations.h"
#include "package/security/TreeRecording.h"
#include "package/security/TreeViewSink.h"
#include "platform/rtl/SysUtils.h"
#include "platform/web/Html.h"
#include "platform/web/MakeControl.h"

namespace {

constexpr TColor kBannerColor = 16311509;       // light blue
constexpr TColor kActiveTabColor = 12884087;    // the chosen tab
constexpr TColor kInactiveTabColor = 16110779;  // the other tabs

const char* const kHighlightOpen = "<span style=\"background-color:blue\">";
const char* const kHighlightClose = "</span>";

TIWRegion* Column(TIWSecDlgForm* form, const char* name, TIWControl* parent) {
  TIWRegion* r = MakeControl<TIWRegion>(form, name, parent);
  r->SetLayout(rlVertical);
  return r;
}

TIWLabel* Caption(TIWSecDlgForm* form, const char* name, TIWControl* parent, const char* text) {
  TIWLabel* l = MakeControl<TIWLabel>(form, name, parent);
  l->SetCaption(text);
  return l;
}

TIWTreeView* Tree(TIWSecDlgForm* form, const char* name, TIWControl* parent, bool autoIndent) {
  TIWTreeView* t = MakeControl<TIWTreeView>(form, name, parent);
  t->SetUseItemImages(true);
  t->SetImageWidth(16);
  t->SetImageHeight(16);
  t->SetUseFrame(true);
  t->SetDoServerSidePlusMinus(false);
  t->SetAutoIndent(autoIndent);
  return t;
}

TIWButton* Button(TIWSecDlgForm* form, const char* name, TIWControl* parent, const char* caption,
                  void (TIWSecDlgForm::*handler)(TObject*), const char* confirm = nullptr) {
  TIWButton* b = MakeControl<TIWButton>(form, name, parent);
  b->SetCaption(caption);
  b->SetOnClick([form, handler](TObject* sender) { (form->*handler)(sender); });
  if (confirm) b->ScriptEvents().SetValue("onClick", "return confirm(" + JsString(confirm) + ");");
  return b;
}

// The highlighted look: white on blue.
void ShowHighlighted(TIWTreeViewItem& item) {
  item.Font().SetColor(clWhite);
  item.SetCaption(kHighlightOpen + HtmlEscape(SecItemName(item)) + kHighlightClose);
}

void SetTabFont(TIWFont& font, TColor color, bool bold) {
  font.SetColor(color);
  font.SetBold(bold);
  font.SetFontName("sans-serif");
  font.SetSize(10);
}

}  // namespace

const TClassInfo& TIWSecDlgForm::StaticClassInfo() {
  static const TClassInfo info =
      TClassBuilder<TIWSecDlgForm>("TIWSecDlgForm", &TIWAppForm::StaticClassInfo())
          .NoFactory()
          .Build();
  return info;
}

TIWSecDlgForm::TIWSecDlgForm(TComponent* owner) : TIWAppForm(owner) {
  SetLockUntilLoaded(true);
  SetLockOnSubmit(true);
  BuildLayout();
  SetOnCreate([this](TObject* s) { IWAppFormCreate(s); });
  SetOnRender([this](TObject* s) { IWAppFormRender(s); });
}

TIWSecDlgForm::~TIWSecDlgForm() = default;

void TIWSecDlgForm::BuildLayout() {
  IWRegion2 = MakeControl<TIWRegion>(this, "IWRegion2", nullptr);
  IWRegion2->SetAlign(alTop);
  IWRegion2->SetLayout(rlHorizontal);
  IWRegion2->SetColor(kBannerColor);
  IWImageFile1 = MakeControl<TIWImageFile>(this, "IWImageFile1", IWRegion2);
  IWImageFile1->ImageFile().SetURL(std::string(kUserPermissionIcon.Url));
  lbFormPolicy = Caption(this, "lbFormPolicy", IWRegion2, "Edit Permissions");
  lbFormPolicy->Font().SetBold(true);
  lbFormPolicy->SetHeadingLevel(1);

  IWRegion1 = MakeControl<TIWRegion>(this, "IWRegion1", nullptr);
  IWRegion1->SetAlign(alClient);
  lbStatus = MakeControl<TStatusLine>(this, "lbStatus", IWRegion1);
  lbStatus->SetVisible(false);
  tabPermissions = MakeControl<TIWTabControl>(this, "tabPermissions", IWRegion1);
  SetTabFont(tabPermissions->ActiveTabFont(), clWhite, true);
  tabPermissions->SetActiveTabColor(kActiveTabColor);
  SetTabFont(tabPermissions->InactiveTabFont(), clBlack, false);
  tabPermissions->SetInactiveTabColor(kInactiveTabColor);

  // Each page: left tree, the buttons relating the two trees, right tree, record commands.
  struct TPage {
    TIWRegion *Left, *Middle, *Right, *Commands;
  };
  auto page = [this](TIWTabPage*& p, const char* name, const char* title, const char* prefix) {
    p = MakeControl<TIWTabPage>(this, name, tabPermissions);
    p->SetTitle(title);
    TIWRegion* row = MakeControl<TIWRegion>(this, (std::string(prefix) + "Row").c_str(), p);
    row->SetLayout(rlHorizontal);
    return TPage{Column(this, (std::string(prefix) + "Left").c_str(), row),
                 Column(this, (std::string(prefix) + "Middle").c_str(), row),
                 Column(this, (std::string(prefix) + "Right").c_str(), row),
                 Column(this, (std::string(prefix) + "Commands").c_str(), row)};
  };

  const TPage users = page(IWTabControl1Page0, "IWTabControl1Page0", "Users", "rgUsers");
  Caption(this, "lbUsers", users.Left, "Users");
  fdUsers = new TTreeFind(*this, "fdUsers", users.Left);  // owned by the form
  tvUsers = Tree(this, "tvUsers", users.Left, true);
  btAddPermisson = Button(this, "btAddPermisson", users.Middle, "Add Permisson",
                          &TIWSecDlgForm::btAddPermissonClick);
  btRemovePermission = Button(this, "btRemovePermission", users.Middle, "Remove Permission",
                              &TIWSecDlgForm::btRemovePermissionClick, kConfirmRemovePermission);
  Caption(this, "lbPermissions", users.Right, "Permissions");
  fdPermissions = new TTreeFind(*this, "fdPermissions", users.Right);  // owned by the form
  tvPermissions = Tree(this, "tvPermissions", users.Right, true);
  btAddUser = Button(this, "btAddUser", users.Commands, "Add User", &TIWSecDlgForm::btAddUserClick);
  btEditUser =
      Button(this, "btEditUser", users.Commands, "Edit User", &TIWSecDlgForm::btEditUserClick);
  btRemove = Button(this, "btRemove", users.Commands, "Remove User", &TIWSecDlgForm::btRemoveClick,
                    kConfirmRemoveUser);
  btClose = Button(this, "btClose", users.Commands, "Close", &TIWSecDlgForm::btCloseClick);
  btUnlock = Button(this, "btUnlock", users.Commands, "Unlock", &TIWSecDlgForm::btUnlockClick);
  btUnlock->SetVisible(false);
  lbSessions = Caption(this, "lbSessions", users.Commands, "");
  lbSessions->SetVisible(false);
  btSignOutEverywhere = Button(this, "btSignOutEverywhere", users.Commands, "Sign out everywhere",
                               &TIWSecDlgForm::btSignOutEverywhereClick,
                               "Sign the highlighted user out of every session?");
  btSignOutEverywhere->SetVisible(false);
  FEffective = std::make_unique<TEffectivePermissionsPanel>(*this, users.Left, users.Right);
  FEffective->SetOnPickPermission([this](const std::string& name) {
    HighlightByName(*tvPermissions, tvPermissionsIndex, name);
  });
  FEffective->SetOnPickUser(
      [this](const std::string& name) { HighlightByName(*tvUsers, tvUsersIndex, name); });

  const TPage groups = page(IWTabControl1Page1, "IWTabControl1Page1", "Groups", "rgGroups");
  Caption(this, "lbGroups", groups.Left, "Groups");
  fdGroups = new TTreeFind(*this, "fdGroups", groups.Left);  // owned by the form
  tvGroups = Tree(this, "tvGroups", groups.Left, true);
  btAddPermGroup = Button(this, "btAddPermGroup", groups.Middle, "Add Permisson",
                          &TIWSecDlgForm::btAddPermGroupClick);
  btRemovePermGroup = Button(this, "btRemovePermGroup", groups.Middle, "Remove Permission",
                             &TIWSecDlgForm::btRemovePermGroupClick, kConfirmRemovePermission);
  Caption(this, "lbPermGroups", groups.Right, "Permissions");
  fdPermGroups = new TTreeFind(*this, "fdPermGroups", groups.Right);  // owned by the form
  tvPermGroups = Tree(this, "tvPermGroups", groups.Right, false);
  btAddGroup =
      Button(this, "btAddGroup", groups.Commands, "Add Group ...", &TIWSecDlgForm::btAddGroupClick);
  btEditGroup = Button(this, "btEditGroup", groups.Commands, "Edit Group ...",
                       &TIWSecDlgForm::btEditGroupClick);
  btRemoveGroup = Button(this, "btRemoveGroup", groups.Commands, "Remove",
                         &TIWSecDlgForm::btRemovePermGroupClick, kConfirmRemoveGroup);
  btCloseGroup =
      Button(this, "btCloseGroup", groups.Commands, "Close", &TIWSecDlgForm::btCloseClick);

  const TPage members =
      page(IWTabControl1Page2, "IWTabControl1Page2", "Membership", "rgMembership");
  Caption(this, "lbGroupMembers", members.Left, "Groups");
  fdGroupMembers = new TTreeFind(*this, "fdGroupMembers", members.Left);  // owned by the form
  tvGroupMembers = Tree(this, "tvGroupMembers", members.Left, true);
  btAddPermMembers = Button(this, "btAddPermMembers", members.Middle, "Add User",
                            &TIWSecDlgForm::btAddPermMembersClick);
  btRemovePermMembers = Button(this, "btRemovePermMembers", members.Middle, "Remove User",
                               &TIWSecDlgForm::btRemovePermMembersClick, kConfirmRemoveUser);
  Caption(this, "lbUserMembers", members.Right, "Users");
  fdUserMembers = new TTreeFind(*this, "fdUserMembers", members.Right);  // owned by the form
  tvUserMembers = Tree(this, "tvUserMembers", members.Right, true);
  btRemoveMembers = Button(this, "btRemoveMembers", members.Commands, "Remove",
                           &TIWSecDlgForm::btRemoveMembersClick, kConfirmRemoveUser);
  btCloseMembers =
      Button(this, "btCloseMembers", members.Commands, "Close", &TIWSecDlgForm::btCloseClick);

  FConfirm = std::make_unique<TNamedConfirmations>(*this);
  FHistory = std::make_unique<THistoryPage>(*this, *tabPermissions);
  FHistory->SetOnPick([this](const THistoryEntry& e) { GoTo(e); });
  // Each tree is named, for screen readers, by the caption above it.
  for (const auto& [label, tree] :
       {std::pair{"lbUsers", tvUsers}, std::pair{"lbPermissions", tvPermissions},
        std::pair{"lbGroups", tvGroups}, std::pair{"lbPermGroups", tvPermGroups},
        std::pair{"lbGroupMembers", tvGroupMembers}, std::pair{"lbUserMembers", tvUserMembers}})
    static_cast<TIWLabel*>(FindComponent(label))->SetFocusControl(tree);

  // One pool of names for the six trees' keys: a user's name stands in four of them.
  auto names = std::make_shared<TNamePool>();
  for (const auto& [find, tree] : FindBoxes()) {
    tree->SetItemMaker(std::make_unique<TSecItemMaker>(tree->HTMLName(), names));
    const TSecItemMaker& maker = TSecItemMaker::Of(*tree);
    find->Attach(
        *tree, [](const TIWTreeViewItem& item) { return SecItemName(item); },
        [&maker](std::uint32_t key) -> const std::string& { return maker.Name(key); });
    find->SetShown(false);
  }

  struct TTreeClick {
    TIWTreeView* Tree;
    void (TIWSecDlgForm::*Handler)(TObject*, TIWTreeViewItem*);
  };
  for (const TTreeClick& c :
       {TTreeClick{tvUsers, &TIWSecDlgForm::tvUsersTreeItemClick},
        TTreeClick{tvPermissions, &TIWSecDlgForm::tvPermissionsTreeItemClick},
        TTreeClick{tvGroups, &TIWSecDlgForm::tvGroupsTreeItemClick},
        TTreeClick{tvPermGroups, &TIWSecDlgForm::tvPermGroupsTreeItemClick},
        TTreeClick{tvGroupMembers, &TIWSecDlgForm::tvGroupMembersTreeItemClick},
        TTreeClick{tvUserMembers, &TIWSecDlgForm::tvUserMembersTreeItemClick}}) {
    auto handler = c.Handler;
    c.Tree->SetOnTreeItemClick([this, handler](TObject* sender, TIWTreeViewItem* item) {
      (this->*handler)(sender, item);
    });
  }
}

std::array<std::pair<TTreeFind*, TIWTreeView*>, 6> TIWSecDlgForm::FindBoxes() const {
  return {{{fdUsers, tvUsers},
           {fdPermissions, tvPermissions},
           {fdGroups, tvGroups},
           {fdPermGroups, tvPermGroups},
           {fdGroupMembers, tvGroupMembers},
           {fdUserMembers, tvUserMembers}}};
}

void TIWSecDlgForm::SetShowFindBoxes(bool on) {
  for (const auto& [find, tree] : FindBoxes()) find->SetShown(on);
}

bool TIWSecDlgForm::ShowFindBoxes() const {
  return fdUsers->Shown();
}

void TIWSecDlgForm::SetShowCommandFeedback(bool on) {
  lbStatus->SetVisible(on);
}

bool TIWSecDlgForm::ShowCommandFeedback() const {
  return lbStatus->Visible();
}

void TIWSecDlgForm::Report(const std::string& text, bool refused) {
  if (lbStatus->Visible()) lbStatus->Say(text, refused);
}

namespace {
const char* const kChangedOpen = "<span class=\"zam-changed\" style=\"background-color:#fff2a8\">";
}

void TIWSecDlgForm::MarkChanged(TIWTreeView& tree, TIWTreeViewItem* item) {
  if (!lbStatus->Visible()) return;
  if (FMarkedId && FMarkedTree) {
    TIWTreeViewItem* before = FMarkedTree->Items().FindById(FMarkedId);
    const int index = FMarkedTree == tvUsers          ? tvUsersIndex
                      : FMarkedTree == tvGroups       ? tvGroupsIndex
                      : FMarkedTree == tvGroupMembers ? tvGroupMembersIndex
                                                      : -1;
    if (before && before != Highlighted(*FMarkedTree, index)) {
      before->SetCaption(HtmlEscape(SecItemName(*before)));
      Restatus(before);
    }
  }
  FMarkedId = 0;
  FMarkedTree = nullptr;
  if (!item) return;
  FMarkedId = item->Id();
  FMarkedTree = &tree;
  // The highlight's look wins over the mark.
  if (item->Font().Color() != clWhite)
    item->SetCaption(kChangedOpen + HtmlEscape(SecItemName(*item)) + kHighlightClose);
  Restatus(item);
  if (TIWTreeViewItem* parent = item->Parent()) parent->SetExpanded(true);
  lbStatus->Reveal(tree.HTMLName() + "-" + std::to_string(item->Id()));
}

void TIWSecDlgForm::SetNamedConfirmations(bool on) {
  if (!on || FConfirm->Attached()) return;
  FConfirm->Attach(*btRemove, kConfirmRemoveUser);
  FConfirm->Attach(*btRemovePermission, kConfirmRemovePermission);
  FConfirm->Attach(*btRemoveGroup, kConfirmRemoveGroup);
  FConfirm->Attach(*btRemovePermGroup, kConfirmRemovePermission);
  FConfirm->Attach(*btRemovePermMembers, kConfirmRemoveUser);
  FConfirm->Attach(*btRemoveMembers, kConfirmRemoveUser);
}

void TIWSecDlgForm::UpdateConfirmations() {
  TNamedConfirmations::TOperands o;
  auto split = [](TIWTreeViewItem* item, std::string& top, std::string& parent,
                  std::string& child) {
    if (!item) return;
    if (item->Parent()) {
      parent = SecItemName(*item->Parent());
      child = SecItemName(*item);
    } else {
      top = SecItemName(*item);
    }
  };
  std::string unused;
  split(Highlighted(*tvUsers, tvUsersIndex), o.User, o.GrantUser, o.Grant);
  split(Highlighted(*tvGroups, tvGroupsIndex), o.Group, o.GrantGroup, o.GroupGrant);
  split(Highlighted(*tvGroupMembers, tvGroupMembersIndex), unused, o.MemberGroup, o.MemberUser);
  if (TIWTreeViewItem* u = Highlighted(*tvUserMembers, tvUserMembersIndex))
    o.MembershipUser = SecItemName(*u);
  TzamSecurityManager& sm = Manager();
  if (!FConfirm->Changed(sm, o)) return;
  using C = TNamedConfirmations;
  auto user = [&sm](const std::string& name) {
    if (name.empty()) return std::string();
    const TDependentRows rows = RowsOfUser(sm, name);
    return C::RemoveUser(name, rows.Grants, rows.Memberships);
  };
  FConfirm->Set(*btRemove, user(o.User));
  FConfirm->Set(*btRemoveMembers, user(o.MembershipUser));
  FConfirm->Set(*btRemovePermission,
                o.Grant.empty() ? std::string() : C::Revoke(o.Grant, o.GrantUser, false));
  if (o.Group.empty()) {
    FConfirm->Set(*btRemoveGroup, {});
  } else {
    const TDependentRows rows = RowsOfGroup(sm, o.Group);
    FConfirm->Set(*btRemoveGroup, C::RemoveGroup(o.Group, rows.Grants, rows.Memberships));
  }
  FConfirm->Set(*btRemovePermGroup,
                o.GroupGrant.empty() ? std::string() : C::Revoke(o.GroupGrant, o.GrantGroup, true));
  FConfirm->Set(*btRemovePermMembers, o.MemberUser.empty()
                                          ? std::string()
                                          : C::RemoveMember(o.MemberUser, o.MemberGroup));
}

void TIWSecDlgForm::SetShowHistory(bool on) {
  FHistory->SetShown(on);
}

void TIWSecDlgForm::GoTo(const THistoryEntry& e) {
  const std::string first = e.Key.empty() ? std::string() : e.Key[0];
  const std::string second = e.Key.size() > 1 ? e.Key[1] : std::string();
  TIWTreeView* tree = nullptr;
  int* index = nullptr;
  std::string name = first;
  int page = 0;
  switch (e.Kind) {
    case THistoryKind::User:
    case THistoryKind::UserGrant:
      tree = tvUsers, index = &tvUsersIndex;
      break;
    case THistoryKind::Permission:
      tree = tvPermissions, index = &tvPermissionsIndex;
      break;
    case THistoryKind::Group:
    case THistoryKind::GroupGrant:
      tree = tvGroups, index = &tvGroupsIndex, page = 1;
      break;
    case THistoryKind::Membership:
      tree = tvGroupMembers, index = &tvGroupMembersIndex, page = 2, name = second;
      break;
    case THistoryKind::Other:
      return;
  }
  TIWTabPage* pages[] = {IWTabControl1Page0, IWTabControl1Page1, IWTabControl1Page2};
  if (!pages[page]->Visible()) return;  // a page the launcher hides leads nowhere
  if (!HighlightByName(*tree, *index, name)) {
    Report(name + " is not there any more.", true);
    return;
  }
  tabPermissions->SetActivePage(page);
  if (TIWTreeViewItem* item = Highlighted(*tree, *index))
    lbStatus->Reveal(tree->HTMLName() + "-" + std::to_string(item->Id()));
}

void TIWSecDlgForm::SetShowAccountStatus(bool on) {
  if (on && !FStatus) FStatus = std::make_unique<TAccountStatus>();
  if (!on) FStatus.reset();
  // A group's members are made when its branch opens: their marks go on then.
  TSecItemMaker::Of(*tvGroupMembers).SetOnMade([this](TIWTreeViewItem& item) { Restatus(&item); });
  FStatusDirty = on;
  btUnlock->SetVisible(on);
  const bool sessions = on && FOnCountSessions && FOnSignOutEverywhere;
  lbSessions->SetVisible(sessions);
  btSignOutEverywhere->SetVisible(sessions);
}

void TIWSecDlgForm::SetSessionEvents(TzamUserSessionsEvent count, TzamUserSessionsEvent signOut) {
  FOnCountSessions = std::move(count);
  FOnSignOutEverywhere = std::move(signOut);
  SetShowAccountStatus(FStatus != nullptr);
}

void TIWSecDlgForm::Restatus(TIWTreeViewItem* item) {
  if (!FStatus || !item) return;
  // Users stand at the top of the user trees and below the groups on the Membership page.
  const TIWTreeView* tree = item->TreeView();
  const bool user =
      item->Parent() ? tree == tvGroupMembers : tree == tvUsers || tree == tvUserMembers;
  if (user) FStatus->Decorate(*item);
}

void TIWSecDlgForm::SetShowEffectivePermissions(bool on) {
  FEffective->SetShown(on);
}

void TIWSecDlgForm::SetSecurityManager(TzamSecurityManager* manager) {
  if (manager == FSecurityManager) return;
  if (FSecurityManager) FSecurityManager->RemoveFreeNotification(this);
  FSecurityManager = manager;
  if (FSecurityManager) FSecurityManager->FreeNotification(this);
}

void TIWSecDlgForm::SetEventTarget(TComponent* target) {
  if (target == FEventTarget) return;
  if (FEventTarget) FEventTarget->RemoveFreeNotification(this);
  FEventTarget = target;
  if (FEventTarget) FEventTarget->FreeNotification(this);
}

void TIWSecDlgForm::Notification(TComponent* component, TOperation operation) {
  TIWAppForm::Notification(component, operation);
  if (operation != opRemove) return;
  if (component == FSecurityManager) FSecurityManager = nullptr;
  if (component == FEventTarget) {
    FEventTarget = nullptr;
    FOnUserAdded = FOnUserDeleted = FOnUserEdited = nullptr;
    FOnGroupAdded = FOnGroupDeleted = FOnGroupEdited = nullptr;
  }
}

void TIWSecDlgForm::SetCanAddUser(bool on) {
  FCanAddUser = on;
  btAddUser->SetEnabled(on);
}
void TIWSecDlgForm::SetCanEditUser(bool on) {
  FCanEditUser = on;
  btEditUser->SetEnabled(on);
}
void TIWSecDlgForm::SetCanDeleteUser(bool on) {
  FCanDeleteUser = on;
  btRemove->SetEnabled(on);
  // The Membership page's Remove deletes the user's record too: a launcher that forbids
  // deleting users forbids it there as well.
  if (!on) btRemoveMembers->SetEnabled(false);
}
void TIWSecDlgForm::SetCanAddGroup(bool on) {
  FCanAddGroup = on;
  btAddGroup->SetEnabled(on);
}
void TIWSecDlgForm::SetCanEditGroup(bool on) {
  FCanEditGroup = on;
  btEditGroup->SetEnabled(on);
}
void TIWSecDlgForm::SetCanDeleteGroup(bool on) {
  FCanDeleteGroup = on;
  btRemoveGroup->SetEnabled(on);
}

TzamSecurityManager& TIWSecDlgForm::Manager() const {
  if (!FSecurityManager) throw Exception("You must specify a Security Controller");
  return *FSecurityManager;
}

// --- Creation and render --------------------------------------------------------------------

void TIWSecDlgForm::IWAppFormCreate(TObject* Sender) {
  tabPermissions->SetActivePage(0);
  IsPostBack = false;
  tvUsersIndex = tvPermissionsIndex = tvPermGroupsIndex = -1;
  tvGroupsIndex = tvGroupMembersIndex = tvUserMembersIndex = -1;
  RegisterSecurityFormIcons();
}

TIWTreeViewItem* TIWSecDlgForm::Highlighted(const TIWTreeView& tree, int index) {
  return index >= 0 && index < tree.Items().Count() ? tree.Items().Items(index) : nullptr;
}

void TIWSecDlgForm::IWAppFormRender(TObject* Sender) {
  if (!IsPostBack) {
    ShareTreeNames();
    RefreshUsers();
    RefreshGroups();
    RefreshPermissions();
    RefreshMembership();
    IsPostBack = true;
  }
  for (const auto& [find, tree] : FindBoxes())
    if (find->Shown()) find->Update();

  // One page's rule: the left tree's highlight decides between removing the record (a
  // top-level item) and removing the grant (a child); editing needs either.
  auto page = [](TIWTreeViewItem* left, TIWTreeViewItem* right, TIWButton* remove, bool canRemove,
                 TIWButton* removeGrant, TIWButton* edit, bool canEdit, TIWButton* addGrant) {
    remove->SetEnabled(canRemove && left && !left->Parent());
    removeGrant->SetEnabled(left && left->Parent());
    edit->SetEnabled(canEdit && left);
    addGrant->SetEnabled(left && right);
  };
  page(Highlighted(*tvUsers, tvUsersIndex), Highlighted(*tvPermissions, tvPermissionsIndex),
       btRemove, FCanDeleteUser, btRemovePermission, btEditUser, FCanEditUser, btAddPermisson);
  page(Highlighted(*tvGroups, tvGroupsIndex), Highlighted(*tvPermGroups, tvPermGroupsIndex),
       btRemoveGroup, FCanDeleteGroup, btRemovePermGroup, btEditGroup, FCanEditGroup,
       btAddPermGroup);

  TIWTreeViewItem* member = Highlighted(*tvGroupMembers, tvGroupMembersIndex);
  TIWTreeViewItem* user = Highlighted(*tvUserMembers, tvUserMembersIndex);
  btRemoveMembers->SetEnabled(user != nullptr && FCanDeleteUser);
  btRemovePermMembers->SetEnabled(member != nullptr);
  btAddPermMembers->SetEnabled(user && member);

  if (FStatus) {
    if (FStatus->Refresh(Manager()) || FStatusDirty) {
      FStatus->DecorateAll(*tvUsers);
      FStatus->DecorateAll(*tvUserMembers);
      FStatus->DecorateAll(*tvGroupMembers, true);
      FStatusDirty = false;
    }
    TIWTreeViewItem* u = Highlighted(*tvUsers, tvUsersIndex);
    btUnlock->SetEnabled(u && FStatus->Of(SecItemName(*TopLevelAncestor(u))).LockedFor > 0);
    if (btSignOutEverywhere->Visible()) {
      int count = 0;
      const std::string name = u ? SecItemName(*TopLevelAncestor(u)) : std::string();
      if (u) FOnCountSessions(this, name, count);
      lbSessions->SetCaption(!u ? std::string()
                             : count == 0
                                 ? name + " is not signed in anywhere."
                                 : name + " is signed in on " +
                                       feedback::Count(count, "session", "sessions") + ".");
      btSignOutEverywhere->SetEnabled(count > 0);
    }
  }
  if (FConfirm->Attached()) UpdateConfirmations();
  if (FHistory->Shown() && FHistory->InView()) FHistory->Update(Manager());
  if (FEffective->Shown()) {
    TIWTreeViewItem* u = Highlighted(*tvUsers, tvUsersIndex);
    TIWTreeViewItem* p = Highlighted(*tvPermissions, tvPermissionsIndex);
    FEffective->Update(Manager(), u ? SecItemName(*TopLevelAncestor(u)) : std::string(),
                       p ? SecItemName(*p) : std::string());
  }
}

// --- Trees ----------------------------------------------------------------------------------

TSecTreeSource TIWSecDlgForm::UserSource() const {
  TzamUserBindary& users = *Manager().UserBindary();
  TzamUserAccessBindary& grants = *users.UserPermissions();
  TSecTreeSource s;
  s.Users = &users.RequireDataSet();
  s.UserNameField = users.GetUserNameField();
  s.UserGrants = &grants.RequireDataSet();
  s.UserGrantUserField = grants.GetUserNameField();
  s.UserGrantPermissionField = grants.GetPermissionField();
  return s;
}

TSecTreeSource TIWSecDlgForm::GroupSource() const {
  TzamGroupBindary& groups = *Manager().GroupBindary();
  TzamGroupAccessBindary& grants = *groups.GroupPermissions();
  TSecTreeSource s;
  s.Groups = &groups.RequireDataSet();
  s.GroupNameField = groups.GetGroupNameField();
  s.GroupGrants = &grants.RequireDataSet();
  s.GroupGrantGroupField = grants.GetGroupNameField();
  s.GroupGrantPermissionField = grants.GetPermissionField();
  return s;
}

TSecTreeSource TIWSecDlgForm::MembershipSource() const {
  TzamGroupMembershipBindary& members = *Manager().GroupBindary()->GroupMembershipBindary();
  TSecTreeSource s;
  s.Members = members.FindDataSet();
  s.MemberUserField = members.GetUserNameField();
  s.MemberGroupField = members.GetGroupNameField();
  TzamGroupMembershipBindary* binding = &members;
  s.LocateMember = [binding](const std::string& user, const std::string& group) {
    return binding->LocateKey(VarArrayOf({user, group}));
  };
  return s;
}

namespace {

// One tree's highlight across a rebuild: what the highlighted item is, taken before, and
// afterwards the highlight put back on that item or, when the rebuild did not make it
// again, dropped. The rebuild has reset the item's look and cleared the tree's selected
// item; both are set again as a click on the item sets them.
class TKeptHighlight {
 public:
  TKeptHighlight(TIWTreeView& tree, int& index, TIWTreeViewItem* highlighted)
      : FTree(tree), FIndex(index) {
    if (highlighted) FKey = SecItemKeyOf(*highlighted);
  }
  TKeptHighlight(TIWTreeView& tree, int& index, std::optional<TSecItemKey> key)
      : FTree(tree), FIndex(index), FKey(std::move(key)) {}

  void Restore() {
    TIWTreeViewItem* item = FKey ? FindSecItem(FTree, *FKey) : nullptr;
    FLost = FKey && !item;
    if (!item) {
      FIndex = -1;
      return;
    }
    FIndex = item->Index();
    ShowHighlighted(*item);
    FTree.SetSelected(item);
    FTree.SetSelectedName(item->Name());
  }
  // There was a highlight, and the last Restore found no item for it.
  bool Lost() const { return FLost; }
  const std::optional<TSecItemKey>& Key() const { return FKey; }

 private:
  TIWTreeView& FTree;
  int& FIndex;
  std::optional<TSecItemKey> FKey;
  bool FLost = false;
};

// Runs `rebuild` and puts the highlights back, also when it fails (the trees then hold what
// it built so far, and a highlight whose item is not among it is dropped).
template <class Rebuild>
void KeepingHighlights(TKeptHighlight& a, TKeptHighlight& b, Rebuild&& rebuild) {
  try {
    rebuild();
  } catch (...) {
    a.Restore();
    b.Restore();
    throw;
  }
  a.Restore();
  b.Restore();
}

// Builds two trees through `build`: straight into empty trees, otherwise reconciled with
// what they hold (so that the browser gets only what changed). A failing build leaves the
// trees as far as it got, as a direct build would.
template <class Build>
void RebuildTrees(TIWTreeView& a, TIWTreeView& b, Build&& build) {
  if (a.Items().Count() == 0 && b.Items().Count() == 0) {
    TTreeViewSink sa(a), sb(b);
    build(sa, sb);
    return;
  }
  TReconcilingSink sa(a), sb(b);
  try {
    build(sa, sb);
  } catch (...) {
    sa.Commit();
    sb.Commit();
    throw;
  }
  sa.Commit();
  sb.Commit();
}

}  // namespace

void TIWSecDlgForm::ShareTreeNames() {
  std::shared_ptr<TNamePool> pool = StoreNamePool(*UserSource().Users);
  if (!pool) return;
  const auto trees = FindBoxes();
  for (const auto& [find, tree] : trees)
    if (tree->Items().Count() != 0) return;
  for (const auto& [find, tree] : trees) TSecItemMaker::Of(*tree).SetPool(pool);
}

void TIWSecDlgForm::RefreshUsers() {
  const TSecTreeSource src = UserSource();
  TKeptHighlight users(*tvUsers, tvUsersIndex, Highlighted(*tvUsers, tvUsersIndex));
  TKeptHighlight members(*tvUserMembers, tvUserMembersIndex,
                         Highlighted(*tvUserMembers, tvUserMembersIndex));
  FStatusDirty = true;
  FUserTrees.reset();
  std::shared_ptr<const void> built;
  KeepingHighlights(users, members, [&] {
    RebuildTrees(*tvUsers, *tvUserMembers,
                 [&](TSecTreeSink& u, TSecTreeSink& m) { built = RefreshUserTrees(src, u, m); });
  });
  FUserTrees = built;
}

void TIWSecDlgForm::RefreshGroups() {
  const TSecTreeSource src = GroupSource();
  TKeptHighlight groups(*tvGroups, tvGroupsIndex, Highlighted(*tvGroups, tvGroupsIndex));
  TKeptHighlight members(*tvGroupMembers, tvGroupMembersIndex,
                         Highlighted(*tvGroupMembers, tvGroupMembersIndex));
  FMemberHighlight.reset();
  FGroupTrees.reset();
  std::shared_ptr<const void> built;
  KeepingHighlights(groups, members, [&] {
    RebuildTrees(*tvGroups, *tvGroupMembers,
                 [&](TSecTreeSink& g, TSecTreeSink& m) { built = RefreshGroupTrees(src, g, m); });
  });
  FGroupTrees = built;
  // The rebuild makes the groups only; their members come with RefreshMembership.
  if (members.Lost()) FMemberHighlight = members.Key();
}

void TIWSecDlgForm::RefreshPermissions() {
  TzamPermissionBindary& perms = *Manager().PermissionBindary();
  TSecTreeSource s;
  s.Permissions = &perms.RequireDataSet();
  s.PermissionNameField = perms.GetPermissionNameField();
  TKeptHighlight permissions(*tvPermissions, tvPermissionsIndex,
                             Highlighted(*tvPermissions, tvPermissionsIndex));
  TKeptHighlight permGroups(*tvPermGroups, tvPermGroupsIndex,
                            Highlighted(*tvPermGroups, tvPermGroupsIndex));
  KeepingHighlights(permissions, permGroups, [&] {
    RebuildTrees(*tvPermissions, *tvPermGroups,
                 [&](TSecTreeSink& a, TSecTreeSink& b) { RefreshPermissionTrees(s, a, b); });
  });
}

void TIWSecDlgForm::RefreshMembership() {
  std::optional<TSecItemKey> member = std::move(FMemberHighlight);
  FMemberHighlight.reset();
  TTreeViewSink groups(*tvGroupMembers), users(*tvUserMembers);
  TSecTreeSource src = MembershipSource();
  src.MemberUsersTrees = FUserTrees.lock();
  src.MemberGroupsTrees = FGroupTrees.lock();
  RefreshMembershipTree(src, groups, users);
  // Only adds members: a highlight on a group stays where it is.
  if (member && tvGroupMembersIndex < 0) {
    TKeptHighlight kept(*tvGroupMembers, tvGroupMembersIndex, std::move(member));
    kept.Restore();
  }
}

// --- Highlight ------------------------------------------------------------------------------

void TIWSecDlgForm::Highlight(TIWTreeView& tree, int& index, TIWTreeViewItem* item) {
  if (!item || item->TreeView() != &tree) return;
  if (TIWTreeViewItem* before = Highlighted(tree, index)) {
    before->Font().SetColor(clBlue);
    before->SetCaption(HtmlEscape(SecItemName(*before)));
    Restatus(before);
  }
  index = item->Index();
  tree.SetSelected(item);
  tree.SetSelectedName(item->Name());
  ShowHighlighted(*item);
  Restatus(item);
}

bool TIWSecDlgForm::HighlightByName(TIWTreeView& tree, int& index, const std::string& name) {
  TIWTreeViewItem* item = FindSecTopItem(tree, name);
  if (item) Highlight(tree, index, item);
  return item != nullptr;
}

void TIWSecDlgForm::tvUsersTreeItemClick(TObject*, TIWTreeViewItem* item) {
  Highlight(*tvUsers, tvUsersIndex, item);
}
void TIWSecDlgForm::tvPermissionsTreeItemClick(TObject*, TIWTreeViewItem* item) {
  Highlight(*tvPermissions, tvPermissionsIndex, item);
}
void TIWSecDlgForm::tvGroupsTreeItemClick(TObject*, TIWTreeViewItem* item) {
  Highlight(*tvGroups, tvGroupsIndex, item);
}
void TIWSecDlgForm::tvPermGroupsTreeItemClick(TObject*, TIWTreeViewItem* item) {
  Highlight(*tvPermGroups, tvPermGroupsIndex, item);
}
void TIWSecDlgForm::tvGroupMembersTreeItemClick(TObject*, TIWTreeViewItem* item) {
  Highlight(*tvGroupMembers, tvGroupMembersIndex, item);
}
void TIWSecDlgForm::tvUserMembersTreeItemClick(TObject*, TIWTreeViewItem* item) {
  Highlight(*tvUserMembers, tvUserMembersIndex, item);
}

// --- Editor callbacks -----------------------------------------------------------------------

void TIWSecDlgForm::RefreshFromUserSubForm(TObject*, std::string UserName) {
  RefreshUsers();
  RefreshGroups();
  RefreshMembership();
  if (ShowCommandFeedback()) {
    Report(feedback::Saved("user", UserName, FUserState == userAdd));
    if (TIWTreeViewItem* item = FindSecTopItem(*tvUsers, UserName)) {
      // Selected, so that a windowed tree sends the rows down to it.
      if (FUserState == userAdd) Highlight(*tvUsers, tvUsersIndex, item);
      MarkChanged(*tvUsers, item);
    }
  }
  const TzamUserEvent& event = FUserState == userAdd ? FOnUserAdded : FOnUserEdited;
  if (event) event(this, UserName);
}

void TIWSecDlgForm::RefreshFromGroupSubForm(TObject*, std::string GroupName) {
  RefreshUsers();
  RefreshGroups();
  RefreshMembership();
  if (ShowCommandFeedback()) {
    Report(feedback::Saved("group", GroupName, FGroupState == groupAdd));
    if (TIWTreeViewItem* item = FindSecTopItem(*tvGroups, GroupName)) {
      if (FGroupState == groupAdd) Highlight(*tvGroups, tvGroupsIndex, item);
      MarkChanged(*tvGroups, item);
    }
  }
  const TzamGroupEvent& event = FGroupState == groupAdd ? FOnGroupAdded : FOnGroupEdited;
  if (event) event(this, GroupName);
}
