// TForm, the dialog model's window, and the modal host that ShowModal goes through.
//
// A modal dialog is shown by TForm::ShowModal, which hands the form to the process's modal host
// and returns the host's modal result. There is no window system here: the host is whatever
// lets someone act on the dialog's controls (a terminal, or a test script) until a button
// closes it. Design-time dialogs run on one thread; the host is process-wide state of that
// thread's program.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/forms/Controls.h"

using TModalResult = int;
inline constexpr TModalResult mrNone = 0;
inline constexpr TModalResult mrOk = 1;
inline constexpr TModalResult mrCancel = 2;
inline constexpr TModalResult mrAbort = 3;
inline constexpr TModalResult mrRetry = 4;
inline constexpr TModalResult mrIgnore = 5;
inline constexpr TModalResult mrYes = 6;
inline constexpr TModalResult mrNo = 7;
inline constexpr TModalResult mrClose = 8;

// "mrOk", "mrCancel", ...; a number for other values.
std::string ModalResultName(TModalResult result);

enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog };
enum TPosition { poDesigned, poScreenCenter, poOwnerFormCenter };

class TForm;

class TModalHost {
 public:
  virtual ~TModalHost() = default;
  // Lets the user act on `form` until it is closed and returns the modal result. A host closes
  // the form by clicking one of its buttons (TButton::Click sets the form's ModalResult) or by
  // returning a result of its own (mrCancel for a dialog that was dismissed).
  virtual TModalResult RunModal(TForm& form) = 0;
};

// The installed host (nullptr when none). SetModalHost returns the previous one; the caller
// keeps ownership of the host and must keep it alive while it is installed.
TModalHost* GetModalHost();
TModalHost* SetModalHost(TModalHost* host);

// Installs a host for the lifetime of the scope and restores the previous one afterwards.
class TModalHostScope {
 public:
  explicit TModalHostScope(TModalHost& host) : FPrevious(SetModalHost(&host)) {}
  ~TModalHostScope() { SetModalHost(FPrevious); }
  TModalHostScope(const TModalHostScope&) = delete;
  TModalHostScope& operator=(const TModalHostScope&) = delete;

 private:
  TModalHost* FPrevious;
};

class TForm : public TComponent {
 public:
  explicit TForm(TComponent* owner);

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& v) { FCaption = v; }
  TFormBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TFormBorderStyle v) { FBorderStyle = v; }
  TPosition Position() const { return FPosition; }
  void SetPosition(TPosition v) { FPosition = v; }
  TColor Color() const { return FColor; }
  void SetColor(TColor v) { FColor = v; }
  int ClientWidth() const { return FClientWidth; }
  void SetClientWidth(int v) { FClientWidth = v; }
  int ClientHeight() const { return FClientHeight; }
  void SetClientHeight(int v) { FClientHeight = v; }

  // While shown modally, setting a result other than mrNone closes the dialog.
  TModalResult ModalResult() const { return FModalResult; }
  void SetModalResult(TModalResult v) { FModalResult = v; }
  bool Showing() const { return FShowing; }

  const TNotifyEvent& OnCreate() const { return FOnCreate; }
  void SetOnCreate(TNotifyEvent f) { FOnCreate = std::move(f); }
  const TNotifyEvent& OnShow() const { return FOnShow; }
  void SetOnShow(TNotifyEvent f) { FOnShow = std::move(f); }
  const TNotifyEvent& OnClose() const { return FOnClose; }
  void SetOnClose(TNotifyEvent f) { FOnClose = std::move(f); }

  // Shows the form through the modal host and returns how it was closed: the host's result,
  // or the form's ModalResult when the host returned mrNone, or mrCancel when neither says.
  // Raises Exception "Cannot show a modal dialog without a modal host" when none is installed,
  // and Exception "Cannot make a visible window modal" when the form is already showing.
  // Exceptions from the host or the form's handlers propagate; the form is then not showing.
  TModalResult ShowModal();

  // The owned control named `name` as a T. Raises Exception "Control NAME not found" or
  // EInvalidCast when it is missing or of another class.
  template <class T>
  T& Control(std::string_view name) const {
    TComponent* c = FindComponent(name);
    if (!c) throw Exception("Control " + std::string(name) + " not found");
    return *CheckedCast<T>(c);
  }

 protected:
  // Derived dialogs call this at the end of their constructor, once their controls exist:
  // it runs OnCreate, as a form's creation does after its controls are made.
  void DoCreate();

 private:
  std::string FCaption;
  TFormBorderStyle FBorderStyle = bsSizeable;
  TPosition FPosition = poDesigned;
  TColor FColor = clBtnFace;
  int FClientWidth = 0, FClientHeight = 0;
  TModalResult FModalResult = mrNone;
  bool FShowing = false;
  TNotifyEvent FOnCreate, FOnShow, FOnClose;
};
