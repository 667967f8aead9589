// TIWAppForm: a web form of one browser session.
//
// A form is created without an owner component; the session's application (the
// TIWApplication running the current request on this thread) takes it over and frees it,
// either once it has been released or when the session ends. Its controls are components
// it owns. Create forms with CreateIWForm<T>(), which runs OnCreate right after
// construction; a form built with plain `new T(nullptr)` runs OnCreate when it is first shown.
//
// Typical form:
//   class TMainForm : public TIWAppForm {
//    public:
//     explicit TMainForm(TComponent* owner) : TIWAppForm(owner) {
//       btOK = new TIWButton(this);
//       btOK->SetName("btOK");
//       btOK->SetOnClick([this](TObject* s) { btOKClick(s); });
//       SetOnCreate([this](TObject* s) { IWAppFormCreate(s); });
//     }
//   };
//
// Thread safety: none; a form belongs to its session's request thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/rtl/Classes.h"
#include "platform/web/Graphics.h"

class TIWApplication;
class TIWAppForm;

// Whether the session's request may go on: Allow enters true; a handler that sets it to false
// refuses and says why in Message (for the person using the form).
using TIWCheckRightsEvent = std::function<void(TObject* Sender, bool& Allow, std::string& Message)>;

namespace detail {
class TFormCycle;
class TRenderer;
struct TControlIndex;
}  // namespace detail

// A layout manager a form may name (templates are not rendered by this framework; the
// reference is kept, with free notification, for applications that hand one on).
class TIWContainerLayout : public TComponent {
 public:
  explicit TIWContainerLayout(TComponent* owner) : TComponent(owner) {}
  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
};

enum TIWConnectionMode { cmAny, cmSecure };

// Makes a form of the application's main form class: the form a session starts with and the
// one shown whenever a session's last form is gone. The last registration wins, so a choice
// made in main() overrides those made while modules started.
using TIWFormFactory = std::function<TIWAppForm*()>;
void SetMainFormFactory(TIWFormFactory factory);
TIWFormFactory MainFormFactory();

class TIWAppForm : public TComponent {
 public:
  // REQUIRES: owner is nullptr (the application owns its forms).
  explicit TIWAppForm(TComponent* owner);
  ~TIWAppForm() override;

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  // Registers T as the application's main form class (see SetMainFormFactory).
  template <class T>
  static void SetAsMainForm();

  // Raised once, right after construction (CreateIWForm) or at the first Show.
  const TNotifyEvent& OnCreate() const { return FOnCreate; }
  void SetOnCreate(TNotifyEvent handler) { FOnCreate = std::move(handler); }
  // Raised before every rendering of the form (page loads and event answers).
  const TNotifyEvent& OnRender() const { return FOnRender; }
  void SetOnRender(TNotifyEvent handler) { FOnRender = std::move(handler); }
  // Raised before every event and page load of the session while the form is shown (on top
  // or under the active form), before any posted value is applied: the handler reads the
  // rights the form depends on from current data. It may also set which controls are
  // enabled or shown; the framework checks the event's control afterwards. A refusal (or a
  // handler that raises) closes the form and every form above it; the request is not run
  // and the form below shows Message in its error banner.
  const TIWCheckRightsEvent& OnCheckRights() const { return FOnCheckRights; }
  void SetOnCheckRights(TIWCheckRightsEvent handler) { FOnCheckRights = std::move(handler); }
  // Raised in a push turn of the session (TIWApplication::HandlePush) while the form is
  // shown: something outside the session (another session, another server) changed what the
  // form shows, and the handler brings the form up to date as a click would have. A form with
  // a handler keeps a push connection open on its page. Set it before the form is shown.
  const TNotifyEvent& OnPush() const { return FOnPush; }
  void SetOnPush(TNotifyEvent handler) { FOnPush = std::move(handler); }
  // Raised when the application is about to free the form (released, or the session ends),
  // while the form is still whole.
  const TNotifyEvent& OnDestroy() const { return FOnDestroy; }
  void SetOnDestroy(TNotifyEvent handler) { FOnDestroy = std::move(handler); }

