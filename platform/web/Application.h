// TIWApplication: one browser session's application, owner of the session's forms.
//
// The forms form a stack: Show puts a form on top (it becomes the active form); a released
// form is freed once the current request's handler has returned, and the one below becomes
// active again. When no form is left, a new main form (see SetMainFormFactory) is shown.
//
// The request cycle (HandlePage, HandleEvent) is what the server calls, and what tests call
// directly through TIWTestSession. Before every page load and event, each shown form, bottom
// first, is asked whether it may go on (TIWAppForm::OnCheckRights): a form that refuses is
// closed with the forms above it, the request is not run (no posted value is applied, no
// handler runs), and the form left on top shows the refusal in its error banner; a check that
// cannot be answered (EDatabaseUnavailable) refuses the request the same way but closes
// nothing. Then the
// event is re-checked against the active form as the check left it: an event of another
// form, of an unknown control, or of a control that is hidden or disabled is ignored. Values of the
// form's input controls are applied, the control's handler runs, the form's OnRender runs, and the
// answer carries what changed. A handler's exception is shown as an error banner on the form the
// answer shows: the same form, which stays, unless the handler showed or released forms before it
// raised (then the active form after it).
//
// Thread safety: one request at a time (the server holds the session's lock). Current() is
// the application of the request running on the calling thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/web/AppForm.h"

// One browser event, as posted (everything untrusted).
struct TIWEvent {
  std::string FormId;                                       // the form the page showed
  std::string Control;                                      // the control's HTMLName
  std::string Kind;                                         // "click", "keyup", "item", "submit"
  std::string Arg;                                          // e.g. a tree item's id
  std::vector<std::pair<std::string, std::string>> Values;  // the form's inputs, in order
};

// The event a page posted, from its form fields in order: "_form", "_ctl", "_kind" and
// "_arg" (the last of each wins), "_csrf" dropped, every other field a value.
TIWEvent DecodeEvent(const std::vector<std::pair<std::string, std::string>>& fields);

// What the application answers.
struct TIWAnswer {
  enum TKind {
    akPage,     // a whole HTML page (Body)
    akChanges,  // out-of-band fragments of what changed (Body)
    akReload,   // the browser should load the page again (another form is active now)
  };
  TKind Kind = akPage;
  int Status = 200;
  std::string Body;
  std::string Nonce;  // of a page's scripts (for its Content-Security-Policy)
};

class TIWApplication {
 public:
  // mainForm empty: the registered main form (MainFormFactory()).
  explicit TIWApplication(TIWFormFactory mainForm = {});
  ~TIWApplication();
  TIWApplication(const TIWApplication&) = delete;
  TIWApplication& operator=(const TIWApplication&) = delete;

  // The application whose request runs on this thread, or nullptr.
  static TIWApplication* Current();

  // The form on top of the stack, or nullptr when none is shown.
  TIWAppForm* ActiveForm() const { return FStack.empty() ? nullptr : FStack.back(); }
  TIWAppForm* GetActiveForm() const { return ActiveForm(); }
  // The shown forms, bottom first.
  const std::vector<TIWAppForm*>& FormStack() const { return FStack; }
  // Every form the application owns (shown or not).
  int FormCount() const { return static_cast<int>(FForms.size()); }

  // The signed-in user's name, for the host application ("" when nobody signed in).
  const std::string& UserName() const { return FUserName; }
  void SetUserName(const std::string& name) { FUserName = name; }
  // The application's name, shown with the signed-in user's name in a header above every
  // form of the session; "" (the default) shows no header.
  const std::string& ProductName() const { return FProductName; }
  void SetProductName(std::string name) { FProductName = std::move(name); }
  // Ends the session once the current request is answered (sign-out): the browser starts
  // a new one.
  void Terminate() { FTerminated = true; }
  bool Terminated() const { return FTerminated; }
  // Asks for a new session id once the current request is answered (call on sign-in).
  void RenewSessionId() { FRenewId = true; }
  // True once, after RenewSessionId was called: the server renews the id then.
  bool TakeRenewSessionId() { return std::exchange(FRenewId, false); }

  // The browser's address for the request being answered: the peer's, or the one a trusted
  // proxy forwarded (ClientAddress in platform/web/http/Csrf.h). Set by the server before
  // each page load and event; "" when not known. Sign-in throttles by it.
  const std::string& ClientAddress() const { return FClientAddress; }
  void SetClientAddress(std::string address) { FClientAddress = std::move(address); }

  // The CSRF token that pages carry (set by the server).
  const std::string& CsrfToken() const { return FCsrfToken; }
  void SetCsrfToken(std::string token) { FCsrfToken = std::move(token); }
  // Where pages post their events.
  static constexpr const char* EventPath = "/zam/event";
  // Where a page with a form that hears of outside changes (TIWAppForm::OnPush) keeps an
  // event stream open; the stream only says that changes wait, and the page fetches them with
  // an event of kind PushKind, so that they come in order with the answers to its clicks.
  static constexpr const char* PushPath = "/zam/push";
  static constexpr const char* PushKind = "push";

  // How the server wakes this session for a push turn, callable from any thread; set by the
  // server when it makes the application (empty: the session is never pushed to).
  const std::function<void()>& Waker() const { return FWaker; }
  void SetWaker(std::function<void()> waker) { FWaker = std::move(waker); }
  // A push turn (in the session's order, as a request): the shown forms' OnPush run, then
  // the active form's OnRender, and what that changed waits for the page's next event, to be
  // carried before that event's own changes. True when the page should be told: changes
  // wait, or it must load again.
  bool HandlePush();

  // A page load: the active form (the main form when none), rendered whole.
  TIWAnswer HandlePage();
  // A browser event (see the class comment).
  TIWAnswer HandleEvent(const TIWEvent& event);

  // Makes this the thread's Current() for the scope's life (nesting restores the previous).
  class TScope {
   public:
    explicit TScope(TIWApplication& app);
    ~TScope();
    TScope(const TScope&) = delete;
    TScope& operator=(const TScope&) = delete;

   private:
    TIWApplication* FPrevious;
  };

 private:
  friend class TIWAppForm;
  void Adopt(TIWAppForm* form);
  void Disown(TIWAppForm* form);
  void ShowForm(TIWAppForm* form);
  void FreeReleased();
  TIWAppForm* EnsureActive();
  void RunRender(TIWAppForm& form);
  // Asks the shown forms (see the class comment); false when one refused.
  bool CheckRights();
  TIWAnswer Reload();
  TIWAnswer Answer(const TIWEvent& event);

  std::function<void()> FWaker;
  // What push turns changed on the active form, not yet carried by an answer.
  std::string FPushed;
  std::string FPushedForm;   // the form FPushed is about
  bool FPushReload = false;  // a push turn left another form on top: the page loads again

  TIWFormFactory FMainForm;
  std::vector<TIWAppForm*> FForms;  // owned
  std::vector<TIWAppForm*> FStack;  // shown, bottom first
  std::string FUserName;
  std::string FProductName;
  std::string FCsrfToken;
  std::string FClientAddress;
  unsigned FNextFormId = 1;
  bool FTerminated = false;
  bool FRenewId = false;
  bool FDestroying = false;
};
