#include "platform/web/Application.h"

#include <algorithm>
#include <utility>

#include "platform/rtl/CompilerWarnings.h"
#include "platform/rtl/Heap.h"
#include "platform/web/detail/FormCycle.h"
#include "platform/web/http/RandomToken.h"

namespace {
thread_local TIWApplication* tCurrent = nullptr;

std::string ErrorText(const std::exception& e) {
  const std::string what = e.what();
  return what.empty() ? "An error occurred" : what;
}
}  // namespace

TIWApplication::TScope::TScope(TIWApplication& app) : FPrevious(tCurrent) {
  tCurrent = &app;
}
TIWApplication::TScope::~TScope() {
  tCurrent = FPrevious;
}

TIWApplication* TIWApplication::Current() {
  return tCurrent;
}

TIWApplication::TIWApplication(TIWFormFactory mainForm) : FMainForm(std::move(mainForm)) {}

TIWApplication::~TIWApplication() {
  FDestroying = true;
  TScope scope(*this);
  // Top first: a form may refer to the forms below it, never the reverse.
  FStack.clear();
  while (!FForms.empty()) {
    TIWAppForm* form = FForms.back();
    form->DoDestroy();
    delete form;  // its destructor disowns it
  }
  ReleaseFreeMemory();
}

void TIWApplication::Adopt(TIWAppForm* form) {
  form->FApplication = this;
  ZAM_GCC_IGNORE_BEGIN("-Wrestrict")  // GCC 12 false positive: "F" + string
  form->FFormId = "F" + std::to_string(FNextFormId++);
  ZAM_GCC_IGNORE_END
  FForms.push_back(form);
}

void TIWApplication::Disown(TIWAppForm* form) {
  FForms.erase(std::remove(FForms.begin(), FForms.end(), form), FForms.end());
  FStack.erase(std::remove(FStack.begin(), FStack.end(), form), FStack.end());
}

void TIWApplication::ShowForm(TIWAppForm* form) {
  FStack.erase(std::remove(FStack.begin(), FStack.end(), form), FStack.end());
  FStack.push_back(form);
}

void TIWApplication::FreeReleased() {
  // Freeing a form may release or free others (its OnDestroy); go until none is left.
  bool freed = false;
  for (;;) {
    auto it = std::find_if(FForms.begin(), FForms.end(),
                           [](const TIWAppForm* f) { return f->Released(); });
    if (it == FForms.end()) break;
    TIWAppForm* form = *it;
    form->DoDestroy();
    if (std::find(FForms.begin(), FForms.end(), form) != FForms.end()) delete form;
    freed = true;
  }
  // A closed form's controls and page are the largest thing a session frees.
  if (freed) ReleaseFreeMemory();
}

TIWAppForm* TIWApplication::EnsureActive() {
  if (TIWAppForm* active = ActiveForm()) return active;
  TIWFormFactory factory = FMainForm ? FMainForm : MainFormFactory();
  if (!factory) throw Exception("No main form is registered with the web application");
  TIWAppForm* form = factory();
  if (!form) throw Exception("The main form factory made no form");
  form->Show();
  return form;
}

void TIWApplication::RunRender(TIWAppForm& form) {
  if (!form.OnRender()) return;
  try {
    form.OnRender()(&form);
  } catch (const std::exception& e) {
    form.SetErrorMessage(ErrorText(e));
  }
}

bool TIWApplication::CheckRights() {
  // Bottom first: a form on top of another works on its behalf (an editor in place of the
  // list it edits), so the lowest refusal decides how far the stack is closed. A copy, as
  // a handler may show a form.
  const std::vector<TIWAppForm*> stack = FStack;
  for (std::size_t i = 0; i < stack.size(); ++i) {
    std::string message;
    try {
      if (stack[i]->CheckRights(message)) continue;
    } catch (const EDatabaseUnavailable& e) {
      // Nothing runs without its rights, but the forms and what was typed in them stay for
      // when the database is back.
      if (TIWAppForm* active = ActiveForm()) active->SetErrorMessage(e.what());
      return false;
    }
    for (std::size_t j = i; j < stack.size(); ++j) stack[j]->Release();
    FreeReleased();
    EnsureActive()->SetErrorMessage(message);
    return false;
  }
  return true;
}

TIWAnswer TIWApplication::Reload() {
  TIWAnswer answer;
  answer.Kind = TIWAnswer::akReload;
  return answer;
}

TIWAnswer TIWApplication::HandlePage() {
  TScope scope(*this);
  FreeReleased();
  CheckRights();
  TIWAppForm* form = EnsureActive();
  RunRender(*form);
  // OnRender may have shown or released forms too.
  FreeReleased();
  if (ActiveForm() != form) form = EnsureActive();
  TIWAnswer answer;
  answer.Kind = TIWAnswer::akPage;
  answer.Nonce = RandomToken(16);
  answer.Body = detail::TFormCycle::Page(*form, FCsrfToken, answer.Nonce);
  // The page shows everything as it is now.
  FPushed.clear();
  FPushReload = false;
  form->SetErrorMessage({});  // shown once
  return answer;
}

