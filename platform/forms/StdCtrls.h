// The standard controls of the dialog model: labels, buttons, edits, check boxes, combo boxes
// and panels. Each acts only through its state and its events; a host "clicks" a button by
// calling Click().
#pragma once

#include <memory>
#include <string>

#include "platform/forms/Form.h"
#include "platform/rtl/Strings.h"

class TLabel : public TControl {
 public:
  explicit TLabel(TComponent* owner) : TControl(owner) {}
  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& v) { FCaption = v; }
  const TNotifyEvent& OnClick() const { return FOnClick; }
  void SetOnClick(TNotifyEvent f) { FOnClick = std::move(f); }
  // Runs OnClick when the label is enabled and the event is assigned.
  void Click();

 private:
  std::string FCaption;
  TNotifyEvent FOnClick;
};

class TButton : public TControl {
 public:
  explicit TButton(TComponent* owner) : TControl(owner) {}
  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& v) { FCaption = v; }
  // A result other than mrNone closes the modal form that holds the button when clicked.
  TModalResult ModalResult() const { return FModalResult; }
  void SetModalResult(TModalResult v) { FModalResult = v; }
  bool Default() const { return FDefault; }  // pressed by Enter
  void SetDefault(bool v) { FDefault = v; }
  bool Cancel() const { return FCancel; }  // pressed by Escape
  void SetCancel(bool v) { FCancel = v; }
  const TNotifyEvent& OnClick() const { return FOnClick; }
  void SetOnClick(TNotifyEvent f) { FOnClick = std::move(f); }

  // Does nothing while disabled. Otherwise sets the parent form's ModalResult to the button's
  // (when it has one) and then runs OnClick; an exception from OnClick propagates.
  void Click();

 private:
  std::string FCaption;
  TModalResult FModalResult = mrNone;
  bool FDefault = false;
  bool FCancel = false;
  TNotifyEvent FOnClick;
};

class TEdit : public TControl {
 public:
  explicit TEdit(TComponent* owner) : TControl(owner) {}
  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  const std::string& Text() const { return FText; }
  // Runs OnChange when the text changes.
  void SetText(const std::string& v);
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool v) { FReadOnly = v; }
  const TNotifyEvent& OnChange() const { return FOnChange; }
  void SetOnChange(TNotifyEvent f) { FOnChange = std::move(f); }

 private:
  std::string FText;
  bool FReadOnly = false;
  TNotifyEvent FOnChange;
};

class TCheckBox : public TControl {
 public:
  explicit TCheckBox(TComponent* owner) : TControl(owner) {}
  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& v) { FCaption = v; }
  bool Checked() const { return FChecked; }
  void SetChecked(bool v);  // runs OnClick when the state changes
  const TNotifyEvent& OnClick() const { return FOnClick; }
  void SetOnClick(TNotifyEvent f) { FOnClick = std::move(f); }

 private:
  std::string FCaption;
  bool FChecked = false;
  TNotifyEvent FOnClick;
};

// A drop-down list of fixed items; ItemIndex -1 means nothing chosen.
class TComboBox : public TControl {
 public:
  explicit TComboBox(TComponent* owner);
  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  TStringList& Items() { return *FItems; }
  const TStringList& Items() const { return *FItems; }
  int ItemIndex() const { return FItemIndex; }
  // Raises EListError outside -1..Count-1; runs OnChange when the index changes.
  void SetItemIndex(int v);
  std::string Text() const;  // the chosen item, or empty
  const TNotifyEvent& OnChange() const { return FOnChange; }
  void SetOnChange(TNotifyEvent f) { FOnChange = std::move(f); }

 private:
  std::unique_ptr<TStringList> FItems;
  int FItemIndex = -1;
  TNotifyEvent FOnChange;
};

class TPanel : public TControl {
 public:
  explicit TPanel(TComponent* owner) : TControl(owner) {}
  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& v) { FCaption = v; }

 private:
  std::string FCaption;
};