  // The page title.
  const std::string& Title() const { return FTitle; }
  void SetTitle(const std::string& title) { FTitle = title; }
  TColor Color() const { return FColor; }
  void SetColor(TColor color) { FColor = color; }
  TIWContainerLayout* LayoutMgr() const { return FLayoutMgr; }
  void SetLayoutMgr(TIWContainerLayout* layout);
  // The page stays covered until it has loaded, and while an event of it is under way
  // (asynchronous key-up events do not cover it).
  bool LockUntilLoaded() const { return FLockUntilLoaded; }
  // Off: every control's element is rendered for every answer, whatever its class says
  // (TIWControl::TracksLooks): for telling whether a control misses a change it shows. On
  // by default.
  bool KeepsElementHashes() const { return FKeepsElementHashes; }
  void SetKeepsElementHashes(bool on) { FKeepsElementHashes = on; }
  void SetLockUntilLoaded(bool on) { FLockUntilLoaded = on; }
  bool LockOnSubmit() const { return FLockOnSubmit; }
  void SetLockOnSubmit(bool on) { FLockOnSubmit = on; }
  // Page settings kept for form files; this framework serves every form the same way.
  bool AllowPageAccess() const { return FAllowPageAccess; }
  void SetAllowPageAccess(bool on) { FAllowPageAccess = on; }
  TIWConnectionMode ConnectionMode() const { return FConnectionMode; }
  void SetConnectionMode(TIWConnectionMode mode) { FConnectionMode = mode; }
  bool ShowHint() const { return FShowHint; }
  void SetShowHint(bool on) { FShowHint = on; }
  bool RenderInvisibleControls() const { return FRenderInvisibleControls; }
  void SetRenderInvisibleControls(bool on) { FRenderInvisibleControls = on; }

  // Makes this form the session's active form (on top of the others). Raises Exception when
  // the form belongs to no application.
  void Show();
  // Marks the form: when the current request's handler has returned, it is freed and the
  // form below becomes active again.
  void Release();
  bool Released() const { return FReleased; }
  // The application that owns the form; nullptr for a form made outside any session.
  TIWApplication* GetWebApplication() const { return FApplication; }
  TIWApplication* WebApplication() const { return FApplication; }

  // Identifies the form in its pages (events name the form they came from).
  const std::string& FormId() const { return FFormId; }
  // The text of the error banner ("" when none): set when a handler raised.
  const std::string& ErrorMessage() const { return FErrorMessage; }
  void SetErrorMessage(const std::string& message) { FErrorMessage = message; }

  // Runs OnCreate unless it has run (CreateIWForm and Show call it).
  void DoCreate();
  // Runs OnCheckRights: true when there is none or it allows; otherwise false with the
  // reason in message (never empty). Raises EDatabaseUnavailable when the rights cannot be
  // read right now: that refuses the event, not the form.
  bool CheckRights(std::string& message);

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  friend class TIWApplication;
  friend class detail::TFormCycle;
  friend class detail::TRenderer;
  friend class TIWControl;
  friend class TIWLabel;
  void DoDestroy();
  // Something an index of the controls reads changed: a component came or went, a control
  // moved to another container, a label names another control.
  void ShapeChanged() { ++FShape; }

  TIWApplication* FApplication = nullptr;
  TIWContainerLayout* FLayoutMgr = nullptr;
  TNotifyEvent FOnCreate;
  TNotifyEvent FOnRender;
  TIWCheckRightsEvent FOnCheckRights;
  TNotifyEvent FOnDestroy;
  TNotifyEvent FOnPush;
  std::string FTitle;
  std::string FFormId;
  std::string FErrorMessage;
  std::string FErrorSent;         // the banner text the browser shows
  std::size_t FTopLevelHash = 0;  // the top-level controls the browser has
  // The controls by container and the labels by what they name, kept between answers: made
  // again only when FShape moved on from FIndexShape.
  std::shared_ptr<detail::TControlIndex> FIndex;
  std::uint64_t FShape = 0;
  std::uint64_t FIndexShape = 0;
  // Moves with every change of what any element may show of another control
  // (TIWControl::ShownChanged): the hashes controls keep hold while it stays.
  std::uint64_t FLooks = 0;
  bool FKeepsElementHashes = true;
  TColor FColor = clNone;
  TIWConnectionMode FConnectionMode = cmAny;
  bool FLockUntilLoaded = true;
  bool FLockOnSubmit = true;
  bool FAllowPageAccess = true;
  bool FShowHint = true;
  bool FRenderInvisibleControls = false;
  bool FCreated = false;
  bool FReleased = false;
};

// Makes a form (without owner) and runs its OnCreate: the way to create forms.
template <class T, class... Args>
T* CreateIWForm(Args&&... args) {
  T* form = new T(nullptr, std::forward<Args>(args)...);  // owned by the current application
  try {
    form->DoCreate();
  } catch (...) {
    delete form;  // never shown: nobody can refer to it yet
    throw;
  }
  return form;
}

template <class T>
void TIWAppForm::SetAsMainForm() {
  SetMainFormFactory([] { return CreateIWForm<T>(); });
}