TIWEvent DecodeEvent(const std::vector<std::pair<std::string, std::string>>& fields) {
  TIWEvent event;
  for (const auto& [name, value] : fields) {
    if (name == "_form")
      event.FormId = value;
    else if (name == "_ctl")
      event.Control = value;
    else if (name == "_kind")
      event.Kind = value;
    else if (name == "_arg")
      event.Arg = value;
    else if (name != "_csrf")
      event.Values.emplace_back(name, value);
  }
  return event;
}

bool TIWApplication::HandlePush() {
  TScope scope(*this);
  FreeReleased();
  TIWAppForm* form = ActiveForm();
  if (!form) return false;
  auto reload = [this] {
    FPushed.clear();
    FPushReload = true;
    return true;
  };
  // What the forms show is read again for someone who may have lost the right to see it.
  if (!CheckRights() || ActiveForm() != form) return reload();
  const std::vector<TIWAppForm*> stack = FStack;
  for (TIWAppForm* f : stack) {
    if (!f->OnPush() || f->Released()) continue;
    try {
      f->OnPush()(f);
    } catch (const std::exception& e) {
      f->SetErrorMessage(ErrorText(e));
    }
  }
  FreeReleased();
  if (EnsureActive() != form) return reload();
  RunRender(*form);
  FreeReleased();
  if (EnsureActive() != form) return reload();
  std::string changes;
  if (!detail::TFormCycle::Changes(*form, changes)) return reload();
  if (FPushedForm != form->FormId()) FPushed.clear();
  FPushedForm = form->FormId();
  FPushed += changes;
  // A page that does not fetch them gets the whole page instead of an ever longer answer.
  constexpr std::size_t kMaxPushed = 256 * 1024;
  if (FPushed.size() > kMaxPushed) return reload();
  return FPushReload || !FPushed.empty();
}

TIWAnswer TIWApplication::HandleEvent(const TIWEvent& event) {
  if (std::exchange(FPushReload, false)) {
    FPushed.clear();
    return Reload();
  }
  TIWAnswer answer;
  if (event.Kind == PushKind && event.Control.empty()) {
    TScope scope(*this);
    FreeReleased();
    TIWAppForm* form = ActiveForm();
    // Only a page whose form hears of outside changes fetches them.
    if (!form || form->FormId() != event.FormId || !form->OnPush())
      answer = Reload();
    else
      answer.Kind = TIWAnswer::akChanges;
  } else {
    answer = Answer(event);
  }
  // What push turns changed went out before what this event changed, in one answer.
  std::string pushed = std::exchange(FPushed, std::string());
  if (answer.Kind == TIWAnswer::akChanges && FPushedForm == event.FormId)
    answer.Body.insert(0, pushed);
  return answer;
}

TIWAnswer TIWApplication::Answer(const TIWEvent& event) {
  TScope scope(*this);
  FreeReleased();
  TIWAppForm* form = ActiveForm();
  if (!form || form->FormId() != event.FormId) return Reload();  // a stale page
  // A handler of the check could have shown a form; the page is stale then too.
  if (!CheckRights() || ActiveForm() != form) return Reload();
  TIWControl* control = detail::TFormCycle::FindControl(*form, event.Control);
  if (!control) return Reload();
  if (!control->EffectiveVisible() || !control->EffectiveEnabled()) {
    // The browser could not have sent this: show it the control as it really is.
    detail::TFormCycle::Resend(*control);
  } else if (detail::TFormCycle::IsLight(*control, event)) {
    // Beyond the rights check nothing of the application's runs: the control only sends what
    // the browser asked for.
    try {
      detail::TFormCycle::Dispatch(*control, event);
    } catch (const std::exception& e) {
      form->SetErrorMessage(ErrorText(e));
    }
    TIWAnswer answer;
    answer.Kind = TIWAnswer::akChanges;
    if (!detail::TFormCycle::Changes(*form, answer.Body)) return Reload();
    return answer;
  } else {
    form->SetErrorMessage({});
    std::string error;
    try {
      detail::TFormCycle::ApplyValues(*form, event);
      detail::TFormCycle::Dispatch(*control, event);
    } catch (const std::exception& e) {
      error = ErrorText(e);
    }
    FreeReleased();
    TIWAppForm* active = EnsureActive();
    // The banner goes on the form the answer shows: a handler that showed (or released) a
    // form before it raised leaves the user looking at that one, not at the form it ran on.
    if (!error.empty()) active->SetErrorMessage(error);
    if (active != form) return Reload();
  }
  RunRender(*form);
  FreeReleased();
  if (EnsureActive() != form) return Reload();
  TIWAnswer answer;
  answer.Kind = TIWAnswer::akChanges;
  if (!detail::TFormCycle::Changes(*form, answer.Body)) return Reload();
  return answer;
}
