#include "package/policy/uIWFormPolicyDesigner.h"

#include "core/FormPolicy.h"
#include "package/foundation/IconResources.h"
#include "package/foundation/TreeFind.h"
#include "package/policy/PolicyTreeItems.h"
#include "platform/rtl/TypeInfo.h"
#include "platform/web/Html.h"
#include "platform/web/MakeControl.h"

namespace {

constexpr TColor kBannerColor = 16311509;  // RGB D5E4F8

TIWRegion* Row(TIWFormPolicyDesigner* form, const char* name, TIWControl* parent,
               TIWRegionLayout layout = rlHorizontal) {
  TIWRegion* r = MakeControl<TIWRegion>(form, name, parent);
  r->SetLayout(layout);
  return r;
}

TIWLabel* Label(TIWFormPolicyDesigner* form, const char* name, TIWControl* parent,
                const char* text) {
  TIWLabel* l = MakeControl<TIWLabel>(form, name, parent);
  l->SetCaption(text);
  return l;
}

TIWButton* Button(TIWFormPolicyDesigner* form, const char* name, TIWControl* parent,
                  const char* caption, void (TIWFormPolicyDesigner::*handler)(TObject*),
                  const char* confirm = nullptr) {
  TIWButton* b = MakeControl<TIWButton>(form, name, parent);
  b->SetCaption(caption);
  b->SetOnClick([form, handler](TObject* sender) { (form->*handler)(sender); });
  // The click reaches the server only when the user confirms.
  if (confirm) b->ScriptEvents().SetValue("onClick", "return confirm(" + JsString(confirm) + ");");
  return b;
}

TIWTreeView* Tree(TIWFormPolicyDesigner* form, const char* name, TIWControl* parent,
                  void (TIWFormPolicyDesigner::*handler)(TObject*, TIWTreeViewItem*)) {
  TIWTreeView* t = MakeControl<TIWTreeView>(form, name, parent);
  t->SetUseItemImages(true);
  t->SetImageWidth(16);
  t->SetImageHeight(16);
  t->SetUseFrame(true);
  t->SetAutoIndent(true);
  t->SetDoServerSidePlusMinus(false);
  t->Font().SetFontName("Tahoma");
  t->Font().SetSize(10);
  t->SetOnTreeItemClick(
      [form, handler](TObject* sender, TIWTreeViewItem* item) { (form->*handler)(sender, item); });
  return t;
}

// The module's start-up step: the designer is the application's main form unless the
// application chooses another in main(), which runs later and so wins.
const bool kRegisteredAsMainForm = [] {
  TIWAppForm::SetAsMainForm<TIWFormPolicyDesigner>();
  return true;
}();

}  // namespace

const TClassInfo& TIWFormPolicyDesigner::StaticClassInfo() {
  static const TClassInfo info =
      TClassBuilder<TIWFormPolicyDesigner>("TIWFormPolicyDesigner", &TIWAppForm::StaticClassInfo())
          .NoFactory()
          .Build();
  return info;
}

TIWFormPolicyDesigner::TIWFormPolicyDesigner(TComponent* owner) : TIWAppForm(owner) {
  (void)kRegisteredAsMainForm;
  SetTitle("Form Policy");
  SetLockUntilLoaded(true);
  SetLockOnSubmit(true);
  SetAllowPageAccess(true);
  SetConnectionMode(cmAny);
  SetShowHint(true);
  SetRenderInvisibleControls(false);
  BuildLayout();
  SetOnCreate([this](TObject* s) { IWAppFormCreate(s); });
  SetOnRender([this](TObject* s) { IWAppFormRender(s); });
}

TIWFormPolicyDesigner::~TIWFormPolicyDesigner() = default;

