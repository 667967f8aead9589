#include "platform/web/DBCtrls.h"

#include "platform/data/Field.h"
#include "platform/rtl/TypeInfo.h"

namespace {

bool FieldEditable(const TFieldDataLink& link, bool autoEditable) {
  TField* f = link.Field();
  if (!f || !link.CanModify()) return false;
  if (link.Editing()) return true;
  return autoEditable && link.Active();
}

// Puts the dataset into edit mode when it browses and the control may do so.
bool PrepareWrite(TFieldDataLink& link, bool autoEditable) {
  if (!link.Field() || !link.CanModify()) return false;
  if (link.Editing()) return true;
  return autoEditable && link.Edit();
}

}  // namespace

// ---- TIWDBEdit

TIWDBEdit::TIWDBEdit(TComponent* owner)
    : TIWEdit(owner), FLink(std::make_unique<TFieldDataLink>()) {}
TIWDBEdit::~TIWDBEdit() = default;

const TClassInfo& TIWDBEdit::StaticClassInfo() {
  static const TClassInfo info =
      TClassBuilder<TIWDBEdit>("TIWDBEdit", &TIWEdit::StaticClassInfo())
          .Component<TDataSource>("DataSource", &TIWDBEdit::DataSource, &TIWDBEdit::SetDataSource)
          .String("DataField", &TIWDBEdit::DataField, &TIWDBEdit::SetDataField)
          .Boolean("AutoEditable", &TIWDBEdit::AutoEditable, &TIWDBEdit::SetAutoEditable, true)
          .Boolean("NonEditableAsLabel", &TIWDBEdit::NonEditableAsLabel,
                   &TIWDBEdit::SetNonEditableAsLabel)
          .Build();
  return info;
}

bool TIWDBEdit::Bound() const {
  return FLink->DataSource() && !FLink->FieldName().empty();
}

TField* TIWDBEdit::Field() const {
  return Bound() ? FLink->Field() : nullptr;
}

std::string TIWDBEdit::Text() const {
  if (!Bound()) return TIWEdit::Text();
  TField* f = FLink->Field();
  return f ? f->AsString() : std::string();
}

void TIWDBEdit::SetText(const std::string& text) {
  if (!Bound()) return TIWEdit::SetText(text);
  if (!PrepareWrite(*FLink, FAutoEditable))
    throw EDatabaseError("TIWDBEdit.SetText: " + Name() + " cannot be edited now");
  FLink->Field()->SetAsString(text);
}

bool TIWDBEdit::Editable() const {
  if (!TIWEdit::Editable()) return false;
  return !Bound() || FieldEditable(*FLink, FAutoEditable);
}

bool TIWDBEdit::ShowsAsLabel() const {
  return FNonEditableAsLabel && Bound() && !Editable();
}

// ---- TIWDBLabel

TIWDBLabel::TIWDBLabel(TComponent* owner)
    : TIWLabel(owner), FLink(std::make_unique<TFieldDataLink>()) {}
TIWDBLabel::~TIWDBLabel() = default;

const TClassInfo& TIWDBLabel::StaticClassInfo() {
  static const TClassInfo info =
      TClassBuilder<TIWDBLabel>("TIWDBLabel", &TIWLabel::StaticClassInfo())
          .Component<TDataSource>("DataSource", &TIWDBLabel::DataSource, &TIWDBLabel::SetDataSource)
          .String("DataField", &TIWDBLabel::DataField, &TIWDBLabel::SetDataField)
          .Build();
  return info;
}

TField* TIWDBLabel::Field() const {
  return FLink->DataSource() && !FLink->FieldName().empty() ? FLink->Field() : nullptr;
}

std::string TIWDBLabel::FieldText() const {
  if (!FLink->DataSource() || FLink->FieldName().empty()) return Caption();
  TField* f = FLink->Field();
  return f ? f->AsString() : std::string();
}

void TIWDBLabel::RenderHtml(TIWRenderContext& ctx) const {
  ctx.OpenRoot(*this, "span", "zam-label zam-dblabel");
  ctx.Html().End().Text(FieldText()).Close("span");
}

// ---- TIWDBCheckBox

TIWDBCheckBox::TIWDBCheckBox(TComponent* owner)
    : TIWCheckBox(owner), FLink(std::make_unique<TFieldDataLink>()) {}
TIWDBCheckBox::~TIWDBCheckBox() = default;

const TClassInfo& TIWDBCheckBox::StaticClassInfo() {
  static const TClassInfo info =
      TClassBuilder<TIWDBCheckBox>("TIWDBCheckBox", &TIWCheckBox::StaticClassInfo())
          .Component<TDataSource>("DataSource", &TIWDBCheckBox::DataSource,
                                  &TIWDBCheckBox::SetDataSource)
          .String("DataField", &TIWDBCheckBox::DataField, &TIWDBCheckBox::SetDataField)
          .String("ValueChecked", &TIWDBCheckBox::ValueChecked, &TIWDBCheckBox::SetValueChecked,
                  "true")
          .String("ValueUnchecked", &TIWDBCheckBox::ValueUnchecked,
                  &TIWDBCheckBox::SetValueUnchecked, "false")
          .Boolean("AutoEditable", &TIWDBCheckBox::AutoEditable, &TIWDBCheckBox::SetAutoEditable,
                   true)
          .Build();
  return info;
}

bool TIWDBCheckBox::Bound() const {
  return FLink->DataSource() && !FLink->FieldName().empty();
}

TField* TIWDBCheckBox::Field() const {
  return Bound() ? FLink->Field() : nullptr;
}

bool TIWDBCheckBox::Checked() const {
  if (!Bound()) return TIWCheckBox::Checked();
  TField* f = FLink->Field();
  if (!f || f->IsNull()) return false;
  if (f->DataType() == ftBoolean) return f->AsBoolean();
  if (IsIntegerFieldType(f->DataType())) return f->AsInteger() != 0;
  const std::string text = f->AsString();
  if (SameText(text, FValueChecked)) return true;
  if (SameText(text, FValueUnchecked)) return false;
  return SameText(text, "T") || SameText(text, "Y") || text == "1" || SameText(text, "true");
}

void TIWDBCheckBox::SetChecked(bool checked) {
  if (!Bound()) return TIWCheckBox::SetChecked(checked);
  if (!PrepareWrite(*FLink, FAutoEditable))
    throw EDatabaseError("TIWDBCheckBox.SetChecked: " + Name() + " cannot be edited now");
  TField* f = FLink->Field();
  if (f->DataType() == ftBoolean)
    f->SetAsBoolean(checked);
  else if (IsIntegerFieldType(f->DataType()))
    f->SetAsInteger(checked ? 1 : 0);
  else
    f->SetAsString(checked ? FValueChecked : FValueUnchecked);
}

bool TIWDBCheckBox::Editable() const {
  if (!TIWCheckBox::Editable()) return false;
  return !Bound() || FieldEditable(*FLink, FAutoEditable);
}
