// Data-aware controls: an entry, a label and a check box that show one field of the
// current record of a data source's dataset, and write what the user posts into it.
//
// Posted text reaches the field only while the entry is editable: the dataset is in edit or
// insert mode, or it browses and AutoEditable lets the control put it into edit mode. With
// NonEditableAsLabel an entry that cannot be edited shows as plain text. A data-aware entry
// or check box without DataSource or DataField keeps its value itself, like the plain one.
#pragma once

#include <memory>
#include <string>

#include "platform/data/DataLink.h"
#include "platform/web/StdCtrls.h"

class TIWDBEdit : public TIWEdit {
 public:
  explicit TIWDBEdit(TComponent* owner);
  ~TIWDBEdit() override;
  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  TDataSource* DataSource() const { return FLink->DataSource(); }
  void SetDataSource(TDataSource* source) { FLink->SetDataSource(source); }
  const std::string& DataField() const { return FLink->FieldName(); }
  void SetDataField(const std::string& name) { FLink->SetFieldName(name); }
  bool AutoEditable() const { return FAutoEditable; }
  void SetAutoEditable(bool on) { FAutoEditable = on; }
  bool NonEditableAsLabel() const { return FNonEditableAsLabel; }
  void SetNonEditableAsLabel(bool on) { FNonEditableAsLabel = on; }
  // The field this entry shows, or nullptr (unbound, dataset closed, no such field).
  TField* Field() const;

  // Bound: the field's text, and writing puts the text into the field (see above).
  std::string Text() const override;
  void SetText(const std::string& text) override;

 protected:
  bool Editable() const override;
  bool ShowsAsLabel() const override;

 private:
  bool Bound() const;
  std::unique_ptr<TFieldDataLink> FLink;
  bool FAutoEditable = true;
  bool FNonEditableAsLabel = false;
};

class TIWDBLabel : public TIWLabel {
 public:
  explicit TIWDBLabel(TComponent* owner);
  ~TIWDBLabel() override;
  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  TDataSource* DataSource() const { return FLink->DataSource(); }
  void SetDataSource(TDataSource* source) { FLink->SetDataSource(source); }
  const std::string& DataField() const { return FLink->FieldName(); }
  void SetDataField(const std::string& name) { FLink->SetFieldName(name); }
  TField* Field() const;
  // The text shown: the field's text when bound, else Caption.
  std::string FieldText() const;

 protected:
  void RenderHtml(TIWRenderContext& ctx) const override;

 private:
  std::unique_ptr<TFieldDataLink> FLink;
};

// Checked when the field holds ValueChecked (ASCII case ignored), a True Boolean, a
// non-zero number, or, unless it holds ValueUnchecked, the text "T", "Y", "1" or "true".
// Ticking writes ValueChecked (Boolean fields: True; numbers: 1); clearing writes
// ValueUnchecked (False; 0).
class TIWDBCheckBox : public TIWCheckBox {
 public:
  explicit TIWDBCheckBox(TComponent* owner);
  ~TIWDBCheckBox() override;
  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  TDataSource* DataSource() const { return FLink->DataSource(); }
  void SetDataSource(TDataSource* source) { FLink->SetDataSource(source); }
  const std::string& DataField() const { return FLink->FieldName(); }
  void SetDataField(const std::string& name) { FLink->SetFieldName(name); }
  const std::string& ValueChecked() const { return FValueChecked; }
  void SetValueChecked(const std::string& v) { FValueChecked = v; }
  const std::string& ValueUnchecked() const { return FValueUnchecked; }
  void SetValueUnchecked(const std::string& v) { FValueUnchecked = v; }
  bool AutoEditable() const { return FAutoEditable; }
  void SetAutoEditable(bool on) { FAutoEditable = on; }
  TField* Field() const;

  bool Checked() const override;
  void SetChecked(bool checked) override;

 protected:
  bool Editable() const override;

 private:
  bool Bound() const;
  std::unique_ptr<TFieldDataLink> FLink;
  std::string FValueChecked = "true";
  std::string FValueUnchecked = "false";
  bool FAutoEditable = true;
};