void TIWFormPolicyDesigner::BuildLayout() {
  using D = TIWFormPolicyDesigner;
  IWRegion2 = Row(this, "IWRegion2", nullptr);
  IWRegion2->SetAlign(alTop);
  IWRegion2->SetColor(kBannerColor);
  IWRegion2->SetBorder(true);
  IWImageFile1 = MakeControl<TIWImageFile>(this, "IWImageFile1", IWRegion2);
  IWImageFile1->ImageFile().SetURL(std::string(kPolicyIcon.Url));
  IWImageFile1->SetWidth(16);
  IWImageFile1->SetHeight(16);
  lbFormPolicy = Label(this, "lbFormPolicy", IWRegion2, "Form Policy");
  lbFormPolicy->Font().SetBold(true);
  lbFormPolicy->SetHeadingLevel(1);

  IWRegion1 = Row(this, "IWRegion1", nullptr, rlVertical);
  IWRegion1->SetAlign(alClient);
  IWRegion1->SetBorder(true);

  // Along the top: the policy name with its two buttons and the warning.
  TIWRegion* top = Row(this, "IWRegionName", IWRegion1);
  edAddPolicy = MakeControl<TIWEdit>(this, "edAddPolicy", top);
  edAddPolicy->SetHint("Policy name");
  edAddPolicy->SetSubmitOnAsyncEvent(true);
  edAddPolicy->SetOnAsyncKeyUp(
      [this](TObject* s, TStringList* params) { edAddPolicyAsyncKeyUp(s, params); });
  btAddPolicy = Button(this, "btAddPolicy", top, "Add Policy", &D::btAddPolicyClick);
  btDelPolicy =
      Button(this, "btDelPolicy", top, "Delete Policy", &D::btDelPolicyClick, kConfirmDeletePolicy);
  lbWarning = MakeControl<TIWLabel>(this, "lbWarning", top);
  lbWarning->Font().SetColor(clWebRED);
  // Pure red reads on white only as large text: bold 14 pt.
  lbWarning->Font().SetBold(true);
  lbWarning->Font().SetSize(14);
  lbWarning->SetLive(true);
  edAddPolicy->SetErrorNote(lbWarning);

  // Policies on the left, the type and the component buttons in the middle, the candidate
  // components on the right.
  TIWRegion* body = Row(this, "IWRegionBody", IWRegion1);
  TIWRegion* left = Row(this, "IWRegionPolicies", body, rlVertical);
  lbPolicies = Label(this, "lbPolicies", left, "Policies");
  fdPolicies = new TTreeFind(*this, "fdPolicies", left);  // owned by the form
  tvPolicies = Tree(this, "tvPolicies", left, &D::tvPoliciesTreeItemClick);
  tvPolicies->SetHint("Policies");
  lbPolicies->SetFocusControl(tvPolicies);  // the tree's accessible name

  TIWRegion* middle = Row(this, "IWRegionTypes", body, rlVertical);
  rgPolicyType = MakeControl<TIWRadioGroup>(this, "rgPolicyType", middle);
  rgPolicyType->SetLayout(rlVertical);
  rgPolicyType->SetHint("Policy type");
  for (int type = 0; type < kPolicyTypeCount; ++type)
    rgPolicyType->Items().Add(PolicyTypeItemText(type));
  rgPolicyType->SetItemIndex(0);  // as stored with the form; creation clears it
  rgPolicyType->SetEditable(true);
  rgPolicyType->SetOnClick([this](TObject* s) { rgPolicyTypeClick(s); });
  btAddComp = Button(this, "btAddComp", middle, "Add Component", &D::btAddCompClick);
  btDelComp = Button(this, "btDelComp", middle, "Delete Component", &D::btDelCompClick,
                     kConfirmDeleteComponent);

  TIWRegion* right = Row(this, "IWRegionComponents", body, rlVertical);
  lbComponents = Label(this, "lbComponents", right, "Components");
  fdComponents = new TTreeFind(*this, "fdComponents", right);  // owned by the form
  tvComponents = Tree(this, "tvComponents", right, &D::tvComponentsTreeItemClick);
  tvComponents->SetHint("Components");
  lbComponents->SetFocusControl(tvComponents);
  for (const auto& [find, tree] :
       {std::pair{fdPolicies, tvPolicies}, std::pair{fdComponents, tvComponents}}) {
    find->Attach(*tree);
    find->SetShown(false);
  }

  TIWRegion* bottom = Row(this, "IWRegionButtons", IWRegion1);
  btOK = Button(this, "btOK", bottom, "OK", &D::btOKClick);
  btOK->SetPrimary(true);
  btCancel = Button(this, "btCancel", bottom, "Cancel", &D::btCancelClick);
  btCancel->SetCancel(true);  // Escape
}

// --- References -----------------------------------------------------------------------------

void TIWFormPolicyDesigner::SetFormPolicy(TzamFormPolicy* formPolicy) {
  if (formPolicy == FZAMFormPolicy) return;
  TzamFormPolicy* old = FZAMFormPolicy;
  FZAMFormPolicy = formPolicy;
  if (old && old != FWatchedPolicyOwner) old->RemoveFreeNotification(this);
  if (FZAMFormPolicy) FZAMFormPolicy->FreeNotification(this);
}

void TIWFormPolicyDesigner::SetZamPolicy(TzamPolicy* policies) {
  TzamFormPolicy* old = FWatchedPolicyOwner;
  FZamPolicy = policies;
  FWatchedPolicyOwner = policies ? policies->FormPolicy() : nullptr;
  if (old && old != FWatchedPolicyOwner && old != FZAMFormPolicy) old->RemoveFreeNotification(this);
  if (FWatchedPolicyOwner) FWatchedPolicyOwner->FreeNotification(this);
}

void TIWFormPolicyDesigner::Notification(TComponent* component, TOperation operation) {
  TIWAppForm::Notification(component, operation);
  if (operation != opRemove) return;
  if (component == FZAMFormPolicy) FZAMFormPolicy = nullptr;
  if (component == FWatchedPolicyOwner) {
    FWatchedPolicyOwner = nullptr;
    FZamPolicy = nullptr;  // the collection goes with its form policy
  }
}

