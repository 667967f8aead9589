// Small component classes for the design-time host's tests.
#pragma once

#include <memory>
#include <string>

#include "platform/rtl/Classes.h"

class TSettings : public TPersistent {
 public:
  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  const std::string& Host() const { return FHost; }
  void SetHost(const std::string& v) { FHost = v; }

 private:
  std::string FHost;
};

class TSpecialSettings : public TSettings {
 public:
  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
};

class TOther : public TComponent {
 public:
  using TComponent::TComponent;
  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& v) { FCaption = v; }

 private:
  std::string FCaption;
};

enum TMode { mdOff, mdOn, mdAuto };

class TWidget : public TComponent {
 public:
  explicit TWidget(TComponent* owner)
      : TComponent(owner), FSettings(std::make_unique<TSettings>()) {}
  ~TWidget() override;
  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& v) { FCaption = v; }
  int Count() const { return FCount; }
  void SetCount(int v) { FCount = v; }
  bool Flag() const { return FFlag; }
  void SetFlag(bool v) { FFlag = v; }
  TMode Mode() const { return FMode; }
  void SetMode(TMode v) { FMode = v; }
  TOther* Buddy() const { return FBuddy; }
  void SetBuddy(TOther* v);
  TSettings* Settings() { return FSettings.get(); }
  const TNotifyEvent& OnClick() const { return FOnClick; }
  void SetOnClick(TNotifyEvent f) { FOnClick = std::move(f); }
  const TNotifyEvent& OnChange() const { return FOnChange; }
  void SetOnChange(TNotifyEvent f) { FOnChange = std::move(f); }

 protected:
  void Notification(TComponent* c, TOperation op) override;

 private:
  std::string FCaption;
  int FCount = 0;
  bool FFlag = false;
  TMode FMode = mdOff;
  TOther* FBuddy = nullptr;
  std::unique_ptr<TSettings> FSettings;
  TNotifyEvent FOnClick, FOnChange;
};

class TSpecialWidget : public TWidget {
 public:
  using TWidget::TWidget;
  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  const std::string& Extra() const { return FExtra; }
  void SetExtra(const std::string& v) { FExtra = v; }
  const TNotifyEvent& OnCreate() const { return FOnCreate; }
  void SetOnCreate(TNotifyEvent f) { FOnCreate = std::move(f); }

 private:
  std::string FExtra;
  TNotifyEvent FOnCreate;
};

// A designed root with one method that events may be bound to.
class TTestRoot : public TComponent {
 public:
  using TComponent::TComponent;
  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  void Handler(TObject*) { ++Calls; }
  int Calls = 0;
};
