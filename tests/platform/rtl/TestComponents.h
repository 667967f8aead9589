// A small family of component classes for the class library's tests: every property kind the
// class records know, a root form with a method table, and components that log what they
// hear, so lifetimes and notifications can be checked.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Collection.h"
#include "platform/rtl/Strings.h"

namespace testrtl {

enum TTestKind : int { tkPlain, tkDefault, tkCancel };  // fixed type: 7 is a valid value

class TTestFont : public TPersistent {
 public:
  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  int Size() const { return FSize; }
  void SetSize(int v) { FSize = v; }
  const std::string& Face() const { return FFace; }
  void SetFace(const std::string& v) { FFace = v; }

 private:
  int FSize = 8;
  std::string FFace;
};

class TTestControl;

class TTestItem : public TCollectionItem {
 public:
  explicit TTestItem(TCollection* collection) : TCollectionItem(collection) {}
  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  void Assign(const TPersistent& source) override;
  std::string GetDisplayName() const override { return FCaption.empty() ? "(item)" : FCaption; }

  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& v) { FCaption = v; }
  int Count() const { return FCount; }
  void SetCount(int v) { FCount = v; }
  bool Visible() const { return FVisible; }
  void SetVisible(bool v) { FVisible = v; }
  // A plain pointer without free notification: items are no components. Tests keep the
  // target alive as long as the item.
  TTestControl* Target() const { return FTarget; }
  void SetTarget(TTestControl* v) { FTarget = v; }

 private:
  std::string FCaption;
  int FCount = 0;
  bool FVisible = true;
  TTestControl* FTarget = nullptr;
};

// Every property kind; keeps Link through free notification.
class TTestControl : public TComponent {
 public:
  explicit TTestControl(TComponent* owner);
  ~TTestControl() override;
  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& v);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool v) { FEnabled = v; }
  bool Checked() const { return FChecked; }
  void SetChecked(bool v) { FChecked = v; }
  int Width() const { return FWidth; }
  void SetWidth(int v);  // raises EConvertError for a negative width
  double Ratio() const { return FRatio; }
  void SetRatio(double v) { FRatio = v; }
  TTestKind Kind() const { return FKind; }
  void SetKind(TTestKind v) { FKind = v; }
  TTestControl* Link() const { return FLink; }
  void SetLink(TTestControl* v);
  const TNotifyEvent& OnClick() const { return FOnClick; }
  void SetOnClick(TNotifyEvent v) { FOnClick = std::move(v); }
  TTypedCollection<TTestItem>* Items() { return &FItems; }
  TStringList* Lines() { return &FLines; }
  TTestFont* Font() { return &FFont; }

  int LoadedCount() const { return FLoadedCount; }
  bool CaptionSetWhileLoading() const { return FCaptionSetWhileLoading; }
  void Loaded() override;

  // Every Notification heard, as "Name op OtherName", into a log the test owns.
  std::vector<std::string>* Log = nullptr;
  // Counted up in the destructor when set.
  int* Destroyed = nullptr;

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  std::string FCaption;
  bool FEnabled = true;
  bool FChecked = false;
  int FWidth = 0;
  double FRatio = 0;
  TTestKind FKind = tkPlain;
  TTestControl* FLink = nullptr;
  TNotifyEvent FOnClick;
  TTypedCollection<TTestItem> FItems{this};
  TStringList FLines;
  TTestFont FFont;
  int FLoadedCount = 0;
  bool FCaptionSetWhileLoading = false;
};

// Creates an owned part "Inner" in its constructor, as composite controls do.
class TTestPanel : public TTestControl {
 public:
  explicit TTestPanel(TComponent* owner);
  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  TTestControl* Inner() const { return FInner; }

 private:
  TTestControl* FInner;
};

// Deletes Victim in its own destructor (a child that deletes its sibling).
class TSiblingKiller : public TComponent {
 public:
  explicit TSiblingKiller(TComponent* owner) : TComponent(owner) {}
  ~TSiblingKiller() override { delete Victim; }
  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  void SetVictim(TComponent* v) {
    Victim = v;
    FreeNotification(v);
  }
  TComponent* Victim = nullptr;

 protected:
  void Notification(TComponent* component, TOperation operation) override {
    TComponent::Notification(component, operation);
    if (operation == opRemove && component == Victim) Victim = nullptr;
  }
};

// The root of the streaming tests: created in code with a button btOK and caption "Initial";
// its method table holds the handlers form files may name.
class TTestForm : public TComponent {
 public:
  explicit TTestForm(TComponent* owner = nullptr);
  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& v) { FCaption = v; }
  TTestControl* ActiveControl() const { return FActiveControl; }
  void SetActiveControl(TTestControl* v);
  const TNotifyEvent& OnShow() const { return FOnShow; }
  void SetOnShow(TNotifyEvent v) { FOnShow = std::move(v); }
  TTestControl* btOK() const { return FOK; }

  void ButtonClick(TObject* sender) { Clicks.push_back("ButtonClick"); }
  void FormShow(TObject* sender) { Clicks.push_back("FormShow"); }
  void TakesInt(int) {}
  std::vector<std::string> Clicks;

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  std::string FCaption = "Initial";
  TTestControl* FActiveControl = nullptr;
  TNotifyEvent FOnShow;
  TTestControl* FOK;
};

// Another root class, for a file of the wrong class.
class TOtherForm : public TComponent {
 public:
  using TComponent::TComponent;
  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
};

// TTestControl and TTestPanel; TTestForm is created in code only.
const TClassRegistry& TestClasses();

}  // namespace testrtl
