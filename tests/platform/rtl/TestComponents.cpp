#include "TestComponents.h"

namespace testrtl {

const TClassInfo& TTestFont::StaticClassInfo() {
  static const TClassInfo info =
      TClassBuilder<TTestFont>("TTestFont", &TPersistent::StaticClassInfo())
          .Integer("Size", &TTestFont::Size, &TTestFont::SetSize, 8)
          .String("Face", &TTestFont::Face, &TTestFont::SetFace)
          .Build();
  return info;
}

const TClassInfo& TTestItem::StaticClassInfo() {
  static const TClassInfo info =
      TClassBuilder<TTestItem>("TTestItem", &TCollectionItem::StaticClassInfo())
          .String("Caption", &TTestItem::Caption, &TTestItem::SetCaption)
          .Integer("Count", &TTestItem::Count, &TTestItem::SetCount, 0)
          .Boolean("Visible", &TTestItem::Visible, &TTestItem::SetVisible, true)
          .Component<TTestControl>("Target", &TTestItem::Target, &TTestItem::SetTarget)
          .Build();
  return info;
}

void TTestItem::Assign(const TPersistent& source) {
  const auto* other = dynamic_cast<const TTestItem*>(&source);
  if (!other) AssignError(source);
  FCaption = other->FCaption;
  FCount = other->FCount;
  FVisible = other->FVisible;
  FTarget = other->FTarget;
}

TTestControl::TTestControl(TComponent* owner) : TComponent(owner) {}

TTestControl::~TTestControl() {
  if (Destroyed) ++*Destroyed;
}

const TClassInfo& TTestControl::StaticClassInfo() {
  static const TClassInfo info =
      TClassBuilder<TTestControl>("TTestControl", &TComponent::StaticClassInfo())
          .String("Caption", &TTestControl::Caption, &TTestControl::SetCaption)
          .Boolean("Enabled", &TTestControl::Enabled, &TTestControl::SetEnabled, true)
          .Boolean("Checked", &TTestControl::Checked, &TTestControl::SetChecked, false)
          .Integer("Width", &TTestControl::Width, &TTestControl::SetWidth, 0)
          .Float("Ratio", &TTestControl::Ratio, &TTestControl::SetRatio, 0)
          .Enum("Kind", &TTestControl::Kind, &TTestControl::SetKind,
                {"tkPlain", "tkDefault", "tkCancel"}, tkPlain)
          .Component<TTestControl>("Link", &TTestControl::Link, &TTestControl::SetLink)
          .Event("OnClick", &TTestControl::OnClick, &TTestControl::SetOnClick)
          .Object<TCollection>("Items", &TTestControl::Items)
          .Object<TStringList>("Lines", &TTestControl::Lines)
          .Object<TTestFont>("Font", &TTestControl::Font)
          .Build();
  return info;
}

void TTestControl::SetCaption(const std::string& v) {
  FCaption = v;
  FCaptionSetWhileLoading = HasState(csLoading);
}

void TTestControl::SetWidth(int v) {
  if (v < 0) throw EConvertError("Width must not be negative");
  FWidth = v;
}

void TTestControl::SetLink(TTestControl* v) {
  if (FLink == v) return;
  if (FLink) FLink->RemoveFreeNotification(this);
  FLink = v;
  if (FLink) FLink->FreeNotification(this);
}

void TTestControl::Loaded() {
  TComponent::Loaded();
  ++FLoadedCount;
}

void TTestControl::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (Log)
    Log->push_back(Name() + (operation == opInsert ? " insert " : " remove ") + component->Name());
  if (operation == opRemove && component == FLink) FLink = nullptr;
}

TTestPanel::TTestPanel(TComponent* owner) : TTestControl(owner) {
  FInner = new TTestControl(this);
  FInner->SetName("Inner");
}

const TClassInfo& TTestPanel::StaticClassInfo() {
  static const TClassInfo info =
      TClassBuilder<TTestPanel>("TTestPanel", &TTestControl::StaticClassInfo()).Build();
  return info;
}

const TClassInfo& TSiblingKiller::StaticClassInfo() {
  static const TClassInfo info =
      TClassBuilder<TSiblingKiller>("TSiblingKiller", &TComponent::StaticClassInfo()).Build();
  return info;
}

TTestForm::TTestForm(TComponent* owner) : TComponent(owner) {
  FOK = new TTestControl(this);
  FOK->SetName("btOK");
  FOK->SetCaption("OK");
}

const TClassInfo& TTestForm::StaticClassInfo() {
  static const TClassInfo info =
      TClassBuilder<TTestForm>("TTestForm", &TComponent::StaticClassInfo())
          .String("Caption", &TTestForm::Caption, &TTestForm::SetCaption)
          .Component<TTestControl>("ActiveControl", &TTestForm::ActiveControl,
                                   &TTestForm::SetActiveControl)
          .Event("OnShow", &TTestForm::OnShow, &TTestForm::SetOnShow)
          .Method("ButtonClick", &TTestForm::ButtonClick)
          .Method("FormShow", &TTestForm::FormShow)
          .Method("TakesInt", &TTestForm::TakesInt)
          .NoFactory()
          .Build();
  return info;
}

void TTestForm::SetActiveControl(TTestControl* v) {
  if (FActiveControl) FActiveControl->RemoveFreeNotification(this);
  FActiveControl = v;
  if (v) v->FreeNotification(this);
}

void TTestForm::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation != opRemove) return;
  if (component == FActiveControl) FActiveControl = nullptr;
  if (component == FOK) FOK = nullptr;
}

const TClassInfo& TOtherForm::StaticClassInfo() {
  static const TClassInfo info =
      TClassBuilder<TOtherForm>("TOtherForm", &TComponent::StaticClassInfo()).Build();
  return info;
}

const TClassRegistry& TestClasses() {
  static const TClassRegistry registry = [] {
    TClassRegistry r;
    r.Register(TTestControl::StaticClassInfo());
    r.Register(TTestPanel::StaticClassInfo());
    r.Register(TSiblingKiller::StaticClassInfo());
    return r;
  }();
  return registry;
}

}  // namespace testrtl
