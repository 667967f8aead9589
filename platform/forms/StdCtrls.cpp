#include "platform/forms/StdCtrls.h"

const TClassInfo& TLabel::StaticClassInfo() {
  static const TClassInfo info = TClassBuilder<TLabel>("TLabel", &TControl::StaticClassInfo())
                                     .String("Caption", &TLabel::Caption, &TLabel::SetCaption)
                                     .Event("OnClick", &TLabel::OnClick, &TLabel::SetOnClick)
                                     .Build();
  return info;
}

void TLabel::Click() {
  if (Enabled() && FOnClick) FOnClick(this);
}

const TClassInfo& TButton::StaticClassInfo() {
  static const TClassInfo info =
      TClassBuilder<TButton>("TButton", &TControl::StaticClassInfo())
          .String("Caption", &TButton::Caption, &TButton::SetCaption)
          .Integer("ModalResult", &TButton::ModalResult, &TButton::SetModalResult, mrNone)
          .Boolean("Default", &TButton::Default, &TButton::SetDefault, false)
          .Boolean("Cancel", &TButton::Cancel, &TButton::SetCancel, false)
          .Event("OnClick", &TButton::OnClick, &TButton::SetOnClick)
          .Build();
  return info;
}

void TButton::Click() {
  if (!Enabled()) return;
  if (FModalResult != mrNone)
    if (TForm* form = GetParentForm(*this)) form->SetModalResult(FModalResult);
  if (FOnClick) FOnClick(this);
}

const TClassInfo& TEdit::StaticClassInfo() {
  static const TClassInfo info = TClassBuilder<TEdit>("TEdit", &TControl::StaticClassInfo())
                                     .String("Text", &TEdit::Text, &TEdit::SetText)
                                     .Boolean("ReadOnly", &TEdit::ReadOnly, &TEdit::SetReadOnly)
                                     .Event("OnChange", &TEdit::OnChange, &TEdit::SetOnChange)
                                     .Build();
  return info;
}

void TEdit::SetText(const std::string& v) {
  if (v == FText) return;
  FText = v;
  if (FOnChange) FOnChange(this);
}

const TClassInfo& TCheckBox::StaticClassInfo() {
  static const TClassInfo info =
      TClassBuilder<TCheckBox>("TCheckBox", &TControl::StaticClassInfo())
          .String("Caption", &TCheckBox::Caption, &TCheckBox::SetCaption)
          .Boolean("Checked", &TCheckBox::Checked, &TCheckBox::SetChecked)
          .Event("OnClick", &TCheckBox::OnClick, &TCheckBox::SetOnClick)
          .Build();
  return info;
}

void TCheckBox::SetChecked(bool v) {
  if (v == FChecked) return;
  FChecked = v;
  if (FOnClick) FOnClick(this);
}

TComboBox::TComboBox(TComponent* owner)
    : TControl(owner), FItems(std::make_unique<TStringList>()) {}

const TClassInfo& TComboBox::StaticClassInfo() {
  static const TClassInfo info =
      TClassBuilder<TComboBox>("TComboBox", &TControl::StaticClassInfo())
          .Object<TStringList>("Items", [](TComboBox& c) -> TPersistent* { return &c.Items(); })
          .Integer("ItemIndex", &TComboBox::ItemIndex, &TComboBox::SetItemIndex, -1)
          .Event("OnChange", &TComboBox::OnChange, &TComboBox::SetOnChange)
          .Build();
  return info;
}

void TComboBox::SetItemIndex(int v) {
  if (v < -1 || v >= FItems->Count())
    throw EListError("List index out of bounds (" + IntToStr(v) + ")");
  if (v == FItemIndex) return;
  FItemIndex = v;
  if (FOnChange) FOnChange(this);
}

std::string TComboBox::Text() const {
  return FItemIndex < 0 ? std::string() : FItems->Strings(FItemIndex);
}

const TClassInfo& TPanel::StaticClassInfo() {
  static const TClassInfo info = TClassBuilder<TPanel>("TPanel", &TControl::StaticClassInfo())
                                     .String("Caption", &TPanel::Caption, &TPanel::SetCaption)
                                     .Build();
  return info;
}