// --- Creation, render, highlight ---------------------------------------------------------------

void TIWFormPolicyDesigner::IWAppFormCreate(TObject*) {
  // Item texts are markup (each shows its type's icon) where the radio group can say so.
  if (IsPublishedProp(*rgPolicyType, "RawText")) SetOrdProp(*rgPolicyType, "RawText", 1);
  FPoliciesId = 0;
  FComponentsId = 0;
  rgPolicyType->SetItemIndex(-1);
  lbWarning->SetCaption("");
  btAddPolicy->SetEnabled(false);
}

int TIWFormPolicyDesigner::PoliciesIndex() const {
  const TIWTreeViewItem* item = HighlightedPolicy();
  return item ? item->Index() : -1;
}

int TIWFormPolicyDesigner::ComponentsIndex() const {
  const TIWTreeViewItem* item = HighlightedComponent();
  return item ? item->Index() : -1;
}

TIWTreeViewItem* TIWFormPolicyDesigner::HighlightedPolicy() const {
  return FPoliciesId ? tvPolicies->Items().FindById(FPoliciesId) : nullptr;
}

TIWTreeViewItem* TIWFormPolicyDesigner::HighlightedComponent() const {
  return FComponentsId ? tvComponents->Items().FindById(FComponentsId) : nullptr;
}

void TIWFormPolicyDesigner::SetShowFindBoxes(bool on) {
  fdPolicies->SetShown(on);
  fdComponents->SetShown(on);
}

void TIWFormPolicyDesigner::IWAppFormRender(TObject*) {
  for (TTreeFind* find : {fdPolicies, fdComponents})
    if (find->Shown()) find->Update();
  TIWTreeViewItem* policy = HighlightedPolicy();
  if (!policy) {
    btDelPolicy->SetEnabled(false);
    btDelComp->SetEnabled(false);
  } else {
    tvPolicies->SetSelected(policy);
    tvPolicies->SetSelectedName(policy->Name());
    const bool isPolicy = policy->Parent() == nullptr;
    btDelPolicy->SetEnabled(isPolicy);
    btDelComp->SetEnabled(!isPolicy);
  }
  // The page's radio buttons are what the browser compares a click with: one left checked
  // for a policy without a type would take a click on it as no change and send nothing.
  ShowTypeOf(policy);
  const TIWTreeViewItem* selPolicy = tvPolicies->Selected();
  const TIWTreeViewItem* selComponent = tvComponents->Selected();
  btAddComp->SetEnabled(policy && HighlightedComponent() && selPolicy && !selPolicy->Parent() &&
                        selComponent && selComponent->Parent());
}

void TIWFormPolicyDesigner::ShowTypeOf(const TIWTreeViewItem* highlighted) {
  const bool isPolicy = highlighted && !highlighted->Parent();
  SetTypeSelectorAvailable(isPolicy);
  rgPolicyType->SetItemIndex(isPolicy ? highlighted->Tag() : -1);
}

void TIWFormPolicyDesigner::SetTypeSelectorAvailable(bool available) {
  rgPolicyType->SetEnabled(available);
  rgPolicyType->SetEditable(available);
}

void TIWFormPolicyDesigner::SelectTVItem(TIWTreeViewItem* item, TIWTreeView* tree, int index) {
  if (TIWTreeViewItem* previous = ItemAt(*tree, index)) ShowUnhighlighted(*previous);
  if (item) ShowHighlighted(*item);
}

void TIWFormPolicyDesigner::tvPoliciesTreeItemClick(TObject*, TIWTreeViewItem* ATreeViewItem) {
  if (ATreeViewItem && ATreeViewItem->TreeView() == tvPolicies) HighlightPolicyItem(ATreeViewItem);
}

void TIWFormPolicyDesigner::HighlightPolicyItem(TIWTreeViewItem* item) {
  SelectTVItem(item, tvPolicies, PoliciesIndex());
  FPoliciesId = item->Id();
  ShowTypeOf(item);
}

void TIWFormPolicyDesigner::tvComponentsTreeItemClick(TObject*, TIWTreeViewItem* ATreeViewItem) {
  if (!ATreeViewItem || ATreeViewItem->TreeView() != tvComponents) return;
  SelectTVItem(ATreeViewItem, tvComponents, ComponentsIndex());
  FComponentsId = ATreeViewItem->Id();
  tvComponents->SetSelected(ATreeViewItem);
  tvComponents->SetSelectedName(ATreeViewItem->Name());
}

void TIWFormPolicyDesigner::edAddPolicyAsyncKeyUp(TObject*, TStringList*) {
  btAddPolicy->SetEnabled(!edAddPolicy->Text().empty());
}
